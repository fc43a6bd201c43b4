// kiv-services as a real process on 127.0.0.1, spoken to only through the
// program's own transport helpers and HTTP client, for every wire format it
// serves, refusals included.

#include "base/md5.h"
#include "net/quaro/http_client.h"
#include "net/quaro/http_exception.h"
#include "net/quaro/http_response.h"
#include "net/transport.h"
#include "service_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <set>
#include <thread>

namespace {

using servicestest::ServiceProcess;
using servicestest::SignedPath;

const std::string kThirdPartyText = "KRN@VLT&*8305196";
const std::string kStatsKey = "Pqr@Zk#415#NORTH";
constexpr const char* kUid = "ABCDEF0123456789";

kiv::NetOptions Options() {
    kiv::NetOptions o;
    o.basicAuth = "akin:lark";
    o.connectTimeout = std::chrono::milliseconds(5000);
    o.stallTimeout = std::chrono::milliseconds(15000);
    return o;
}

Json::Value ParseJson(const QString& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    const std::string s = text.toStdString();
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    if (!r->parse(s.data(), s.data() + s.size(), &v, &errors)) return Json::Value();
    return v;
}

// The account requests as the program builds them.
class Account {
public:
    Account(const ServiceProcess& service, std::string key) : s_(service), key_(std::move(key)) {}

