// The monkey: starts the real program in a throw-away home on the X display
// it is given (Xvfb with a window manager), and for a given time sends it
// seeded random input the way a user's hands would: clicks on what the
// program shows, keys, text, Alt+F4, the window manager's close, files
// handed over by a second start. It fails on a crash, an abort, a
// sanitizer's report, a hang, an exit with a status other than 0, or a file
// changed outside the home (the clips or anything beside the test folder).
// A program that ends with 0 (a close answered yes) is started again.
//
// Everything the program does outward lands in recorders: the power-off and
// installer commands, the opener (xdg-open) and the browser, and every
// service host, which is a kiv-services of the monkey's own on loopback.
// The seed is printed first; the same seed sends the same events.
//
//   monkey --program PATH --services PATH [--seconds N] [--seed S] [--keep]

#include "base/app_globals.h"
#include "leak_report.h"
#include "tests/support/desktop_driver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

// The sanitizers' exit status in the program (ASAN_OPTIONS exitcode).
constexpr int kSanitizerExitCode = 86;

struct Options {
    QString program, services;
    int seconds = 60;
    quint32 seed = 0;
    bool keep = false;
};

using kivtest::Probe;
using kivtest::ReadProbe;
using Target = kivtest::ProbeTarget;

void Say(const QString& line) {
    std::fprintf(stdout, "monkey: %s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

bool WriteFile(const QString& path, const QByteArray& data, bool executable = false) {
    return kivtest::WriteWholeFile(path, data, executable);
}

// Runs a helper (xdotool, wmctrl, ffmpeg) and waits; its output, or nothing.
QString Run(const QString& program, const QStringList& args, int timeoutMs = 10000) {
    return kivtest::RunHelper(program, args, timeoutMs);
}

// Names, sizes and times of every file below folder, except below skip.
QStringList Snapshot(const QString& folder, const QString& skip) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        if (!skip.isEmpty() && (fi.filePath() == skip || fi.filePath().startsWith(skip + '/')))
            continue;
        const qint64 mtime = fi.isDir() ? 0 : fi.lastModified().toMSecsSinceEpoch();
        out << QStringLiteral("%1 %2 %3")
                   .arg(fi.filePath())
                   .arg(fi.isDir() ? 0 : fi.size())
                   .arg(mtime);
    }
    out.sort();
    return out;
}

class Monkey {
public:
    explicit Monkey(Options o) : o_(std::move(o)), rng_(o_.seed) {}
    int Main();

private:
    bool Prepare();
    bool StartServices();
    bool StartProgram(const QStringList& files);
    QProcessEnvironment Environment() const;
    // One random event; false when the run failed.
    bool Step();
    bool Check();  // the program's state after an event: false on a fault
    bool Fail(const QString& why);
    void Click(const Target& t, bool twice);
    void Key(const QString& keys);
    void HandOver();
    const Target* Pick(const Probe& probe);
    QString SanitizerReport() const;
    bool ExitedCleanly() const;

    Options o_;
    QRandomGenerator rng_;
    QTemporaryDir root_;
    QString home_, clips_, probePath_, logPath_, crashBox_, outwardLog_;
    QStringList clipFiles_;
    QStringList beforeParent_, beforeClips_;
    QProcess services_;
    QProcess program_;
    quint16 port_ = 0;
    QString handOverFault_;
    quint64 lastSerial_ = 0;
    QElapsedTimer sinceSerial_;
    int events_ = 0, starts_ = 0, cleanExits_ = 0;
    std::map<QString, int> sent_;
    // Counts an event and writes it to the run's event list, for a replay.
    void Sent(const QString& what) {
        ++sent_[what];
        QFile log(home_ + "/events.log");
        if (log.open(QIODevice::Append))
            log.write(QStringLiteral("%1 %2\n").arg(events_).arg(what).toUtf8());
    }
};

bool Monkey::Fail(const QString& why) {
    Say(QStringLiteral("FAILED after %1 events (seed %2): %3").arg(events_).arg(o_.seed).arg(why));
    const QString report = SanitizerReport();
    if (!report.isEmpty()) std::fprintf(stdout, "%s\n", report.toLocal8Bit().constData());
    Say(QStringLiteral("the program's messages: %1").arg(logPath_));
    o_.keep = true;
    return false;
}

QString Monkey::SanitizerReport() const {
    QFile f(logPath_);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QString log = QString::fromUtf8(f.readAll());
    for (const char* mark :
         {"ERROR: AddressSanitizer", "runtime error:", "WARNING: ThreadSanitizer"}) {
        const qsizetype at = log.indexOf(QLatin1String(mark));
        if (at >= 0) return log.mid(qMax<qsizetype>(0, at - 200), 4000);
    }
    // Leaks count only when our own code allocated them (leak_report.h).
    const qsizetype leaks = log.indexOf(QLatin1String("ERROR: LeakSanitizer"));
    if (leaks >= 0 && kivtest::LeakReportNamesOurCode(log.mid(leaks)))
        return log.mid(qMax<qsizetype>(0, leaks - 200), 4000);
    return QString();
}

bool Monkey::ExitedCleanly() const {
    if (program_.exitStatus() != QProcess::NormalExit) return false;
    // A sanitizer that ends the program uses its own status; then only
    // third-party leaks were reported (SanitizerReport ran before this).
    return program_.exitCode() == 0 ||
           (program_.exitCode() == kSanitizerExitCode && SanitizerReport().isEmpty());
}

bool Monkey::Prepare() {
    if (!root_.isValid()) return false;
    root_.setAutoRemove(false);
    // root/home is the test folder (HOME, XDG_*, TMPDIR); root itself is its
    // parent, where nothing but home and the clips may be.
    home_ = root_.filePath("home");
    clips_ = root_.filePath("clips");
    probePath_ = home_ + "/probe.txt";
    crashBox_ = home_ + "/crash-box.txt";
    outwardLog_ = home_ + "/outward.log";
    for (const char* sub : {"", "/.config", "/.local/share", "/.cache", "/.local/state", "/tmp",
                            "/stubs", "/Documents"})
        QDir().mkpath(home_ + sub);
    QDir().mkpath(home_ + "/runtime");
    QFile::setPermissions(home_ + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(clips_);

    // Recorders for everything that would leave the program.
    const QByteArray record =
        "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + outwardLog_.toUtf8() + "'\n";
    for (const char* stub : {"xdg-open", "browser", "poweroff-recorder", "installer-recorder",
                             "gio", "kde-open", "gnome-open", "sensible-browser"})
        if (!WriteFile(home_ + "/stubs/" + stub, record, true)) return false;

    // A few short clips, one with a name to be careful with, one not a video.
    const struct {
        const char* name;
        const char* size;
        const char* seconds;
    } clips[] = {{"第一段 clip.mp4", "160x120", "3"},
                 {"two.mkv", "176x144", "2"},
                 {"three's.avi", "128x96", "4"}};
    for (const auto& c : clips) {
        const QString path = clips_ + '/' + QString::fromUtf8(c.name);
        Run("ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("testsrc=size=%1:rate=15").arg(c.size), "-f", "lavfi", "-i",
             "sine=frequency=440", "-t", c.seconds, "-pix_fmt", "yuv420p", path},
            60000);
        if (!QFileInfo(path).size()) return false;
        clipFiles_ << path;
    }
    WriteFile(clips_ + "/notes.txt", "not a video\n");
    clipFiles_ << clips_ + "/notes.txt" << clips_ + "/missing.mp4";
    return true;
}

QProcessEnvironment Monkey::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home_);
    env.insert("XDG_CONFIG_HOME", home_ + "/.config");
    env.insert("XDG_DATA_HOME", home_ + "/.local/share");
    env.insert("XDG_CACHE_HOME", home_ + "/.cache");
    env.insert("XDG_STATE_HOME", home_ + "/.local/state");
    env.insert("XDG_RUNTIME_DIR", home_ + "/runtime");
    env.insert("TMPDIR", home_ + "/tmp");
    // Nothing of an installed package's machine-wide settings reaches the run.
    env.insert("KIV_MACHINE_CONFIG_DIR", home_ + "/machine");
    env.insert("PATH", home_ + "/stubs:" + env.value("PATH"));
    env.insert("BROWSER", home_ + "/stubs/browser");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("KIV_TEST_WINDOW_PROBE", probePath_);
    env.insert("KIV_TEST_CRASH_MESSAGE_FILE", crashBox_);
    // A status of the sanitizers' own, told apart from the program's.
    if (env.contains("ASAN_OPTIONS"))
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") +
                                       QStringLiteral(":exitcode=%1").arg(kSanitizerExitCode));
    return env;
}

bool Monkey::StartServices() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return false;
    port_ = probe.serverPort();
    probe.close();
    services_.setProcessEnvironment(Environment());
    services_.setStandardOutputFile(home_ + "/services.log");
    services_.setStandardErrorFile(home_ + "/services.log", QIODevice::Append);
    services_.start(o_.services, {"--dev", "--listen", QStringLiteral("127.0.0.1:%1").arg(port_),
                                  "--data", home_ + "/services-data"});
    if (!services_.waitForStarted()) return false;
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port_);
    QByteArray ini = "[Hosts]\n";
    for (const char* host : {"Account", "Statistics", "Update", "Help", "Feedback", "QrLogin"})
        ini += QByteArray(host) + "=" + url.toUtf8() + "\n";
    ini += "[Programs]\nPowerOff=\"" + home_.toUtf8() + "/stubs/poweroff-recorder\" now\n";
    ini += "Installer=\"" + home_.toUtf8() + "/stubs/installer-recorder\" install\n";
    return WriteFile(home_ + "/.config/kiv_video_converter/services.ini", ini);
}

bool Monkey::StartProgram(const QStringList& files) {
    QFile::remove(probePath_);
    program_.setProcessEnvironment(Environment());
    program_.setWorkingDirectory(home_);
    program_.setStandardOutputFile(QProcess::nullDevice());
    logPath_ = home_ + QStringLiteral("/program-%1.log").arg(starts_ + 1);
    program_.setStandardErrorFile(logPath_);
    program_.start(o_.program, files);
    if (!program_.waitForStarted()) return Fail("the program did not start");
    ++starts_;
    // Under the sanitizers a start takes a while.
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(probePath_)) {
        if (program_.state() != QProcess::Running) return Check();
        if (t.elapsed() > 60000) return Fail("the window did not come up within 60 s");
        QThread::msleep(100);
    }
    lastSerial_ = 0;
    sinceSerial_.start();
    return true;
}

bool Monkey::Check() {
    if (!handOverFault_.isEmpty()) return Fail(handOverFault_);
    // The monkey runs no event loop: this is where QProcess learns of an end.
    program_.waitForFinished(0);
    QFile box(crashBox_);
    if (box.exists() && box.size() > 0) {
        box.open(QIODevice::ReadOnly);
        return Fail("the crash box: " + QString::fromUtf8(box.readAll()).simplified());
    }
    if (!SanitizerReport().isEmpty()) return Fail("a sanitizer's report");
    if (program_.state() == QProcess::NotRunning) {
        if (program_.exitStatus() != QProcess::NormalExit) return Fail("the program crashed");
        if (!ExitedCleanly())
            return Fail(QStringLiteral("the program exited with %1").arg(program_.exitCode()));
        ++cleanExits_;
        Say(QStringLiteral("the program ended with %1 after %2 events%3; starting it again")
                .arg(program_.exitCode())
                .arg(events_)
                .arg(program_.exitCode() == kSanitizerExitCode ? " (third-party leaks only)" : ""));
        return StartProgram({});
    }
    if (auto probe = ReadProbe(probePath_); probe && probe->serial != lastSerial_) {
        lastSerial_ = probe->serial;
        sinceSerial_.restart();
    } else if (sinceSerial_.elapsed() > 10000) {
        // Where it hangs, when a debugger is at hand.
        const QString stacks = Run("gdb",
                                   {"-p", QString::number(program_.processId()), "-batch", "-ex",
                                    "thread apply all bt 25"},
                                   60000);
        WriteFile(home_ + "/hang-stacks.txt", stacks.toUtf8());
        return Fail("the window thread hung (no heartbeat for 10 s); stacks in " + home_ +
                    "/hang-stacks.txt");
    }
    return true;
}

const Target* Monkey::Pick(const Probe& probe) {
    std::vector<const Target*> inModal, others;
    QString modalWindow;
    for (const Target& t : probe.targets)
        if (t.kind == "modal") modalWindow = t.window;
    for (const Target& t : probe.targets) {
        if (t.kind == "window" || t.kind == "modal") continue;
        // The toolkit's own dialogs (file choosers) are only ever cancelled:
        // a random walk through them could point the output anywhere.
        if (t.kind == "button" && !t.name.contains("Cancel", Qt::CaseInsensitive) &&
            !t.name.contains(QStringLiteral("取消")))
            continue;
        (t.window == modalWindow ? inModal : others).push_back(&t);
    }
    // Mostly what the open dialog offers, now and then what it should hold back.
    const bool modalFirst = !inModal.empty() && rng_.bounded(100) < 85;
    const auto& pool = modalFirst || others.empty() ? inModal : others;
    if (pool.empty()) return nullptr;
    return pool[rng_.bounded(static_cast<quint32>(pool.size()))];
}

void Monkey::Click(const Target& t, bool twice) {
    const int x = t.rect.x() + 1 + static_cast<int>(rng_.bounded(qMax(1, t.rect.width() - 2)));
    const int y = t.rect.y() + 1 + static_cast<int>(rng_.bounded(qMax(1, t.rect.height() - 2)));
    QStringList args{"mousemove", QString::number(x), QString::number(y), "click"};
    if (twice)
        args << "--repeat"
             << "2";
    args << "1";
    Run("xdotool", args);
    Sent((twice ? "double " : "click ") + t.name);
}

void Monkey::Key(const QString& keys) {
    Run("xdotool", {"key", "--clearmodifiers", keys});
    Sent("key " + keys);
}

void Monkey::HandOver() {
    // A second start, as "open with" or a drop on the launcher makes it:
    // it hands its files to the running copy and ends.
    QStringList files;
    for (const QString& f : clipFiles_)
        if (rng_.bounded(2)) files << f;
    QProcess second;
    second.setProcessEnvironment(Environment());
    second.setStandardErrorFile(home_ + "/second-starts.log", QIODevice::Append);
    second.start(o_.program, files);
    Sent("hand over");
    if (second.waitForFinished(20000)) {
        if (second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0)
            handOverFault_ = QStringLiteral("a second start ended with %1").arg(second.exitCode());
        return;
    }
    // The running copy ended just before (a close answered yes): this start
    // became the program. Anything else is a hand-over that hangs.
    program_.waitForFinished(0);
    if (program_.state() == QProcess::Running) {
        handOverFault_ =
            QStringLiteral("a second start did not hand over within 20 s; stacks in ") + home_ +
            "/hang-stacks.txt";
        QString stacks;
        for (const qint64 pid : {second.processId(), program_.processId()})
            stacks +=
                Run("gdb", {"-p", QString::number(pid), "-batch", "-ex", "thread apply all bt 25"},
                    60000);
        stacks += Run("ls", {"-la", home_ + "/runtime"});
        WriteFile(home_ + "/hang-stacks.txt", stacks.toUtf8());
    }
    second.terminate();
    if (!second.waitForFinished(20000)) second.kill();
    second.waitForFinished(5000);
}

bool Monkey::Step() {
    ++events_;
    const auto probe = ReadProbe(probePath_);
    const quint32 roll = rng_.bounded(100);
    if (!probe || probe->targets.empty()) {
        // Minimised or not yet shown: bring the window back as a user would.
        const QString pid = QString::number(program_.processId());
        for (const QString& line : Run("wmctrl", {"-l", "-p"}).split('\n')) {
            const QStringList cells = line.simplified().split(' ');
            if (cells.size() > 2 && cells[2] == pid) Run("wmctrl", {"-i", "-a", cells[0]});
        }
        Sent("restore");
    } else if (roll < 60) {
        if (const Target* t = Pick(*probe)) Click(*t, rng_.bounded(100) < 5);
    } else if (roll < 72) {
        static const char* const keys[] = {"Return", "Escape",    "Tab",   "ctrl+a",
                                           "Delete", "BackSpace", "space", "Down"};
        Key(QString::fromLatin1(keys[rng_.bounded(8u)]));
    } else if (roll < 80) {
        static const char* const texts[] = {"x",        "新的名字", "a/b",         "   ",
                                            "name.mp4", "..",       "13800000000", "123456"};
        const QString text = QString::fromUtf8(texts[rng_.bounded(8u)]);
        Run("xdotool", {"type", "--delay", "5", text});
        Sent("type " + text);
    } else if (roll < 82) {
        Key("alt+F4");
    } else if (roll < 84) {
        const QString active = Run("xdotool", {"getactivewindow"}).trimmed();
        if (!active.isEmpty())
            Run("wmctrl", {"-i", "-c", QString::number(active.toULong(), 16).prepend("0x")});
        Sent("window manager close");
    } else if (roll < 89) {
        HandOver();
    } else {
        QThread::msleep(300);  // let a conversion or a cover make progress
    }
    QThread::msleep(60);
    return Check();
}

