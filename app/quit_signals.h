#pragma once
// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in a terminal) end
// the message loop like closing the main window does, so the program still
// shuts down in order and exits with 0.

namespace kiv {

// Needs the application object; call once.
void QuitOnTerminationSignals();

}  // namespace kiv
