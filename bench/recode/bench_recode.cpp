// Prints ratios against anchors measured in the same run:
//  1. four clips converted through the job runner (threads, polling, reports
//     to the window thread, read-back of the outputs) against
//     the same converter commands spawned directly and waited for: the CPU
//     time of this process and its reaped children on each side (the
//     runner's own threads run in this process, so counting the converters
//     alone would hide them) and the wall time, each as the median of the
//     ratios of paired rounds;
//  2. one poll of the progress file of a ten-hour conversion (the reader has
//     followed it all along) against one poll of a fresh progress file, as
//     the ratio of the median polls;
//  3. the command built from the source's stream facts (streams named, square
//     pixels at a preset size) against the plain command ("-progress … -y -i
//     src -s WxH out") on the same ordinary clips with a sound track: the
//     converters' CPU time, as the median of the ratios of paired rounds.
// "bench_recode command" runs the third part alone.
#include "bench/support/bench_stats.h"
#include "convert/converter_process.h"
#include "convert/progress_reader.h"
#include "convert/recode_command.h"
#include "convert/recode_job.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using kivbench::ChildrenCpuSeconds;
using kivbench::Median;
using kivbench::ProcessAndChildrenCpuSeconds;

constexpr int kClips = 4;
constexpr int kRounds = 10;

// One side of a round: wall time, and the CPU time of this process and its
// converters while it ran.
struct Side {
    double wall = 0;
    double cpu = 0;
};

bool MakeClip(const QString& path, bool withSound = false) {
    QStringList args{"-hide_banner", "-loglevel", "error",
                     "-nostdin",     "-y",        "-f",
                     "lavfi",        "-i",        "testsrc=size=320x240:rate=25:duration=5"};
    if (withSound)
        args << "-f"
             << "lavfi"
             << "-i"
             << "sine=frequency=440:duration=5";
    QProcess ff;
    ff.start("ffmpeg", args << path);
    return ff.waitForFinished(120000) && ff.exitCode() == 0;
}

// The stream facts the probe gives the command, for the clips made here.
kiv::MediaFacts ReadFacts(const QString& path) {
    kiv::MediaFacts f;
    AVFormatContext* ctx = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&ctx, name.constData(), nullptr, nullptr) < 0) return f;
    avformat_find_stream_info(ctx, nullptr);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) ++f.audioStreams;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || f.videoStream >= 0) continue;
        f.videoStream = static_cast<int>(i);
        f.width = par->width;
        f.height = par->height;
        f.interlaced = par->field_order > AV_FIELD_PROGRESSIVE;
    }
    avformat_close_input(&ctx);
    return f;
}

std::int64_t Duration(const QString& path) {
    AVFormatContext* ctx = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&ctx, name.constData(), nullptr, nullptr) < 0) return 0;
    avformat_find_stream_info(ctx, nullptr);
    const std::int64_t d = ctx->duration;
    avformat_close_input(&ctx);
    return d;
}

// Stands in for the main window: counts the jobs' ends.
class Window : public kiv::RecodeListener {
public:
    void OnProgress(std::uint64_t, int) override {}
    void OnFinished(std::uint64_t, kiv::RecodeOutcome outcome) override {
        ++finished;
        failed += outcome != kiv::RecodeOutcome::Succeeded;
    }
    void OnStopped(std::uint64_t) override {}
    int finished = 0;
    int failed = 0;
};

// Each round writes new files on both sides: overwriting an existing file
// costs the file system more than creating one.
Side DirectRun(const QStringList& sources, const QString& outDir, const QString& logDir,
               int round) {
    const double cpuBefore = ProcessAndChildrenCpuSeconds();
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < sources.size(); ++i) {
        threads.emplace_back([&, i] {
            kiv::ConverterProcess p;
            const QString out = outDir + QString("/direct%1_%2.mp4").arg(round).arg(i);
            if (p.Spawn("ffmpeg", kiv::RecodeArguments(logDir + QString("/direct_%1").arg(i),
                                                       sources[i], "", "640x480", out)))
                p.Wait();
        });
    }
    for (auto& th : threads) th.join();
    // Every converter has been waited for: its time is counted.
    return {t.nsecsElapsed() / 1e9, ProcessAndChildrenCpuSeconds() - cpuBefore};
}

