#include "recode_command.h"

#include "convert/stream_copy.h"

#include <QFileInfo>

#include <algorithm>

namespace kiv {
namespace {

// "file:" keeps a name with a ':' from being taken for a protocol, and an
// absolute path keeps one that starts with '-' from being read as an option.
QString AsFileArgument(const QString& path) {
    const QString absolute = path.startsWith('/') ? path : QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file:") + absolute;
}

enum class CoverKeep {
    AsCover,         // an attached picture the player shows as the cover
    AsPictureTrack,  // the muxer drops attached pictures: a one-picture track instead
    Dropped,
};
enum class SubtitleKeep { Any, TextAsMovText, None };

// What each output container holds of a source's streams.
struct ContainerRow {
    const char* format;
    CoverKeep cover;
    SubtitleKeep subtitles;
    bool attachments;
};
// The MOV muxer writes no cover atom. How many audio tracks each keeps is
// AudioTracksKept's.
constexpr ContainerRow kContainers[] = {
    {"MP4", CoverKeep::AsCover, SubtitleKeep::TextAsMovText, false},
    {"MOV", CoverKeep::AsPictureTrack, SubtitleKeep::TextAsMovText, false},
    {"MKV", CoverKeep::AsCover, SubtitleKeep::Any, true},
    {"AVI", CoverKeep::Dropped, SubtitleKeep::None, false},
    {"WMV", CoverKeep::Dropped, SubtitleKeep::None, false},
    {"FLV", CoverKeep::Dropped, SubtitleKeep::None, false},
};

const ContainerRow& ContainerFor(const QString& format) {
    for (const ContainerRow& row : kContainers)
        if (format.compare(QLatin1String(row.format), Qt::CaseInsensitive) == 0) return row;
    return kContainers[0];
}

// A probe that found no stream at all has said nothing.
bool FactsKnown(const MediaFacts& f) {
    return f.hasVideo() || f.coverStream >= 0 || f.audioStreams > 0;
}

// Covers every target takes as they are; others are made PNG.
bool CoverCopies(const QString& codec) {
    return codec == QLatin1String("mjpeg") || codec == QLatin1String("png");
}

// Even sides for 4:2:0 encoders, at most one pixel less each way.
const QString kEvenSize = QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");

QString StreamMap(int index) { return QStringLiteral("0:%1").arg(index); }

void AddAudioAndText(QStringList& args, const MediaFacts& f, const ContainerRow& c,
                     const QString& outputFormat, const QString& inputFormat) {
    if (f.audioStreams > 0)
        args << "-map" << (KeepsEveryAudioTrack(outputFormat) ? "0:a?" : "0:a:0?");
    const int subtitles = f.textSubtitleStreams + f.bitmapSubtitleStreams;
    if (c.subtitles == SubtitleKeep::Any && subtitles > 0) {
        // What a Matroska source holds, a Matroska output holds; text from
        // elsewhere (mov_text …) is rewritten as ASS. Streams are told apart
        // only by kind counts, so a mix of kinds is copied as it is.
        const bool copy =
            inputFormat.contains(QLatin1String("matroska")) || f.bitmapSubtitleStreams > 0;
        args << "-map"
             << "0:s?"
             << "-c:s" << (copy ? "copy" : "ass");
    } else if (c.subtitles == SubtitleKeep::TextAsMovText && f.textSubtitleStreams > 0 &&
               f.bitmapSubtitleStreams == 0) {
        // Picture subtitles have no place in MP4; with both kinds present
        // the text ones cannot be picked out, and none are kept.
        args << "-map"
             << "0:s?"
             << "-c:s"
             << "mov_text";
    }
    if (c.attachments && f.attachmentStreams > 0)
        args << "-map"
             << "0:t?";
}

StreamCopyPlan CopyPlanOf(const RecodeOptions& o) {
    return PlanStreamCopy(
        o.facts, {o.outputFormat, o.inputFormat, o.resolution.isEmpty(), o.mayCopyStreams});
}

bool IsOneOf(const QString& format, std::initializer_list<const char*> formats) {
    return std::any_of(formats.begin(), formats.end(), [&](const char* f) {
        return format.compare(QLatin1String(f), Qt::CaseInsensitive) == 0;
    });
}

// A copied stream keeps its bytes; what players expect of the container
// around them is set here: the index at the front of an MP4 or MOV so that
// playing starts before the whole file is read, HEVC tagged the way phones
// and browsers look for it, AAC from a transport stream given the header the
// container wants, and MPEG-4 frames unpacked from their AVI packing.
void AddCopies(QStringList& args, const RecodeOptions& o, const StreamCopyPlan& plan) {
    const MediaFacts& f = o.facts;
    const bool mp4Family = IsOneOf(o.outputFormat, {"MP4", "MOV"});
    if (plan.video) {
        args << "-c:v"
             << "copy";
        if (mp4Family && f.videoCodec == QLatin1String("hevc"))
            args << "-tag:v"
                 << "hvc1";
        if (f.videoCodec == QLatin1String("mpeg4") && !IsOneOf(o.outputFormat, {"AVI"}))
            args << "-bsf:v"
                 << "mpeg4_unpack_bframes";
    }
    for (std::size_t i = 0; i < plan.audio.size(); ++i) {
        if (!plan.audio[i]) continue;
        const QString track = QString::number(i);
        args << "-c:a:" + track << "copy";
        if (f.audioCodecs[static_cast<qsizetype>(i)] == QLatin1String("aac"))
            args << "-bsf:a:" + track << "aac_adtstoasc";
    }
    if (mp4Family && plan.anything())
        args << "-movflags"
             << "+faststart";
}

// A song with a cover is converted as audio: the cover is copied where the
// container keeps one, never turned into a video stream.
void AddSongWithCover(QStringList& args, const RecodeOptions& o, const ContainerRow& c) {
    const MediaFacts& f = o.facts;
    AddAudioAndText(args, f, c, o.outputFormat, o.inputFormat);
    AddCopies(args, o, CopyPlanOf(o));
    if (c.cover == CoverKeep::Dropped) {
        args << "-vn";
        return;
    }
    args << "-map" << StreamMap(f.coverStream);
    args << "-c:v" << (CoverCopies(o.coverCodec) ? "copy" : "png");
    args << "-disposition:v:0" << (c.cover == CoverKeep::AsCover ? "attached_pic" : "0");
}

void AddVideo(QStringList& args, const RecodeOptions& o, const ContainerRow& c) {
    const MediaFacts& f = o.facts;
    if (f.hasVideo()) args << "-map" << StreamMap(f.videoStream);
    AddAudioAndText(args, f, c, o.outputFormat, o.inputFormat);
    const StreamCopyPlan plan = CopyPlanOf(o);
    AddCopies(args, o, plan);
    // A copied picture keeps its size and its bit rate.
    if (!f.hasVideo() || plan.video) return;
    QStringList filters;
    if (f.interlaced) filters << "yadif";
    if (o.resolution.isEmpty() && (f.width % 2 != 0 || f.height % 2 != 0)) {
        filters << kEvenSize;
        // A dropped row or column is not worth odd-shaped pixels.
        if (f.sampleAspectNum == f.sampleAspectDen) filters << "setsar=1";
    }
    if (!filters.isEmpty()) args << "-vf" << filters.join(',');
    if (!o.bitRate.isEmpty()) args << "-b" << o.bitRate;
    if (!o.resolution.isEmpty()) {
        // The scale behind "-s" keeps the shown shape by bending the pixels;
        // the size was fitted to that shape already, so the pixels stay square.
        args << "-s" << o.resolution << "-aspect" << QString(o.resolution).replace('x', ':');
    }
}

}  // namespace

QStringList RecodeArguments(const QString& progressPath, const QString& sourcePath,
                            const QString& outputPath, const RecodeOptions& options) {
    QStringList args{"-hide_banner",
                     "-nostdin",
                     "-nostats",
                     "-loglevel",
                     "level+warning",
                     "-progress",
                     AsFileArgument(progressPath),
                     "-y",
                     "-protocol_whitelist",
                     "file"};
    if (!options.inputFormat.isEmpty()) {
        args << "-f" << options.inputFormat;
        // A picture is read as itself, never as the first of a numbered series.
        if (options.inputFormat == QLatin1String("image2"))
            args << "-pattern_type"
                 << "none";
    }
    args << "-i" << AsFileArgument(sourcePath);
    const MediaFacts& f = options.facts;
    if (!FactsKnown(f)) {
        if (!options.bitRate.isEmpty()) args << "-b" << options.bitRate;
        if (!options.resolution.isEmpty()) args << "-s" << options.resolution;
    } else if (f.audioWithCover()) {
        AddSongWithCover(args, options, ContainerFor(options.outputFormat));
    } else {
        AddVideo(args, options, ContainerFor(options.outputFormat));
    }
    args << AsFileArgument(outputPath);
    return args;
}

QStringList RecodeArguments(const QString& progressPath, const QString& sourcePath,
                            const QString& bitRate, const QString& resolution,
                            const QString& outputPath, const QString& inputFormat) {
    RecodeOptions options;
    options.bitRate = bitRate;
    options.resolution = resolution;
    options.inputFormat = inputFormat;
    return RecodeArguments(progressPath, sourcePath, outputPath, options);
}

QString RecodeCommandLine(const QString& program, const QStringList& arguments) {
    QString line = program;
    bool quoteNext = false;
    for (const QString& arg : arguments) {
        line += ' ';
        // Paths follow "-progress" and "-i", and the last argument is the output.
        const bool isPath = quoteNext || &arg == &arguments.last();
        line += isPath ? '"' + arg + '"' : arg;
        quoteNext = arg == "-progress" || arg == "-i";
    }
    return line + ' ';
}

}  // namespace kiv
