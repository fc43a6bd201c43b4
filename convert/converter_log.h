#pragma once
// The converter's own output, kept as a log per run in the log folder: each
// log is cut to its tail once the run is over, and only the newest logs of
// the folder are kept.

#include <QString>

#include <cstdint>

namespace kiv {

inline constexpr std::int64_t kConverterLogTailBytes = 64 * 1024;
inline constexpr int kConverterLogsKept = 50;

// "<folder>/converter_<name>.log"; '/' in the name becomes '_'.
QString ConverterLogPath(const QString& logFolder, const QString& name);

// Keeps the last tailBytes of the file, starting at a whole line when one
// begins within them. Call it once the converter has ended. False when the
// file could not be read or rewritten; a shorter file is left as it is.
bool CapLogFile(const QString& path, std::int64_t tailBytes = kConverterLogTailBytes);

// Deletes all but the newest `kept` converter logs of the folder (by change
// modification time, then name); other files are left alone. The number deleted.
int PruneConverterLogs(const QString& logFolder, int kept = kConverterLogsKept);

}  // namespace kiv
