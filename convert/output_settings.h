#pragma once
// The output choices shared by every video: one container and one frame size
// (the format menu), the output folder (kept in path.ini), and the texts the
// window shows for them. The choices reach an item only when its job starts.

#include <QPoint>
#include <QRect>
#include <QString>

#include <map>

namespace kiv {

constexpr int kOutputFormatCount = 6;      // MP4 MKV AVI WMV FLV MOV
constexpr int kOutputResolutionCount = 6;  // origin 1080 720 dvd tv phone

// The format menu opens upwards over its button, by this much (twice at high DPI).
constexpr int kFormatMenuRise = 204;
constexpr int kFormatMenuRiseHighDpi = 408;
constexpr int kHighDpiThreshold = 168;

// "MP4 - 保持原视频设置": the button's text before any choice.
QString FormatButtonStartText();

// "MP4" … "MOV" for formatIndex 0 … 5: the item label "codec_type_new".
QString OutputFormatName(int formatIndex);
// "1920x1080" … "320x240" for resolutionIndex 1 … 5; empty for 0 (the
// source's own size).
QString OutputResolutionText(int resolutionIndex);

// The index of a format by its key ("mp4" … "mov") or a resolution by its
// key ("origin", "1080", "720", "dvd", "tv", "phone"), the keys the format
// menu's entries are named with; whole and case-insensitive. -1 when unknown.
int OutputFormatIndex(const QString& key);
int OutputResolutionIndex(const QString& key);

struct OutputChoice {
    int formatIndex = 0;
    int resolutionIndex = 0;
};

// A menu entry such as "menuex_mkv_720": the first format key found in the
// name sets the format and the button prefix, the first resolution key the
// resolution and the suffix; a missing key changes nothing and adds nothing.
// Returns the button's new text ("MKV - 1280x720").
QString SelectOutputFormat(const QString& name, OutputChoice& choice);

// The format menu's check marks by entry name: true for the chosen format
// ("menu_mkv") and the chosen size under it ("menuex_mkv_720"), false for
// every other entry of the menu.
std::map<QString, bool> FormatMenuMarks(const OutputChoice& choice);

// Top-left corner of the format menu in the button's client coordinates.
QPoint FormatMenuPosition(const QRect& buttonRect, int dpi);

// documents + "/KivVideoConvert/Convert".
QString DefaultOutputFolder(const QString& documentsFolder);
// Creates both folder levels of the default (failures ignored) and returns
// the folder stored in pathIni ("path"/"output_path"), or the default.
QString InitOutputFolder(const QString& documentsFolder, const QString& pathIni);
// The same with the user's documents folder and the per-user path.ini.
QString InitOutputFolder();
// Remembers a folder the user picked.
bool SaveOutputFolder(const QString& folder, const QString& pathIni);

}  // namespace kiv
