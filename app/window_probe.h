#pragma once
// A test hook for driving the real program from outside: every quarter
// second the window thread writes what a user could click (each shown,
// enabled, named control of every visible window, and the buttons of the
// toolkit's own dialogs) with its place on the screen to the file named by
// KIV_TEST_WINDOW_PROBE. The file's serial number is also the window
// thread's heartbeat: a driver that sees it stand still knows the program
// hangs. Nothing at all in a build without KIV_TEST_HOOKS.

class QObject;

namespace kiv {

inline constexpr char kWindowProbeEnv[] = "KIV_TEST_WINDOW_PROBE";

// Starts the probe when the variable is set; the timer lives under parent.
void StartWindowProbe(QObject* parent);

}  // namespace kiv
