// The login dialog's steps without a window or a service: what is refused
// before any request, the count-down text, and the head picture that only
// replaces the old one when a whole picture arrived.

#include "account/head_picture.h"
#include "account/login_flow.h"
#include "test_servers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Writes down what the steps ask of the dialog.
struct RecordingView : kiv::LoginView {
    QStringList said;
    void ShowLoginError(const QString& keyOrText) override { said << "error " + keyOrText; }
    void FocusMobile() override { said << "focus"; }
    void CodeSent() override { said << "sent"; }
    void SetBusy(bool busy) override { said << (busy ? "busy" : "idle"); }
    void ShowFreshQrCode() override { said << "fresh qr"; }
    void LoginConfirmed(const kiv::LoginAccount& a) override { said << "confirmed " + a.account; }
};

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

QByteArray Png() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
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

}  // namespace
