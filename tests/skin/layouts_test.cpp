// The product's layouts built by the engine: every control the layout file
// names is found by that name with its first state, the windows open at their
// sizes, and nothing in them makes the engine complain.

#include "tests/skin/product_skin.h"
#include "tests/skin/skin_xml.h"
#include "tests/ui/test_window.h"

#include <QImage>
#include <QWidget>

namespace {

using kiv::CControlUI;
using uitest::CaptureWarnings;
using uitest::TestWindow;

// Adds nothing of its own; each test below works through what ProductSkinTest provides.
class SkinLayouts : public skintest::ProductSkinTest {};

// Names given in the layout file, with whether the control starts shown: not
// hidden by the file and, for a page of a tab layout, the selected page.
std::vector<std::pair<QString, bool>> NamedInFile(const QString& file) {
    std::vector<std::pair<QString, bool>> out;
    // A layout that cannot be loaded gives an empty list, which the first test catches with its
    // check for at least three names.
    auto doc = kivtest::LoadLayout(file);
    if (!doc) return out;
    std::vector<const kivtest::XmlElement*> all;
    doc->all(&all);
    for (const auto* e : all) {
        // Unnamed elements and ListLabelElement entries are left out, so no test ever looks them
        // up by name.
        if (e->attr("name").isEmpty() || e->tag == "ListLabelElement") continue;
        // Anything but the exact text "false" counts as shown, so an element is visible unless the
        // file hides it outright.
        bool shown = e->attr("visible") != "false";
        const kivtest::XmlElement* parent = e->parent;
        // A page of a tab layout is shown only if its position among the tab's children equals
        // selectedid. For example, the third child (index 2) counts as shown only when selectedid
        // is "2". QString::toInt gives 0 for a missing or non-numeric value, so the first page
        // then counts as selected.
        if (parent && parent->tag == "TabLayout") {
            int index = 0;
            while (parent->children[index].get() != e) ++index;
            shown = shown && index == parent->attr("selectedid").toInt();
        }
        out.push_back({e->attr("name"), shown});
    }
    return out;
}

// The engine's own complaints about a layout (Qt's platform notes aside).
QStringList SkinComplaints(const CaptureWarnings& warnings) {
    QStringList out;
    // Only lines beginning with "skin" are kept; anything else captured while the window opens is
    // ignored.
    for (const QString& line : warnings.lines())
        if (line.startsWith("skin")) out << line;
    return out;
}

// Each window is opened visible, and its client size is compared with the size given here. Every
// control the file names must then be found with the starting visibility that NamedInFile derives.
TEST_F(SkinLayouts, WindowsOpenWithEveryNamedControlAndNoComplaint) {
    const struct {
        const char* file;
        QSize size;
    } cases[] = {{"dlg_main.xml", {980, 600}},
                 {"dlg_message.xml", {400, 210}},
                 {"dlg_about.xml", {400, 300}},
                 {"dlg_reg.xml", {450, 500}},
                 {"dlg_webbrowser.xml", {750, 630}}};
    for (const auto& c : cases) {
        CaptureWarnings warnings;
        TestWindow w(c.file);
        ASSERT_TRUE(w.Create(nullptr, QString(), kiv::WS_POPUP | kiv::WS_VISIBLE)) << c.file;
        // The event loop is pumped before the size and the controls are read.
        Pump(20);
        EXPECT_EQ(w.GetClientRect().size(), c.size) << c.file;
        const auto named = NamedInFile(c.file);
        // Requiring at least three names keeps an empty list, such as one from a failed load, from
        // passing the loop below with nothing checked.
        ASSERT_GE(named.size(), 3u) << c.file;
        for (const auto& [name, shown] : named) {
            CControlUI* ctl = w.FindControl(name);
            ASSERT_TRUE(ctl) << c.file << " " << name.toStdString();
            EXPECT_EQ(ctl->IsVisible(), shown) << c.file << " " << name.toStdString();
        }
        // Painting loads every picture the window shows.
        const QImage shot = w.GetHWND()->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        // Comparing against an empty list makes a failure print every complaint for that file.
        EXPECT_EQ(SkinComplaints(warnings), QStringList()) << c.file;
        // The window is destroyed and the loop pumped before the next case starts with a fresh
        // CaptureWarnings.
        w.DestroyWindow();
        Pump();
    }
}

// Windows are created without WS_VISIBLE here; only their starting tab pages and the types of some
// controls are checked. Note that dlg_reg opens on page 1 of tabStep, not page 0.
TEST_F(SkinLayouts, FirstPagesAndChoices) {
    TestWindow reg("dlg_reg.xml");
    ASSERT_TRUE(reg.Create(nullptr, QString(), kiv::WS_POPUP));
    auto* step = reg.FindControl<kiv::CTabLayoutUI>("tabStep");
    auto* qcode = reg.FindControl<kiv::CTabLayoutUI>("tabQCode");
    ASSERT_TRUE(step && qcode);
    EXPECT_EQ(step->GetCurSel(), 1);
    EXPECT_EQ(qcode->GetCurSel(), 0);
    EXPECT_EQ(qcode->GetCount(), 3);
    EXPECT_TRUE(reg.FindControl<kiv::CEditUI>("userMobile"));
    EXPECT_TRUE(reg.FindControl<kiv::CWkeWebkitUI>("ie"));
    reg.DestroyWindow();

    TestWindow main("dlg_main.xml");
    ASSERT_TRUE(main.Create(nullptr, QString(), kiv::WS_POPUP));
    auto* user = main.FindControl<kiv::CTabLayoutUI>("tabUser");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->GetCurSel(), 0);
    EXPECT_EQ(main.FindControl("layout_nickname")->GetFixedWidth(), 68);
    EXPECT_TRUE(main.FindControl<kiv::CListUI>("video_list"));
    EXPECT_TRUE(main.FindControl<kiv::CCheckBoxUI>("ckb_poweroff"));
    main.DestroyWindow();