    QString SendCaptchaUrl(const std::string& mobile) const {
        return Url(SignedPath("/v1.0/sendcaptcha.php",
                              {{"by_mobile", "1"},
                               {"email", ""},
                               {"lc", "zh_CN"},
                               {"mobile", mobile},
                               {"product_id", "7"},
                               {"type", "3"},
                               {"username", mobile},
                               {"version", "100"}},
                              key_, "-"));
    }
    QString RegisterUrl(const std::string& user, int type, const std::string& passwordText,
                        const std::string& code) const {
        return Url(SignedPath("/v1.0/register.php",
                              {{"adid", ""},
                               {"lc", "zh_CN"},
                               {"partner_id", "900"},
                               {"password", kiv::Md5Hex(passwordText)},
                               {"product_id", "7"},
                               {"reg_type", std::to_string(type)},
                               {"uid", kUid},
                               {"username", user},
                               {"verify", code},
                               {"version", "100"}},
                              key_));
    }
    QString UserInfoUrl(const std::string& user, int type, const std::string& passwordText) const {
        return Url(SignedPath("/v1.0/getuserinfo.php",
                              {{"lc", "zh_CN"},
                               {"password", kiv::Md5Hex(passwordText)},
                               {"product_id", "7"},
                               {"reg_type", std::to_string(type)},
                               {"uid", kUid},
                               {"username", user},
                               {"version", "100"}},
                              key_));
    }
    QString QqPageUrl() const {
        return Url(SignedPath("/v1.0/login_authorized/qq/login.php",
                              {{"lc", "zh_CN"}, {"product_id", "7"}, {"version", "100"}}, key_));
    }
    // The first transport the program tries.
    static Json::Value Fetch(const QString& url) {
        return ParseJson(QString::fromUtf8(kiv::CurlGetBytes(url, "akin", "lark", Options())));
    }
    Json::Value MobileLogin(const std::string& mobile) const {
        EXPECT_EQ(Fetch(SendCaptchaUrl(mobile))["result"].asInt(), 1);
        const Json::Value sms =
            ParseJson(kiv::CurlGetText(s_.url("/dev/sms?mobile=" + mobile), true, Options()));
        return Fetch(RegisterUrl(mobile, 1, "", sms["code"].asString()));
    }

private:
    QString Url(const std::string& path) const { return s_.url(path); }
    const ServiceProcess& s_;
    std::string key_;
};

TEST(ServicesWire, StartsOnAFreePortAndStopsOnSigterm) {
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.firstLine().toStdString() << s.errors().toStdString();
    EXPECT_EQ(s.firstLine(), QString("listening on http://127.0.0.1:%1").arg(s.port()));
    EXPECT_EQ(kiv::CurlGetText(s.url("/health"), true, Options()), "{\"status\":\"ok\"}");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Terminate(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST(ServicesWire, MobileLoginOverEveryTransport) {
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    const Account a(s, servicestest::BuildSigningKey());
    const std::string mobile = "13800138000";

    EXPECT_EQ(Account::Fetch(a.SendCaptchaUrl(mobile))["result"].asInt(), 1);
    const Json::Value sms =
        ParseJson(kiv::CurlGetText(s.url("/dev/sms?mobile=" + mobile), true, Options()));
    const std::string code = sms["code"].asString();
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(sms["mobile"].asString(), mobile);
    EXPECT_TRUE(s.errors().contains(QByteArray::fromStdString(code)));  // the terminal sees it
    EXPECT_EQ(kiv::CurlGetText(s.url("/dev/sms?mobile=13800138001"), true, Options()),
              "{\"mobile\":\"13800138001\"}");

    // The fall-backs read the same replies: the raw socket takes one small
    // segment, the plain GET at most 4,096 bytes.
    const Json::Value reg = ParseJson(kiv::SocketGet(a.RegisterUrl(mobile, 1, "", code), 5000));
    EXPECT_EQ(reg["result"].asInt(), 1) << reg.toStyledString();
    const Json::Value info =
        ParseJson(kiv::WinInetGetText(a.UserInfoUrl(mobile, 1, ""), true, 5000, Options()));
    EXPECT_EQ(info["result"].asInt(), 1);
    EXPECT_EQ(info["logout"].asInt(), 0);
    // The download helper insists on a Content-Length: the replies are never chunked.
    QTemporaryDir dir;
    EXPECT_EQ(kiv::DownloadFile(a.UserInfoUrl(mobile, 1, ""), dir.filePath("reply"),
                                kiv::CreationDisposition::CreateAlways, nullptr, Options()),
              kiv::kDownloadOk);

    // Refusals, each with a message key and a Chinese message.
    const std::string otherKey = "not-the-key";
    const Account forged(s, otherKey);
    const std::string tooLong(65, '1');
    const struct {
        QString url;
        const char* errInfo;
    } refused[] = {
        {a.RegisterUrl(mobile, 1, "", code), "VerifyCodeIsError"},  // spent
        {forged.UserInfoUrl(mobile, 1, ""), "SignatureError"},
        {a.UserInfoUrl("13900000000", 1, ""), "UnknownAccount"},
        {a.UserInfoUrl(tooLong, 1, ""), "InvalidParameter"},
        {a.UserInfoUrl(mobile, 1, "").replace("&uid=", "&uuid="), "InvalidParameter"},
        {a.SendCaptchaUrl(mobile), "CodeTooFrequent"},
        {a.SendCaptchaUrl("1380013800"), "InvalidMobile"},
        {a.RegisterUrl("0123456789abcdef0123456789abcdef", 2, kThirdPartyText, ""),
         "AuthorizationFailed"},
    };
    for (const auto& r : refused) {
        const QByteArray raw = kiv::CurlGetBytes(r.url, "akin", "lark", Options());
        ASSERT_TRUE(raw.startsWith('{')) << r.errInfo;
        const Json::Value v = ParseJson(QString::fromUtf8(raw));
        EXPECT_EQ(v["result"].asInt(), 0) << r.errInfo;
        EXPECT_EQ(v["errInfo"].asString(), r.errInfo);
        EXPECT_FALSE(v["errMsg"].asString().empty()) << r.errInfo;
        EXPECT_LT(raw.size(), 1024) << r.errInfo;  // far from the socket reader's 4,095
    }
}

QString TokenOf(const QString& page) {
    const auto m = QRegularExpression("name=\"token\" value=\"([0-9a-f]+)\"").match(page);
    return m.hasMatch() ? m.captured(1) : QString();
}

Json::Value ResultOf(const QString& page) {
    const auto m = QRegularExpression("kivHandOver\\((\\{.*\\})\\);").match(page);
    return m.hasMatch() ? ParseJson(m.captured(1)) : Json::Value();
}

QString Post(const QString& url, const std::string& body) {
    QString reply;
    if (!kiv::PostText(url, body.data(), body.size(), &reply, true, Options())) return {};
    return reply;
}

TEST(ServicesWire, QqAndWechatPagesHandOutAccountsTheServiceKnows) {
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    const Account a(s, servicestest::BuildSigningKey());
    const QString qqAction = s.url("/v1.0/login_authorized/qq/login.php");

    // Unsigned, the page refuses; signed, it asks for consent.
    EXPECT_TRUE(TokenOf(kiv::CurlGetText(
                            qqAction + "?lc=zh_CN&product_id=7&version=100&s=" + QString(32, 'a'),
                            true, Options()))
                    .isEmpty());
    const QString consent = kiv::CurlGetText(a.QqPageUrl(), true, Options());
    EXPECT_TRUE(consent.contains("授权并登录") && consent.contains("取消") &&
                consent.contains("昵称") && consent.contains("头像"));
    const QString token = TokenOf(consent);
    ASSERT_FALSE(token.isEmpty());
    const std::string form =
        "token=" + token.toStdString() + "&nickname=%E5%B0%8F+%3Cb%3E&answer=allow";
    const QString result = Post(qqAction, form);
    EXPECT_FALSE(result.contains("<b>"));  // the nickname is escaped in the page
    const Json::Value qq = ResultOf(result);
    ASSERT_EQ(qq["result"].asInt(), 1) << result.toStdString();
    const std::string openid = qq["openid"].asString();
    EXPECT_EQ(qq["nickname"].asString(), "小 <b>");
    EXPECT_EQ(qq["headurl"].asString(), s.url("/head/" + openid + ".png").toStdString());
    // A form token works once.
    EXPECT_TRUE(ResultOf(Post(qqAction, form)).isNull());

    EXPECT_EQ(Account::Fetch(a.RegisterUrl(openid, 2, kThirdPartyText, ""))["result"].asInt(), 1);
    EXPECT_EQ(Account::Fetch(a.UserInfoUrl(openid, 2, kThirdPartyText))["result"].asInt(), 1);

    QTemporaryDir dir;
    const QString head = dir.filePath("head");
    ASSERT_TRUE(
        kiv::CurlDownloadFile(QString::fromStdString(qq["headurl"].asString()), head, Options()));
    QFile png(head);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_TRUE(png.readAll().startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_FALSE(
        kiv::CurlDownloadFile(s.url("/head/" + std::string(32, 'f') + ".png"), head, Options()));

    // Cancel hands over result 0.
    const QString cancelToken = TokenOf(kiv::CurlGetText(a.QqPageUrl(), true, Options()));
    const Json::Value cancelled =
        ResultOf(Post(qqAction, "token=" + cancelToken.toStdString() + "&answer=cancel"));
    EXPECT_EQ(cancelled["result"].asInt(), 0);
    EXPECT_FALSE(cancelled.isMember("openid"));

    // The QR page: an inline code, a ticket that polls as pending, and the
    // local confirmation that the same view can open.
    const QString qr = kiv::CurlGetText(s.url("/login_official/login_qr.html"), true, Options());
    EXPECT_TRUE(qr.contains("<svg") && qr.contains("在本机确认") && qr.contains("kivHost"));
    const auto m = QRegularExpression("confirm\\?ticket=([0-9a-f]+)").match(qr);
    ASSERT_TRUE(m.hasMatch());
    const std::string ticket = m.captured(1).toStdString();
    const QString stateUrl = s.url("/login_official/ticket?ticket=" + ticket);
    EXPECT_EQ(ParseJson(kiv::CurlGetText(stateUrl, true, Options()))["state"].asString(),
              "pending");
    const QString wxToken = TokenOf(
        kiv::CurlGetText(s.url("/login_official/confirm?ticket=" + ticket), true, Options()));
    ASSERT_FALSE(wxToken.isEmpty());
    const Json::Value wx =
        ResultOf(Post(s.url("/login_official/confirm"),
                      "token=" + wxToken.toStdString() + "&nickname=wx&answer=allow"));
    ASSERT_EQ(wx["result"].asInt(), 1);
    const std::string unionid = wx["unionid"].asString();
    const Json::Value state = ParseJson(kiv::CurlGetText(stateUrl, true, Options()));
    EXPECT_EQ(state["state"].asString(), "confirmed");
    EXPECT_EQ(state["result"]["unionid"].asString(), unionid);
    EXPECT_EQ(Account::Fetch(a.RegisterUrl(unionid, 3, kThirdPartyText, ""))["result"].asInt(), 1);
    // A unionid is no openid.
    EXPECT_EQ(Account::Fetch(a.RegisterUrl(unionid, 2, kThirdPartyText, ""))["result"].asInt(), 0);
    EXPECT_EQ(ParseJson(kiv::CurlGetText(s.url("/login_official/ticket?ticket=00"), true,
                                         Options()))["state"]
                  .asString(),
              "expired");
}

std::string EncryptAction(const std::string& json, const std::string& key) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    std::string out(json.size() + 16, '\0');
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(json.data()),
                      static_cast<int>(json.size()));
    EVP_EncryptFinal_ex(ctx, o + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + tail));
    std::string b64(4 * ((out.size() + 2) / 3) + 1, '\0');
    b64.resize(static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(b64.data()),
        reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()))));
    return b64;
}

