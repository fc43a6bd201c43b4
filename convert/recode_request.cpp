#include "convert/recode_request.h"

#include "convert/video_item.h"
#include "convert/video_list.h"

namespace kiv {

void ApplyOutputChoices(VideoItem& item, const OutputChoices& choices) {
    item.outputFormat = choices.formatName;
    item.outputFolder = choices.outputFolder;
    item.targetResolution = choices.presetResolution;
    item.targetBitRate = choices.keepBitRate ? item.bitRateText : QString();
    item.mayCopyStreams = choices.keepBitRate;
}

RecodeRequest RequestFrom(const VideoItem& item, const VideoList& list) {
    RecodeRequest r;
    r.sourcePath = QString::fromStdString(item.sourcePath);
    r.outputFolder = item.outputFolder;
    r.newName = item.newName;
    r.outputFormat = item.outputFormat;
    r.targetBitRate = item.targetBitRate;
    r.mayCopyStreams = item.mayCopyStreams;
    r.targetResolution = item.targetResolution;
    r.durationMicroseconds = item.durationMicroseconds;
    r.inputFormat = item.inputFormat;
    r.facts = item.facts;
    for (const auto& other : list.items())
        r.sourcesInList << QString::fromStdString(other->sourcePath);
    return r;
}

}  // namespace kiv
