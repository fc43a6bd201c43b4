#pragma once
// The signed account requests: which parameters each one carries, in the
// order the client signs them, how long each may be, and the check of "s":
// the lowercase MD5 of "name=value&..." in that order with the signing key
// appended.

#include "services/query.h"

#include <string>
#include <string_view>

namespace kiv::services {

enum class SignedOp { SendCaptcha, Register, GetUserInfo, QqLogin };

// The longest value any signed parameter may have; each has its own cap too.
inline constexpr std::size_t kMaxSignedValue = 64;

struct SignedRequest {
    QueryParams values;  // exactly the signed parameters, each present
    std::string signedText;
    std::string signature;
};

// Takes the operation's parameters out of query: every one must be there
// (an empty value is a value) and within its cap, and "s" must be 32
// lowercase hex digits. Other parameters are ignored and not signed.
bool ReadSignedRequest(SignedOp op, const QueryParams& query, SignedRequest* out);

// True when request.signature is the MD5 of its text with key appended.
bool SignatureMatches(const SignedRequest& request, std::string_view key);

}  // namespace kiv::services
