// The client against a loopback server of our own: the exact requests it
// sends, every reply shape (also those kiv-services never sends), the
// fall-back transports, values too long to send, and what it logs.

#include "account/account_api.h"
#include "account_home.h"
#include "base/md5.h"
#include "base/value_store.h"
#include "test_servers.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using accounttest::AccountHome;
using kiv::CAccountApi;
using nettest::RawServer;

const std::string kThirdPartyText = "KRN@VLT&*8305196";
const std::string kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

// Answers every request with one reply, after closing the first `drop`
// connections without a word; keeps every request head.
class AccountPeer {
public:
    explicit AccountPeer(std::string body = R"({"result":1,"logout":0})", int drop = 0,
                         std::string status = "200 OK")
        : server_([this, body = std::move(body), drop, status](int fd, RawServer& s) {
              const std::string head = s.ReadHead(fd);
              std::size_t n = 0;
              {
                  std::lock_guard<std::mutex> lock(mutex_);
                  heads_.push_back(head);
                  n = heads_.size();
              }
              if (!head.empty() && n > static_cast<std::size_t>(drop))
                  RawServer::SendAll(fd, "HTTP/1.1 " + status +
                                             "\r\nContent-Length: " + std::to_string(body.size()) +
                                             "\r\nConnection: close\r\n\r\n" + body);
              ::shutdown(fd, SHUT_RDWR);
          }) {}

    QString host() const { return QString("http://127.0.0.1:%1").arg(server_.port()); }
    std::vector<std::string> heads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heads_;
    }
    int connections() const { return server_.connections(); }

private:
    std::mutex mutex_;
    std::vector<std::string> heads_;
    RawServer server_;  // last: its threads stop before the members above go
};

std::string RequestLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

// "path?a=1&b=2&s=…" from the raw and the escaped value of each parameter.
std::string Expected(
    const std::string& path,
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& params) {
    std::string signedText, query;
    for (const auto& [name, values] : params) {
        const std::string sep = signedText.empty() && query.empty() ? "" : "&";
        signedText += sep + name + "=" + values.first;
        query += sep + name + "=" + values.second;
    }
    return path + "?" + query + "&s=" + kiv::Md5Hex(signedText + accounttest::BuildSigningKey());
}

std::pair<std::string, std::string> Plain(const std::string& v) { return {v, v}; }

