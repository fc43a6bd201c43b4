// The client against the real kiv-services on 127.0.0.1: a mobile login
// from the code to the account's state, refusals in the service's words,
// QQ and WeChat accounts the service issued, a forced logout, user names
// that need escaping, and the service gone.

#include "account/account_api.h"
#include "account_home.h"
#include "base/value_store.h"
#include "net/transport.h"
#include "test_servers.h"
#include "tests/services/service_process.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <memory>
#include <string>

namespace {

using accounttest::AccountHome;
using kiv::CAccountApi;
using servicestest::ServiceProcess;

Json::Value ParseJson(const QString& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    const std::string s = text.toStdString();
    const std::unique_ptr<Json::CharReader> r(b.newCharReader());
    if (!r->parse(s.data(), s.data() + s.size(), &v, &errors)) return Json::Value();
    return v;
}

QString Host(const ServiceProcess& s) { return s.url(""); }

QString LastCode(const ServiceProcess& s, const QString& mobile) {
    const Json::Value sms =
        ParseJson(kiv::CurlGetText(s.url("/dev/sms?mobile=" + mobile.toStdString()), true));
    return QString::fromStdString(sms["code"].asString());
}

QString TokenOf(const QString& page) {
    const auto m = QRegularExpression("name=\"token\" value=\"([0-9a-f]+)\"").match(page);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The id a consent page hands over after "allow".
QString Consent(const QString& action, const QString& token, const char* idName) {
    const std::string form = "token=" + token.toStdString() + "&nickname=n&answer=allow";
    QString page;
    if (!kiv::PostText(action, form.data(), form.size(), &page, true)) return {};
    const auto m = QRegularExpression("kivHandOver\\((\\{.*\\})\\);").match(page);
    return m.hasMatch() ? QString::fromStdString(ParseJson(m.captured(1))[idName].asString())
                        : QString();
}

// An openid through the page at the signed address the client makes.
QString IssueQqOpenid(const ServiceProcess& s) {
    CAccountApi api;
    const QString token = TokenOf(kiv::CurlGetText(api.MakeQqLoginUrl(), true));
    return token.isEmpty() ? QString()
                           : Consent(s.url("/v1.0/login_authorized/qq/login.php"), token, "openid");
}

// A unionid through the QR page's local confirmation.
QString IssueWechatUnionid(const ServiceProcess& s) {
    const QString qr = kiv::CurlGetText(s.url("/login_official/login_qr.html"), true);
    const auto m = QRegularExpression("confirm\\?ticket=([0-9a-f]+)").match(qr);
    if (!m.hasMatch()) return {};
    const QString confirm = s.url("/login_official/confirm");
    const QString token = TokenOf(kiv::CurlGetText(confirm + "?ticket=" + m.captured(1), true));
    return token.isEmpty() ? QString() : Consent(confirm, token, "unionid");
}

TEST(AccountService, MobileCodeRegisterUserInfoAndForcedLogout) {
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    AccountHome home(Host(s));
    ASSERT_TRUE(kiv::ValueStore::User().WriteText("AdId", "31337"));
    const QString mobile = "13800138000";
    CAccountApi api;
    QString info = "keep", msg = "keep";

    ASSERT_TRUE(api.SendCaptcha(mobile, info, msg)) << info.toStdString() << msg.toStdString();
    EXPECT_EQ(info, "keep");
    const QString code = LastCode(s, mobile);
    ASSERT_EQ(code.size(), 6);
    // Sent again at once: the service's own refusal, in its own words.
    EXPECT_FALSE(api.SendCaptcha(mobile, info, msg));
    EXPECT_EQ(info, "CodeTooFrequent");
    EXPECT_FALSE(msg.isEmpty());

    info = msg = "keep";
    const QString wrong = code == "000000" ? "111111" : "000000";
    EXPECT_FALSE(api.RegisterAccount(mobile, CAccountApi::PasswordTextFor(kiv::LOGIN_MOBILE), wrong,
                                     kiv::LOGIN_MOBILE, info, msg));
    // Tries are left: the same code may be typed again.
    EXPECT_EQ(info, "VerifyCodeWrong");
    EXPECT_EQ(msg, QString::fromUtf8("验证码错误，请核对后重新输入。"));

    info = msg = "keep";
    EXPECT_TRUE(api.RegisterAccount(mobile, CAccountApi::PasswordTextFor(kiv::LOGIN_MOBILE), code,
                                    kiv::LOGIN_MOBILE, info, msg))
        << info.toStdString() << " " << msg.toStdString();
    EXPECT_TRUE(api.GetUserInfo(mobile, "", kiv::LOGIN_MOBILE, info, msg)) << info.toStdString();
    EXPECT_EQ(info, "keep");
    EXPECT_EQ(msg, "keep");

    QByteArray out;
    ASSERT_EQ(ServiceProcess::Admin({"force-logout", "--data", s.dataDir(), mobile}, &out), 0)
        << out.toStdString();
    EXPECT_FALSE(api.GetUserInfo(mobile, "", kiv::LOGIN_MOBILE, info, msg));
    EXPECT_EQ(info, "ForceLogout");
    EXPECT_EQ(msg, "keep");
    // Told once: the next look finds the account in again.
    info = "keep";
    EXPECT_TRUE(api.GetUserInfo(mobile, "", kiv::LOGIN_MOBILE, info, msg));
    EXPECT_EQ(info, "keep");
}

TEST(AccountService, QqAndWechatAccountsTheServiceIssued) {
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    AccountHome home(Host(s));
    const struct {
        kiv::LoginType type;
        QString id;
    } cases[] = {{kiv::LOGIN_QQ, IssueQqOpenid(s)}, {kiv::LOGIN_WECHAT, IssueWechatUnionid(s)}};
    for (const auto& c : cases) {
        ASSERT_FALSE(c.id.isEmpty()) << c.type;
        CAccountApi api;
        const QString password = CAccountApi::PasswordTextFor(c.type);
        QString info = "keep", msg = "keep";
        EXPECT_TRUE(api.RegisterAccount(c.id, password, "", c.type, info, msg))
            << info.toStdString();
        EXPECT_TRUE(api.GetUserInfo(c.id, password, c.type, info, msg)) << info.toStdString();
        EXPECT_EQ(info, "keep");
        // Another type's id, or the mobile login's password, is not this account.
        const kiv::LoginType other = c.type == kiv::LOGIN_QQ ? kiv::LOGIN_WECHAT : kiv::LOGIN_QQ;
        EXPECT_FALSE(api.RegisterAccount(c.id, password, "", other, info, msg));
        EXPECT_EQ(info, "AuthorizationFailed");
        EXPECT_FALSE(api.GetUserInfo(c.id, "", c.type, info, msg));
        EXPECT_EQ(info, "UnknownAccount");
    }
}

TEST(AccountService, UserNamesThatNeedEscapingAreReadBackAsSigned) {
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    // The same service with another key: the check of the signature is real.
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("key");
    {
        QFile f(keyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not-the-key\n");
    }
    ServiceProcess other({"--dev", "--signing-key-file", keyFile});
    ASSERT_TRUE(other.ok()) << other.errors().toStdString();

    const char* names[] = {"a&b", "x=y", "p+q", "a b", "%26", "%2", "& = + %26 ?#/", "名字"};
    for (const auto& [service, errInfo] :
         {std::pair{&s, "UnknownAccount"}, std::pair{&other, "SignatureError"}}) {
        AccountHome home(Host(*service));
        for (const char* name : names) {
            CAccountApi api;
            QString info, msg;
            EXPECT_FALSE(
                api.GetUserInfo(QString::fromUtf8(name), "", kiv::LOGIN_MOBILE, info, msg));
            EXPECT_EQ(info, errInfo) << name;
            EXPECT_FALSE(msg.isEmpty()) << name;
        }
    }
}

// Nothing listening where the service should be is not a lost network: the
// service is not running (no systemd to start it), and the user is told so.
TEST(AccountService, NothingListeningIsAServiceThatIsNotRunning) {
    AccountHome home(QString("http://127.0.0.1:%1").arg(nettest::RefusedPort()));
    CAccountApi api;
    QString info = "keep", msg = "keep";
    EXPECT_FALSE(api.SendCaptcha("13800138000", info, msg));
    EXPECT_EQ(info, "AccountServiceDown");
    info = "keep";
    EXPECT_FALSE(api.RegisterAccount("13800138000", "", "123456", kiv::LOGIN_MOBILE, info, msg));
    EXPECT_EQ(info, "AccountServiceDown");
    info = "keep";
    EXPECT_FALSE(api.GetUserInfo("13800138000", "", kiv::LOGIN_MOBILE, info, msg));
    EXPECT_EQ(info, "AccountServiceDown");
    EXPECT_EQ(msg, "keep");
}

}  // namespace
