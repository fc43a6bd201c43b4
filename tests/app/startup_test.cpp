// Start-up as the user meets it: the real program run in a throw-away home,
// and the pieces that need a window driven on the offscreen platform.
#include "app/startup.h"

#include "app/single_instance.h"
#include "base/app_globals.h"
#include "convert/file_name_bytes.h"
#include "net/transport.h"
#include "tests/services/service_process.h"
#include "tests/support/clips.h"
#include "tests/support/run_until.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_hooks.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>

namespace {

const QString kProgram = QStringLiteral(KIV_PROGRAM);

QApplication& app() {
    static int argc = 1;
    static char arg0[] = "startup_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

QString servicesIni(const kivtest::TempHome& home) {
    return home.configHome() + "/kiv_video_converter/services.ini";
}

void writeServicesIni(const kivtest::TempHome& home, const QString& url) {
    home.writeFile("config/kiv_video_converter/services.ini",
                   QString("[Hosts]\nStatistics=%1\nUpdate=%1\n").arg(url).toUtf8());
}

// kiv-services for one home: its statistics and update hosts point there.
class Services {
public:
    explicit Services(const kivtest::TempHome& home) {
        EXPECT_TRUE(process_.ok()) << process_.errors().toStdString();
        writeServicesIni(home, process_.url(""));
    }
    // The actions the service took, oldest first.
    QList<QJsonObject> actions() const {
        kiv::NetOptions o;
        o.connectTimeout = std::chrono::milliseconds(5000);
        QList<QJsonObject> out;
        const QByteArray json = kiv::CurlGetText(process_.url("/dev/actions"), true, o).toUtf8();
        for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) out << v.toObject();
        return out;
    }
    QList<int> types() const {
        QList<int> out;
        for (const QJsonObject& a : actions()) out << a["TypeId"].toInt();
        return out;
    }

private:
    servicestest::ServiceProcess process_{{"--dev"}};
};

// The program with the test home's environment. Unless the home names its
// services, they are a closed port of this machine.
class Program {
public:
    // Variables in unset are left out of the environment; stderr is kept
    // for errorText() instead of passed through. program: what runs, when it
    // is not the program itself (a shell that starts it).
    explicit Program(const kivtest::TempHome& home, const QStringList& args = {},
                     const QStringList& unset = {}, const QString& workingFolder = {},
                     const QString& program = kProgram) {
        if (!QFile::exists(servicesIni(home))) writeServicesIni(home, "http://127.0.0.1:9");
        proc_.setProcessChannelMode(unset.isEmpty() ? QProcess::ForwardedErrorChannel
                                                    : QProcess::SeparateChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const QString& name : unset) env.remove(name);
        proc_.setProcessEnvironment(env);
        if (!workingFolder.isEmpty()) proc_.setWorkingDirectory(workingFolder);
        proc_.start(program, args);
    }
    ~Program() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished();
        }
    }
    // Ends the run the way a session does, then waits for the exit code.
    int terminate() {
        ::kill(static_cast<pid_t>(proc_.processId()), SIGTERM);
        return finish();
    }
    // Waits while the test's own event loop keeps running.
    int finish(int ms = 20000) {
        kivtest::RunUntil([&] { return proc_.state() == QProcess::NotRunning; }, ms);
        EXPECT_EQ(proc_.state(), QProcess::NotRunning) << "the program did not end";
        EXPECT_EQ(proc_.exitStatus(), QProcess::NormalExit);
        return proc_.exitCode();
    }
    QProcess& process() { return proc_; }
    QString errorText() { return QString::fromLocal8Bit(proc_.readAllStandardError()); }

private:
    QProcess proc_;
};

// Started and showing its window: the running-copy socket is there.
bool waitForWindow(Program& p) {
    return kivtest::RunUntil([&] {
               return QFileInfo::exists(kiv::InstanceSocketPath()) ||
                      p.process().state() == QProcess::NotRunning;
           }) &&
           p.process().state() == QProcess::Running;
}