Side RunnerRun(const QStringList& sources, const QString& outDir, const QString& logDir,
               int round) {
    Window window;
    auto target = kiv::ReportTarget::Create();
    kiv::RecodeSettings settings;  // the program's own timing: one poll a second
    settings.logFolder = logDir;
    std::vector<std::unique_ptr<kiv::RecodeJob>> jobs;
    // The window knows each duration from adding the item.
    std::vector<std::int64_t> durations;
    for (const QString& source : sources) durations.push_back(Duration(source));
    const double cpuBefore = ProcessAndChildrenCpuSeconds();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < sources.size(); ++i) {
        jobs.push_back(std::make_unique<kiv::RecodeJob>(target, &window));
        kiv::RecodeRequest r;
        r.sourcePath = sources[i];
        r.outputFolder = outDir;
        r.newName = QString("runner%1_%2").arg(round).arg(i);
        r.outputFormat = "MP4";
        r.targetResolution = "640x480";
        r.durationMicroseconds = durations[i];
        kiv::StartRecodeJob(*jobs.back(), r, settings, {});
    }
    // Sleeps until a report comes (the overload with a time limit would spin).
    while (window.finished < sources.size())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // A job reports its end only after its process thread has waited for
    // the converter and its monitor has read the output back, so every
    // converter's time and the runner's own are counted here.
    const Side side{t.nsecsElapsed() / 1e9, ProcessAndChildrenCpuSeconds() - cpuBefore};
    jobs.clear();
    target->Detach();
    if (window.failed) std::printf("warning: %d runner conversions failed\n", window.failed);
    return side;
}

// Converts every clip at once, each with its own arguments, and returns the
// converters' CPU time.
double CommandRun(const std::vector<QStringList>& commands) {
    const double cpuBefore = ChildrenCpuSeconds();
    std::vector<std::thread> threads;
    for (const QStringList& args : commands) {
        threads.emplace_back([&args] {
            kiv::ConverterProcess p;
            if (p.Spawn("ffmpeg", args)) p.Wait();
        });
    }
    for (auto& th : threads) th.join();
    return ChildrenCpuSeconds() - cpuBefore;
}

void CommandBench(const QString& src, const QString& out, const QString& log) {
    QStringList sources;
    std::vector<kiv::MediaFacts> facts;
    for (int i = 0; i < kClips; ++i) {
        sources << src + QString("/sound%1.mp4").arg(i);
        if (!MakeClip(sources.last(), true)) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return;
        }
        facts.push_back(ReadFacts(sources.last()));
    }
    const QString size = "640x480";
    // The same conversion both ways: MP4 at a preset size.
    const auto plainCommand = [&](int i, const QString& output) {
        return kiv::RecodeArguments(log + QString("/command_%1").arg(i), sources[i], "", size,
                                    output);
    };
    const auto factsCommand = [&](int i, const QString& output) {
        kiv::RecodeOptions options;
        options.resolution = size;
        options.outputFormat = "MP4";
        options.facts = facts[i];
        return kiv::RecodeArguments(log + QString("/command_%1").arg(i), sources[i], output,
                                    options);
    };
    std::printf("with stream facts: %s\n",
                factsCommand(0, out + "/x.mp4").join(' ').toUtf8().constData());
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<QStringList> plain, full;
        for (int i = 0; i < kClips; ++i) {
            plain.push_back(plainCommand(i, out + QString("/plain%1_%2.mp4").arg(round).arg(i)));
            full.push_back(factsCommand(i, out + QString("/facts%1_%2.mp4").arg(round).arg(i)));
        }
        double plainCpu, factsCpu;
        if (round % 2 == 0) {
            plainCpu = CommandRun(plain);
            factsCpu = CommandRun(full);
        } else {
            factsCpu = CommandRun(full);
            plainCpu = CommandRun(plain);
        }
        std::printf("round %d: %d clips, plain command %.3f s CPU, with stream facts %.3f s CPU\n",
                    round, kClips, plainCpu, factsCpu);
        ratios.push_back(factsCpu / plainCpu);
    }
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "RATIO converter_cpu facts_command/plain_command = %.3f (median of %d paired "
        "rounds, range %.3f..%.3f; goal: at most 1.02)\n",
        Median(ratios), kRounds, *lo, *hi);
}

QByteArray Block(long long micros) {
    return "frame=" + QByteArray::number(micros / 40000) +
           "\nfps=25.00\nstream_0_0_q=28.0\nbitrate= 512.3kbits/s\ntotal_size=" +
           QByteArray::number(micros / 16) + "\nout_time_us=" + QByteArray::number(micros) +
           "\nout_time_ms=" + QByteArray::number(micros) +
           "\nout_time=00:00:00.000000\ndup_frames=0\ndrop_frames=0\nspeed=1.02x\nprogress="
           "continue\n";
}

void Append(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write(bytes);
}

