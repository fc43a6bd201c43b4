#include "mainwnd/output_choice.h"

namespace kiv {
namespace {

struct FormatRow {
    const char* key;
    const char* name;
};
constexpr FormatRow kFormats[kFormatCount] = {
    {"mp4", "MP4"}, {"mkv", "MKV"}, {"avi", "AVI"},
    {"wmv", "WMV"}, {"flv", "FLV"}, {"mov", "MOV"},
};

struct ResolutionRow {
    const char* key;
    const char* suffix;  // what the button shows
    const char* size;    // what the items show; empty: the source's own
};
constexpr ResolutionRow kResolutions[kResolutionCount] = {
    {"origin", "保持原视频设置", ""},
    {"1080", "1920x1080", "1920x1080"},
    {"720", "1280x720", "1280x720"},
    {"dvd", "720x576", "720x576"},
    {"tv", "640x480", "640x480"},
    {"phone", "320x240", "320x240"},
};

}  // namespace

QString FormatName(int formatIndex) {
    if (formatIndex < 0 || formatIndex >= kFormatCount) return QString();
    return QString::fromLatin1(kFormats[formatIndex].name);
}

QString PresetResolution(int resolutionIndex) {
    if (resolutionIndex < 0 || resolutionIndex >= kResolutionCount) return QString();
    return QString::fromUtf8(kResolutions[resolutionIndex].size);
}

QString InitialFormatButtonText() {
    return FormatName(0) + QStringLiteral(" - ") + QString::fromUtf8(kResolutions[0].suffix);
}

QString SelectFromMenuName(const QString& name, int* formatIndex, int* resolutionIndex) {
    QString text;
    for (int i = 0; i < kFormatCount; ++i) {
        if (name.contains(QLatin1String(kFormats[i].key))) {
            *formatIndex = i;
            text = FormatName(i) + QStringLiteral(" - ");
            break;
        }
    }
    for (int i = 0; i < kResolutionCount; ++i) {
        if (name.contains(QLatin1String(kResolutions[i].key))) {
            *resolutionIndex = i;
            text += QString::fromUtf8(kResolutions[i].suffix);
            break;
        }
    }
    return text;
}

}  // namespace kiv
