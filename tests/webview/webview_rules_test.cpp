// The rules around the web view that need no engine: the zoom of the one
// scaling model and the origins that pages are compared by.

#include "ui/engine/web_view_api.h"
#include "ui/web_engine.h"

#include <gtest/gtest.h>

namespace {

TEST(WebViewRules, ZoomIsTheWindowsFactorOverTheRatioTheToolkitDrawsAt) {
    const struct {
        int dpi, threshold;
        double ratio, zoom;
    } cases[] = {
        // Drawn at ratio 1 (the toolkit's own scaling off): the factor itself.
        {96, 120, 1.0, 1.0},
        {120, 120, 1.0, 1.25},
        {144, 120, 1.0, 1.5},
        {144, 168, 1.0, 1.0},  // the login dialog's threshold is higher
        {192, 168, 1.0, 2.0},
        {192, 120, 1.0, 2.0},
        // Drawn at the screen's ratio: the page is never scaled twice.
        {144, 120, 1.5, 1.0},
        {192, 168, 2.0, 1.0},
        // Below the threshold the page is not zoomed, so the ratio is undone.
        {144, 168, 1.5, 1.0 / 1.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(kiv::WebZoomFactor(c.dpi, c.threshold, c.ratio), c.zoom)
            << c.dpi << " DPI, threshold " << c.threshold << ", ratio " << c.ratio;
}

TEST(WebViewRules, OriginsCompareSchemeHostAndPort) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"http://127.0.0.1:17800", "http://127.0.0.1:17800"},
        {"http://127.0.0.1:17800/msg/?a=0&t=0&appid=1007", "http://127.0.0.1:17800"},
        {"HTTP://WWW.Example.COM/", "http://www.example.com:80"},
        {"http://www.example.com:80/x", "http://www.example.com:80"},
        {"https://passport.example.com/login", "https://passport.example.com:443"},
        {"https://passport.example.com:8443", "https://passport.example.com:8443"},
        {"file:///etc/passwd", ""},
        {"data:text/html,hello", ""},
        {"about:blank", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kiv::WebOrigin(QUrl(QString::fromUtf8(c.url))).toStdString(), c.origin) << c.url;
}

}  // namespace
