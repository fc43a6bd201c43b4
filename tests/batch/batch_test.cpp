// The conversion mode as a script meets it: the real program on generated
// clips in a throw-away home, logged in the way the window logs in.

#include "base/app_globals.h"
#include "base/text_table.h"
#include "batch/batch_lines.h"
#include "batch_program.h"
#include "convert/file_name_bytes.h"
#include "convert/video_item.h"
#include "tests/support/clips.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

using batchtest::Ended;
using batchtest::Lines;
using batchtest::RunConvert;

QString Message(const char* key) {
    QString text;
    kiv::LookupText(QString::fromLatin1(kiv::kMessageSection), key, QString(), &text,
                    kiv::kTextBufferChars);
    return text;
}

QString Text(const char* key) { return kiv::GetText(QString::fromLatin1(key)); }

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::SetLanguageFileOverride(qEnvironmentVariable("KIV_APP_BIN_DIR") + "/language/cn.dat");
        // What the window's login stores.
        kiv::CAppGlobals(QDir::tempPath()).SetLogin("13800000000", "tester", QString(), 1);
        src = home.path() + "/src";
        out = home.path() + "/out";
        ASSERT_TRUE(QDir().mkpath(src));
    }
    void TearDown() override { kiv::SetLanguageFileOverride(QString()); }

    QString Clip(const QString& name, double seconds = 2.0, int width = 160, int height = 120) {
        const QString path = src + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        kivtest::ClipSpec spec;
        spec.seconds = seconds;
        spec.width = width;
        spec.height = height;
        EXPECT_TRUE(kivtest::MakeClip(path, spec));
        return path;
    }
    // The converter the program runs: a script of the test's own.
    QString UseConverter(const QByteArray& body) {
        const QString script = home.path() + "/converter.sh";
        home.writeFile("converter.sh", "#!/bin/sh\n" + body);
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        home.writeFile("config/kiv_video_converter/services.ini",
                       "[Programs]\nFfmpeg=" + script.toUtf8() + "\n");
        return script;
    }
    // Every entry of a folder, hidden ones too.
    static QStringList Entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    QString CommandLog() const {
        QFile f(home.dataHome() + "/kiv_video_converter/log/command_log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    kivtest::TempHome home;
    QString src, out;
};

// Each format with a size preset and a quality: the file the window would
// make, one "ok" line, nothing else on a standard output that is no terminal.
TEST_F(BatchTest, ConvertsToEverySixFormatsWithTheWindowsPresets) {
    const QString clip = Clip("clip.mp4", 2.0, 320, 240);
    const struct {
        const char* format;
        const char* size;
        const char* quality;
        const char* extension;
        const char* resolution;  // the 4:3 picture fitted into the preset
        bool copied;             // the source's own size and 自动: the video is copied
    } cases[] = {
        {"mp4", "origin", "auto", "mp4", "320x240", true},
        {"MKV", "720", "auto", "mkv", "960x720", false},
        {"avi", "tv", "small", "avi", "640x480", false},
        {"wmv", "phone", "auto", "wmv", "320x240", false},
        {"flv", "dvd", "small", "flv", "720x540", false},
        {"mov", "1080", "auto", "mov", "1440x1080", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const QString folder = out + "/" + c.extension;
        const Ended run = RunConvert({"--format", c.format, "--size", c.size, "--quality",
                                      c.quality, "--output", folder, clip});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        const QString output = folder + "/clip." + c.extension;
        const QStringList lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 1) << run.out.toStdString();
        EXPECT_TRUE(lines[0].startsWith("ok " + clip + " -> " + output + " ("))
            << lines[0].toStdString();
        EXPECT_EQ(Entries(folder), QStringList{QString("clip.") + c.extension});
        kiv::VideoItem converted(output, "clip");
        ASSERT_EQ(converted.probeResult, 1);
        EXPECT_EQ(converted.resolutionText, c.resolution);
        EXPECT_NEAR(converted.durationMicroseconds, 2000000, 300000);
        // 自动 passes the source's bit rate, 最小 lets the converter choose;
        // a copied picture keeps its own.
        const QString command = CommandLog().trimmed().split('\n').last();
        EXPECT_TRUE(command.contains(output.section('/', 0, -2)));
        EXPECT_EQ(command.contains(" -c:v copy "), c.copied) << command.toStdString();
        EXPECT_EQ(command.contains(" -b "), QString(c.quality) == "auto" && !c.copied)
            << command.toStdString();
    }
}

TEST_F(BatchTest, NobodyLoggedInExitsThreeAndConvertsNothing) {
    kiv::CAppGlobals(QDir::tempPath()).Logout();
    const QString clip = Clip("clip.mp4");
    const Ended run = RunConvert({"--output", out, clip});
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.out.isEmpty());
    const QString err = QString::fromUtf8(run.err);
    EXPECT_TRUE(err.contains("登录")) << run.err.toStdString();
    EXPECT_TRUE(err.contains("log in", Qt::CaseInsensitive)) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(CommandLog().isEmpty());
    // Arguments are checked first: a slip is told as such (status 2).
    const Ended bad = RunConvert({"--format", "webm", "--output", out, clip});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.contains("webm")) << bad.err.toStdString();
}

