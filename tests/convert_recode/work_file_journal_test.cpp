// The journal of work files and what it is for: a program killed during a
// conversion leaves no converter running, and the next start removes the
// file it was writing, nothing else.
#include "convert/work_file_journal.h"

#include "base/app_globals.h"
#include "convert/output_lock.h"
#include "convert/recode_job.h"
#include "job_harness.h"
#include "second_process.h"
#include "tests/support/clips.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <thread>

namespace {

using kiv::ProcessStamp;
using kiv::WorkFileEntry;
using kiv::WorkFileJournal;

// One home for the program: CAppGlobals fixes the data folder on first use,
// and the jobs keep their journal there.
class SuiteHome : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<kivtest::TempHome>();
        kiv::CAppGlobals::Instance();
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<kivtest::TempHome> home_;
};
[[maybe_unused]] ::testing::Environment* const g_suiteHome =
    ::testing::AddGlobalTestEnvironment(new SuiteHome);

QString DataFolder(const kivtest::TempHome& home) {
    return QDir(home.dataHome()).filePath("kiv_video_converter");
}

QStringList PathsOf(const std::vector<WorkFileEntry>& entries) {
    QStringList out;
    for (const WorkFileEntry& e : entries) out << e.path;
    return out;
}

// A process id that cannot be in use: ids stay below the kernel's maximum.
pid_t UnusedPid() {
    QFile f("/proc/sys/kernel/pid_max");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<pid_t>(f.readAll().trimmed().toLong());
}

// Processes whose command line contains text.
std::vector<pid_t> ProcessesMentioning(const QString& text) {
    std::vector<pid_t> out;
    const QByteArray needle = text.toUtf8();
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(name.toLong(&numeric));
        if (!numeric) continue;
        QFile f("/proc/" + name + "/cmdline");
        if (!f.open(QIODevice::ReadOnly)) continue;
        QByteArray line = f.readAll();
        line.replace('\0', ' ');
        if (line.contains(needle)) out.push_back(pid);
    }
    return out;
}

TEST(WorkFileJournalTest, OnlyFilesOfEndedProcessesAreRemoved) {
    kivtest::TempHome home;
    const QDir root(home.path());
    root.mkpath("journal");
    root.mkpath("out");
    WorkFileJournal journal(root.filePath("journal"));
    const ProcessStamp self = ProcessStamp::Self();
    ASSERT_TRUE(self.Alive());
    ASSERT_EQ(self.pid, ::getpid());
    const ProcessStamp recycled{self.pid, self.startTime + 1};
    const ProcessStamp ended{UnusedPid(), 1};
    ASSERT_GT(ended.pid, 0);
    EXPECT_FALSE(ProcessStamp::Of(ended.pid).has_value());

    struct Case {
        const char* name;
        QString file;  // below out/
        ProcessStamp owner;
        bool fileExists;
        bool fileStays;
        bool entryStays;
    };
    const Case cases[] = {
        {"running writer", ".live.mp4.part1-1.mp4", self, true, true, true},
        {"recycled process id", ".recycled.mp4.part2-1.mp4", recycled, true, false, false},
        {"ended writer", ".ended.mkv.part3-1.mkv", ended, true, false, false},
        {"ended writer, file gone", ".gone.mkv.part4-1.mkv", ended, false, false, false},
        {"not a work file", "visible.mp4", ended, true, true, false},
        {"spaces and a newline", ".two words\nhere.mp4.part5-1.mp4", ended, true, false, false},
    };
    for (const Case& c : cases) {
        if (c.fileExists) home.writeFile("out/" + c.file, "partial");
        ASSERT_TRUE(journal.Add(root.filePath("out/" + c.file), c.owner)) << c.name;
    }
    home.writeFile("out/.unrelated.mp4.part9-9.mp4", "someone else's");
    // A link named like a work file is neither followed nor removed.
    home.writeFile("precious.mp4", "precious");
    ASSERT_TRUE(
        QFile::link(root.filePath("precious.mp4"), root.filePath("out/.link.mp4.part6-1.mp4")));
    ASSERT_TRUE(journal.Add(root.filePath("out/.link.mp4.part6-1.mp4"), ended));
    ASSERT_EQ(journal.Entries().size(), std::size(cases) + 1);

    EXPECT_EQ(journal.RemoveLeftovers(), 3);
    const QStringList left = PathsOf(journal.Entries());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.filePath("out/" + c.file);
        EXPECT_EQ(QFileInfo::exists(path), c.fileStays);
        EXPECT_EQ(left.contains(path), c.entryStays);
    }
    EXPECT_EQ(left.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(root.filePath("out/.unrelated.mp4.part9-9.mp4")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("precious.mp4")));
    EXPECT_TRUE(QFileInfo(root.filePath("out/.link.mp4.part6-1.mp4")).isSymLink());

    EXPECT_TRUE(journal.Remove(root.filePath("out/.live.mp4.part1-1.mp4")));
    EXPECT_TRUE(journal.Entries().empty());
    EXPECT_TRUE(QFileInfo::exists(root.filePath("out/.live.mp4.part1-1.mp4")));

    WorkFileJournal nowhere{QString()};
    EXPECT_FALSE(nowhere.Add(root.filePath("out/x")));
    EXPECT_EQ(nowhere.RemoveLeftovers(), 0);
}

