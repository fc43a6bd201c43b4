#include "cover_codec.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace kiv {

QString CoverCodecName(const QString& sourcePath, const QString& inputFormat, int stream) {
    if (stream < 0) return {};
    const AVInputFormat* format = nullptr;
    if (!inputFormat.isEmpty()) {
        format = av_find_input_format(inputFormat.toUtf8().constData());
        if (!format) return {};
    }
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(sourcePath).absoluteFilePath());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* ctx = nullptr;
    const int opened = avformat_open_input(&ctx, url.constData(), format, &options);
    av_dict_free(&options);
    if (opened < 0) return {};
    // An attached picture is read with the header: no need to look at packets.
    QString name;
    if (static_cast<unsigned>(stream) < ctx->nb_streams)
        name = QString::fromLatin1(avcodec_get_name(ctx->streams[stream]->codecpar->codec_id));
    avformat_close_input(&ctx);
    return name;
}

}  // namespace kiv
