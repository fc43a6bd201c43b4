// bench_jobs [rounds] [seconds]: eight 1280x720 clips with a sound track
// (30 s each unless told) re-encoded by the conversion mode with
// "--jobs 1", 2, 4 and 8. Each round runs the four settings one after
// another, the order rotated from round to round, so that a machine getting
// busier or quieter weighs on every setting. For each setting it prints the
// medians over the rounds of: the wall time, the CPU time of the run (the
// program and every converter it waited for), the peak of the converters'
// resident memory summed over those running at the same moment (sampled
// from /proc ten times a second) and the most converters seen at once; and
// the medians of the ratios of wall and CPU time to "--jobs 8" in the same
// round. The clips are converted at the preset size 720 (their own size), so
// every run re-encodes whatever the keep-the-streams rules are.
// The program runs in a throw-away home, logged in as the window would be.
//
// bench_jobs window [seconds], on a display (tests/support/with_desktop.sh):
// the window itself with the same clips given on its command line, started
// by a click on "btn_transform" found through the window probe; it starts
// every conversion at once. Its clips' video is MPEG-2, so that the window's
// default choices re-encode it. Prints the wall time, the peak of the window's
// own resident memory, of its converters' summed (covers included), and of
// both together.
#include "base/app_globals.h"
#include "bench/support/bench_stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using kivbench::Median;

constexpr int kClips = 8;
constexpr std::array<int, 4> kJobs{1, 2, 4, 8};

struct Sample {
    double wall = 0;
    double cpu = 0;           // the run's process and its reaped descendants
    long childrenPeakKb = 0;  // converters' RSS summed at one moment, the highest
    long programPeakKb = 0;   // the program's own RSS, the highest
    int mostAtOnce = 0;
};

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

