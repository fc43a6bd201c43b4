// One whole session in the real main window: add by drop and by the dialog,
// choose a format, convert as a logged-in user while watching progress,
// remove, stop and clear.

#include "base/app_globals.h"
#include "convert/video_item.h"
#include "tests/support/clips.h"
#include "ui/engine/ui_engine.h"
#include "window_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <set>

using namespace mwtest;
using kiv::CControlUI;
using kiv::VideoItem;

namespace {

QString Text(CControlUI* c) { return c ? c->GetText() : QStringLiteral("<missing>"); }

int PowerOffRuns() {
    QFile log(PowerOffLog());
    if (!log.open(QIODevice::ReadOnly)) return 0;
    return log.readAll().count('\n');
}

bool AllItems(kiv::CMainDlg* dlg, const std::function<bool(const VideoItem&)>& pred) {
    for (const auto& item : dlg->videoList().items())
        if (!pred(*item)) return false;
    return true;
}

bool ShownOn(kiv::CMainDlg* dlg, const VideoItem& item, const char* name) {
    return Shown(ItemControl(dlg, &item, QString::fromLatin1(name)));
}

}  // namespace

TEST(MainWindowSession, AddChooseConvertRemoveStopClear) {
    WindowUnderTest w;
    ASSERT_NE(w.window(), nullptr);
    kiv::CAppGlobals::Instance().Logout();
    QDir clips(HomePath() + "/clips");
    clips.mkpath(".");
    // Different lengths make different sizes, so none counts as a copy of another.
    const QString a = clips.filePath("alpha.mp4"), b = clips.filePath("beta.mkv"),
                  c = clips.filePath("gamma.avi");
    ASSERT_TRUE(kivtest::MakeClip(a, Seconds(1.0)));
    ASSERT_TRUE(kivtest::MakeClip(b, Seconds(1.5)));
    ASSERT_TRUE(kivtest::MakeClip(c, Seconds(2.0)));

    // The window as it opens.
    EXPECT_EQ(Text(Control(w.window(), "text_title")), QStringLiteral("Kivex视频格式转换器"));
    EXPECT_TRUE(Shown(Control(w.window(), "empty_frame")));
    EXPECT_FALSE(Shown(Control(w.window(), "no_empty_frame")));
    EXPECT_FALSE(Shown(Control(w.window(), "restorebtn")));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString outputFolder = documents + "/KivVideoConvert/Convert";
    EXPECT_EQ(Text(Control(w.window(), "edit_output_path")), outputFolder);
    EXPECT_TRUE(QFileInfo(outputFolder).isDir());
    EXPECT_EQ(Text(Control(w.window(), "userNickname")), QString());
    EXPECT_EQ(Control(w.window(), "layout_nickname")->GetFixedWidth(), 68);
    EXPECT_EQ(w->GetTabSelection("tabUser"), 0);

    MessageAnswerer answers;

    // Two by drop, in the order given; the third through the open-file dialog.
    DropFiles(w.window(), {a, b});
    ASSERT_TRUE(RunUntil([&] { return w->videoList().items().size() == 2; }));
    EXPECT_TRUE(Shown(Control(w.window(), "no_empty_frame")));
    EXPECT_FALSE(Shown(Control(w.window(), "empty_frame")));
    w.desktop().fileChoices.push_back({c});
    Click(w.window(), "btn_addfile02");
    ASSERT_EQ(w->videoList().items().size(), 3u);
    EXPECT_TRUE(answers.seen().empty());

    // The newest on top, the oldest first in the list.
    const auto& items = w->videoList().items();
    EXPECT_EQ(items[0]->oldName, "alpha");
    EXPECT_EQ(items[2]->oldName, "gamma");
    EXPECT_EQ(ItemAtRow(w.window(), 0), items[2].get());
    EXPECT_EQ(ItemAtRow(w.window(), 2), items[0].get());
    for (const auto& item : items) {
        EXPECT_EQ(Text(ItemControl(w.window(), item.get(), "video_old_name")), item->oldName);
        EXPECT_EQ(Text(ItemControl(w.window(), item.get(), "codec_type_new")), "MP4");
        EXPECT_EQ(Text(ItemControl(w.window(), item.get(), "video_resolution")), "160x120");
    }

    // Covers arrive: the picture is set, the loading animation goes, play shows.
    ASSERT_TRUE(RunUntil([&] {
        return AllItems(w.window(), [&](const VideoItem& i) {
            return ShownOn(w.window(), i, "btn_play_video");
        });
    }));
    for (const auto& item : items) {
        EXPECT_FALSE(ShownOn(w.window(), *item, "load_cover"));
        EXPECT_TRUE(QFileInfo::exists(item->coverPath)) << item->coverPath.toStdString();
        EXPECT_TRUE(ItemControl(w.window(), item.get(), "video_cover")
                        ->GetBkImage()
                        .contains(item->coverPath));
    }

    // The format menu opens from its button; an entry choice reaches the window
    // as the menu sends it.
    Click(w.window(), "btn_menu_format");
    ASSERT_NE(w->GetPopupMenu(), nullptr);
    EXPECT_TRUE(w->GetPopupMenu()->IsOpen());
    w->GetPopupMenu()->DestroyMenu();
    w->PostMenuClick(kiv::MenuClickRecord{"menuex_wmv_tv", {}, {}, false});
    ASSERT_TRUE(RunUntil([&] { return w->conversions().formatIndex() == 3; }));
    EXPECT_EQ(Text(Control(w.window(), "btn_menu_format")), "WMV - 640x480");
    for (const auto& item : items) {
        EXPECT_EQ(Text(ItemControl(w.window(), item.get(), "codec_type_new")), "WMV");
        EXPECT_EQ(Text(ItemControl(w.window(), item.get(), "video_resolution_new")), "640x480");
    }

    // Without an account the login opens instead and nothing starts.
    Click(w.window(), "btn_transform");
    EXPECT_EQ(w.loginRequests(), 1);
    EXPECT_TRUE(AllItems(w.window(), [&](const VideoItem& i) { return !JobOf(w.window(), &i); }));

    // Logged in, with the power-off box ticked: all three convert.
    kiv::CAppGlobals::Instance().SetLogin("13800000000", "测试用户", QString(), 1);
    Click(w.window(), "ckb_poweroff");
    Click(w.window(), "btn_transform");
    EXPECT_EQ(w->conversions().runningJobCount(), 3);
    for (const auto& item : items) {
        EXPECT_TRUE(JobOf(w.window(), item.get()));
        EXPECT_TRUE(ShownOn(w.window(), *item, "btn_stop_recode"));
        EXPECT_FALSE(ShownOn(w.window(), *item, "btn_del_video"));
    }
    // Progress is shown on the way: some item shows a percentage below 100.
    std::set<QString> seenPercents;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const auto& item : items) {
                CControlUI* p = ItemControl(w.window(), item.get(), "pic_recode_progress");
                if (Shown(p)) seenPercents.insert(p->GetText().trimmed());
            }
            return AllItems(w.window(), [&](const VideoItem& i) {
                return ShownOn(w.window(), i, "recode_success");
            });
        },
        60000));
    EXPECT_TRUE(std::any_of(seenPercents.begin(), seenPercents.end(), [](const QString& t) {
        return t != "100%" && t.endsWith('%');
    })) << "no progress below 100 % was shown";
    for (const auto& item : items) {
        EXPECT_FALSE(JobOf(w.window(), item.get()));
        EXPECT_FALSE(ShownOn(w.window(), *item, "pic_recode_progress"));
        EXPECT_FALSE(ShownOn(w.window(), *item, "btn_stop_recode"));
        EXPECT_TRUE(ShownOn(w.window(), *item, "btn_del_video"));
        EXPECT_TRUE(ShownOn(w.window(), *item, "btn_open_video_folder"));
        EXPECT_TRUE(QFileInfo::exists(outputFolder + "/" + item->newName + ".wmv"));
        // The last progress frame of the strip.
        EXPECT_TRUE(ItemControl(w.window(), item.get(), "pic_recode_progress")
                        ->GetBkImage()
                        .contains("source='836,0,880,44'"));
    }
    EXPECT_EQ(w->conversions().runningJobCount(), 0);
    EXPECT_TRUE(RunUntil([] { return PowerOffRuns() == 1; }, 10000));

    // Remove the oldest, after saying yes.
    const VideoItem* alpha = items[0].get();
    Click(ItemControl(w.window(), alpha, "btn_del_video"));
    EXPECT_EQ(answers.CountText(MessageText("RemoveVideo")), 1);
    ASSERT_EQ(w->videoList().items().size(), 2u);
    EXPECT_EQ(items[0]->oldName, "beta");

    // A fourth clip; converting again starts it alone: the two converted ones
    // keep their outputs and nobody is asked about replacing them. Then stop
    // it: "No" keeps it running, "Yes" stops.
    const QString d = clips.filePath("delta.mov");
    ASSERT_TRUE(kivtest::MakeClip(d, Seconds(2.0, 176, 144)));
    DropFiles(w.window(), {d});
    ASSERT_TRUE(RunUntil([&] { return w->videoList().items().size() == 3; }));
    answers.Clear();
    Click(w.window(), "btn_transform");
    EXPECT_EQ(answers.CountText(MessageText("OutputExist")), 0);
    EXPECT_FALSE(JobOf(w.window(), items[0].get()) || JobOf(w.window(), items[1].get()));
    VideoItem* delta = items[2].get();
    ASSERT_TRUE(JobOf(w.window(), delta));
    ASSERT_TRUE(RunUntil([&] { return ShownOn(w.window(), *delta, "btn_stop_recode"); }));
    answers.Queue(false);
    Click(ItemControl(w.window(), delta, "btn_stop_recode"));
    EXPECT_TRUE(JobOf(w.window(), delta) && JobOf(w.window(), delta)->active());
    answers.Queue(true);
    Click(ItemControl(w.window(), delta, "btn_stop_recode"));
    EXPECT_EQ(answers.CountText(MessageText("ConfirmStop")), 2);
    // The window goes on while the converter ends; then the row shows it stopped.
    EXPECT_FALSE(ShownOn(w.window(), *delta, "btn_stop_recode"));
    ASSERT_TRUE(RunUntil([&] { return !JobOf(w.window(), delta); }));
    EXPECT_TRUE(ShownOn(w.window(), *delta, "btn_re_recode"));
    EXPECT_TRUE(ShownOn(w.window(), *delta, "btn_del_video"));
    EXPECT_FALSE(ShownOn(w.window(), *delta, "btn_stop_recode"));
    EXPECT_FALSE(ShownOn(w.window(), *delta, "pic_recode_progress"));
    EXPECT_FALSE(QFileInfo::exists(outputFolder + "/delta.wmv"));
    // Nothing else ran; the stopped one keeps the power-off from running again.
    EXPECT_EQ(w->conversions().runningJobCount(), 0);
    EXPECT_EQ(PowerOffRuns(), 1);

    // Clear: every element goes, the empty page returns, the covers go.
    answers.Clear();
    Click(w.window(), "btn_clear_list");
    EXPECT_EQ(answers.CountText(MessageText("ClearVideo")), 1);
    EXPECT_TRUE(w->videoList().empty());
    EXPECT_TRUE(Shown(Control(w.window(), "empty_frame")));
    EXPECT_FALSE(Shown(Control(w.window(), "no_empty_frame")));
    EXPECT_TRUE(QDir(kiv::CAppGlobals::Instance().coverFolder())
                    .entryList(QDir::Files | QDir::NoDotAndDotDot)
                    .isEmpty());
    kiv::CAppGlobals::Instance().Logout();
}
