#include "ui/web_engine.h"

#include "base/app_globals.h"
#include "base/service_settings.h"
#include "base/text_table.h"
#include "ui/engine/dpi.h"
#include "ui/engine/media.h"
#include "ui/engine/web_view_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

#include <unistd.h>

namespace kiv {
namespace {

// The profile's files go in a folder of their own inside the data folder.
constexpr char kWebStorageFolder[] = "web";

QString& PluginFolderOverride() {
    static QString folder;
    return folder;
}

IWebEngine*& Engine() {
    static IWebEngine* engine = nullptr;
    return engine;
}

WebEngineSettings CurrentSettings() {
    WebEngineSettings settings;
    settings.storageFolder = AppPathJoin(kWebStorageFolder);
    settings.language = WebLanguage();
    const ServiceSettings& s = ServiceSettings::Get();
    for (const QString& host :
         {s.accountHost, s.statsHost, s.updateHost, s.helpHost, s.feedbackHost, s.qrLoginHost}) {
        const QString origin = WebOrigin(QUrl(host));
        if (!origin.isEmpty() && !settings.messageOrigins.contains(origin))
            settings.messageOrigins << origin;
    }
    return settings;
}

}  // namespace

void PrepareWebEngineProcess() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QString WebViewPluginPath() {
    const QString folder =
        PluginFolderOverride().isEmpty() ? ExecutableFolder() : PluginFolderOverride();
    return QDir(folder).filePath(QString::fromLatin1(kWebViewPluginFile));
}

void SetWebViewPluginFolderOverride(const QString& folder) { PluginFolderOverride() = folder; }

bool LoadWebEngine() {
    if (!Engine()) {
        // Never unloaded: pages, profile and engine live until the process ends.
        static QPluginLoader loader;
        loader.setFileName(WebViewPluginPath());
        QObject* root = loader.instance();
        if (!root) {
            qWarning().noquote() << "web view: no plugin:" << loader.errorString();
            return false;
        }
        Engine() = qobject_cast<IWebEngine*>(root);
        if (!Engine()) {
            qWarning().noquote() << "web view:" << loader.fileName()
                                 << "is not the web view plugin";
            return false;
        }
    }
    Engine()->Configure(CurrentSettings());
    return true;
}

IWebEngine* LoadedWebEngine() { return Engine(); }

double WebZoomFactor(int dpi, int threshold, double devicePixelRatio) {
    const double factor = dpi >= threshold ? dpi / 96.0 : 1.0;
    return devicePixelRatio > 0 ? factor / devicePixelRatio : factor;
}

bool SetUpWebControl(CWkeWebkitUI* control, IWkeCallback* callback, int zoomThresholdDpi) {
    IWebEngine* engine = LoadedWebEngine();
    if (!engine || !control) return false;
    IWebView* view = engine->CreateView(control);
    if (!view) return false;
    control->SetWebView(view);
    control->SetWkeCallback(callback);
    // The threshold tests the main monitor's figure (its ratio x 96); the page
    // is already drawn at the ratio of the window the slot is in.
    view->SetZoomFactor(
        WebZoomFactor(CDPI::GetMainMonitorDPI(), zoomThresholdDpi, control->devicePixelRatio()));
    return true;
}

}  // namespace kiv
