// The window base: flags, Escape and system-menu rules, parent and child
// frames, the top-level list, pop-up menus with the offset, the DPI policy
// and the about dialog.

#include "ui/base_frame.h"

#include "base/value_store.h"
#include "tests/support/temp_home.h"
#include "tests/ui/skin_fixture.h"
#include "tests/ui/url_catcher.h"
#include "ui/about_dlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace kiv;
using namespace uitest;

namespace {

// Holds title-bar buttons, two tab layouts with two pages each (one of them animated) and a row
// with one label, used by the tab, sub-control, flag and menu tests.
const QByteArray kFrame = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" caption="0,0,0,30">
 <VerticalLayout name="root">
  <HorizontalLayout height="30"><Button name="btnMin" width="30"/><Button name="btnMax" width="30"/>
    <Button name="btnClose" width="30"/><Button name="go" width="30"/></HorizontalLayout>
  <TabLayout name="tab"><Label name="page0"/><Label name="page1"/></TabLayout>
  <AnimationTabLayout name="slide"><Label name="s0"/><Label name="s1"/></AnimationTabLayout>
  <HorizontalLayout name="row"><Label name="cell"/></HorizontalLayout>
 </VerticalLayout>
</Window>)";

// menu_opt is a check item, so a click on it also sets its entry in the frame's check map.
const QByteArray kMenu =
    R"(<Window><Menu><MenuElement name="menu_about" text="关于我们" width="100"/>
  <MenuElement name="menu_opt" text="选项" checkitem="true"/></Menu></Window>)";

// Records what the frame receives while passing everything on: notifications as type:sender, menu
// clicks by name, and each show or hide.
class TestFrame : public MyBaseFrame<1> {
public:
    QString GetSkinFile() override { return QStringLiteral("frame.xml"); }
    void Notify(TNotifyUI& msg) override {
        notes << msg.sType + ':' + msg.senderName();
        MyBaseFrame<1>::Notify(msg);
    }
    LRESULT HandleCustomMessage(unsigned msg, WPARAM wParam, LPARAM lParam,
                                bool& handled) override {
        // wParam carries a pointer to the click record; marking it handled here keeps the message
        // from the base class.
        if (msg == WM_MENU_CLICK) {
            const auto* record = reinterpret_cast<const MenuClickRecord*>(wParam);
            menuClicks << record->szName;
            handled = true;
            return 0;
        }
        return MyBaseFrame<1>::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    void OnShowWindow(bool shown) override {
        shows << shown;
        MyBaseFrame<1>::OnShowWindow(shown);
    }
    QStringList notes, menuClicks;
    QList<bool> shows;
};

class FrameTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        UseSkin({{"frame.xml", kFrame},
                 {"menu.xml", kMenu},
                 {"dlg_about.xml", R"(<Window size="200,120"><VerticalLayout>
                    <Label name="label_version"/><Button name="btn_openurl" text="https://example.invalid/about"/>
                    <Button name="btnClose"/></VerticalLayout></Window>)"}});
    }
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions that
    // return void.
    static std::unique_ptr<TestFrame> MakeFrame(QWidget* parent = nullptr) {
        auto f = std::make_unique<TestFrame>();
        EXPECT_NE(f->Create(parent, "frame"), nullptr);
        return f;
    }
};

TEST_F(FrameTest, DpiFiguresPicturesAndHighDpiTest) {
    // Which pictures a device pixel ratio draws, and the same choice as a DPI
    // figure: 144 (150 %) draws the @200 pictures, it is not snapped to 120.
    const struct {
        double ratio;
        int dpi;
        const char* suffix;
        int pictureDpi;
    } cases[] = {
        {0.75, 72, "", 96},       {1.0, 96, "", 96},       {1.1, 106, "@125", 120},
        {1.25, 120, "@125", 120}, {1.5, 144, "@200", 192}, {1.75, 168, "@200", 192},
        {2.0, 192, "@200", 192},  {3.0, 288, "@200", 192},
    };
    // Worked example: ratio 1.1 gives 96 × 1.1 = 105.6, rounded to 106 DPI, which draws the @125
    // pictures at 120. Ratio 0.75 is raised to 96 and 3.0 is held at 192.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(CDPI::DpiForRatio(c.ratio), c.dpi);
        EXPECT_STREQ(CDPI::ImageSuffix(c.ratio), c.suffix);
        EXPECT_EQ(CDPI::PolicyDpi(c.dpi), c.pictureDpi);
    }
    // 168 is the first value counted as high DPI; it is the figure for ratio 1.75.
    EXPECT_FALSE(CDPI::IsHighDpiValue(167));
    EXPECT_TRUE(CDPI::IsHighDpiValue(168));

