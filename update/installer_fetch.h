#pragma once
// The installer and its detached signature, fetched from the update server
// and kept in the per-user data folder only while the signature checks out.

#include "update/update_settings.h"

#include <stop_token>

namespace kiv {

// A detached signature is a few dozen bytes; the download stops far above.
inline constexpr std::uint64_t kMaxSignatureDownload = 4096;

enum class FetchResult {
    Ok,                // both files saved, the signature checks out
    DownloadFailed,    // no file, a failed or cut transfer, or over the cap
    SignatureRefused,  // missing, damaged or made by another key
};

// Downloads the installer (at most settings.maxInstallerBytes) and its
// signature, then verifies. Anything but Ok leaves neither file behind. A
// stop request ends the download between two pieces.
FetchResult FetchInstaller(const UpdateSettings& settings, std::stop_token stop = {});

// Verifies the saved installer against its saved signature again (run just
// before the installer is handed over).
bool SavedInstallerVerifies(const UpdateSettings& settings);

// Deletes the saved installer, its signature and any partial download.
void DeleteSavedInstaller(const UpdateSettings& settings);

}  // namespace kiv
