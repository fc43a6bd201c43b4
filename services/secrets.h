#pragma once
// The keys the service shares with the program, taken from where the
// program takes them, so a build with other keys stays in step: the signing
// key "SK" from the build's text table (or a file of the maker's), the
// statistics key and the QQ/WeChat password text from the machine's
// services.ini layers (/etc/kiv_video_converter) and the file beside the
// executable.

#include <string>

namespace kiv::services {

struct Secrets {
    std::string signingKey;
    std::string statsKey;
    std::string thirdPartyHash;  // MD5 hex of the fixed password text
    std::string product;         // the product's name, for the pages
};

// Longer key files are a mistake (a wrong path), not a key.
inline constexpr long kMaxKeyFileBytes = 4096;

// keyFile empty: "SK" of the text table beside the executable. False with
// *error set when no signing key can be had.
bool LoadSecrets(const std::string& keyFile, Secrets* out, std::string* error);

}  // namespace kiv::services