TEST(AccountRequests, CarryTheirParametersInOrderSignedRawAndSentEscaped) {
    AccountPeer peer;
    AccountHome home(peer.host());
    ASSERT_TRUE(kiv::ValueStore::User().WriteText("Version", "2.3.4.5"));
    ASSERT_TRUE(kiv::ValueStore::User().WriteText("AdId", "7 7&"));
    ASSERT_FALSE(accounttest::BuildSigningKey().empty());
    const std::string name = "a b&c=d+e%26";
    const std::string nameSent = "a%20b%26c%3dd%2be%2526";
    const std::string thirdMd5 = kiv::Md5Hex(kThirdPartyText);

    const struct {
        std::function<void(CAccountApi&, QString&, QString&)> call;
        std::string target;
    } cases[] = {
        {[](CAccountApi& api, QString& i, QString& m) { api.SendCaptcha("13800138000", i, m); },
         Expected("/v1.0/sendcaptcha.php", {{"by_mobile", Plain("1")},
                                            {"email", Plain("")},
                                            {"lc", Plain("zh_CN")},
                                            {"mobile", Plain("13800138000")},
                                            {"product_id", Plain("7")},
                                            {"type", Plain("3")},
                                            {"username", Plain("13800138000")},
                                            {"version", Plain("234")}})},
        {[&](CAccountApi& api, QString& i, QString& m) {
             api.RegisterAccount(QString::fromStdString(name),
                                 CAccountApi::PasswordTextFor(kiv::LOGIN_QQ), "", kiv::LOGIN_QQ, i,
                                 m);
         },
         Expected("/v1.0/register.php", {{"adid", {"7 7&", "7%207%26"}},
                                         {"lc", Plain("zh_CN")},
                                         {"partner_id", Plain("900")},
                                         {"password", Plain(thirdMd5)},
                                         {"product_id", Plain("7")},
                                         {"reg_type", Plain("2")},
                                         {"uid", Plain(accounttest::kUid)},
                                         {"username", {name, nameSent}},
                                         {"verify", Plain("")},
                                         {"version", Plain("234")}})},
        {[](CAccountApi& api, QString& i, QString& m) {
             api.RegisterAccount("13800138000", "", "042917", kiv::LOGIN_MOBILE, i, m);
         },
         Expected("/v1.0/register.php", {{"adid", {"7 7&", "7%207%26"}},
                                         {"lc", Plain("zh_CN")},
                                         {"partner_id", Plain("900")},
                                         {"password", Plain(kEmptyMd5)},
                                         {"product_id", Plain("7")},
                                         {"reg_type", Plain("1")},
                                         {"uid", Plain(accounttest::kUid)},
                                         {"username", Plain("13800138000")},
                                         {"verify", Plain("042917")},
                                         {"version", Plain("234")}})},
        {[&](CAccountApi& api, QString& i, QString& m) {
             api.GetUserInfo(QString::fromStdString(name), "", kiv::LOGIN_MOBILE, i, m);
         },
         Expected("/v1.0/getuserinfo.php", {{"lc", Plain("zh_CN")},
                                            {"password", Plain(kEmptyMd5)},
                                            {"product_id", Plain("7")},
                                            {"reg_type", Plain("1")},
                                            {"uid", Plain(accounttest::kUid)},
                                            {"username", {name, nameSent}},
                                            {"version", Plain("234")}})},
        // A typed code cannot add a parameter of its own.
        {[](CAccountApi& api, QString& i, QString& m) {
             api.RegisterAccount("13800138000", "", "1&reg_type=2", kiv::LOGIN_MOBILE, i, m);
         },
         Expected("/v1.0/register.php", {{"adid", {"7 7&", "7%207%26"}},
                                         {"lc", Plain("zh_CN")},
                                         {"partner_id", Plain("900")},
                                         {"password", Plain(kEmptyMd5)},
                                         {"product_id", Plain("7")},
                                         {"reg_type", Plain("1")},
                                         {"uid", Plain(accounttest::kUid)},
                                         {"username", Plain("13800138000")},
                                         {"verify", {"1&reg_type=2", "1%26reg_type%3d2"}},
                                         {"version", Plain("234")}})},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        CAccountApi api;
        QString info, msg;
        cases[n].call(api, info, msg);
        const auto heads = peer.heads();
        ASSERT_EQ(heads.size(), n + 1);
        EXPECT_EQ(RequestLine(heads[n]), "GET " + cases[n].target + " HTTP/1.1");
    }

    CAccountApi api;
    EXPECT_EQ(api.MakeQqLoginUrl().toStdString(),
              peer.host().toStdString() +
                  Expected("/v1.0/login_authorized/qq/login.php", {{"lc", Plain("zh_CN")},
                                                                   {"product_id", Plain("7")},
                                                                   {"version", Plain("234")}}));
    EXPECT_EQ(peer.connections(), static_cast<int>(std::size(cases)));  // the page is not fetched
}

