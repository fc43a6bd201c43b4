// The window-side rules of output settings and conversions, with real items,
// real converters and a table of control states in place of the window.
#include "convert/recode_controller.h"

#include "base/app_globals.h"
#include "base/text_table.h"
#include "convert/cover_worker.h"
#include "convert/output_check.h"
#include "job_harness.h"
#include "tests/support/clips.h"
#include "tests/support/temp_home.h"
#include "window_double.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kivtest::WindowDouble;

kivtest::TempHome* g_home = nullptr;

class RecodeControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One home for the whole program: the folders of the process are
        // fixed on first use.
        g_home = new kivtest::TempHome;
        kivtest::EnsureCoreApp();
    }
    static void TearDownTestSuite() {
        delete g_home;
        g_home = nullptr;
    }

    void SetUp() override {
        const QString name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = QDir(g_home->path() + "/" + name);
        root_.mkpath("out");
        root_.mkpath("src");
        kiv::CAppGlobals::Instance().SetLogin("13800000000", "tester", QString(), 1);

        list_ = std::make_unique<kiv::VideoList>(
            &window_, kiv::CoverOptions{"/bin/true", root_.filePath("covers")});
        options_.job = kivtest::FastSettings(root_.filePath("log"));
        options_.job.commandLog = [this](const QString& line) {
            std::lock_guard lock(logMutex_);
            commands_ << line;
        };
        powerLog_ = root_.filePath("power.log");
        options_.powerOffCommand = kivtest::MakeRecorder(root_.filePath("bin"), powerLog_);
        options_.powerOffSeconds = 3;
        options_.powerOffTickMs = 10;
        options_.documentsFolder = root_.filePath("Documents");
        options_.pathIni = root_.filePath("path.ini");
        MakeController();
        window_.windowTexts["edit_output_path"] = root_.filePath("out");
    }

    // A new controller with options_, as a new window start would make.
    void MakeController() {
        window_.controller = nullptr;
        controller_.reset();
        controller_ = std::make_unique<kiv::RecodeController>(&window_, list_.get(), options_);
        window_.controller = controller_.get();
    }

    // The user ticks or unticks "ckb_poweroff"; the window routes the change.
    void TickPowerOff(bool ticked) {
        window_.powerOffChecked = ticked;
        controller_->PowerOffBoxChanged();
    }

    void TearDown() override {
        EXPECT_TRUE(kiv::WaitForCoverWorkers(30000));
        controller_.reset();
        list_.reset();
    }

    kiv::VideoItem* Add(const QString& name, double seconds = 1.0) {
        const QString path = root_.filePath("src/" + name);
        kivtest::ClipSpec spec;
        spec.seconds = seconds;
        if (!kivtest::MakeClip(path, spec)) return nullptr;
        const kiv::AddResult r = list_->AddVideo(path);
        EXPECT_EQ(r.code, kiv::kAddAccepted) << r.messageKey.toStdString();
        return r.item;
    }

    bool Settled(kiv::VideoItem& item) {
        const QStringList marks = window_.VisibleMarks(item);
        return marks.contains("recode_success") || marks.contains("btn_recode_fail");
    }

    bool WaitSettled(kiv::VideoItem& item, int ms = 60000) {
        return kivtest::RunUntil([&] { return Settled(item); }, ms);
    }

    QStringList Commands() {
        std::lock_guard lock(logMutex_);
        return commands_;
    }

    QDir root_;
    kiv::RecodeControllerOptions options_;
    WindowDouble window_;
    std::unique_ptr<kiv::VideoList> list_;
    std::unique_ptr<kiv::RecodeController> controller_;
    QString powerLog_;
    std::mutex logMutex_;
    QStringList commands_;
};

TEST(OutputSettings, MenuNamesPickFormatAndSize) {
    struct Case {
        QString name;
        int format, resolution;
        QString button;
    };
    const Case cases[] = {
        {"menuex_mkv_720", 1, 2, "MKV - 1280x720"},
        {"menuex_wmv_tv", 3, 4, "WMV - 640x480"},
        {"menuex_mov_origin", 5, 0, "MOV - 保持原视频设置"},
        {"menuex_flv_1080", 4, 1, "FLV - 1920x1080"},
        {"menuex_avi_dvd", 2, 3, "AVI - 720x576"},
        {"menuex_mp4_phone", 0, 5, "MP4 - 320x240"},
        {"menuex_xyz_720", 3, 2, "1280x720"},  // no format key: only the size part
        {"menu_other", 3, 4, ""},
    };
    for (const Case& c : cases) {
        kiv::OutputChoice choice{3, 4};
        EXPECT_EQ(kiv::SelectOutputFormat(c.name, choice), c.button) << c.name.toStdString();
        EXPECT_EQ(choice.formatIndex, c.format) << c.name.toStdString();
        EXPECT_EQ(choice.resolutionIndex, c.resolution) << c.name.toStdString();
    }
    EXPECT_EQ(kiv::FormatButtonStartText(), "MP4 - 保持原视频设置");
}

TEST(OutputSettings, FormatMenuOpensAboveItsButton) {
    const QRect button(300, 500, 200, 40);  // bottom edge at 540
    EXPECT_EQ(kiv::FormatMenuPosition(button, 96), QPoint(300, 540 - 204));
    EXPECT_EQ(kiv::FormatMenuPosition(button, 167), QPoint(300, 540 - 204));
    EXPECT_EQ(kiv::FormatMenuPosition(button, 168), QPoint(300, 540 - 408));
}

TEST(OutputSettings, ProgressPictureFrames) {
    const std::pair<int, QString> cases[] = {
        {0, "0,0,44,44"},     {4, "0,0,44,44"},      {10, "44,0,88,44"},
        {99, "792,0,836,44"}, {100, "836,0,880,44"}, {130, "836,0,880,44"},
    };
    for (const auto& [percent, source] : cases)
        EXPECT_EQ(kiv::ProgressImage(percent),
                  "file='../default/images/pic_recode_progress.png' source='" + source + "'")
            << percent;
}

