#pragma once
// The crash filter: a fatal signal on any thread (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) writes a crash report to "Error.tmp" in the per-user data
// folder, tells the user through a helper copy of the program and ends the
// process. The filter that was installed before is not called.

#include <QString>

namespace kiv {

// How long the handler may take before a watchdog shows the message and
// ends the process anyway.
inline constexpr unsigned kCrashWatchdogSeconds = 3;

// Installs the filter for the whole process and an alternate signal stack
// for the calling thread. Call first thing in main; later calls do nothing.
// Returns false when the handlers could not be set.
bool InstallCrashFilter();

// The crash file the filter writes, fixed when it was installed
// ($XDG_DATA_HOME/kiv_video_converter/Error.tmp); empty before.
QString CrashFilePath();

// An alternate signal stack for the calling worker thread while the object
// lives, so that the filter can still run when the thread's own stack is
// used up. Without one, a worker's crash is still reported; only a stack
// overflow on that thread is not.
class CrashThreadStack {
public:
    CrashThreadStack();
    ~CrashThreadStack();
    CrashThreadStack(const CrashThreadStack&) = delete;
    CrashThreadStack& operator=(const CrashThreadStack&) = delete;

private:
    void* stack_ = nullptr;
};

}  // namespace kiv