// Refused as the list refuses: the same texts, and a refusal is a failure.
TEST_F(BatchTest, RefusedFilesAreReportedWithTheListsTexts) {
    const QString good = Clip("good.mp4");
    const QString copy = src + "/copies/good.mp4";
    QDir().mkpath(src + "/copies");
    ASSERT_TRUE(QFile::copy(good, copy));
    home.writeFile("src/notes.mp4", "not a video\n");
    const QString notes = src + "/notes.mp4";
    const QString missing = src + "/missing.mp4";

    const Ended run = RunConvert({"--output", out, good, notes, copy, missing});
    EXPECT_EQ(run.status, 1);
    QStringList lines = Lines(run.out);
    lines.sort();
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("ok " + good + " -> " + out + "/good.mp4 ("))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "refused " + copy + ": " + Message("VideoExist"));
    EXPECT_EQ(lines[2], "refused " + missing + ": 文件不存在");
    EXPECT_EQ(lines[3], "refused " + notes + ": " + Message("SourceNotMedia"));
    EXPECT_FALSE(Message("VideoExist").isEmpty());
    EXPECT_FALSE(Message("SourceNotMedia").isEmpty());
    EXPECT_EQ(Entries(out), QStringList{"good.mp4"});
}

// A name whose bytes are not UTF-8 is refused as such, shown by its bytes;
// the neighbour its lossy decoding would name is never converted instead.
TEST_F(BatchTest, ANameThatIsNotUtf8IsRefusedAndNoOtherFileConverted) {
    Clip("bad\uFFFD.mp4", 7.0);
    const QByteArray folder = QFile::encodeName(src);
    const QByteArray names[] = {"bad\xff.mp4", "\xca\xd3\xc6\xb5.mp4"};  // the second: GBK
    QStringList args{"--json", "--output", out};
    for (const QByteArray& name : names) {
        const QString plain = Clip("plain.mp4", 2.0);
        ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), (folder + '/' + name).constData()),
                  0);
        args << kiv::DecodeFileName(folder + '/' + name);
    }
    const Ended run = RunConvert(args);
    EXPECT_EQ(run.status, 1);
    const QStringList lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    const QString shown[] = {src + "/bad\\xff.mp4",
                             src + QString::fromUtf8("/\\xca\\xd3\u01b5.mp4")};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject line = QJsonDocument::fromJson(lines[i].toUtf8()).object();
        EXPECT_EQ(line["source"].toString(), shown[i]);
        EXPECT_EQ(line["outcome"].toString(), "refused");
        EXPECT_EQ(line["reason"].toString(), "文件名不是 UTF-8 编码，无法处理");
        EXPECT_EQ(line["reason_code"].toString(), "not_utf8");
    }
    EXPECT_FALSE(QFileInfo::exists(out) && !Entries(out).isEmpty())
        << Entries(out).join(' ').toStdString();
}