// Two processes and two threads add at once; no entry may be lost.
TEST(WorkFileJournalTest, ConcurrentChangesAreNotLost) {
    kivtest::TempHome home;
    const QDir root(home.path());
    root.mkpath("journal");
    const QString folder = root.filePath("journal");
    constexpr int kEach = 150;
    kivtest::SecondProcess a({"journal", folder, "/out/.a.part", QString::number(kEach)},
                             root.filePath("a.txt"));
    kivtest::SecondProcess b({"journal", folder, "/out/.b.part", QString::number(kEach)},
                             root.filePath("b.txt"));
    auto addMany = [&](const QString& prefix) {
        WorkFileJournal journal(folder);
        for (int i = 0; i < kEach; ++i) EXPECT_TRUE(journal.Add(prefix + QString::number(i)));
    };
    std::thread c(addMany, "/out/.c.part");
    std::thread d(addMany, "/out/.d.part");
    c.join();
    d.join();
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);

    WorkFileJournal journal(folder);
    QStringList paths = PathsOf(journal.Entries());
    EXPECT_EQ(paths.size(), 4 * kEach);
    paths.removeDuplicates();
    EXPECT_EQ(paths.size(), 4 * kEach);
    // The two helper processes have ended: their entries go, ours stay.
    EXPECT_EQ(journal.RemoveLeftovers(), 0);
    for (const WorkFileEntry& e : journal.Entries()) EXPECT_EQ(e.owner, ProcessStamp::Self());
    EXPECT_EQ(journal.Entries().size(), 2u * kEach);
}

// The program is killed while its converter writes: the converter ends
// with it, and the next start removes the file it was writing.
TEST(WorkFileJournalTest, AKilledProgramLeavesNoConverterAndItsFileGoesAtTheNextStart) {
    kivtest::TempHome home;
    const QDir root(home.path());
    root.mkpath("out");
    kivtest::ClipSpec clip;
    clip.seconds = 60.0;
    clip.extraOutputArgs = {"-c:v", "mpeg4", "-q:v", "20"};
    const QString source = root.filePath("long.mp4");
    ASSERT_TRUE(kivtest::MakeClip(source, clip));

    kivtest::SecondProcess program(
        {"orphan", source, root.filePath("out"), root.filePath("data/log")},
        root.filePath("program.txt"));
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.Wait(), -1) << program.output().toStdString();
    const QStringList said = program.output().trimmed().split(' ');
    ASSERT_EQ(said.size(), 2) << program.output().toStdString();
    const pid_t programPid = static_cast<pid_t>(said[0].toLong());
    const QString workPath = said[1];
    // Its work file is its own: a new run of the same clip would not meet it.
    EXPECT_TRUE(QFileInfo(workPath).fileName().startsWith(".long.mp4.part" + said[0] + '-'))
        << workPath.toStdString();

    std::vector<pid_t> converters;
    const bool ended = kivtest::RunUntil(
        [&] { return (converters = ProcessesMentioning(workPath)).empty(); }, 10000);
    for (pid_t orphan : converters) ::kill(orphan, SIGKILL);  // leave no stray converter behind
    EXPECT_TRUE(ended) << "the converter outlived the program";

    WorkFileJournal journal(DataFolder(home));
    const std::vector<WorkFileEntry> entries = journal.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, workPath);
    EXPECT_EQ(entries[0].owner.pid, programPid);
    EXPECT_TRUE(QFileInfo::exists(workPath));

    // Beside it: a running writer's file and a file the journal never named.
    const QString live = root.filePath("out/.live.mp4.part1-1.mp4");
    const QString unrelated = root.filePath("out/.other.mp4.part1-1.mp4");
    home.writeFile("out/.live.mp4.part1-1.mp4", "live");
    home.writeFile("out/.other.mp4.part1-1.mp4", "other");
    ASSERT_TRUE(journal.Add(live));
    kiv::OutputReservation liveWriter;
    ASSERT_TRUE(liveWriter.TryReserve(root.filePath("out/live.mp4")));
    const QString orphanLock = kiv::OutputReservation::LockPathFor(root.filePath("out/long.mp4"));
    EXPECT_TRUE(QFileInfo::exists(orphanLock));

    EXPECT_EQ(journal.RemoveLeftovers(), 1);
    EXPECT_FALSE(QFileInfo::exists(workPath));
    EXPECT_FALSE(QFileInfo::exists(orphanLock));  // its lock goes with it
    EXPECT_TRUE(liveWriter.held());
    EXPECT_TRUE(
        QFileInfo::exists(kiv::OutputReservation::LockPathFor(root.filePath("out/live.mp4"))));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(unrelated));
    EXPECT_EQ(PathsOf(journal.Entries()), QStringList{live});
}

