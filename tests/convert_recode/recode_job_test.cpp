// The job runner against the real converter on generated clips.
#include "convert/recode_job.h"

#include "convert/output_lock.h"
#include "job_harness.h"
#include "tests/support/clips.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <mutex>

namespace {

using kiv::RecodeOutcome;
using kiv::RecodeStart;

kivtest::ClipSpec Clip(double seconds, int width = 160, int height = 120) {
    kivtest::ClipSpec spec;
    spec.seconds = seconds;
    spec.width = width;
    spec.height = height;
    return spec;
}

class RecodeJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = QDir(home_.path());
        root_.mkpath("out");
        root_.mkpath("src");
        settings_ = kivtest::FastSettings(root_.filePath("data/log"));
    }

    QString MakeSource(const QString& name, const kivtest::ClipSpec& spec = {}) {
        const QString path = root_.filePath("src/" + name);
        kivtest::MakeClip(path, spec);
        return path;
    }

    kiv::RecodeRequest Request(const QString& source, const QString& format,
                               const QString& bitRate = {}, const QString& resolution = {}) {
        kiv::RecodeRequest r;
        r.sourcePath = source;
        r.outputFolder = root_.filePath("out");
        r.newName = QFileInfo(source).completeBaseName();
        r.outputFormat = format;
        r.targetBitRate = bitRate;
        r.targetResolution = resolution;
        int w, h;
        kivtest::ReadVideoFacts(source, w, h, r.durationMicroseconds);
        return r;
    }

    RecodeStart Start(kiv::RecodeJob& job, const kiv::RecodeRequest& r, int answer = kiv::kIdYes) {
        return kiv::StartRecodeJob(
            job, r, settings_, [this, answer](const QString& key, int kind, bool, const QString&) {
                asked_ << key;
                askedKinds_ << kind;
                return answer;
            });
    }

    bool WaitFinished(const kiv::RecodeJob& job, int ms = 60000) {
        return kivtest::RunUntil([&] { return harness_.Finished(job); }, ms);
    }

    kivtest::TempHome home_;
    QDir root_;
    kiv::RecodeSettings settings_;
    kivtest::JobHarness harness_;
    QStringList asked_;
    QList<int> askedKinds_;
};

TEST_F(RecodeJobTest, EveryFormatWithAndWithoutSizeAndBitRate) {
    const QString source = MakeSource("clip.mp4", Clip(1.0, 160, 120));
    struct Form {
        QString bitRate, resolution;
        int width, height;
    };
    const Form forms[] = {{"", "", 160, 120},
                          {"300000", "320x240", 320, 240},
                          {"300000", "", 160, 120},
                          {"", "640x480", 640, 480}};
    for (const QString format : {"MP4", "MKV", "AVI", "WMV", "FLV", "MOV"}) {
        for (const Form& f : forms) {
            SCOPED_TRACE((format + " b=" + f.bitRate + " s=" + f.resolution).toStdString());
            kiv::RecodeJob job(harness_.target(), &harness_);
            kiv::RecodeRequest r = Request(source, format, f.bitRate, f.resolution);
            ASSERT_EQ(Start(job, r), RecodeStart::Started);
            ASSERT_TRUE(WaitFinished(job));
            EXPECT_EQ(job.outcome(), RecodeOutcome::Succeeded);
            EXPECT_EQ(job.outputPath, root_.filePath("out/clip." + format.toLower()));
            int w = 0, h = 0;
            std::int64_t duration = 0;
            ASSERT_TRUE(kivtest::ReadVideoFacts(job.outputPath, w, h, duration));
            EXPECT_EQ(w, f.width);
            EXPECT_EQ(h, f.height);
            EXPECT_FALSE(QFileInfo::exists(job.workPath));
            QFile::remove(job.outputPath);
            kiv::StopRecodeJob(job);
        }
    }
    EXPECT_TRUE(asked_.isEmpty());
}