// Two sources named alike get two outputs; an output on disk or a source
// is never written over.
TEST_F(BatchTest, OutputNamesNeverCollideAndNothingIsOverwritten) {
    const QString first = Clip("a/clip.mp4", 2.0);
    const QString second = Clip("b/clip.mp4", 3.0);
    const QStringList args{"--format", "mkv", "--jobs", "2", "--output", out, first, second};
    Ended run = RunConvert(args);
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    ASSERT_EQ(Entries(out), (QStringList{"clip(1).mkv", "clip.mkv"}));
    EXPECT_NEAR(kiv::VideoItem(out + "/clip.mkv", "clip").durationMicroseconds, 2000000, 300000);
    EXPECT_NEAR(kiv::VideoItem(out + "/clip(1).mkv", "clip").durationMicroseconds, 3000000, 300000);

    const QFileInfo before(out + "/clip.mkv");
    run = RunConvert(args);
    EXPECT_EQ(run.status, 1);
    const QStringList lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith("refused ") && line.endsWith(": " + Text("BatchOutputKept")))
            << line.toStdString();
    const QFileInfo after(out + "/clip.mkv");
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.lastModified(), before.lastModified());

    const qint64 sourceSize = QFileInfo(first).size();
    run = RunConvert({"--format", "mp4", "--output", src + "/a", first});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.out), QStringList{"refused " + first + ": " + Text("FailSameAsSource")});
    EXPECT_EQ(QFileInfo(first).size(), sourceSize);
    EXPECT_EQ(Entries(src + "/a"), QStringList{"clip.mp4"});
}

// A file the user puts at the output's name while the converter runs stays;
// the output is kept under the next numbered name, and the line says so.
TEST_F(BatchTest, AFileThatTookTheOutputsNameMeanwhileStays) {
    const QString late = out + "/late.mp4";
    UseConverter("ffmpeg \"$@\"\nrc=$?\nset -C\necho 'my own file' > '" + late.toUtf8() +
                 "'\nexit $rc\n");
    const QString clip = Clip("late.mp4");
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        QDir(out).removeRecursively();
        QStringList args{"--output", out, clip};
        if (json) args.prepend("--json");
        const Ended run = RunConvert(args);
        EXPECT_EQ(run.status, 0) << run.out.toStdString();
        const QStringList lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 1) << run.out.toStdString();
        const QString kept = out + "/late(1).mp4";
        const QString note = Text("OutputSavedAs").arg("late(1).mp4");
        EXPECT_EQ(note, "输出文件已存在，已另存为 late(1).mp4");
        if (json) {
            const QJsonObject line = QJsonDocument::fromJson(lines[0].toUtf8()).object();
            EXPECT_EQ(line["outcome"].toString(), "ok");
            EXPECT_EQ(line["output"].toString(), kept);
            EXPECT_EQ(line["note"].toString(), note);
        } else {
            EXPECT_TRUE(lines[0].startsWith("ok " + clip + " -> " + kept + " ("))
                << lines[0].toStdString();
            EXPECT_TRUE(lines[0].endsWith(" s): " + note)) << lines[0].toStdString();
        }
        QFile mine(late);
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
        EXPECT_EQ(mine.readAll(), "my own file\n");
        EXPECT_NEAR(kiv::VideoItem(kept, "late").durationMicroseconds, 2000000, 300000);
        EXPECT_EQ(Entries(out), (QStringList{"late(1).mp4", "late.mp4"}));
    }
}

