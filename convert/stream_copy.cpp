#include "convert/stream_copy.h"

#include "base/text_table.h"

#include <algorithm>
#include <initializer_list>

namespace kiv {
namespace {

using Codecs = std::initializer_list<const char*>;

struct CopyRow {
    const char* format;
    Codecs video;
    Codecs audio;
};

// What each muxer accepts and common players read from that container. MP4
// and MOV keep to what phones, televisions and browsers play (no ProRes, no
// PCM); AVI and WMV take only what their re-encode makes, since anything
// else in them is what old players choke on.
const CopyRow kCopyRows[] = {
    {"MP4", {"h264", "hevc", "mpeg4", "av1"}, {"aac", "mp3", "ac3", "eac3", "alac"}},
    {"MOV", {"h264", "hevc", "mpeg4", "av1"}, {"aac", "mp3", "ac3", "eac3", "alac"}},
    {"MKV",
     {"h264", "hevc", "av1", "vp8", "vp9", "mpeg1video", "mpeg2video", "mpeg4", "theora", "prores",
      "ffv1", "mjpeg"},
     {"aac", "mp3", "mp2", "ac3", "eac3", "dts", "truehd", "flac", "opus", "vorbis", "alac",
      "pcm_s16le", "pcm_s24le", "pcm_f32le"}},
    {"FLV", {"h264"}, {"aac", "mp3"}},
    {"AVI", {"mpeg4"}, {"mp3"}},
    {"WMV", {"msmpeg4v3"}, {"wmav2"}},
};

const CopyRow* RowFor(const QString& format) {
    for (const CopyRow& row : kCopyRows)
        if (format.compare(QLatin1String(row.format), Qt::CaseInsensitive) == 0) return &row;
    return nullptr;
}

bool Holds(Codecs codecs, const QString& codec) {
    return std::any_of(codecs.begin(), codecs.end(),
                       [&](const char* c) { return codec == QLatin1String(c); });
}

// A source container without decoding times, and the output format that is
// its own kind.
struct TimelessSource {
    const char* demuxer;
    const char* format;
};
constexpr TimelessSource kTimelessSources[] = {{"avi", "AVI"}, {"asf", "WMV"}};

bool VideoTimesSurvive(const CopyQuestion& q) {
    for (const TimelessSource& s : kTimelessSources)
        if (q.inputFormat == QLatin1String(s.demuxer))
            return q.outputFormat.compare(QLatin1String(s.format), Qt::CaseInsensitive) == 0;
    return true;
}

}  // namespace

bool StreamCopyPlan::anything() const {
    return video || std::find(audio.begin(), audio.end(), true) != audio.end();
}

bool StreamCopyPlan::fast() const {
    if (sourceHasVideo) return video;
    return !audio.empty() && std::all_of(audio.begin(), audio.end(), [](bool c) { return c; });
}

bool ContainerHoldsAsIs(const QString& format, const QString& codec) {
    const CopyRow* row = RowFor(format);
    return row && (Holds(row->video, codec) || Holds(row->audio, codec));
}

bool KeepsEveryAudioTrack(const QString& outputFormat) {
    return outputFormat.compare(QLatin1String("FLV"), Qt::CaseInsensitive) != 0;
}

StreamCopyPlan PlanStreamCopy(const MediaFacts& f, const CopyQuestion& q) {
    StreamCopyPlan plan;
    plan.sourceHasVideo = f.hasVideo();
    const CopyRow* row = RowFor(q.outputFormat);
    if (!row || !q.sizeKept || !q.mayCopyStreams) return plan;
    plan.video =
        f.hasVideo() && !f.interlaced && Holds(row->video, f.videoCodec) && VideoTimesSurvive(q);
    const int kept = KeepsEveryAudioTrack(q.outputFormat) ? f.audioStreams : 1;
    const int tracks = std::min<int>(kept, static_cast<int>(f.audioCodecs.size()));
    for (int i = 0; i < tracks; ++i) plan.audio.push_back(Holds(row->audio, f.audioCodecs[i]));
    return plan;
}

QString CopyPathNote(const MediaFacts& facts, const CopyQuestion& question) {
    return PlanStreamCopy(facts, question).fast() ? GetText(QStringLiteral("LosslessFast"))
                                                  : QString();
}

}  // namespace kiv
