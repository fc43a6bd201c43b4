#pragma once
// MD5 digests as hex text, for request signatures, password hashes and the
// machine code. The digest itself comes from libcrypto.

#include <string>
#include <string_view>

namespace kiv {

// 32 lower-case hex digits of the MD5 digest of the bytes.
std::string Md5Hex(std::string_view bytes);

}  // namespace kiv
