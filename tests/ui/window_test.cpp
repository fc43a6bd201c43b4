// Windows: notifications with the sender's name, modal loops and their close
// codes, messages through the port, centring, menus and animations.

#include "tests/ui/skin_fixture.h"
#include "tests/ui/test_window.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <thread>

using namespace kiv;
using namespace uitest;

namespace {

const QByteArray kForm = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,220" caption="0,0,0,30">
 <VerticalLayout name="root" bkcolor="#ffffffff">
  <Button name="btn" height="30" text="确定"/>
  <Option name="opt" height="20" group="g"/>
  <CheckBox name="ck" height="20"/>
  <Edit name="ed" height="20"/>
  <Edit name="ed2" height="20"/>
  <Combo name="cb" height="20"><ListLabelElement text="自动" selected="true"/><ListLabelElement text="最小"/></Combo>
  <List name="rows"><ListContainerElement name="r0" height="20"/><ListContainerElement name="r1" height="20"/></List>
 </VerticalLayout>
</Window>)";

const QByteArray kMenu = R"(<?xml version="1.0" encoding="utf-8"?>
<Window><Menu bkcolor="#ffffffff">
  <MenuElement name="menu_a" text="甲" width="120"/>
  <MenuElement linetype="true"/>
  <MenuElement name="fmt" text="格式">
    <MenuElement name="menuex_mp4_720" text="720" width="150"/>
    <MenuElement name="menuex_mp4_1080" text="1080"/>
  </MenuElement>
  <MenuElement name="fmt2" text="格式二">
    <MenuElement name="menuex_mkv_720" text="720"/>
  </MenuElement>
  <MenuElement name="menu_check" text="勾选" checkitem="true"/>
</Menu></Window>)";

// 1 x 1 animated GIF of two frames.
const unsigned char kGif[] = {
    'G', 'I',  'F',  '8',  '9',  'a',  1,    0,   1,    0,    0x80, 0,   0,   0,    0,
    0,   0xFF, 0xFF, 0xFF, 0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C', 'A', 'P',  'E',
    '2', '.',  '0',  3,    1,    0,    0,    0,   0x21, 0xF9, 4,    0,   10,  0,    0,
    0,   0x2C, 0,    0,    0,    0,    1,    0,   1,    0,    0,    2,   2,   0x44, 1,
    0,   0x21, 0xF9, 4,    0,    10,   0,    0,   0,    0x2C, 0,    0,   0,   0,    1,
    0,   1,    0,    0,    2,    2,    0x4C, 1,   0,    0x3B};

class WindowTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        UseSkin({{"form.xml", kForm},
                 {"menu.xml", kMenu},
                 {"anim.gif", QByteArray(reinterpret_cast<const char*>(kGif), sizeof kGif)},
                 {"gif.xml",
                  R"(<Window size="40,20"><HorizontalLayout><GifAnim name="g" bkimage="anim.gif"/>
                    <GifAnim name="still" bkimage="anim.gif" autoplay="false"/></HorizontalLayout></Window>)"}});
    }
    static void Activate(QWidget* w) {
        w->activateWindow();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 1000));
    }
};

TEST_F(WindowTest, NotificationsReachTheWindowWithTheSendersName) {
    TestWindow w("form.xml");
    ASSERT_TRUE(w.Create(nullptr, "表单"));
    EXPECT_FALSE(w.hasNote("windowinit:"));
    w.ShowWindow();
    EXPECT_TRUE(w.hasNote("windowinit:"));
    Activate(w.GetHWND());

    QTest::mouseClick(w.FindControl("btn"), Qt::LeftButton);
    EXPECT_TRUE(w.hasNote("click:btn"));
    QTest::mouseClick(w.FindControl("opt"), Qt::LeftButton);
    EXPECT_TRUE(w.hasNote("selectchanged:opt"));
    EXPECT_TRUE(w.FindControl<COptionUI>("opt")->IsSelected());
    QTest::mouseClick(w.FindControl("ck"), Qt::LeftButton);
    QTest::mouseClick(w.FindControl("ck"), Qt::LeftButton);
    EXPECT_FALSE(w.FindControl<CCheckBoxUI>("ck")->IsSelected());  // toggled twice

    w.FindControl("ed")->SetFocus();
    EXPECT_TRUE(w.FindControl("ed")->IsFocused());
    w.notes.clear();
    w.FindControl("ed2")->SetFocus();
    EXPECT_TRUE(w.hasNote("killfocus:ed"));
    QTest::keyClicks(w.FindControl<CEditUI>("ed2")->lineEdit(), "abc");
    EXPECT_EQ(w.FindControl("ed2")->GetText(), "abc");

    auto* cb = w.FindControl<CComboUI>("cb");
    EXPECT_EQ(cb->GetCurSel(), 0);
    EXPECT_EQ(cb->GetText(), "自动");
    cb->SelectItem(1);
    EXPECT_TRUE(w.hasNote("itemselect:cb"));
    EXPECT_EQ(w.lastItemSelect, 1);
    // Rows report through their list.
    QTest::mouseClick(w.FindControl("r1"), Qt::LeftButton);
    EXPECT_TRUE(w.hasNote("itemselect:rows"));
    EXPECT_EQ(w.lastItemSelect, 1);
    // A disabled button stays silent.
    const size_t before = w.notes.size();
    w.FindControl("btn")->SetEnabled(false);
    QTest::mouseClick(w.FindControl("btn"), Qt::LeftButton);
    EXPECT_EQ(w.notes.size(), before);
}