// A source cut short converts as far as it goes and counts as converted;
// its line says how much, the JSON by how many seconds it fell short.
TEST_F(BatchTest, ASourceCutShortIsConvertedAndTold) {
    const QString cut = src + "/cut.mp4";
    kivtest::ClipSpec spec;
    spec.seconds = 20.0;
    spec.extraOutputArgs = {"-movflags", "+faststart"};  // the header first, as cameras write it
    ASSERT_TRUE(kivtest::MakeClip(cut, spec));
    ASSERT_EQ(::truncate(QFile::encodeName(cut).constData(), QFileInfo(cut).size() / 2), 0);
    const QString whole = Clip("whole.mp4");
    const QRegularExpression told("^源文件不完整：只转换了 00:(\\d\\d) / 00:20$");
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        QDir(out).removeRecursively();
        QStringList args{"--jobs", "1", "--output", out, cut, whole};
        if (json) args.prepend("--json");
        const Ended run = RunConvert(args);
        EXPECT_EQ(run.status, 0) << run.out.toStdString();
        const QStringList lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
        const std::int64_t converted = kiv::VideoItem(out + "/cut.mp4", "cut").durationMicroseconds;
        EXPECT_GT(converted, 5000000);
        EXPECT_LT(converted, 15000000);
        QString note;
        if (json) {
            const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
            EXPECT_EQ(first["outcome"].toString(), "ok");
            EXPECT_NEAR(first["short_by_seconds"].toDouble(), 20.0 - converted / 1e6, 0.5);
            note = first["note"].toString();
            const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
            EXPECT_EQ(second["outcome"].toString(), "ok");
            EXPECT_EQ(second["short_by_seconds"].toDouble(-1), 0.0);
            EXPECT_EQ(second["note"].toString(), "");
        } else {
            const QString head = "ok " + cut + " -> " + out + "/cut.mp4 (";
            EXPECT_TRUE(lines[0].startsWith(head)) << lines[0].toStdString();
            note = lines[0].section(" s): ", 1);
            EXPECT_TRUE(lines[1].startsWith("ok " + whole)) << lines[1].toStdString();
            EXPECT_TRUE(lines[1].endsWith(" s)")) << lines[1].toStdString();
        }
        const QRegularExpressionMatch m = told.match(note);
        ASSERT_TRUE(m.hasMatch()) << note.toStdString();
        EXPECT_NEAR(m.captured(1).toInt() * 1e6, static_cast<double>(converted), 1e6);
    }
}

TEST_F(BatchTest, AConverterThatFailsIsReportedWithItsReason) {
    UseConverter("exit 1\n");
    const QString clip = Clip("clip.mp4");
    const Ended run = RunConvert({"--json", "--format", "avi", "--output", out, clip});
    EXPECT_EQ(run.status, 1);
    const QStringList lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1) << run.out.toStdString();
    const QJsonObject line = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(line.keys(), (QStringList{"note", "outcome", "output", "reason", "reason_code",
                                        "seconds", "short_by_seconds", "source"}));
    EXPECT_TRUE(lines[0].contains("\"seconds\":") &&
                lines[0].indexOf("\"seconds\":") < lines[0].indexOf("\"reason_code\":") &&
                lines[0].indexOf("\"reason_code\":") < lines[0].indexOf("\"note\":") &&
                lines[0].indexOf("\"note\":") < lines[0].indexOf("\"short_by_seconds\":"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith("{\"source\":"));
    EXPECT_EQ(line["source"].toString(), clip);
    EXPECT_EQ(line["output"].toString(), out + "/clip.avi");
    EXPECT_EQ(line["outcome"].toString(), "failed");
    // Nothing the converter said: the support desk's case, with its status.
    EXPECT_EQ(line["reason"].toString(),
              Text("RecodeFailed") + "：" + Text("FailExitStatus").arg(1));
    EXPECT_EQ(line["reason_code"].toString(), "unknown");
    EXPECT_GE(line["seconds"].toDouble(), 0.0);
    EXPECT_TRUE(Entries(out).isEmpty());

    // Its words, classified as the window's item line classifies them.
    UseConverter(
        "echo '[mp4 @ 0x55] [error] Error writing trailer: No space left on device' >&2\n"
        "exit 1\n");
    const QStringList full =
        Lines(RunConvert({"--json", "--format", "mp4", "--output", out, clip}).out);
    ASSERT_EQ(full.size(), 1);
    const QJsonObject fullLine = QJsonDocument::fromJson(full[0].toUtf8()).object();
    EXPECT_EQ(fullLine["reason"].toString(), Text("FailDiskFull"));
    EXPECT_EQ(fullLine["reason_code"].toString(), "disk_full");
}

