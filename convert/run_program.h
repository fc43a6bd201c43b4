#pragma once
// Runs a program with an argument vector and waits for it: never through a
// shell, so nothing in an argument can add commands or arguments. Its input
// is /dev/null (ffmpeg would otherwise read keys from the terminal) and its
// output is thrown away.

#include <QString>
#include <QStringList>

namespace kiv {

// The exit code, or -1 when the program could not be started or did not exit
// normally. A program without '/' is looked up on PATH.
int RunProgramQuietly(const QString& program, const QStringList& arguments);

// Starts the program the same way without waiting for it; a background
// thread collects its exit. False when it could not be started.
bool StartProgramQuietly(const QString& program, const QStringList& arguments);

}  // namespace kiv
