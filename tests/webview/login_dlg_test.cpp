// The login dialog as a new user meets it, with the real web engine, the
// real main window and the reference services on 127.0.0.1: a text-message
// code, WeChat by the QR page's local confirmation and QQ by its consent
// page in the browser window each end with the caption showing who logged
// in. Refusals, a service that is down, a forced logout, a dialog closed
// while the service confirms and a head picture that never arrives leave
// nobody logged in, or the old picture in place.

#include "account/account_api.h"
#include "base/app_globals.h"
#include "base/text_table.h"
#include "base/thread_reaper.h"
#include "base/value_store.h"
#include "mainwnd/new_reg_dlg.h"
#include "net/transport.h"
#include "page_server.h"
#include "test_servers.h"
#include "tests/mainwnd/window_harness.h"
#include "tests/services/service_process.h"
#include "ui/engine/ui_engine.h"
#include "ui/web_browser_dlg.h"
#include "ui/web_engine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kiv::CNewRegDlg;
using mwtest::RunUntil;

constexpr char kHtml[] = "text/html; charset=utf-8";

// ---------------------------------------------------------------- driving the dialogs

// The login dialog when it is the window in front (no message over it).
CNewRegDlg* LoginInFront() { return dynamic_cast<CNewRegDlg*>(kiv::CWindowWnd::GetModalWindow()); }

// Runs named steps one after another, each every 20 ms until it says it is
// done, while the dialogs run their modal loops. After 60 s every open
// dialog is closed, so a failure never hangs the test.
class Steps {
public:
    using Step = std::pair<std::string, std::function<bool()>>;
    explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(20);
    }
    bool done() const { return next_ >= steps_.size(); }
    bool timedOut() const { return timedOut_; }
    // The step that did not finish, for failure messages.
    std::string stuckAt() const { return done() ? std::string("-") : steps_[next_].first; }

private:
    void Tick() {
        if (++ticks_ > 3000) {
            if (!timedOut_) std::cerr << "steps stuck at: " << stuckAt() << "\n";
            timedOut_ = true;
            // Once a second: a close takes its time to fade out.
            if (ticks_ % 50 == 0)
                if (kiv::CWindowWnd* open = kiv::CWindowWnd::GetModalWindow()) open->Close(1);
            return;
        }
        if (!done() && steps_[next_].second()) ++next_;
    }
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
    int ticks_ = 0;
    bool timedOut_ = false;
};

void Press(kiv::CWindowWnd* wnd, const char* name) {
    auto* impl = dynamic_cast<kiv::WindowImplBase*>(wnd);
    auto* button = impl ? impl->FindControl<kiv::CButtonUI>(QString::fromLatin1(name)) : nullptr;
    ASSERT_NE(button, nullptr) << name;
    button->Activate();
}

void SetText(CNewRegDlg* dlg, const char* name, const QString& text) {
    kiv::CControlUI* control = dlg->FindControl(QString::fromLatin1(name));
    ASSERT_NE(control, nullptr) << name;
    control->SetText(text);
}

QString TextOf(CNewRegDlg* dlg, const char* name) {
    kiv::CControlUI* control = dlg->FindControl(QString::fromLatin1(name));
    return control ? control->GetText() : QString();
}

bool EnabledOf(CNewRegDlg* dlg, const char* name) {
    kiv::CControlUI* control = dlg->FindControl(QString::fromLatin1(name));
    return control && control->IsEnabled();
}

int PageOf(kiv::WindowImplBase* dlg, const char* tab) {
    auto* layout = dlg->FindControl<kiv::CTabLayoutUI>(QString::fromLatin1(tab));
    return layout ? layout->GetCurSel() : -1;
}

// The page in a window's web slot "ie" has loaded.
kiv::IWebView* LoadedView(kiv::WindowImplBase* dlg) {
    auto* web = dlg ? dlg->FindControl<kiv::CWkeWebkitUI>(QStringLiteral("ie")) : nullptr;
    kiv::IWebView* view = web ? web->GetWebView() : nullptr;
    return view && !view->Url().isEmpty() ? view : nullptr;
}

// A script that does its part once per page, as a user would: a second
// click on a form that is already going would spend its token twice.
QString Once(const QString& body) {
    return QStringLiteral("if (!window.kivTestDone) { %1 }").arg(body);
}

