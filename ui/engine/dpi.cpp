/*
 * Maps Qt device pixel ratios to DPI figures and to the picture-file scale (1.0, 1.25 or 2.0). The
 * main monitor's figure is cached in g_monitorDpi, which GetDPI, GetScale and FromScreenPixels
 * read. The cache is filled from the primary screen on the first read, or set with
 * OverrideMainMonitorDPI. SetAllDPI stores nothing: it only clears cached pictures and repaints.
 */
#include "ui/engine/dpi.h"

#include "ui/engine/resources.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace kiv {

namespace {
int g_monitorDpi = 0;  // 0 = not read yet
// Ratios come from floating-point factors (1.25 from "QT_SCALE_FACTOR=1.25"
// or a screen's DPI divided by 96): a hair above a boundary is still on it.
constexpr double kRatioSlack = 1e-6;
}  // namespace

// For example, ratio 1.5 gives 144 and ratio 1.25 gives 120; a zero or negative ratio gives 96.
int CDPI::DpiForRatio(double ratio) {
    return ratio > 0 ? static_cast<int>(std::lround(ratio * 96.0)) : 96;
}

double CDPI::PictureScale(double ratio) {
    // The slack keeps a ratio such as 1.0000001 on the plain pictures; 1.5 falls through to 2.0.
    if (ratio <= 1.0 + kRatioSlack) return 1.0;
    if (ratio <= 1.25 + kRatioSlack) return 1.25;
    return 2.0;
}

const char* CDPI::ImageSuffix(double ratio) {
    const double scale = PictureScale(ratio);
    if (scale == 2.0) return "@200";
    if (scale == 1.25) return "@125";
    return "";
}

// For example, 144 becomes ratio 1.5, then scale 2.0, then 192; 120 stays 120, and 100 becomes 96.
int CDPI::PolicyDpi(int monitorDpi) {
    return static_cast<int>(std::lround(PictureScale(monitorDpi / 96.0) * 96.0));
}

// The test is strict, so 168 (ratio 1.75) and above count as high DPI, and 167 does not.
bool CDPI::IsHighDpiValue(int monitorDpi) { return monitorDpi > 167; }

void CDPI::SetDPIAwareness(int awareness) {
    // The rounding policy only takes effect before the application object exists, so this does
    // nothing once it does.
    if (awareness != 0 && !QGuiApplication::instance())
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

int CDPI::GetMainMonitorDPI() {
    // The value is read once: later screen changes are not seen until OverrideMainMonitorDPI(0)
    // clears the cache.
    if (g_monitorDpi == 0) {
        const QScreen* screen =
            QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
        g_monitorDpi = DpiForRatio(screen ? screen->devicePixelRatio() : 1.0);
    }
    return g_monitorDpi;
}

void CDPI::OverrideMainMonitorDPI(int dpi) { g_monitorDpi = dpi; }

void CDPI::SetAllDPI(int /*dpi*/) {
    CResourceManager::ClearImageCache();
    // Only a widget application has top-level widgets to repaint; a QGuiApplication or
    // QCoreApplication only clears the image cache.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* top : QApplication::topLevelWidgets()) top->update();
    }
}

int CDPI::FromScreenPixels(int pixels) {
    const int dpi = GetMainMonitorDPI();
    // For example, 30 screen pixels at 144 give 20 layout units; a figure of 0 or below returns
    // the pixels unchanged.
    return dpi > 0 ? static_cast<int>(std::lround(pixels * 96.0 / dpi)) : pixels;
}

int CDPI::GetDPI() { return GetMainMonitorDPI(); }

// For example, 120 gives 125 and 144 gives 150.
int CDPI::GetScale() { return static_cast<int>(std::lround(GetMainMonitorDPI() * 100.0 / 96.0)); }

}  // namespace kiv
