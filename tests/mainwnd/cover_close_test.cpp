// Closing the main window while cover converters run: closing is quick, no
// converter outlives the window, and the program then ends normally. The
// ending is seen from outside, in a second run of this test program.

#include "convert/cover_worker.h"
#include "convert/video_item.h"
#include "tests/convert_items/cover_stand_in.h"
#include "window_harness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace mwtest;

// Set in the second run: the slow converter that its window uses for covers.
constexpr char kConverterVariable[] = "KIV_TEST_COVER_CLOSE_CONVERTER";

TEST(CoverCloseRun, CloseWhileCoversRun) {
    const QString converter = qEnvironmentVariable(kConverterVariable);
    if (converter.isEmpty())
        GTEST_SKIP() << "run in a process of its own by CoverClose.ProgramEndsCleanly";
    EnsureApp();
    const int slots = kiv::CoverPoolSize();
    // More videos than the pool has slots; lengths differ, so none is a copy.
    QStringList clips;
    for (int i = 0; i < slots + 2; ++i) {
        const QString path = HomePath() + QStringLiteral("/close/c%1.mp4").arg(i);
        QDir().mkpath(HomePath() + "/close");
        ASSERT_TRUE(kivtest::MakeClip(path, Seconds(1.0 + 0.2 * i)));
        clips << path;
    }
    auto w = std::make_unique<WindowUnderTest>(
        kiv::CoverOptions{converter, HomePath() + "/close_covers"});
    DropFiles(w->window(), clips);
    ASSERT_TRUE(RunUntil([&] {
        return w->window()->videoList().items().size() == static_cast<std::size_t>(clips.size());
    }));
    ASSERT_TRUE(RunUntil([&] {
        return covertest::StartedConverters(converter).size() >= static_cast<std::size_t>(slots);
    }));

    QElapsedTimer closing;
    closing.start();
    w.reset();
    EXPECT_LT(closing.elapsed(), 3000);
    EXPECT_TRUE(covertest::ChildProcesses().empty()) << "a cover converter outlived the window";
    EXPECT_EQ(kiv::RunningCoverWorkers(), 0);
    EXPECT_EQ(covertest::StartedConverters(converter).size(), static_cast<std::size_t>(slots));
}

TEST(CoverClose, ProgramEndsCleanly) {
    EnsureApp();
    const QString dir = HomePath() + "/cover_close";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString converter = dir + "/slow ffmpeg";
    ASSERT_TRUE(covertest::WriteSlowConverter(converter, 60));
    const QString output = dir + "/run.txt";

    const std::string self = QFile::symLinkTarget("/proc/self/exe").toStdString();
    std::string filter = "--gtest_filter=CoverCloseRun.*";
    std::vector<char*> argv{const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kConverterVariable) + "=" + converter.toStdString());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.toUtf8().constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (waited.elapsed() > 120000) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end";
            break;
        }
        QThread::msleep(20);
    }
    QFile text(output);
    text.open(QIODevice::ReadOnly);
    const std::string said = text.readAll().toStdString();
    EXPECT_TRUE(WIFEXITED(status))
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
        << said;
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << said;
    EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;

    const std::vector<pid_t> started = covertest::StartedConverters(converter);
    EXPECT_EQ(started.size(), static_cast<std::size_t>(kiv::CoverPoolSize()));
    for (pid_t converterPid : started) {
        if (!covertest::Exists(converterPid)) continue;
        ADD_FAILURE() << "converter " << converterPid << " outlived the program";
        // Ours only if it still runs the stand-in.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(converterPid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(converter.toUtf8()))
            ::kill(converterPid, SIGKILL);
    }
}

}  // namespace