// A run killed outright leaves its unfinished file; the next run removes it
// and converts.
TEST_F(BatchTest, AfterAKilledRunTheNextLeavesNoLeftoversAndConverts) {
    UseConverter("exec ffmpeg -re \"$@\"\n");
    const QString clip = Clip("clip.mp4", 30.0);
    {
        batchtest::BatchProgram program({"--output", out, clip});
        const auto unfinished = [&] { return Entries(out).filter(".part").size(); };
        for (int waited = 0; waited < 20000 && unfinished() == 0; waited += 50) QThread::msleep(50);
        ASSERT_EQ(unfinished(), 1) << Entries(out).join(' ').toStdString();
        program.Signal(SIGKILL);
        EXPECT_FALSE(program.Finish(20000).exited);
    }
    ASSERT_EQ(Entries(out).filter(".part").size(), 1) << Entries(out).join(' ').toStdString();
    UseConverter("exec ffmpeg \"$@\"\n");
    const Ended run = RunConvert({"--output", out, clip});
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_EQ(Lines(run.out).size(), 1);
    EXPECT_TRUE(run.out.startsWith("ok " + clip.toUtf8())) << run.out.toStdString();
    EXPECT_EQ(Entries(out), QStringList{"clip.mp4"});
}

// A stop that comes after a converter ended well, but before its end was
// reported, keeps that file's output and reports it converted.
TEST_F(BatchTest, AStopBetweenAGoodEndAndItsReportKeepsTheOutput) {
    KIV_REQUIRE_TEST_HOOKS();
    const QString held = home.path() + "/held";
    qputenv("KIV_TEST_HOLD_FINISHED", QFile::encodeName(held));
    const QString clip = Clip("clip.mp4");
    batchtest::BatchProgram program({"--output", out, clip});
    qunsetenv("KIV_TEST_HOLD_FINISHED");
    for (int waited = 0; waited < 60000 && !QFileInfo::exists(held); waited += 50)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(held));
    program.Signal(SIGTERM);
    const Ended run = program.Finish(20000);
    ASSERT_TRUE(run.exited);
    const QStringList lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("ok " + clip + " -> " + out + "/clip.mp4 ("))
        << lines[0].toStdString();
    EXPECT_EQ(Entries(out), QStringList{"clip.mp4"});
    EXPECT_NEAR(kiv::VideoItem(out + "/clip.mp4", "clip").durationMicroseconds, 2000000, 300000);
}

// However a file was named on the command line, its line names it by its
// absolute path, and on one line.
TEST_F(BatchTest, SourcesAreReportedAbsoluteAndOnOneLine) {
    const QString plain = Clip("plain.mp4", 2.0);
    const QString odd = Clip("new\nline\\tab\t.mp4", 3.0);
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    const Ended run = RunConvert({"--jobs", "1", "--output", "out", "src/plain.mp4",
                                  QDir(home.path()).relativeFilePath(odd)});
    QDir::setCurrent(cwd);
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    const QStringList lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("ok " + plain + " -> " + out + "/plain.mp4 ("))
        << lines[0].toStdString();
    const QString shown = src + "/new\\nline\\\\tab\\t.mp4";
    EXPECT_EQ(kiv::EscapeForLine(odd), shown);
    EXPECT_TRUE(lines[1].startsWith("ok " + shown + " -> " + out + "/new\\nline\\\\tab\\t.mp4 ("))
        << lines[1].toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + "/new\nline\\tab\t.mp4"));
}