// Clicks "在本机确认" on the QR page.
QString ConfirmLocally() {
    return Once(
        QStringLiteral("var a = document.querySelector('a[href*=\"confirm\"]');"
                       "if (a) { window.kivTestDone = 1; a.click(); }"));
}

// Consents with the nickname on a consent page.
QString Consent(const QString& nickname) {
    return Once(QStringLiteral("var n = document.querySelector('input[name=nickname]');"
                               "var b = document.querySelector('button[value=allow]');"
                               "if (n && b) { window.kivTestDone = 1; n.value = '%1'; b.click(); }")
                    .arg(nickname));
}

// ---------------------------------------------------------------- the user's side

QString DevCode(const servicestest::ServiceProcess& service, const QString& mobile) {
    const QString reply =
        kiv::CurlGetText(service.url("/dev/sms?mobile=" + mobile.toStdString()), true);
    return QJsonDocument::fromJson(reply.toUtf8()).object().value("code").toString();
}

// A WeChat account the service issued, as the phone would confirm it.
QString IssuedUnionid(const servicestest::ServiceProcess& service) {
    const QString qr = kiv::CurlGetText(service.url("/login_official/login_qr.html"), true);
    const auto ticket = QRegularExpression("confirm\\?ticket=([0-9a-f]+)").match(qr);
    if (!ticket.hasMatch()) return {};
    const QString confirm = kiv::CurlGetText(
        service.url("/login_official/confirm?ticket=" + ticket.captured(1).toStdString()), true);
    const auto token = QRegularExpression("name=\"token\" value=\"([0-9a-f]+)\"").match(confirm);
    if (!token.hasMatch()) return {};
    const std::string body =
        "token=" + token.captured(1).toStdString() + "&nickname=wx&answer=allow";
    QString page;
    kiv::PostText(service.url("/login_official/confirm"), body.data(), body.size(), &page, true);
    const auto json = QRegularExpression("kivHandOver\\((\\{.*\\})\\);").match(page);
    if (!json.hasMatch()) return {};
    return QJsonDocument::fromJson(json.captured(1).toUtf8()).object().value("unionid").toString();
}

// A QR page of the test's own: its first load hands the given result to the
// program, later loads show a plain page. With a delay, it also answers the
// account requests, the confirmation only after that delay.
class FakeLoginSite {
public:
    FakeLoginSite(QString result, std::chrono::milliseconds confirmDelay = {})
        : result_(std::move(result)), delay_(confirmDelay) {
        httplib::Server& s = server_.server();
        s.Get("/login_official/login_qr.html",
              [this](const httplib::Request&, httplib::Response& res) {
                  std::string script;
                  if (loads_++ == 0 && !result_.isEmpty()) {
                      // The text as a string literal: the first element of a JSON array.
                      script = "kivHost.postMessage(" +
                               QJsonDocument(QJsonArray{result_})
                                   .toJson(QJsonDocument::Compact)
                                   .toStdString() +
                               "[0]);";
                  }
                  res.set_content(
                      "<!doctype html><html><head><meta charset='utf-8'></head>"
                      "<body><p>QR</p><script>" +
                          script + "</script></body></html>",
                      kHtml);
              });
        s.Get("/v1.0/register.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"errInfo":"","errMsg":"","result":1})", "application/json");
        });
        s.Get("/v1.0/getuserinfo.php", [this](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(delay_);
            ++confirmations_;
            res.set_content(R"({"errInfo":"","errMsg":"","logout":0,"result":1})",
                            "application/json");
        });
        s.Get("/missing.png", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no picture", "text/plain");
        });
        server_.Start();
    }
    int port() const { return server_.port(); }
    QString url(const std::string& path) const { return server_.qurl(path); }
    int loads() const { return loads_; }
    int confirmations() const { return confirmations_; }

private:
    nettest::HttpServer server_;
    QString result_;
    std::chrono::milliseconds delay_;
    std::atomic<int> loads_{0};
    std::atomic<int> confirmations_{0};
};

// ---------------------------------------------------------------- the fixture

