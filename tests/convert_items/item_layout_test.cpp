// The product's row layout agrees with the item rules: every control the
// rules name is there, the row starts in the state that adding gives, and
// the acting buttons reach "video_skin" in the steps the handlers walk.

#include "convert/item_state.h"
#include "convert/video_item.h"
#include "convert/video_list.h"
#include "ui/engine/container.h"
#include "ui/engine/control.h"
#include "ui/engine/dialog_builder.h"
#include "ui/engine/paint_manager.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

// Fontconfig keeps its caches for the life of the process; they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

class ItemLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "convert_items_layout_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        kiv::CPaintManagerUI::SetResourcePath(QStringLiteral(KIV_SKIN_FILES));
    }
    void SetUp() override {
        kiv::CDialogBuilder builder;
        row.reset(builder.Create(QStringLiteral("video_info.xml"), nullptr, &manager));
        ASSERT_NE(row, nullptr) << "video_info.xml could not be built";
    }
    kiv::CControlUI* Find(const QString& name) {
        return manager.FindSubControlByName(row.get(), name);
    }

    kiv::CPaintManagerUI manager;
    std::unique_ptr<kiv::CControlUI> row;
};

TEST_F(ItemLayout, StartsInTheStateThatAddingGives) {
    EXPECT_EQ(row->GetName(), "video_skin");
    const kiv::ItemVisibility added = kiv::VisibilityOf(kiv::ItemState::Waiting);
    for (int c = 0; c < kiv::kItemControlCount; ++c) {
        const QString& name = kiv::ItemControlNames()[c];
        kiv::CControlUI* control = Find(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        EXPECT_EQ(control->IsVisible(), added[c]) << name.toStdString();
    }
    ASSERT_TRUE(Find("load_cover") && Find("btn_play_video") && Find("video_cover"));
    EXPECT_TRUE(Find("load_cover")->IsVisible());
    EXPECT_FALSE(Find("btn_play_video")->IsVisible());
}

TEST_F(ItemLayout, HoldsEveryControlThatAddingFills) {
    kiv::VideoItem item(QStringLiteral("/nowhere/clip.mp4"), QStringLiteral("clip"));
    for (const auto& [name, text] : kiv::ElementTexts(item, QStringLiteral("MP4"), QString())) {
        kiv::CControlUI* control = Find(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        control->SetText(QStringLiteral("x"));
        EXPECT_EQ(control->GetText(), "x") << name.toStdString();
    }
    EXPECT_FALSE(Find("edit_new_video_name")->IsEnabled());
}

TEST_F(ItemLayout, ActingButtonsReachTheRowInThreeOrFourSteps) {
    const std::pair<const char*, int> cases[] = {
        {"btn_video_rename", 3},     {"edit_new_video_name", 3}, {"btn_play_video", 3},
        {"btn_del_video", 4},        {"btn_stop_recode", 4},     {"btn_re_recode", 4},
        {"btn_open_video_folder", 4}};
    for (const auto& [name, steps] : cases) {
        kiv::CControlUI* c = Find(name);
        ASSERT_NE(c, nullptr) << name;
        for (int i = 0; i < steps && c; ++i) c = c->GetParent();
        EXPECT_EQ(c, row.get()) << name;
    }
}

}  // namespace