TEST_F(RecodeJobTest, ProgressRisesAndEndsInSuccess) {
    const QString source = MakeSource("rise.mkv", Clip(3.0, 320, 240));
    QStringList logged;
    std::mutex logMutex;
    settings_.pollInterval = std::chrono::milliseconds(15);
    settings_.commandLog = [&](const QString& line) {
        std::lock_guard lock(logMutex);
        logged << line;
    };
    kiv::RecodeJob job(harness_.target(), &harness_);
    ASSERT_EQ(Start(job, Request(source, "MP4", "", "640x480")), RecodeStart::Started);
    EXPECT_EQ(job.progressPath, root_.filePath("data/log/rise_2_mp4"));
    ASSERT_TRUE(WaitFinished(job));
    const auto reports = harness_.ReportsOf(job.runId());
    ASSERT_GE(reports.size(), 2u);
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i - 1].kind, kivtest::ReportKind::Progress);
        EXPECT_GE(reports[i].percent, reports[i - 1].percent);
    }
    EXPECT_EQ(reports.back().kind, kivtest::ReportKind::Succeeded);
    EXPECT_EQ(job.outcome(), RecodeOutcome::Succeeded);
    EXPECT_FALSE(job.running());
    {
        std::lock_guard lock(logMutex);
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].startsWith(
            "ffmpeg -hide_banner -nostdin -nostats -loglevel level+warning -progress \"file:" +
            job.progressPath + "\" -y -protocol_whitelist file -i \"file:" + source +
            "\" -s 640x480 \"file:"))
            << logged[0].toStdString();
    }
}

TEST_F(RecodeJobTest, ExistingOutputDeclinedIsLeftAlone) {
    const QString source = MakeSource("keep.mp4", Clip(1.0));
    const QString existing = root_.filePath("out/keep.avi");
    home_.writeFile("out/keep.avi", "precious");
    kiv::RecodeJob job(harness_.target(), &harness_);
    EXPECT_EQ(Start(job, Request(source, "AVI"), kiv::kIdNo), RecodeStart::Declined);
    EXPECT_EQ(asked_, QStringList{"OutputExist"});
    EXPECT_EQ(askedKinds_, QList<int>{kiv::kAskQuestion});  // a choice, not an error
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "precious");
    EXPECT_FALSE(job.active());
}

TEST_F(RecodeJobTest, ExistingOutputIsReplacedOnlyOnSuccess) {
    const QString source = MakeSource("swap.mp4", Clip(1.0));
    home_.writeFile("out/swap.mkv", "old");
    kiv::RecodeJob job(harness_.target(), &harness_);
    ASSERT_EQ(Start(job, Request(source, "MKV")), RecodeStart::Started);
    // While the converter works, the old file is still whole.
    QFile old(root_.filePath("out/swap.mkv"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    old.close();
    ASSERT_TRUE(WaitFinished(job));
    EXPECT_EQ(job.outcome(), RecodeOutcome::Succeeded);
    EXPECT_GT(QFileInfo(root_.filePath("out/swap.mkv")).size(), 1000);
}

TEST_F(RecodeJobTest, StopEndsTheConverterAndRemovesItsFile) {
    const QString source = MakeSource("long.mp4", [] {
        kivtest::ClipSpec spec = Clip(20.0);
        spec.extraOutputArgs = {"-c:v", "mpeg4", "-q:v", "20"};
        return spec;
    }());
    home_.writeFile("out/long.mp4", "kept");
    kiv::RecodeJob job(harness_.target(), &harness_);
    ASSERT_EQ(Start(job, Request(source, "MP4", "", "1920x1080")), RecodeStart::Started);
    ASSERT_TRUE(kivtest::RunUntil([&] {
        return !harness_.ReportsOf(job.runId()).empty() && QFileInfo::exists(job.workPath);
    }));
    ASSERT_TRUE(job.running());
    const size_t before = harness_.reports().size();
    kiv::StopRecodeJob(job);
    EXPECT_FALSE(job.active());
    // The stop finishes off the window thread and says so when it is done.
    ASSERT_TRUE(kivtest::RunUntil([&] {
        for (const auto& r : harness_.ReportsOf(job.runId()))
            if (r.kind == kivtest::ReportKind::Stopped) return true;
        return false;
    }));
    EXPECT_FALSE(job.running());
    EXPECT_FALSE(job.stopping());
    EXPECT_FALSE(QFileInfo::exists(job.workPath));
    QFile kept(root_.filePath("out/long.mp4"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
    // A progress report handed over just before the stop is never handled:
    // after the stop, the stop's own report is the only one.
    kivtest::RunUntil([] { return false; }, 300);
    int late = 0, stopped = 0;
    for (size_t i = before; i < harness_.reports().size(); ++i) {
        const auto& r = harness_.reports()[i];
        if (r.runId != job.runId()) continue;
        if (r.kind == kivtest::ReportKind::Stopped)
            ++stopped;
        else
            ++late;
    }
    EXPECT_EQ(late, 0);
    EXPECT_EQ(stopped, 1);
}

// Stand-in converters: small scripts around (or instead of) the real one.
QString WriteScript(const QString& path, const QByteArray& body) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Processes whose command line mentions text.
int ProcessesMentioning(const QString& text) {
    int found = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0) continue;
        QFile cmd("/proc/" + pid + "/cmdline");
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(text.toUtf8())) ++found;
    }
    return found;
}

TEST_F(RecodeJobTest, StoppingSeveralJobsNeverWaitsForTheirConverters) {
    const QString source = MakeSource("stubborn.mp4", Clip(1.0));
    // A converter that ignores SIGTERM: only the kill after the grace ends it.
    settings_.ffmpegProgram = WriteScript(root_.filePath("stubborn-converter"),
                                          "trap '' TERM\nwhile :; do sleep 0.1; done\n");
    settings_.stopGrace = std::chrono::milliseconds(4000);
    std::vector<std::unique_ptr<kiv::RecodeJob>> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(harness_.MakeJob());
        kiv::RecodeRequest r = Request(source, "MP4");
        r.newName = QString("stubborn%1").arg(i);
        ASSERT_EQ(Start(*jobs.back(), r), RecodeStart::Started);
    }
    ASSERT_TRUE(kivtest::RunUntil([&] {
        return std::all_of(jobs.begin(), jobs.end(), [](const auto& j) { return j->running(); });
    }));
    // (A shell about to start its sleep counts twice for a moment.)
    ASSERT_GE(ProcessesMentioning("stubborn-converter"), 3);
    QElapsedTimer clock;
    clock.start();
    for (auto& job : jobs) kiv::StopRecodeJob(*job);
    jobs.clear();  // deleting them does not wait either
    // Waiting for the converters would take the grace three times over.
    EXPECT_LT(clock.elapsed(), 2000);
    ASSERT_TRUE(kiv::WaitForStoppedJobs(20000));
    EXPECT_EQ(ProcessesMentioning("stubborn-converter"), 0);
}

