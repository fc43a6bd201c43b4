#pragma once
// DPI. Qt scales every window by its screen's device pixel ratio, so the
// engine lays out in 96-DPI units and never scales a coordinate itself; what
// the ratio decides is which picture file is drawn (plain, @125 or @200).
// Where a rule tests a DPI (menu offsets, IsHighDpi, web zoom) the figure is
// the ratio times 96.

#include <QMargins>

namespace kiv {

class CDPI {
public:
    // The DPI figure of a device pixel ratio: ratio x 96, rounded.
    static int DpiForRatio(double ratio);
    // The scale of the picture files drawn at a ratio: up to 1 the plain
    // file (1.0), up to 1.25 the @125 file (1.25), above that the @200 file (2.0).
    static double PictureScale(double ratio);
    // "@125" / "@200" for a ratio, empty for the plain file.
    static const char* ImageSuffix(double ratio);
    // The same choice written as a DPI figure: 96, 120 or 192 (a figure of 144
    // draws the @200 pictures; it is not snapped down to 120).
    static int PolicyDpi(int monitorDpi);
    // Pure: a monitor is "high DPI" above 167.
    static bool IsHighDpiValue(int monitorDpi);

    // Call before QApplication exists. Any non-zero value keeps fractional
    // ratios as they are (125 % stays 1.25, not rounded to 1), so the @125
    // pictures are drawn one to one.
    static void SetDPIAwareness(int awareness);
    // The main monitor's DPI figure (the primary screen's ratio x 96; 96
    // without a screen), read once per process. Tests set it with OverrideMainMonitorDPI.
    static int GetMainMonitorDPI();
    // Test hook: the value GetMainMonitorDPI returns from now on (0 = read the screen again).
    static void OverrideMainMonitorDPI(int dpi);

    // Qt already scales each window by its own screen's ratio, and pictures are
    // chosen when drawn, so nothing is stored: open windows only drop their
    // cached pictures and repaint (for a ratio that changed under them).
    static void SetAllDPI(int dpi);
    // The main monitor's figure and its percentage (100, 125, 150, 200 ...).
    static int GetDPI();
    static int GetScale();

    // A rule's number of screen pixels (a menu offset chosen by the DPI
    // figure) in layout units: divided by the main monitor's ratio, rounded.
    static int FromScreenPixels(int pixels);

    // Layout numbers are 96-DPI units at every scale: these convert nothing.
    static int Scale(int value) { return value; }
    static QMargins Scale(const QMargins& margins) { return margins; }
    static double ScaleF(double value) { return value; }
    static int Unscale(int value) { return value; }
};

}  // namespace kiv
