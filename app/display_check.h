#pragma once
// Whether the window toolkit will find a screen to open the window on. Without
// one it aborts inside its own start-up, which would look like a crash.

#include <QString>

namespace kiv {

struct DisplaySettings {
    QString platform;        // $QT_QPA_PLATFORM: "" or a ';'-separated list
    QString x11Display;      // $DISPLAY
    QString waylandDisplay;  // $WAYLAND_DISPLAY
};

// The settings of this process's environment.
DisplaySettings CurrentDisplaySettings();

// True when one of the platforms asked for (or the default, X11 or Wayland)
// has what it needs. Platforms that need no display server, such as
// "offscreen", always count.
bool HasDisplay(const DisplaySettings& settings);

inline constexpr char kNoDisplayMessage[] =
    "kiv-video-converter: no display found. Start it in a desktop session, "
    "or set DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM (for example offscreen).\n";

}  // namespace kiv
