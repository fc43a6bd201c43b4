#pragma once
// The body of a statistics action: Base64 text of an AES-128-ECB (PKCS#7)
// cipher of a JSON object. Read strictly, so nothing half-understood is kept.

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::services {

// A styled JSON object of nine members is a few hundred bytes; this leaves
// room and no more.
inline constexpr std::size_t kMaxActionBody = 4096;
inline constexpr int kActionAppId = 39;
inline constexpr int kActionAppApiId = 7;
inline constexpr int kActionFirstType = 1;
inline constexpr int kActionLastType = 4;

enum class ActionError {
    None,
    TooLong,
    BadBase64,
    BadCipher,  // wrong length or padding: not our key, or damaged
    NotJson,
    BadFields,
};

// Standard Base64 with "=" padding, nothing else (no blanks, no line breaks).
bool DecodeBase64(std::string_view text, std::string* out);

// AES-128-ECB with PKCS#7 padding. False for a key that is not 16 bytes, a
// length that is not whole blocks, or padding that does not check out.
bool DecryptAes128Ecb(std::string_view cipher, std::string_view key, std::string* plain);

// The whole chain; on success *action holds the object with its members
// checked: AppId 39, AppApiId 7, TypeId 1 to 4, OsBit 32 or 64, AdId a
// non-negative integer, and short strings ChannelCode, Version, MachineCode
// and Os.
ActionError DecodeActionBody(std::string_view body, std::string_view key, Json::Value* action);

}  // namespace kiv::services