class LoginDialog : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApp();
        kiv::SetWebViewPluginFolderOverride(qEnvironmentVariable("KIV_APP_BIN_DIR"));
        ASSERT_TRUE(kiv::CAppGlobals::Instance().account().isEmpty());
    }

    // Points the account service, or the QR page, at a port.
    static void Serve(const char* key, int port) {
        webtest::AllowServiceHost(QString::fromLatin1(key), port);
    }

    // kiv-services in developer mode as the account service and, unless the
    // test serves a QR page of its own, as the QR page's site.
    void StartService(bool qrPage = true) {
        service_.emplace(QStringList{QStringLiteral("--dev")});
        ASSERT_TRUE(service_->ok()) << service_->errors().toStdString();
        Serve("Account", service_->port());
        if (qrPage) Serve("QrLogin", service_->port());
    }

    // Clicks "btnLogin" in the window once the loop runs and runs everything
    // until the steps are done and no dialog is open.
    static ::testing::AssertionResult Login(mwtest::WindowUnderTest& w, Steps& steps) {
        QTimer::singleShot(0, [&w] { mwtest::Click(w.window(), QStringLiteral("btnLogin")); });
        const bool ended = RunUntil(
            [&] {
                return (steps.done() || steps.timedOut()) && !kiv::CWindowWnd::GetModalWindow();
            },
            70000);
        if (!ended || steps.timedOut())
            return ::testing::AssertionFailure() << "the steps stopped at: " << steps.stuckAt();
        return ::testing::AssertionSuccess();
    }

    // What the caption and the stores say after a login.
    static void ExpectLoggedIn(mwtest::WindowUnderTest& w, const QString& account,
                               const QString& nickname, int type, const char* icon) {
        const kiv::CAppGlobals& g = kiv::CAppGlobals::Instance();
        EXPECT_EQ(g.account(), account);
        EXPECT_EQ(g.nickName(), nickname);
        EXPECT_EQ(g.loginType(), type);
        const kiv::ValueStore& store = kiv::ValueStore::User();
        EXPECT_EQ(store.ReadText(kiv::kValueAccount), account);
        EXPECT_EQ(store.ReadText(kiv::kValueNickName), nickname);
        std::uint32_t storedType = 0;
        EXPECT_TRUE(store.ReadDword(kiv::kValueLoginType, storedType));
        EXPECT_EQ(storedType, static_cast<std::uint32_t>(type));
        auto* shown = dynamic_cast<kiv::CButtonUI*>(mwtest::Control(w.window(), "userNickname"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetText(), nickname);
        EXPECT_TRUE(shown->GetNormalImage().contains(QLatin1String(icon)))
            << shown->GetNormalImage().toStdString();
        EXPECT_EQ(PageOf(w.window(), "tabUser"), 1);
    }

    static void ExpectNobodyLoggedIn(mwtest::WindowUnderTest& w) {
        EXPECT_TRUE(kiv::CAppGlobals::Instance().account().isEmpty());
        EXPECT_TRUE(kiv::ValueStore::User().ReadText(kiv::kValueAccount).isEmpty());
        EXPECT_EQ(PageOf(w.window(), "tabUser"), 0);
    }

    static QString HeadPath() { return kiv::AppPathJoin(QStringLiteral("head")); }

    std::optional<servicestest::ServiceProcess> service_;

    static bool IsPng(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
    }
};

// ---------------------------------------------------------------- the three ways in

TEST_F(LoginDialog, MobileLoginWithTheCodeFromTheServicesTextMessages) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    mwtest::WindowUnderTest w({}, true);
    mwtest::MessageAnswerer answers;

    const QString mobile = QStringLiteral("13800000000");
    QString code, countdown;
    bool qrFirst = false;
    Steps steps({
        {"the dialog opens on the QR page",
         [&] {
             CNewRegDlg* d = LoginInFront();
             if (!d) return false;
             qrFirst = PageOf(d, "tabStep") == CNewRegDlg::kPageQr;
             Press(d, "toVerifyCode");
             return true;
         }},
        {"a code is asked for",
         [&] {
             CNewRegDlg* d = LoginInFront();
             SetText(d, "userMobile", mobile);
             Press(d, "btnSendVeryfyCode");
             return true;
         }},
        {"the send button counts down",
         [&] {
             CNewRegDlg* d = LoginInFront();
             if (!d || EnabledOf(d, "btnSendVeryfyCode")) return false;
             countdown = TextOf(d, "btnSendVeryfyCode");
             return countdown.contains(QStringLiteral("秒"));
         }},
        {"the code arrives",
         [&] {
             code = DevCode(*service_, mobile);
             return !code.isEmpty();
         }},
        {"the login",
         [&] {
             CNewRegDlg* d = LoginInFront();
             // Changing the number after the send logs in with the sent one.
             SetText(d, "userMobile", QStringLiteral("13900000000"));
             SetText(d, "verifyCode", code);
             Press(d, "btnMobileLogin");
             return true;
         }},
    });
    ASSERT_TRUE(Login(w, steps));
    EXPECT_TRUE(qrFirst);
    EXPECT_EQ(countdown, kiv::CountdownText(kiv::GetText("CpatchaValidTime"), 120));
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, mwtest::MessageText("LoginSuccess"));
    ExpectLoggedIn(w, mobile, mobile, kiv::LOGIN_MOBILE, "pic_login_tel");
    // No head picture came with it.
    EXPECT_TRUE(kiv::ValueStore::User().ReadText(kiv::kValueHeadImage).isEmpty());
}

