#pragma once
// The one file log: "ftlog.log" in the log folder.

#include <QString>

namespace kiv {

// Appends "[month/day hour:minute:second]-message" and CR LF.
void LogToFile(const QString& message);
// The same into a log file of the caller's choosing.
void LogToFile(const QString& logFile, const QString& message);

}  // namespace kiv
