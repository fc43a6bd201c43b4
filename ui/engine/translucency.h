#pragma once
// Whether a window's transparent pixels show what lies beneath it. Without a
// compositing manager on X11 they show black, so a drawn shadow becomes a
// black frame.

namespace kiv {

// Asked afresh each time: a compositor may start or stop while we run.
// Wayland always composites; the offscreen platform keeps the alpha in its
// pictures; on X11 a compositing manager owns the _NET_WM_CM_S<screen> selection.
bool TranslucencyAvailable();

}  // namespace kiv