TEST_F(RecodeControllerTest, OutputFolderDefaultStoredAndChosen) {
    controller_->InitOutputFolder();
    const QString fallback = root_.filePath("Documents/KivVideoConvert/Convert");
    EXPECT_EQ(window_.WindowText("edit_output_path"), fallback);
    EXPECT_TRUE(QFileInfo(root_.filePath("Documents/KivVideoConvert")).isDir());
    EXPECT_TRUE(QFileInfo(fallback).isDir());

    controller_->ChooseOutputFolder(QString());  // cancelled
    EXPECT_EQ(window_.WindowText("edit_output_path"), fallback);
    EXPECT_FALSE(QFileInfo::exists(root_.filePath("path.ini")));

    const QString picked = root_.filePath("picked");  // need not exist: used as it is
    controller_->ChooseOutputFolder(picked);
    EXPECT_EQ(window_.WindowText("edit_output_path"), picked);
    window_.windowTexts.clear();
    controller_->InitOutputFolder();
    EXPECT_EQ(window_.WindowText("edit_output_path"), picked);
}

TEST_F(RecodeControllerTest, MenuChoiceRelabelsEveryItem) {
    kiv::VideoItem* a = Add("a.mp4");
    kiv::VideoItem* b = Add("b.mkv", 2.0);
    ASSERT_TRUE(a && b);
    window_.Item(*a, "video_resolution").text = "160x120";
    window_.Item(*b, "video_resolution").text = "own size";
    controller_->SelectOutputFormat("menuex_wmv_tv");
    EXPECT_EQ(window_.WindowText("btn_menu_format"), "WMV - 640x480");
    for (kiv::VideoItem* item : {a, b}) {
        EXPECT_EQ(window_.ItemText(*item, "codec_type_new"), "WMV");
        EXPECT_EQ(window_.ItemText(*item, "video_resolution_new"), "640x480");
    }
    controller_->SelectOutputFormat("menuex_mov_origin");
    EXPECT_EQ(window_.ItemText(*a, "video_resolution_new"), "160x120");
    EXPECT_EQ(window_.ItemText(*b, "video_resolution_new"), "own size");
    EXPECT_EQ(window_.ItemText(*b, "codec_type_new"), "MOV");
}

TEST_F(RecodeControllerTest, RenameToggleAndLeavingTheEdit) {
    kiv::VideoItem* item = Add("name.mp4");
    ASSERT_TRUE(item);
    controller_->ToggleRename(*item);
    EXPECT_TRUE(window_.IsItemEnabled(*item, "edit_new_video_name"));
    EXPECT_EQ(window_.focused, "edit_new_video_name");
    controller_->ToggleRename(*item);
    EXPECT_FALSE(window_.IsItemEnabled(*item, "edit_new_video_name"));

    controller_->ToggleRename(*item);
    window_.Item(*item, "edit_new_video_name").text = "renamed";
    controller_->LeaveNameEdit(*item);
    EXPECT_FALSE(window_.IsItemEnabled(*item, "edit_new_video_name"));
    EXPECT_EQ(item->newName, "renamed");
    EXPECT_TRUE(window_.asked.isEmpty());
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*item));
    EXPECT_TRUE(window_.VisibleMarks(*item).contains("recode_success"));
    EXPECT_TRUE(QFileInfo(root_.filePath("out/renamed.mp4")).isFile());
}

// Two items with one name would write one file; an empty name a hidden ".mp4".
TEST_F(RecodeControllerTest, RenameToAnEmptyTakenFolderOrControlNameIsRefused) {
    kiv::VideoItem* a = Add("a.mp4");
    kiv::VideoItem* b = Add("b.mp4", 2.0);
    ASSERT_TRUE(a && b);
    struct Case {
        kiv::VideoItem* item;
        QString typed;
        QString refusal;  // the message key; empty: taken
        QString nameAfter;
    };
    const Case cases[] = {
        {a, "b", "NameExist", "a"},
        {a, "", "NameIsEmpty", "a"},
        {a, "../a", "NameHasSlash", "a"},  // would write into another folder
        {a, " \t ", "NameIsEmpty", "a"},   // blanks only: as good as empty
        {a, QString::fromUtf8("x\0y", 3), "NameHasControl", "a"},
        {a, "two\nlines", "NameHasControl", "a"},
        {a, " a b ", "", " a b "},  // blanks inside a name are fine
        {a, "a", "", "a"},
        {a, "a", "", "a"},  // unchanged
        {a, "B", "", "B"},  // file names tell case apart
        {b, "a", "", "a"},  // free again
        {b, "B", "NameExist", "a"},
        {a, "b", "", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.item == a ? "a typed " : "b typed ") + c.typed.toStdString());
        window_.asked.clear();
        controller_->ToggleRename(*c.item);
        window_.Item(*c.item, "edit_new_video_name").text = c.typed;
        controller_->LeaveNameEdit(*c.item);
        EXPECT_FALSE(window_.IsItemEnabled(*c.item, "edit_new_video_name"));
        EXPECT_EQ(window_.asked, c.refusal.isEmpty() ? QStringList{} : QStringList{c.refusal});
        EXPECT_EQ(c.item->newName, c.nameAfter);
        EXPECT_EQ(window_.ItemText(*c.item, "edit_new_video_name"), c.nameAfter);
    }
}

TEST_F(RecodeControllerTest, NobodyLoggedInOpensTheLoginInstead) {
    kiv::VideoItem* item = Add("gate.mp4");
    ASSERT_TRUE(item);
    kiv::CAppGlobals::Instance().Logout();
    controller_->StartConversions();
    controller_->RestartConversion(*item);
    EXPECT_EQ(window_.loginDialogs, 2);
    EXPECT_FALSE(controller_->JobOf(*item));
    EXPECT_EQ(controller_->runningJobCount(), 0);
    // A login that succeeds goes on with the conversion asked for, without
    // a message box in between.
    window_.loginSucceeds = true;
    window_.asked.clear();
    controller_->StartConversions();
    EXPECT_EQ(window_.loginDialogs, 3);
    EXPECT_TRUE(controller_->JobOf(*item));
    EXPECT_EQ(window_.asked, QStringList{});
}

