/*
 * Writes the crash report from inside a signal handler, formatting every number by hand into a
 * SafeWriter, which buffers 1024 bytes and writes them to the descriptor when the buffer fills, on
 * Flush and on destruction. WriteCrashReport writes the head (program, version, UTC time, pid,
 * thread) and flushes it. It then writes the signal, code, fault address, instruction address and
 * registers, followed by the backtrace and the executable mappings from /proc/self/maps, and
 * closes with "end". The backtrace symbols bypass the writer and go straight to the descriptor, so
 * the writer must be flushed before each of them. A test mode held in g_failureForTest can make
 * the writer fault or stall right after the head.
 */
#include "app/crash_report.h"

#include "app/crash_test_hook.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace kiv::crash {
namespace {

// Frames deeper than this are not reported.
constexpr int kMaxFrames = 64;
// 0: normal; 1: fault after the head; any other value: stall there.
std::atomic<int> g_failureForTest{0};

// Retries when interrupted and continues after partial writes; a zero or failed write drops the
// remaining bytes.
void WriteAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // disk full or closed: the rest is lost, nothing to do
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

std::size_t Length(const char* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t days, std::int64_t& y, int& m, int& d) {
    // Counting from a year that starts on March 1 puts the leap day at the end of each year; an
    // era is 400 years, or 146097 days. For days 0 the values come out as era 4, doe 135080, yoe
    // 369, doy 306, mp 10, giving day 1, month 1 and year 369 + 1600 + 1 = 1970.
    days += 719468;
    // Rounds toward minus infinity so that dates before the era start fall in the previous era.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Only right for values 0 to 99, which months, days, hours, minutes and seconds all are.
void TwoDigits(SafeWriter& w, int value) {
    w.Char(static_cast<char>('0' + value / 10)).Char(static_cast<char>('0' + value % 10));
}

void WriteTime(SafeWriter& w) {
    const std::time_t now = std::time(nullptr);  // a vDSO call, safe here
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    const std::int64_t secs = static_cast<std::int64_t>(now);
    std::int64_t days = secs / 86400;
    std::int64_t rest = secs % 86400;
    // For times before 1970 the remainder is negative: secs -1 gives days 0 and rest -1, which
    // becomes days -1 and rest 86399, printed as 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    CivilFromDays(days, year, month, day);
    w.Text("time: ").Dec(year).Char('-');
    TwoDigits(w, month);
    w.Char('-');
    TwoDigits(w, day);
    w.Char('T');
    TwoDigits(w, static_cast<int>(rest / 3600));
    w.Char(':');
    TwoDigits(w, static_cast<int>(rest / 60 % 60));
    w.Char(':');
    TwoDigits(w, static_cast<int>(rest % 60));
    w.Text("Z\n");
}

// A kill, tkill or sigqueue sends a code of zero or below, and SIGABRT never has a fault address.
bool HasFaultAddress(int sig, const siginfo_t* info) {
    // si_addr means something only for faults raised by the processor.
    return info && info->si_code > 0 && info->si_code != SI_KERNEL &&
           (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
}

void WriteRegisters(SafeWriter& w, const void* context) {
    if (!context) {
        w.Text("registers: unavailable\n");
        return;
    }
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    struct Named {
        const char* name;
        int index;
    };
    // A constant table, so nothing is built at run time inside the handler.
    static constexpr Named kRegs[] = {
        {"rax", REG_RAX}, {"rbx", REG_RBX},       {"rcx", REG_RCX}, {"rdx", REG_RDX},
        {"rsi", REG_RSI}, {"rdi", REG_RDI},       {"rbp", REG_RBP}, {"rsp", REG_RSP},
        {"r8", REG_R8},   {"r9", REG_R9},         {"r10", REG_R10}, {"r11", REG_R11},
        {"r12", REG_R12}, {"r13", REG_R13},       {"r14", REG_R14}, {"r15", REG_R15},
        {"rip", REG_RIP}, {"eflags", REG_EFL},    {"err", REG_ERR}, {"trapno", REG_TRAPNO},
        {"cr2", REG_CR2}, {"csgsfs", REG_CSGSFS},
    };
    w.Text("registers:\n");
    for (const Named& r : kRegs)
        w.Text("  ")
            .Text(r.name)
            .Char(' ')
            .Hex(static_cast<std::uint64_t>(uc->uc_mcontext.gregs[r.index]))
            .Char('\n');
#elif defined(__aarch64__)
    w.Text("registers:\n");
    for (int i = 0; i < 31; ++i)
        w.Text("  x").Dec(i).Char(' ').Hex(uc->uc_mcontext.regs[i]).Char('\n');
    w.Text("  sp ").Hex(uc->uc_mcontext.sp).Char('\n');
    w.Text("  pc ").Hex(uc->uc_mcontext.pc).Char('\n');
    w.Text("  pstate ").Hex(uc->uc_mcontext.pstate).Char('\n');
#else
    (void)uc;
    w.Text("registers: unavailable\n");
#endif
}

void WriteBacktrace(SafeWriter& w, int fd) {
    void* frames[kMaxFrames];
    // The unwinder was loaded when the handler was installed, so this does
    // not reach the dynamic loader's allocation path.
    const int count = ::backtrace(frames, kMaxFrames);
    w.Text("backtrace: ").Dec(count).Text(" frames\n");
    for (int i = 0; i < count; ++i) {
        w.Text("  #").Dec(i).Char(' ');
        // The symbol line is written to fd directly, so the buffered frame prefix must reach the
        // file first or it would land after the symbol.
        w.Flush();
        // Symbol names through dladdr, written straight to fd without malloc.
        ::backtrace_symbols_fd(&frames[i], 1, fd);
    }
}

// The executable mappings, so that the raw addresses above can be turned
// into file offsets (and source lines) offline.
void WriteModules(SafeWriter& w) {
    w.Text("modules:\n");
    // If the maps file cannot be opened, the report keeps the "modules:" header with no entries
    // under it.
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char chunk[2048];
    // Characters past 512 on one line are dropped, so a very long mapping path is cut short.
    char line[512];
    std::size_t lineLen = 0;
    auto emit = [&]() {
        // "start-end perms offset dev inode path": keep the executable ones.
        std::size_t i = 0;
        while (i < lineLen && line[i] != ' ') ++i;
        // The permissions follow the first space, so i+3 is their third letter: "7f00-7f10 r-xp
        // ..." is kept and "rw-p" is not.
        if (i + 3 < lineLen && line[i + 3] == 'x') w.Text("  ").Bytes(line, lineLen).Char('\n');
        lineLen = 0;
    };
    for (;;) {
        const ssize_t n = ::read(maps, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t k = 0; k < n; ++k) {
            if (chunk[k] == '\n')
                emit();
            else if (lineLen < sizeof line)
                line[lineLen++] = chunk[k];
        }
    }
    // Emits a last line that has no trailing newline.
    if (lineLen > 0) emit();
    ::close(maps);
}

}  // namespace

// Input larger than the free space is copied in pieces with a flush between them; a plain byte
// loop keeps this free of library calls.
SafeWriter& SafeWriter::Bytes(const char* bytes, std::size_t count) {
    while (count > 0) {
        if (used_ == sizeof buffer_) Flush();
        std::size_t take = sizeof buffer_ - used_;
        if (take > count) take = count;
        for (std::size_t i = 0; i < take; ++i) buffer_[used_ + i] = bytes[i];
        used_ += take;
        bytes += take;
        count -= take;
    }
    return *this;
}

SafeWriter& SafeWriter::Text(const char* text) { return Bytes(text, Length(text)); }

SafeWriter& SafeWriter::Char(char c) { return Bytes(&c, 1); }

SafeWriter& SafeWriter::Hex(std::uint64_t value) {
    // Sixteen digits at most for 64 bits, plus the terminator FormatHex writes.
    char digits[17];
    const std::size_t n = FormatHex(value, digits);
    return Text("0x").Bytes(digits, n);
}

SafeWriter& SafeWriter::Dec(std::int64_t value) {
    char digits[21];
    std::size_t n = 0;
    const bool negative = value < 0;
    // The negation is done in unsigned arithmetic, so INT64_MIN becomes 2^63 without overflowing.
    std::uint64_t v =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // The digits come out lowest first: -305 collects "503", then writes '-', '3', '0', '5'.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) Char('-');
    while (n > 0) Char(digits[--n]);
    return *this;
}

void SafeWriter::Flush() {
    // A negative descriptor discards the buffer; in either case the buffer is emptied, so a failed
    // write is never retried.
    if (used_ > 0 && fd_ >= 0) WriteAll(fd_, buffer_, used_);
    used_ = 0;
}

std::size_t FormatHex(std::uint64_t value, char* out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char reversed[16];
    std::size_t n = 0;
    // A do-while, so the value 0 still yields the single digit "0"; 0x2a collects "a2" and comes
    // out as "2a".
    do {
        reversed[n++] = kDigits[value & 0xf];
        value >>= 4;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    out[n] = '\0';
    return n;
}

namespace {

struct CodeName {
    // Entries with 0 are the sender codes that can appear with any signal.
    int sig;  // 0: any signal
    int code;
    const char* name;
};

constexpr CodeName kSignalNames[] = {
    {SIGSEGV, 0, "SIGSEGV"}, {SIGBUS, 0, "SIGBUS"},   {SIGFPE, 0, "SIGFPE"},
    {SIGILL, 0, "SIGILL"},   {SIGABRT, 0, "SIGABRT"},
};

constexpr CodeName kCodeNames[] = {
    {0, SI_USER, "SI_USER"},
    {0, SI_TKILL, "SI_TKILL"},
    {0, SI_QUEUE, "SI_QUEUE"},
    {0, SI_KERNEL, "SI_KERNEL"},
    {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"},
    {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
    {SIGBUS, BUS_ADRALN, "BUS_ADRALN"},
    {SIGBUS, BUS_ADRERR, "BUS_ADRERR"},
    {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},
    {SIGFPE, FPE_INTDIV, "FPE_INTDIV"},
    {SIGFPE, FPE_INTOVF, "FPE_INTOVF"},
    {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},
    {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF"},
    {SIGFPE, FPE_FLTUND, "FPE_FLTUND"},
    {SIGFPE, FPE_FLTRES, "FPE_FLTRES"},
    {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
    {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB"},
    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"},
    {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"},
    {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
    {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"},
    {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"},
    {SIGILL, ILL_PRVREG, "ILL_PRVREG"},
    {SIGILL, ILL_COPROC, "ILL_COPROC"},
    {SIGILL, ILL_BADSTK, "ILL_BADSTK"},
};

}  // namespace

const char* SignalName(int sig) {
    for (const CodeName& n : kSignalNames)
        if (n.sig == sig) return n.name;
    return "?";
}

const char* SignalCodeName(int sig, int code) {
    for (const CodeName& n : kCodeNames)
        if (n.code == code && (n.sig == 0 || n.sig == sig)) return n.name;
    return "?";
}

// On x86-64 and aarch64 this is the program counter from the context; without a context, or on
// other architectures, it is si_addr, and 0 when there is no siginfo.
std::uintptr_t CrashAddress(const siginfo_t* info, const void* context) {
#if defined(__x86_64__)
    if (context)
        return static_cast<std::uintptr_t>(
            static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context) return static_cast<const ucontext_t*>(context)->uc_mcontext.pc;
#endif
    return info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
}

void WriteCrashReport(int fd, const CrashFacts& facts) {
    SafeWriter w(fd);
    w.Text("kiv-crash-report: 1\n");
    w.Text("program: ").Text(facts.program).Char('\n');
    w.Text("version: ").Text(facts.version).Char('\n');
    WriteTime(w);
    w.Text("pid: ").Dec(facts.pid).Char('\n');

    // PR_GET_NAME writes at most 16 bytes including the terminator; zero-filling keeps the name
    // empty and terminated if the call fails.
    char name[17] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);  // the calling thread's name
    w.Text("thread: ").Dec(facts.tid).Text(" \"").Text(name).Text("\"");
    // On Linux the main thread's id equals the process id.
    w.Text(facts.tid == facts.pid ? " main\n" : " worker\n");
    // The head reaches the file before any test failure, so a test can check that it was written.
    w.Flush();

    if (const int failure = g_failureForTest.load()) {
        if (failure == 1) CrashTestWriteThroughNull();
        // Stalls here forever in mode 2, and also in mode 1 should the faulting store ever return.
        for (;;) ::pause();
    }

    const siginfo_t* info = facts.info;
    // Without siginfo the code is reported as 0.
    const int code = info ? info->si_code : 0;
    w.Text("signal: ").Dec(facts.signal).Char(' ').Text(SignalName(facts.signal)).Char('\n');
    w.Text("code: ").Dec(code).Char(' ').Text(SignalCodeName(facts.signal, code)).Char('\n');
    // A code of zero or below means another process sent the signal, so the sender's pid is
    // meaningful.
    if (info && code <= 0) w.Text("sender-pid: ").Dec(info->si_pid).Char('\n');
    w.Text("fault-address: ");
    if (HasFaultAddress(facts.signal, info))
        w.Hex(reinterpret_cast<std::uintptr_t>(info->si_addr)).Char('\n');
    else
        w.Text("none\n");
    w.Text("instruction: ").Hex(CrashAddress(info, facts.context)).Char('\n');
    WriteRegisters(w, facts.context);
    // Everything buffered so far must be written before the backtrace writes to fd directly.
    w.Flush();
    WriteBacktrace(w, fd);
    WriteModules(w);
    w.Text("end\n");
    w.Flush();
}

// Atomic, so a mode set on any thread is seen by the handler on the crashing one.
void ArmHandlerFailureForTest(int mode) { g_failureForTest.store(mode); }

}  // namespace kiv::crash
