#include "services/action_body.h"

#include <json/reader.h>
#include <openssl/evp.h>

#include <memory>

namespace kiv::services {
namespace {

// Longest text any string member of an action may hold.
constexpr unsigned kMaxActionText = 64;

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool FieldsHold(const Json::Value& v) {
    const auto isInt = [&](const char* name) { return v.isMember(name) && v[name].isInt64(); };
    const auto isText = [&](const char* name) {
        return v.isMember(name) && v[name].isString() &&
               v[name].asString().size() <= kMaxActionText;
    };
    if (!isInt("AppId") || !isInt("AppApiId") || !isInt("TypeId") || !isInt("OsBit") ||
        !isInt("AdId"))
        return false;
    if (!isText("ChannelCode") || !isText("Version") || !isText("MachineCode") || !isText("Os"))
        return false;
    const auto type = v["TypeId"].asInt64();
    const auto bits = v["OsBit"].asInt64();
    return v["AppId"].asInt64() == kActionAppId && v["AppApiId"].asInt64() == kActionAppApiId &&
           type >= kActionFirstType && type <= kActionLastType && (bits == 32 || bits == 64) &&
           v["AdId"].asInt64() >= 0;
}

}  // namespace

bool DecodeBase64(std::string_view text, std::string* out) {
    if (text.size() % 4 != 0) return false;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                ++pad;
                v[k] = 0;
                continue;
            }
            if (pad > 0) return false;  // "=" only at the very end
            v[k] = Base64Value(c);
            if (v[k] < 0) return false;
        }
        const unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        bytes.push_back(static_cast<char>(n >> 16));
        if (pad < 2) bytes.push_back(static_cast<char>((n >> 8) & 0xff));
        if (pad < 1) bytes.push_back(static_cast<char>(n & 0xff));
    }
    *out = std::move(bytes);
    return true;
}

bool DecryptAes128Ecb(std::string_view cipher, std::string_view key, std::string* plain) {
    if (key.size() != 16 || cipher.empty() || cipher.size() % 16 != 0) return false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx) return false;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, k, nullptr) != 1) return false;
    std::string out(cipher.size() + 16, '\0');
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_DecryptUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(cipher.data()),
                          static_cast<int>(cipher.size())) != 1)
        return false;
    if (EVP_DecryptFinal_ex(ctx.get(), o + n, &tail) != 1) return false;
    out.resize(static_cast<std::size_t>(n + tail));
    *plain = std::move(out);
    return true;
}

ActionError DecodeActionBody(std::string_view body, std::string_view key, Json::Value* action) {
    if (body.size() > kMaxActionBody) return ActionError::TooLong;
    std::string cipher, text;
    if (!DecodeBase64(body, &cipher) || cipher.empty()) return ActionError::BadBase64;
    if (!DecryptAes128Ecb(cipher, key, &text)) return ActionError::BadCipher;
    Json::CharReaderBuilder builder;
    Json::Value root;
    builder["collectComments"] = false;
    builder["rejectDupKeys"] = true;
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
        return ActionError::NotJson;
    if (!root.isObject() || !FieldsHold(root)) return ActionError::BadFields;
    *action = std::move(root);
    return ActionError::None;
}

}  // namespace kiv::services