TEST(AccountReplies, ReadAsEachOperationReadsThem) {
    enum Op { Send, Register, Info };
    const struct {
        Op op;
        std::string body;
        bool ok;
        const char* errInfo;
        const char* errMsg;
    } cases[] = {
        {Info, "[]", false, "ErrNetworkLost", "keep"},
        {Info, "<html><body>502 Bad Gateway</body></html>", false, "ErrNetworkLost", "keep"},
        {Register, "{garbage", false, "ErrNetworkLost", "keep"},
        {Info, R"({"result":1,)", false, "ErrNetworkLost", "keep"},
        {Info, R"({"result":2,"errInfo":"Odd","errMsg":"two"})", false, "Odd", "two"},
        {Send, R"({"result":2})", true, "keep", "keep"},
        {Register, R"({"result":2})", true, "keep", "keep"},
        {Send, R"({"result":0,"errInfo":"CodeTooFrequent","errMsg":"请稍后"})", false,
         "CodeTooFrequent", "请稍后"},
        {Register, R"({"errInfo":"X"})", false, "X", ""},
        {Info, R"({"result":1,"logout":1,"errInfo":"a","errMsg":"b"})", false, "ForceLogout",
         "keep"},
        {Info, R"({"result":1,"logout":0})", true, "keep", "keep"},
        {Info, R"({"result":1})", true, "keep", "keep"},
        {Info, "{\"result\":1, /* comment */ \"logout\":2}", true, "keep", "keep"},
        // Members of the wrong type count as missing, never as a crash.
        {Info, R"({"result":"1","errInfo":[1],"errMsg":{"a":1}})", false, "", ""},
        {Send, R"({"result":[1],"errInfo":5})", false, "5", ""},
    };
    for (const auto& c : cases) {
        AccountPeer peer(c.body, 0, "200 OK");
        AccountHome home(peer.host());
        CAccountApi api;
        QString info = "keep", msg = "keep";
        bool ok = false;
        switch (c.op) {
            case Send:
                ok = api.SendCaptcha("13800138000", info, msg);
                break;
            case Register:
                ok = api.RegisterAccount("13800138000", "", "123456", kiv::LOGIN_MOBILE, info, msg);
                break;
            case Info:
                ok = api.GetUserInfo("13800138000", "", kiv::LOGIN_MOBILE, info, msg);
                break;
        }
        EXPECT_EQ(ok, c.ok) << c.body;
        EXPECT_EQ(info, QString::fromUtf8(c.errInfo)) << c.body;
        EXPECT_EQ(msg, QString::fromUtf8(c.errMsg)) << c.body;
        EXPECT_EQ(peer.connections(), 1) << c.body;  // what libcurl got is final
    }
}

TEST(AccountFetch, CurlWithTheBasicAuthPairThenTheSocketThenThePlainGet) {
    const QByteArray pairs[] = {"", "[Secrets]\nBasicAuth=u:p:q\n"};
    const QByteArray authOf[] = {"Basic " + QByteArray("akin:lark").toBase64(),
                                 "Basic " + QByteArray("u:p:q").toBase64()};
    for (int p = 0; p < 2; ++p) {
        // dropped: connections closed without a reply before the one that answers.
        for (int dropped = 0; dropped <= 4; ++dropped) {
            AccountPeer peer(R"({"result":1,"logout":0})", dropped);
            AccountHome home(peer.host(), pairs[p]);
            CAccountApi api;
            QString info = "keep", msg = "keep";
            // libcurl, the socket, then the plain GET with its retry without a proxy.
            const bool answered = dropped < 4;
            EXPECT_EQ(api.GetUserInfo("13800138000", "", kiv::LOGIN_MOBILE, info, msg), answered)
                << dropped;
            EXPECT_EQ(info, answered ? "keep" : "ErrNetworkLost");
            EXPECT_EQ(msg, "keep");
            auto heads = peer.heads();
            if (!answered) {
                // Then one bare connection asks whether anything listens
                // there (it does: a lost network, not a service that is down).
                // The peer reads it on a thread of its own.
                for (int waited = 0; heads.size() < 5 && waited < 200; ++waited) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    heads = peer.heads();
                }
                ASSERT_EQ(heads.size(), 5u);
                EXPECT_TRUE(heads.back().empty());
                heads.pop_back();
            }
            ASSERT_EQ(heads.size(), static_cast<std::size_t>(answered ? dropped + 1 : 4));
            const std::string line = RequestLine(heads[0]);
            for (const std::string& head : heads) EXPECT_EQ(RequestLine(head), line);
            EXPECT_NE(heads[0].find("\r\nAuthorization: " + authOf[p].toStdString() + "\r\n"),
                      std::string::npos)
                << heads[0];
            if (heads.size() > 1) {
                // The socket's own request: no credentials, its own host line.
                EXPECT_EQ(heads[1].find("Authorization"), std::string::npos);
                EXPECT_NE(heads[1].find("\r\nHOST:" + peer.host().mid(7).toStdString() + "\r\n"),
                          std::string::npos)
                    << heads[1];
            }
        }
    }
}

