// bench_copy [copy rounds] [re-encode rounds]: a 20 s 1920x1080 H.264/AAC
// MKV converted to MP4 with "保持原视频设置" (the source's size and bit
// rate) through the product's path: the file added to a video list (the
// probe), the window's choices applied, the request built from the item and
// run by a RecodeJob, which may copy streams. Prints, each as the median of
// the ratios of paired rounds (the order alternating):
//  1. that job against "ffmpeg -i SRC -map 0 -c copy OUT.mp4" run directly:
//     the CPU time of this process and its reaped children on each side (the
//     job's own threads run in this process) and the wall time;
//  2. the same job not allowed to copy (what every conversion did before)
//     against it: the speed-up by the same CPU time.
// Then it checks the last output of the job: it decodes without an error
// and lasts as long as the source, within one frame.
#include "bench/support/bench_stats.h"
#include "convert/recode_job.h"
#include "convert/recode_request.h"
#include "convert/run_program.h"
#include "convert/video_item.h"
#include "convert/video_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using kivbench::Median;
using kivbench::ProcessAndChildrenCpuSeconds;

constexpr double kSeconds = 20;
constexpr double kFrameRate = 30;

struct Side {
    double wall = 0;
    double cpu = 0;
};

template <typename Work>
Side Measure(Work work) {
    const double cpuBefore = ProcessAndChildrenCpuSeconds();
    QElapsedTimer t;
    t.start();
    work();
    return {t.nsecsElapsed() / 1e9, ProcessAndChildrenCpuSeconds() - cpuBefore};
}

// The list's view and the jobs' listener: nothing is shown, ends are counted.
class Window : public kiv::ItemListView, public kiv::RecodeListener {
public:
    QObject* BuildElement(kiv::VideoItem&) override { return new QObject(&elements_); }
    void InsertElementAtTop(QObject*) override {}
    void RemoveElement(QObject*) override {}
    void RemoveTopElement() override {}
    void ShowEmptyFrame(bool) override {}
    void ShowCover(kiv::VideoItem&) override {}
    int ShowMessage(const QString&, int, bool, const QString&) override { return kiv::kIdNo; }

    void OnProgress(std::uint64_t, int) override {}
    void OnFinished(std::uint64_t, kiv::RecodeOutcome outcome) override {
        ++finished;
        failed += outcome != kiv::RecodeOutcome::Succeeded;
    }
    void OnStopped(std::uint64_t) override {}
    int finished = 0;
    int failed = 0;

private:
    QObject elements_;
};