TEST_F(WindowTest, ModalWindowsReturnTheCloseCode) {
    struct Case {
        const char* how;
        int expected;
    } cases[] = {{"close0", 0}, {"close6", 6}, {"close7", 7}, {"click", 10}, {"escape", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TestWindow w("form.xml");
        w.closeOnClick = {"btn"};
        ASSERT_TRUE(w.Create(nullptr, "t"));
        const QString how = c.how;
        // What a test of a dialog does: find the open modal window and answer it.
        QTimer::singleShot(0, [how] {
            CWindowWnd* modal = CWindowWnd::GetModalWindow();
            ASSERT_NE(modal, nullptr);
            auto* win = dynamic_cast<TestWindow*>(modal);
            ASSERT_NE(win, nullptr);
            if (how == "click")
                QTest::mouseClick(win->FindControl("btn"), Qt::LeftButton);
            else if (how == "escape")
                QTest::keyClick(win->GetHWND(), Qt::Key_Escape);
            else
                win->Close(how.mid(5).toInt());
        });
        EXPECT_EQ(w.ShowModal(), c.expected);
        EXPECT_FALSE(w.IsWindow());
        EXPECT_EQ(CWindowWnd::GetModalWindow(), nullptr);
    }
    TestWindow never("form.xml");
    EXPECT_EQ(never.ShowModal(), -1);  // no window, no loop
}

TEST_F(WindowTest, NestedModalAndSelfDeletingWindows) {
    // A window that frees itself when it is gone, like the about dialog.
    struct SelfDeleting : TestWindow {
        using TestWindow::TestWindow;
        void OnFinalMessage() override { delete this; }
    };
    TestWindow outer("form.xml");
    ASSERT_TRUE(outer.Create(nullptr, "outer"));
    int innerCode = -5;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(CWindowWnd::GetModalWindow(), &outer);
        auto* inner = new SelfDeleting("form.xml");
        ASSERT_TRUE(inner->Create(outer.GetHWND(), "inner"));
        inner->CenterWindow();
        QTimer::singleShot(0, [inner] {
            EXPECT_EQ(CWindowWnd::GetModalWindow(), inner);
            inner->Close(6);
        });
        innerCode = inner->ShowModal();  // inner is deleted by now
        EXPECT_EQ(CWindowWnd::GetModalWindow(), &outer);
        outer.Close(7);
    });
    EXPECT_EQ(outer.ShowModal(), 7);
    EXPECT_EQ(innerCode, 6);
}

