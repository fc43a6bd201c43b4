// Whole update checks against a real kiv-services: a release published with
// its detached signature, the recorder standing in for the package installer.

#include "update/update_check.h"

#include "base/app_config.h"
#include "base/report_target.h"
#include "base/value_store.h"
#include "net/transport.h"
#include "report/statistics_client.h"
#include "test_servers.h"
#include "tests/services/service_process.h"
#include "tests/support/temp_home.h"
#include "update/installer_fetch.h"
#include "update/update.h"
#include "update_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

using servicestest::ServiceProcess;
using updatetest::KeyPair;
using updatetest::ReadFile;
using updatetest::RecordingView;
using updatetest::WriteFile;

kiv::NetOptions Fast() {
    kiv::NetOptions o;
    o.connectTimeout = std::chrono::milliseconds(5000);
    o.stallTimeout = std::chrono::milliseconds(15000);
    return o;
}

QByteArray Package(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + 5);
    return bytes;
}

QStringList Lines(const QString& path) {
    return QString::fromUtf8(ReadFile(path)).split('\n', Qt::SkipEmptyParts);
}

// The installer runs detached: its line comes a moment after the hand-over.
QStringList WaitForLines(const QString& path, int count) {
    QElapsedTimer t;
    t.start();
    while (Lines(path).size() < count && t.elapsed() < 10000) QThread::msleep(20);
    return Lines(path);
}

// One user's home, a service, a key and a client, as one check meets them.
struct World {
    kivtest::TempHome home;
    QTemporaryDir work;
    ServiceProcess service{{"--dev"}};
    KeyPair key{work.filePath("update_key.pem")};
    kiv::CStatisticsClient stats;
    kiv::UpdateSettings settings;
    QString installLog = work.filePath("installs.log");

    World() {
        stats.SetHost(service.url(""));
        stats.SetAppIds(kiv::kStatisticsAppId, kiv::kStatisticsAppApiId);
        stats.SetOsBit(64);
        stats.SetVersion("1.0.0");
        stats.SetOs("Debian GNU/Linux 12 (bookworm)");
        stats.SetKey("Pqr@Zk#415#NORTH");
        stats.SetNetOptions(Fast());
        settings.host = service.url("");
        settings.dataFolder = home.dataHome() + "/kiv_video_converter";
        QDir().mkpath(settings.dataFolder);
        settings.configIni = settings.dataFolder + "/config.ini";
        settings.publicKeyFile = key.publicFile();
        settings.maxInstallerBytes = 512ull * 1024 * 1024;
        settings.installerCommand = updatetest::MakeInstallerRecorder(work.path(), installLog);
        settings.installedVersion = "1.0.0";
        settings.net = Fast();
    }

    // Publishes bytes as version with signature (none: an empty file, which
    // the service refuses, so the .sig is removed after a good publish) and
    // the notes, when given.
    bool Publish(const QString& version, const QByteArray& bytes, const QByteArray& signature,
                 const QByteArray& notes = {}) {
        const QString dir = work.filePath("release-" + version);
        const bool noSignature = signature.isEmpty();
        if (!WriteFile(dir + "/pkg.deb", bytes) ||
            !WriteFile(dir + "/pkg.sig", noSignature ? QByteArray(64, 's') : signature) ||
            (!notes.isEmpty() && !WriteFile(dir + "/notes.txt", notes)))
            return false;
        QStringList args{"publish",        "--data",      service.dataDir(),
                         "--version",      version,       "--installer",
                         dir + "/pkg.deb", "--signature", dir + "/pkg.sig"};
        if (!notes.isEmpty()) args << "--notes" << dir + "/notes.txt";
        QByteArray out;
        if (ServiceProcess::Admin(args, &out) != 0) {
            ADD_FAILURE() << out.toStdString();
            return false;
        }
        return !noSignature || QFile::remove(service.dataDir() + "/update/" + version +
                                             "/KIVvRecode_Setup.exe.sig");
    }