    TestWindow browser("dlg_webbrowser.xml");
    ASSERT_TRUE(browser.Create(nullptr, QString(), kiv::WS_POPUP));
    auto* page = browser.FindControl<kiv::CTabLayoutUI>("step");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetCurSel(), 0);
    EXPECT_EQ(page->GetItemAt(0), browser.FindControl("ie"));
    browser.DestroyWindow();
    Pump();
}

TEST_F(SkinLayouts, VideoRowBuildsIntoTheListWithItsSteps) {
    CaptureWarnings warnings;
    TestWindow main("dlg_main.xml");
    ASSERT_TRUE(main.Create(nullptr, QString(), kiv::WS_POPUP | kiv::WS_VISIBLE));
    kiv::CDialogBuilder builder;
    // The row is built with the main window's paint manager, so the sub-control lookups below go
    // through that same manager.
    CControlUI* row = builder.Create("video_info.xml", nullptr, main.GetPaintManager());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetName(), "video_skin");
    EXPECT_EQ(row->GetFixedHeight(), 110);
    EXPECT_EQ(row->GetBkColor(), QColor(0x27, 0x2d, 0x34));
    EXPECT_EQ(row->GetPadding(), QMargins(0, 0, 0, 5));
    auto* list = main.FindControl<kiv::CListUI>("video_list");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->AddAt(row, 0));
    // The two frames are swapped so that the grab below is taken with no_empty_frame shown.
    main.FindControl("empty_frame")->SetVisible(false);
    main.FindControl("no_empty_frame")->SetVisible(true);
    Pump(20);

    // Each pair gives how many GetParent steps lead from the control up to the row. For example,
    // btn_del_video must reach the row after exactly 4 steps.
    const std::pair<const char*, int> steps[] = {
        {"btn_video_rename", 3},      {"edit_new_video_name", 3}, {"btn_play_video", 3},
        {"btn_del_video", 4},         {"btn_stop_recode", 4},     {"btn_re_recode", 4},
        {"btn_open_video_folder", 4},
    };
    auto* pm = main.GetPaintManager();
    for (const auto& [name, count] : steps) {
        CControlUI* c = pm->FindSubControlByName(row, name);
        ASSERT_TRUE(c) << name;
        // The climb stops early at a null parent; c then stays null, so the comparison with row
        // fails.
        for (int i = 0; i < count && c; ++i) c = c->GetParent();
        EXPECT_EQ(c, row) << name;
    }
    // The row's own file is checked with the same visibility rule, searching only inside the row.
    for (const auto& [name, shown] : NamedInFile("video_info.xml")) {
        CControlUI* c = pm->FindSubControlByName(row, name);
        ASSERT_TRUE(c) << name.toStdString();
        EXPECT_EQ(c->IsVisible(), shown) << name.toStdString();
    }
    auto* edit = dynamic_cast<kiv::CEditUI*>(pm->FindSubControlByName(row, "edit_new_video_name"));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->IsEnabled());
    EXPECT_EQ(edit->GetText(), "test_video_name.mp4");
    auto* size = dynamic_cast<kiv::CComboUI*>(pm->FindSubControlByName(row, "video_size_new"));
    ASSERT_TRUE(size);
    ASSERT_EQ(size->GetCount(), 2);
    EXPECT_EQ(size->GetCurSel(), 0);
    EXPECT_EQ(size->GetItemText(0), "自动");
    EXPECT_EQ(size->GetItemText(1), "最小");
    auto* gif = dynamic_cast<kiv::CGifAnimUI*>(pm->FindSubControlByName(row, "load_cover"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->FrameCount(), 12);
    EXPECT_EQ(pm->FindSubControlByName(row, "video_cover")->GetFixedWidth(), 140);
    EXPECT_EQ(pm->FindSubControlByName(row, "video_cover")->GetFixedHeight(), 90);
    EXPECT_FALSE(main.GetHWND()->grab().toImage().isNull());
    EXPECT_EQ(SkinComplaints(warnings), QStringList());
    main.DestroyWindow();
    Pump();
}

TEST_F(SkinLayouts, MenusOpenWithTheirEntries) {
    const struct {
        const char* file;
        std::vector<const char*> entries;
    } cases[] = {
        {"dlg_menu_format.xml",
         {"menu_mp4", "menu_mkv", "menu_avi", "menu_wmv", "menu_flv", "menu_mov"}},
        {"dlg_menu_option.xml", {"menu_update", "menu_feedback", "menu_about"}},
        {"dlg_menu_user.xml", {"menu_logout"}},
    };
    // Every menu below is opened against this single visible message window as its owner.
    TestWindow owner("dlg_message.xml");
    ASSERT_TRUE(owner.Create(nullptr, QString(), kiv::WS_POPUP | kiv::WS_VISIBLE));
    for (const auto& c : cases) {
        CaptureWarnings warnings;
        auto* menu = new kiv::CMenuWnd;
        // Each menu is placed at (100, 100) relative to the owner, then pumped before its entries
        // are looked up.
        ASSERT_TRUE(menu->Init(&owner, c.file, QPoint(100, 100))) << c.file;
        Pump(20);
        for (const char* e : c.entries) EXPECT_TRUE(menu->FindControl(e)) << c.file << " " << e;
        EXPECT_EQ(SkinComplaints(warnings), QStringList()) << c.file;
        menu->DestroyMenu();
        // The test allocates the menu with new and deletes it itself after DestroyMenu, then pumps
        // before the next menu opens.
        delete menu;
        Pump();
    }
    owner.DestroyWindow();
    Pump();
}

}  // namespace