TEST_F(WindowTest, MessagesThroughThePort) {
    TestWindow w("form.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.PostMessage(WM_USER + 5, 1, 2);
    EXPECT_TRUE(w.custom.empty());  // posted: not yet
    Pump();
    ASSERT_EQ(w.custom.size(), 1u);
    EXPECT_EQ(w.custom[0].msg, WM_USER + 5);
    EXPECT_EQ(w.custom[0].lParam, 2);
    // A send is handled before it returns, with the handler's answer.
    std::shared_ptr<MessagePort> port = w.port();
    EXPECT_EQ(w.SendMessage(WM_USER + 6, 3, 55), 42);
    ASSERT_EQ(w.custom.size(), 2u);
    EXPECT_EQ(w.custom[1].lParam, 55);
    // Once the window is gone, its port drops messages.
    w.DestroyWindow();
    port->Post(WM_USER + 7, 0, 0);
    Pump();
    EXPECT_EQ(w.custom.size(), 2u);
}

TEST_F(WindowTest, CenterKeepsTheWindowInsideTheWorkAreaLeftAndTopFirst) {
    const QRect work(0, 0, 800, 600);
    struct Case {
        QSize window;
        QRect owner;
        QPoint expected;
    } cases[] = {
        {{200, 100}, {100, 100, 400, 300}, {200, 200}},  // centred over the owner
        {{500, 400}, {650, 500, 100, 80}, {300, 200}},   // larger than the owner, pushed back in
        {{500, 400}, {-50, -40, 100, 80}, {0, 0}},       // owner half off screen
        {{1000, 700}, {300, 200, 100, 80}, {0, 0}},  // larger than the work area: left and top win
        {{1000, 700}, {650, 500, 100, 80}, {-200, -100}},  // not left of it: the right edge rule
        {{200, 100}, work, {300, 250}},                    // no owner: the work area
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWindowWnd::CenterPosition(c.window, c.owner, work), c.expected);

    // The same on real windows.
    CWindowWnd::SetWorkAreaForTesting(work);
    TestWindow owner("form.xml");
    ASSERT_TRUE(owner.Create(nullptr, "owner"));
    owner.GetHWND()->setGeometry(650, 500, 100, 80);
    TestWindow dlg("form.xml");
    ASSERT_TRUE(dlg.Create(owner.GetHWND(), "dlg"));
    dlg.ResizeClient(500, 400);
    dlg.CenterWindow();
    EXPECT_EQ(dlg.GetHWND()->pos(), QPoint(300, 200));
    owner.GetHWND()->setGeometry(-50, -40, 100, 80);
    dlg.ResizeClient(1000, 700);
    dlg.CenterWindow();
    EXPECT_EQ(dlg.GetHWND()->pos(), QPoint(0, 0));
}

TEST_F(WindowTest, MenuClickReachesTheOwnerWithTheEntryName) {
    TestWindow owner("form.xml");
    ASSERT_TRUE(owner.Create(nullptr, "owner"));
    owner.ShowWindow();
    MenuCheckMap checks;
    CMenuWnd::SetMenuCheckInfo(&checks);

    CMenuWnd menu;
    ASSERT_TRUE(menu.Init(&owner, "menu.xml", QPoint(50, 60)));
    ASSERT_TRUE(menu.IsOpen());
    EXPECT_EQ(menu.GetHWND()->pos(), QPoint(50, 60));
    EXPECT_EQ(menu.GetHWND()->width(), 120);
    QTest::mouseClick(menu.FindControl("menu_a"), Qt::LeftButton);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_TRUE(owner.menuClicks.isEmpty());  // posted, as the menu closes first
    Pump();
    EXPECT_EQ(owner.menuClicks, QStringList{"menu_a"});

    // A sub-menu opens when the mouse rests on its entry.
    ASSERT_TRUE(menu.Init(&owner, "menu.xml", QPoint(400, 300),
                          eMenuAlignment_Right | eMenuAlignment_Bottom));
    EXPECT_EQ(menu.GetHWND()->geometry().bottomRight(), QPoint(399, 299));
    CControlUI* fmt = menu.FindControl("fmt");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(fmt, &enter);
    CMenuWnd* sub = menu.GetSubMenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->IsOpen());
    EXPECT_EQ(sub->GetHWND()->width(), 152);  // its widest entry and a 1-pixel border
    QTest::mouseClick(sub->FindControl("menuex_mp4_720"), Qt::LeftButton);
    EXPECT_FALSE(menu.IsOpen());
    Pump();
    EXPECT_EQ(owner.menuClicks, (QStringList{"menu_a", "menuex_mp4_720"}));

    // A check entry flips its state in the shared map.
    ASSERT_TRUE(menu.Init(&owner, "menu.xml", QPoint(10, 10)));
    QTest::mouseClick(menu.FindControl("menu_check"), Qt::LeftButton);
    Pump();
    EXPECT_TRUE(checks["menu_check"]);
    EXPECT_EQ(owner.menuClicks.last(), "menu_check");

    // Closing every menu, as the window does before it goes.
    ASSERT_TRUE(menu.Init(&owner, "menu.xml", QPoint(10, 10)));
    CMenuWnd::DestroyAllMenus();
    EXPECT_FALSE(menu.IsOpen());
    CMenuWnd::SetMenuCheckInfo(nullptr);
}