TEST_F(RecodeControllerTest, ConversionsSucceedAndSwitchOffOnceAfterTheLast) {
    kiv::VideoItem* a = Add("one.mp4");
    kiv::VideoItem* b = Add("two.mp4", 2.0);
    ASSERT_TRUE(a && b);
    window_.powerOffChecked = true;
    controller_->SelectOutputFormat("menuex_mkv_phone");
    window_.Item(*b, "video_size_new").selected = 1;  // "最小": no bit rate
    controller_->StartConversions();
    EXPECT_EQ(controller_->runningJobCount(), 2);
    for (kiv::VideoItem* item : {a, b}) {
        EXPECT_TRUE(controller_->JobOf(*item));
        EXPECT_EQ(window_.VisibleMarks(*item), (QStringList{"btn_re_recode", "btn_stop_recode"}));
        EXPECT_EQ(window_.ItemText(*item, "edit_new_video_name"), item->newName);
    }
    ASSERT_TRUE(WaitSettled(*a));
    ASSERT_TRUE(WaitSettled(*b));
    for (kiv::VideoItem* item : {a, b}) {
        EXPECT_FALSE(controller_->JobOf(*item));
        EXPECT_EQ(window_.VisibleMarks(*item),
                  (QStringList{"btn_del_video", "recode_success", "btn_open_video_folder"}));
        EXPECT_EQ(window_.Item(*item, "pic_recode_progress").text, "100%\n");
        int w = 0, h = 0;
        std::int64_t d = 0;
        ASSERT_TRUE(
            kivtest::ReadVideoFacts(root_.filePath("out/" + item->newName + ".mkv"), w, h, d));
        EXPECT_EQ(QString("%1x%2").arg(w).arg(h), "320x240");
    }
    EXPECT_EQ(controller_->runningJobCount(), 0);
    EXPECT_EQ(window_.countdownsShown, 1);
    ASSERT_TRUE(kivtest::RunUntil([&] { return !kivtest::RecordedLines(powerLog_).isEmpty(); }));
    kivtest::RunUntil([] { return false; }, 200);
    EXPECT_EQ(kivtest::RecordedLines(powerLog_), QStringList{"power-off --now"});
    EXPECT_FALSE(window_.asked.contains("PowerOffFailed"));

    // The bit rate went to the first only; both got the size.
    QStringList commands = Commands();
    ASSERT_EQ(commands.size(), 2);
    // Process threads log in whatever order they run.
    if (!commands[0].contains(QString::fromStdString(a->sourcePath))) commands.swapItemsAt(0, 1);
    EXPECT_TRUE(commands[0].contains(" -b " + a->bitRateText + " -s 320x240 "));
    EXPECT_FALSE(commands[1].contains(" -b "));
    EXPECT_TRUE(commands[1].contains(" -s 320x240 "));

    // A new start with "origin" and "最小" takes neither the size nor the
    // bit rate of the last one: the choice now shown is the one used.
    controller_->SelectOutputFormat("menuex_mp4_origin");
    window_.Item(*a, "video_size_new").selected = 1;
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*a));
    EXPECT_TRUE(a->targetResolution.isEmpty());
    EXPECT_TRUE(a->targetBitRate.isEmpty());
    ASSERT_TRUE(WaitSettled(*b));
    const QStringList again = Commands().mid(2);
    const QString source = QString::fromStdString(a->sourcePath);
    const auto ofA = std::find_if(again.begin(), again.end(),
                                  [&](const QString& line) { return line.contains(source); });
    ASSERT_NE(ofA, again.end());
    EXPECT_FALSE(ofA->contains(" -s ")) << ofA->toStdString();
    EXPECT_FALSE(ofA->contains(" -b ")) << ofA->toStdString();
    int w = 0, h = 0;
    std::int64_t d = 0;
    ASSERT_TRUE(kivtest::ReadVideoFacts(root_.filePath("out/" + a->newName + ".mp4"), w, h, d));
    EXPECT_EQ(QString("%1x%2").arg(w).arg(h), "160x120");  // its own size again
}

// The item shows, and the converter gets, the size the picture has inside
// the preset: by its shown shape, with square pixels.
TEST_F(RecodeControllerTest, PresetSizesFitEachPicture) {
    const QString portraitPath = root_.filePath("src/portrait.mp4");
    kivtest::ClipSpec upright;
    upright.seconds = 1.0;
    upright.width = 90;
    upright.height = 160;
    ASSERT_TRUE(kivtest::MakeClip(portraitPath, upright));
    kiv::VideoItem* wide = Add("four_three.mp4");  // 160x120
    kiv::VideoItem* portrait = list_->AddVideo(portraitPath).item;
    ASSERT_TRUE(wide && portrait);

    controller_->SelectOutputFormat("menuex_mkv_720");
    EXPECT_EQ(window_.WindowText("btn_menu_format"), "MKV - 1280x720");
    EXPECT_EQ(window_.ItemText(*wide, "video_resolution_new"), "960x720");
    EXPECT_EQ(window_.ItemText(*portrait, "video_resolution_new"), "404x720");
    controller_->SelectOutputFormat("menuex_mkv_origin");
    EXPECT_EQ(window_.ItemText(*portrait, "video_resolution_new"), "90x160");
    controller_->SelectOutputFormat("menuex_mp4_720");
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*wide));
    ASSERT_TRUE(WaitSettled(*portrait));
    for (kiv::VideoItem* item : {wide, portrait}) {
        const QString shown = window_.ItemText(*item, "video_resolution_new");
        EXPECT_EQ(item->targetResolution, shown);
        const auto out = kivtest::ReadStreams(root_.filePath("out/" + item->newName + ".mp4"));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(QString("%1x%2").arg(out[0].width).arg(out[0].height), shown);
        EXPECT_TRUE(out[0].sampleAspectNum == 0 || out[0].sampleAspectNum == out[0].sampleAspectDen)
            << out[0].sampleAspectNum << ":" << out[0].sampleAspectDen;
    }
}

