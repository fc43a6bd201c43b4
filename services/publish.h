#pragma once
// "kiv-services publish": copies an installer and its detached signature
// into the data folder and makes that version the one the update page
// offers. The service only hands the signature on; it never holds the key.

#include "services/store.h"

#include <string>

namespace kiv::services {

// A detached signature is a few dozen bytes; anything this long is not one.
inline constexpr long kMaxSignatureBytes = 4096;
// The names the update page serves the release under.
inline constexpr const char* kInstallerName = "KIVvRecode_Setup.exe";
inline constexpr const char* kSignatureSuffix = ".sig";

bool PublishRelease(Store& store, const std::string& dataDir, const std::string& version,
                    const std::string& installer, const std::string& signature, std::string* error);

}  // namespace kiv::services