// An action as the program writes it (styled, keys in order).
std::string ActionJson(int type, const std::string& machine) {
    Json::Value v(Json::objectValue);
    v["AppId"] = 39;
    v["AppApiId"] = 7;
    v["TypeId"] = type;
    v["OsBit"] = 64;
    v["ChannelCode"] = "900";
    v["Version"] = "1.0.0";
    v["MachineCode"] = machine;
    v["Os"] = "Debian GNU/Linux 12";
    v["AdId"] = 0;
    return v.toStyledString();
}

std::string Actions(const ServiceProcess& s) {
    return kiv::CurlGetText(s.url("/dev/actions"), true, Options()).toStdString();
}

TEST(ServicesWire, StatisticsActionsAndCrashFiles) {
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    const QString action = s.url("/action.ashx");

    // A body with a "+" in it: taken raw, not form-decoded.
    std::string body, machine;
    for (int i = 0; body.find('+') == std::string::npos; ++i) {
        machine = "M" + std::to_string(i);
        body = EncryptAction(ActionJson(3, machine), kStatsKey);
    }
    EXPECT_EQ(Post(action, body), "1");
    std::string bad = EncryptAction(ActionJson(3, "x"), "0123456789abcdef");
    const std::string refused[] = {
        "not base64!",
        bad,                                           // another key: the padding fails
        EncryptAction("[1]", kStatsKey),               // not an object
        EncryptAction(ActionJson(9, "x"), kStatsKey),  // no such TypeId
        EncryptAction("{\"AppId\":39}", kStatsKey),    // fields missing
        std::string(5000, 'A'),                        // over the body cap
        std::string(3 * 1024 * 1024, 'A'),             // over every request's cap
    };
    for (const std::string& r : refused) EXPECT_EQ(Post(action, r), "0") << r.substr(0, 20);
    const Json::Value list = ParseJson(QString::fromStdString(Actions(s)));
    ASSERT_EQ(list.size(), 1u) << Actions(s);
    EXPECT_EQ(list[0]["MachineCode"].asString(), machine);
    EXPECT_EQ(list[0]["TypeId"].asInt(), 3);

    // Crash files through the program's HTTP client, 1,024 bytes a step.
    QTemporaryDir dir;
    const auto upload = [&](const char* param, qint64 size, QString* type) {
        const QString path = dir.filePath(QString("Error%1.tmp").arg(size));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(static_cast<int>(size), 'e'));
        f.close();
        try {
            Quaro::CHttpClientT client(Options());
            client.AddParam(param, path, Quaro::PARAM_FILE);
            client.StartMultipartPost(s.url("/errorfile.ashx?aid=39&v=1.0.0&os=Debian%2012"),
                                      false);
            std::unique_ptr<Quaro::CHttpResponseT> r;
            while (!(r = client.StepPost(1024))) {
            }
            char buf[1024] = {};
            const auto n = r->ReadContent(buf, 1023);
            *type = r->GetHeader("Content-Type").value_or("");
            return QString::number(r->GetStatus()) + " " +
                   QString::fromLatin1(buf, static_cast<int>(n));
        } catch (const Quaro::httpclientexceptionW&) {
            return QString("failed");
        }
    };
    QString type;
    EXPECT_EQ(upload("file", 2 * 1024 * 1024, &type), "200 1");
    EXPECT_TRUE(type.startsWith("text/plain"));
    EXPECT_NE(upload("other", 100, &type), "200 1");
    EXPECT_NE(upload("file", 2 * 1024 * 1024 + 1, &type), "200 1");
    const Json::Value crashes = ParseJson(kiv::CurlGetText(s.url("/dev/crashes"), true, Options()));
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_EQ(crashes[0]["size"].asInt64(), 2 * 1024 * 1024);
    EXPECT_EQ(
        QFile(s.dataDir() + "/crashes/" + QString::fromStdString(crashes[0]["name"].asString()))
            .size(),
        2 * 1024 * 1024);
}

