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