    // IsHighDpi reads the monitor once per process.
    CDPI::OverrideMainMonitorDPI(168);
    // This frame is never created; IsHighDpi needs no window.
    TestFrame frame;
    EXPECT_TRUE(frame.IsHighDpi());
    CDPI::OverrideMainMonitorDPI(96);
    EXPECT_TRUE(frame.IsHighDpi());

    // Qt scales the windows: applying a DPI leaves layout numbers alone.
    CDPI::OverrideMainMonitorDPI(144);
    CDPI::SetAllDPI(CDPI::PolicyDpi(CDPI::GetMainMonitorDPI()));
    EXPECT_EQ(CDPI::GetScale(), 150);
    EXPECT_EQ(CDPI::Scale(40), 40);
    EXPECT_EQ(CDPI::Unscale(40), 40);
}

TEST_F(FrameTest, EscapeWithFlag2IsHandledButDoesNotClose) {
    auto f = MakeFrame();
    f->ShowWindow();
    EXPECT_EQ(f->GetFlags(), FRAME_INITIAL_FLAGS);
    // Adding FRAME_NO_ESCAPE_CLOSE gives 0x26 and removing it gives 0x24 below, so that flag is
    // bit 0x2. 0x26 lacks 0x1, so HasFlags passes when any of the asked bits is set.
    EXPECT_EQ(f->AddFlags(FRAME_NO_ESCAPE_CLOSE), 0x26u);
    EXPECT_TRUE(f->HasFlags(0x2 | 0x1));
    // 1 means Escape is taken as handled, so the real key press that follows leaves the window
    // open; a plain letter is not handled.
    EXPECT_EQ(f->ResponseDefaultKeyEvent(VK_ESCAPE), 1);
    QTest::keyClick(f->GetHWND(), Qt::Key_Escape);
    Pump();
    EXPECT_TRUE(f->IsWindow());
    EXPECT_EQ(f->ResponseDefaultKeyEvent('A'), 0);

    EXPECT_EQ(f->RemoveFlags(FRAME_NO_ESCAPE_CLOSE), 0x24u);
    QTest::keyClick(f->GetHWND(), Qt::Key_Escape);
    Pump();
    EXPECT_FALSE(f->IsWindow());
}

