// Which environments give the window toolkit a screen to start on.
#include "app/display_check.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayCheck, EnvironmentTable) {
    const struct {
        kiv::DisplaySettings settings;  // platform, DISPLAY, WAYLAND_DISPLAY
        bool display;
    } cases[] = {
        {{"", "", ""}, false},
        {{"", " ", ""}, false},
        {{"", ":0", ""}, true},
        {{"", "", "wayland-0"}, true},
        {{"offscreen", "", ""}, true},
        {{"minimal", "", ""}, true},
        {{"xcb", "", ""}, false},
        {{"xcb", "", "wayland-0"}, false},
        {{"xcb:nograb", ":1", ""}, true},
        {{"wayland", ":0", ""}, false},
        {{"wayland-egl", "", "wayland-1"}, true},
        {{"wayland;xcb", ":0", ""}, true},
        {{"wayland;xcb", "", ""}, false},
        {{";", "", ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.platform.toStdString() + " | " +
                     c.settings.x11Display.toStdString() + " | " +
                     c.settings.waylandDisplay.toStdString());
        EXPECT_EQ(kiv::HasDisplay(c.settings), c.display);
    }
}

}  // namespace
