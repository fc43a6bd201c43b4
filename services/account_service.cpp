#include "services/account_service.h"

#include "base/md5.h"
#include "services/signed_request.h"

#include <json/value.h>
#include <json/writer.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>

namespace kiv::services {
namespace {

constexpr const char* kLocale = "zh_CN";
constexpr const char* kProductId = "7";
constexpr std::size_t kMobileDigits = 11;

// Refusals: errInfo is a key of the program's message table where one fits.
struct Refusal {
    const char* info;
    const char* message;
};
constexpr Refusal kBadRequest{"InvalidParameter", "请求参数错误。"};
constexpr Refusal kBadSignature{"SignatureError", "请求签名校验失败。"};
constexpr Refusal kBadMobile{"InvalidMobile", "请输入正确的11位手机号码。"};
constexpr Refusal kTooSoon{"CodeTooFrequent", "验证码发送过于频繁，请120秒后再试。"};
constexpr Refusal kNoCode{"VerifyCodeIsEmpty", "请输入验证码。"};
// A wrong code that may be typed again, and one that is gone (spent,
// expired, never sent): only then does a new one help.
constexpr Refusal kRetypeCode{"VerifyCodeWrong", "验证码错误，请核对后重新输入。"};
constexpr Refusal kWrongCode{"VerifyCodeIsError", "验证码错误，请重新获取验证码。"};
constexpr Refusal kNotAuthorized{"AuthorizationFailed", "授权失败，请重试。"};
constexpr Refusal kUnknownAccount{"UnknownAccount", "账号不存在或密码错误，请重新登录。"};
constexpr Refusal kBusy{"ServiceBusy", "服务繁忙，请稍后再试。"};

AccountReply Refuse(const Refusal& r) { return AccountReply{0, r.info, r.message, false, 0}; }

AccountReply Accept() { return AccountReply{1, "", "", false, 0}; }

bool AllOf(const std::string& s, int (*pred)(int)) {
    return std::all_of(s.begin(), s.end(), [&](unsigned char c) { return pred(c) != 0; });
}
int IsDigit(int c) { return c >= '0' && c <= '9'; }
int IsAlnum(int c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int IsLowerHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

bool IsMobile(const std::string& s) { return s.size() == kMobileDigits && AllOf(s, IsDigit); }

// The values every signed request shares, where it carries them.
bool CommonValuesHold(const QueryParams& v) {
    const auto is = [&](const char* name, auto check) {
        const auto value = v.Get(name);
        return !value || check(*value);
    };
    return is("lc", [](const std::string& s) { return s == kLocale; }) &&
           is("product_id", [](const std::string& s) { return s == kProductId; }) &&
           is("version", [](const std::string& s) { return !s.empty() && AllOf(s, IsDigit); }) &&
           is("uid", [](const std::string& s) { return AllOf(s, IsAlnum); }) &&
           is("partner_id", [](const std::string& s) { return AllOf(s, IsDigit); }) &&
           is("adid", [](const std::string& s) { return AllOf(s, IsDigit); }) &&
           is("password",
              [](const std::string& s) { return s.size() == 32 && AllOf(s, IsLowerHex); }) &&
           is("reg_type", [](const std::string& s) { return s == "1" || s == "2" || s == "3"; });
}

// Reads, checks the signature, then the shared values. On failure *refusal
// says why.
bool Admit(SignedOp op, const QueryParams& query, const std::string& key, SignedRequest* request,
           Refusal* refusal) {
    if (!ReadSignedRequest(op, query, request)) return (*refusal = kBadRequest, false);
    if (!SignatureMatches(*request, key)) return (*refusal = kBadSignature, false);
    if (!CommonValuesHold(request->values)) return (*refusal = kBadRequest, false);
    return true;
}

}  // namespace

std::string AccountReply::ToJson() const {
    Json::Value v(Json::objectValue);
    v["result"] = result;
    v["errInfo"] = errInfo;
    v["errMsg"] = errMsg;
    if (hasLogout) v["logout"] = logout;
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return Json::writeString(w, v);
}

std::string RandomHex(int bytes) {
    std::string raw(static_cast<std::size_t>(bytes), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : raw) {
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 15]);
    }
    return hex;
}

