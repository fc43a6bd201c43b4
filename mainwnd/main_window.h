#pragma once
// What start-up needs of the main window: make it, and take it down when the
// program's loop ended while it was still there.

#include <QWidget>

namespace kiv {

// Creates the main window (CMainDlg), not yet shown; its widget is returned.
// The window deletes itself when it closes.
QWidget* CreateMainWindow();

// Destroys the main window if it still exists: every job is stopped, every
// item destroyed and the cover folder emptied. The window manager's close
// ends the loop without closing the window, so start-up calls this after it.
void DestroyMainWindow();

}  // namespace kiv
