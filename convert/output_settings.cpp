/*
 * Translates the output format and resolution menus into table indices and texts, and manages the
 * output folder. Format and resolution choices live as indices into two fixed tables. The tables'
 * keys are matched exactly, ignoring case, by the index lookups, and as substrings of a menu
 * entry's name when an entry is selected. The chosen indices then give the button text and the
 * check marks of every menu entry. The output folder is created under the documents folder, and
 * the folder in use is read from or saved to the path ini file.
 */
#include "output_settings.h"

#include "base/app_config.h"
#include "base/ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kiv {
namespace {

struct FormatRow {
    const char* key;  // searched in the menu entry's name
    const char* name;
};
// Table order fixes each format's index in OutputChoice::formatIndex and each menu entry's name.
constexpr FormatRow kFormats[kOutputFormatCount] = {
    {"mp4", "MP4"}, {"mkv", "MKV"}, {"avi", "AVI"}, {"wmv", "WMV"}, {"flv", "FLV"}, {"mov", "MOV"},
};

struct ResolutionRow {
    const char* key;
    const char* text;  // empty for the source's own size
};
// Index 0 has empty text, so ButtonSuffix shows the keep-source text in its place, while
// OutputResolutionText returns it empty.
constexpr ResolutionRow kResolutions[kOutputResolutionCount] = {
    {"origin", ""},     {"1080", "1920x1080"}, {"720", "1280x720"},
    {"dvd", "720x576"}, {"tv", "640x480"},     {"phone", "320x240"},
};

QString KeepSourceText() { return QStringLiteral("保持原视频设置"); }

QString ButtonSuffix(int resolutionIndex) {
    return resolutionIndex == 0 ? KeepSourceText()
                                : QString::fromLatin1(kResolutions[resolutionIndex].text);
}

}  // namespace

QString FormatButtonStartText() { return QStringLiteral("MP4 - ") + KeepSourceText(); }

QString OutputFormatName(int formatIndex) {
    if (formatIndex < 0 || formatIndex >= kOutputFormatCount) return {};
    return QString::fromLatin1(kFormats[formatIndex].name);
}

QString OutputResolutionText(int resolutionIndex) {
    if (resolutionIndex < 0 || resolutionIndex >= kOutputResolutionCount) return {};
    return QString::fromLatin1(kResolutions[resolutionIndex].text);
}

// Exact match ignoring case ("MKV" gives 1); an unknown key gives -1.
int OutputFormatIndex(const QString& key) {
    for (int i = 0; i < kOutputFormatCount; ++i)
        if (key.compare(QLatin1String(kFormats[i].key), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int OutputResolutionIndex(const QString& key) {
    for (int i = 0; i < kOutputResolutionCount; ++i)
        if (key.compare(QLatin1String(kResolutions[i].key), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Case-sensitive substring search, where the first table row found wins. "menuex_mp4_1080" sets
// format 0 and resolution 1 and gives "MP4 - 1920x1080". When no key is found, that index of
// choice is left unchanged and its part of the text is empty.
QString SelectOutputFormat(const QString& name, OutputChoice& choice) {
    QString text;
    for (int i = 0; i < kOutputFormatCount; ++i) {
        if (name.contains(QLatin1String(kFormats[i].key))) {
            choice.formatIndex = i;
            text = OutputFormatName(i) + QStringLiteral(" - ");
            break;
        }
    }
    for (int i = 0; i < kOutputResolutionCount; ++i) {
        if (name.contains(QLatin1String(kResolutions[i].key))) {
            choice.resolutionIndex = i;
            text += ButtonSuffix(i);
            break;
        }
    }
    return text;
}

// One mark per format entry ("menu_mp4") and per format-resolution pair ("menuex_mp4_720"), 42 in
// all. Only the chosen format's entry and its chosen resolution's entry are true.
std::map<QString, bool> FormatMenuMarks(const OutputChoice& choice) {
    std::map<QString, bool> marks;
    for (int f = 0; f < kOutputFormatCount; ++f) {
        const QString key = QString::fromLatin1(kFormats[f].key);
        const bool format = f == choice.formatIndex;
        marks[QStringLiteral("menu_") + key] = format;
        for (int r = 0; r < kOutputResolutionCount; ++r)
            marks[QStringLiteral("menuex_%1_%2").arg(key, QLatin1String(kResolutions[r].key))] =
                format && r == choice.resolutionIndex;
    }
    return marks;
}

QPoint FormatMenuPosition(const QRect& buttonRect, int dpi) {
    const int rise = dpi >= kHighDpiThreshold ? kFormatMenuRiseHighDpi : kFormatMenuRise;
    // QRect::bottom() is one short of the edge the window system reports.
    return QPoint(buttonRect.left(), buttonRect.top() + buttonRect.height() - rise);
}

QString DefaultOutputFolder(const QString& documentsFolder) {
    return documentsFolder + QStringLiteral("/KivVideoConvert/Convert");
}

// Returns the saved output_path, or the default folder when the ini holds none.
QString InitOutputFolder(const QString& documentsFolder, const QString& pathIni) {
    const QString top = documentsFolder + QStringLiteral("/KivVideoConvert");
    const QString folder = DefaultOutputFolder(documentsFolder);
    // mkpath: a fresh desktop account may not have its documents folder yet.
    for (const QString& level : {top, folder})
        if (!QFileInfo::exists(level)) QDir().mkpath(level);
    // A folder has no length limit on this system: read it whole.
    return IniReadText(pathIni, QStringLiteral("path"), QStringLiteral("output_path"), folder,
                       kIniWholeValue);
}

QString InitOutputFolder() {
    return InitOutputFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                            PathIniFile());
}

bool SaveOutputFolder(const QString& folder, const QString& pathIni) {
    return IniWriteText(pathIni, QStringLiteral("path"), QStringLiteral("output_path"), folder);
}

}  // namespace kiv
