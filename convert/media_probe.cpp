#include "convert/media_probe.h"

#include "convert/video_item.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/avutil.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/rational.h>
}

namespace kiv {
namespace {

// Demuxers that read other files or addresses named inside the input, or
// that hand the input to a script engine.
const std::set<std::string>& FollowingDemuxers() {
    static const std::set<std::string> names{"hls",
                                             "applehttp",
                                             "concat",
                                             "dash",
                                             "imf",
                                             "sdp",
                                             "rtsp",
                                             "rtp",
                                             "avisynth",
                                             "vapoursynth",
                                             "webm_dash_manifest"};
    return names;
}

// Appends a non-negative number in decimal with at least `width` digits.
void AppendNumber(QString& out, long long value, int width = 1) {
    char digits[24];
    int n = 0;
    unsigned long long v = value < 0 ? 0 : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width) digits[n++] = '0';
    while (n > 0) out += QLatin1Char(digits[--n]);
}

// First name of a demuxer's comma list ("mov,mp4,m4a,..." -> "mov"): the one
// that "-f" of the ffmpeg program accepts.
QString ShortFormatName(const char* names) {
    const QString all = QString::fromUtf8(names ? names : "");
    return all.section(QLatin1Char(','), 0, 0);
}

}  // namespace

const std::string& SafeDemuxerList() {
    static const std::string list = [] {
        // The libraries check the chosen demuxer against this list name by
        // name at every open: the usual video containers go first.
        static const char* const usual[] = {
            "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "avi", "asf", "flv", "mpegts", "mpeg"};
        std::string front, out;
        void* opaque = nullptr;
        while (const AVInputFormat* fmt = av_demuxer_iterate(&opaque)) {
            // A demuxer may carry several names; keep it only if none is refused.
            const QStringList names = QString::fromUtf8(fmt->name).split(QLatin1Char(','));
            bool refused = false;
            for (const QString& n : names)
                if (FollowingDemuxers().count(n.toStdString())) refused = true;
            if (refused) continue;
            const bool isUsual =
                std::find_if(std::begin(usual), std::end(usual), [&](const char* u) {
                    return std::strcmp(u, fmt->name) == 0;
                }) != std::end(usual);
            std::string& part = isUsual ? front : out;
            if (!part.empty()) part += ',';
            part += fmt->name;
        }
        return out.empty() ? front : front.empty() ? out : front + ',' + out;
    }();
    return list;
}

std::string LocalFileUrl(const std::string& path) {
    if (!path.empty() && path.front() == '/') return "file:" + path;
    const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    return "file:" + absolute.toStdString();
}

QString FormatDuration(std::int64_t microseconds, std::int64_t* wholeSeconds) {
    std::int64_t d = microseconds;
    // A duration counts as the next whole second from 5 ms before it.
    if (d <= std::numeric_limits<std::int64_t>::max() - 5000) d += 5000;
    const std::int64_t seconds = d / 1000000;
    const std::int64_t minutes = seconds / 60;
    const std::int64_t hours = minutes / 60;
    if (wholeSeconds) *wholeSeconds = seconds;
    QString text;
    text.reserve(8);
    AppendNumber(text, hours, 2);
    text += QLatin1Char(':');
    AppendNumber(text, minutes - hours * 60, 2);
    text += QLatin1Char(':');
    AppendNumber(text, seconds - minutes * 60, 2);
    return text;
}

QString FormatByteSize(std::int64_t bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" bytes");
    static const std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
    // Hundredths of the unit, in integers so that truncation never rounds up.
    unsigned __int128 divisor = 1024;
    std::size_t unit = 0;
    auto hundredths = [&] { return static_cast<unsigned __int128>(bytes) * 100 / divisor; };
    // Three digits at most: from 1000 of a unit on, the next unit is used.
    while (hundredths() >= 100000 && unit + 1 < units.size()) {
        divisor *= 1024;
        ++unit;
    }
    const auto h = static_cast<unsigned long long>(hundredths());
    QString text;
    AppendNumber(text, static_cast<long long>(h / 100));
    if (h < 1000) {  // below 10: two decimals
        text += QLatin1Char('.');
        AppendNumber(text, static_cast<long long>(h % 100), 2);
    } else if (h < 10000) {  // below 100: one decimal
        text += QLatin1Char('.');
        AppendNumber(text, static_cast<long long>((h % 100) / 10));
    }
    return text + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString EstimateBitRate(std::int64_t sizeBytes, std::int32_t seconds) {
    // Under one second there is nothing to divide by; the rate stays unknown.
    if (seconds == 0) return QStringLiteral("0");
    return QString::number((sizeBytes / 1000) * 8000 / seconds);
}

namespace {

// The source file as the libraries read it: our own descriptor behind a
// reader with the buffer size of their file protocol. Closed with the probe.
struct SourceFile {
    static constexpr int kBufferSize = 32768;

    int fd = -1;
    std::int64_t size = 0;
    AVIOContext* io = nullptr;

    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile() { Release(); }

    void Release() {
        if (io) {
            av_freep(&io->buffer);  // the libraries may have replaced the first one
            avio_context_free(&io);
        }
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    bool Attach() {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        if (!buffer) return false;
        io = avio_alloc_context(buffer, kBufferSize, 0, this, &Read, nullptr, &Seek);
        if (!io) av_free(buffer);
        return io != nullptr;
    }

    static int Read(void* opaque, std::uint8_t* buffer, int wanted) {
        const int fd = static_cast<SourceFile*>(opaque)->fd;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(wanted));
            if (n > 0) return static_cast<int>(n);
            if (n == 0) return AVERROR_EOF;
            if (errno != EINTR) return AVERROR(errno);
        }
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        const SourceFile* self = static_cast<SourceFile*>(opaque);
        // The length seen when the file was checked.
        if (whence == AVSEEK_SIZE) return self->size;
        const off_t at = ::lseek(self->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
    }
};

// The clockwise quarter turn that the ffmpeg program's autorotation gives the
// picture for this display matrix; other angles keep the frame's size there,
// so they count as none.
int ClockwiseTurn(const std::int32_t* matrix) {
    double turn = -std::round(av_display_rotation_get(matrix));
    if (std::isnan(turn)) return 0;
    turn -= 360 * std::floor(turn / 360 + 0.9 / 360);
    for (const int quarter : {90, 180, 270})
        if (std::fabs(turn - quarter) < 1.0) return quarter;
    return 0;
}

bool IsInterlaced(AVFieldOrder order) {
    return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB ||
           order == AV_FIELD_BT;
}

// Fills facts from the streams; returns the first audio stream, -1 without one.
int ReadStreams(AVFormatContext* fc, MediaFacts& facts) {
    facts = MediaFacts{};
    int firstAudio = -1;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVStream* st = fc->streams[i];
        const AVCodecParameters* par = st->codecpar;
        const int index = static_cast<int>(i);
        switch (par->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
                    if (facts.coverStream < 0) facts.coverStream = index;
                } else if (facts.videoStream < 0) {
                    facts.videoStream = index;
                    facts.videoCodec = QString::fromLatin1(avcodec_get_name(par->codec_id));
                }
                break;
            case AVMEDIA_TYPE_AUDIO:
                if (firstAudio < 0) firstAudio = index;
                ++facts.audioStreams;
                facts.audioCodecs << QString::fromLatin1(avcodec_get_name(par->codec_id));
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id)) {
                    if (desc->props & AV_CODEC_PROP_BITMAP_SUB)
                        ++facts.bitmapSubtitleStreams;
                    else if (desc->props & AV_CODEC_PROP_TEXT_SUB)
                        ++facts.textSubtitleStreams;
                }
                break;
            case AVMEDIA_TYPE_ATTACHMENT:
                ++facts.attachmentStreams;
                break;
            default:
                break;
        }
    }

    const int picture = facts.hasVideo() ? facts.videoStream : facts.coverStream;
    if (picture >= 0) {
        facts.width = fc->streams[picture]->codecpar->width;
        facts.height = fc->streams[picture]->codecpar->height;
    }
    if (!facts.hasVideo()) return firstAudio;

    AVStream* video = fc->streams[facts.videoStream];
    // The container's pixel shape wins over the codec's, as in the ffmpeg program.
    AVRational sar = av_guess_sample_aspect_ratio(fc, video, nullptr);
    if (sar.num > 0 && sar.den > 0) {
        av_reduce(&sar.num, &sar.den, sar.num, sar.den, std::numeric_limits<int>::max());
        facts.sampleAspectNum = sar.num;
        facts.sampleAspectDen = sar.den;
    }
    std::size_t matrixSize = 0;
    const std::uint8_t* matrix =
        av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
    if (matrix && matrixSize >= 9 * sizeof(std::int32_t))
        facts.rotation = ClockwiseTurn(reinterpret_cast<const std::int32_t*>(matrix));
    facts.interlaced = IsInterlaced(video->codecpar->field_order);
    return firstAudio;
}

