// The login dialog's steps without a window or a service: what is refused
// before any request, the count-down text, and the head picture that only
// replaces the old one when a whole picture arrived.

#include "account/head_picture.h"
#include "account/login_flow.h"
#include "account_home.h"
#include "base/thread_reaper.h"
#include "test_servers.h"
#include "tests/support/run_until.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Writes down what the steps ask of the dialog, and whether every call
// came on the window thread.
struct RecordingView : kiv::LoginView {
    QStringList said;
    kiv::LoginAccount confirmed;
    bool offThread = false;
    void Note(const QString& what) {
        offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        said << what;
    }
    void ShowLoginError(const QString& keyOrText) override { Note("error " + keyOrText); }
    void FocusMobile() override { Note("focus"); }
    void CodeSent() override { Note("sent"); }
    void SetBusy(bool busy) override { Note(busy ? "busy" : "idle"); }
    void ShowFreshQrCode() override { Note("fresh qr"); }
    void LoginConfirmed(const kiv::LoginAccount& a) override {
        confirmed = a;
        Note("confirmed " + a.account);
    }
};

using kivtest::RunUntil;

class LoginSteps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "login_steps_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Before the program's end takes the library state the application needs.
    static void TearDownTestSuite() { app_.reset(); }
    QTemporaryDir dir_;
    RecordingView view_;
    static std::unique_ptr<QCoreApplication> app_;
};
std::unique_ptr<QCoreApplication> LoginSteps::app_;

TEST_F(LoginSteps, WhatIsRefusedBeforeAnyRequest) {
    const struct {
        const char* send;  // number at the send button; null: no send pressed
        const char* typed;
        const char* code;
        QStringList said;
    } cases[] = {
        {"1380000000", "1380000000", nullptr, {"error InvalidMobile", "focus"}},
        {"", "", nullptr, {"error InvalidMobile", "focus"}},
        {nullptr, "13800000000", "", {"error VerifyCodeIsEmpty"}},
        {nullptr, "13800000000", "123456", {"error VerifyCodeIsError"}},
        {nullptr, "1380000000", "123456", {"error InvalidMobile", "focus"}},
    };
    for (const auto& c : cases) {
        RecordingView view;
        kiv::LoginFlow flow(view, dir_.path());
        if (c.send) flow.SendCode(QString::fromLatin1(c.send));
        if (c.code) flow.MobileLogin(QString::fromLatin1(c.typed), QString::fromLatin1(c.code));
        EXPECT_EQ(view.said, c.said) << (c.send ? c.send : "-") << " " << c.typed;
        EXPECT_FALSE(flow.busy());
    }
    // A refused send still counts as the number to log in with.
    kiv::LoginFlow flow(view_, dir_.path());
    flow.SendCode(QStringLiteral("1380000000"));
    EXPECT_EQ(flow.sentMobile(), "1380000000");
}

TEST_F(LoginSteps, APagesResultIsReadBeforeAnyRequest) {
    const struct {
        const char* json;
        int type;
        QStringList said;
    } cases[] = {
        {"", kiv::LOGIN_WECHAT, {}},
        {"[1]", kiv::LOGIN_WECHAT, {}},
        {"{not json", kiv::LOGIN_WECHAT, {}},
        {R"({"result":0,"unionid":"u"})", kiv::LOGIN_WECHAT, {"error AuthorizationFailed"}},
        {R"({"result":1})", kiv::LOGIN_WECHAT, {"error AuthorizationFailed"}},
        // An openid does not make a WeChat login, nor a unionid a QQ one.
        {R"({"result":1,"openid":"o"})", kiv::LOGIN_WECHAT, {"error AuthorizationFailed"}},
        {R"({"result":1,"unionid":"u"})", kiv::LOGIN_QQ, {"error AuthorizationFailed"}},
    };
    for (const auto& c : cases) {
        RecordingView view;
        kiv::LoginFlow flow(view, dir_.path());
        EXPECT_FALSE(flow.ExternalAccount(QString::fromUtf8(c.json), c.type)) << c.json;
        EXPECT_EQ(view.said, c.said) << c.json;
    }
}

