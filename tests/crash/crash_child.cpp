// A stand-in for the program's start: installs the crash filter the way main
// does, serves as its own message helper, and crashes when the test hook asks.

#include "app/crash_handler.h"
#include "app/crash_message.h"
#include "app/crash_test_hook.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (const auto message = kiv::CrashMessageRequest(argc, argv)) {
        if (kiv::RecordCrashMessageForTest(*message)) return 0;
        std::fprintf(stderr, "%s\n", message->text.toUtf8().constData());
        return 1;
    }
    kiv::InstallCrashFilter();
    kiv::RunCrashTestHook();
    return 0;
}
