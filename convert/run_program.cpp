#include "convert/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kiv {

namespace {

// Starts the program with /dev/null as its input and output; -1 when it
// could not be started.
pid_t SpawnQuietly(const QString& program, const QStringList& arguments) {
    std::vector<std::string> text;
    text.reserve(arguments.size() + 1);
    text.push_back(program.toStdString());
    for (const QString& a : arguments) text.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& s : text) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunProgramQuietly(const QString& program, const QStringList& arguments) {
    const pid_t pid = SpawnQuietly(program, arguments);
    return pid < 0 ? -1 : WaitForExit(pid);
}

bool StartProgramQuietly(const QString& program, const QStringList& arguments) {
    const pid_t pid = SpawnQuietly(program, arguments);
    if (pid < 0) return false;
    std::thread([pid] { WaitForExit(pid); }).detach();
    return true;
}

}  // namespace kiv