// Ctrl+C: every converter is stopped, no unfinished file stays, and every
// file not done says so.
TEST_F(BatchTest, SigintStopsEveryConverterAndLeavesNoFile) {
    // Converting in real time: the clips take a while.
    const QString pids = home.path() + "/pids";
    UseConverter("echo $$ >> '" + pids.toUtf8() + "'\nexec ffmpeg -re \"$@\"\n");
    // Of different lengths: copies of one video would be refused.
    const QStringList clips{Clip("one.mp4", 30.0), Clip("two.mp4", 31.0), Clip("three.mp4", 32.0)};
    batchtest::BatchProgram program(QStringList{"--jobs", "2", "--output", out} + clips);

    // Both converters write their unfinished files.
    const auto unfinished = [&] { return Entries(out).filter(".part").size(); };
    QStringList started;
    for (int waited = 0; waited < 20000; waited += 50) {
        QFile f(pids);
        if (f.open(QIODevice::ReadOnly))
            started = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        if (started.size() == 2 && unfinished() == 2) break;
        QThread::msleep(50);
    }
    ASSERT_EQ(started.size(), 2);
    ASSERT_EQ(unfinished(), 2) << Entries(out).join(' ').toStdString();
    program.Signal(SIGINT);
    const Ended run = program.Finish(20000);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    QStringList lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    for (const QString& clip : clips)
        EXPECT_TRUE(lines.contains("failed " + clip + ": " + Text("BatchInterrupted")))
            << clip.toStdString();
    EXPECT_TRUE(Entries(out).isEmpty()) << Entries(out).join(' ').toStdString();
    for (const QString& pid : started) {
        errno = 0;
        EXPECT_EQ(::kill(pid.toInt(), 0), -1) << "converter " << pid.toStdString() << " runs on";
        EXPECT_EQ(errno, ESRCH);
    }
}

// At most N converters at once, and the same files whatever N is.
TEST_F(BatchTest, JobsOneAndTwoGiveTheSameOutputs) {
    const QString events = home.path() + "/events";
    UseConverter("echo start >> '" + events.toUtf8() + "'\nffmpeg \"$@\"\nrc=$?\necho end >> '" +
                 events.toUtf8() + "'\nexit $rc\n");
    const QStringList clips{Clip("one.mp4", 2.0), Clip("two.avi", 3.0), Clip("three.mkv", 2.5)};
    const auto mostAtOnce = [&] {
        QFile f(events);
        int now = 0, most = 0;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& e : f.readAll().split('\n')) {
                if (e == "start") most = std::max(most, ++now);
                if (e == "end") --now;
            }
        QFile::remove(events);
        return most;
    };
    for (const char* jobs : {"1", "2"}) {
        const Ended run =
            RunConvert(QStringList{"--jobs", jobs, "--output", out + "/" + jobs} + clips);
        EXPECT_EQ(run.status, 0) << run.out.toStdString();
        EXPECT_EQ(Lines(run.out).size(), 3);
        EXPECT_EQ(mostAtOnce(), QString(jobs).toInt()) << jobs;
    }
    const QStringList names{"one.mp4", "three.mp4", "two.mp4"};
    ASSERT_EQ(Entries(out + "/1"), names);
    ASSERT_EQ(Entries(out + "/2"), names);
    for (const QString& name : names) {
        QFile a(out + "/1/" + name), b(out + "/2/" + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
    }
}

// On a terminal a progress line is drawn below the files' lines.
TEST_F(BatchTest, DrawsAProgressLineOnlyOnATerminal) {
    const QString clip = Clip("clip.mp4", 6.0);
    const Ended run = RunConvert({"--output", out, clip}, /*terminal=*/true);
    EXPECT_EQ(run.status, 0);
    const QString shown = QString::fromUtf8(run.out);
    EXPECT_TRUE(shown.contains("\r\033[K" + Text("BatchProgress").arg(0) + " · 0/1"))
        << run.out.toStdString();
    // The file's line takes the progress line's place, and none follows it.
    const qsizetype okAt = shown.indexOf("\r\033[Kok " + clip + " -> " + out + "/clip.mp4 (");
    ASSERT_GE(okAt, 0) << run.out.toStdString();
    EXPECT_FALSE(shown.mid(okAt).contains(Text("BatchProgress").arg(100)));
    EXPECT_TRUE(shown.endsWith(" s)\r\n")) << run.out.toStdString();
}

}  // namespace
