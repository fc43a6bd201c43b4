#include "recode_command.h"

#include <QFileInfo>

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
    bool everyAudioTrack;  // false: the first only
    bool attachments;
};
// The MOV muxer writes no cover atom; FLV carries a single audio track.
constexpr ContainerRow kContainers[] = {
    {"MP4", CoverKeep::AsCover, SubtitleKeep::TextAsMovText, true, false},
    {"MOV", CoverKeep::AsPictureTrack, SubtitleKeep::TextAsMovText, true, false},
    {"MKV", CoverKeep::AsCover, SubtitleKeep::Any, true, true},
    {"AVI", CoverKeep::Dropped, SubtitleKeep::None, true, false},
    {"WMV", CoverKeep::Dropped, SubtitleKeep::None, true, false},
    {"FLV", CoverKeep::Dropped, SubtitleKeep::None, false, false},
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
                     const QString& inputFormat) {
    if (f.audioStreams > 0) args << "-map" << (c.everyAudioTrack ? "0:a?" : "0:a:0?");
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

// A song with a cover is converted as audio: the cover is copied where the
// container keeps one, never turned into a video stream.
void AddSongWithCover(QStringList& args, const RecodeOptions& o, const ContainerRow& c) {
    const MediaFacts& f = o.facts;
    AddAudioAndText(args, f, c, o.inputFormat);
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
    AddAudioAndText(args, f, c, o.inputFormat);
    if (!f.hasVideo()) return;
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
