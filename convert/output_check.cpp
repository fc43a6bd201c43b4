#include "output_check.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kiv {

std::int64_t ReadBackDuration(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, name.constData(), nullptr, nullptr) < 0) return -1;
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
                const std::int64_t end = av_rescale_q(ts + std::max<std::int64_t>(packet->duration, 0),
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

bool OutputLooksComplete(const QString& path, std::int64_t sourceMicroseconds) {
    const std::int64_t got = ReadBackDuration(path);
    if (got < 0) return false;
    // Containers round their durations differently (a frame or so); a cut-off
    // file is short by much more than that.
    const std::int64_t tolerance = std::max<std::int64_t>(300000, sourceMicroseconds / 50);
    return got + tolerance >= sourceMicroseconds;
}

}  // namespace kiv