std::string NewCode() {
    // Whole multiples of 10^6 only, so every code is equally likely.
    constexpr std::uint32_t kSpan = 1'000'000;
    constexpr std::uint32_t kLimit = UINT32_MAX - UINT32_MAX % kSpan;
    for (;;) {
        std::uint32_t n = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&n), sizeof n) != 1) return {};
        if (n >= kLimit) continue;
        std::string code = std::to_string(n % kSpan);
        return std::string(kCodeDigits - code.size(), '0') + code;
    }
}

AccountService::AccountService(Store& store, AccountConfig config, Clock clock, CodeSink sink)
    : store_(store), config_(std::move(config)), clock_(std::move(clock)), sink_(std::move(sink)) {}

AccountReply AccountService::SendCaptcha(const QueryParams& query) {
    SignedRequest r;
    Refusal refusal;
    if (!Admit(SignedOp::SendCaptcha, query, config_.signingKey, &r, &refusal))
        return Refuse(refusal);
    const QueryParams& v = r.values;
    if (v.Get("by_mobile") != "1" || v.Get("type") != "3" || v.Get("email") != "")
        return Refuse(kBadRequest);
    const std::string mobile = *v.Get("mobile");
    if (!IsMobile(mobile) || v.Get("username") != mobile) return Refuse(kBadMobile);
    const std::string code = NewCode();
    if (code.empty()) return Refuse(kBusy);
    switch (store_.SaveCode(mobile, code, clock_(), kCodeResendGap, kCodeLifetime)) {
        case Store::CodeSend::Saved:
            break;
        case Store::CodeSend::TooSoon:
            return Refuse(kTooSoon);
        case Store::CodeSend::Failed:
            return Refuse(kBusy);
    }
    if (sink_) sink_(mobile, code);
    return Accept();
}

AccountReply AccountService::Register(const QueryParams& query) {
    SignedRequest r;
    Refusal refusal;
    if (!Admit(SignedOp::Register, query, config_.signingKey, &r, &refusal)) return Refuse(refusal);
    const QueryParams& v = r.values;
    const int type = std::stoi(*v.Get("reg_type"));
    const std::string username = *v.Get("username");
    const std::string password = *v.Get("password");
    const std::string verify = *v.Get("verify");
    if (type == kLoginMobile) {
        if (!IsMobile(username)) return Refuse(kBadMobile);
        if (password != Md5Hex("")) return Refuse(kBadRequest);
        if (verify.empty()) return Refuse(kNoCode);
        // Not six digits: a slip of the keyboard, not a try.
        if (verify.size() != kCodeDigits || !AllOf(verify, IsDigit)) return Refuse(kRetypeCode);
        switch (store_.UseCode(username, verify, clock_(), kCodeMaxTries)) {
            case Store::CodeUse::Accepted:
                break;
            case Store::CodeUse::Wrong:
                return Refuse(kRetypeCode);
            case Store::CodeUse::WrongLastTry:
            case Store::CodeUse::NoCode:
                return Refuse(kWrongCode);
            case Store::CodeUse::Failed:
                return Refuse(kBusy);
        }
    } else {
        if (!verify.empty() || password != config_.thirdPartyHash ||
            !store_.ExternalIdKnown(username, type))
            return Refuse(kNotAuthorized);
    }
    return store_.SaveLogin(type, username, password, clock_()) ? Accept() : Refuse(kBusy);
}

AccountReply AccountService::GetUserInfo(const QueryParams& query) {
    SignedRequest r;
    Refusal refusal;
    AccountReply reply;
    if (!Admit(SignedOp::GetUserInfo, query, config_.signingKey, &r, &refusal)) {
        reply = Refuse(refusal);
    } else {
        const QueryParams& v = r.values;
        switch (store_.CheckAccount(std::stoi(*v.Get("reg_type")), *v.Get("username"),
                                    *v.Get("password"))) {
            case Store::AccountState::Active:
                reply = Accept();
                break;
            case Store::AccountState::LoggedOut:
                reply = Accept();
                reply.logout = 1;
                break;
            case Store::AccountState::Unknown:
            case Store::AccountState::WrongPassword:
                reply = Refuse(kUnknownAccount);
                break;
            case Store::AccountState::Failed:
                reply = Refuse(kBusy);
                break;
        }
    }
    reply.hasLogout = true;
    return reply;
}

bool AccountService::QqPageSigned(const QueryParams& query) const {
    SignedRequest r;
    Refusal refusal;
    return Admit(SignedOp::QqLogin, query, config_.signingKey, &r, &refusal);
}

}  // namespace kiv::services
