// The browser dialog with the real engine: the error page and its retry, the
// page texts that close it or not, and the feedback menu of the main window
// on the reference service's feedback page.

#include "base/text_table.h"
#include "page_server.h"
#include "test_servers.h"
#include "tests/mainwnd/window_harness.h"
#include "tests/services/service_process.h"
#include "ui/engine/ui_engine.h"
#include "ui/web_browser_dlg.h"
#include "ui/web_engine.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using kiv::CWebBrowserDlg;
using mwtest::RunUntil;

CWebBrowserDlg* OpenDialog() {
    return dynamic_cast<CWebBrowserDlg*>(kiv::CWindowWnd::GetModalWindow());
}

int Step(CWebBrowserDlg* dlg) {
    auto* step = dlg->FindControl<kiv::CTabLayoutUI>(QStringLiteral("step"));
    return step ? step->GetCurSel() : -1;
}

void Press(CWebBrowserDlg* dlg, const char* name) {
    auto* button = dlg->FindControl<kiv::CButtonUI>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->Activate();
}

// Drives a dialog that runs modally: act is called every 10 ms with the open
// dialog (or null) until it returns true. A dialog left open after 60 s is
// closed, so a failure never hangs the test.
class Driver {
public:
    explicit Driver(std::function<bool(CWebBrowserDlg*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (done_) return;
            if (++ticks_ > 6000) {
                timedOut_ = true;
                if (CWebBrowserDlg* dlg = OpenDialog()) dlg->Close(1);
                return;
            }
            done_ = act_(OpenDialog());
        });
        timer_.start(10);
    }
    bool done() const { return done_; }
    bool timedOut() const { return timedOut_; }

private:
    std::function<bool(CWebBrowserDlg*)> act_;
    QTimer timer_;
    int ticks_ = 0;
    bool done_ = false;
    bool timedOut_ = false;
};

class BrowserDlg : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApp();
        kiv::SetWebViewPluginFolderOverride(qEnvironmentVariable("KIV_APP_BIN_DIR"));
    }
};

TEST_F(BrowserDlg, PageTextsErrorPageAndRetry) {
    webtest::PageServer pages;
    webtest::AllowServiceHost(QStringLiteral("Account"), pages.port());

    // A JSON text closes the dialog by itself and is what the opener reads.
    {
        Driver watch([](CWebBrowserDlg*) { return false; });
        EXPECT_EQ(CWebBrowserDlg::Run(nullptr, webtest::PostUrl(pages, {"{\"result\":1}"}), "QQ",
                                      "QQ登录"),
                  "{\"result\":1}");
        EXPECT_FALSE(watch.timedOut()) << "the page's JSON text did not close the dialog";
    }

    // Other texts are kept, the last one wins, and the dialog stays until closed.
    {
        QString seen;
        Driver driver([&](CWebBrowserDlg* dlg) {
            if (!dlg || dlg->GetLastPageMessage() != "ok") return false;
            seen = dlg->GetLastPageMessage();
            Press(dlg, "btnClose");
            return true;
        });
        EXPECT_EQ(
            CWebBrowserDlg::Run(nullptr, webtest::PostUrl(pages, {"first", "ok"}), "QQ", "QQ登录"),
            "ok");
        EXPECT_EQ(seen, "ok");
        EXPECT_FALSE(driver.timedOut());
    }

    // A page answered 404 or a refused connection shows the error page; the
    // retry loads the first page again, which now loads and closes with its text.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(nettest::RefusedPort());
    for (const QString& url : {pages.url("/flaky"), refused}) {
        pages.setFailing(true);
        int stage = 0;
        bool errorShown = false, pictureShown = false;
        Driver driver([&](CWebBrowserDlg* dlg) {
            if (!dlg) return false;
            if (stage == 0) {
                EXPECT_EQ(dlg->GetInitialUrl(), url);
                EXPECT_EQ(Step(dlg), CWebBrowserDlg::kPageWeb);
                stage = 1;
            }
            if (stage == 1 && Step(dlg) == CWebBrowserDlg::kPageError) {
                errorShown = true;
                kiv::CControlUI* picture = dlg->FindControl(QStringLiteral("404"));
                pictureShown = picture && picture->isVisibleTo(dlg->GetHWND());
                if (url == refused) {
                    Press(dlg, "btnClose");
                    return true;
                }
                pages.setFailing(false);
                Press(dlg, "btnRefresh");
                EXPECT_EQ(Step(dlg), CWebBrowserDlg::kPageWeb);
                stage = 2;
            }
            return false;
        });
        const QString last = CWebBrowserDlg::Run(nullptr, url, "QQ", "QQ登录");
        EXPECT_TRUE(errorShown) << url.toStdString();
        EXPECT_TRUE(pictureShown) << url.toStdString();
        EXPECT_FALSE(driver.timedOut()) << url.toStdString();
        EXPECT_EQ(last, url == refused ? QString() : QString("{\"done\":1}"));
    }

    // An empty address opens the dialog without loading anything.
    {
        bool empty = false;
        int ticks = 0;
        Driver driver([&](CWebBrowserDlg* dlg) {
            if (!dlg || ++ticks < 50) return false;
            auto* web = dlg->FindControl<kiv::CWkeWebkitUI>(QStringLiteral("ie"));
            empty = web && web->GetWebView() && web->GetWebView()->Url().isEmpty() &&
                    Step(dlg) == CWebBrowserDlg::kPageWeb;
            Press(dlg, "btnClose");
            return true;
        });
        EXPECT_EQ(CWebBrowserDlg::Run(nullptr, QString(), "QQ", "QQ登录"), QString());
        EXPECT_TRUE(empty);
    }
}