TEST_F(RecodeJobTest, TheExitStatusDecidesEvenWhenTheFileIsWhole) {
    const QString source = MakeSource("status.mp4", Clip(1.0));
    // Writes a complete output, then says it failed.
    settings_.ffmpegProgram = WriteScript(root_.filePath("fails-after"), "ffmpeg \"$@\"\nexit 1\n");
    kiv::RecodeJob job(harness_.target(), &harness_);
    ASSERT_EQ(Start(job, Request(source, "MKV")), RecodeStart::Started);
    ASSERT_TRUE(WaitFinished(job));
    EXPECT_EQ(job.outcome(), RecodeOutcome::Failed);
    EXPECT_EQ(job.failure().cause, kiv::FailureCause::ConverterFailed);
    EXPECT_FALSE(QFileInfo::exists(job.outputPath));
    EXPECT_FALSE(QFileInfo::exists(job.workPath));
}

// A copy the converter refuses is made again, re-encoded; a converter that
// refuses both fails the job once, with the second attempt's reason.
TEST_F(RecodeJobTest, ARefusedCopyIsMadeAgainReencoded) {
    const QString source = MakeSource("copy.mkv", Clip(1.0));
    const struct {
        const char* what;
        QByteArray script;
        RecodeOutcome outcome;
    } cases[] = {
        {"copies refused",
         "case \"$*\" in *'-c:v copy'*) echo '[error] no copy' >&2; exit 1;; esac\n"
         "exec ffmpeg \"$@\"\n",
         RecodeOutcome::Succeeded},
        {"everything refused", "echo '[error] nothing' >&2\nexit 1\n", RecodeOutcome::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings_.ffmpegProgram = WriteScript(root_.filePath("picky-converter"), c.script);
        QStringList commands;
        std::mutex lock;
        settings_.commandLog = [&](const QString& line) {
            const std::lock_guard<std::mutex> hold(lock);
            commands << line;
        };
        kiv::RecodeRequest r = Request(source, "MP4");
        ASSERT_TRUE(kivtest::ReadMediaFacts(source, r.facts, &r.inputFormat));
        kiv::RecodeJob job(harness_.target(), &harness_);
        ASSERT_EQ(Start(job, r), RecodeStart::Started);
        ASSERT_TRUE(WaitFinished(job));
        EXPECT_EQ(job.outcome(), c.outcome);
        const std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(commands.size(), 2);
        EXPECT_TRUE(commands[0].contains(" -c:v copy "));
        EXPECT_FALSE(commands[1].contains(" copy "));
        if (c.outcome == RecodeOutcome::Succeeded) {
            EXPECT_TRUE(QFileInfo::exists(job.outputPath));
            QFile::remove(job.outputPath);
        } else {
            EXPECT_TRUE(job.failure().converterLog.contains("nothing"));
            EXPECT_FALSE(QFileInfo::exists(job.workPath));
        }
    }
}

TEST_F(RecodeJobTest, SourcesCutShortConvertWhatTheyHold) {
    // A download cut short: the header still says 10 s, the data ends near
    // 5.5 s. The converter converts what is there, and that is a success.
    for (const QString ext : {"flv", "mkv"}) {
        SCOPED_TRACE(ext.toStdString());
        const QString whole = MakeSource("whole." + ext, Clip(10.0));
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QString cut = root_.filePath("src/cut." + ext);
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() * 55 / 100));
        out.close();
        kiv::RecodeRequest r = Request(cut, "MP4");
        ASSERT_GT(r.durationMicroseconds, 9000000);  // what the header claims
        kiv::RecodeJob job(harness_.target(), &harness_);
        ASSERT_EQ(Start(job, r), RecodeStart::Started);
        ASSERT_TRUE(WaitFinished(job));
        EXPECT_EQ(job.outcome(), RecodeOutcome::Succeeded)
            << kiv::DescribeFailure(job.failure()).toStdString();
        int w = 0, h = 0;
        std::int64_t got = 0;
        ASSERT_TRUE(kivtest::ReadVideoFacts(job.outputPath, w, h, got));
        EXPECT_GT(got, 4000000);
        EXPECT_LT(got, 7000000);
        QFile::remove(job.outputPath);
    }
}