void PollBench(const QString& dir) {
    constexpr long long kTenHours = 36000LL * 1000000;
    constexpr long long kPeriod = 500000;  // the converter reports twice a second
    constexpr int kPolls = 2000;
    const QString longPath = dir + "/ten_hours_2_mkv";
    {
        QFile f(longPath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray chunk;
        for (long long t = 0; t < kTenHours; t += kPeriod) {
            chunk += Block(t);
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    }
    const std::int32_t total = static_cast<std::int32_t>(kTenHours / 10000 + 100);
    kiv::ProgressReader follower;
    follower.ReadProgressFile(total, longPath);  // it has followed the whole conversion

    // Anchor: one poll of a fresh file holding a single report.
    const QString freshPath = dir + "/fresh_2_mp4";
    QElapsedTimer t;
    std::vector<double> freshNs, lateNs, rereadNs;
    for (int i = 0; i < kPolls; ++i) {
        QFile::remove(freshPath);
        Append(freshPath, Block(kPeriod));
        kiv::ProgressReader fresh;
        t.start();
        fresh.ReadProgressFile(total, freshPath);
        freshNs.push_back(t.nsecsElapsed());

        Append(longPath, Block(kTenHours + i * kPeriod));
        t.start();
        follower.ReadProgressFile(total, longPath);
        lateNs.push_back(t.nsecsElapsed());
    }
    // For comparison: reading the whole long file at every poll.
    constexpr int kRereads = 5;
    for (int i = 0; i < kRereads; ++i) {
        kiv::ProgressReader again;
        t.start();
        again.ReadProgressFile(total, longPath);
        rereadNs.push_back(t.nsecsElapsed());
    }
    // Medians: a poll that the scheduler or the page cache holds up now and
    // then would weigh on a mean out of all proportion.
    const double fresh = Median(freshNs), late = Median(lateNs), reread = Median(rereadNs);
    std::printf(
        "progress poll, median of %d: fresh file %.1f us, ten-hour file (%.1f MB) %.1f us\n",
        kPolls, fresh / 1e3, QFile(longPath).size() / 1e6, late / 1e3);
    std::printf("RATIO poll_ten_hours/poll_fresh = %.3f (medians; goal: about 1)\n", late / fresh);
    std::printf("     (reading the whole file instead: %.1f x the fresh poll)\n", reread / fresh);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src", out = tmp.path() + "/out", log = tmp.path() + "/log";
    for (const QString& d : {src, out, log}) QDir().mkpath(d);

    if (argc > 1 && QByteArray(argv[1]) == "command") {
        CommandBench(src, out, log);
        return 0;
    }
    PollBench(log);

    QStringList sources;
    for (int i = 0; i < kClips; ++i) {
        sources << src + QString("/clip%1.mp4").arg(i);
        if (!MakeClip(sources.last())) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return 1;
        }
    }
    // Pairs in alternating order, so a machine that gets busier or quieter
    // during the run weighs on both sides. Four converters sharing the cores
    // make single rounds vary by several per cent either way; the median of
    // the pairs' ratios is not moved by one disturbed round.
    std::vector<double> cpuRatios, wallRatios;
    for (int round = 0; round < kRounds; ++round) {
        Side direct, runner;
        if (round % 2 == 0) {
            direct = DirectRun(sources, out, log, round);
            runner = RunnerRun(sources, out, log, round);
        } else {
            runner = RunnerRun(sources, out, log, round);
            direct = DirectRun(sources, out, log, round);
        }
        std::printf(
            "round %d: %d clips direct %.3f s wall %.3f s CPU, through the job runner "
            "%.3f s wall %.3f s CPU\n",
            round, kClips, direct.wall, direct.cpu, runner.wall, runner.cpu);
        cpuRatios.push_back(runner.cpu / direct.cpu);
        wallRatios.push_back(runner.wall / direct.wall);
    }
    const auto [cpuMin, cpuMax] = std::minmax_element(cpuRatios.begin(), cpuRatios.end());
    const auto [wallMin, wallMax] = std::minmax_element(wallRatios.begin(), wallRatios.end());
    std::printf(
        "RATIO cpu(process+children) runner/direct = %.3f (median of %d paired rounds, "
        "range %.3f..%.3f; goal: at most 1.03)\n",
        Median(cpuRatios), kRounds, *cpuMin, *cpuMax);
    std::printf("RATIO wall runner/direct = %.3f (median of %d paired rounds, range %.3f..%.3f)\n",
                Median(wallRatios), kRounds, *wallMin, *wallMax);
    CommandBench(src, out, log);
    return 0;
}