    QJsonArray Actions() const {
        return QJsonDocument::fromJson(
                   kiv::CurlGetText(service.url("/dev/actions"), true, Fast()).toUtf8())
            .array();
    }
    QList<int> ActionTypes() const {
        QList<int> out;
        for (const QJsonValue& a : Actions()) out << a.toObject()["TypeId"].toInt();
        return out;
    }
    bool Flagged() const {
        kiv::CAppConfig config;
        config.Load(settings.configIni);
        return config.HasNewInstaller();
    }
    // What the data folder holds besides the config file.
    QStringList DataFiles() const {
        QStringList files = QDir(settings.dataFolder).entryList(QDir::Files);
        files.removeAll("config.ini");
        return files;
    }
};

// 0 first, then whole steps upwards, 100 last.
bool Climbs(const QList<int>& percents) {
    if (percents.size() < 3 || percents.front() != 0 || percents.back() != 100) return false;
    for (qsizetype i = 1; i < percents.size(); ++i)
        if (percents[i] <= percents[i - 1] || percents[i] % kiv::kProgressStepPercent != 0)
            return false;
    return true;
}

TEST(UpdateCheck, PublishedVersionIsDownloadedVerifiedFlaggedAndHandedOver) {
    World w;
    ASSERT_TRUE(w.service.ok()) << w.service.errors().toStdString();
    const QByteArray package = Package(300 * 1024);
    const QByteArray notes = "修复了转换 MKV 时的崩溃\n新增 MOV 输出\n";
    ASSERT_TRUE(w.Publish("1.0.10", package, w.key.Sign(package), notes));
    w.settings.installedVersion = "1.0.9";
    RecordingView view;
    kiv::UpdateCheck(w.settings, w.stats, view).RunOnDemand();

    EXPECT_EQ(view.events, (QStringList{"progress", "ask 1.0.10", "end UpdateInstalling"}));
    QStringList percents;
    for (int p : view.percents) percents << QString::number(p);
    EXPECT_TRUE(Climbs(view.percents)) << percents.join(' ').toStdString();
    EXPECT_EQ(view.askedNotes, QStringList{QString::fromUtf8(notes)});
    const QString saved = w.settings.installerFile();
    EXPECT_TRUE(saved.endsWith("/KIVvRecode_Setup.deb"));
    EXPECT_EQ(ReadFile(saved), package);
    EXPECT_EQ(WaitForLines(w.installLog, 1), QStringList{"install --yes " + saved});
    EXPECT_TRUE(w.Flagged());
    EXPECT_EQ(w.ActionTypes(), QList<int>{kiv::kActionUpdated});

    // Still pending after the hand-over: the next check offers it again,
    // without reading the page.
    RecordingView again;
    again.yes = false;
    kiv::UpdateCheck(w.settings, w.stats, again).RunOnDemand();
    EXPECT_EQ(again.events, (QStringList{"ask 1.0.10", "notice gone"}));
    EXPECT_EQ(again.askedNotes, QStringList{QString::fromUtf8(notes)});
    EXPECT_EQ(Lines(w.installLog).size(), 1);

    // Once that version runs the flag is stale: cleared, the file gone.
    w.settings.installedVersion = "1.0.10";
    RecordingView updated;
    kiv::UpdateCheck(w.settings, w.stats, updated).RunOnDemand();
    EXPECT_EQ(updated.events, QStringList{"tell NotUpdate"});
    EXPECT_FALSE(w.Flagged());
    EXPECT_EQ(w.DataFiles(), QStringList());
}

