#include "services/signed_request.h"

#include "base/md5.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <span>

namespace kiv::services {
namespace {

struct Field {
    const char* name;
    std::size_t cap;
};

// Wide enough for every value the client sends, short enough that nobody
// stores a novel in an account row.
std::span<const Field> FieldsOf(SignedOp op) {
    static constexpr Field sendCaptcha[] = {{"by_mobile", 1}, {"email", 64},     {"lc", 8},
                                            {"mobile", 16},   {"product_id", 4}, {"type", 2},
                                            {"username", 16}, {"version", 12}};
    static constexpr Field reg[] = {
        {"adid", 20},    {"lc", 8},   {"partner_id", 16}, {"password", 32}, {"product_id", 4},
        {"reg_type", 1}, {"uid", 32}, {"username", 64},   {"verify", 16},   {"version", 12}};
    static constexpr Field userInfo[] = {{"lc", 8},       {"password", 32}, {"product_id", 4},
                                         {"reg_type", 1}, {"uid", 32},      {"username", 64},
                                         {"version", 12}};
    static constexpr Field qq[] = {{"lc", 8}, {"product_id", 4}, {"version", 12}};
    switch (op) {
        case SignedOp::SendCaptcha:
            return sendCaptcha;
        case SignedOp::Register:
            return reg;
        case SignedOp::GetUserInfo:
            return userInfo;
        case SignedOp::QqLogin:
            return qq;
    }
    return {};
}

bool IsLowerHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool ReadSignedRequest(SignedOp op, const QueryParams& query, SignedRequest* out) {
    const auto s = query.Get("s");
    if (!s || s->size() != 32 || !IsLowerHex(*s)) return false;
    SignedRequest r;
    std::string text;
    for (const Field& f : FieldsOf(op)) {
        auto value = query.Get(f.name);
        if (!value || value->size() > std::min(f.cap, kMaxSignedValue)) return false;
        if (!text.empty()) text += '&';
        text += f.name;
        text += '=';
        text += *value;
        r.values.Add(f.name, std::move(*value));
    }
    r.signedText = std::move(text);
    r.signature = *s;
    *out = std::move(r);
    return true;
}

bool SignatureMatches(const SignedRequest& request, std::string_view key) {
    std::string text = request.signedText;
    text += key;
    const std::string expected = Md5Hex(text);
    return expected.size() == request.signature.size() &&
           CRYPTO_memcmp(expected.data(), request.signature.data(), expected.size()) == 0;
}

}  // namespace kiv::services