TEST(AccountRequests, ValuesTooLongToSendFailBeforeAnyRequest) {
    enum Op { Send, Register, Info };
    const struct {
        Op op;
        QString value;  // the mobile number, user name or stored AdId
        bool sent;
    } cases[] = {
        {Info, QString(1023, 'a'), true},     {Info, QString(1024, 'a'), false},
        {Info, QString(342, '&'), false},     {Register, QString(341, '&'), true},
        {Register, QString(342, '&'), false}, {Send, QString(1024, '1'), false},
    };
    for (const auto& c : cases) {
        for (const bool inAdId : {false, true}) {
            if (inAdId && c.op != Register) continue;
            AccountPeer peer;
            AccountHome home(peer.host());
            if (inAdId) {
                ASSERT_TRUE(kiv::ValueStore::User().WriteText("AdId", c.value));
            }
            const QString name = inAdId ? QString("13800138000") : c.value;
            CAccountApi api;
            QString info = "keep", msg = "keep";
            bool ok = false;
            switch (c.op) {
                case Send:
                    ok = api.SendCaptcha(name, info, msg);
                    break;
                case Register:
                    ok = api.RegisterAccount(name, "", "123456", kiv::LOGIN_MOBILE, info, msg);
                    break;
                case Info:
                    ok = api.GetUserInfo(name, "", kiv::LOGIN_MOBILE, info, msg);
                    break;
            }
            EXPECT_EQ(ok, c.sent) << c.value.size() << " adid " << inAdId;
            EXPECT_EQ(info, c.sent ? "keep" : "AccountTooLong");
            EXPECT_EQ(msg, "keep");
            EXPECT_EQ(peer.connections(), c.sent ? 1 : 0);
        }
    }
}

QMutex logMutex;
QStringList logged;

void Collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&logMutex);
    logged << message;
}

TEST(AccountRequests, FailuresAreLoggedByPathNeverByAddress) {
    AccountPeer garbage("{garbage");
    AccountPeer refusing(R"({"result":0,"errInfo":"No","errMsg":"no"})");
    AccountPeer silent("", 5);
    const QtMessageHandler previous = qInstallMessageHandler(Collect);
    for (AccountPeer* peer : {&garbage, &refusing, &silent}) {
        AccountHome home(peer->host());
        CAccountApi api;
        QString info, msg;
        EXPECT_FALSE(
            api.RegisterAccount("13800138000", "", "531086", kiv::LOGIN_MOBILE, info, msg));
        EXPECT_FALSE(api.GetUserInfo("13800138000", "", kiv::LOGIN_MOBILE, info, msg));
    }
    qInstallMessageHandler(previous);
    QMutexLocker lock(&logMutex);
    EXPECT_TRUE(logged.filter("/v1.0/register.php").size() >= 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.filter("/v1.0/getuserinfo.php").size() >= 2);
    for (const QString& line : logged) {
        for (const char* secret : {"?", "531086", kEmptyMd5.c_str(), "s=", "uid="})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// The login dialog asks from a worker thread while the window thread goes on
// reading the same settings, text table and values.
TEST(AccountThreads, WorkersBesideTheWindowThreadSendTheSameRequest) {
    AccountPeer peer;
    AccountHome home(peer.host());
    // No stored identifier: the first calls work it out and keep it.
    ASSERT_TRUE(kiv::ValueStore::User().DeleteValue("uid"));
    constexpr int kWorkers = 3;
    bool results[kWorkers] = {};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&results, i] {
            CAccountApi api;
            QString info, msg;
            results[i] = api.GetUserInfo("13800138000", "", kiv::LOGIN_MOBILE, info, msg);
        });
    }
    CAccountApi api;
    QStringList qqUrls;
    for (int i = 0; i < 20; ++i) qqUrls << api.MakeQqLoginUrl();
    for (std::thread& t : workers) t.join();
    for (bool r : results) EXPECT_TRUE(r);
    const QString uid = kiv::ValueStore::User().ReadText("uid");
    EXPECT_EQ(uid.size(), 16);
    const auto heads = peer.heads();
    ASSERT_EQ(heads.size(), static_cast<std::size_t>(kWorkers));
    for (const std::string& head : heads) EXPECT_EQ(RequestLine(head), RequestLine(heads[0]));
    EXPECT_NE(heads[0].find("&uid=" + uid.toStdString() + "&"), std::string::npos) << heads[0];
    qqUrls.removeDuplicates();
    EXPECT_EQ(qqUrls.size(), 1);
}

}  // namespace
