#include "app/display_check.h"

#include <QStringList>

namespace kiv {

DisplaySettings CurrentDisplaySettings() {
    return {qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
            qEnvironmentVariable("WAYLAND_DISPLAY")};
}

bool HasDisplay(const DisplaySettings& settings) {
    const bool x11 = !settings.x11Display.trimmed().isEmpty();
    const bool wayland = !settings.waylandDisplay.trimmed().isEmpty();
    const QStringList wanted = settings.platform.split(';', Qt::SkipEmptyParts);
    // No choice made: the toolkit takes whichever of the two the session has.
    if (wanted.isEmpty()) return x11 || wayland;
    for (const QString& entry : wanted) {
        // "xcb:option=value": the plugin's name comes before the options.
        const QString name = entry.section(':', 0, 0).trimmed().toLower();
        if (name.isEmpty()) continue;
        if (name == "xcb") {
            if (x11) return true;
        } else if (name.startsWith("wayland")) {
            if (wayland) return true;
        } else {
            return true;  // offscreen, minimal, vnc, eglfs, linuxfb …: no server needed
        }
    }
    return false;
}

}  // namespace kiv
