#include "page_server.h"

#include "base/service_settings.h"

#include <QFile>
#include <QUrlQuery>

namespace webtest {
namespace {

constexpr char kHtml[] = "text/html; charset=utf-8";

std::string Page(const std::string& title, const std::string& script) {
    return "<!doctype html><html><head><meta charset='utf-8'><title>" + title +
           "</title></head><body><p>" + title + "</p><script>" + script + "</script></body></html>";
}

// Posts each text of the query, in order, from the page's own script.
constexpr char kPostScript[] =
    "new URLSearchParams(location.search).getAll('text')"
    ".forEach(function (t) { kivHost.postMessage(t); });";

constexpr char kFormPage[] =
    "<!doctype html><html><head><meta charset='utf-8'><title>form</title></head><body>"
    "<form><textarea required></textarea></form><script>"
    "kivHost.postMessage(navigator.language + '|' +"
    " document.querySelector('textarea').validationMessage);"
    "</script></body></html>";

constexpr char kOwnChannelScript[] =
    "new QWebChannel(qt.webChannelTransport, function (channel) {"
    " channel.objects.kivHost.postMessage('own channel'); });"
    "kivHost.postMessage('kivHost');";

}  // namespace

PageServer::PageServer() {
    httplib::Server& s = server_.server();
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("ok", ""), kHtml);
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(Page("not here", ""), kHtml);
    });
    s.Get("/post", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("post", kPostScript), kHtml);
    });
    s.Get("/form", [this](const httplib::Request& req, httplib::Response& res) {
        {
            const std::lock_guard lock(mutex_);
            acceptLanguage_ = req.get_header_value("Accept-Language");
        }
        res.set_content(kFormPage, kHtml);
    });
    s.Get("/channel", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("channel", kOwnChannelScript), kHtml);
    });
    s.Get("/flaky", [this](const httplib::Request&, httplib::Response& res) {
        if (failing_) {
            res.status = 404;
            res.set_content(Page("not yet", ""), kHtml);
        } else {
            res.set_content(Page("back", "kivHost.postMessage('{\"done\":1}');"), kHtml);
        }
    });
    server_.Start();
}

QString PostUrl(const PageServer& server, const QStringList& texts) {
    QUrlQuery query;
    for (const QString& t : texts) query.addQueryItem(QStringLiteral("text"), t);
    return server.url(QStringLiteral("/post?") + query.toString(QUrl::FullyEncoded));
}

void AllowServiceHost(const QString& key, int port) {
    // The harness's file ends in its [Hosts] section.
    QFile file(kiv::ServiceSettings::UserFile());
    if (file.open(QIODevice::Append))
        file.write(QStringLiteral("%1=http://127.0.0.1:%2\n").arg(key).arg(port).toUtf8());
    file.close();
    kiv::ServiceSettings::Reload();
}

}  // namespace webtest
