#pragma once
// The web engine: a plugin beside the program, loaded at run time, so the
// program starts and converts without it and only the windows that show
// pages need it. Everything here runs on the window thread.

#include <QString>

class QScreen;

namespace kiv {

class CWkeWebkitUI;
class IWebEngine;
class IWkeCallback;

// The plugin's file name, looked for in the program's folder.
inline constexpr char kWebViewPluginFile[] = "libkiv_webview.so";

// Call before the application object exists: a web engine used from a
// plugin needs shared OpenGL contexts, and as root it runs only without its
// sandbox, which is switched off then and only then.
void PrepareWebEngineProcess();

// Loads the plugin (a successful load is kept for the life of the process;
// a failed one is tried again next time) and hands it the settings: the
// per-user data folder for its storage, the configured service hosts as
// the only sites whose pages may talk to the program, and the language of
// the text table (WebLanguage) as the pages' language. False without the plugin.
bool LoadWebEngine();
// The loaded engine, or null.
IWebEngine* LoadedWebEngine();

// Where the plugin is looked for: the program's folder unless a test gave
// another one (empty: back to the program's folder).
QString WebViewPluginPath();
void SetWebViewPluginFolderOverride(const QString& folder);

// The zoom to set on a page: DPI / 96 from threshold on, else 1, divided by
// the device pixel ratio that the toolkit already draws the page at.
double WebZoomFactor(int dpi, int threshold, double devicePixelRatio);

// The common set-up of a web window's slot after a successful LoadWebEngine:
// a view in it (storage in the per-user data folder through the one
// profile), the owner's callback, and the zoom for the main screen against
// the window's DPI threshold. False without an engine or a slot.
bool SetUpWebControl(CWkeWebkitUI* control, IWkeCallback* callback, int zoomThresholdDpi);

}  // namespace kiv
