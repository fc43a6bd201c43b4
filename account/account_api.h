#pragma once
// The client of the account service: the three signed requests (send a code
// to a mobile number, register or log in, read an account's state) and the
// signed address of the QQ login page. Every call is blocking and may run on
// any thread; nothing is kept between calls. Failures come back as two texts:
// errInfo (a key of the message table, or the service's short text) and
// errMsg (the service's message for the user).
//
// Request addresses carry the password hash, the code and the signature:
// they are never logged.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kiv {

// How an account logged in; also the stored value "LoginType".
enum LoginType : std::int32_t {
    LOGIN_NONE = 0,
    LOGIN_MOBILE = 1,
    LOGIN_QQ = 2,
    LOGIN_WECHAT = 3,
};

// Message keys the calls give back as errInfo.
inline constexpr char kErrNetworkLost[] = "ErrNetworkLost";
inline constexpr char kErrForceLogout[] = "ForceLogout";
// Nothing listens where the account service should be (refused connection).
inline constexpr char kErrAccountServiceDown[] = "AccountServiceDown";
// A user name whose escaped form would not fit the address's cap.
inline constexpr char kErrAccountTooLong[] = "AccountTooLong";

// The escaped form of a value may be at most this many bytes.
inline constexpr int kEscapedValueMaxBytes = 1023;

class CAccountApi {
public:
    // Reads the service host, the basic-auth pair and the third-party
    // password from the service settings when a call is made.
    CAccountApi() = default;

    // result non-zero is success.
    bool SendCaptcha(const QString& mobile, QString& errInfo, QString& errMsg);
    // password is the text before hashing (empty for a mobile login, the
    // third-party password for QQ and WeChat); code is empty for those two.
    bool RegisterAccount(const QString& username, const QString& password, const QString& code,
                         std::int32_t loginType, QString& errInfo, QString& errMsg);
    // result 1 and no forced logout is success.
    bool GetUserInfo(const QString& username, const QString& password, std::int32_t loginType,
                     QString& errInfo, QString& errMsg);
    // The complete signed address of the QQ login page.
    QString MakeQqLoginUrl();

    // The fixed password text of QQ and WeChat logins (a setting).
    static QString ThirdPartyPassword();
    // The password text of a login type: empty for a mobile login.
    static QString PasswordTextFor(std::int32_t loginType);

    // 32 lower-case hex digits: MD5 of the signed string followed directly
    // by the signing key "SK" of the text table.
    static QString SignParams(const QString& signedString);
    // %-escapes every byte of the UTF-8 form but letters, digits and
    // ! ' ( ) * - . / : _ ~ (the percent sign included, so the service reads
    // back the value that was signed). False, and nothing in *out, when the
    // result would pass kEscapedValueMaxBytes.
    static bool EscapeUrlComponent(const QString& text, QString* out);
    // Major, minor and build number of the program's version, written one
    // after the other: 1.0.0 gives "100", 2.3.4.5 gives "234".
    static QString VersionDigits(const QString& version);
    static QString VersionDigits();
    // The reply body: libcurl first, then the raw socket, then the plain
    // text GET; empty when none answered.
    QByteArray FetchApiText(const QString& url);
};

}  // namespace kiv
