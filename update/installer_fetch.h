#pragma once
// The installer and its detached signature, fetched from the update server
// and kept in the per-user data folder only while the signature checks out.

#include "update/update_settings.h"

#include <QString>

#include <functional>
#include <stop_token>

namespace kiv {

// A detached signature is a few dozen bytes; the download stops far above.
inline constexpr std::uint64_t kMaxSignatureDownload = 4096;

enum class FetchResult {
    Ok,                // both files saved, the signature checks out
    DownloadFailed,    // no file, a failed or cut transfer, or over the cap
    SignatureRefused,  // missing, damaged or made by another key
};

// The installer's download reports its progress in steps of this many percent.
inline constexpr int kProgressStepPercent = 5;
// Told the percent done: 0 once the size is known, then each step, and 100.
using FetchProgress = std::function<void(int percent)>;

// Downloads the installer (at most settings.maxInstallerBytes) and its
// signature, then verifies; once it checks out, the release notes come too,
// when the server has them. Anything but Ok leaves no file behind. A stop
// request ends the download between two pieces.
FetchResult FetchInstaller(const UpdateSettings& settings, std::stop_token stop = {},
                           const FetchProgress& progress = {});

// The notes saved with the installer, empty when there are none or they are
// not UTF-8 (they are not signed: text to show, never to run).
QString SavedReleaseNotes(const UpdateSettings& settings);

// Verifies the saved installer against its saved signature again (run just
// before the installer is handed over).
bool SavedInstallerVerifies(const UpdateSettings& settings);

// Deletes the saved installer, its signature, its notes and any partial download.
void DeleteSavedInstaller(const UpdateSettings& settings);

}  // namespace kiv