TEST_F(LoginDialog, WechatByTheQrPagesLocalConfirmation) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    mwtest::WindowUnderTest w({}, true);
    mwtest::MessageAnswerer answers;

    Steps steps({
        {"the QR page shows",
         [&] {
             CNewRegDlg* d = LoginInFront();
             auto* web = d ? d->FindControl<kiv::CWkeWebkitUI>(QStringLiteral("ie")) : nullptr;
             return web && web->IsVisible() && LoadedView(d);
         }},
        {"在本机确认, then consent",
         [&] {
             CNewRegDlg* d = LoginInFront();
             if (!d) return !kiv::CWindowWnd::GetModalWindow();
             kiv::IWebView* view = LoadedView(d);
             if (!view) return false;
             view->RunScript(view->Url().contains(QLatin1String("confirm"))
                                 ? Consent(QStringLiteral("小微"))
                                 : ConfirmLocally());
             return false;
         }},
    });
    ASSERT_TRUE(Login(w, steps));
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, mwtest::MessageText("LoginSuccess"));
    const QString unionid = kiv::CAppGlobals::Instance().account();
    EXPECT_EQ(unionid.size(), 32);
    ExpectLoggedIn(w, unionid, QStringLiteral("小微"), kiv::LOGIN_WECHAT, "pic_login_wechat");
    // The head picture the service drew came down and is remembered.
    EXPECT_TRUE(IsPng(HeadPath()));
    EXPECT_EQ(kiv::ValueStore::User().ReadText(kiv::kValueHeadImage), HeadPath());
    EXPECT_EQ(QDir(kiv::CAppGlobals::Instance().dataFolder())
                  .entryList({QStringLiteral("head-*")}, QDir::Files)
                  .size(),
              0);
}

TEST_F(LoginDialog, QqByTheConsentPageInTheBrowserWindow) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    mwtest::WindowUnderTest w({}, true);
    mwtest::MessageAnswerer answers;

    QString windowText, caption;
    bool browserSeen = false;
    Steps steps({
        {"the QQ button",
         [&] {
             CNewRegDlg* d = LoginInFront();
             if (!d) return false;
             QTimer::singleShot(0, [] {
                 if (CNewRegDlg* d = LoginInFront()) Press(d, "btnQQ");
             });
             return true;
         }},
        {"consent in the browser window",
         [&] {
             auto* browser = dynamic_cast<kiv::CWebBrowserDlg*>(kiv::CWindowWnd::GetModalWindow());
             if (!browser) return browserSeen && !kiv::CWindowWnd::GetModalWindow();
             if (!browserSeen) {
                 browserSeen = true;
                 windowText = browser->GetHWND()->windowTitle();
                 caption = browser->FindControl(QStringLiteral("caption"))->GetText();
             }
             if (kiv::IWebView* view = LoadedView(browser))
                 view->RunScript(Consent(QStringLiteral("企鹅")));
             return false;
         }},
    });
    ASSERT_TRUE(Login(w, steps));
    EXPECT_EQ(windowText, "QQ");
    EXPECT_EQ(caption, kiv::GetText("QQLogin"));
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, mwtest::MessageText("LoginSuccess"));
    const QString openid = kiv::CAppGlobals::Instance().account();
    EXPECT_EQ(openid.size(), 32);
    ExpectLoggedIn(w, openid, QStringLiteral("企鹅"), kiv::LOGIN_QQ, "pic_login_qq");
    EXPECT_TRUE(IsPng(HeadPath()));
}

// ---------------------------------------------------------------- what goes wrong

