#pragma once
// How an item's conversion is asked for: the output choices copied onto the
// item when its job starts, and the request built from the item. The window
// and the command-line batch fill items the same way.

#include "convert/recode_job.h"

#include <QString>

namespace kiv {

class VideoItem;
class VideoList;

// The choices of one start. formatName "MP4" … "MOV"; presetResolution the
// frame size the item gets inside the chosen preset ("960x720"), empty for
// the source's own; keepBitRate is the row's "自动" (the source's bit rate),
// false its "最小" (the converter chooses).
struct OutputChoices {
    QString formatName;
    QString outputFolder;
    QString presetResolution;
    bool keepBitRate = true;
};

// What is chosen now counts, also when an earlier start chose otherwise.
void ApplyOutputChoices(VideoItem& item, const OutputChoices& choices);

// The request for the item's job; every listed video's source is named, so
// that no output is written over one.
RecodeRequest RequestFrom(const VideoItem& item, const VideoList& list);

}  // namespace kiv