// A list element made while a preset is chosen shows the fitted size too.
TEST(ElementTexts, ShowThePresetFittedToThePicture) {
    kivtest::TempHome home;
    const QString path = home.path() + "/upright.mkv";
    kivtest::ClipSpec spec;
    spec.seconds = 0.5;
    spec.width = 1080 / 8;
    spec.height = 1920 / 8;
    ASSERT_TRUE(kivtest::MakeClip(path, spec));
    kiv::VideoItem item(path, "upright");
    const auto texts = kiv::ElementTexts(item, "MP4", "1280x720");
    EXPECT_EQ(texts.back(), std::make_pair(QString("video_resolution_new"), QString("404x720")));
    EXPECT_EQ(kiv::ElementTexts(item, "MP4", "").back().second, "135x240");
}

// "无损快速" beside the target name while the item's streams would be copied:
// the source's own size with "自动", into a container that holds them.
TEST_F(RecodeControllerTest, TheCopyPathIsShownWhileItWouldBeTaken) {
    kiv::VideoItem* item = Add("h264.mkv");
    ASSERT_TRUE(item);
    const QString lossless = kiv::GetText("LosslessFast");
    ASSERT_EQ(lossless, QString::fromUtf8("无损快速"));
    const auto shown = [&] { return window_.ItemText(*item, "recode_path"); };
    EXPECT_EQ(shown(), lossless);  // a new element: MP4, the source's size
    controller_->SelectOutputFormat("menuex_mp4_720");
    EXPECT_EQ(shown(), QString());
    controller_->SelectOutputFormat("menuex_avi_origin");  // AVI takes no H.264
    EXPECT_EQ(shown(), QString());
    controller_->SelectOutputFormat("menuex_mkv_origin");
    EXPECT_EQ(shown(), lossless);
    window_.Item(*item, "video_size_new").selected = 1;  // "最小"
    controller_->QualityChosen(*item);
    EXPECT_EQ(shown(), QString());
    window_.Item(*item, "video_size_new").selected = 0;
    controller_->QualityChosen(*item);
    EXPECT_EQ(shown(), lossless);
    // And the job copies.
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*item));
    ASSERT_TRUE(window_.VisibleMarks(*item).contains("recode_success"));
    ASSERT_FALSE(Commands().isEmpty());
    EXPECT_TRUE(Commands().last().contains(" -c:v copy ")) << Commands().last().toStdString();
}

TEST_F(RecodeControllerTest, CountdownCanBeCancelled) {
    kiv::PowerOffCountdown& countdown = controller_->powerOff();
    int ticks = 0;
    QObject::connect(&countdown, &kiv::PowerOffCountdown::tick, [&](int) { ++ticks; });
    countdown.Start();
    ASSERT_TRUE(kivtest::RunUntil([&] { return ticks >= 1; }));
    countdown.Cancel();
    EXPECT_FALSE(countdown.isRunning());
    kivtest::RunUntil([] { return false; }, 150);
    EXPECT_TRUE(kivtest::RecordedLines(powerLog_).isEmpty());
    EXPECT_EQ(kiv::RunPowerOffCommand({}), -1);  // no command, nothing runs
}

TEST_F(RecodeControllerTest, FailureKeepsTheJobAndRestartReusesIt) {
    kiv::VideoItem* item = Add("fail.mp4");
    ASSERT_TRUE(item);
    window_.powerOffChecked = true;
    window_.windowTexts["edit_output_path"] = root_.filePath("not_yet");
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*item));
    const QStringList marks = window_.VisibleMarks(*item);
    for (const char* shown : {"btn_re_recode", "btn_del_video", "btn_recode_fail"})
        EXPECT_TRUE(marks.contains(shown)) << shown;
    for (const char* hidden :
         {"btn_stop_recode", "recode_success", "btn_open_video_folder", "pic_recode_progress"})
        EXPECT_FALSE(marks.contains(hidden)) << hidden;
    // The item's line says why, in the target facts' place; the mark opens
    // the converter's log.
    EXPECT_TRUE(window_.IsItemVisible(*item, "recode_reason"));
    EXPECT_FALSE(window_.IsItemVisible(*item, "target_facts"));
    EXPECT_EQ(window_.ItemText(*item, "recode_reason"), "输出文件夹不存在");
    EXPECT_EQ(window_.Item(*item, "btn_recode_fail").attributes["tooltip"], "查看日志");
    EXPECT_TRUE(QFileInfo(controller_->FailureLogOf(*item)).isFile());
    ASSERT_TRUE(controller_->JobOf(*item));
    const kiv::RecodeJob* failed = controller_->JobOf(*item);
    EXPECT_EQ(controller_->runningJobCount(), 0);  // kept, but no longer running
    EXPECT_EQ(window_.countdownsShown, 0);

    // "btn_transform" passes over the failed item; "btn_re_recode" runs it again.
    controller_->StartConversions();
    EXPECT_EQ(controller_->JobOf(*item), failed);
    EXPECT_EQ(Commands().size(), 1);
    root_.mkpath("not_yet");
    controller_->RestartConversion(*item);
    EXPECT_EQ(controller_->JobOf(*item), failed);
    EXPECT_FALSE(window_.VisibleMarks(*item).contains("btn_recode_fail"));
    EXPECT_FALSE(window_.IsItemVisible(*item, "recode_reason"));
    EXPECT_TRUE(window_.IsItemVisible(*item, "target_facts"));
    ASSERT_TRUE(kivtest::RunUntil([&] { return !controller_->JobOf(*item); }));
    EXPECT_TRUE(window_.VisibleMarks(*item).contains("recode_success"));
    // The restart took the failed run's place: the job ended well.
    EXPECT_EQ(controller_->runningJobCount(), 0);
    EXPECT_EQ(window_.countdownsShown, 1);
    ASSERT_TRUE(kivtest::RunUntil([&] { return !kivtest::RecordedLines(powerLog_).isEmpty(); }));
}

