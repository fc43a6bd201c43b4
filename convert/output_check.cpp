#include "output_check.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kiv {
namespace {

constexpr std::int64_t kDefaultFrame = AV_TIME_BASE / 25;

std::int64_t FrameOf(const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        const AVRational rate =
            stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) return av_rescale(AV_TIME_BASE, rate.den, rate.num);
        break;
    }
    return kDefaultFrame;
}

}  // namespace

std::int64_t ReadBackDuration(const QString& path, std::int64_t* frameMicroseconds) {
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, name.constData(), nullptr, nullptr) < 0) return -1;
    if (frameMicroseconds) *frameMicroseconds = FrameOf(context);
    std::int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE;
    // Only the packets' times are needed: the walk goes without the stream
    // analysis, which decodes frames and costs many times more.
    {
        AVPacket* packet = av_packet_alloc();
        while (packet && av_read_frame(context, packet) >= 0) {
            const AVStream* stream = context->streams[packet->stream_index];
            const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (ts != AV_NOPTS_VALUE) {
                const std::int64_t start = av_rescale_q(ts, stream->time_base, AV_TIME_BASE_Q);
                const std::int64_t end =
                    av_rescale_q(ts + std::max<std::int64_t>(packet->duration, 0),
                                 stream->time_base, AV_TIME_BASE_Q);
                if (first == AV_NOPTS_VALUE || start < first) first = start;
                if (last == AV_NOPTS_VALUE || end > last) last = end;
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    if (first == AV_NOPTS_VALUE) return -1;
    return last - first;
}

bool OutputLooksComplete(const QString& path, std::int64_t writtenMicroseconds) {
    std::int64_t frame = kDefaultFrame;
    const std::int64_t got = ReadBackDuration(path, &frame);
    return ReachesWritten(got, frame, writtenMicroseconds);
}

bool ReachesWritten(std::int64_t got, std::int64_t frameMicroseconds,
                    std::int64_t writtenMicroseconds) {
    if (got < 0) return false;
    // Containers round their durations differently (a frame or so); a file
    // cut off by a full disk is short by much more than that. A file that
    // holds more than the converter said is whole.
    return ShortOfSource(got, frameMicroseconds, writtenMicroseconds) == 0;
}

std::int64_t ShortOfSource(std::int64_t got, std::int64_t frameMicroseconds,
                           std::int64_t sourceMicroseconds) {
    if (got < 0 || sourceMicroseconds <= 0) return 0;
    const std::int64_t tolerance = std::max(2 * frameMicroseconds, sourceMicroseconds / 100);
    return got + tolerance >= sourceMicroseconds ? 0 : sourceMicroseconds - got;
}

}  // namespace kiv
