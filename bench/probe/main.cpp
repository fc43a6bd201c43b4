// bench_probe [files]: makes one small clip with ffmpeg, copies it to N files
// (200 by default) and probes them all in three ways:
//   anchor: bare avformat_open_input + avformat_find_stream_info + close;
//   probe:  a VideoItem built per file and kept, as the list keeps what was
//           added, until all are cleared at the end of the round (covers are
//           background work and not started here);
//   ffprobe: the ffprobe program run once per file (on the first 40 files,
//            compared per file: a start-up per file dwarfs everything else).
// Fifteen paired rounds, each an anchor round and a probe round back to back
// (the one going first alternates). Prints the median of each side and the
// median of the per-pair ratios probe / anchor; goal: that ratio at most 1.05.

#include "bench/support/bench_stats.h"
#include "convert/video_item.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

using kivbench::Median;

double BareSeconds(const std::vector<QByteArray>& paths) {
    QElapsedTimer t;
    t.start();
    for (const QByteArray& p : paths) {
        AVFormatContext* fc = nullptr;
        if (avformat_open_input(&fc, p.constData(), nullptr, nullptr) < 0) continue;
        avformat_find_stream_info(fc, nullptr);
        avformat_close_input(&fc);
    }
    return t.nsecsElapsed() / 1e9;
}

double ProbeSeconds(const std::vector<QString>& paths, int* accepted) {
    std::vector<std::unique_ptr<kiv::VideoItem>> items;
    items.reserve(paths.size());
    QElapsedTimer t;
    t.start();
    int ok = 0;
    for (const QString& p : paths) {
        items.push_back(std::make_unique<kiv::VideoItem>(p, QStringLiteral("bench")));
        ok += items.back()->probeResult == 1;
    }
    items.clear();  // the list cleared
    *accepted = ok;
    return t.nsecsElapsed() / 1e9;
}

double FfprobeSeconds(const std::vector<QString>& paths) {
    QElapsedTimer t;
    t.start();
    for (const QString& p : paths) {
        QProcess ff;
        ff.start(QStringLiteral("ffprobe"),
                 {"-v", "error", "-show_entries",
                  "format=duration,bit_rate:stream=codec_name,width,height", "-of", "compact",
                  "file:" + p});
        ff.waitForFinished(60000);
    }
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    av_log_set_level(AV_LOG_ERROR);

    QTemporaryDir dir;
    const QString first = dir.filePath("clip.mp4");
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"),
             {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
              "testsrc=size=64x48:rate=25:duration=1", "-c:v", "mpeg4", first});
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    std::vector<QString> paths;
    std::vector<QByteArray> bare;
    for (int i = 0; i < count; ++i) {
        const QString p =
            dir.filePath(QStringLiteral("clip%1.mp4").arg(i, 3, 10, QLatin1Char('0')));
        QFile::copy(first, p);
        paths.push_back(p);
        bare.push_back(p.toUtf8());
    }

    constexpr int kRounds = 15;
    int accepted = 0;
    BareSeconds(bare);  // warm the cache and the libraries
    ProbeSeconds(paths, &accepted);
    std::vector<double> anchors, probes, ratios;
    for (int round = 0; round < kRounds; ++round) {
        double a = 0, p = 0;
        if (round % 2 == 0) {
            a = BareSeconds(bare);
            p = ProbeSeconds(paths, &accepted);
        } else {
            p = ProbeSeconds(paths, &accepted);
            a = BareSeconds(bare);
        }
        anchors.push_back(a);
        probes.push_back(p);
        ratios.push_back(p / a);
    }
    const double anchor = Median(anchors);
    const double probe = Median(probes);
    const double ratio = Median(ratios);
    const std::vector<QString> some(paths.begin(),
                                    paths.begin() + std::min<std::size_t>(40, paths.size()));
    const double ffprobe = FfprobeSeconds(some) * count / some.size();

    std::printf("files: %d (accepted by the probe: %d), %d paired rounds, medians\n", count,
                accepted, kRounds);
    std::printf("anchor  bare open + stream info:   %8.2f ms  (%.3f ms per file)\n", anchor * 1e3,
                anchor * 1e3 / count);
    std::printf("probe   VideoItems kept, cleared:  %8.2f ms  (%.3f ms per file)\n", probe * 1e3,
                probe * 1e3 / count);
    std::printf(
        "probe / anchor, per pair:          %8.3f  (goal <= 1.05: %s; pairs from %.3f to %.3f)\n",
        ratio, ratio <= 1.05 ? "met" : "missed", *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()));
    std::printf("ffprobe one run per file:          %8.2f ms  ratio %.1f  (from %zu files)\n",
                ffprobe * 1e3, ffprobe / anchor, some.size());
    return accepted == count ? 0 : 1;
}
