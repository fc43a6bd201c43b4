#include "webview/web_page_view.h"

#include "webview/host_channel.h"

#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

namespace kiv {

WebPageView::WebPageView(QWebEngineProfile* profile, std::function<QStringList()> origins,
                         QWidget* parent)
    : QWebEngineView(parent), origins_(std::move(origins)) {
    auto* page = new QWebEnginePage(profile, this);
    auto* channel = new QWebChannel(page);
    channel->registerObject(
        QStringLiteral("kivHost"),
        new HostChannel([this](const QString& text) { return Deliver(text); }, channel));
    page->setWebChannel(channel);
    setPage(page);
    connect(page, &QWebEnginePage::loadingChanged, this, &WebPageView::OnLoadingChanged);
}

WebPageView::~WebPageView() {
    // The page goes before the view; nothing it reports then reaches a host.
    events_ = nullptr;
}

void WebPageView::Navigate(const QString& url) { load(QUrl::fromUserInput(url)); }

void WebPageView::Back() { back(); }

void WebPageView::Forward() { forward(); }

void WebPageView::Reload() { reload(); }

void WebPageView::RunScript(const QString& script) { page()->runJavaScript(script); }

void WebPageView::SetZoomFactor(double factor) { setZoomFactor(factor); }

double WebPageView::ZoomFactor() const { return zoomFactor(); }

QString WebPageView::Url() const { return url().toString(); }

void WebPageView::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    // A load that another one replaced ends as "stopped": the new one reports.
    bool ok = false;
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            ok = true;
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // An error status from the server counts as failed too.
            break;
        default:
            return;
    }
    if (events_) events_->OnLoadFinished(info.url().toString(), ok, info.errorString());
}

QString WebPageView::Deliver(const QString& text) {
    const QString origin = WebOrigin(page()->url());
    if (origin.isEmpty() || !origins_().contains(origin)) {
        qWarning().noquote() << "web view: a page message from" << page()->url().toString()
                             << "was dropped: its site is not one of the configured services";
        return QString();
    }
    return events_ ? events_->OnMessage(text) : QString();
}

}  // namespace kiv