TEST(UpdateCheck, VersionsDecideWhatTheUserIsTold) {
    World w;
    ASSERT_TRUE(w.service.ok());
    RecordingView none;
    kiv::UpdateCheck(w.settings, w.stats, none).RunOnDemand();
    EXPECT_EQ(none.events, QStringList{"tell NoVersion (warning)"});

    const QByteArray package = Package(1000);
    ASSERT_TRUE(w.Publish("1.9.0", package, w.key.Sign(package)));
    const struct {
        const char* installed;
        QStringList events;
    } cases[] = {
        {"1.10.0", {"tell NotUpdate"}},
        {"1.9.0", {"tell NotUpdate"}},
        {"1.8.99", {"progress", "ask 1.9.0", "notice gone"}},
    };
    for (const auto& c : cases) {
        w.settings.installedVersion = c.installed;
        RecordingView view;
        view.yes = false;
        kiv::UpdateCheck(w.settings, w.stats, view).RunOnDemand();
        EXPECT_EQ(view.events, c.events) << c.installed;
    }
    EXPECT_TRUE(Lines(w.installLog).isEmpty()) << "the user said no";
}

// Every way a download can be bad ends in "UpdateFail", the notice saying
// why, with nothing handed over, nothing flagged and nothing left on disk.
TEST(UpdateCheck, BadDownloadsAreRefused) {
    const QByteArray package = Package(64 * 1024);
    enum Kind { Tampered, WrongKey, NoSignature, Oversize };
    const QStringList refused{"progress", "end UpdateSignatureRefused (failed)",
                              "tell UpdateFail (warning)"};
    for (Kind kind : {Tampered, WrongKey, NoSignature, Oversize}) {
        SCOPED_TRACE(kind);
        World w;
        ASSERT_TRUE(w.service.ok());
        QByteArray published = package, signature = w.key.Sign(package);
        if (kind == Tampered) published[100] = static_cast<char>(published[100] ^ 0x20);
        if (kind == WrongKey) signature = KeyPair(w.work.filePath("other.pem")).Sign(package);
        if (kind == NoSignature) signature.clear();
        if (kind == Oversize) w.settings.maxInstallerBytes = package.size() - 1;
        ASSERT_TRUE(w.Publish("2.0.0", published, signature, "notes"));
        RecordingView view;
        kiv::UpdateCheck(w.settings, w.stats, view).RunOnDemand();
        // Too large: refused by its announced length, before any progress.
        const QStringList expected =
            kind == Oversize
                ? QStringList{"end UpdateDownloadFailed (failed)", "tell UpdateFail (warning)"}
                : refused;
        EXPECT_EQ(view.events, expected);
        EXPECT_TRUE(Lines(w.installLog).isEmpty());
        EXPECT_FALSE(w.Flagged());
        EXPECT_EQ(w.DataFiles(), QStringList());
        EXPECT_TRUE(w.ActionTypes().isEmpty());
    }
}

TEST(UpdateCheck, TruncatedDownloadIsRefused) {
    World w;
    const QByteArray package = Package(10000);
    const QByteArray signature = w.key.Sign(package);
    nettest::RawServer server([&](int fd, nettest::RawServer& s) {
        const std::string head = s.ReadHead(fd);
        std::string reply;
        if (head.find("newversion.htm") != std::string::npos)
            reply = "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\nversion=2.0.0";
        else if (head.find(".sig ") != std::string::npos)
            reply = "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n" + signature.toStdString();
        else  // the installer: half of what is announced, then the end
            reply = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" +
                    package.left(5000).toStdString();
        nettest::RawServer::SendAll(fd, reply);
        ::shutdown(fd, SHUT_WR);
    });
    w.settings.host = server.qurl("");
    RecordingView view;
    kiv::UpdateCheck(w.settings, w.stats, view).RunOnDemand();
    EXPECT_EQ(view.events, (QStringList{"progress", "end UpdateDownloadFailed (failed)",
                                        "tell UpdateFail (warning)"}));
    EXPECT_EQ(view.percents.back(), 50) << "half of it came";
    EXPECT_TRUE(Lines(w.installLog).isEmpty());
    EXPECT_FALSE(w.Flagged());
    EXPECT_EQ(w.DataFiles(), QStringList());
}

