// The three signed requests and their replies, and the QQ login page's
// address. Every value a request carries is read at the call.

#include "account/account_api.h"

#include "base/md5.h"
#include "base/oem_config.h"
#include "base/service_settings.h"
#include "base/value_store.h"
#include "net/transport.h"
#include "report/ad_id.h"
#include "report/machine_identity.h"

#include <QDebug>

#include <json/reader.h>
#include <json/value.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace kiv {
namespace {

constexpr char kSendCaptchaPath[] = "/v1.0/sendcaptcha.php";
constexpr char kRegisterPath[] = "/v1.0/register.php";
constexpr char kUserInfoPath[] = "/v1.0/getuserinfo.php";
constexpr char kQqLoginPath[] = "/v1.0/login_authorized/qq/login.php";
constexpr char kLocale[] = "zh_CN";
constexpr int kProductId = 7;
// How long the check whether anything listens at the service's port waits.
constexpr int kRefusedProbeMs = 3000;

struct Param {
    const char* name;
    QString value;
};

QString ProductId() { return QString::number(kProductId); }

QString PasswordHash(const QString& passwordText) {
    return QString::fromStdString(Md5Hex(passwordText.toStdString()));
}

// Read as it is now; a value too long for the address is caught by the
// escaping, so nothing is cut here.
QString AdId() { return ValueStore::User().ReadText(kValueAdId, kEscapedValueMaxBytes + 1); }

QString AccountHost() {
    QString host = ServiceSettings::Get().accountHost;
    while (host.endsWith('/')) host.chop(1);
    return host;
}

// The raw values are signed; the address carries each one escaped, so that
// no typed text can add or split a parameter and the service decodes back
// exactly what was signed. False when a value is too long to send.
bool SignedUrl(const char* path, std::initializer_list<Param> params, QString* url) {
    QString signedText, query;
    bool first = true;
    for (const Param& p : params) {
        QString escaped;
        if (!CAccountApi::EscapeUrlComponent(p.value, &escaped)) return false;
        const QString name = QString::fromLatin1(p.name);
        if (!first) {
            signedText += '&';
            query += '&';
        }
        first = false;
        signedText += name + '=' + p.value;
        query += name + '=' + escaped;
    }
    *url = AccountHost() + QString::fromLatin1(path) + '?' + query + QStringLiteral("&s=") +
           CAccountApi::SignParams(signedText);
    return true;
}

int IntMember(const Json::Value& root, const char* name) {
    const Json::Value& v = root[name];
    // A missing member, or one of the wrong type, counts as 0.
    return v.isConvertibleTo(Json::intValue) ? v.asInt() : 0;
}

QString TextMember(const Json::Value& root, const char* name) {
    const Json::Value& v = root[name];
    if (!v.isConvertibleTo(Json::stringValue) || v.isNull()) return {};
    return QString::fromStdString(v.asString());
}

// The reply as a JSON object; anything else is a lost connection (a proxy's
// page, a cut reply), told as ErrNetworkLost.
bool FetchReply(CAccountApi& api, const char* path, const QString& url, Json::Value* root,
                QString& errInfo) {
    const QByteArray body = api.FetchApiText(url);
    bool parsed = false;
    if (body.startsWith('{')) {
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        parsed = reader->parse(body.constData(), body.constData() + body.size(), root, &errors) &&
                 root->isObject();
    }
    if (parsed) return true;
    // The address carries the password hash, the code and the signature.
    qDebug("account request %s: no usable reply", path);
    // No reply at all from a host that refuses connections: the service is
    // not running (on this machine, usually: no systemd to start it).
    const bool down = body.isEmpty() && ConnectionRefused(url, kRefusedProbeMs);
    errInfo = QString::fromLatin1(down ? kErrAccountServiceDown : kErrNetworkLost);
    return false;
}

bool Refused(const Json::Value& root, QString& errInfo, QString& errMsg) {
    errInfo = TextMember(root, "errInfo");
    errMsg = TextMember(root, "errMsg");
    return false;
}

bool TooLong(QString& errInfo) {
    errInfo = QString::fromLatin1(kErrAccountTooLong);
    return false;
}

// One request: signed, fetched and read. False, with errInfo set, when a
// value was too long to send or no reply object came back.
bool Ask(CAccountApi& api, const char* path, std::initializer_list<Param> params, Json::Value* root,
         QString& errInfo) {
    QString url;
    if (!SignedUrl(path, params, &url)) return TooLong(errInfo);
    return FetchReply(api, path, url, root, errInfo);
}

}  // namespace

bool CAccountApi::SendCaptcha(const QString& mobile, QString& errInfo, QString& errMsg) {
    Json::Value root;
    if (!Ask(*this, kSendCaptchaPath,
             {{"by_mobile", "1"},
              {"email", ""},
              {"lc", kLocale},
              {"mobile", mobile},
              {"product_id", ProductId()},
              {"type", "3"},
              {"username", mobile},
              {"version", VersionDigits()}},
             &root, errInfo))
        return false;
    if (IntMember(root, "result") != 0) return true;
    return Refused(root, errInfo, errMsg);
}

bool CAccountApi::RegisterAccount(const QString& username, const QString& password,
                                  const QString& code, std::int32_t loginType, QString& errInfo,
                                  QString& errMsg) {
    Json::Value root;
    if (!Ask(*this, kRegisterPath,
             {{"adid", AdId()},
              {"lc", kLocale},
              {"partner_id", COemConfig::Instance().partnerId()},
              {"password", PasswordHash(password)},
              {"product_id", ProductId()},
              {"reg_type", QString::number(loginType)},
              {"uid", GetMachineIdentifier()},
              {"username", username},
              {"verify", code},
              {"version", VersionDigits()}},
             &root, errInfo))
        return false;
    if (IntMember(root, "result") != 0) return true;
    return Refused(root, errInfo, errMsg);
}

bool CAccountApi::GetUserInfo(const QString& username, const QString& password,
                              std::int32_t loginType, QString& errInfo, QString& errMsg) {
    Json::Value root;
    if (!Ask(*this, kUserInfoPath,
             {{"lc", kLocale},
              {"password", PasswordHash(password)},
              {"product_id", ProductId()},
              {"reg_type", QString::number(loginType)},
              {"uid", GetMachineIdentifier()},
              {"username", username},
              {"version", VersionDigits()}},
             &root, errInfo))
        return false;
    if (IntMember(root, "result") != 1) return Refused(root, errInfo, errMsg);
    if (IntMember(root, "logout") == 1) {
        errInfo = QString::fromLatin1(kErrForceLogout);
        return false;
    }
    return true;
}

QString CAccountApi::MakeQqLoginUrl() {
    QString url;
    if (!SignedUrl(kQqLoginPath,
                   {{"lc", kLocale}, {"product_id", ProductId()}, {"version", VersionDigits()}},
                   &url))
        return {};
    return url;
}

}  // namespace kiv