// A job records its work file before the converter writes and forgets it
// once the file was renamed into place or deleted.
TEST(WorkFileJournalTest, AJobRecordsItsWorkFileWhileItRuns) {
    const QDir root(QDir(qEnvironmentVariable("HOME")).filePath("job"));
    root.mkpath("out");
    root.mkpath("src");
    kivtest::ClipSpec longClip;
    longClip.seconds = 20.0;
    longClip.extraOutputArgs = {"-c:v", "mpeg4", "-q:v", "20"};
    ASSERT_TRUE(kivtest::MakeClip(root.filePath("src/long.mp4"), longClip));
    kivtest::ClipSpec shortClip;
    shortClip.seconds = 1.0;
    ASSERT_TRUE(kivtest::MakeClip(root.filePath("src/short.mp4"), shortClip));

    struct Case {
        const char* name;
        QString source, folder;
        bool stop;
        kiv::RecodeOutcome outcome;
    };
    const Case cases[] = {
        {"stopped", "src/long.mp4", "out", true, kiv::RecodeOutcome::Active},
        {"succeeded", "src/short.mp4", "out", false, kiv::RecodeOutcome::Succeeded},
        {"failed", "src/short.mp4", "missing", false, kiv::RecodeOutcome::Failed},
    };
    kivtest::JobHarness harness;
    const WorkFileJournal journal = WorkFileJournal::ForUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::RecodeJob job(harness.target(), &harness);
        kiv::RecodeRequest r;
        r.sourcePath = root.filePath(c.source);
        r.outputFolder = root.filePath(c.folder);
        r.newName = QFileInfo(r.sourcePath).completeBaseName();
        r.outputFormat = "MP4";
        r.targetResolution = c.stop ? "1920x1080" : "";
        int w, h;
        ASSERT_TRUE(kivtest::ReadVideoFacts(r.sourcePath, w, h, r.durationMicroseconds));
        ASSERT_EQ(kiv::StartRecodeJob(job, r, kivtest::FastSettings(root.filePath("log")), {}),
                  kiv::RecodeStart::Started);
        EXPECT_TRUE(job.workPath.contains(".part" + QString::number(::getpid()) + '-'));
        const std::vector<WorkFileEntry> during = journal.Entries();
        ASSERT_EQ(PathsOf(during), QStringList{job.workPath});
        EXPECT_EQ(during[0].owner, ProcessStamp::Self());
        if (c.stop) {
            ASSERT_TRUE(kivtest::RunUntil([&] { return QFileInfo::exists(job.workPath); }));
            kiv::StopRecodeJob(job);
            // The stop finishes off the caller's thread.
            ASSERT_TRUE(kiv::WaitForStoppedJobs(20000));
        } else {
            ASSERT_TRUE(kivtest::RunUntil([&] { return harness.Finished(job); }, 60000));
        }
        EXPECT_EQ(job.outcome(), c.outcome);
        EXPECT_TRUE(journal.Entries().empty());
        EXPECT_FALSE(QFileInfo::exists(job.workPath));
    }
}

}  // namespace
