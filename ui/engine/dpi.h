#pragma once
// DPI policy. The engine scales every layout number (written at 100 %) by the
// DPI it is set to and picks the @125 / @200 picture variants to match.

#include <QMargins>

namespace kiv {

class CDPI {
public:
    // The policy as a pure function of the main monitor's DPI:
    // 168 and above -> 192, 120 and above -> 120, anything lower -> 96.
    static int PolicyDpi(int monitorDpi);
    // Pure: a monitor is "high DPI" above 167.
    static bool IsHighDpiValue(int monitorDpi);

    // Call before QApplication exists: the engine scales by itself, so Qt's own
    // high-DPI scaling is switched off (value 1 = system aware, as on Windows).
    static void SetDPIAwareness(int awareness);
    // The main monitor's DPI, read once per process (logical DPI of the primary
    // screen; 96 without a screen). Tests set it with OverrideMainMonitorDPI.
    static int GetMainMonitorDPI();
    // Test hook: the value GetMainMonitorDPI returns from now on (0 = read the screen again).
    static void OverrideMainMonitorDPI(int dpi);

    // The DPI all windows draw at (96 until SetAllDPI). Windows already open are laid out again.
    static void SetAllDPI(int dpi);
    static int GetDPI();
    static int GetScale();  // percent: 100, 125, 200 ...
    static int Scale(int value);
    static QMargins Scale(const QMargins& margins);  // each edge
    static double ScaleF(double value);
    static int Unscale(int value);
    // "@125" / "@200" for the current DPI, empty at 100 %.
    static const char* ImageSuffix();
};

}  // namespace kiv
