// The web slot of the skin engine filled by the real plugin: load results,
// page texts and the origin check reach (or do not reach) the owner's
// callback; pages come in the text table's language.

#include "base/text_table.h"
#include "page_server.h"
#include "test_servers.h"
#include "tests/mainwnd/window_harness.h"
#include "ui/engine/ui_engine.h"
#include "ui/web_engine.h"

#include <QRegularExpression>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using mwtest::RunUntil;

struct Recorder : kiv::IWkeCallback {
    std::vector<std::pair<QString, int>> loads;
    QStringList messages;
    void OnPageLoadingFinish(kiv::CWkeWebkitUI*, const QString& url, int result,
                             const QString&) override {
        loads.emplace_back(url, result);
    }
    QString OnPageMessage(kiv::CWkeWebkitUI*, const QString& text) override {
        messages << text;
        return QString();
    }
};

// Every diagnostic written while alive, as "category: text" (the way the
// default handler prints it; a page's console is category "js").
class Diagnostics {
public:
    Diagnostics() {
        lines().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& text) {
                lines() << QString::fromLatin1(context.category ? context.category : "default") +
                               QStringLiteral(": ") + text;
            });
    }
    ~Diagnostics() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList all;
        return all;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST(WebSlot, LoadResultsAndPageTextsReachTheOwnerFromServiceSitesOnly) {
    mwtest::EnsureApp();
    webtest::PageServer service, stranger;
    webtest::AllowServiceHost(QStringLiteral("QrLogin"), service.port());
    kiv::SetWebViewPluginFolderOverride(qEnvironmentVariable("KIV_APP_BIN_DIR"));
    ASSERT_TRUE(kiv::LoadWebEngine()) << "no plugin in " << kiv::WebViewPluginPath().toStdString();

    kiv::CWkeWebkitUI slot;
    static_cast<kiv::CControlUI&>(slot).SetPos(QRect(0, 0, 480, 320));
    slot.show();
    Recorder owner;
    kiv::CDPI::OverrideMainMonitorDPI(120);
    ASSERT_TRUE(kiv::SetUpWebControl(&slot, &owner, 120));
    kiv::CDPI::OverrideMainMonitorDPI(0);
    ASSERT_NE(slot.GetWebView(), nullptr);
    EXPECT_EQ(slot.GetContentWidget(), slot.GetWebView()->Widget());

    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(nettest::RefusedPort());
    const struct {
        QString url;
        int result;
    } loads[] = {
        {service.url("/ok"), 0},
        {service.url("/missing"), 1},  // the server answered, with an error status
        {refused, 1},
        {stranger.url("/ok"), 0},
    };
    for (const auto& c : loads) {
        const std::size_t before = owner.loads.size();
        slot.Navigate(c.url);
        ASSERT_TRUE(RunUntil([&] { return owner.loads.size() > before; }, 30000))
            << c.url.toStdString();
        EXPECT_EQ(owner.loads.back().first, c.url);
        EXPECT_EQ(owner.loads.back().second, c.result) << c.url.toStdString();
        EXPECT_EQ(owner.loads.size(), before + 1) << c.url.toStdString();
    }
    // 120 DPI against the browser's threshold, drawn at ratio 1.
    EXPECT_DOUBLE_EQ(slot.GetWebView()->ZoomFactor(), 1.25);

    // Back and forward walk the history of the slot.
    slot.Back();
    ASSERT_TRUE(RunUntil([&] { return slot.GetWebView()->Url() == refused; }, 30000));
    slot.Forward();
    ASSERT_TRUE(RunUntil([&] { return slot.GetWebView()->Url() == stranger.url("/ok"); }, 30000));

    // A page of a configured service hands its texts over, in order.
    slot.Navigate(webtest::PostUrl(service, {"hello", "{\"result\":1}"}));
    ASSERT_TRUE(RunUntil([&] { return owner.messages.size() == 2; }, 30000));
    EXPECT_EQ(owner.messages, (QStringList{"hello", "{\"result\":1}"}));

    // The same page from a site that is not configured cannot.
    Diagnostics diagnostics;
    slot.Navigate(webtest::PostUrl(stranger, {"{\"result\":1}"}));
    ASSERT_TRUE(RunUntil(
        [&] { return Diagnostics::lines().filter(QStringLiteral("was dropped")).size() == 1; },
        30000));
    EXPECT_TRUE(Diagnostics::lines()
                    .filter("was dropped")
                    .first()
                    .contains(QStringLiteral("127.0.0.1:%1").arg(stranger.port())));
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(owner.messages.size(), 2);

    // Reload loads the page again and reports again.
    const std::size_t before = owner.loads.size();
    slot.Reload();
    ASSERT_TRUE(RunUntil([&] { return owner.loads.size() > before; }, 30000));
    EXPECT_EQ(owner.loads.back().second, 0);
}

// Pages are asked for and shown in the text table's language, and a page
// that builds its own web channel (as older service pages did) is handed
// the one the program gave it: every text arrives, the console stays quiet.
TEST(WebSlot, PagesSpeakTheTablesLanguageAndShareOneChannel) {
    mwtest::EnsureApp();
    webtest::PageServer service;
    webtest::AllowServiceHost(QStringLiteral("QrLogin"), service.port());
    kiv::SetWebViewPluginFolderOverride(qEnvironmentVariable("KIV_APP_BIN_DIR"));
    const Diagnostics diagnostics;
    ASSERT_TRUE(kiv::LoadWebEngine()) << "no plugin in " << kiv::WebViewPluginPath().toStdString();
    kiv::CWkeWebkitUI slot;
    static_cast<kiv::CControlUI&>(slot).SetPos(QRect(0, 0, 480, 320));
    slot.show();
    Recorder owner;
    ASSERT_TRUE(kiv::SetUpWebControl(&slot, &owner, 120));

    const QString language = kiv::WebLanguage();
    ASSERT_FALSE(language.isEmpty());
    slot.Navigate(service.url("/form"));
    ASSERT_TRUE(RunUntil([&] { return owner.messages.size() == 1; }, 30000));
    EXPECT_TRUE(service.acceptLanguage().startsWith(language + ","))
        << service.acceptLanguage().toStdString();
    const QStringList said = owner.messages.first().split(u'|');
    ASSERT_EQ(said.size(), 2) << owner.messages.first().toStdString();
    EXPECT_EQ(said[0], language);
    // The engine's own words for an empty required field.
    EXPECT_TRUE(said[1].contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
        << said[1].toStdString();

    slot.Navigate(service.url("/channel"));
    ASSERT_TRUE(RunUntil([&] { return owner.messages.size() == 3; }, 30000));
    // A reply that went to the wrong channel would fail in the page now.
    RunUntil([] { return false; }, 500);
    QStringList posted = owner.messages.mid(1);
    posted.sort();
    EXPECT_EQ(posted, (QStringList{"kivHost", "own channel"}));
    EXPECT_EQ(Diagnostics::lines().filter(QRegularExpression(QStringLiteral("^js: "))),
              QStringList());
}

}  // namespace
