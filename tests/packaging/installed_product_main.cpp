// Drives the installed program as a new user would, on a display of its own
// (tests/packaging/installed_product_test.sh starts it under Xvfb with a
// window manager): started by the menu entry's command with one clip, 转换
// clicked, the login dialog's QR page followed by keyboard ("在本机确认",
// then the consent form), and the converted file waited for and decoded.
//   installed_product_check --command "kiv-video-converter %F" --clip FILE --home DIR
// Exit 0 when the clip was converted into a file that plays.

#include "tests/support/desktop_driver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>

namespace {

void Say(const QString& line) {
    std::fprintf(stdout, "installed product: %s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Polls until done() or the time is up.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    const QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        if (done()) return true;
        QThread::msleep(250);
    }
    return done();
}

void ClickAt(int x, int y) {
    kivtest::RunHelper("xdotool",
                       {"mousemove", QString::number(x), QString::number(y), "click", "1"});
}

void ClickCentre(const QRect& r) { ClickAt(r.center().x(), r.center().y()); }

// Every file below home that the program may have written as an output:
// not the clip, nothing below a hidden folder.
QStringList Outputs(const QString& home, const QString& clip) {
    QStringList out;
    QDirIterator it(home, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(home).relativeFilePath(path);
        if (path == clip || relative.startsWith('.') || relative.contains("/.")) continue;
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (QStringList{"mp4", "mkv", "avi", "wmv", "flv", "mov"}.contains(suffix)) out << path;
    }
    return out;
}

bool Plays(const QString& file) {
    QProcess decode;
    decode.setProcessChannelMode(QProcess::MergedChannels);
    decode.start("ffmpeg", {"-v", "error", "-i", file, "-f", "null", "-"});
    if (!decode.waitForFinished(60000)) return false;
    const QByteArray errors = decode.readAll();
    if (decode.exitCode() != 0 || !errors.trimmed().isEmpty()) {
        Say("ffmpeg cannot decode " + file + ": " + QString::fromUtf8(errors));
        return false;
    }
    return true;
}

int Fail(QProcess& program, const QString& why) {
    Say("FAILED: " + why);
    program.kill();
    program.waitForFinished(5000);
    Say("the program's messages:\n" + QString::fromUtf8(program.readAll()));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString command, clip, home;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--command") command = args[i + 1];
        if (args[i] == "--clip") clip = args[i + 1];
        if (args[i] == "--home") home = args[i + 1];
    }
    if (command.isEmpty() || clip.isEmpty() || home.isEmpty()) {
        Say("usage: --command \"kiv-video-converter %F\" --clip FILE --home DIR");
        return 2;
    }
    const QString probePath = home + "/probe.txt";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("KIV_TEST_WINDOW_PROBE", probePath);
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(home + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The menu entry's command, its %F being the one clip.
    QStringList words = QProcess::splitCommand(command);
    words.replaceInStrings("%F", clip);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    Say("starting: " + words.join(' '));
    program.start(words.takeFirst(), words);
    if (!program.waitForStarted()) return Fail(program, "the program did not start");

    kivtest::Probe probe;
    auto see = [&] {
        if (auto p = kivtest::ReadProbe(probePath)) probe = *p;
        return true;
    };
    auto control = [&](const char* name) {
        see();
        return probe.Find("control", QString::fromLatin1(name));
    };

    if (!WaitFor([&] { return control("btn_transform") && !probe.modalOpen; }, 60))
        return Fail(program, "the main window did not show 转换");
    // The clip is in the list once the item's cover has come.
    QThread::sleep(2);
    Say("clicking 转换");
    ClickCentre(control("btn_transform")->rect);

    // Logged out, 转换 opens the login dialog; its QR page comes from the
    // service that the package's drop-in names.
    if (!WaitFor([&] { return control("ie") != nullptr; }, 60))
        return Fail(program, "the login dialog's QR page did not show");
    Say("the QR page shows; 在本机确认, then the consent form, by keyboard");
    // On either page the first thing Tab reaches is what to press: the
    // "在本机确认" link, then the nickname field, where Return submits.
    const bool loggedIn = WaitFor(
        [&] {
            const kivtest::ProbeTarget* web = control("ie");
            if (!web) return true;
            ClickAt(web->rect.x() + 8, web->rect.y() + 8);
            kivtest::RunHelper("xdotool", {"key", "--clearmodifiers", "Tab"});
            kivtest::RunHelper("xdotool", {"key", "--clearmodifiers", "Return"});
            QThread::sleep(3);
            return control("ie") == nullptr;
        },
        90);
    if (!loggedIn) return Fail(program, "the login did not go through");
    if (probe.modalOpen) {
        // A message instead of a login: what it says is in the program's log.
        return Fail(program, "a message box is open after the login dialog");
    }

    Say("logged in; waiting for the converted file");
    QStringList outputs;
    if (!WaitFor(
            [&] {
                outputs = Outputs(home, clip);
                return !outputs.isEmpty();
            },
            180))
        return Fail(program, "no converted file appeared below " + home);
    // Written under another name and renamed when complete; give a slow
    // machine a moment anyway.
    QThread::sleep(1);
    for (const QString& out : outputs) {
        Say("converted: " + out + QStringLiteral(" (%1 bytes)").arg(QFileInfo(out).size()));
        if (!Plays(out)) return Fail(program, out + " does not play");
    }

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    if (!program.waitForFinished(30000)) return Fail(program, "SIGTERM did not end the program");
    Say("passed");
    return 0;
}