TEST(UpdateCheck, InstallerChangedAfterTheDownloadIsNotHandedOver) {
    World w;
    ASSERT_TRUE(w.service.ok());
    const QByteArray package = Package(5000);
    ASSERT_TRUE(w.Publish("3.0.0", package, w.key.Sign(package)));
    kiv::UpdateCheck(w.settings, w.stats, *std::make_unique<RecordingView>()).RunAutomatic();
    ASSERT_TRUE(w.Flagged());
    QByteArray changed = package;
    changed[0] = 'X';
    ASSERT_TRUE(WriteFile(w.settings.installerFile(), changed));
    RecordingView view;
    kiv::UpdateCheck(w.settings, w.stats, view).RunOnDemand();
    EXPECT_EQ(view.events, (QStringList{"ask 3.0.0", "end UpdateSignatureRefused (failed)",
                                        "tell UpdateFail (warning)"}));
    EXPECT_TRUE(Lines(w.installLog).isEmpty());
    EXPECT_FALSE(w.Flagged());
    EXPECT_EQ(w.DataFiles(), QStringList());
}

TEST(UpdateCheck, DailyRunReportsDownloadsQuietlyAndSendsTheCrashFile) {
    World w;
    ASSERT_TRUE(w.service.ok());
    const QByteArray package = Package(4096);
    ASSERT_TRUE(w.Publish("1.1.0", package, w.key.Sign(package), "新增 MOV 输出"));
    kiv::ValueStore& user = kiv::ValueStore::User();
    ASSERT_TRUE(user.WriteDword("SendInstallMessage", 1));
    const QString crash = w.settings.dataFolder + "/Error.tmp";
    ASSERT_TRUE(WriteFile(crash, "signal 11"));

    // Switched off: the reports and the crash file, but no download.
    w.settings.canUpdate = false;
    RecordingView view;
    kiv::UpdateCheck(w.settings, w.stats, view).RunAutomatic();
    EXPECT_EQ(w.ActionTypes(), (QList<int>{kiv::kActionInstall, kiv::kActionStart}));
    EXPECT_FALSE(user.Exists("SendInstallMessage")) << "sent once per user";
    EXPECT_FALSE(QFile::exists(crash));
    EXPECT_FALSE(w.Flagged());

    w.settings.canUpdate = true;
    kiv::UpdateCheck(w.settings, w.stats, view).RunAutomatic();
    EXPECT_EQ(w.ActionTypes(), (QList<int>{kiv::kActionInstall, kiv::kActionStart,
                                           kiv::kActionStart, kiv::kActionUpdated}));
    EXPECT_TRUE(w.Flagged());
    EXPECT_EQ(ReadFile(w.settings.installerFile()), package);
    EXPECT_TRUE(Lines(w.installLog).isEmpty()) << "the daily run never installs";
    EXPECT_TRUE(view.events.isEmpty()) << "and shows nothing";

    // The notes came with it: the question the user asks for later has them.
    RecordingView asked;
    asked.yes = false;
    kiv::UpdateCheck(w.settings, w.stats, asked).RunOnDemand();
    EXPECT_EQ(asked.events, (QStringList{"ask 1.1.0", "notice gone"}));
    EXPECT_EQ(asked.askedNotes, QStringList{"新增 MOV 输出"});
}

