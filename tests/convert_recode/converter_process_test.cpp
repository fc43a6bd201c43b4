// The converter's child process with small real programs in its place.
#include "convert/converter_process.h"

#include "tests/support/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <csignal>
#include <thread>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ConverterProcessTest, StartsAndReportsTheExitStatus) {
    kivtest::TempHome home;
    const QString script = QDir(home.path()).filePath("not_runnable.sh");
    home.writeFile("not_runnable.sh", "#!/bin/sh\nexit 0\n");  // no execute permission
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
        bool spawned;
        int status;
    };
    const Case cases[] = {
        {"on PATH", "sh", {"-c", "exit 3"}, true, 3},
        {"full path", "/bin/sh", {"-c", "exit 0"}, true, 0},
        {"ended by a signal", "sh", {"-c", "kill -KILL $$"}, true, -1},
        {"missing", QDir(home.path()).filePath("nowhere/ffmpeg"), {}, false, -1},
        {"not on PATH", "kiv-no-such-converter", {}, false, -1},
        {"not runnable", script, {}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::ConverterProcess process;
        EXPECT_EQ(process.Spawn(c.program, c.arguments), c.spawned);
        EXPECT_EQ(process.Wait(), c.status);
    }
}

TEST(ConverterProcessTest, OutputGoesToAPrivateLogAndInputIsEmpty) {
    kivtest::TempHome home;
    const QString log = QDir(home.path()).filePath("converter.log");
    home.writeFile("converter.log", "an older run's text that is much longer\n");
    ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), 0644), 0);
    kiv::ConverterProcess process;
    ASSERT_TRUE(process.Spawn(
        "sh", {"-c", "echo to-stdout; echo to-stderr >&2; readlink /proc/$$/fd/0; cat"}, log));
    EXPECT_EQ(process.Wait(), 0);
    EXPECT_EQ(ReadAll(log), "to-stdout\nto-stderr\n/dev/null\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A new log is made; without one nothing is written anywhere we can see.
    const QString fresh = QDir(home.path()).filePath("fresh.log");
    kiv::ConverterProcess second;
    ASSERT_TRUE(second.Spawn("sh", {"-c", "echo hello"}, fresh));
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(ReadAll(fresh), "hello\n");
}

// The program blocks and ignores signals for itself; the converter must
// still stop on SIGTERM and see a broken pipe.
TEST(ConverterProcessTest, TheChildStartsWithNoBlockedOrIgnoredSignals) {
    kivtest::TempHome home;
    const QString log = QDir(home.path()).filePath("signals.log");
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    const auto oldTerm = std::signal(SIGTERM, SIG_IGN);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    kiv::ConverterProcess process;
    const bool spawned =
        process.Spawn("sh", {"-c", "grep -E '^(SigBlk|SigIgn)' /proc/self/status"}, log);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGPIPE, oldPipe);
    ASSERT_TRUE(spawned);
    EXPECT_EQ(process.Wait(), 0);
    const QByteArray text = ReadAll(log);
    EXPECT_TRUE(text.contains("SigBlk:\t0000000000000000\n")) << text.constData();
    const qsizetype at = text.indexOf("SigIgn:\t");
    ASSERT_GE(at, 0) << text.constData();
    bool ok = false;
    const qulonglong ignored = text.mid(at + 8, 16).toULongLong(&ok, 16);
    ASSERT_TRUE(ok) << text.constData();
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(ignored & (1ull << (SIGTERM - 1)), 0u);
}

TEST(ConverterProcessTest, TheChildDiesWithTheThreadThatStartedIt) {
    kiv::ConverterProcess process;
    bool spawned = false;
    std::thread starter([&] { spawned = process.Spawn("sleep", {"30"}); });
    starter.join();
    ASSERT_TRUE(spawned);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(process.Wait(), -1);  // killed, not ended by itself
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(ConverterProcessTest, AStopReachesTheRunningChild) {
    kiv::ConverterProcess process;
    ASSERT_TRUE(process.Spawn("sleep", {"30"}));
    QElapsedTimer clock;
    clock.start();
    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(), -1);
    EXPECT_LT(clock.elapsed(), 10000);
    process.Signal(SIGTERM);  // reaped: nothing is sent any more
}

}  // namespace
