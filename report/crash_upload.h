#pragma once
// What happens to a crash file left by an earlier run: the update worker
// hands it to the statistics client, and it is deleted only once the service
// has taken it.

#include <QString>

#include <cstdint>
#include <functional>

namespace kiv {

// Name of the crash file in the per-user data folder.
inline constexpr char kCrashFileName[] = "Error.tmp";
// Larger files are never sent (and stay on disk).
inline constexpr std::int64_t kCrashFileMaxBytes = 2 * 1024 * 1024;

enum class CrashFileCheck {
    NoFile,        // nothing to send
    SizeRefused,   // empty or larger than kCrashFileMaxBytes: left in place
    UploadFailed,  // left in place for the next run
    Uploaded,      // sent and deleted
};

// 1 byte to kCrashFileMaxBytes inclusive.
bool CrashFileSizeUploadable(std::int64_t size);

// Uploads the file at path through upload when its size allows, and deletes
// it after a successful upload. Runs on the caller's thread.
CrashFileCheck CheckCrashFile(const QString& path,
                              const std::function<bool(const QString& path)>& upload);

}  // namespace kiv
