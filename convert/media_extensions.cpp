#include "convert/media_extensions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QSet>
#include <QString>

namespace kiv {
namespace {

// Demuxers the libraries give no kind for that are not video or audio:
// subtitle formats not named after a subtitle codec, text-mode art,
// metadata, playlists and stream descriptions.
constexpr const char* kNotMedia[] = {
    "aqtitle",    "mpsub",  "vobsub", "tedcaptions", "dvbsub",
    "dvbtxt",     "mcc",                                     // subtitles
    "tty",        "bin",    "xbin",   "adf",         "idf",  // text-mode art
    "ffmetadata", "concat", "hls",    "dash",        "webm_dash_manifest",
    "sdp",        "rtp",    "rtsp",   "sap",
};
// Single pictures read by their own demuxer rather than the picture series one.
constexpr const char* kPictureDemuxers[] = {"ico", "apng", "fits"};

QStringList Split(const char* extensions) {
    return extensions ? QString::fromLatin1(extensions).toLower().split(',', Qt::SkipEmptyParts)
                      : QStringList();
}

bool Listed(const char* name, const auto& list) {
    for (const char* entry : list)
        if (qstrcmp(name, entry) == 0) return true;
    return false;
}

// "ass", "srt", "webvtt" …: demuxers named after the subtitle codec they
// read, and those whose same-named muxer writes nothing but subtitles.
bool ReadsSubtitles(const AVInputFormat* demuxer) {
    const AVCodecDescriptor* codec = avcodec_descriptor_get_by_name(demuxer->name);
    if (codec && codec->type == AVMEDIA_TYPE_SUBTITLE) return true;
    const AVOutputFormat* muxer = av_guess_format(demuxer->name, nullptr, nullptr);
    return muxer && qstrcmp(muxer->name, demuxer->name) == 0 &&
           muxer->subtitle_codec != AV_CODEC_ID_NONE && muxer->video_codec == AV_CODEC_ID_NONE &&
           muxer->audio_codec == AV_CODEC_ID_NONE;
}

// The extensions of the muxer of the same name: MPEG-TS, MPEG-PS, ASF and
// WAV keep none on their demuxers.
QStringList MuxerExtensions(const char* name) {
    const AVOutputFormat* muxer = av_guess_format(name, nullptr, nullptr);
    if (!muxer || qstrcmp(muxer->name, name) != 0) return {};
    return Split(muxer->extensions);
}

// What the picture series demuxer reads ("png", "jpg" …, its muxer's list)
// and the stems of the single-picture pipe demuxers ("gif_pipe" -> "gif").
QSet<QString> PictureExtensions() {
    QSet<QString> pictures;
    for (const QString& e : MuxerExtensions("image2")) pictures.insert(e);
    void* state = nullptr;
    while (const AVInputFormat* demuxer = av_demuxer_iterate(&state)) {
        const QString name = QString::fromLatin1(demuxer->name);
        if (name.endsWith(QLatin1String("_pipe"))) pictures.insert(name.chopped(5));
        if (Listed(demuxer->name, kPictureDemuxers)) {
            for (const QString& e : Split(demuxer->extensions)) pictures.insert(e);
            for (const QString& e : MuxerExtensions(demuxer->name)) pictures.insert(e);
        }
    }
    return pictures;
}

QStringList Collect() {
    const QSet<QString> pictures = PictureExtensions();
    QSet<QString> media;
    void* state = nullptr;
    while (const AVInputFormat* demuxer = av_demuxer_iterate(&state)) {
        const QString name = QString::fromLatin1(demuxer->name);
        if (name.startsWith(QLatin1String("image2")) || name.endsWith(QLatin1String("_pipe")) ||
            Listed(demuxer->name, kNotMedia) || Listed(demuxer->name, kPictureDemuxers) ||
            ReadsSubtitles(demuxer))
            continue;
        QStringList own = Split(demuxer->extensions);
        if (own.isEmpty()) own = MuxerExtensions(demuxer->name);
        for (const QString& e : own)
            if (!pictures.contains(e)) media.insert(e);
    }
    QStringList sorted(media.begin(), media.end());
    sorted.sort();
    return sorted;
}

}  // namespace

const QStringList& MediaFileExtensions() {
    static const QStringList extensions = Collect();
    return extensions;
}

}  // namespace kiv