TEST_F(RecodeJobTest, AnOutputIsNeverWrittenOverASource) {
    const QString source = MakeSource("self.mp4", Clip(1.0));
    const QString other = MakeSource("other.mkv", Clip(1.0));
    const QByteArray original = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_TRUE(QFile::link(root_.filePath("src"), root_.filePath("linked")));
    struct Case {
        const char* name;
        QString folder, newName, format;
    };
    const Case cases[] = {
        {"its own folder, name and format", root_.filePath("src"), "self", "MP4"},
        {"the same folder through a link", root_.filePath("linked"), "self", "MP4"},
        {"another listed video's source", root_.filePath("src"), "other", "MKV"},
        {"a folder path with a detour", root_.filePath("out/../src"), "self", "MP4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::RecodeJob job(harness_.target(), &harness_);
        kiv::RecodeRequest r = Request(source, c.format);
        r.outputFolder = c.folder;
        r.newName = c.newName;
        r.sourcesInList = {source, other};
        EXPECT_EQ(Start(job, r), RecodeStart::Refused);
        EXPECT_EQ(job.failure().cause, kiv::FailureCause::SameAsSource);
        EXPECT_FALSE(job.active());
    }
    // A source that does not exist any more still keeps its path.
    QFile::remove(other);
    kiv::RecodeJob job(harness_.target(), &harness_);
    kiv::RecodeRequest r = Request(source, "MKV");
    r.outputFolder = root_.filePath("src");
    r.newName = "other";
    r.sourcesInList = {source, other};
    EXPECT_EQ(Start(job, r), RecodeStart::Refused);
    EXPECT_TRUE(asked_.isEmpty());  // never even asked whether to replace it
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
}

TEST_F(RecodeJobTest, FailuresAreReported) {
    const QString good = MakeSource("good.mp4", Clip(1.0));
    home_.writeFile("src/garbage.mp4", QByteArray(4096, 'x'));
    // 4:2:0 video cannot be encoded at an odd width: the converter says so.
    const QString odd = MakeSource("odd.mkv", [] {
        kivtest::ClipSpec spec = Clip(1.0);
        spec.extraOutputArgs = {"-pix_fmt", "yuv420p"};
        return spec;
    }());
    root_.mkpath("locked");
    QFile::setPermissions(root_.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    struct Case {
        const char* name;
        QString source, program, folder, format, resolution;
        QString reason;  // what the item's reason line tells
        QString code;    // the batch mode's reason_code
    };
    const Case cases[] = {
        {"no converter", good, root_.filePath("nowhere/ffmpeg"), root_.filePath("out"), "MP4", "",
         "找不到 ffmpeg", "no_converter"},
        {"unreadable source", root_.filePath("src/garbage.mp4"), "ffmpeg", root_.filePath("out"),
         "MP4", "", "源文件无法读取或已损坏", "source_damaged"},
        {"source gone since it was listed", root_.filePath("src/deleted.mp4"), "ffmpeg",
         root_.filePath("out"), "MP4", "", "源文件不存在", "source_missing"},
        {"missing output folder", good, "ffmpeg", root_.filePath("gone/away"), "MP4", "",
         "输出文件夹不存在", "output_folder_gone"},
        {"read-only output folder", good, "ffmpeg", root_.filePath("locked"), "MP4", "",
         "没有写入输出文件夹的权限", "output_no_permission"},
        {"encoder refuses the size", odd, "ffmpeg", root_.filePath("out"), "MP4", "161x121",
         "转换失败,请联系客服", "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Permissions do not hold back the superuser (CI runs as root).
        if (c.folder.endsWith("locked") && ::geteuid() == 0) continue;
        settings_.ffmpegProgram = c.program;
        kiv::RecodeJob job(harness_.target(), &harness_);
        kiv::RecodeRequest r = Request(good, c.format, "", c.resolution);
        r.sourcePath = c.source;
        r.outputFolder = c.folder;
        ASSERT_EQ(Start(job, r), RecodeStart::Started);
        ASSERT_TRUE(WaitFinished(job));
        EXPECT_EQ(job.outcome(), RecodeOutcome::Failed);
        const kiv::FailureVerdict verdict = kiv::ClassifyFailure(job.failure());
        EXPECT_TRUE(verdict.text.startsWith(c.reason)) << verdict.text.toStdString();
        EXPECT_EQ(kiv::FailureCode(verdict.kind), c.code);
        EXPECT_FALSE(verdict.text.contains('\n'));
        // The converter's log of a run that started is kept for "查看日志".
        if (c.code != "no_converter") {
            EXPECT_TRUE(QFileInfo::exists(job.logPath));
        }
        EXPECT_EQ(harness_.ReportsOf(job.runId()).back().kind, kivtest::ReportKind::Failed);
        EXPECT_FALSE(QFileInfo::exists(job.outputPath));
        EXPECT_FALSE(QFileInfo::exists(job.workPath));
    }
}

TEST_F(RecodeJobTest, NoConverterOnThePath) {
    const QString source = MakeSource("path.mp4", Clip(1.0));
    const QByteArray oldPath = qgetenv("PATH");
    root_.mkpath("emptybin");
    qputenv("PATH", root_.filePath("emptybin").toUtf8());
    kiv::RecodeJob job(harness_.target(), &harness_);
    const RecodeStart started = Start(job, Request(source, "MOV"));
    const bool finished = WaitFinished(job);
    qputenv("PATH", oldPath);
    ASSERT_EQ(started, RecodeStart::Started);
    ASSERT_TRUE(finished);
    EXPECT_EQ(job.outcome(), RecodeOutcome::Failed);
}

TEST_F(RecodeJobTest, FullDiskIsAFailureEvenWhenTheConverterSaysDone) {
    const QString source = MakeSource("big.mkv", Clip(3.0, 320, 240));
    // A file-size limit stands in for a full disk: writes past it fail with
    // EFBIG once SIGXFSZ is ignored, and the child inherits both.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 40 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    kiv::RecodeJob job(harness_.target(), &harness_);
    const RecodeStart started = Start(job, Request(source, "MKV", "4000000", ""));
    const bool launched =
        kivtest::RunUntil([&] { return job.running() || harness_.Finished(job); });
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_EQ(started, RecodeStart::Started);
    ASSERT_TRUE(launched);
    ASSERT_TRUE(WaitFinished(job));
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(job.outcome(), RecodeOutcome::Failed);
    EXPECT_FALSE(QFileInfo::exists(job.outputPath));
    EXPECT_FALSE(QFileInfo::exists(job.workPath));
}

TEST_F(RecodeJobTest, TooShortASourceIsRefused) {
    const QString source = MakeSource("blip.mp4", Clip(1.0));
    kiv::RecodeJob job(harness_.target(), &harness_);
    kiv::RecodeRequest r = Request(source, "MP4");
    r.durationMicroseconds = 9999;
    EXPECT_EQ(Start(job, r), RecodeStart::Refused);
    EXPECT_EQ(job.outcome(), RecodeOutcome::Failed);
    EXPECT_FALSE(job.active());
}

TEST_F(RecodeJobTest, SameNameJobsGetTheirOwnProgressFiles) {
    const QString a = MakeSource("twin.mp4", Clip(2.0));
    root_.mkpath("out2");
    kiv::RecodeJob first(harness_.target(), &harness_), second(harness_.target(), &harness_);
    kiv::RecodeRequest r1 = Request(a, "FLV"), r2 = Request(a, "FLV");
    r2.outputFolder = root_.filePath("out2");
    ASSERT_EQ(Start(first, r1), RecodeStart::Started);
    ASSERT_EQ(Start(second, r2), RecodeStart::Started);
    EXPECT_NE(first.progressPath, second.progressPath);
    EXPECT_NE(first.runId(), second.runId());
    ASSERT_TRUE(WaitFinished(first));
    ASSERT_TRUE(WaitFinished(second));
    EXPECT_EQ(first.outcome(), RecodeOutcome::Succeeded);
    EXPECT_EQ(second.outcome(), RecodeOutcome::Succeeded);
}

TEST_F(RecodeJobTest, AFailedJobStartsAgain) {
    const QString source = MakeSource("again.mp4", Clip(1.0));
    kiv::RecodeJob job(harness_.target(), &harness_);
    kiv::RecodeRequest r = Request(source, "WMV");
    r.outputFolder = root_.filePath("later");
    ASSERT_EQ(Start(job, r), RecodeStart::Started);
    ASSERT_TRUE(WaitFinished(job));
    ASSERT_EQ(job.outcome(), RecodeOutcome::Failed);
    const std::uint64_t firstRun = job.runId();
    root_.mkpath("later");
    ASSERT_EQ(Start(job, r), RecodeStart::Started);
    EXPECT_NE(job.runId(), firstRun);
    ASSERT_TRUE(WaitFinished(job));
    EXPECT_EQ(job.outcome(), RecodeOutcome::Succeeded);
    EXPECT_TRUE(QFileInfo::exists(root_.filePath("later/again.wmv")));
}

TEST_F(RecodeJobTest, DeletingAJobWhileItReportsIsSafe) {
    const QString source = MakeSource("race.mp4", Clip(2.0));
    settings_.pollInterval = std::chrono::milliseconds(5);
    for (int i = 0; i < 4; ++i) {
        auto job = harness_.MakeJob();
        const RecodeStart started = Start(*job, Request(source, "AVI", "", "320x240"));
        ASSERT_EQ(started, RecodeStart::Started);
        // Let a report be pending, not yet handled, then delete the job.
        kivtest::RunUntil([&] { return !harness_.ReportsOf(job->runId()).empty(); }, 20000);
        const std::uint64_t run = job->runId();
        job.reset();
        const size_t seen = harness_.ReportsOf(run).size();
        kivtest::RunUntil([] { return false; }, 50);
        // The one in flight is dropped: only the stop's own report may follow.
        const auto after = harness_.ReportsOf(run);
        for (size_t r = seen; r < after.size(); ++r)
            EXPECT_EQ(after[r].kind, kivtest::ReportKind::Stopped);
    }
}

}  // namespace

namespace {

TEST_F(RecodeJobTest, AnOutputBeingWrittenIsNotStartedTwice) {
    const QString source = MakeSource("twice.mp4", Clip(3.0, 320, 240));
    kiv::RecodeJob first(harness_.target(), &harness_), second(harness_.target(), &harness_);
    ASSERT_EQ(Start(first, Request(source, "MKV", "", "640x480")), RecodeStart::Started);
    // Another job aiming at the same file does not start, and says why.
    EXPECT_EQ(Start(second, Request(source, "MKV")), RecodeStart::Refused);
    EXPECT_EQ(second.failure().cause, kiv::FailureCause::OutputBusy);
    ASSERT_TRUE(WaitFinished(first));
    EXPECT_EQ(first.outcome(), RecodeOutcome::Succeeded);
    // Once the first has ended, the path is free again at once.
    EXPECT_EQ(Start(second, Request(source, "MKV")), RecodeStart::Started);
    kiv::StopRecodeJob(second);

    // A writer in another program holds the same kind of lock beside the file.
    kiv::OutputReservation other;
    ASSERT_TRUE(other.TryReserve(root_.filePath("out/twice.avi")));
    kiv::RecodeJob third(harness_.target(), &harness_);
    EXPECT_EQ(Start(third, Request(source, "AVI")), RecodeStart::Refused);
    EXPECT_EQ(third.failure().cause, kiv::FailureCause::OutputBusy);
    EXPECT_TRUE(asked_.contains("OutputExist"));  // the finished MKV was asked about, nothing else
    EXPECT_EQ(asked_.size(), 1);
}

}  // namespace