TEST(LoginCountdown, OnlyTheFirstNumberPlaceIsFilled) {
    EXPECT_EQ(kiv::CountdownText(QStringLiteral("%d秒后重新获取"), 120), "120秒后重新获取");
    EXPECT_EQ(kiv::CountdownText(QStringLiteral("还有%d秒 (%d%%) %s"), 7), "还有7秒 (%d%%) %s");
    EXPECT_EQ(kiv::CountdownText(QStringLiteral("请稍候"), 7), "请稍候");
}

// ---------------------------------------------------------------- the head picture

QByteArray Png(Qt::GlobalColor colour = Qt::red) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST_F(LoginSteps, OnlyAWholePictureReplacesTheOldOne) {
    const QByteArray png = Png();
    nettest::HttpServer server;
    server.server().Get("/head.png", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(png.toStdString(), "image/png");
    });
    server.server().Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>not a picture</html>", "text/html");
    });
    server.server().Get("/gone.png",
                        [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.Start();
    const QString folder = dir_.path();
    const QString head = folder + "/head";
    auto keepOld = [&] {
        QFile old(head);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old");
    };

    const struct {
        QString url;
        std::uint64_t cap;
    } refused[] = {
        {server.qurl("/page.html"), kiv::kHeadPictureMaxBytes},
        {server.qurl("/gone.png"), kiv::kHeadPictureMaxBytes},
        {server.qurl("/head.png"), static_cast<std::uint64_t>(png.size() - 1)},
        {"file://" + head, kiv::kHeadPictureMaxBytes},
        {"ftp://127.0.0.1/head.png", kiv::kHeadPictureMaxBytes},
        {"", kiv::kHeadPictureMaxBytes},
    };
    for (const auto& r : refused) {
        keepOld();
        EXPECT_TRUE(kiv::DownloadHeadPicture(r.url, folder, r.cap).isEmpty())
            << r.url.toStdString();
        EXPECT_EQ(Read(head), "old") << r.url.toStdString();
        // Nothing of the try is left beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"head"}) << r.url.toStdString();
    }

    const QString downloaded = kiv::DownloadHeadPicture(server.qurl("/head.png"), folder);
    ASSERT_FALSE(downloaded.isEmpty());
    EXPECT_EQ(Read(head), "old");  // not yet in place
    EXPECT_EQ(kiv::InstallHeadPicture(downloaded, folder), head);
    EXPECT_EQ(Read(head), png);
    EXPECT_FALSE(QFile::exists(downloaded));
}

// ---------------------------------------------------------------- requests on the worker

// An account service of the test's own: a number ending in 1 is refused at
// register, the confirmation takes as long as the test says.
class FakeAccountService {
public:
    explicit FakeAccountService(QByteArray png) : png_(std::move(png)) {
        httplib::Server& s = server_.server();
        const auto reply = [](httplib::Response& res, const char* json) {
            res.set_content(json, "application/json");
        };
        s.Get("/v1.0/sendcaptcha.php", [reply](const httplib::Request&, httplib::Response& res) {
            reply(res, R"({"errInfo":"","errMsg":"","result":1})");
        });
        s.Get("/v1.0/register.php", [reply](const httplib::Request& req, httplib::Response& res) {
            const std::string user = req.get_param_value("username");
            if (!user.empty() && user.back() == '1')
                reply(res, R"({"errInfo":"VerifyCodeIsError","errMsg":"wrong code","result":0})");
            else
                reply(res, R"({"errInfo":"","errMsg":"","result":1})");
        });
        s.Get("/v1.0/getuserinfo.php",
              [this, reply](const httplib::Request&, httplib::Response& res) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                  ++confirmations;
                  reply(res, R"({"errInfo":"","errMsg":"","logout":0,"result":1})");
              });
        s.Get("/head.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(png_.toStdString(), "image/png");
        });
        s.Get("/other.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Png(Qt::blue).toStdString(), "image/png");
        });
        server_.Start();
    }
    QString url(const std::string& path) const { return server_.qurl(path); }
    std::atomic<int> delayMs{0};
    std::atomic<int> confirmations{0};

