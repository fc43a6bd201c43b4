#include "webview/web_engine_plugin.h"

#include "webview/host_channel.h"
#include "webview/web_page_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace kiv {
namespace {

// The profile's name; its files live where the settings say.
constexpr char kProfileName[] = "kiv_video_converter";
// The web channel's client library, a resource of the WebChannel library.
constexpr char kWebChannelScript[] = ":/qtwebchannel/qwebchannel.js";

QWebEngineScript StartScript(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

void WebEnginePlugin::Configure(const WebEngineSettings& settings) { settings_ = settings; }

QWebEngineProfile* WebEnginePlugin::Profile() {
    if (profile_) return profile_;
    // Owned by the application object: it must outlive every page, and go
    // before the engine shuts down with the application.
    profile_ = new QWebEngineProfile(QString::fromLatin1(kProfileName), qApp);
    if (!settings_.storageFolder.isEmpty()) {
        QDir().mkpath(settings_.storageFolder);
        profile_->setPersistentStoragePath(settings_.storageFolder);
        profile_->setCachePath(QDir(settings_.storageFolder).filePath(QStringLiteral("cache")));
    }
    // Pages on http cannot load qrc:, so every page gets the channel's
    // library and the host's start-up script from the profile.
    QFile library(QString::fromLatin1(kWebChannelScript));
    if (library.open(QIODevice::ReadOnly)) {
        profile_->scripts()->insert(
            StartScript(QStringLiteral("qwebchannel"), QString::fromUtf8(library.readAll())));
        profile_->scripts()->insert(StartScript(QStringLiteral("kivHost"), HostStartScript()));
    } else {
        qWarning("web view: the web channel library is missing; pages cannot reach the program");
    }
    return profile_;
}

IWebView* WebEnginePlugin::CreateView(QWidget* parent) {
    QWebEngineProfile* profile = Profile();
    if (!profile) return nullptr;
    return new WebPageView(
        profile,
        [self = QPointer<WebEnginePlugin>(this)] {
            return self ? self->settings_.messageOrigins : QStringList();
        },
        parent);
}

}  // namespace kiv
