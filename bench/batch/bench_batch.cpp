// Prints ratios against anchors measured in the same run, each the median
// of the ratios of paired rounds (the two sides of a pair in alternating
// order, so that a machine getting busier or quieter weighs on both):
//  1. the wall time of converting eight clips with "--convert --jobs 2"
//     against "--jobs 1";
//  2. "--convert --jobs 1" against the very converter commands it ran (read
//     from its command log) run directly one after another: the CPU time of
//     everything each side started (user + system of the reaped children,
//     the program itself included on its side), and the wall time.
// Beside them it prints what the mode costs without converting anything
// (its start and the probe of every clip, all of them then refused because
// their outputs exist): a fixed cost that small clips feel most. The clips
// are 640x480 and five seconds long; "bench_batch small" uses 320x240 ones
// of four seconds, where that fixed cost weighs several per cent.
// The program runs in a throw-away home, logged in as the window would be.
#include "base/app_globals.h"
#include "base/service_settings.h"
#include "bench/support/bench_stats.h"
#include "convert/run_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kivbench::ChildrenCpuSeconds;
using kivbench::Median;

// Runs a program quietly and waits for it; its exit status, -1 when it
// could not be started or was killed.
int Run(const QStringList& command) {
    return kiv::RunProgramQuietly(command.first(), command.mid(1));
}

constexpr int kClips = 8;
constexpr int kRounds = 5;

struct Side {
    double wall = 0;
    double cpu = 0;
};

template <typename Work>
Side Measure(Work work) {
    const double cpuBefore = ChildrenCpuSeconds();
    QElapsedTimer t;
    t.start();
    work();
    return {t.nsecsElapsed() / 1e9, ChildrenCpuSeconds() - cpuBefore};
}

Side Batch(const QStringList& clips, int jobs, const QString& outDir) {
    return Measure([&] {
        const QStringList command = QStringList{KIV_PROGRAM,           "--convert", "--jobs",
                                                QString::number(jobs), "--output",  outDir} +
                                    clips;
        if (Run(command) != 0) std::printf("warning: a batch run did not convert every clip\n");
    });
}

// The converter commands a batch run wrote to the command log, each with
// its own output in outDir.
std::vector<QStringList> DirectCommands(const QString& commandLog, const QString& outDir) {
    std::vector<QStringList> commands;
    QFile f(commandLog);
    if (!f.open(QIODevice::ReadOnly)) return commands;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        QStringList args = kiv::SplitCommandLine(QString::fromUtf8(line));
        if (args.size() < 2) continue;
        args.last() = QStringLiteral("file:%1/direct%2.mp4").arg(outDir).arg(n++);
        commands.push_back(args);
    }
    return commands;
}

Side Direct(const std::vector<QStringList>& commands) {
    return Measure([&] {
        for (const QStringList& command : commands)
            if (Run(command) != 0) std::printf("warning: a direct conversion failed\n");
    });
}

void PrintRatio(const char* name, const std::vector<double>& ratios, const char* goal) {
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("RATIO %s = %.3f (median of %zu paired rounds, range %.3f..%.3f%s)\n", name,
                Median(ratios), ratios.size(), *lo, *hi, goal);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // The program and this process see the throw-away home only.
    for (const auto& [name, sub] : {std::pair{"HOME", ""},
                                    {"XDG_DATA_HOME", "/data"},
                                    {"XDG_CONFIG_HOME", "/config"},
                                    {"XDG_CACHE_HOME", "/cache"}})
        qputenv(name, (home.path() + sub).toUtf8());
    QCoreApplication app(argc, argv);
    kiv::CAppGlobals globals(QDir::tempPath());
    globals.SetLogin("13800000000", "bench", QString(), 1);
    const QString src = home.path() + "/src", out = home.path() + "/out";
    QDir().mkpath(src);

    const bool small = argc > 1 && QByteArray(argv[1]) == "small";
    QStringList clips;
    for (int i = 0; i < kClips; ++i) {
        clips << src + QString("/clip%1.mp4").arg(i);
        // Lengths differ a little: copies of one video would be refused.
        const QString source = QString("testsrc=size=%1:rate=25:duration=%2")
                                   .arg(small ? "320x240" : "640x480")
                                   .arg((small ? 4.0 : 5.0) + i * 0.1);
        if (Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                 "-i", source, clips.last()}) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return 1;
        }
    }
    // A first run that is not counted warms the caches and leaves the
    // commands the mode runs in its log.
    const QString commandLog = globals.logFolder() + "/command_log";
    Batch(clips, 1, out + "/warm");
    QDir().mkpath(out + "/direct");
    const std::vector<QStringList> commands = DirectCommands(commandLog, out + "/direct");
    if (commands.size() != static_cast<std::size_t>(kClips)) {
        std::fprintf(stderr, "the command log holds %zu commands, not %d\n", commands.size(),
                     kClips);
        return 1;
    }

    std::printf("direct: %s\n", commands.front().join(' ').toUtf8().constData());
    // Every output is there already: the mode starts, probes and refuses.
    std::vector<double> alone;
    for (int i = 0; i < 3; ++i)
        alone.push_back(
            Measure([&] {
                Run(QStringList{KIV_PROGRAM, "--convert", "--output", out + "/warm"} + clips);
            }).cpu);
    std::printf("the mode without converting (start, %d probes, all refused): %.3f s CPU\n", kClips,
                Median(alone));

    std::vector<double> jobsWall, cpuRatios, wallRatios;
    for (int round = 0; round < kRounds; ++round) {
        const QString tag = QString::number(round);
        Side one, two, direct;
        if (round % 2 == 0) {
            one = Batch(clips, 1, out + "/one" + tag);
            two = Batch(clips, 2, out + "/two" + tag);
            direct = Direct(commands);
        } else {
            direct = Direct(commands);
            two = Batch(clips, 2, out + "/two" + tag);
            one = Batch(clips, 1, out + "/one" + tag);
        }
        // The direct side writes over its files of the round before: remove them.
        for (const QString& f : QDir(out + "/direct").entryList(QDir::Files))
            QFile::remove(out + "/direct/" + f);
        std::printf(
            "round %d: %d clips, --jobs 1 %.3f s wall %.3f s CPU, --jobs 2 %.3f s wall, "
            "direct %.3f s wall %.3f s CPU\n",
            round, kClips, one.wall, one.cpu, two.wall, direct.wall, direct.cpu);
        jobsWall.push_back(two.wall / one.wall);
        cpuRatios.push_back(one.cpu / direct.cpu);
        wallRatios.push_back(one.wall / direct.wall);
    }
    PrintRatio("wall jobs2/jobs1", jobsWall, "; two cores: about 0.5 at best");
    PrintRatio("cpu batch_jobs1/direct", cpuRatios, "; goal: at most 1.03");
    PrintRatio("wall batch_jobs1/direct", wallRatios, "");
    return 0;
}
