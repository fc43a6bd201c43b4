#include "app/crash_handler.h"
#include "app/crash_test_hook.h"
#include "app/startup.h"

#include <new>

namespace kiv {
namespace {

// Allocation failures surface as the integer 1, which nothing catches, so
// the crash filter reports them.
void onOutOfMemory() { throw 1; }

}  // namespace

void InstallErrorHooks() {
    std::set_new_handler(onOutOfMemory);
    InstallCrashFilter();
    RunCrashTestHook();  // does nothing unless a test asks for a crash
}

}  // namespace kiv