TEST(ServicesWire, PublishedUpdateAndForcedLogout) {
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    const QString versionPage = s.url("/videoconvert/newversion.htm");
    EXPECT_FALSE(kiv::CurlGetText(versionPage, true, Options()).startsWith("version="));

    QTemporaryDir dir;
    QByteArray installer(300 * 1024, '\0');
    for (int i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 7);
    const QByteArray signature(64, 's');
    QFile(dir.filePath("pkg.deb")).open(QIODevice::WriteOnly);
    {
        QFile f(dir.filePath("pkg.deb"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(installer);
        QFile g(dir.filePath("pkg.sig"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(signature);
    }
    const QStringList publish{"publish",
                              "--data",
                              s.dataDir(),
                              "--installer",
                              dir.filePath("pkg.deb"),
                              "--signature",
                              dir.filePath("pkg.sig"),
                              "--version"};
    EXPECT_NE(ServiceProcess::Admin(publish + QStringList{"1.2"}), 0);
    EXPECT_FALSE(kiv::CurlGetText(versionPage, true, Options()).startsWith("version="));
    QByteArray out;
    ASSERT_EQ(ServiceProcess::Admin(publish + QStringList{"1.2.3"}, &out), 0) << out.toStdString();
    EXPECT_EQ(kiv::CurlGetText(versionPage, true, Options()), "version=1.2.3");
    const QString target = dir.filePath("KIVvRecode_Setup.exe");
    ASSERT_EQ(kiv::DownloadFile(s.url("/videoconvert/KIVvRecode_Setup.exe"), target,
                                kiv::CreationDisposition::CreateAlways, nullptr, Options()),
              kiv::kDownloadOk);
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == installer);
    EXPECT_EQ(kiv::CurlGetBytes(s.url("/videoconvert/KIVvRecode_Setup.exe.sig"), "akin", "lark",
                                Options()),
              signature);

    const Account a(s, servicestest::BuildSigningKey());
    const std::string mobile = "13700000001";
    ASSERT_EQ(a.MobileLogin(mobile)["result"].asInt(), 1);
    EXPECT_NE(ServiceProcess::Admin({"force-logout", "--data", s.dataDir(), "13700000009"}), 0);
    ASSERT_EQ(ServiceProcess::Admin(
                  {"force-logout", "--data", s.dataDir(), QString::fromStdString(mobile)}),
              0);
    EXPECT_EQ(Account::Fetch(a.UserInfoUrl(mobile, 1, ""))["logout"].asInt(), 1);
    EXPECT_EQ(Account::Fetch(a.UserInfoUrl(mobile, 1, ""))["logout"].asInt(), 0);
}

// Notes travel beside the installer; the version page keeps its one line
// for the clients that know nothing of them.
TEST(ServicesWire, PublishedNotesAreServedAndBadNotesRefused) {
    ServiceProcess s;
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return f.fileName();
    };
    const QStringList release{"publish",
                              "--data",
                              s.dataDir(),
                              "--installer",
                              write("pkg.deb", QByteArray(2048, 'i')),
                              "--signature",
                              write("pkg.sig", QByteArray(64, 's')),
                              "--version"};
    const QString notesUrl = s.url("/videoconvert/notes.txt");
    const auto served = [&](QByteArray* body) {
        const QString target = dir.filePath("got-notes.txt");
        QFile::remove(target);
        if (kiv::DownloadFile(notesUrl, target, kiv::CreationDisposition::CreateAlways, nullptr,
                              Options()) != kiv::kDownloadOk)
            return false;
        QFile f(target);
        *body = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return true;
    };

    const QByteArray notes = "修复了转换 MKV 时的崩溃\n新增 MOV 输出\n";
    QByteArray out;
    ASSERT_EQ(ServiceProcess::Admin(
                  release + QStringList{"1.2.3", "--notes", write("notes.txt", notes)}, &out),
              0)
        << out.toStdString();
    EXPECT_EQ(kiv::CurlGetText(s.url("/videoconvert/newversion.htm"), true, Options()),
              "version=1.2.3");
    QByteArray body;
    ASSERT_TRUE(served(&body));
    EXPECT_EQ(body, notes);

    // Each refusal names its reason and changes nothing that is served.
    const QByteArray limit(4096, 'n');
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } refused[] = {
        {"one byte too many", limit + "n", "larger than 4096 bytes"},
        {"Latin-1", "caf\xe9 cr\xe8me", "not UTF-8"},
        {"overlong slash", "a\xc0\xaf", "not UTF-8"},
        {"UTF-16 half", "\xed\xa0\x80", "not UTF-8"},
        {"cut short", "\xe4\xb8", "not UTF-8"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(ServiceProcess::Admin(
                      release + QStringList{"1.2.4", "--notes", write("bad.txt", c.bytes)}, &out),
                  0);
        EXPECT_TRUE(out.contains(c.reason)) << out.toStdString();
        EXPECT_EQ(kiv::CurlGetText(s.url("/videoconvert/newversion.htm"), true, Options()),
                  "version=1.2.3");
        ASSERT_TRUE(served(&body));
        EXPECT_EQ(body, notes);
    }
    EXPECT_FALSE(QFileInfo::exists(s.dataDir() + "/update/1.2.4/KIVvRecode_Setup.exe"));

    // Exactly the limit is taken.
    ASSERT_EQ(ServiceProcess::Admin(
                  release + QStringList{"1.2.5", "--notes", write("limit.txt", limit)}, &out),
              0)
        << out.toStdString();
    ASSERT_TRUE(served(&body));
    EXPECT_EQ(body, limit);
    // Published again without notes, the version has none: the old text goes.
    ASSERT_EQ(ServiceProcess::Admin(release + QStringList{"1.2.5"}, &out), 0) << out.toStdString();
    EXPECT_FALSE(served(&body));
    EXPECT_FALSE(QFileInfo::exists(s.dataDir() + "/update/1.2.5/notes.txt"));
}

// The data folder may itself be reached by a link; inside it a link is
// refused wherever it stands, and nothing is written where it points.
TEST(ServicesWire, PublishRefusesLinksInsideTheDataFolder) {
    QTemporaryDir dir;
    const QString pkg = dir.filePath("pkg.deb"), sig = dir.filePath("pkg.sig");
    {
        QFile f(pkg), g(sig);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && g.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'i'));
        g.write(QByteArray(64, 's'));
    }
    const QString outside = dir.filePath("outside");
    const QString victim = outside + "/victim";
    const struct {
        const char* what;
        const char* link;    // under the data folder, pointing at target
        const char* target;  // under outside
    } cases[] = {
        {"update folder", "update", ""},
        {"version folder", "update/1.2.3", ""},
        {"installer", "update/1.2.3/KIVvRecode_Setup.exe", "victim"},
        {"signature", "update/1.2.3/KIVvRecode_Setup.exe.sig", "victim"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString data = dir.filePath(QString("data-") + c.what);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(data + '/' + c.link).path()));
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outside));
        {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the system's own");
        }
        ASSERT_TRUE(QFile::link(outside + '/' + c.target, data + '/' + c.link));
        QByteArray out;
        EXPECT_NE(ServiceProcess::Admin({"publish", "--data", data, "--installer", pkg,
                                         "--signature", sig, "--version", "1.2.3"},
                                        &out),
                  0);
        EXPECT_TRUE(out.contains("symbolic link")) << out.toStdString();
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"victim"});
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "the system's own");
    }
    // A link to the data folder itself is followed once, and the files land there.
    const QString real = dir.filePath("real");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, dir.filePath("via-link")));
    QByteArray out;
    ASSERT_EQ(ServiceProcess::Admin({"publish", "--data", dir.filePath("via-link"), "--installer",
                                     pkg, "--signature", sig, "--version", "1.2.3"},
                                    &out),
              0)
        << out.toStdString();
    EXPECT_EQ(QFile(real + "/update/1.2.3/KIVvRecode_Setup.exe").size(), 4096);
    EXPECT_EQ(QFile(real + "/update/1.2.3/KIVvRecode_Setup.exe.sig").size(), 64);
    EXPECT_EQ(QDir(real + "/update/1.2.3").entryList(QDir::Files | QDir::Hidden),
              (QStringList{"KIVvRecode_Setup.exe", "KIVvRecode_Setup.exe.sig"}));
}

