#pragma once
// What the web slot asks of a web view plugin. Qt types only: the plugin that
// renders pages and the engine that hosts them meet here and nowhere else, so
// neither the engine nor the program links a web engine.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace kiv {

// What one web view tells its host, always on the window thread.
class IWebViewEvents {
public:
    virtual ~IWebViewEvents() = default;
    // ok is false when the page did not load: no answer, or an error status.
    virtual void OnLoadFinished(const QString& url, bool ok, const QString& reason) = 0;
    // A text the page handed to the host; the answer goes back to the page.
    virtual QString OnMessage(const QString& text) = 0;
};

// One page in a widget. The widget is the view: deleting it ends the view.
class IWebView {
public:
    virtual ~IWebView() = default;
    virtual QWidget* Widget() = 0;
    virtual void Navigate(const QString& url) = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    virtual void Reload() = 0;
    // 1.0 draws the page at the widget's own scale.
    virtual void SetZoomFactor(double factor) = 0;
    virtual double ZoomFactor() const = 0;
    virtual QString Url() const = 0;
    // Runs a script in the page as if it were the page's own (a host acting
    // for the user: following a link, pressing a page's button).
    virtual void RunScript(const QString& script) = 0;
    // Null stops the reports (the host is going away).
    virtual void SetEvents(IWebViewEvents* events) = 0;
};

struct WebEngineSettings {
    // Cookies, cache and page storage of the one profile of the process.
    QString storageFolder;
    // WebOrigin() of every site whose pages may hand texts to the host;
    // a text from any other page is dropped.
    QStringList messageOrigins;
    // BCP 47 name of the language pages are shown in ("zh-CN"): the engine's
    // own texts (form checks, error pages) and the Accept-Language header.
    QString language;
};

// The plugin's root object.
class IWebEngine {
public:
    virtual ~IWebEngine() = default;
    // The storage folder and the engine's language take effect before the
    // first view only; the origins and Accept-Language apply from now on.
    virtual void Configure(const WebEngineSettings& settings) = 0;
    // A new view, a child of parent.
    virtual IWebView* CreateView(QWidget* parent) = 0;
};

// "scheme://host:port" with the port always spelt out, so that a service
// address and a page address compare equal however they were written;
// empty for addresses that have no network origin.
inline QString WebOrigin(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (host.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QLatin1String("://") + host + QLatin1Char(':') + QString::number(port);
}

}  // namespace kiv

#define KIV_WEB_ENGINE_IID "kiv.video_converter.WebEngine/1"
Q_DECLARE_INTERFACE(kiv::IWebEngine, KIV_WEB_ENGINE_IID)
