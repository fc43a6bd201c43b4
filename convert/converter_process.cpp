#include "converter_process.h"

#include <QFile>
#include <QtGlobal>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

extern char** environ;

namespace kiv {
namespace {

// Where a bare program name is looked for when PATH is not set at all.
constexpr char kDefaultSearchPath[] = "/bin:/usr/bin";
// The exit status of a child that could not become the program.
constexpr int kExecFailedStatus = 127;

// Everything the child needs, made before the fork: between fork and exec
// only async-signal-safe calls are allowed, so no allocation, no Qt.
struct ChildPlan {
    std::vector<char*> candidates;  // full paths to try in turn
    char** argv;
    char** envp;
    int inputFd;
    int outputFd;
    int errorPipe;  // the write end; closed on exec, gets errno otherwise
    pid_t parent;
};

// Opened close-on-exec and above the standard descriptors, so that putting
// it in place in the child never overwrites another one of them.
int OpenAboveStandard(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

std::vector<QByteArray> CandidatePaths(const QString& program) {
    const QByteArray name = QFile::encodeName(program);
    if (program.contains('/')) return {name};
    QByteArray search = qgetenv("PATH");
    if (search.isNull()) search = kDefaultSearchPath;
    std::vector<QByteArray> out;
    for (const QByteArray& folder : search.split(':'))
        out.push_back(folder.isEmpty() ? name : folder + '/' + name);  // empty: the current folder
    return out;
}

[[noreturn]] void ChildFailed(const ChildPlan& plan, int error) {
    if (::write(plan.errorPipe, &error, sizeof error) < 0) {
    }
    ::_exit(kExecFailedStatus);
}

[[noreturn]] void BecomeProgram(const ChildPlan& plan) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ChildFailed(plan, errno);
    // The parent may have died between the fork and the prctl; then the
    // death signal will never come.
    if (::getppid() != plan.parent) ::_exit(kExecFailedStatus);

    if (::dup2(plan.inputFd, STDIN_FILENO) < 0 || ::dup2(plan.outputFd, STDOUT_FILENO) < 0 ||
        ::dup2(plan.outputFd, STDERR_FILENO) < 0)
        ChildFailed(plan, errno);

    // Default handling for every signal this program catches (the handlers
    // would run our code in the child) and for those the toolkit ignores,
    // then no blocked signals: the parent blocked all of them for the fork.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) != 0) continue;
        const bool caught = current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        const bool listed =
            s == SIGTERM || s == SIGINT || s == SIGPIPE || s == SIGCHLD || s == SIGHUP;
        if (caught || listed) ::sigaction(s, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Like a PATH search: a folder where the program is not, or may not be
    // run, does not end it; "not allowed" wins over "not found" at the end.
    int error = ENOENT;
    for (char* candidate : plan.candidates) {
        ::execve(candidate, plan.argv, plan.envp);
        if (errno == EACCES)
            error = EACCES;
        else if (errno != ENOENT && errno != ENOTDIR && error != EACCES)
            error = errno;
    }
    ChildFailed(plan, error);
}

}  // namespace

bool ConverterProcess::Spawn(const QString& program, const QStringList& arguments,
                             const QString& outputLog) {
    if (program.isEmpty()) return false;
    std::vector<QByteArray> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(QFile::encodeName(program));
    for (const QString& arg : arguments) storage.push_back(arg.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> candidates = CandidatePaths(program);

    const int nullFd = OpenAboveStandard("/dev/null", O_RDWR);
    if (nullFd < 0) return false;
    int logFd = -1;
    if (!outputLog.isEmpty()) {
        logFd = OpenAboveStandard(QFile::encodeName(outputLog).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
        if (logFd >= 0) ::fchmod(logFd, S_IRUSR | S_IWUSR);  // an older file may be wider open
    }
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        ::close(nullFd);
        if (logFd >= 0) ::close(logFd);
        return false;
    }

    ChildPlan plan;
    for (QByteArray& c : candidates) plan.candidates.push_back(c.data());
    plan.argv = argv.data();
    plan.envp = environ;
    plan.inputFd = nullFd;
    plan.outputFd = logFd >= 0 ? logFd : nullFd;
    plan.errorPipe = errorPipe[1];
    plan.parent = ::getpid();

    // No handler of ours may run in the child before its dispositions are
    // reset, so every signal stays blocked across the fork.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) BecomeProgram(plan);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    ::close(errorPipe[1]);
    ::close(nullFd);
    if (logFd >= 0) ::close(logFd);
    if (pid < 0) {
        ::close(errorPipe[0]);
        return false;
    }
    // End of file: the exec worked and closed the pipe. A number: it failed.
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(errorPipe[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    std::lock_guard lock(mutex_);
    pid_ = pid;
    return true;
}

int ConverterProcess::Wait() {
    pid_t pid;
    {
        std::lock_guard lock(mutex_);
        pid = pid_;
    }
    if (pid <= 0) return -1;
    // Wait without reaping first: the id stays ours until the lock below is
    // held, so Signal never reaches a stranger.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    pid_ = -1;
    if (got != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ConverterProcess::Signal(int signalNumber) {
    std::lock_guard lock(mutex_);
    if (pid_ > 0) ::kill(pid_, signalNumber);
}

}  // namespace kiv
