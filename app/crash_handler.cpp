#include "app/crash_handler.h"

#include "app/crash_message.h"
#include "app/crash_report.h"
#include "report/crash_upload.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>

#ifndef KIV_VERSION
#define KIV_VERSION ""
#endif

namespace kiv {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Room for the report writer, the unwinder and dladdr, with sanitizer
// instrumentation on top.
constexpr std::size_t kAltStackBytes = 256 * 1024;

// Fixed at install time; the handler only reads them.
char g_reportPath[PATH_MAX];
char g_exePath[PATH_MAX];
char g_programName[64];
std::atomic<bool> g_installed{false};

// Handler state. Lock-free atomics are safe to use inside a signal handler.
std::atomic<pid_t> g_ownerTid{0};  // thread that is writing the report
std::atomic<int> g_reportFd{-1};   // open while the report is written
std::atomic<bool> g_messageStarted{false};
std::atomic<int> g_signal{0};
std::atomic<std::uint64_t> g_address{0};

static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

pid_t CurrentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Starts the helper copy of the program that shows the message. Raw clone
// instead of fork(): fork runs the atfork handlers, which take malloc's
// locks and could deadlock when the fault happened inside malloc.
void StartMessageHelper() {
    if (g_messageStarted.exchange(true)) return;
    char code[17];
    char address[17];
    crash::FormatHex(static_cast<std::uint64_t>(g_signal.load()), code);
    crash::FormatHex(g_address.load(), address);
    char switchArg[sizeof kCrashMessageSwitch];
    std::memcpy(switchArg, kCrashMessageSwitch, sizeof kCrashMessageSwitch);
    char* argv[] = {g_exePath, switchArg, code, address, nullptr};

    const long pid = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    // The parent (or a failed clone) carries on ending. In the child nothing of
    // the crashed process (its sockets, the single-instance server) may live
    // on in the helper, and it starts with no signal blocked.
    if (pid != 0) return;
#ifdef SYS_close_range
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
#endif
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Through /proc so that a program file replaced since the start still
    // runs as the copy that crashed.
    ::execve("/proc/self/exe", argv, environ);
    ::_exit(127);
}

// Ends the process as killed by sig, without a core dump: the report is the
// record of this crash.
[[noreturn]] void EndProcess(int sig) {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

// Closes the report with a note on why it stops early, then shows the
// message and ends: used when the handler itself failed or stalled.
[[noreturn]] void AbandonReport(const char* why, int sig) {
    const int fd = g_reportFd.exchange(-1);
    if (fd >= 0) {
        {
            crash::SafeWriter w(fd);
            w.Text(why).Text(" (signal ").Dec(sig).Text(")\n");
        }
        ::close(fd);
    }
    StartMessageHelper();
    const int first = g_signal.load();
    EndProcess(first != 0 ? first : sig);
}

void OnWatchdog(int) { AbandonReport("watchdog: report not finished in time", SIGALRM); }

void StartWatchdog() {
    struct sigaction sa {};
    sa.sa_handler = OnWatchdog;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    ::sigaction(SIGALRM, &sa, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(kCrashWatchdogSeconds);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
    const pid_t tid = CurrentTid();
    pid_t expected = 0;
    if (!g_ownerTid.compare_exchange_strong(expected, tid)) {
        if (expected == tid) AbandonReport("nested-fault: the handler itself failed", sig);
        // Another thread is reporting its own crash and will end the process.
        for (;;) ::pause();
    }
    g_signal.store(sig);
    g_address.store(crash::CrashAddress(info, context));
    StartWatchdog();

    if (g_reportPath[0] != '\0') {
        const int fd =
            ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            g_reportFd.store(fd);
            crash::CrashFacts facts;
            facts.signal = sig;
            facts.info = info;
            facts.context = context;
            facts.pid = ::getpid();
            facts.tid = tid;
            facts.program = g_programName;
            facts.version = KIV_VERSION;
            crash::WriteCrashReport(fd, facts);
            if (g_reportFd.exchange(-1) == fd) ::close(fd);
        }
    }
    StartMessageHelper();
    EndProcess(sig);
}

void* MapAltStack() {
    void* stack = ::mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return nullptr;
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = kAltStackBytes;
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(stack, kAltStackBytes);
        return nullptr;
    }
    return stack;
}

bool CopyPath(const QString& path, char* out, std::size_t size) {
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
    return true;
}

// True in the helper copy that shows the message: a helper that crashed
// must not start another helper.
bool IsMessageHelper() {
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char cmdline[PATH_MAX + 64];
    const ssize_t n = ::read(fd, cmdline, sizeof cmdline - 1);
    ::close(fd);
    if (n <= 0) return false;
    cmdline[n] = '\0';
    const std::size_t first = std::strlen(cmdline) + 1;
    return static_cast<ssize_t>(first) < n &&
           std::strcmp(cmdline + first, kCrashMessageSwitch) == 0;
}

}  // namespace

bool InstallCrashFilter() {
    if (IsMessageHelper()) return false;
    if (g_installed.exchange(true)) return true;

    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty())
        CopyPath(QDir(dataHome).filePath(QStringLiteral("kiv_video_converter/") +
                                         QLatin1String(kCrashFileName)),
                 g_reportPath, sizeof g_reportPath);
    const ssize_t n = ::readlink("/proc/self/exe", g_exePath, sizeof g_exePath - 1);
    g_exePath[n > 0 ? n : 0] = '\0';
    CopyPath(QFileInfo(QString::fromLocal8Bit(g_exePath)).fileName(), g_programName,
             sizeof g_programName);

    // The first backtrace() loads the unwinder from libgcc_s, which a signal
    // handler must not do; do it now.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    MapAltStack();  // the main thread's stack is never given back

    bool ok = true;
    for (const int sig : kFatalSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = OnFatalSignal;
        sigemptyset(&sa.sa_mask);
        // SA_NODEFER: a fault inside the handler re-enters it (and ends the
        // process with the message) instead of the kernel killing us silently.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
    }
    return ok;
}

QString CrashFilePath() { return QFile::decodeName(g_reportPath); }

CrashThreadStack::CrashThreadStack() : stack_(MapAltStack()) {}

CrashThreadStack::~CrashThreadStack() {
    if (!stack_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(stack_, kAltStackBytes);
}

}  // namespace kiv
