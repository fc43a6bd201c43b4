#pragma once
// The three account requests, with no socket in sight: each takes the
// parsed query and gives the flat JSON reply the client reads.

#include "services/query.h"
#include "services/store.h"

#include <functional>
#include <string>

namespace kiv::services {

inline constexpr Seconds kCodeLifetime = 5 * 60;
inline constexpr Seconds kCodeResendGap = 120;
inline constexpr int kCodeMaxTries = 5;
inline constexpr int kCodeDigits = 6;

inline constexpr int kLoginMobile = 1;
inline constexpr int kLoginQq = 2;
inline constexpr int kLoginWechat = 3;

struct AccountReply {
    int result = 0;
    std::string errInfo;
    std::string errMsg;
    bool hasLogout = false;  // only the user-info reply carries "logout"
    int logout = 0;

    // One flat object, UTF-8, no line breaks.
    std::string ToJson() const;
};

struct AccountConfig {
    std::string signingKey;
    std::string thirdPartyHash;  // MD5 hex of the fixed QQ/WeChat password text
};

using Clock = std::function<Seconds()>;
// Where a fresh code goes: a text-message gateway in a deployment, the
// terminal in developer mode.
using CodeSink = std::function<void(const std::string& mobile, const std::string& code)>;

class AccountService {
public:
    AccountService(Store& store, AccountConfig config, Clock clock, CodeSink sink);

    AccountReply SendCaptcha(const QueryParams& query);
    AccountReply Register(const QueryParams& query);
    AccountReply GetUserInfo(const QueryParams& query);
    // True when the QQ page's address is signed and its values are ours.
    bool QqPageSigned(const QueryParams& query) const;

private:
    Store& store_;
    AccountConfig config_;
    Clock clock_;
    CodeSink sink_;
};

// kCodeDigits random decimal digits from the system's random source; empty
// when it has none to give.
std::string NewCode();
// Lowercase hex of n random bytes; empty when the random source fails.
std::string RandomHex(int bytes);

}  // namespace kiv::services
