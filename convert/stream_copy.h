#pragma once
// Which of a source's streams go into the output as they are. Copying a
// stream costs next to nothing and loses nothing, so a conversion that keeps
// the source's size copies every stream that the target container holds and
// that players take from it, and re-encodes only the others.

#include "convert/media_facts.h"

#include <QString>

#include <vector>

namespace kiv {

struct StreamCopyPlan {
    bool sourceHasVideo = false;
    bool video = false;       // the video stream is copied
    std::vector<bool> audio;  // per audio track of the output, in its order
    bool anything() const;
    // Nothing that takes real time is re-encoded: the video is copied, or a
    // source without video has every audio track copied.
    bool fast() const;
};

// Whether the container ("MP4" … "MOV") takes a stream of this codec (the
// converter's name: "h264", "aac" …) as it is and the output still plays
// where a re-encoded one plays. AVI and WMV take only what their re-encode
// makes.
bool ContainerHoldsAsIs(const QString& format, const QString& codec);

// Whether the container keeps every audio track of a source; FLV carries
// one, the first.
bool KeepsEveryAudioTrack(const QString& outputFormat);

// What is asked of one conversion, as far as copying goes.
struct CopyQuestion {
    QString outputFormat;  // "MP4" … "MOV"
    QString inputFormat;   // the demuxer the probe accepted ("matroska,webm" …)
    bool sizeKept = true;  // no preset size
    bool mayCopyStreams = true;
};

// Nothing is copied when the size changes, when the user asked for the
// smallest file, or when the streams are not known; interlaced video is
// re-encoded to be deinterlaced. Video from AVI or ASF, which store no
// decoding times, is copied only into its own kind of container: elsewhere
// frames that come out of order get times that no player can sort.
StreamCopyPlan PlanStreamCopy(const MediaFacts& facts, const CopyQuestion& question);

// What an item shows beside its target of the path its conversion takes:
// "无损快速" (the text table's "LosslessFast") when the plan is fast, else
// nothing.
QString CopyPathNote(const MediaFacts& facts, const CopyQuestion& question);

}  // namespace kiv