// The resident set of a process in KiB, 0 when it is gone.
long RssKb(const std::string& pid) {
    QFile f(QString::fromStdString("/proc/" + pid + "/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The processes whose parent is pid.
std::vector<std::string> ChildrenOf(pid_t pid) {
    std::vector<std::string> children;
    const std::string parent = std::to_string(pid);
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!name[0].isDigit()) continue;
        QFile f("/proc/" + name + "/stat");
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        // "pid (name) state ppid …": the name may hold spaces and brackets.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toStdString() == parent)
            children.push_back(name.toStdString());
    }
    return children;
}

// What the sampler saw of a process and its children at one moment.
struct Moment {
    long childrenKb = 0;
    long programKb = 0;
    int children = 0;
};

Moment Look(pid_t pid) {
    Moment m;
    const std::vector<std::string> children = ChildrenOf(pid);
    for (const std::string& c : children) m.childrenKb += RssKb(c);
    m.programKb = RssKb(std::to_string(pid));
    m.children = static_cast<int>(children.size());
    return m;
}

// Runs the program with its output discarded, sampling its children's
// memory until it ends.
Sample Run(const QStringList& command) {
    std::vector<QByteArray> bytes;
    for (const QString& a : command) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Sample s;
    QElapsedTimer t;
    t.start();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "could not start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        const Moment m = Look(pid);
        s.childrenPeakKb = std::max(s.childrenPeakKb, m.childrenKb);
        s.programPeakKb = std::max(s.programPeakKb, m.programKb);
        s.mostAtOnce = std::max(s.mostAtOnce, m.children);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    s.wall = t.nsecsElapsed() / 1e9;
    s.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("warning: a run did not convert every clip (status %d)\n", status);
    return s;
}

QString ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The centre of a named control in the window probe's file; false while
// the probe does not show it.
bool FindControl(const QString& probe, const QString& name, int* x, int* y) {
    for (const QString& line : ReadAll(probe).split('\n')) {
        const QStringList f = line.split('\t');
        if (f.size() < 7 || f[0] != "control" || f[1] != name) continue;
        *x = f[3].toInt() + f[5].toInt() / 2;
        *y = f[4].toInt() + f[6].toInt() / 2;
        return true;
    }
    return false;
}

// The window with the clips listed, started by a click, followed until no
// converter has run for five seconds; then it is closed.
struct WindowSample {
    double wall = 0;
    long programPeakKb = 0, childrenPeakKb = 0, bothPeakKb = 0;
    int mostAtOnce = 0;
    bool ok = false;
};

WindowSample RunWindow(const QStringList& clips, const QString& home) {
    WindowSample w;
    const QString probe = home + "/probe.txt";
    QFile::remove(probe);
    qputenv("KIV_TEST_WINDOW_PROBE", probe.toUtf8());
    std::vector<QByteArray> bytes{KIV_PROGRAM};
    for (const QString& c : clips) bytes.push_back(c.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = (home + "/window.log").toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.constData(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.constData(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return w;
    const auto sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    int x = 0, y = 0;
    for (int i = 0; i < 600 && !FindControl(probe, "btn_transform", &x, &y); ++i) sleepMs(100);
    sleepMs(2000);  // the list settles: every clip added and probed
    QElapsedTimer t;
    t.start();
    const QString click = QString("xdotool mousemove --sync %1 %2 click 1").arg(x).arg(y);
    if (x > 0 && std::system(click.toLocal8Bit().constData()) == 0) {
        qint64 lastChild = -1;
        while (t.elapsed() < 30 * 60 * 1000) {
            const Moment m = Look(pid);
            w.childrenPeakKb = std::max(w.childrenPeakKb, m.childrenKb);
            w.programPeakKb = std::max(w.programPeakKb, m.programKb);
            w.bothPeakKb = std::max(w.bothPeakKb, m.childrenKb + m.programKb);
            w.mostAtOnce = std::max(w.mostAtOnce, m.children);
            if (m.children > 0) lastChild = t.elapsed();
            if (lastChild < 0 && t.elapsed() > 30000) break;  // nothing started
            if (lastChild >= 0 && t.elapsed() - lastChild > 5000) {
                w.ok = true;
                break;
            }
            sleepMs(100);
        }
        w.wall = (lastChild > 0 ? lastChild : t.elapsed()) / 1000.0;
    }
    if (!w.ok)
        std::printf("the window did not convert; its probe:\n%s\n", qPrintable(ReadAll(probe)));
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) sleepMs(100);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return w;
}

// The window's outputs go where it keeps them; removed after each run so the
// next one is not asked about existing files.
void RemoveOutputs(const QString& home, const QString& sources) {
    QDirIterator it(home, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.startsWith(sources)) QFile::remove(f);
    }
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
    const bool windowMode = argc > 1 && QByteArray(argv[1]) == "window";
    const int rounds = !windowMode && argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 30.0;
    const QString src = home.path() + "/src", out = home.path() + "/out";
    QDir().mkpath(src);

    QStringList clips;
    for (int i = 0; i < kClips; ++i) {
        clips << src + QString("/clip%1.mkv").arg(i);
        // Lengths differ a little: copies of one video would be refused.
        const QString video =
            QString("testsrc=size=1280x720:rate=25:duration=%1").arg(seconds + i * 0.1);
        const QString sound =
            QString("sine=frequency=%1:duration=%2").arg(440 + 20 * i).arg(seconds + i * 0.1);
        // The window keeps the size at its defaults and would copy H.264 into
        // MP4: its clips carry MPEG-2 video, which MP4 does not take as it is.
        QStringList make{"ffmpeg", "-hide_banner", "-nostdin", "-y",    "-f", "lavfi",
                         "-i",     video,          "-f",       "lavfi", "-i", sound};
        make << (windowMode ? QStringList{"-c:v", "mpeg2video", "-q:v", "3"}
                            : QStringList{"-c:v", "libx264", "-preset", "veryfast"})
             << "-c:a"
             << "aac" << clips.last();
        const Sample made = Run(make);
        if (!QFile::exists(clips.last()) || made.wall <= 0) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return 1;
        }
    }
    std::printf("the machine is shared with other work: single rounds are noisy\n");
    if (windowMode) {
        std::printf("the window with %d clips of %.0f s at 1280x720 (MPEG-2 + AAC), %d cores\n",
                    kClips, seconds, QThread::idealThreadCount());
        std::printf("%8s %14s %16s %12s %10s\n", "wall s", "window MiB", "converters MiB",
                    "both MiB", "at once");
        const WindowSample w = RunWindow(clips, home.path());
        RemoveOutputs(home.path(), src);
        std::printf("%8.1f %14.0f %16.0f %12.0f %10d%s\n", w.wall, w.programPeakKb / 1024.0,
                    w.childrenPeakKb / 1024.0, w.bothPeakKb / 1024.0, w.mostAtOnce,
                    w.ok ? "" : "  (did not finish)");
        return w.ok ? 0 : 1;
    }
    std::printf("%d clips of %.0f s at 1280x720 (H.264 + AAC), %d cores, %d rounds\n", kClips,
                seconds, QThread::idealThreadCount(), rounds);

    std::map<int, std::vector<Sample>> samples;
    std::map<int, std::vector<double>> wallRatios, cpuRatios;
    for (int round = 0; round < rounds; ++round) {
        std::map<int, Sample> got;
        for (std::size_t k = 0; k < kJobs.size(); ++k) {
            const int jobs = kJobs[(k + round) % kJobs.size()];
            const QString dir = out + QString("/r%1_j%2").arg(round).arg(jobs);
            const Sample s = Run(QStringList{KIV_PROGRAM, "--convert", "--size", "720", "--jobs",
                                             QString::number(jobs), "--output", dir} +
                                 clips);
            QDir(dir).removeRecursively();
            std::printf(
                "round %d --jobs %d: %.1f s wall, %.1f s CPU, converters' peak %.0f MiB "
                "(%d at once), program %.0f MiB\n",
                round, jobs, s.wall, s.cpu, s.childrenPeakKb / 1024.0, s.mostAtOnce,
                s.programPeakKb / 1024.0);
            std::fflush(stdout);
            got[jobs] = s;
            samples[jobs].push_back(s);
        }
        for (int jobs : kJobs) {
            wallRatios[jobs].push_back(got[jobs].wall / got[8].wall);
            cpuRatios[jobs].push_back(got[jobs].cpu / got[8].cpu);
        }
    }

    std::printf("\n%6s %10s %10s %16s %10s %12s %14s %14s\n", "--jobs", "wall s", "CPU s",
                "converters MiB", "at once", "program MiB", "wall / jobs 8", "CPU / jobs 8");
    for (int jobs : kJobs) {
        std::vector<double> wall, cpu, mem, prog, once;
        for (const Sample& s : samples[jobs]) {
            wall.push_back(s.wall);
            cpu.push_back(s.cpu);
            mem.push_back(s.childrenPeakKb / 1024.0);
            prog.push_back(s.programPeakKb / 1024.0);
            once.push_back(s.mostAtOnce);
        }
        std::printf("%6d %10.1f %10.1f %16.0f %10.0f %12.0f %14.3f %14.3f\n", jobs, Median(wall),
                    Median(cpu), Median(mem), Median(once), Median(prog), Median(wallRatios[jobs]),
                    Median(cpuRatios[jobs]));
    }
    for (int jobs : kJobs) {
        const auto& r = wallRatios[jobs];
        const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
        std::printf(
            "RATIO wall jobs%d/jobs8 = %.3f (median of %zu paired rounds, range %.3f..%.3f)\n",
            jobs, Median(r), r.size(), *lo, *hi);
    }
    for (int jobs : kJobs) {
        const auto& r = cpuRatios[jobs];
        const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
        std::printf(
            "RATIO cpu jobs%d/jobs8 = %.3f (median of %zu paired rounds, range %.3f..%.3f)\n", jobs,
            Median(r), r.size(), *lo, *hi);
    }
    return 0;
}