int Monkey::Main() {
    Say(QStringLiteral("seed %1, %2 s").arg(o_.seed).arg(o_.seconds));
    if (!Prepare()) return Fail("could not prepare the test folder"), 1;
    // Logged in, so that 转换 converts rather than only asking for a login.
    qputenv("HOME", home_.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home_ + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home_ + "/.local/share").toLocal8Bit());
    kiv::CAppGlobals(home_).SetLogin("13800000000", "monkey", QString(), 1);
    if (!StartServices()) return Fail("kiv-services did not start"), 1;
    beforeParent_ = Snapshot(root_.path(), home_);
    beforeClips_ = Snapshot(clips_, QString());

    bool ok = StartProgram(clipFiles_.mid(0, 2));
    QElapsedTimer run;
    run.start();
    while (ok && run.elapsed() < o_.seconds * 1000LL) ok = Step();

    if (ok && program_.state() == QProcess::Running) {
        // The end of a session: one SIGTERM ends the program in order.
        ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
        if (!program_.waitForFinished(60000))
            ok = Fail("SIGTERM did not end the program");
        else if (!ExitedCleanly())
            ok = Fail(
                QStringLiteral("after SIGTERM the program ended with %1").arg(program_.exitCode()));
        else if (!SanitizerReport().isEmpty())
            ok = Fail("a sanitizer's report at the end");
    }
    if (program_.state() == QProcess::Running) {
        program_.kill();
        program_.waitForFinished();
    }
    services_.terminate();
    services_.waitForFinished(5000);

    if (ok && Snapshot(clips_, QString()) != beforeClips_) ok = Fail("the clips changed");
    if (ok && Snapshot(root_.path(), home_) != beforeParent_)
        ok = Fail("something was written beside the test folder");

    QFile outward(outwardLog_);
    const int outwardLines = outward.open(QIODevice::ReadOnly) ? outward.readAll().count('\n') : 0;
    Say(QStringLiteral("%1 events, %2 starts, %3 clean exits, %4 outward actions recorded")
            .arg(events_)
            .arg(starts_)
            .arg(cleanExits_)
            .arg(outwardLines));
    if (!o_.keep)
        QDir(root_.path()).removeRecursively();
    else
        Say("kept " + root_.path());
    Say(ok ? QStringLiteral("passed, seed %1").arg(o_.seed)
           : QStringLiteral("failed, seed %1").arg(o_.seed));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    o.seed = QRandomGenerator::system()->generate() % 1000000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const QString v = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == "--program")
            o.program = v, ++i;
        else if (a == "--services")
            o.services = v, ++i;
        else if (a == "--seconds")
            o.seconds = v.toInt(), ++i;
        else if (a == "--seed")
            o.seed = v.toUInt(), ++i;
        else if (a == "--keep")
            o.keep = true;
        else {
            std::fprintf(stderr, "monkey: unknown argument %s\n", a.toLocal8Bit().constData());
            return 2;
        }
    }
    if (const QByteArray s = qgetenv("KIV_MONKEY_SEED"); !s.isEmpty()) o.seed = s.toUInt();
    if (const QByteArray s = qgetenv("KIV_MONKEY_SECONDS"); !s.isEmpty()) o.seconds = s.toInt();
    // The program runs in the test folder: paths must not depend on where
    // the monkey was started.
    if (!o.program.isEmpty()) o.program = QFileInfo(o.program).absoluteFilePath();
    if (!o.services.isEmpty()) o.services = QFileInfo(o.services).absoluteFilePath();
    if (o.program.isEmpty() || o.services.isEmpty()) {
        std::fprintf(
            stderr,
            "usage: monkey --program PATH --services PATH [--seconds N] [--seed S] [--keep]\n");
        return 2;
    }
    return Monkey(o).Main();
}
