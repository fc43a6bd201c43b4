#pragma once
// Pages for the web view on 127.0.0.1:
//   /ok                 a plain page
//   /missing            answered 404 (with a page of its own)
//   /post?text=a&text=b a page that hands each text to the program in order
//   /flaky              404 while failing(), then a page that posts {"done":1}
//   /form               posts "<navigator.language>|<the check message of an
//                       empty required field>", as the engine words it
//   /channel            builds a web channel of its own, as older service
//                       pages did, and posts "own channel" through it and
//                       "kivHost" through the host object

#include "test_servers.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <string>

namespace webtest {

class PageServer {
public:
    PageServer();
    QString url(const QString& path) const { return server_.qurl(path.toStdString()); }
    void setFailing(bool failing) { failing_ = failing; }
    int port() const { return server_.port(); }
    // The Accept-Language of the last request for /form.
    QString acceptLanguage() const {
        const std::lock_guard lock(mutex_);
        return QString::fromStdString(acceptLanguage_);
    }

private:
    nettest::HttpServer server_;
    std::atomic<bool> failing_{true};
    mutable std::mutex mutex_;
    std::string acceptLanguage_;
};

// "http://127.0.0.1:<port>/post?text=..." with each text escaped.
QString PostUrl(const PageServer& server, const QStringList& texts);

// Lets the pages of this server hand texts to the program (and points the
// feedback menu at it): the user's services.ini of the test home gets the
// host, keeping every other line. Each key once per process: the first
// line of a key wins.
void AllowServiceHost(const QString& key, int port);

}  // namespace webtest
