// Before the harness makes the application object: the engine's process
// needs (shared contexts, no sandbox as root) exactly as the program sets them.
#include "ui/web_engine.h"

namespace {

struct WebProcess {
    WebProcess() { kiv::PrepareWebEngineProcess(); }
};

const WebProcess webProcess;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define KIV_WEB_PROCESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_WEB_PROCESS_ASAN 1
#endif
#endif

#if defined(KIV_WEB_PROCESS_ASAN)
// Chromium inside Qt WebEngine frees some of its own objects with a sized
// delete of another size, which AddressSanitizer reports and cannot
// suppress by library. Only this program, the one that runs the engine,
// leaves that one check out; every other check stays, and every other
// test program keeps it. ASAN_OPTIONS given at run time still win.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif
