/*
 * Makes short media files for tests by running the ffmpeg command-line tool. MakeClip turns a
 * ClipSpec into lavfi test-source inputs and hands them to RunFfmpeg. RunFfmpeg spawns ffmpeg with
 * stdin on /dev/null and both output channels in one pipe, and collects everything it prints. It
 * then waits for the process and reports a failed run to the current test together with that text.
 */
#include "clips.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace kivtest {

bool RunFfmpeg(const QStringList& arguments) {
    const QStringList all =
        QStringList{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments;
    std::vector<std::string> text;
    for (const QString& a : all) text.push_back(a.toStdString());
    std::vector<char*> argv;
    // These pointers stay valid only while text lives and is not resized; both outlive the spawn
    // below.
    for (std::string& s : text) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for ffmpeg";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The descriptors made by dup2 on 1 and 2 do not carry close-on-exec, so the child keeps the
    // pipe as stdout and stderr while the original pipe ends vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);

    // The parent closed its write end just above, so read sees end of file once ffmpeg exits; when
    // spawning failed, the loop ends at once.
    std::string messages;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0) {
            messages.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = -1;
    if (spawned == 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    // The check tests spawned first, so a status still at -1 from a failed spawn is never
    // inspected.
    const bool ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(ok) << "ffmpeg " << arguments.join(' ').toStdString() << ": "
                    << (spawned == 0 ? messages : "could not be started");
    return ok;
}

bool MakeClip(const QString& path, const ClipSpec& spec) {
    QStringList args;
    // Uses three decimals: the default 2.0 seconds becomes "2.000", giving
    // testsrc=size=160x120:rate=25:duration=2.000.
    const QString secs = QString::number(spec.seconds, 'f', 3);
    if (spec.video)
        args << "-f"
             << "lavfi"
             << "-i"
             << QString("testsrc=size=%1x%2:rate=%3:duration=%4")
                    .arg(spec.width)
                    .arg(spec.height)
                    .arg(spec.rate)
                    .arg(secs);
    // A sine input is added when audio is asked for, and also for audio-only specs, so such a clip
    // always has a stream.
    if (spec.audio || !spec.video)
        args << "-f"
             << "lavfi"
             << "-i" << QString("sine=frequency=440:duration=%1").arg(secs);
    // The extra arguments sit after the inputs and before the path, so ffmpeg takes them as output
    // options.
    args << spec.extraOutputArgs << path;
    return RunFfmpeg(args);
}

}  // namespace kivtest
