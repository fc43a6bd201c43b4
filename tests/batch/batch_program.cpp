#include "batch_program.h"

#include "convert/file_name_bytes.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace batchtest {
namespace {

// Without these the program could not open a window: the mode must not need one.
bool IsDisplayVariable(const std::string& entry) {
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="})
        if (entry.rfind(name, 0) == 0) return true;
    return false;
}

}  // namespace

BatchProgram::BatchProgram(const QStringList& arguments, bool terminal) {
    std::vector<std::string> text{KIV_PROGRAM, "--convert"};
    // Bytes that are not UTF-8 reach the program as they are.
    for (const QString& a : arguments) text.push_back(kiv::EncodeFileName(a).toStdString());
    std::vector<char*> argv;
    for (std::string& s : text) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (!IsDisplayVariable(*e)) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);

    const std::string outPath = (dir_.path() + "/out").toStdString();
    const std::string errPath = (dir_.path() + "/err").toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string slave;
    if (terminal) {
        terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0)
            ADD_FAILURE() << "no terminal for the program";
        else
            slave = ::ptsname(terminal_);
        ::fcntl(terminal_, F_SETFL, O_NONBLOCK);
        posix_spawn_file_actions_addopen(&actions, 1, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = -1;
        ADD_FAILURE() << "the program could not be started";
    }
    posix_spawn_file_actions_destroy(&actions);
}

BatchProgram::~BatchProgram() {
    if (pid_ > 0) Finish(0);
    if (terminal_ >= 0) ::close(terminal_);
}

void BatchProgram::Signal(int signalNumber) {
    if (pid_ > 0) ::kill(pid_, signalNumber);
}

void BatchProgram::ReadTerminal() {
    if (terminal_ < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
        if (n <= 0) return;  // nothing now, or the program's side is closed
        terminalOut_.append(buffer, n);
    }
}

Ended BatchProgram::Finish(int timeoutMs) {
    Ended ended;
    if (pid_ <= 0) return ended;
    int status = 0;
    int waited = 0;
    for (;;) {
        ReadTerminal();
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (waited >= timeoutMs) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        QThread::msleep(20);
        waited += 20;
    }
    ReadTerminal();
    pid_ = -1;
    ended.exited = WIFEXITED(status);
    ended.status = ended.exited ? WEXITSTATUS(status) : -1;
    if (terminal_ >= 0) {
        ended.out = terminalOut_;
    } else {
        QFile out(dir_.path() + "/out");
        if (out.open(QIODevice::ReadOnly)) ended.out = out.readAll();
    }
    QFile err(dir_.path() + "/err");
    if (err.open(QIODevice::ReadOnly)) ended.err = err.readAll();
    return ended;
}

Ended RunConvert(const QStringList& arguments, bool terminal) {
    BatchProgram program(arguments, terminal);
    const Ended ended = program.Finish();
    EXPECT_TRUE(ended.exited) << "the program did not end: " << ended.err.toStdString();
    return ended;
}

QStringList Lines(const QByteArray& out) {
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace batchtest
