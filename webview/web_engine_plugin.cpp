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
// Extra command-line switches of the engine, read when it starts.
constexpr char kChromiumFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// "zh-CN" asks for Chinese of that script first, then any Chinese.
QString AcceptLanguage(const QString& language) {
    const QString base = language.section(u'-', 0, 0);
    return base == language ? language : language + u',' + base;
}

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

void WebEnginePlugin::Configure(const WebEngineSettings& settings) {
    settings_ = settings;
    if (profile_ && !settings_.language.isEmpty())
        profile_->setHttpAcceptLanguage(AcceptLanguage(settings_.language));
}

QWebEngineProfile* WebEnginePlugin::Profile() {
    if (profile_) return profile_;
    // The engine starts with the first profile and takes its locale from
    // its switches then (without one, from the system's): the texts it
    // makes itself, such as a form's "fill in this field", follow it.
    if (!settings_.language.isEmpty()) {
        QByteArray flags = qgetenv(kChromiumFlags);
        flags +=
            (flags.isEmpty() ? "" : " ") + QByteArray("--lang=") + settings_.language.toLatin1();
        qputenv(kChromiumFlags, flags);
    }
    // Owned by the application object: it must outlive every page, and go
    // before the engine shuts down with the application.
    profile_ = new QWebEngineProfile(QString::fromLatin1(kProfileName), qApp);
    if (!settings_.storageFolder.isEmpty()) {
        QDir().mkpath(settings_.storageFolder);
        profile_->setPersistentStoragePath(settings_.storageFolder);
        profile_->setCachePath(QDir(settings_.storageFolder).filePath(QStringLiteral("cache")));
    }
    if (!settings_.language.isEmpty())
        profile_->setHttpAcceptLanguage(AcceptLanguage(settings_.language));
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
