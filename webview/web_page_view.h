#pragma once
// One page in a widget, on the process's one profile, with the host object
// on its web channel. Texts from pages outside the allowed origins are
// dropped here, before they reach any window.

#include "ui/engine/web_view_api.h"

#include <QStringList>
#include <QWebEngineView>

#include <functional>

class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace kiv {

class WebPageView : public QWebEngineView, public IWebView {
    Q_OBJECT
public:
    // origins: WebOrigin() of the sites whose pages may post texts, read at
    // each text (the engine's settings may change while the view lives).
    WebPageView(QWebEngineProfile* profile, std::function<QStringList()> origins, QWidget* parent);
    ~WebPageView() override;

    QWidget* Widget() override { return this; }
    void Navigate(const QString& url) override;
    void Back() override;
    void Forward() override;
    void Reload() override;
    void SetZoomFactor(double factor) override;
    double ZoomFactor() const override;
    QString Url() const override;
    void RunScript(const QString& script) override;
    void SetEvents(IWebViewEvents* events) override { events_ = events; }

private:
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    QString Deliver(const QString& text);

    std::function<QStringList()> origins_;
    IWebViewEvents* events_ = nullptr;
};

}  // namespace kiv