// The notes as a server may hand them out: the question gets them when they
// are UTF-8 within the cap, the version alone otherwise (an older server has
// none), and the installer is offered either way.
TEST(UpdateCheck, TheQuestionGetsUsableNotesOnly) {
    const QByteArray package = Package(3000);
    const QByteArray good = "修复了转换 MKV 时的崩溃\n";
    const struct {
        const char* what;
        int status;
        QByteArray notes;
        QString asked;
    } cases[] = {
        {"UTF-8", 200, good, QString::fromUtf8(good)},
        {"none on the server", 404, "not found", ""},
        {"over the cap", 200, QByteArray(4097, 'n'), ""},
        {"Latin-1", 200, "caf\xe9 cr\xe8me", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        const QByteArray signature = w.key.Sign(package);
        nettest::HttpServer server;
        const auto serve = [](const QByteArray& bytes, int status = 200) {
            return [bytes, status](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                res.set_content(bytes.toStdString(), "application/octet-stream");
            };
        };
        server.server().Get("/videoconvert/newversion.htm", serve("version=2.0.0"));
        server.server().Get("/videoconvert/KIVvRecode_Setup.exe", serve(package));
        server.server().Get("/videoconvert/KIVvRecode_Setup.exe.sig", serve(signature));
        server.server().Get("/videoconvert/notes.txt", serve(c.notes, c.status));
        server.Start();
        w.settings.host = server.qurl("");
        RecordingView view;
        kiv::UpdateCheck(w.settings, w.stats, view).RunOnDemand();
        EXPECT_EQ(view.events, (QStringList{"progress", "ask 2.0.0", "end UpdateInstalling"}));
        EXPECT_EQ(view.askedNotes, QStringList{c.asked});
        EXPECT_EQ(QFile::exists(w.settings.notesFile()), !c.asked.isEmpty());
        EXPECT_EQ(WaitForLines(w.installLog, 1).size(), 1);
    }
}

TEST(UpdateCheck, FailedInstallReportIsKeptForTheNextRun) {
    World w;
    kiv::ValueStore& user = kiv::ValueStore::User();
    ASSERT_TRUE(user.WriteDword("SendInstallMessage", 1));
    w.stats.SetHost("http://127.0.0.1:9");
    w.settings.host = "http://127.0.0.1:9";
    RecordingView view;
    kiv::UpdateCheck(w.settings, w.stats, view).RunAutomatic();
    EXPECT_TRUE(user.Exists("SendInstallMessage"));
    EXPECT_TRUE(view.events.isEmpty());
}

// The worker thread: the view runs on the thread that made the target, a
// second request meanwhile hears "Updating", and the daily run starts once.
TEST(UpdateWorker, ReportsReachTheWindowThread) {
    static int argc = 1;
    static char name[] = "update_tests";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    World w;
    ASSERT_TRUE(w.service.ok());
    const QByteArray package = Package(2000);
    ASSERT_TRUE(w.Publish("5.0.0", package, w.key.Sign(package)));

    struct ThreadView : RecordingView {
        QThread* expected = nullptr;
        bool elsewhere = false;
        void Tell(const QString& key, bool warning) override {
            elsewhere |= QThread::currentThread() != expected;
            RecordingView::Tell(key, warning);
        }
        bool AskToInstall(const QString& version, const QString& notes) override {
            elsewhere |= QThread::currentThread() != expected;
            return RecordingView::AskToInstall(version, notes);
        }
        void ShowDownloading(int percent) override {
            elsewhere |= QThread::currentThread() != expected;
            RecordingView::ShowDownloading(percent);
        }
    } view;
    view.expected = QThread::currentThread();
    view.yes = true;

    kiv::CUpdate& update = kiv::CUpdate::Instance();
    update.SetSources([&] { return w.settings; }, &w.stats);
    auto target = kiv::ReportTarget::Create();
    update.StartCheckOnDemand(target, &view);
    update.StartCheckOnDemand(target, &view);  // while the first runs
    QElapsedTimer t;
    t.start();
    while (update.IsRunning() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(update.IsRunning());
    EXPECT_EQ(view.events.first(), "tell Updating");
    EXPECT_TRUE(view.events.contains("ask 5.0.0"));
    EXPECT_TRUE(view.events.contains("progress"));
    EXPECT_FALSE(view.elsewhere);
    EXPECT_EQ(WaitForLines(w.installLog, 1).size(), 1);

    // The daily run: once for today, whatever the number of starts.
    EXPECT_TRUE(update.StartAutomaticCheck());
    update.Stop();
    EXPECT_FALSE(update.StartAutomaticCheck());
    target->Detach();
    update.Stop();
}

}  // namespace
