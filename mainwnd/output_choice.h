#pragma once
// The output format and frame size chosen in the format menu: which menu
// entry name picks what, and the texts the button and the items show.

#include <QString>

namespace kiv {

constexpr int kFormatCount = 6;      // MP4, MKV, AVI, WMV, FLV, MOV
constexpr int kResolutionCount = 6;  // origin, 1080, 720, dvd, tv, phone

// "MP4" ... "MOV"; its lower case is the output extension.
QString FormatName(int formatIndex);
// "1920x1080" ... "320x240"; empty for index 0 (the source's own size).
QString PresetResolution(int resolutionIndex);

// The format menu's button text at start.
QString InitialFormatButtonText();

// A menu entry name such as "menuex_mkv_720": updates the indexes that the
// name mentions (format and resolution keys are searched in table order, the
// first found wins; a name without one leaves that index alone) and returns
// the button text ("MKV - 1280x720"), which lacks the part the name did not give.
QString SelectFromMenuName(const QString& name, int* formatIndex, int* resolutionIndex);

}  // namespace kiv