// 转换 makes what is not made yet: a converted item again only when its
// choices changed, or by its own button.
TEST_F(RecodeControllerTest, TransformLeavesConvertedItemsAloneUntilTheirChoicesChange) {
    kiv::VideoItem* a = Add("a.mp4");
    kiv::VideoItem* b = Add("b.mp4", 2.0);  // another clip, not the same one twice
    ASSERT_TRUE(a && b);
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*a) && WaitSettled(*b));
    ASSERT_EQ(Commands().size(), 2);
    ASSERT_TRUE(window_.asked.isEmpty());

    // Nothing left: no start, no question about replacing, one word why.
    controller_->StartConversions();
    EXPECT_EQ(Commands().size(), 2);
    EXPECT_EQ(window_.asked, QStringList{"AllConverted"});
    EXPECT_FALSE(controller_->JobOf(*a) || controller_->JobOf(*b));

    // Another quality for b alone: b is made again, a is left alone.
    const auto settleB = [&] { return !controller_->JobOf(*b) && Settled(*b); };
    window_.asked.clear();
    window_.answers = {kiv::kIdYes};  // b's old output may be replaced
    window_.Item(*b, "video_size_new").selected = 1;
    controller_->StartConversions();
    EXPECT_FALSE(controller_->JobOf(*a));
    ASSERT_TRUE(controller_->JobOf(*b));
    EXPECT_EQ(window_.asked, QStringList{"OutputExist"});
    ASSERT_TRUE(kivtest::RunUntil(settleB));
    EXPECT_EQ(Commands().size(), 3);

    // Another format: both again, into new files, nobody asked.
    window_.asked.clear();
    controller_->SelectOutputFormat("menuex_mkv_origin");
    controller_->StartConversions();
    EXPECT_TRUE(controller_->JobOf(*a) && controller_->JobOf(*b));
    ASSERT_TRUE(
        kivtest::RunUntil([&] { return !controller_->JobOf(*a) && !controller_->JobOf(*b); }));
    EXPECT_EQ(Commands().size(), 5);
    EXPECT_TRUE(window_.asked.isEmpty());
    EXPECT_TRUE(QFileInfo(root_.filePath("out/a.mkv")).isFile());

    // A new name, or the item's own button, makes it once more.
    a->newName = "a2";
    controller_->StartConversions();
    EXPECT_TRUE(controller_->JobOf(*a));
    EXPECT_FALSE(controller_->JobOf(*b));
    ASSERT_TRUE(kivtest::RunUntil([&] { return !controller_->JobOf(*a); }));
    window_.answers = {kiv::kIdYes};
    controller_->RestartConversion(*b);
    EXPECT_TRUE(controller_->JobOf(*b));
    ASSERT_TRUE(kivtest::RunUntil(settleB));
    EXPECT_EQ(Commands().size(), 7);
}

// Another job failed: the computer stays on after the last success, until
// the box is ticked again; then only jobs started from then on count.
TEST_F(RecodeControllerTest, AFailedJobKeepsThePowerOffBackUntilTheBoxIsTickedAgain) {
    kiv::VideoItem* bad = Add("bad.mp4");
    kiv::VideoItem* good = Add("good.mp4", 2.0);
    ASSERT_TRUE(bad && good);
    TickPowerOff(true);
    bad->newName = "no_such_folder/bad";  // the converter cannot write there
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*bad));
    ASSERT_TRUE(WaitSettled(*good));
    EXPECT_TRUE(window_.VisibleMarks(*bad).contains("btn_recode_fail"));
    EXPECT_TRUE(window_.VisibleMarks(*good).contains("recode_success"));
    kivtest::RunUntil([] { return false; }, 150);
    EXPECT_EQ(window_.countdownsShown, 0);
    // One notice for the batch, once both have ended, with both counted.
    using Ends = std::vector<std::pair<int, int>>;
    EXPECT_EQ(window_.batchEnds, (Ends{{1, 1}}));

    TickPowerOff(false);
    TickPowerOff(true);
    controller_->RestartConversion(*good);
    ASSERT_TRUE(kivtest::RunUntil([&] { return !controller_->JobOf(*good); }, 60000));
    EXPECT_EQ(window_.countdownsShown, 1);
    EXPECT_EQ(window_.batchEnds, (Ends{{1, 1}, {1, 0}}));  // a new batch, counted afresh
    ASSERT_TRUE(kivtest::RunUntil([&] { return !kivtest::RecordedLines(powerLog_).isEmpty(); }));
}

// Reproduces a power-off that ran while a conversion started after the first
// success was still running, with the box unticked.
TEST_F(RecodeControllerTest, StartingAJobOrUntickingCancelsTheCountdown) {
    options_.powerOffSeconds = 100000;  // never runs out here
    MakeController();
    kiv::PowerOffCountdown& countdown = controller_->powerOff();
    kiv::VideoItem* first = Add("first.mp4");
    ASSERT_TRUE(first);
    TickPowerOff(true);
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*first));
    EXPECT_TRUE(countdown.isRunning());
    EXPECT_EQ(window_.countdownsShown, 1);

    kiv::VideoItem* second = Add("second.mp4", 2.0);
    ASSERT_TRUE(second);
    controller_->RestartConversion(*second);  // only the new one
    ASSERT_TRUE(controller_->JobOf(*second));
    EXPECT_FALSE(countdown.isRunning());
    EXPECT_EQ(controller_->runningJobCount(), 1);
    ASSERT_TRUE(WaitSettled(*second));
    EXPECT_FALSE(controller_->JobOf(*second));
    EXPECT_TRUE(countdown.isRunning());  // again after the last success
    EXPECT_EQ(window_.countdownsShown, 2);

    TickPowerOff(false);
    EXPECT_FALSE(countdown.isRunning());
    EXPECT_TRUE(kivtest::RecordedLines(powerLog_).isEmpty());
}

