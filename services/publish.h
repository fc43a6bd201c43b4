#pragma once
// "kiv-services publish": copies an installer, its detached signature and
// optional release notes into the data folder and makes that version the one
// the update page offers. The service only hands the signature on; it never
// holds the key.

#include "services/store.h"

#include <string>
#include <string_view>

namespace kiv::services {

// A detached signature is a few dozen bytes; anything this long is not one.
inline constexpr long kMaxSignatureBytes = 4096;
// The names the update page serves the release under.
inline constexpr const char* kInstallerName = "KIVvRecode_Setup.exe";
inline constexpr const char* kSignatureSuffix = ".sig";
// Release notes: plain UTF-8 text served beside the installer, which the
// update question shows. The program reads no more than this either.
inline constexpr const char* kNotesName = "notes.txt";
inline constexpr long kMaxNotesBytes = 4096;

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text);

// The notes file's text when it is a regular file of at most kMaxNotesBytes
// of UTF-8; false with the reason otherwise.
bool ReadNotesFile(const std::string& path, std::string* text, std::string* error);

// notes empty: the version comes without notes (an older notes file of the
// same version goes).
bool PublishRelease(Store& store, const std::string& dataDir, const std::string& version,
                    const std::string& installer, const std::string& signature,
                    const std::string& notes, std::string* error);

}  // namespace kiv::services