TEST(ServicesWire, WithoutDevNoDeveloperPagesAndNoCodesShown) {
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("key");
    {
        QFile f(keyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("maker-key\n");
    }
    ServiceProcess s({"--signing-key-file", keyFile});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    // Its own key, not the build's.
    EXPECT_EQ(
        Account::Fetch(Account(s, "maker-key").SendCaptchaUrl("13800000000"))["result"].asInt(), 1);
    EXPECT_EQ(
        Account::Fetch(
            Account(s, servicestest::BuildSigningKey()).SendCaptchaUrl("13800000001"))["errInfo"]
            .asString(),
        "SignatureError");
    for (const char* page : {"/dev/sms?mobile=13800000000", "/dev/actions", "/dev/crashes"})
        EXPECT_FALSE(kiv::CurlDownloadFile(s.url(page), dir.filePath("page"), Options())) << page;
    EXPECT_FALSE(QRegularExpression("[0-9]{6}").match(QString::fromUtf8(s.errors())).hasMatch())
        << s.errors().toStdString();

    // The pages a browser opens: help and the feedback form.
    const QString help = kiv::CurlGetText(s.url("/help.html?product_id=7"), true, Options());
    EXPECT_TRUE(help.contains("帮助中心") && help.contains("#1bb46c"));
    const QString form = kiv::CurlGetText(s.url("/msg/?a=0&t=0&appid=1007"), true, Options());
    const QString token = TokenOf(form);
    ASSERT_FALSE(token.isEmpty()) << form.toStdString();
    EXPECT_TRUE(Post(s.url("/msg/"),
                     "token=" + token.toStdString() + "&content=%E5%BE%88%E5%A5%BD&contact=a%40b")
                    .contains("感谢"));
    EXPECT_FALSE(
        Post(s.url("/msg/"), "token=" + token.toStdString() + "&content=again").contains("感谢"));
}

// Two instances started at once on one new folder both set it up and serve.
TEST(ServicesWire, InstancesStartedTogetherBothComeUp) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        QProcess p[2];
        for (QProcess& one : p) {
            one.setProcessChannelMode(QProcess::SeparateChannels);
            one.start(ServiceProcess::Program(), {"--listen", "127.0.0.1:0", "--data", data});
        }
        for (QProcess& one : p) {
            while (!one.canReadLine() && one.waitForReadyRead(20000)) {
            }
            EXPECT_TRUE(one.readLine().startsWith("listening on http://127.0.0.1:"))
                << one.readAllStandardError().toStdString();
            one.terminate();
            EXPECT_TRUE(one.waitForFinished(10000));
            EXPECT_EQ(one.exitCode(), 0);
        }
    }
}