// While a sub-menu is open, the window system hands every pointer event to
// it, also those over its parent menu; the parent must still follow them.
TEST_F(WindowTest, ParentMenuFollowsThePointerWhileASubMenuIsOpen) {
    TestWindow owner("form.xml");
    ASSERT_TRUE(owner.Create(nullptr, "owner"));
    owner.ShowWindow();
    CMenuWnd menu;
    ASSERT_TRUE(menu.Init(&owner, "menu.xml", QPoint(50, 60)));
    CControlUI* fmt = menu.FindControl("fmt");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(fmt, &enter);
    ASSERT_NE(menu.GetSubMenu(), nullptr);
    QWidget* subHost = menu.GetSubMenu()->GetHWND();

    // Pointer events as the sub-menu receives them, over an entry of the parent.
    auto deliver = [&](QEvent::Type type, const char* parentEntry) {
        const QPoint global = menu.FindControl(parentEntry)->mapToGlobal(QPoint(10, 5));
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, subHost->mapFromGlobal(global), global, button, button, Qt::NoModifier);
        QApplication::sendEvent(subHost, &e);
        Pump();
    };
    deliver(QEvent::MouseMove, "fmt2");
    ASSERT_NE(menu.GetSubMenu(), nullptr);
    ASSERT_TRUE(menu.GetSubMenu()->IsOpen());
    EXPECT_NE(menu.GetSubMenu()->FindControl("menuex_mkv_720"), nullptr);
    EXPECT_TRUE(menu.FindControl("fmt2")->IsHot());
    EXPECT_FALSE(fmt->IsHot());

    // Over a plain entry the sub-menu closes; a click there is the parent's click.
    subHost = menu.GetSubMenu()->GetHWND();
    deliver(QEvent::MouseMove, "menu_a");
    EXPECT_TRUE(menu.GetSubMenu() == nullptr || !menu.GetSubMenu()->IsOpen());
    EXPECT_TRUE(menu.FindControl("menu_a")->IsHot());
    QCoreApplication::sendEvent(menu.FindControl("fmt2"), &enter);
    ASSERT_TRUE(menu.GetSubMenu() && menu.GetSubMenu()->IsOpen());
    subHost = menu.GetSubMenu()->GetHWND();
    deliver(QEvent::MouseButtonPress, "menu_a");
    EXPECT_FALSE(menu.IsOpen());
    Pump();
    EXPECT_EQ(owner.menuClicks, QStringList{"menu_a"});
}

TEST_F(WindowTest, CaptionBandMovesAndSizeBoxResizesWithoutASystemCaption) {
    UseSkin({{"drag.xml",
              R"(<Window size="200,120" caption="0,0,0,30" sizebox="4,4,4,4" mininfo="100,60">
        <VerticalLayout><HorizontalLayout height="30"><Label name="title" text="标题"/>
        <Button name="btn" width="30"/></HorizontalLayout><Control/></VerticalLayout></Window>)"}});
    TestWindow w("drag.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    QWidget* host = w.GetHWND();
    host->move(100, 100);
    // Press, move and release as the window manager would deliver them.
    auto drag = [](QWidget* target, QPoint local, QPoint delta) {
        const QPoint global = target->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent move(QEvent::MouseMove, local + delta, global + delta, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->window(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + delta, global + delta,
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target->window(), &release);
    };
    // A label in the band drags the window; the band's button stays a button.
    // A hand's tremble between the clicks of a double click is no drag: the
    // window manager would take the pointer and the second click with it.
    drag(w.FindControl("title"), QPoint(5, 5), QPoint(1, 1));
    EXPECT_EQ(host->pos(), QPoint(100, 100));
    drag(w.FindControl("title"), QPoint(5, 5), QPoint(50, 30));
    EXPECT_EQ(host->pos(), QPoint(150, 130));
    drag(w.FindControl("btn"), QPoint(5, 5), QPoint(50, 30));
    EXPECT_EQ(host->pos(), QPoint(150, 130));
    // Below the band nothing moves.
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(100, 60), host->mapToGlobal(QPoint(100, 60)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &press);
    QMouseEvent move(QEvent::MouseMove, QPoint(150, 90), host->mapToGlobal(QPoint(150, 90)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, QPoint(150, 90), host->mapToGlobal(QPoint(150, 90)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(host, &up);
    EXPECT_EQ(host->pos(), QPoint(150, 130));
    // The bottom-right size box grows the window, never below its minimum.
    drag(host, QPoint(198, 118), QPoint(40, 20));
    EXPECT_EQ(host->size(), QSize(240, 140));
    drag(host, QPoint(238, 138), QPoint(-500, -500));
    EXPECT_EQ(host->size(), QSize(100, 60));
}

TEST_F(WindowTest, AnimatedGifPlaysUnlessToldNot) {
    TestWindow w("gif.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    auto* g = w.FindControl<CGifAnimUI>("g");
    auto* still = w.FindControl<CGifAnimUI>("still");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->FrameCount(), 2);
    EXPECT_TRUE(g->IsPlaying());
    EXPECT_FALSE(still->IsPlaying());
    still->PlayGif();
    EXPECT_TRUE(still->IsPlaying());
}

TEST_F(WindowTest, ShadowWidensTheWindowAroundTheClientAndFadeHides) {
    TestWindow w("form.xml");
    w.EnableShadow(true);
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    EXPECT_EQ(w.GetClientRect().size(), QSize(300, 220));
    EXPECT_EQ(w.GetHWND()->size(), QSize(316, 236));
    EXPECT_EQ(w.FindControl("root")->mapTo(w.GetHWND(), QPoint(0, 0)), QPoint(8, 8));
    w.FadeInOut(100, true);
    EXPECT_FALSE(w.GetHWND()->isVisible());
    EXPECT_TRUE(w.IsWindow());
}

}  // namespace
