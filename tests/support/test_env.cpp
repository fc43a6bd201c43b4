// Compiled into every test program: tells it where the built program's folder
// and the source tree are. CTest cannot carry several environment variables
// through discovered GoogleTest cases, so the paths are set here, before main,
// unless the caller already set them.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("KIV_APP_BIN_DIR", KIV_TEST_APP_BIN_DIR, 0);
        setenv("KIV_SOURCE_DIR", KIV_TEST_SOURCE_DIR, 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
};

const TestEnvironment testEnvironment;

}  // namespace

#if defined(__SANITIZE_THREAD__)
// Under the thread checker, a process that has started a program through
// QProcess counts as a forked child, and the next thread it starts would end
// the run with "starting new threads after multi-threaded fork". Qt's child
// only replaces itself with the program, so the check is switched off; data
// races are still reported.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }
#endif