// A start removes what a killed process of this host left behind.
TEST(ServicesWire, StartRemovesTemporariesOfAKilledProcess) {
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    QString part;
    {
        ServiceProcess s({}, data);
        ASSERT_TRUE(s.ok()) << s.errors().toStdString();
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        // The service writes the host name with anything odd made "_".
        for (char* c = host; *c; ++c)
            if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '.') *c = '_';
        part = data + QString("/crashes/1-a.tmp~%1~%2.part").arg(host).arg(s.process().processId());
        ASSERT_TRUE(QDir().mkpath(data + "/crashes"));
        QFile f(part);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
        f.close();
        s.Kill();
    }
    ASSERT_TRUE(QFile::exists(part));
    ServiceProcess again({}, data);
    ASSERT_TRUE(again.ok()) << again.errors().toStdString();
    EXPECT_FALSE(QFile::exists(part)) << part.toStdString();
}

TEST(ServicesWire, KillDuringWritesLosesNoAnsweredWrite) {
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    std::set<std::string> answered;
    {
        ServiceProcess s({"--dev"}, data);
        ASSERT_TRUE(s.ok()) << s.errors().toStdString();
        std::mutex mutex;
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&, w] {
                for (int i = 0; !stop; ++i) {
                    const std::string machine = std::to_string(w) + "-" + std::to_string(i);
                    const std::string body = EncryptAction(ActionJson(1, machine), kStatsKey);
                    if (Post(s.url("/action.ashx"), body) == "1") {
                        std::lock_guard lock(mutex);
                        answered.insert(machine);
                    }
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        s.Kill();  // SIGKILL in the middle of the writes
        stop = true;
        for (auto& t : writers) t.join();
    }
    ASSERT_GT(answered.size(), 5u);
    ServiceProcess again({"--dev"}, data);
    ASSERT_TRUE(again.ok()) << again.errors().toStdString();
    std::set<std::string> stored;
    for (const Json::Value& v : ParseJson(QString::fromStdString(Actions(again))))
        stored.insert(v["MachineCode"].asString());
    for (const std::string& m : answered) EXPECT_TRUE(stored.count(m)) << m;
}

}  // namespace