// Every file and folder below the home with size and time, except the
// running-copy socket's folder.
QStringList snapshot(const kivtest::TempHome& home) {
    QStringList out;
    QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        if (fi.filePath().startsWith(home.path() + "/runtime")) continue;
        out << QString("%1 %2 %3")
                   .arg(fi.filePath())
                   .arg(fi.size())
                   .arg(fi.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

QString dataFolder(const kivtest::TempHome& home) {
    return home.dataHome() + "/kiv_video_converter";
}

TEST(Startup, UninstallSwitchIsOneWholeCaseSensitiveArgument) {
    const struct {
        QStringList args;
        bool uninstall;
    } cases[] = {
        {{"/uninstall"}, true},
        {{"--quiet", "/uninstall"}, true},
        {{"/home/u/Videos/uninstall.mp4"}, false},
        {{"C:/x/uninstaller"}, false},
        {{"x/uninstallx"}, false},
        {{"/UNINSTALL"}, false},
        {{"/Uninstall"}, false},
        {{"uninstall"}, false},
        {{"/unin", "stall"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kiv::HasUninstallSwitch(c.args), c.uninstall) << c.args.join(' ').toStdString();
}

TEST(Startup, UninstallSendsTypeTwoAndCreatesOnlyTheDataFolder) {
    app();
    for (const QString& arg : {QString("/uninstall")}) {
        kivtest::TempHome home;
        home.writeFile("config/kiv_video_converter/values",
                       "kiv-values 1\ntext Version=2.0.1\nend\n");
        Services services(home);
        Program p(home, {arg});
        EXPECT_EQ(p.finish(), 0);
        const auto records = services.actions();
        ASSERT_EQ(records.size(), 1) << arg.toStdString();
        const QJsonObject r = records.first();
        EXPECT_EQ(r["TypeId"].toInt(), 2);
        EXPECT_EQ(r["AppId"].toInt(), 39);
        EXPECT_EQ(r["AppApiId"].toInt(), 7);
        EXPECT_EQ(r["ChannelCode"].toString(), "900");
        EXPECT_EQ(r["Version"].toString(), "2.0.1");
        EXPECT_TRUE(r["OsBit"].toInt() == 64 || r["OsBit"].toInt() == 32);
        EXPECT_TRUE(QFileInfo(dataFolder(home)).isDir());
        EXPECT_FALSE(QFileInfo::exists(dataFolder(home) + "/log"));
        EXPECT_FALSE(QFileInfo::exists(kiv::InstanceSocketPath())) << "no window in this mode";
    }
}

TEST(Startup, NormalRunSecondStartAndUninstallWhileRunning) {
    app();
    kivtest::TempHome home;
    Services services(home);
    Program first(home, {"/UNINSTALL"});  // capitals: a normal run
    ASSERT_TRUE(waitForWindow(first));
    EXPECT_TRUE(QFileInfo(dataFolder(home) + "/log/command_log").isFile());
    // A new user's first run reports its start, and only that.
    ASSERT_TRUE(kivtest::RunUntil([&] { return !services.types().isEmpty(); }));
    EXPECT_EQ(services.types(), QList<int>{3});
    EXPECT_EQ(services.actions().first()["Version"].toString(), KIV_VERSION);

    // A second start hands over and leaves every file as it was.
    const QStringList before = snapshot(home);
    Program second(home);
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(snapshot(home), before);
    EXPECT_EQ(first.process().state(), QProcess::Running);

    // The uninstall notice goes out even while a copy runs.
    Program uninstall(home, {"/uninstall"});
    EXPECT_EQ(uninstall.finish(), 0);
    EXPECT_EQ(services.types(), (QList<int>{3, 2}));

    EXPECT_EQ(first.terminate(), 0);
}

TEST(Startup, SecondStartShowsAndRaisesTheRunningWindow) {
    app();
    kivtest::TempHome home;
    auto window = std::make_unique<QWidget>();
    window->setObjectName("KIVVideoConvertWindowClass");
    // What a running copy holds: the lock, then the socket.
    kiv::CInstanceLock lock;
    ASSERT_EQ(lock.Take(), kiv::CInstanceLock::Result::Taken);
    kiv::CInstanceServer server(window.get());
    ASSERT_TRUE(server.Listen());
    ASSERT_FALSE(window->isVisible());
    Program second(home);
    EXPECT_EQ(second.finish(), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFileInfo::exists(dataFolder(home))) << "the second copy touched no folder";
}

// "Open with" and a drop on the launcher: the files reach the running copy
// in order, whole and absolute, whatever their names hold.
TEST(Startup, ASecondStartHandsItsFilesToTheRunningCopy) {
    app();
    kivtest::TempHome home;
    QDir(home.path()).mkpath("videos/sub");
    const QStringList names{"videos/a.mp4", "videos/sub/line\nbreak & 空格.mkv",
                            "videos/100% #1?.avi"};
    for (const QString& name : names) {
        QFile f(home.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QWidget window;
    kiv::CInstanceLock lock;
    ASSERT_EQ(lock.Take(), kiv::CInstanceLock::Result::Taken);
    QList<QStringList> handed;
    kiv::CInstanceServer server(&window, [&](const QStringList& files) { handed << files; });
    ASSERT_TRUE(server.Listen());

    // Relative to the second start's own folder; switches and missing names left out.
    Program second(home,
                   {"-style", home.path() + "/" + names[0], "sub/line\nbreak & 空格.mkv",
                    "no-such.mp4", "../videos/100% #1?.avi"},
                   {}, home.path() + "/videos");
    EXPECT_EQ(second.finish(), 0);
    ASSERT_TRUE(kivtest::RunUntil([&] { return !handed.isEmpty(); }, 5000));
    ASSERT_EQ(handed.size(), 1);
    QStringList expected;
    for (const QString& name : names) expected << home.path() + "/" + name;
    EXPECT_EQ(handed[0], expected);
    EXPECT_TRUE(window.isVisible());

    // A start without files only raises the window.
    Program third(home);
    EXPECT_EQ(third.finish(), 0);
    kivtest::RunUntil([] { return false; }, 300);
    EXPECT_EQ(handed.size(), 1);
}

// A session ending while a question is open (here the refusal of a file
// that is not a video, handed over by a second start): one SIGTERM still
// ends the program in order, with 0.
TEST(Startup, OneSigtermEndsTheProgramWhileAQuestionIsOpen) {
    KIV_REQUIRE_TEST_HOOKS();
    app();
    kivtest::TempHome home;
    const QString probe = home.path() + "/probe.txt";
    qputenv("KIV_TEST_WINDOW_PROBE", probe.toLocal8Bit());
    Program running(home);
    qunsetenv("KIV_TEST_WINDOW_PROBE");
    ASSERT_TRUE(waitForWindow(running));
    home.writeFile("notes.txt", "not a video");
    Program second(home, {home.path() + "/notes.txt"});
    EXPECT_EQ(second.finish(), 0);
    const auto questionOpen = [&] {
        QFile f(probe);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("modal\t");
    };
    ASSERT_TRUE(kivtest::RunUntil(questionOpen, 20000)) << "the refusal did not open";
    EXPECT_EQ(running.terminate(), 0);
}

// A name whose bytes are not UTF-8 reaches the running copy as those bytes,
// for its list to refuse; never as the neighbour its lossy decoding names.
TEST(Startup, ANameThatIsNotUtf8IsHandedOverWithItsBytes) {
    app();
    kivtest::TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkpath("videos"));
    const QByteArray videos = QFile::encodeName(home.path() + "/videos");
    const QByteArray names[] = {"bad\xff.mp4", "\xca\xd3\xc6\xb5.mp4", "plain.mp4"};  // GBK second
    for (const QByteArray& name : names) {
        const int fd = ::open((videos + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QString neighbour = home.path() + QString::fromUtf8("/videos/bad\uFFFD.mp4");
    ASSERT_TRUE(QFile(neighbour).open(QIODevice::WriteOnly));

    // Bytes of a name that is not there are not a neighbour's name either.
    QStringList missing;
    const QString gone = kiv::DecodeFileName(videos + "/bad\xfe.mp4");
    EXPECT_TRUE(kiv::FilesFromArguments({gone}, &missing).isEmpty());
    EXPECT_EQ(missing, QStringList{gone});

    QWidget window;
    kiv::CInstanceLock lock;
    ASSERT_EQ(lock.Take(), kiv::CInstanceLock::Result::Taken);
    QList<QStringList> handed;
    kiv::CInstanceServer server(&window, [&](const QStringList& files) { handed << files; });
    ASSERT_TRUE(server.Listen());
    // The shell passes the bytes on as they are, relative to its folder.
    Program second(home,
                   {"-c",
                    "exec \"$0\" \"$(printf 'bad\\377.mp4')\" "
                    "\"$(printf '\\312\\323\\306\\265.mp4')\" plain.mp4",
                    kProgram},
                   {}, home.path() + "/videos", "/bin/sh");
    EXPECT_EQ(second.finish(), 0);
    ASSERT_TRUE(kivtest::RunUntil([&] { return !handed.isEmpty(); }, 5000));
    ASSERT_EQ(handed.size(), 1);
    ASSERT_EQ(handed[0].size(), 3) << handed[0].join(' ').toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kiv::EncodeFileName(handed[0][i]), videos + '/' + names[i]);
        EXPECT_EQ(kiv::HasUndecodableBytes(handed[0][i]), i < 2);
    }
    EXPECT_FALSE(handed[0].contains(neighbour));
}

// The real program: files on its command line join its list (each added
// video gets a cover picture), and so do those of a later start.
TEST(Startup, FilesOnTheCommandLineAreListed) {
    app();
    kivtest::TempHome home;
    const QString first = home.path() + "/first.mp4", second = home.path() + "/second.mkv";
    ASSERT_TRUE(kivtest::MakeClip(first) && kivtest::MakeClip(second));
    const QString covers = dataFolder(home) + "/video_cover";
    auto coverCount = [&] { return QDir(covers).entryList({"*.png"}, QDir::Files).size(); };
    Program running(home, {first});
    ASSERT_TRUE(waitForWindow(running));
    EXPECT_TRUE(kivtest::RunUntil([&] { return coverCount() == 1; }, 30000));
    Program later(home, {second});
    EXPECT_EQ(later.finish(), 0);
    EXPECT_TRUE(kivtest::RunUntil([&] { return coverCount() == 2; }, 30000));
    EXPECT_EQ(running.terminate(), 0);
}

TEST(Startup, StaleSocketFromAnEndedCopyIsTakenOver) {
    app();
    kivtest::TempHome home;
    {
        Program crashed(home);
        ASSERT_TRUE(waitForWindow(crashed));
        crashed.process().kill();  // leaves its socket file behind
        crashed.process().waitForFinished();
    }
    ASSERT_TRUE(QFileInfo::exists(kiv::InstanceSocketPath()));
    Program next(home);
    ASSERT_TRUE(kivtest::RunUntil([&] {
        return next.process().state() == QProcess::Running && kiv::HandOverToRunningCopy({}, 500);
    }));
    EXPECT_EQ(next.terminate(), 0);
}

TEST(Startup, MissingSkinArchiveShowsTheErrorBox) {
    app();
    const unsigned char byte = 0;
    for (const unsigned char* data : {static_cast<const unsigned char*>(nullptr), &byte}) {
        kivtest::TempHome home;
        kiv::CAppGlobals globals(home.path());
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(100, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        });
        EXPECT_EQ(kiv::RunApplication(data, 0), 0);
        EXPECT_EQ(caption, "严重错误");
        EXPECT_EQ(text, "软件皮肤资源丢失，无法运行，请重新安装！");
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_FALSE(QFileInfo::exists(dataFolder(home) + "/log"));
        EXPECT_FALSE(QFileInfo::exists(kiv::InstanceSocketPath()));
    }
}

TEST(Startup, BadSettingsGiveDefaultsAndNoCrash) {
    app();
    const struct {
        const char* what;
        const char* file;
        QByteArray bytes;
    } cases[] = {
        {"corrupt store", "config/kiv_video_converter/values", QByteArray("\x00\xFFjunk", 6)},
        {"truncated store", "config/kiv_video_converter/values", "kiv-values 1\ntext Account=ab"},
        {"binary config.ini", "data/kiv_video_converter/config.ini",
         QByteArray("\xFF\xFE\x00[", 4)},
        {"half-written path.ini", "data/kiv_video_converter/path.ini", "[path]\noutput_pa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kivtest::TempHome home;
        home.writeFile(c.file, c.bytes);
        Program p(home);
        ASSERT_TRUE(waitForWindow(p));
        EXPECT_EQ(p.terminate(), 0);
        // The bad file is still there for inspection: in place, or moved
        // aside when start-up wrote to the store.
        const QFileInfo bad(home.path() + "/" + c.file);
        QStringList kept{bad.fileName()};
        kept << bad.dir().entryList({bad.fileName() + ".corrupt-*"}, QDir::Files);
        bool found = false;
        for (const QString& name : kept) {
            QFile f(bad.dir().filePath(name));
            found = found || (f.open(QIODevice::ReadOnly) && f.readAll() == c.bytes);
        }
        EXPECT_TRUE(found);
    }
}

TEST(Startup, DataFolderThatCannotBeCreated) {
    app();
    kivtest::TempHome home;
    home.writeFile("blocker", "a file where the folders should be");
    qputenv("XDG_DATA_HOME", (home.path() + "/blocker/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/blocker/config").toUtf8());
    {
        Program p(home);
        ASSERT_TRUE(waitForWindow(p));
        EXPECT_EQ(p.terminate(), 0);
    }
    // Its settings folder is blocked too, so it reports to the build's own
    // services address; what counts here is that it ends as it should.
    Program uninstall(home, {"/uninstall"});
    EXPECT_EQ(uninstall.finish(), 0);
}

// No runtime folder: the private folder goes below a temporary folder of the
// test's own, which the test points TMPDIR at for its length.
class SharedTemp {
public:
    explicit SharedTemp(const kivtest::TempHome& home)
        : path_(home.path() + "/tmp"), oldTmp_(qgetenv("TMPDIR")) {
        QDir().mkpath(path_);
        qputenv("TMPDIR", QFile::encodeName(path_));
        qunsetenv("XDG_RUNTIME_DIR");  // TempHome puts it back
    }
    ~SharedTemp() {
        if (oldTmp_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp_);
    }
    QString path() const { return path_; }
    QString privateFolder() const {
        return path_ + "/KIVVideoConvert-" + QString::number(::getuid());
    }

private:
    QString path_;
    QByteArray oldTmp_;
};

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

constexpr uid_t kOtherUser = 65534;  // nobody

// Runs fn in a child process as another user; returns its exit code while the
// test's event loop keeps serving.
int runAsOtherUser(const std::function<int()>& fn) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(99);
        ::_exit(fn());
    }
    int status = 0;
    kivtest::RunUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_un socketAddress(const QString& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(addr.sun_path, bytes.constData(),
                std::min(sizeof(addr.sun_path) - 1, static_cast<size_t>(bytes.size())));
    return addr;
}

TEST(Startup, WithoutADisplayEndsWithAMessageAndNoCrashReport) {
    app();
    kivtest::TempHome home;
    const QStringList noDisplay{"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    {
        Program p(home, {}, noDisplay);
        EXPECT_EQ(p.finish(), 1);
        EXPECT_TRUE(p.errorText().contains("no display found")) << p.errorText().toStdString();
    }
    QDirIterator it(home.path(), {"Error.tmp"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << "a crash report was left";
    EXPECT_FALSE(QFileInfo::exists(kiv::InstanceSocketPath()));

    // The uninstall notice shows nothing and still goes out.
    Services services(home);
    Program uninstall(home, {"/uninstall"}, noDisplay);
    EXPECT_EQ(uninstall.finish(), 0);
    EXPECT_EQ(services.types(), QList<int>{2});
}

// The questions are answered on standard output without a display, in the
// window's mode and in the conversion's; an unknown option is refused.
TEST(Startup, HelpAndVersionAnswerWithoutADisplay) {
    app();
    kivtest::TempHome home;
    const QStringList noDisplay{"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    const struct {
        QStringList args;
        int status;
        QString out;  // what standard output starts with
        QString err;  // what standard error contains
    } cases[] = {
        {{"--help"}, 0, "Usage: kiv-video-converter [FILE...]", ""},
        {{"-h", "a.mp4"}, 0, "Usage: kiv-video-converter [FILE...]", ""},
        {{"--version"}, 0, QString("kiv-video-converter %1\n").arg(KIV_VERSION), ""},
        {{"--convert", "--version"}, 0, QString("kiv-video-converter %1\n").arg(KIV_VERSION), ""},
        {{"--convert", "--help"}, 0, "Usage: kiv-video-converter --convert", ""},
        {{"--verbose", "a.mp4"}, 2, "", "unknown option --verbose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Program p(home, c.args, noDisplay);
        EXPECT_EQ(p.finish(), c.status);
        const QString out = QString::fromUtf8(p.process().readAllStandardOutput());
        if (c.out.isEmpty()) {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        } else {
            EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
        }
        const QString err = p.errorText();
        EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
    }
}

TEST(Startup, TwoStartsAtOnceLeaveOneRunningCopy) {
    app();
    kivtest::TempHome home;
    Program a(home), b(home);
    const auto ended = [](Program& p) { return p.process().state() == QProcess::NotRunning; };
    ASSERT_TRUE(kivtest::RunUntil([&] { return ended(a) || ended(b); }, 30000)) << "two copies run";
    Program& second = ended(a) ? a : b;
    Program& first = ended(a) ? b : a;
    EXPECT_EQ(second.finish(), 0);
    ASSERT_TRUE(waitForWindow(first));
    // A later start still finds the one copy.
    Program third(home);
    EXPECT_EQ(third.finish(), 0);
    EXPECT_EQ(first.terminate(), 0);
}

TEST(Startup, ListenerInTheSharedTemporaryFolderIsNotARunningCopy) {
    app();
    kivtest::TempHome home;
    SharedTemp tmp(home);
    // Anyone may listen there under the name the socket used to have.
    QLocalServer squatter;
    ASSERT_TRUE(
        squatter.listen(tmp.path() + "/KIVVideoConvertWindowClass-" + QString::number(::getuid())));
    Program p(home);
    ASSERT_TRUE(waitForWindow(p)) << "the program ended instead of starting";
    EXPECT_EQ(kiv::InstanceSocketPath(),
              tmp.privateFolder() + "/KIVVideoConvertWindowClass-" + QString::number(::getuid()));
    EXPECT_EQ(p.terminate(), 0);
}

TEST(SingleInstance, PrivateFolderIsMadeOrRefused) {
    kivtest::TempHome home;
    SharedTemp tmp(home);
    const QString own = tmp.privateFolder();
    const QByteArray ownPath = QFile::encodeName(own);
    ::umask(022);
    EXPECT_EQ(kiv::InstanceFolder(), own) << "made when missing";
    EXPECT_EQ(modeOf(own), 0700u);

    ASSERT_EQ(::chmod(ownPath.constData(), 0755), 0);
    EXPECT_EQ(kiv::InstanceFolder(), QString()) << "open to others";
    ASSERT_EQ(::chmod(ownPath.constData(), 0700), 0);
    EXPECT_EQ(kiv::InstanceFolder(), own);

    ASSERT_EQ(::rmdir(ownPath.constData()), 0);
    const QString elsewhere = home.path() + "/elsewhere";
    ASSERT_EQ(::mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(elsewhere, own));
    EXPECT_EQ(kiv::InstanceFolder(), QString()) << "a link";
    EXPECT_FALSE(QFileInfo::exists(kiv::InstanceSocketPath()));
    ASSERT_TRUE(QFile::remove(own));

    if (::getuid() == 0) {
        ASSERT_EQ(::mkdir(ownPath.constData(), 0700), 0);
        ASSERT_EQ(::chown(ownPath.constData(), kOtherUser, kOtherUser), 0);
        EXPECT_EQ(kiv::InstanceFolder(), QString()) << "another user's";
    }

    // A runtime folder open to others is passed over for the private one.
    const QString runtime = home.path() + "/runtime";
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0755), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    ::rmdir(ownPath.constData());
    EXPECT_EQ(kiv::InstanceFolder(), own);
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    EXPECT_EQ(kiv::InstanceFolder(), runtime);
}

TEST(SingleInstance, LockIsHeldByOneAtATime) {
    kivtest::TempHome home;
    kiv::CInstanceLock first, second;
    EXPECT_EQ(first.Take(), kiv::CInstanceLock::Result::Taken);
    EXPECT_EQ(second.Take(), kiv::CInstanceLock::Result::HeldElsewhere);
    // No folder to trust: no lock either.
    SharedTemp tmp(home);
    ASSERT_EQ(::mkdir(QFile::encodeName(tmp.privateFolder()).constData(), 0755), 0);
    kiv::CInstanceLock unguarded;
    EXPECT_EQ(unguarded.Take(), kiv::CInstanceLock::Result::Unusable);
}

TEST(SingleInstance, EndsOfAnotherUserAreNotTrusted) {
    if (::getuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
    app();
    kivtest::TempHome home;
    const QString socketPath = kiv::InstanceSocketPath();

    // A listener that runs as someone else is no running copy.
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const sockaddr_un addr = socketAddress(socketPath);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
                ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0 || ::listen(fd, 4) != 0)
                ::_exit(1);
            (void)!::write(ready[1], "x", 1);
            for (;;) {
                const int c = ::accept(fd, nullptr, nullptr);
                if (c >= 0) (void)::send(c, "ok\n", 3, MSG_NOSIGNAL);
            }
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_FALSE(kiv::HandOverToRunningCopy({}, 500));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        QFile::remove(socketPath);
    }

    // A request from someone else shows nothing, even with the way opened.
    auto window = std::make_unique<QWidget>();
    kiv::CInstanceServer server(window.get());
    ASSERT_TRUE(server.Listen());
    for (const QString& path : {home.path(), home.path() + "/runtime", socketPath})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    const int answered = runAsOtherUser([&] {
        const sockaddr_un addr = socketAddress(socketPath);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
            return 2;
        (void)::send(fd, "show\n", 5, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        char reply[8] = {};
        if (::poll(&p, 1, 2000) > 0 && ::recv(fd, reply, sizeof(reply) - 1, 0) > 0 &&
            std::strcmp(reply, "ok\n") == 0)
            return 0;
        return 1;
    });
    EXPECT_EQ(answered, 1) << "0: answered, 2: could not connect";
    EXPECT_FALSE(window->isVisible());
    ::chmod(QFile::encodeName(home.path() + "/runtime").constData(), 0700);
}

}  // namespace