TEST_F(LoginDialog, AWrongCodeAndAServiceThatIsDownLeaveTheDialogOpenAndNobodyLoggedIn) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    mwtest::WindowUnderTest w({}, true);
    mwtest::MessageAnswerer answers;

    const QString mobile = QStringLiteral("13700000000");
    QString wrong;
    std::size_t messagesBefore = 0;
    bool busySeen = false;
    // Waits until the dialog is in front again after n messages.
    auto backAfter = [&](std::size_t n) {
        return [&, n] { return LoginInFront() && answers.seen().size() >= n; };
    };
    Steps steps({
        {"to the phone page; ten digits are refused before any request",
         [&] {
             CNewRegDlg* d = LoginInFront();
             if (!d) return false;
             Press(d, "toVerifyCode");
             SetText(d, "userMobile", mobile.left(10));
             Press(d, "btnSendVeryfyCode");
             return true;
         }},
        {"", backAfter(1)},
        {"a code for the whole number",
         [&] {
             CNewRegDlg* d = LoginInFront();
             SetText(d, "userMobile", mobile);
             Press(d, "btnSendVeryfyCode");
             return true;
         }},
        {"the code arrives",
         [&] {
             const QString code = DevCode(*service_, mobile);
             if (code.isEmpty()) return false;
             wrong = code == QLatin1String("000000") ? QStringLiteral("111111")
                                                     : QStringLiteral("000000");
             return true;
         }},
        {"a wrong code",
         [&] {
             CNewRegDlg* d = LoginInFront();
             if (!d || d->busy()) return false;
             SetText(d, "verifyCode", wrong);
             messagesBefore = answers.seen().size();
             Press(d, "btnMobileLogin");
             busySeen = d->busy() && !EnabledOf(d, "btnMobileLogin") && !EnabledOf(d, "btnQQ");
             return true;
         }},
        {"", backAfter(2)},
        {"the service goes away",
         [&] {
             service_->Terminate();
             Press(LoginInFront(), "btnMobileLogin");
             return true;
         }},
        {"", backAfter(3)},
        {"the dialog is closed",
         [&] {
             CNewRegDlg* d = LoginInFront();
             if (!d || d->busy()) return false;
             Press(d, "btnClose");
             return true;
         }},
    });
    ASSERT_TRUE(Login(w, steps));
    EXPECT_TRUE(busySeen);
    EXPECT_EQ(messagesBefore, 1u);
    ASSERT_EQ(answers.seen().size(), 3u);
    EXPECT_EQ(answers.seen()[0].text, mwtest::MessageText("InvalidMobile"));
    EXPECT_EQ(answers.seen()[1].text, QStringLiteral("验证码错误，请核对后重新输入。"));
    // Nothing listens where the service was: that is said plainly.
    EXPECT_EQ(answers.seen()[2].text, mwtest::MessageText("AccountServiceDown"));
    for (const auto& m : answers.seen()) EXPECT_FALSE(m.hadNo);
    ExpectNobodyLoggedIn(w);
}

// Where nothing started the service (no systemd), the QR page cannot load,
// and the dialog says why instead of only that the code failed.
TEST_F(LoginDialog, AServiceThatIsNotRunningIsNamedWhenTheQrPageFails) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int port = closed.serverPort();
    closed.close();
    Serve("Account", port);
    Serve("QrLogin", port);
    mwtest::WindowUnderTest w({}, true);
    mwtest::MessageAnswerer answers;

    Steps steps({
        {"the QR page fails and the reason is shown",
         [&] { return LoginInFront() && answers.seen().size() >= 1; }},
        {"the failure page stays, and the dialog is closed",
         [&] {
             CNewRegDlg* d = LoginInFront();
             if (!d) return false;
             EXPECT_EQ(PageOf(d, "tabQCode"), CNewRegDlg::kQrFailed);
             Press(d, "btnClose");
             return true;
         }},
    });
    ASSERT_TRUE(Login(w, steps));
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, mwtest::MessageText("AccountServiceDown"));
    ExpectNobodyLoggedIn(w);
}