// What the probe reads while the file is open: numbers and the libraries'
// own constant names only, so that nothing is allocated between their buffers.
struct OpenedFacts {
    const char* formatNames = nullptr;  // the demuxer's comma list
    const char* codec = nullptr;        // shown codec, null for none
    std::int64_t bitRate = 0;
    std::int64_t duration = AV_NOPTS_VALUE;
    bool showsPicture = false;  // the size is listed
    MediaFacts streams;
};

// Reads an opened file; false when its streams cannot be read.
bool ReadOpened(AVFormatContext* fc, OpenedFacts& out) {
    if (avformat_find_stream_info(fc, nullptr) < 0) return false;
    out.formatNames = fc->iformat ? fc->iformat->name : nullptr;
    out.bitRate = fc->bit_rate;
    out.duration = fc->duration;
    if (out.duration == AV_NOPTS_VALUE) return true;
    const int firstAudio = ReadStreams(fc, out.streams);
    const MediaFacts& facts = out.streams;
    if (facts.hasVideo() || (facts.coverStream >= 0 && firstAudio < 0)) {
        // A picture alone is still listed as a picture.
        const int shown = facts.hasVideo() ? facts.videoStream : facts.coverStream;
        out.codec = avcodec_get_name(fc->streams[shown]->codecpar->codec_id);
        out.showsPicture = true;
    } else if (facts.coverStream >= 0) {
        // A song with its cover: listed by its sound, not by the picture.
        out.codec = avcodec_get_name(fc->streams[firstAudio]->codecpar->codec_id);
    }
    return true;
}

