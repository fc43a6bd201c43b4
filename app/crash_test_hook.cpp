#include "app/crash_test_hook.h"

#include "app/crash_report.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace kiv {

// Not file-local: with exported symbols the report's backtrace names it.
// The null store is the point, so UBSan's null check (which, set to halt,
// would end the program before the signal under test) is off here alone.
[[gnu::noinline]] __attribute__((no_sanitize("null"))) void CrashTestWriteThroughNull() {
    // volatile: the compiler must not see the null and turn the store into a trap.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 42;
}

void RunCrashTestHook() {
#if !defined(KIV_TEST_HOOKS)
    // A shipped program never crashes on request.
    return;
#endif
    const char* mode = std::getenv(kCrashTestEnv);
    if (!mode || !*mode) return;
    if (std::strcmp(mode, "main-null") == 0) {
        CrashTestWriteThroughNull();
    } else if (std::strcmp(mode, "worker-null") == 0) {
        std::thread worker([] {
            pthread_setname_np(pthread_self(), "kiv-crash-test");
            CrashTestWriteThroughNull();
        });
        worker.join();
    } else if (std::strcmp(mode, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(mode, "in-handler") == 0) {
        crash::ArmHandlerFailureForTest(1);
        CrashTestWriteThroughNull();
    } else if (std::strcmp(mode, "in-handler-stall") == 0) {
        crash::ArmHandlerFailureForTest(2);
        CrashTestWriteThroughNull();
    }
}

}  // namespace kiv