TEST_F(LoginDialog, AForcedLogoutIsShownAndAFreshQrCodeFollows) {
    ASSERT_NO_FATAL_FAILURE(StartService(false));
    // A WeChat account that logged in before and was then forced out.
    const QString unionid = IssuedUnionid(*service_);
    ASSERT_FALSE(unionid.isEmpty());
    QString errInfo, errMsg;
    const QString password = kiv::CAccountApi::PasswordTextFor(kiv::LOGIN_WECHAT);
    ASSERT_TRUE(kiv::CAccountApi().RegisterAccount(unionid, password, QString(), kiv::LOGIN_WECHAT,
                                                   errInfo, errMsg))
        << errInfo.toStdString();
    ASSERT_EQ(servicestest::ServiceProcess::Admin(
                  {"force-logout", "--data", service_->dataDir(), unionid}),
              0);
    FakeLoginSite site(
        QStringLiteral(R"({"result":1,"unionid":"%1","nickname":"wx","headurl":""})").arg(unionid));
    Serve("QrLogin", site.port());
    mwtest::WindowUnderTest w({}, true);
    mwtest::MessageAnswerer answers;

    Steps steps({
        {"the message, then the QR page loads again",
         [&] { return answers.seen().size() == 1 && site.loads() >= 2 && LoginInFront(); }},
        {"the dialog is closed",
         [&] {
             CNewRegDlg* d = LoginInFront();
             if (!d || PageOf(d, "tabQCode") != CNewRegDlg::kQrLoading) return false;
             Press(d, "btnClose");
             return true;
         }},
    });
    ASSERT_TRUE(Login(w, steps));
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, mwtest::MessageText("ForceLogout"));
    ExpectNobodyLoggedIn(w);
}

TEST_F(LoginDialog, ClosedWhileTheServiceConfirmsLogsNobodyIn) {
    FakeLoginSite site(
        QStringLiteral(R"({"result":1,"unionid":"u-slow","nickname":"wx","headurl":""})"),
        std::chrono::milliseconds(3000));
    Serve("Account", site.port());
    Serve("QrLogin", site.port());
    mwtest::WindowUnderTest w({}, true);
    mwtest::MessageAnswerer answers;

    bool loggingInShown = false;
    Steps steps({
        {"the page's answer starts the login; the dialog is closed meanwhile",
         [&] {
             CNewRegDlg* d = LoginInFront();
             if (!d || !d->busy()) return false;
             loggingInShown = PageOf(d, "tabQCode") == CNewRegDlg::kQrLoggingIn;
             Press(d, "btnClose");
             return true;
         }},
    });
    ASSERT_TRUE(Login(w, steps));
    EXPECT_TRUE(loggingInShown);
    // The confirmation still arrives, and changes nothing.
    EXPECT_TRUE(RunUntil([&] { return site.confirmations() == 1; }, 10000));
    EXPECT_TRUE(kiv::JoinAdoptedThreads(10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.seen().empty());
    ExpectNobodyLoggedIn(w);
}

TEST_F(LoginDialog, AHeadPictureThatDoesNotArriveKeepsTheOldOne) {
    ASSERT_NO_FATAL_FAILURE(StartService(false));
    const QString unionid = IssuedUnionid(*service_);
    ASSERT_FALSE(unionid.isEmpty());
    FakeLoginSite site{QString()};
    FakeLoginSite pageWithBadPicture(
        QStringLiteral(R"({"result":1,"unionid":"%1","nickname":"wx","headurl":"%2"})")
            .arg(unionid, site.url("/missing.png")));
    Serve("QrLogin", pageWithBadPicture.port());
    // The picture of an earlier login.
    {
        QFile old(HeadPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old picture");
    }
    kiv::ValueStore::User().WriteText(kiv::kValueHeadImage, HeadPath());
    mwtest::WindowUnderTest w({}, true);
    mwtest::MessageAnswerer answers;

    Steps steps({{"the page's answer logs in", [&] { return answers.seen().size() == 1; }}});
    ASSERT_TRUE(Login(w, steps));
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, mwtest::MessageText("LoginSuccess"));
    ExpectLoggedIn(w, unionid, QStringLiteral("wx"), kiv::LOGIN_WECHAT, "pic_login_wechat");
    QFile old(HeadPath());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old picture");
    EXPECT_EQ(kiv::ValueStore::User().ReadText(kiv::kValueHeadImage), HeadPath());
    EXPECT_EQ(QDir(kiv::CAppGlobals::Instance().dataFolder())
                  .entryList({QStringLiteral("head-*")}, QDir::Files)
                  .size(),
              0);
}

}  // namespace