// One conversion through the job runner, waited for; false when it failed.
bool RunJob(Window& window, const kiv::RecodeRequest& request,
            const kiv::RecodeSettings& settings) {
    auto target = kiv::ReportTarget::Create();
    const int before = window.finished, failedBefore = window.failed;
    {
        kiv::RecodeJob job(target, &window);
        if (kiv::StartRecodeJob(job, request, settings, {}) != kiv::RecodeStart::Started)
            return false;
        // Sleeps until a report comes.
        while (window.finished == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    target->Detach();
    return window.failed == failedBefore;
}

double DurationSeconds(const QString& path) {
    AVFormatContext* ctx = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&ctx, name.constData(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(ctx, nullptr);
    const double d = ctx->duration / static_cast<double>(AV_TIME_BASE);
    avformat_close_input(&ctx);
    return d;
}

void PrintRatio(const char* name, const std::vector<double>& ratios, const char* goal) {
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("RATIO %s = %.3f (median of %zu paired rounds, range %.3f..%.3f%s)\n", name,
                Median(ratios), ratios.size(), *lo, *hi, goal);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int copyRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const int encodeRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/src", out = tmp.path() + "/out", log = tmp.path() + "/log";
    for (const QString& d : {src, out, log}) QDir().mkpath(d);

    const QString source = src + "/clip.mkv";
    if (kiv::RunProgramQuietly(
            "ffmpeg",
            {"-hide_banner", "-nostdin", "-y", "-f", "lavfi", "-i",
             QString("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(kFrameRate).arg(kSeconds),
             "-f", "lavfi", "-i", QString("sine=frequency=440:duration=%1").arg(kSeconds), "-c:v",
             "libx264", "-c:a", "aac", source}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }

    // As the window does for "保持原视频设置": the item the list probed, the
    // format menu's MP4, no preset size, "自动" (the source's bit rate).
    Window window;
    kiv::VideoList list(&window, kiv::CoverOptions{});
    const kiv::AddResult added = list.AddVideo(source);
    if (!added.item) {
        std::fprintf(stderr, "the list refused the clip: %s\n", qPrintable(added.messageKey));
        return 1;
    }
    kiv::OutputChoices choices;
    choices.formatName = "MP4";
    choices.outputFolder = out;
    choices.keepBitRate = true;
    kiv::ApplyOutputChoices(*added.item, choices);
    const kiv::RecodeRequest request = kiv::RequestFrom(*added.item, list);
    std::printf("source: 20 s 1920x1080 H.264/AAC MKV, %s bit/s; mayCopyStreams %s\n",
                qPrintable(added.item->bitRateText), request.mayCopyStreams ? "true" : "false");

    kiv::RecodeSettings settings;  // the program's own timing
    settings.logFolder = log;
    QString lastJobOutput;
    int runs = 0;
    const auto job = [&](bool mayCopy) {
        kiv::RecodeRequest r = request;
        r.mayCopyStreams = mayCopy;
        r.newName = QString("job%1").arg(runs++);
        if (!RunJob(window, r, settings)) std::printf("warning: a job failed\n");
        if (mayCopy) lastJobOutput = out + "/" + r.newName + ".mp4";
    };
    const auto direct = [&](int round) {
        const QString output = out + QString("/direct%1.mp4").arg(round);
        if (kiv::RunProgramQuietly(
                "ffmpeg", {"-nostdin", "-y", "-i", source, "-map", "0", "-c", "copy", output}) != 0)
            std::printf("warning: the direct copy failed\n");
    };
    const auto removeOutputs = [&] {
        for (const QString& f : QDir(out).entryList(QDir::Files))
            if (out + "/" + f != lastJobOutput) QFile::remove(out + "/" + f);
    };

    // A first job that is not counted warms the caches.
    job(true);
    std::printf("the machine is shared with other work: single rounds are noisy\n");
    std::vector<double> cpuRatios, wallRatios;
    for (int round = 0; round < copyRounds; ++round) {
        Side ours, bare;
        if (round % 2 == 0) {
            ours = Measure([&] { job(true); });
            bare = Measure([&] { direct(round); });
        } else {
            bare = Measure([&] { direct(round); });
            ours = Measure([&] { job(true); });
        }
        removeOutputs();
        std::printf("round %d: job %.3f s wall %.3f s CPU, direct copy %.3f s wall %.3f s CPU\n",
                    round, ours.wall, ours.cpu, bare.wall, bare.cpu);
        cpuRatios.push_back(ours.cpu / bare.cpu);
        wallRatios.push_back(ours.wall / bare.wall);
    }
    std::vector<double> speedUps;
    for (int round = 0; round < encodeRounds; ++round) {
        Side copying, encoding;
        if (round % 2 == 0) {
            copying = Measure([&] { job(true); });
            encoding = Measure([&] { job(false); });
        } else {
            encoding = Measure([&] { job(false); });
            copying = Measure([&] { job(true); });
        }
        removeOutputs();
        std::printf(
            "round %d: job %.3f s wall %.3f s CPU, job not copying %.3f s wall %.3f s CPU\n", round,
            copying.wall, copying.cpu, encoding.wall, encoding.cpu);
        speedUps.push_back(encoding.cpu / copying.cpu);
    }
    PrintRatio("cpu(process+children) job/direct_copy", cpuRatios, "; goal: at most 1.05");
    PrintRatio("wall job/direct_copy", wallRatios, "");
    PrintRatio("cpu speed-up job_not_copying/job", speedUps, "; goal: at least 50");

    // The output of the job: whole, and as long as its source.
    QProcess check;
    check.start("ffmpeg", {"-nostdin", "-v", "error", "-i", lastJobOutput, "-f", "null", "-"});
    check.waitForFinished(-1);
    const QByteArray errors = check.readAllStandardOutput() + check.readAllStandardError();
    const double sourceSeconds = DurationSeconds(source),
                 outputSeconds = DurationSeconds(lastJobOutput);
    std::printf(
        "output check: decoder %s; duration %.3f s against the source's %.3f s (%s one frame)\n",
        errors.isEmpty() && check.exitCode() == 0 ? "silent" : errors.constData(), outputSeconds,
        sourceSeconds,
        std::abs(outputSeconds - sourceSeconds) <= 1 / kFrameRate ? "within" : "NOT within");
    return 0;
}
