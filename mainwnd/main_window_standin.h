#pragma once
// A plain main window until the real one arrives: the right class name and
// caption, and closing it ends the program.

#include <QWidget>

namespace kiv {

inline constexpr char kMainWindowCaption[] = "Kivex视频格式转换器";

// Creates the main window, not yet shown. It deletes itself when closed.
QWidget* CreateMainWindow();

}  // namespace kiv