private:
    QByteArray png_;
    nettest::HttpServer server_;
};

TEST_F(LoginSteps, AnswersComeBackOnTheWindowThreadAndOnlyAConfirmedAccountCounts) {
    const QByteArray png = Png();
    FakeAccountService service(png);
    accounttest::AccountHome home(service.url(""));
    const QString folder = dir_.path();

    {  // a code, then a login with the number it went to
        RecordingView view;
        kiv::LoginFlow flow(view, folder);
        flow.SendCode(QStringLiteral("13800000000"));
        EXPECT_TRUE(flow.busy());
        ASSERT_TRUE(RunUntil([&] { return !flow.busy(); }));
        flow.MobileLogin(QStringLiteral("13900000000"), QStringLiteral("123456"));
        ASSERT_TRUE(RunUntil([&] { return !flow.busy(); }));
        EXPECT_EQ(view.said,
                  (QStringList{"busy", "idle", "sent", "busy", "idle", "confirmed 13800000000"}));
        EXPECT_EQ(view.confirmed.nickname, "13800000000");
        EXPECT_EQ(view.confirmed.loginType, kiv::LOGIN_MOBILE);
        EXPECT_TRUE(view.confirmed.headPicture.isEmpty());
        EXPECT_FALSE(view.offThread);
    }
    {  // refused at register: the service's message, and a WeChat code is spent
        RecordingView view;
        kiv::LoginFlow flow(view, folder);
        EXPECT_TRUE(flow.ExternalAccount(R"({"result":1,"unionid":"u1","nickname":"n"})",
                                         kiv::LOGIN_WECHAT));
        ASSERT_TRUE(RunUntil([&] { return !flow.busy(); }));
        EXPECT_EQ(view.said, (QStringList{"busy", "idle", "error wrong code", "fresh qr"}));
    }
    {  // a QQ login with its head picture, which takes the old one's place
        RecordingView view;
        kiv::LoginFlow flow(view, folder);
        const QString json =
            QStringLiteral(R"({"result":1,"openid":"o2","nickname":"企鹅","headurl":"%1"})")
                .arg(service.url("/head.png"));
        EXPECT_TRUE(flow.ExternalAccount(json, kiv::LOGIN_QQ));
        // One login at a time.
        EXPECT_FALSE(flow.ExternalAccount(json, kiv::LOGIN_QQ));
        ASSERT_TRUE(RunUntil([&] { return !flow.busy(); }));
        EXPECT_EQ(view.said, (QStringList{"busy", "idle", "confirmed o2"}));
        EXPECT_EQ(view.confirmed.nickname, "企鹅");
        EXPECT_EQ(view.confirmed.loginType, kiv::LOGIN_QQ);
        EXPECT_EQ(view.confirmed.headPicture, folder + "/head");
        EXPECT_EQ(Read(folder + "/head"), png);
        EXPECT_FALSE(view.offThread);
    }
    {  // the dialog goes while the service confirms: nothing reaches it
        const int before = service.confirmations;
        service.delayMs = 1500;
        RecordingView view;
        auto flow = std::make_unique<kiv::LoginFlow>(view, folder);
        const QString json =
            QStringLiteral(R"({"result":1,"unionid":"u4","nickname":"n","headurl":"%1"})")
                .arg(service.url("/other.png"));
        EXPECT_TRUE(flow->ExternalAccount(json, kiv::LOGIN_WECHAT));
        flow.reset();
        EXPECT_TRUE(RunUntil([&] { return service.confirmations == before + 1; }));
        EXPECT_TRUE(kiv::JoinAdoptedThreads(10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(view.said, QStringList{"busy"});
        // Its picture never took the old one's place, and nothing was left.
        EXPECT_EQ(Read(folder + "/head"), png);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"head"});
    }
}

}  // namespace