// A job started before the box was ticked does not decide, but while it
// runs the computer stays on.
TEST_F(RecodeControllerTest, AnEarlierJobStillRunningHoldsTheCountdownBack) {
    // The converter of that one job starts two seconds late.
    const QString wrapper = root_.filePath("bin/late-ffmpeg.sh");
    {
        QDir().mkpath(root_.filePath("bin"));
        QFile f(wrapper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ncase \"$*\" in *held_back_clip*) sleep 2;; esac\nexec ffmpeg \"$@\"\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    options_.job.ffmpegProgram = wrapper;
    MakeController();
    kiv::VideoItem* earlier = Add("held_back_clip.mp4");
    kiv::VideoItem* later = Add("later.mp4", 2.0);
    ASSERT_TRUE(earlier && later);
    controller_->RestartConversion(*earlier);
    TickPowerOff(true);
    controller_->RestartConversion(*later);
    ASSERT_TRUE(kivtest::RunUntil([&] { return !controller_->JobOf(*later); }, 60000));
    EXPECT_TRUE(window_.VisibleMarks(*later).contains("recode_success"));
    ASSERT_TRUE(controller_->JobOf(*earlier));
    EXPECT_EQ(window_.countdownsShown, 0);
    ASSERT_TRUE(kivtest::RunUntil([&] { return !controller_->JobOf(*earlier); }, 60000));
    EXPECT_TRUE(window_.VisibleMarks(*earlier).contains("recode_success"));
    EXPECT_EQ(window_.countdownsShown, 1);
}

// When the time is up the rule is asked once more: here the box was
// unticked without the window saying so.
TEST_F(RecodeControllerTest, NothingRunsWhenThePowerOffIsNoLongerWantedAtTheEnd) {
    options_.powerOffSeconds = 20;
    MakeController();
    int cancelled = 0, fired = 0;
    QObject::connect(&controller_->powerOff(), &kiv::PowerOffCountdown::cancelled,
                     [&] { ++cancelled; });
    QObject::connect(&controller_->powerOff(), &kiv::PowerOffCountdown::fired, [&] { ++fired; });
    kiv::VideoItem* item = Add("late.mp4");
    ASSERT_TRUE(item);
    window_.powerOffChecked = true;
    window_.whenCountdownShown = [&] { window_.powerOffChecked = false; };
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*item));
    EXPECT_EQ(window_.countdownsShown, 1);
    ASSERT_TRUE(kivtest::RunUntil([&] { return !controller_->powerOff().isRunning(); }));
    kivtest::RunUntil([] { return false; }, 200);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(kivtest::RecordedLines(powerLog_).isEmpty());
}

