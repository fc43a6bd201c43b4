// Prints ratios against anchors measured in the same run:
//  1. four clips converted through the job runner (threads, polling, reports
//     through the window's message port, read-back of the outputs) against
//     the same converter commands spawned directly and waited for;
//  2. one poll of the progress file of a ten-hour conversion (the reader has
//     followed it all along) against one poll of a fresh progress file.
#include "app/window_message.h"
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

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kClips = 4;
constexpr int kRounds = 10;

bool MakeClip(const QString& path) {
    QProcess ff;
    ff.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=25:duration=5", path});
    return ff.waitForFinished(120000) && ff.exitCode() == 0;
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

class Window : public kiv::MessageHandler {
public:
    kiv::LRESULT HandleCustomMessage(unsigned msg, kiv::WPARAM w, kiv::LPARAM, bool& handled) override {
        handled = true;
        for (kiv::RecodeJob* job : jobs) {
            if (job->runId() != w) continue;
            if (msg == kiv::WM_RECODE_FAIL || job->outcome() == kiv::RecodeOutcome::Succeeded) {
                ++finished;
                failed += msg == kiv::WM_RECODE_FAIL;
            }
            job->Acknowledge();
        }
        return 0;
    }
    std::vector<kiv::RecodeJob*> jobs;
    int finished = 0;
    int failed = 0;
};

// Each round writes new files on both sides: overwriting an existing file
// costs the file system more than creating one.
double DirectRun(const QStringList& sources, const QString& outDir, const QString& logDir,
                 int round) {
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
    return t.nsecsElapsed() / 1e9;
}

double RunnerRun(const QStringList& sources, const QString& outDir, const QString& logDir,
                 int round) {
    Window window;
    auto port = kiv::MessagePort::Create(&window);
    kiv::RecodeSettings settings;  // the program's own timing: one poll a second
    settings.logFolder = logDir;
    std::vector<std::unique_ptr<kiv::RecodeJob>> jobs;
    // The window knows each duration from adding the item.
    std::vector<std::int64_t> durations;
    for (const QString& source : sources) durations.push_back(Duration(source));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < sources.size(); ++i) {
        jobs.push_back(std::make_unique<kiv::RecodeJob>(nullptr, port));
        window.jobs.push_back(jobs.back().get());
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
    while (window.finished < sources.size()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = t.nsecsElapsed() / 1e9;
    jobs.clear();
    port->Detach();
    if (window.failed) std::printf("warning: %d runner conversions failed\n", window.failed);
    return seconds;
}

QByteArray Block(long long micros) {
    return "frame=" + QByteArray::number(micros / 40000) +
           "\nfps=25.00\nstream_0_0_q=28.0\nbitrate= 512.3kbits/s\ntotal_size=" +
           QByteArray::number(micros / 16) + "\nout_time_us=" + QByteArray::number(micros) +
           "\nout_time_ms=" + QByteArray::number(micros) +
           "\nout_time=00:00:00.000000\ndup_frames=0\ndrop_frames=0\nspeed=1.02x\nprogress=continue\n";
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
    std::int64_t freshNs = 0, lateNs = 0, rereadNs = 0;
    for (int i = 0; i < kPolls; ++i) {
        QFile::remove(freshPath);
        Append(freshPath, Block(kPeriod));
        kiv::ProgressReader fresh;
        t.start();
        fresh.ReadProgressFile(total, freshPath);
        freshNs += t.nsecsElapsed();

        Append(longPath, Block(kTenHours + i * kPeriod));
        t.start();
        follower.ReadProgressFile(total, longPath);
        lateNs += t.nsecsElapsed();
    }
    // For comparison: reading the whole long file at every poll.
    constexpr int kRereads = 5;
    for (int i = 0; i < kRereads; ++i) {
        kiv::ProgressReader again;
        t.start();
        again.ReadProgressFile(total, longPath);
        rereadNs += t.nsecsElapsed();
    }
    const double fresh = double(freshNs) / kPolls, late = double(lateNs) / kPolls;
    const double reread = double(rereadNs) / kRereads;
    std::printf("progress poll: fresh file %.1f us, ten-hour file (%.1f MB) %.1f us\n", fresh / 1e3,
                QFile(longPath).size() / 1e6, late / 1e3);
    std::printf("RATIO poll_ten_hours/poll_fresh = %.3f (goal: about 1)\n", late / fresh);
    std::printf("     (reading the whole file instead: %.1f x the fresh poll)\n", reread / fresh);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src", out = tmp.path() + "/out", log = tmp.path() + "/log";
    for (const QString& d : {src, out, log}) QDir().mkpath(d);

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
    // make single rounds vary by several per cent either way, so the ratio
    // compares the total times of all rounds; the median pair is shown too.
    std::vector<double> ratios;
    double directTotal = 0, runnerTotal = 0;
    for (int round = 0; round < kRounds; ++round) {
        double direct, runner;
        if (round % 2 == 0) {
            direct = DirectRun(sources, out, log, round);
            runner = RunnerRun(sources, out, log, round);
        } else {
            runner = RunnerRun(sources, out, log, round);
            direct = DirectRun(sources, out, log, round);
        }
        std::printf("round %d: %d clips direct %.3f s, through the job runner %.3f s\n", round,
                    kClips, direct, runner);
        ratios.push_back(runner / direct);
        directTotal += direct;
        runnerTotal += runner;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("RATIO runner/direct = %.3f (total of %d rounds each; goal: at most 1.03)\n",
                runnerTotal / directTotal, kRounds);
    std::printf("      median of the round pairs: %.3f\n", ratios[ratios.size() / 2]);
    return 0;
}
