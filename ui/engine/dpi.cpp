#include "ui/engine/dpi.h"

#include "ui/engine/container.h"
#include "ui/engine/resources.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace kiv {

namespace {
int g_dpi = 96;
int g_monitorDpi = 0;  // 0 = not read yet
}  // namespace

int CDPI::PolicyDpi(int monitorDpi) {
    if (monitorDpi >= 168) return 192;
    if (monitorDpi >= 120) return 120;
    return 96;
}

bool CDPI::IsHighDpiValue(int monitorDpi) { return monitorDpi > 167; }

void CDPI::SetDPIAwareness(int awareness) {
    // Our own scaling replaces Qt's; both at once would scale twice.
    if (awareness != 0) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

int CDPI::GetMainMonitorDPI() {
    if (g_monitorDpi == 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        g_monitorDpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
        if (g_monitorDpi <= 0) g_monitorDpi = 96;
    }
    return g_monitorDpi;
}

void CDPI::OverrideMainMonitorDPI(int dpi) { g_monitorDpi = dpi; }

void CDPI::SetAllDPI(int dpi) {
    if (dpi <= 0 || dpi == g_dpi) return;
    g_dpi = dpi;
    CResourceManager::ClearImageCache();
    // Open windows take the new sizes and pictures at once.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QWidget* w : top->findChildren<QWidget*>()) {
                if (auto* c = dynamic_cast<CContainerUI*>(w)) c->NeedUpdate();
            }
            top->update();
        }
    }
}

int CDPI::GetDPI() { return g_dpi; }

int CDPI::GetScale() { return g_dpi * 100 / 96; }

int CDPI::Scale(int value) {
    if (g_dpi == 96) return value;
    return static_cast<int>(std::lround(static_cast<double>(value) * g_dpi / 96.0));
}

QMargins CDPI::Scale(const QMargins& m) {
    return QMargins(Scale(m.left()), Scale(m.top()), Scale(m.right()), Scale(m.bottom()));
}

double CDPI::ScaleF(double value) { return value * g_dpi / 96.0; }

int CDPI::Unscale(int value) {
    if (g_dpi == 96) return value;
    return static_cast<int>(std::lround(static_cast<double>(value) * 96.0 / g_dpi));
}

const char* CDPI::ImageSuffix() {
    const int scale = GetScale();
    if (scale >= 200) return "@200";
    if (scale >= 125) return "@125";
    return "";
}

}  // namespace kiv