// The user walked away trusting the computer to go off: a command that
// cannot start or fails says so.
TEST_F(RecodeControllerTest, AFailedPowerOffCommandIsReported) {
    const QString missing = root_.filePath("bin/no-such-power-off");
    const struct {
        const char* what;
        QStringList command;
        bool ran;  // the recorder wrote its line
    } cases[] = {
        {"exits 1", kivtest::MakeRecorder(root_.filePath("bin"), powerLog_, 1), true},
        {"cannot start", {missing, "--now"}, false},
        {"no command", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(powerLog_);
        window_.asked.clear();
        options_.powerOffCommand = c.command;
        MakeController();
        window_.powerOffChecked = true;
        controller_->powerOff().Start();
        ASSERT_TRUE(kivtest::RunUntil([&] { return window_.asked.contains("PowerOffFailed"); }));
        EXPECT_EQ(window_.asked, QStringList{"PowerOffFailed"});
        EXPECT_EQ(kivtest::RecordedLines(powerLog_).size(), c.ran ? 1 : 0);
    }
}

TEST_F(RecodeControllerTest, DeclinedOverwriteLeavesTheItemUntouched) {
    kiv::VideoItem* item = Add("exists.mp4");
    ASSERT_TRUE(item);
    {
        QFile mine(root_.filePath("out/exists.mp4"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    const QStringList before = window_.VisibleMarks(*item);
    window_.answers = {kiv::kIdNo};
    controller_->StartConversions();
    EXPECT_EQ(window_.asked, QStringList{"OutputExist"});
    EXPECT_FALSE(controller_->JobOf(*item));
    EXPECT_EQ(window_.VisibleMarks(*item), before);
    EXPECT_EQ(controller_->runningJobCount(), 0);
    QFile f(root_.filePath("out/exists.mp4"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "mine");
}

// A source cut short (its header states 20 s, half its bytes are gone)
// converts as far as it goes: a success, whose mark says how much was
// converted of what the source states, counted apart at the batch's end.
TEST_F(RecodeControllerTest, ASourceCutShortIsConvertedAndTold) {
    const QString path = root_.filePath("src/cut.mp4");
    kivtest::ClipSpec spec;
    spec.seconds = 20.0;
    spec.extraOutputArgs = {"-movflags", "+faststart"};  // the header first, as cameras write it
    ASSERT_TRUE(kivtest::MakeClip(path, spec));
    {
        QFile cut(path);
        ASSERT_TRUE(cut.resize(cut.size() / 2));
    }
    const kiv::AddResult added = list_->AddVideo(path);
    ASSERT_EQ(added.code, kiv::kAddAccepted) << added.messageKey.toStdString();
    kiv::VideoItem* whole = Add("whole.mp4", 2.0);
    ASSERT_TRUE(whole);
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*added.item));
    ASSERT_TRUE(WaitSettled(*whole));
    EXPECT_TRUE(window_.VisibleMarks(*added.item).contains("recode_success"));
    EXPECT_TRUE(window_.VisibleMarks(*whole).contains("recode_success"));

    const std::int64_t converted = kiv::ReadBackDuration(root_.filePath("out/cut.mp4"));
    EXPECT_GT(converted, 5000000);
    EXPECT_LT(converted, 15000000);
    const QString tooltip = window_.Item(*added.item, "recode_success").attributes["tooltip"];
    const QRegularExpressionMatch m =
        QRegularExpression("^源文件不完整：只转换了 00:(\\d\\d) / 00:20$").match(tooltip);
    ASSERT_TRUE(m.hasMatch()) << tooltip.toStdString();
    EXPECT_NEAR(m.captured(1).toInt() * 1e6, static_cast<double>(converted), 1e6);
    EXPECT_EQ(window_.Item(*whole, "recode_success").attributes["tooltip"], "");
    // One notice: the whole one succeeded, the cut one apart, none failed.
    using Ends = std::vector<std::pair<int, int>>;
    EXPECT_EQ(window_.batchEnds, (Ends{{1, 0}}));
    EXPECT_EQ(window_.batchIncomplete, std::vector<int>{1});
    EXPECT_EQ(kiv::BatchEndText(1, 0, 1), "转换结束：1 个成功，1 个源文件不完整，0 个失败");
    EXPECT_EQ(kiv::BatchEndText(3, 1, 0), "转换结束：3 个成功，1 个失败");
}

// A file that takes the output's name while the converter runs is the
// user's: it stays, and the output is kept under the next numbered name. Only
// the very file the user agreed to replace is replaced.
TEST_F(RecodeControllerTest, AFileThatTookTheOutputsNameMeanwhileStays) {
    const struct {
        const char* what;
        const char* before;     // the output's content at the start; null: none
        const char* meanwhile;  // shell run after the converter, before the job ends
        const char* left;       // late.mp4's content at the end; null: our output
        bool numbered;          // our output went to late(1).mp4
    } cases[] = {
        {"appears", nullptr, "set -C; echo 'my own file' > \"$OUT\"", "my own file\n", true},
        {"agreed replace", "old", ":", nullptr, false},
        {"agreed replace, then another file", "old",
         "rm -f \"$OUT\"; echo 'another file' > \"$OUT\"", "another file\n", true},
    };
    kiv::VideoItem* item = Add("late.mp4");
    ASSERT_TRUE(item);
    const QString output = root_.filePath("out/late.mp4");
    const QString numbered = root_.filePath("out/late(1).mp4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(output);
        QFile::remove(numbered);
        if (c.before) {
            QFile f(output);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
        }
        const QString wrapper = root_.filePath("bin/late-file.sh");
        QDir().mkpath(root_.filePath("bin"));
        {
            QFile f(wrapper);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nOUT='" + output.toUtf8() + "'\nffmpeg \"$@\"\nrc=$?\n" +
                    QByteArray(c.meanwhile) + "\nexit $rc\n");
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ExeOwner);
        }
        options_.job.ffmpegProgram = wrapper;
        MakeController();
        window_.asked.clear();
        controller_->RestartConversion(*item);
        EXPECT_EQ(window_.asked, c.before ? QStringList{"OutputExist"} : QStringList{});
        ASSERT_TRUE(WaitSettled(*item));
        ASSERT_TRUE(window_.VisibleMarks(*item).contains("recode_success"));
        const QString ours = c.numbered ? numbered : output;
        EXPECT_NEAR(kiv::VideoItem(ours, "late").durationMicroseconds, 1000000, 300000);
        if (c.left) {
            QFile f(output);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.left);
        }
        EXPECT_EQ(QFileInfo::exists(numbered), c.numbered);
        EXPECT_EQ(window_.Item(*item, "recode_success").attributes["tooltip"],
                  c.numbered ? "输出文件已存在，已另存为 late(1).mp4" : "");
        EXPECT_EQ(QDir(root_.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(),
                  c.numbered ? 2 : 1);
    }
}

TEST_F(RecodeControllerTest, StopAsksThenEndsTheJobAndNeverSwitchesOff) {
    const QString path = root_.filePath("src/long.mp4");
    kivtest::ClipSpec spec;
    spec.seconds = 20;
    spec.extraOutputArgs = {"-c:v", "mpeg4", "-q:v", "20"};
    ASSERT_TRUE(kivtest::MakeClip(path, spec));
    kiv::VideoItem* item = list_->AddVideo(path).item;
    ASSERT_TRUE(item);
    window_.powerOffChecked = true;
    controller_->SelectOutputFormat("menuex_mp4_1080");
    controller_->StartConversions();
    ASSERT_TRUE(
        kivtest::RunUntil([&] { return window_.IsItemVisible(*item, "pic_recode_progress"); }));
    window_.answers = {kiv::kIdNo};
    controller_->StopConversion(*item);
    EXPECT_TRUE(controller_->JobOf(*item) && controller_->JobOf(*item)->running());
    const QString work = controller_->JobOf(*item)->workPath;

    window_.answers = {kiv::kIdYes};
    controller_->StopConversion(*item);
    EXPECT_EQ(window_.asked, (QStringList{"ConfirmStop", "ConfirmStop"}));
    // The window goes on at once; the item shows its stopped state when the
    // converter has ended.
    EXPECT_FALSE(window_.VisibleMarks(*item).contains("btn_stop_recode"));
    ASSERT_TRUE(kivtest::RunUntil([&] { return !controller_->JobOf(*item); }));
    EXPECT_EQ(window_.VisibleMarks(*item), (QStringList{"btn_re_recode", "btn_del_video"}));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(root_.filePath("out/long.mp4")));
    // Nothing of the stopped run shows after its stop.
    kivtest::RunUntil([] { return false; }, 200);
    EXPECT_EQ(item->state, kiv::ItemState::Stopped);
    EXPECT_EQ(window_.VisibleMarks(*item), (QStringList{"btn_re_recode", "btn_del_video"}));
    // It says so, in the line that told its target's facts.
    EXPECT_TRUE(window_.IsItemVisible(*item, "recode_reason"));
    EXPECT_FALSE(window_.IsItemVisible(*item, "target_facts"));
    EXPECT_EQ(window_.ItemText(*item, "recode_reason"), "已停止转换");
    EXPECT_TRUE(window_.batchEnds.empty()) << "a batch the user stopped whole is no news";
    EXPECT_EQ(controller_->runningJobCount(), 0);

    // The stopped job did not succeed: another one succeeding after it does
    // not switch off either.
    kiv::VideoItem* other = Add("other.mp4");
    ASSERT_TRUE(other);
    controller_->RestartConversion(*other);
    ASSERT_TRUE(WaitSettled(*other));
    EXPECT_TRUE(window_.VisibleMarks(*other).contains("recode_success"));
    kivtest::RunUntil([] { return false; }, 150);
    EXPECT_EQ(window_.countdownsShown, 0);
    EXPECT_TRUE(kivtest::RecordedLines(powerLog_).isEmpty());
}

