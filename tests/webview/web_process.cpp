// Before the harness makes the application object: the engine's process
// needs (shared contexts, no sandbox as root) exactly as the program sets them.
#include "ui/web_engine.h"

namespace {

struct WebProcess {
    WebProcess() { kiv::PrepareWebEngineProcess(); }
};

const WebProcess webProcess;

}  // namespace