TEST_F(FrameTest, SystemMenuCloseFollowsTheFlags) {
    struct Case {
        std::uint32_t flags;
        bool closes;
    } cases[] = {{0, true}, {FRAME_IGNORE_SC_CLOSE, false}, {FRAME_IGNORE_SYSCOMMAND, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto f = MakeFrame();
        f->ShowWindow();
        f->AddFlags(c.flags);
        f->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        Pump();
        EXPECT_EQ(f->IsWindow(), !c.closes);
        if (f->IsWindow()) {
            // Qt's own close request (Alt+F4 from the window manager) is the same command.
            f->GetHWND()->close();
            Pump();
            EXPECT_TRUE(f->IsWindow());
        }
    }
    auto f = MakeFrame();
    f->ShowWindow();
    f->AddFlags(FRAME_IGNORE_SYSCOMMAND);
    // FRAME_IGNORE_SYSCOMMAND also stops the max button from maximizing.
    QTest::mouseClick(f->FindControl("btnMax"), Qt::LeftButton);
    EXPECT_FALSE(f->GetHWND()->isMaximized());
    f->RemoveFlags(FRAME_IGNORE_SYSCOMMAND);
    QTest::mouseClick(f->FindControl("btnMax"), Qt::LeftButton);
    EXPECT_TRUE(f->GetHWND()->isMaximized());
}

TEST_F(FrameTest, CloseButtonEndsAModalFrameWithCode1) {
    auto f = MakeFrame();
    // The zero-delay timer fires inside the modal loop that ShowFrameModal runs, once the frame is
    // up; the close button then ends that loop with code 1.
    QTimer::singleShot(0, [] {
        auto* modal = dynamic_cast<TestFrame*>(CWindowWnd::GetModalWindow());
        ASSERT_NE(modal, nullptr);
        EXPECT_TRUE(modal->IsInitDone());
        EXPECT_TRUE(modal->notes.contains("windowinit:"));
        QTest::mouseClick(modal->FindControl("btnClose"), Qt::LeftButton);
    });
    EXPECT_EQ(f->ShowFrameModal(), 1);
    EXPECT_FALSE(f->IsWindow());
    // Operations on a frame without a window do nothing.
    EXPECT_FALSE(f->ShowFrame(true));
    f->BringToFront();
    f->SetTopMost(true);
    EXPECT_FALSE(f->IsTopMost());
    f->DestroyFrame();
}

TEST_F(FrameTest, ParentChildFramesAndTheTopLevelList) {
    auto parent = MakeFrame();
    auto a = MakeFrame(parent->GetHWND());
    auto b = MakeFrame(parent->GetHWND());
    auto c = MakeFrame(parent->GetHWND());
    // Only parent and a enter the top-level list; b and c are children by widget only until
    // AddChildFrame.
    CBaseFrame::AddTopLevelFrame(parent.get());
    CBaseFrame::AddTopLevelFrame(a.get());
    ASSERT_EQ(CBaseFrame::TopLevelFrames().size(), 2u);

    a->SetParentFrame(parent.get(), true);  // leaves the top-level list
    EXPECT_EQ(CBaseFrame::TopLevelFrames(), std::vector<CBaseFrame*>{parent.get()});
    parent->AddChildFrame(b.get(), true);
    parent->AddChildFrame(b.get(), true);  // no duplicates
    // A null pointer is skipped as well, so the list reads a, b, c.
    parent->AddChildFrame(nullptr, true);
    parent->AddChildFrame(c.get(), true);
    EXPECT_EQ(parent->GetChildFrames(), (std::vector<CBaseFrame*>{a.get(), b.get(), c.get()}));
    EXPECT_EQ(b->GetParentFrame(), parent.get());
    EXPECT_EQ(parent->IndexOfChildFrame(c.get()), 2);
    parent->RemoveChildFrame(a.get());  // swapped with the last
    EXPECT_EQ(parent->GetChildFrames(), (std::vector<CBaseFrame*>{c.get(), b.get()}));
    EXPECT_EQ(a->GetParentFrame(), nullptr);
    EXPECT_EQ(parent->IndexOfChildFrame(a.get()), -1);

    // Hiding the parent closes its visible children; destroying it destroys the rest.
    parent->ShowWindow();
    c->ShowWindow();
    parent->ShowFrame(false);
    Pump();
    EXPECT_FALSE(c->IsWindow());
    // b was never shown, so it is the only child left.
    EXPECT_EQ(parent->GetChildFrames(), std::vector<CBaseFrame*>{b.get()});
    // With true, the parent frame is destroyed too, which takes b with it and empties both lists.
    CBaseFrame::RemoveTopLevelFrame(parent.get(), true);
    EXPECT_FALSE(parent->IsWindow());
    EXPECT_FALSE(b->IsWindow());
    EXPECT_TRUE(parent->GetChildFrames().empty());
    EXPECT_TRUE(CBaseFrame::TopLevelFrames().empty());
    // Out of the frame list, a's window is still owned by the parent's: it
    // ends with it rather than keep a widget that Qt deletes with its owner.
    EXPECT_FALSE(a->IsWindow());
    Pump();
}

TEST_F(FrameTest, ModalFlagDisablesTheParentWhileShown) {
    auto parent = MakeFrame();
    parent->ShowWindow();
    auto child = MakeFrame(parent->GetHWND());
    child->SetParentFrame(parent.get(), true);
    child->AddFlags(FRAME_MODAL);
    ASSERT_TRUE(child->ShowFrame(true));
    // The parent's content stops taking input; the child stays usable.
    EXPECT_FALSE(parent->GetPaintManager()->GetRoot()->isEnabled());
    EXPECT_TRUE(child->GetHWND()->isEnabled());
    EXPECT_TRUE(child->FindControl("go")->isEnabled());
    // While shown, the child lists its ancestors and names itself as the frame to activate; hiding
    // it clears that list and enables the parent's root again.
    EXPECT_FALSE(child->GetAncestorWindows().empty());
    EXPECT_EQ(child->GetFrameToActivate(), child.get());
    child->ShowFrame(false);
    EXPECT_TRUE(parent->GetPaintManager()->GetRoot()->isEnabled());
    EXPECT_TRUE(child->GetAncestorWindows().empty());
    child->ShowFrame(true);
    child->CloseFrame(5);
    Pump();
    EXPECT_FALSE(child->IsWindow());
    EXPECT_TRUE(parent->GetPaintManager()->GetRoot()->isEnabled());
    // Once the child is gone, activation falls back to the parent.
    EXPECT_EQ(child->GetFrameToActivate(), parent.get());
    EXPECT_TRUE(parent->GetChildFrames().empty());  // its OnDestroy detached it
}

TEST_F(FrameTest, ShowPopupMenuAppliesTheOffsetAndDeliversClicks) {
    auto f = MakeFrame();
    f->ShowWindow();
    f->SetMenuOffset(40);
    struct Case {
        QPoint point;
        int alignment;
        int x;
    } cases[] = {{{100, 50}, 0, 80}, {{100, 50}, 2, 60}, {{100, 50}, 1, 100}, {{10, 50}, 2, 0}};
    for (const Case& c : cases) {
        f->ShowPopupMenu("menu.xml", &c.point, c.alignment);
        ASSERT_NE(f->GetPopupMenu(), nullptr);
        ASSERT_TRUE(f->GetPopupMenu()->IsOpen());
        EXPECT_EQ(f->GetPopupMenu()->GetHWND()->pos(), QPoint(c.x, 50)) << c.alignment;
    }
    // The click reaches TestFrame's HandleCustomMessage as WM_MENU_CLICK, and the check item turns
    // checked.
    QTest::mouseClick(f->GetPopupMenu()->FindControl("menu_opt"), Qt::LeftButton);
    Pump();
    EXPECT_EQ(f->menuClicks, QStringList{"menu_opt"});
    EXPECT_TRUE(f->GetMenuCheckMap()["menu_opt"]);
    const QPoint at(5, 5);
    f->ShowPopupMenu("menu.xml", &at, 1);
    QTest::mouseClick(f->GetPopupMenu()->FindControl("menu_about"), Qt::LeftButton);
    Pump();
    EXPECT_EQ(f->menuClicks.last(), "menu_about");
    // Leaving the program closes an open menu.
    f->ShowPopupMenu("menu.xml", &at, 1);
    // OnExitApp closes the open menu, and the quit it posts is taken up by the exec call below.
    f->OnExitApp();
    EXPECT_FALSE(f->GetPopupMenu()->IsOpen());
    EXPECT_EQ(QApplication::exec(), 0);  // the posted quit ends the message loop with 0
}

TEST_F(FrameTest, TabsSubControlsAndNotificationsByName) {
    auto f = MakeFrame();
    f->ShowWindow();
    f->SelectTab(1, "tab", false);
    EXPECT_EQ(f->GetTabSelection("tab"), 1);
    // The third argument asks for animation, so the slide layout is still moving right after the
    // call; a later select without animation stops it.
    f->SelectTab(1, "slide", true);
    EXPECT_EQ(f->GetTabSelection("slide"), 1);
    EXPECT_TRUE(f->FindControl<CAnimationTabLayoutUI>("slide")->IsAnimating());
    f->SelectTab(0, "slide", false);
    EXPECT_FALSE(f->FindControl<CAnimationTabLayoutUI>("slide")->IsAnimating());
    EXPECT_EQ(f->GetTabSelection("slide"), 0);
    // An unknown layout name gives -1.
    EXPECT_EQ(f->GetTabSelection("nothing"), -1);

    // ApplyToSubControl sets the text of a named control found below the given one; btnClose sits
    // outside row, so that call is refused.
    EXPECT_TRUE(f->ApplyToSubControl(f->FindControl("row"), "cell", "文字"));
    EXPECT_EQ(f->FindSubControlByName(f->FindControl("row"), "cell")->GetText(), "文字");
    EXPECT_FALSE(f->ApplyToSubControl(f->FindControl("row"), "btnClose", "x"));

    f->SendNotifyToName("go", "click");
    EXPECT_TRUE(f->notes.contains("click:go"));
    f->SendNotifyToName("nothing", "click");
    // An unknown name sends nothing, so no note with an empty sender appears.
    EXPECT_FALSE(f->notes.contains("click:"));

    f->SetTopMost(true);
    EXPECT_TRUE(f->IsTopMost());
    // Changing the top-most state keeps the window shown.
    EXPECT_TRUE(f->GetHWND()->isVisible());
    f->SetTopMost(false);
    EXPECT_FALSE(f->IsTopMost());
}

TEST_F(FrameTest, AboutDialogShowsTheVersionOpensTheLinkAndFreesItself) {
    // The temporary home keeps the version written through ValueStore away from the real user's
    // settings.
    kivtest::TempHome home;
    ASSERT_TRUE(ValueStore::User().WriteText("Version", "1.0.0.1"));
    UrlCatcher catcher;
    // The catcher takes https links in place of a browser, so the click on btn_openurl can be
    // checked.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    auto owner = MakeFrame();
    owner->ShowWindow();
    QString version;
    // Runs inside the dialog's modal loop: it reads the version, clicks the link, then clicks
    // btnClose, which makes Run return 1.
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<CAboutDlg*>(CWindowWnd::GetModalWindow());
        ASSERT_NE(dlg, nullptr);
        // The dialog's widget carries the dialog window class as its object name.
        EXPECT_EQ(dlg->GetHWND()->objectName(), kDialogWindowClass);
        version = dlg->FindControl("label_version")->GetText();
        QTest::mouseClick(dlg->FindControl("btn_openurl"), Qt::LeftButton);
        QTest::mouseClick(dlg->FindControl("btnClose"), Qt::LeftButton);
    });
    EXPECT_EQ(CAboutDlg::Run(owner->GetHWND()), 1);
    // The handler is removed before the checks, so a failing assertion below cannot leave it
    // registered.
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(version, "1.0.0.1");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl("https://example.invalid/about"));
}

}  // namespace
