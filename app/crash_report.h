#pragma once
// The crash report written by the crash handler: plain text, one fact per
// line, laid out in docs/crash-report.md. Everything here runs inside a
// signal handler, so it uses only async-signal-safe calls: no allocation, no
// locks, no stdio.

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace kiv::crash {

// A small buffered writer over a file descriptor.
class SafeWriter {
public:
    explicit SafeWriter(int fd) : fd_(fd) {}
    ~SafeWriter() { Flush(); }
    SafeWriter(const SafeWriter&) = delete;
    SafeWriter& operator=(const SafeWriter&) = delete;

    SafeWriter& Text(const char* text);
    SafeWriter& Bytes(const char* bytes, std::size_t count);
    SafeWriter& Char(char c);
    SafeWriter& Hex(std::uint64_t value);  // "0x" and lower-case digits
    SafeWriter& Dec(std::int64_t value);
    void Flush();

private:
    int fd_;
    std::size_t used_ = 0;
    char buffer_[1024];
};

// Lower-case hex digits without leading zeros and without "0x"; returns the
// length written (out must hold 17 bytes).
std::size_t FormatHex(std::uint64_t value, char* out);

// "SIGSEGV", "SEGV_MAPERR" and so on; "?" when unknown.
const char* SignalName(int sig);
const char* SignalCodeName(int sig, int code);

struct CrashFacts {
    int signal = 0;
    const siginfo_t* info = nullptr;
    const void* context = nullptr;  // ucontext_t of the fault, may be null
    pid_t pid = 0;
    pid_t tid = 0;
    const char* program = "";
    const char* version = "";
};

// The address shown in the message: the instruction that faulted when the
// context has it, else the fault address.
std::uintptr_t CrashAddress(const siginfo_t* info, const void* context);

// Writes the whole report to fd, ending with the line "end".
void WriteCrashReport(int fd, const CrashFacts& facts);

// Test hook: makes the report writer fault (1) or stall (2) right after the
// head of the report, so tests can see the handler survive its own failure.
void ArmHandlerFailureForTest(int mode);

}  // namespace kiv::crash