// The conversion ends while the stop question is open: a "yes" then finds
// nothing to stop, and the item keeps showing how it ended.
TEST_F(RecodeControllerTest, StopConfirmedAfterTheConversionEndedChangesNothing) {
    kiv::VideoItem* item = Add("quick.mp4");
    ASSERT_TRUE(item);
    controller_->StartConversions();
    ASSERT_TRUE(controller_->JobOf(*item));
    window_.whileAsking = [&] {
        kivtest::RunUntil([&] { return window_.VisibleMarks(*item).contains("recode_success"); });
    };
    window_.answers = {kiv::kIdYes};
    controller_->StopConversion(*item);
    window_.whileAsking = nullptr;
    const QStringList marks = window_.VisibleMarks(*item);
    EXPECT_TRUE(marks.contains("recode_success"));
    EXPECT_FALSE(marks.contains("btn_re_recode"));
    EXPECT_TRUE(QFileInfo::exists(root_.filePath("out/quick.mp4")));
    EXPECT_EQ(controller_->runningJobCount(), 0);
}

TEST_F(RecodeControllerTest, ReportsOfUnknownRunsAreDropped) {
    kiv::VideoItem* item = Add("stale.mp4");
    ASSERT_TRUE(item);
    const QStringList before = window_.VisibleMarks(*item);
    controller_->OnProgress(987654321, 100);
    controller_->OnFinished(987654321, kiv::RecodeOutcome::Failed);
    controller_->OnFinished(987654321, kiv::RecodeOutcome::Succeeded);
    controller_->OnStopped(987654321);
    EXPECT_EQ(window_.VisibleMarks(*item), before);
    EXPECT_EQ(item->state, kiv::ItemState::Waiting);
}

}  // namespace

namespace {

// Converting into the source's own folder, same name and format: the source
// is never replaced, and the item says why it did not start.
TEST_F(RecodeControllerTest, ConvertingOntoTheSourceIsRefusedOnTheItem) {
    kiv::VideoItem* item = Add("same.mp4");
    ASSERT_TRUE(item);
    const QString source = QString::fromStdString(item->sourcePath);
    const qint64 size = QFileInfo(source).size();
    window_.windowTexts["edit_output_path"] = root_.filePath("src");
    controller_->StartConversions();
    EXPECT_TRUE(window_.asked.isEmpty());  // not even asked to replace it
    EXPECT_TRUE(window_.VisibleMarks(*item).contains("btn_recode_fail"));
    // No converter ran, so no log: the mark's tooltip is the reason too.
    EXPECT_EQ(window_.ItemText(*item, "recode_reason"), "输出文件与源文件相同,不能覆盖源文件");
    EXPECT_EQ(window_.Item(*item, "btn_recode_fail").attributes["tooltip"],
              "输出文件与源文件相同,不能覆盖源文件");
    EXPECT_TRUE(controller_->FailureLogOf(*item).isEmpty());
    EXPECT_EQ(QFileInfo(source).size(), size);
    EXPECT_TRUE(Commands().isEmpty());
}

}  // namespace

// While a conversion runs, its item shows the time left and the converter's
// speed, and the bottom bar the whole batch; both go when it has ended.
TEST_F(RecodeControllerTest, TimeLeftAndSpeedShowWhileConverting) {
    const QString path = root_.filePath("src/long.mp4");
    kivtest::ClipSpec spec;
    spec.seconds = 20;
    spec.extraOutputArgs = {"-c:v", "mpeg4", "-q:v", "20"};
    ASSERT_TRUE(kivtest::MakeClip(path, spec));
    kiv::VideoItem* item = list_->AddVideo(path).item;
    ASSERT_TRUE(item);
    controller_->SelectOutputFormat("menuex_mp4_1080");
    controller_->StartConversions();
    const QRegularExpression timeLeft(
        QString::fromUtf8("^剩余 \\d\\d:\\d\\d:\\d\\d · \\d+\\.\\d+×$"));
    const QRegularExpression batch(
        QString::fromUtf8("^总进度 \\d+%( · 剩余 \\d\\d:\\d\\d:\\d\\d)?$"));
    auto windowText = [this](const char* name) {
        const auto it = window_.windowTexts.find(QString::fromLatin1(name));
        return it == window_.windowTexts.end() ? QString() : it->second;
    };
    QString shownTimeLeft, shownBatch;
    ASSERT_TRUE(kivtest::RunUntil([&] {
        shownTimeLeft = window_.Item(*item, "recode_time_left").text;
        shownBatch = windowText("label_batch_progress");
        return !shownTimeLeft.isEmpty() || !controller_->JobOf(*item);
    })) << "no time left while converting";
    EXPECT_TRUE(timeLeft.match(shownTimeLeft).hasMatch()) << shownTimeLeft.toStdString();
    EXPECT_TRUE(batch.match(shownBatch).hasMatch()) << shownBatch.toStdString();
    ASSERT_TRUE(WaitSettled(*item));
    EXPECT_TRUE(window_.VisibleMarks(*item).contains("recode_success"));
    EXPECT_EQ(window_.Item(*item, "recode_time_left").text, QString());
    EXPECT_EQ(windowText("label_batch_progress"), QString());
}

// "btn_retry_failed" shows only while an item failed, and starts every
// failed item again, leaving the others alone.
TEST_F(RecodeControllerTest, RetryAllFailedStartsEveryFailedItemAgain) {
    kiv::VideoItem* first = Add("first.mp4", 1.0);
    kiv::VideoItem* second = Add("second.mp4", 2.0);
    ASSERT_TRUE(first && second);
    window_.windowTexts["edit_output_path"] = root_.filePath("not_yet");
    controller_->StartConversions();
    ASSERT_TRUE(WaitSettled(*first));
    ASSERT_TRUE(WaitSettled(*second));
    EXPECT_TRUE(window_.windowVisible["btn_retry_failed"]);
    kiv::VideoItem* later = Add("later.mp4", 3.0);  // added after: never started, not failed
    ASSERT_TRUE(later);

    root_.mkpath("not_yet");
    controller_->RetryFailedConversions();
    EXPECT_FALSE(window_.windowVisible["btn_retry_failed"]);
    for (kiv::VideoItem* item : {first, second}) {
        ASSERT_TRUE(kivtest::RunUntil([&] { return !controller_->JobOf(*item); }));
        EXPECT_TRUE(window_.VisibleMarks(*item).contains("recode_success"));
    }
    EXPECT_FALSE(controller_->JobOf(*later));
    EXPECT_FALSE(window_.VisibleMarks(*later).contains("recode_success"));
}