// Passes the dialog's page events on and keeps the load results.
struct LoadWatch : kiv::IWkeCallback {
    kiv::IWkeCallback* dialog = nullptr;
    QList<int> results;
    void OnPageLoadingFinish(kiv::CWkeWebkitUI* c, const QString& url, int result,
                             const QString& reason) override {
        results << result;
        dialog->OnPageLoadingFinish(c, url, result, reason);
    }
    QString OnPageMessage(kiv::CWkeWebkitUI* c, const QString& text) override {
        return dialog->OnPageMessage(c, text);
    }
};

TEST_F(BrowserDlg, FeedbackMenuOpensTheServicesFeedbackPage) {
    servicestest::ServiceProcess service;
    ASSERT_TRUE(service.ok()) << service.firstLine().toStdString();
    webtest::AllowServiceHost(QStringLiteral("Feedback"), service.port());

    mwtest::WindowUnderTest w;
    ASSERT_NE(w.window(), nullptr);
    const QString feedback = kiv::GetText(QStringLiteral("Feedback"));
    ASSERT_EQ(feedback, "意见反馈");
    LoadWatch watch;
    QString windowText, caption, url;
    QWidget* owner = nullptr;
    Driver driver([&](CWebBrowserDlg* dlg) {
        if (!dlg) return false;
        if (!watch.dialog) {
            windowText = dlg->GetHWND()->windowTitle();
            caption = dlg->FindControl(QStringLiteral("caption"))->GetText();
            url = dlg->GetInitialUrl();
            owner = dlg->GetHWND()->parentWidget();
            watch.dialog = dlg;
            dlg->FindControl<kiv::CWkeWebkitUI>(QStringLiteral("ie"))->SetWkeCallback(&watch);
        }
        if (watch.results.isEmpty()) return false;
        Press(dlg, "btnClose");
        return true;
    });
    w->PostMenuClick(kiv::MenuClickRecord{"menu_feedback", {}, {}, false});
    ASSERT_TRUE(RunUntil([&] { return driver.done() || driver.timedOut(); }, 70000));
    EXPECT_TRUE(RunUntil([] { return !kiv::CWindowWnd::GetModalWindow(); }, 5000));
    EXPECT_FALSE(driver.timedOut());
    EXPECT_EQ(windowText, feedback);
    EXPECT_EQ(caption, feedback);
    EXPECT_EQ(owner, w->GetHWND());
    EXPECT_EQ(url, service.url("/msg/?a=0&t=0&appid=1007"));
    EXPECT_EQ(watch.results, QList<int>{0});
    EXPECT_NE(w.window(), nullptr);
}

}  // namespace
