#include "convert/media_probe.h"

#include "convert/video_item.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <array>
#include <limits>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace kiv {
namespace {

// Demuxers that read other files or addresses named inside the input, or
// that hand the input to a script engine.
const std::set<std::string>& FollowingDemuxers() {
    static const std::set<std::string> names{
        "hls", "applehttp", "concat", "dash", "imf", "sdp", "rtsp", "rtp",
        "avisynth", "vapoursynth", "webm_dash_manifest"};
    return names;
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
        std::string out;
        void* opaque = nullptr;
        while (const AVInputFormat* fmt = av_demuxer_iterate(&opaque)) {
            // A demuxer may carry several names; keep it only if none is refused.
            const QStringList names = QString::fromUtf8(fmt->name).split(QLatin1Char(','));
            bool refused = false;
            for (const QString& n : names)
                if (FollowingDemuxers().count(n.toStdString())) refused = true;
            if (refused) continue;
            if (!out.empty()) out += ',';
            out += fmt->name;
        }
        return out;
    }();
    return list;
}

std::string LocalFileUrl(const std::string& path) {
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
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes - hours * 60),
                             static_cast<long long>(seconds - minutes * 60));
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
    QString number;
    if (h < 1000)  // below 10: two decimals
        number = QString::asprintf("%llu.%02llu", h / 100, h % 100);
    else if (h < 10000)  // below 100: one decimal
        number = QString::asprintf("%llu.%llu", h / 100, (h % 100) / 10);
    else
        number = QString::number(h / 100);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString EstimateBitRate(std::int64_t sizeBytes, std::int32_t seconds) {
    // Under one second there is nothing to divide by; the rate stays unknown.
    if (seconds == 0) return QStringLiteral("0");
    return QString::number((sizeBytes / 1000) * 8000 / seconds);
}

std::int32_t ProbeVideo(VideoItem& item) {
    item.formatContext = avformat_alloc_context();
    if (!item.formatContext) return -1;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", SafeDemuxerList().c_str(), 0);
    // A picture file is read as itself, never as the first of a numbered series.
    av_dict_set(&options, "pattern_type", "none", 0);
    const std::string url = LocalFileUrl(item.sourcePath);
    const int opened = avformat_open_input(&item.formatContext, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return -1;  // the library has freed and cleared the context
    if (avformat_find_stream_info(item.formatContext, nullptr) < 0) return -1;

    AVFormatContext* fc = item.formatContext;
    item.inputFormat = ShortFormatName(fc->iformat ? fc->iformat->name : nullptr);
    item.bitRateText = QString::number(static_cast<std::int32_t>(fc->bit_rate));

    if (fc->duration == AV_NOPTS_VALUE) {
        item.durationText = QStringLiteral("N/A");
        return -1;
    }
    std::int64_t seconds = 0;
    item.durationText = FormatDuration(fc->duration, &seconds);
    item.durationSeconds = static_cast<std::int32_t>(seconds);
    item.coverFromFiveSeconds = item.durationSeconds > 5;

    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVCodecParameters* par = fc->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        item.codecContext = avcodec_alloc_context3(nullptr);
        if (item.codecContext && avcodec_parameters_to_context(item.codecContext, par) >= 0) {
            item.codecName = QString::fromUtf8(avcodec_get_name(par->codec_id));
            item.resolutionText = QString::asprintf("%dx%d", par->width, par->height);
        }
        break;
    }

    // The real 64-bit length: files of 2 GiB and more keep their true size.
    struct stat st {};
    if (::stat(item.sourcePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    item.sizeBytes = st.st_size;
    if (item.bitRateText == QLatin1String("0"))
        item.bitRateText = EstimateBitRate(item.sizeBytes, item.durationSeconds);
    item.sizeText = FormatByteSize(item.sizeBytes);
    return 1;
}

void ReleaseProbe(VideoItem& item) {
    if (item.formatContext) avformat_close_input(&item.formatContext);  // frees and clears
    if (item.codecContext) avcodec_free_context(&item.codecContext);
}

}  // namespace kiv
