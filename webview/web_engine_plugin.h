#pragma once
// The plugin's root object: the one profile of the process and the views.

#include "ui/engine/web_view_api.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWebEngineProfile;

namespace kiv {

class WebEnginePlugin : public QObject, public IWebEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KIV_WEB_ENGINE_IID)
    Q_INTERFACES(kiv::IWebEngine)
public:
    void Configure(const WebEngineSettings& settings) override;
    IWebView* CreateView(QWidget* parent) override;

private:
    QWebEngineProfile* Profile();

    WebEngineSettings settings_;
    QPointer<QWebEngineProfile> profile_;
};

}  // namespace kiv