// Fills the item from what the open file gave; 1 when it can be converted.
std::int32_t FillItem(VideoItem& item, const OpenedFacts& in, std::int64_t sizeBytes) {
    item.inputFormat = ShortFormatName(in.formatNames);
    item.bitRateText = QString::number(static_cast<std::int32_t>(in.bitRate));

    if (in.duration == AV_NOPTS_VALUE) {
        item.durationText = QStringLiteral("N/A");
        return -1;
    }
    std::int64_t seconds = 0;
    item.durationMicroseconds = in.duration;
    item.durationText = FormatDuration(in.duration, &seconds);
    item.durationSeconds = static_cast<std::int32_t>(seconds);
    item.coverFromFiveSeconds = item.durationSeconds > 5;

    item.facts = in.streams;
    const MediaFacts& facts = item.facts;
    item.codecName = in.codec ? QString::fromUtf8(in.codec) : QString();
    item.resolutionText.clear();
    if (in.showsPicture) {
        std::int64_t width = facts.width;
        std::int64_t height = facts.height;
        // The shape the picture is seen with: wide pixels widen it, a quarter turn stands it up.
        if (facts.sampleAspectNum != facts.sampleAspectDen)
            width = av_rescale(width, facts.sampleAspectNum, facts.sampleAspectDen);
        if (facts.rotation == 90 || facts.rotation == 270) std::swap(width, height);
        AppendNumber(item.resolutionText, width);
        item.resolutionText += QLatin1Char('x');
        AppendNumber(item.resolutionText, height);
    }

    // The real 64-bit length, so files of 2 GiB and more keep their true size.
    item.sizeBytes = sizeBytes;
    if (item.bitRateText == QLatin1String("0"))
        item.bitRateText = EstimateBitRate(item.sizeBytes, item.durationSeconds);
    item.sizeText = FormatByteSize(item.sizeBytes);
    return 1;
}

}  // namespace

std::int32_t ProbeVideo(VideoItem& item) {
    // Opened here and checked on the open file, which is then what the
    // libraries read: no other file can take the name's place in between.
    // Without blocking: a named pipe would keep the open waiting for a writer.
    SourceFile source;
    source.fd = ::open(item.sourcePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    // Regular files only: pipes, devices and folders are no videos, and
    // neither is an empty file.
    if (source.fd < 0 || ::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return -1;
    source.size = st.st_size;
    if (!source.Attach()) return -1;

    AVFormatContext* fc = avformat_alloc_context();
    if (!fc) return -1;
    // Set on the context itself rather than through an option list: the
    // same effect, without the libraries parsing a long list at every open.
    // The protocol list still guards what a demuxer opens by name.
    fc->protocol_whitelist = av_strdup("file");
    fc->format_whitelist = av_strdup(SafeDemuxerList().c_str());

    AVDictionary* options = nullptr;
    // A picture file is read as itself, never as the first of a numbered or
    // wild-card series; only such names can name a series at all.
    if (item.sourcePath.find_first_of("%*?[{") != std::string::npos)
        av_dict_set(&options, "pattern_type", "none", 0);
    // The name still counts: demuxers are also chosen by its extension.
    const std::string url = LocalFileUrl(item.sourcePath);
    // The libraries first ask whether a demuxer that opens files by itself
    // claims the name alone (a picture named like a series); only otherwise
    // do they read the file. The same order here keeps their choice; such a
    // demuxer opens the checked name again itself.
    AVProbeData byName{};
    byName.filename = url.c_str();
    int score = AVPROBE_SCORE_RETRY;
    if (!av_probe_input_format2(&byName, 0, &score)) fc->pb = source.io;
    const int opened = avformat_open_input(&fc, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return -1;  // the library has freed the context, not the reader
    OpenedFacts facts;
    const bool readable = ReadOpened(fc, facts);
    // The item's texts are made once the libraries have let go of the file's
    // buffers: kept items then do not split the memory the next probe reuses.
    avformat_close_input(&fc);
    source.Release();
    return readable ? FillItem(item, facts, st.st_size) : -1;
}

}  // namespace kiv
