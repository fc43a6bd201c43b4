#pragma once
// What start-up needs of the main window: make it, and take it down when the
// program's loop ended while it was still there.

#include <QStringList>
#include <QWidget>

namespace kiv {

// Creates the main window (CMainDlg), not yet shown; its widget is returned.
// The window deletes itself when it closes.
QWidget* CreateMainWindow();

// Destroys the main window if it still exists: every job is stopped, every
// item destroyed and the cover folder emptied. The window manager's close
// ends the loop without closing the window, so start-up calls this after it.
void DestroyMainWindow();

// Adds files to the main window's list, in order, as a drop would; nothing
// when the window is gone.
void AddFilesToMainWindow(const QStringList& files);

}  // namespace kiv
