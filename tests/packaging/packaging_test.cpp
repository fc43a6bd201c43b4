// The Debian packages as CPack builds them: their files, their Depends, the
// menu entry and metainfo (validated by the freedesktop tools), the systemd
// unit, and the maintainer scripts run against an unpacked tree.

#include "base/service_settings.h"
#include "base/value_store.h"
#include "mainwnd/desktop_actions.h"
#include "tests/support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr char kMain[] = "kiv-video-converter";
constexpr char kServices[] = "kiv-services";
constexpr char kWebView[] = "kiv-video-converter-webview";
constexpr char kAppId[] = "com.kivexsoft.KivVideoConverter";
constexpr char kAppDir[] = "usr/lib/kiv-video-converter";

struct Outcome {
    int code = -1;
    QByteArray out;
};

Outcome run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
            int timeoutMs = 120000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Outcome r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = p.readAll();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeExecutable(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The value of the first "key=" line of a desktop entry or unit file.
QString keyValue(const QString& path, const QString& key) {
    for (const QByteArray& line : readAll(path).split('\n'))
        if (line.startsWith((key + "=").toUtf8()))
            return QString::fromUtf8(line.mid(key.toUtf8().size() + 1));
    return {};
}

// One package, unpacked: its file list, control fields, files and scripts.
struct Package {
    QString deb;
    QString root;     // dpkg-deb -x
    QString control;  // dpkg-deb -e
    QStringList files;
    QByteArray listing;

    QString field(const QString& name) const {
        return QString::fromUtf8(run("dpkg-deb", {"-f", deb, name}).out).trimmed();
    }
};

class Packages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        out_ = std::make_unique<QTemporaryDir>();
        const Outcome built = run(KIV_CPACK, {"--config", KIV_CPACK_CONFIG, "-B", out_->path()},
                                  QProcessEnvironment::systemEnvironment(), 600000);
        if (built.code != 0) {
            buildLog_ = built.out;
            return;
        }
        for (const char* name : {kMain, kServices, kWebView}) {
            Package p;
            p.deb = out_->filePath(QString("%1_%2_").arg(name, KIV_PACKAGE_VERSION));
            const QStringList found =
                QDir(out_->path()).entryList({QFileInfo(p.deb).fileName() + "*.deb"});
            if (found.size() != 1) continue;
            p.deb = out_->filePath(found.first());
            p.root = out_->filePath(QString("root-") + name);
            p.control = out_->filePath(QString("control-") + name);
            run("dpkg-deb", {"-x", p.deb, p.root});
            run("dpkg-deb", {"-e", p.deb, p.control});
            p.listing = run("dpkg-deb", {"-c", p.deb}).out;
            for (const QByteArray& line : p.listing.split('\n')) {
                const int at = line.indexOf(" ./");
                if (at < 0) continue;
                QString path = QString::fromUtf8(line.mid(at + 3));
                path = path.section(" -> ", 0, 0);
                if (path.endsWith('/')) path.chop(1);
                if (!path.isEmpty()) p.files << path;
            }
            packages_[name] = p;
        }
    }
    static void TearDownTestSuite() { out_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(buildLog_.isEmpty()) << buildLog_.toStdString();
        ASSERT_TRUE(packages_.contains(kMain));
        ASSERT_TRUE(packages_.contains(kServices));
    }

    static const Package& pkg(const char* name) { return packages_[name]; }

    static inline std::unique_ptr<QTemporaryDir> out_;
    static inline QByteArray buildLog_;
    static inline QMap<QString, Package> packages_;
};

TEST_F(Packages, MainPackageHoldsTheProgramItsFilesMenuEntryAndIcons) {
    const Package& p = pkg(kMain);
    const QString app = kAppDir;
    for (const QString& f :
         {app + "/kiv-video-converter", app + "/oem.ini",
          QString("etc/kiv_video_converter/services.ini"), app + "/language/cn.dat",
          app + "/language/tw.dat", QString("usr/bin/kiv-video-converter"),
          QString("usr/share/applications/%1.desktop").arg(kAppId),
          QString("usr/share/metainfo/%1.metainfo.xml").arg(kAppId),
          QString("usr/share/mime/packages/kiv-video-converter.xml"),
          QString("usr/share/doc/kiv-video-converter/copyright"),
          QString("usr/share/doc/kiv-video-converter/changelog.Debian.gz")})
        EXPECT_TRUE(p.files.contains(f)) << f.toStdString() << "\n" << p.listing.toStdString();
    // The command on PATH leads to the program's own folder, where it finds
    // its files beside itself.
    EXPECT_EQ(QFileInfo(p.root + "/usr/bin/kiv-video-converter").symLinkTarget(),
              p.root + "/" + app + "/kiv-video-converter");
    // The web view plug-in has a package of its own: nothing of it in here.
    EXPECT_FALSE(p.listing.contains("webview"));

    for (int size : {24, 48, 64, 72, 128}) {
        const QString icon = QString("%1/usr/share/icons/hicolor/%2x%2/apps/%3.png")
                                 .arg(p.root)
                                 .arg(size)
                                 .arg(kAppId);
        QImageReader reader(icon);
        EXPECT_EQ(reader.size(), QSize(size, size)) << icon.toStdString();
    }

    // The packaged services.ini is configuration: in /etc, a conffile, and
    // nothing of it beside the program, where the secrets would be out of
    // the administrator's reach.
    EXPECT_FALSE(p.files.contains(app + "/services.ini"));
    EXPECT_EQ(readAll(p.control + "/conffiles"), "/etc/kiv_video_converter/services.ini\n");
    // It names the maker's hosts, never this machine.
    const QString ini = p.root + "/etc/kiv_video_converter/services.ini";
    const kiv::ServiceSettings packaged = kiv::ServiceSettings::Load({ini});
    const kiv::ServiceSettings maker = kiv::ServiceSettings::Defaults();
    EXPECT_EQ(packaged.accountHost, maker.accountHost);
    EXPECT_EQ(packaged.statsHost, maker.statsHost);
    EXPECT_EQ(packaged.updateHost, maker.updateHost);
    EXPECT_EQ(packaged.helpHost, maker.helpHost);
    EXPECT_EQ(packaged.feedbackHost, maker.feedbackHost);
    EXPECT_EQ(packaged.qrLoginHost, maker.qrLoginHost);
    EXPECT_FALSE(readAll(ini).contains("127.0.0.1"));
    EXPECT_EQ(packaged.statsKey, maker.statsKey);
    EXPECT_EQ(QFileInfo(ini).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
}

// What dpkg itself does with the package, short of running its scripts:
// unpacked into an empty root, every file lands where the listing says.
TEST_F(Packages, MainPackageUnpacksIntoAnEmptyRoot) {
    if (QStandardPaths::findExecutable("dpkg").isEmpty()) GTEST_SKIP() << "dpkg missing";
    const Package& p = pkg(kMain);
    const QString root = out_->filePath("dpkg-root");
    ASSERT_TRUE(QDir().mkpath(root + "/var/lib/dpkg/info") &&
                QDir().mkpath(root + "/var/lib/dpkg/updates"));
    QFile status(root + "/var/lib/dpkg/status");
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    status.close();
    const Outcome unpack = run("dpkg", {"--root=" + root, "--log=/dev/null", "--force-not-root",
                                        "--force-script-chrootless", "--unpack", p.deb});
    ASSERT_EQ(unpack.code, 0) << unpack.out.toStdString();
    for (const QString& f : p.files) {
        // A conffile waits under its ".dpkg-new" name until the package is
        // configured.
        const QFileInfo installed(root + "/" + f);
        const bool waiting =
            f.startsWith("etc/") && QFileInfo::exists(installed.filePath() + ".dpkg-new");
        EXPECT_TRUE(installed.exists() || installed.isSymLink() || waiting) << f.toStdString();
    }
    EXPECT_TRUE(QFileInfo(root + "/" + kAppDir + "/kiv-video-converter").isExecutable());
    // Unpacked, not configured: the package's scripts did not run.
    const QString state =
        QString::fromUtf8(run("dpkg-query", {"--admindir=" + root + "/var/lib/dpkg", "-W",
                                             "-f=${Status}", "kiv-video-converter"})
                              .out);
    EXPECT_EQ(state, "install ok unpacked");
    EXPECT_FALSE(QFileInfo::exists(root + "/etc/kiv_video_converter/values"));
}

TEST_F(Packages, DependsAddFfmpegAndTheFontToWhatTheBinariesNeed) {
    const QString main = pkg(kMain).field("Depends");
    for (const char* d : {"ffmpeg", "fonts-wqy-microhei", "libqt6widgets6", "libc6"})
        EXPECT_TRUE(main.contains(d)) << d << " missing from " << main.toStdString();
    // A machine without Qt WebEngine still installs the program.
    EXPECT_FALSE(main.contains("webengine")) << main.toStdString();
    EXPECT_EQ(pkg(kMain).field("Version"), KIV_PACKAGE_VERSION);
    const QString services = pkg(kServices).field("Depends");
    for (const char* d : {"adduser", "libsqlite3"})
        EXPECT_TRUE(services.contains(d)) << d << " missing from " << services.toStdString();
    EXPECT_FALSE(services.contains("ffmpeg"));
    // The plug-in brings Qt WebEngine and belongs to this very program;
    // the program only recommends it.
    const QString web = pkg(kWebView).field("Depends");
    for (const char* d : {"libqt6webenginewidgets6", "libqt6webchannel6"})
        EXPECT_TRUE(web.contains(d)) << d << " missing from " << web.toStdString();
    EXPECT_TRUE(web.contains(QString("%1 (= %2)").arg(kMain, KIV_PACKAGE_VERSION)))
        << web.toStdString();
    // A default install brings our services along, so that logging in works.
    EXPECT_TRUE(pkg(kMain).field("Recommends").contains(kWebView));
    EXPECT_TRUE(pkg(kMain).field("Recommends").contains(kServices));
    EXPECT_TRUE(pkg(kWebView).files.contains(QString(kAppDir) + "/libkiv_webview.so"))
        << pkg(kWebView).listing.toStdString();
}

TEST_F(Packages, LintianFindsNoError) {
    if (QStandardPaths::findExecutable("lintian").isEmpty()) GTEST_SKIP() << "lintian missing";
    QStringList debs{"--fail-on", "error"};
    for (const Package& p : std::as_const(packages_)) debs << p.deb;
    const Outcome lint = run("lintian", debs);
    EXPECT_EQ(lint.code, 0) << lint.out.toStdString();
    EXPECT_FALSE(lint.out.contains("\nE: ")) << lint.out.toStdString();
}

// The (type, glob) pairs a shared-mime-info file declares.
QMultiMap<QString, QString> declaredGlobs(const QString& path) {
    QMultiMap<QString, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader xml(&f);
    QString type;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"mime-type") type = xml.attributes().value("type").toString();
        if (xml.name() == u"glob") out.insert(type, xml.attributes().value("pattern").toString());
    }
    return out;
}

TEST_F(Packages, MenuEntryAndMetainfoValidateAndCoverTheOpenDialogsTypes) {
    const Package& p = pkg(kMain);
    const QString desktop = QString("%1/usr/share/applications/%2.desktop").arg(p.root, kAppId);
    const Outcome entry = run("desktop-file-validate", {desktop});
    EXPECT_EQ(entry.code, 0) << entry.out.toStdString();
    EXPECT_TRUE(entry.out.trimmed().isEmpty()) << entry.out.toStdString();
    const Outcome meta =
        run("appstreamcli", {"validate", "--no-net",
                             QString("%1/usr/share/metainfo/%2.metainfo.xml").arg(p.root, kAppId)});
    EXPECT_EQ(meta.code, 0) << meta.out.toStdString();
    EXPECT_TRUE(readAll(QString("%1/usr/share/metainfo/%2.metainfo.xml").arg(p.root, kAppId))
                    .contains("<image>https://www.kivexsoft.com/"));

    EXPECT_EQ(keyValue(desktop, "Exec"), "kiv-video-converter %F");
    EXPECT_EQ(keyValue(desktop, "Categories"), "AudioVideo;Video;AudioVideoEditing;");
    EXPECT_EQ(keyValue(desktop, "Name[zh_CN]"), "Kivex视频格式转换器");
    EXPECT_FALSE(keyValue(desktop, "Name").isEmpty());
    const QStringList types = keyValue(desktop, "MimeType").split(';', Qt::SkipEmptyParts);

    // Every pattern of the open dialog's filter has its type in the entry,
    // known to the shared database or declared by the package's own file.
    const auto own = declaredGlobs(p.root + "/usr/share/mime/packages/kiv-video-converter.xml");
    QMimeDatabase db;
    for (const QString& pattern : QString(kiv::kVideoFilterPatterns).split(';')) {
        QString type = own.key(pattern);
        if (type.isEmpty())
            type =
                db.mimeTypeForFile("clip" + pattern.mid(1), QMimeDatabase::MatchExtension).name();
        EXPECT_TRUE(types.contains(type)) << pattern.toStdString() << " is " << type.toStdString();
        EXPECT_NE(type, "application/octet-stream") << pattern.toStdString();
    }
}

TEST_F(Packages, ServicesPackageRunsItsUnitOnLoopbackAsItsOwnUser) {
    const Package& p = pkg(kServices);
    for (const char* f :
         {"usr/lib/kiv-services/kiv-services", "usr/lib/kiv-services/language/cn.dat",
          "usr/share/kiv-services/50-local-services.ini", "lib/systemd/system/kiv-services.service",
          "usr/share/doc/kiv-services/copyright"})
        EXPECT_TRUE(p.files.contains(f)) << f << "\n" << p.listing.toStdString();
    // Its secrets are the converter's, from /etc; nothing beside the server.
    EXPECT_FALSE(p.files.contains("usr/lib/kiv-services/services.ini"));
    const QString unit = p.root + "/lib/systemd/system/kiv-services.service";
    const QString exec = keyValue(unit, "ExecStart");
    EXPECT_TRUE(exec.startsWith("/usr/lib/kiv-services/kiv-services ")) << exec.toStdString();
    EXPECT_TRUE(exec.contains("--listen 127.0.0.1:17800")) << exec.toStdString();
    EXPECT_TRUE(exec.contains("--data /var/lib/kiv-services")) << exec.toStdString();
    EXPECT_FALSE(exec.contains("--dev"));
    EXPECT_EQ(keyValue(unit, "User"), "kiv-services");
    EXPECT_EQ(keyValue(unit, "StateDirectory"), "kiv-services");
    EXPECT_EQ(keyValue(unit, "WantedBy"), "multi-user.target");
    // The user exists only once the postinst made it.
    EXPECT_TRUE(readAll(p.control + "/postinst").contains("adduser --system"));

    if (QStandardPaths::findExecutable("systemd-analyze").isEmpty()) GTEST_SKIP();
    // Verified against the unpacked tree, where ExecStart's program exists;
    // the system's targets and slices are copied in for the dependencies.
    const QString units = p.root + "/lib/systemd/system";
    for (const QFileInfo& f : QDir("/lib/systemd/system").entryInfoList({"*.target", "*.slice"}))
        QFile::copy(f.absoluteFilePath(), units + "/" + f.fileName());
    const Outcome verify =
        run("systemd-analyze", {"verify", "--root=" + p.root, "kiv-services.service"});
    EXPECT_EQ(verify.code, 0) << verify.out.toStdString();
    EXPECT_TRUE(verify.out.trimmed().isEmpty()) << verify.out.toStdString();
}

// postinst leaves the values where the program reads them; purge takes them
// away again, a plain removal keeps them.
TEST_F(Packages, PostinstWritesTheMachineValuesThatTheProgramReads) {
    const Package& p = pkg(kMain);
    kivtest::TempHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KIV_PACKAGE_ROOT", p.root);
    const QByteArray oldMachine = qgetenv("KIV_MACHINE_CONFIG_DIR");
    qunsetenv("KIV_MACHINE_CONFIG_DIR");
    const QString folder = p.root + kiv::ValueStore::Machine().folder();

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(run("sh", {p.control + "/postinst", "configure", ""}, env).code, 0);
    kiv::ValueStore machine(folder, true);
    EXPECT_FALSE(machine.IsCorrupt());
    EXPECT_EQ(machine.ReadText("InstallerName"), QFileInfo(p.deb).fileName());
    std::uint32_t stamp = 0;
    ASSERT_TRUE(machine.ReadDword("SendInstallMessage", stamp));
    EXPECT_GE(qint64(stamp), before);
    EXPECT_LE(qint64(stamp), QDateTime::currentSecsSinceEpoch());

    // The user's next run takes the install report over.
    qputenv("KIV_MACHINE_CONFIG_DIR", folder.toUtf8());
    EXPECT_TRUE(kiv::AdoptMachineInstallMessage());
    EXPECT_TRUE(kiv::ValueStore::User().Exists("SendInstallMessage"));

    EXPECT_EQ(run("sh", {p.control + "/postrm", "remove"}, env).code, 0);
    EXPECT_TRUE(QFile::exists(folder + "/values"));
    EXPECT_EQ(run("sh", {p.control + "/postrm", "purge"}, env).code, 0);
    // Only the conffile is left, which dpkg removes itself.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"services.ini"});
    qputenv("KIV_MACHINE_CONFIG_DIR", oldMachine);
}

// kiv-services points the converter at itself with a drop-in that its
// removal takes away again; the converter's purge leaves what is not its own.
TEST_F(Packages, TheServicesDropInComesAndGoesWithItsPackage) {
    QTemporaryDir scratch;
    const QString root = scratch.path();
    const QString etc = root + "/etc/kiv_video_converter";
    const QString link = etc + "/services.ini.d/50-local-services.ini";
    ASSERT_TRUE(QDir().mkpath(etc));
    ASSERT_TRUE(QFile::copy(pkg(kMain).root + "/etc/kiv_video_converter/services.ini",
                            etc + "/services.ini"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KIV_PACKAGE_ROOT", root);
    const QString servicesScripts = pkg(kServices).control;
    const QString mainScripts = pkg(kMain).control;

    ASSERT_EQ(run("sh", {servicesScripts + "/postinst", "configure", ""}, env).code, 0);
    const QString target = QFileInfo(link).symLinkTarget();
    EXPECT_EQ(target, "/usr/share/kiv-services/50-local-services.ini");
    // What the link leads to once installed: this machine for every host,
    // over the maker's hosts of the main file.
    const QString shipped = pkg(kServices).root + target;
    const kiv::ServiceSettings local = kiv::ServiceSettings::Load({etc + "/services.ini", shipped});
    for (const QString& host : {local.accountHost, local.statsHost, local.updateHost,
                                local.helpHost, local.feedbackHost, local.qrLoginHost})
        EXPECT_EQ(host, "http://127.0.0.1:17800");
    EXPECT_EQ(local.statsKey, kiv::ServiceSettings::Defaults().statsKey);

    // An administrator's own drop-in and the values the postinst wrote.
    ASSERT_EQ(run("sh", {mainScripts + "/postinst", "configure", ""}, env).code, 0);
    QFile own(etc + "/services.ini.d/60-own.ini");
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();

    // Purging the converter (dpkg removes the conffile first) keeps both.
    QFile::remove(etc + "/services.ini");
    ASSERT_EQ(run("sh", {mainScripts + "/postrm", "purge"}, env).code, 0);
    EXPECT_FALSE(QFileInfo::exists(etc + "/values"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(etc + "/services.ini.d/60-own.ini"));

    // Removing the services takes only their link away.
    ASSERT_EQ(run("sh", {servicesScripts + "/postrm", "remove"}, env).code, 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(etc + "/services.ini.d/60-own.ini"));
    // A second install leaves a file the administrator put in the link's place.
    QFile replaced(link);
    ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
    replaced.write("[Hosts]\n");
    replaced.close();
    ASSERT_EQ(run("sh", {servicesScripts + "/postinst", "configure", "1.0.0-1"}, env).code, 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(link), "[Hosts]\n");

    // With nothing left, the folder goes too.
    QFile::remove(link);
    QFile::remove(etc + "/services.ini.d/60-own.ini");
    ASSERT_EQ(run("sh", {servicesScripts + "/postrm", "purge"}, env).code, 0);
    EXPECT_FALSE(QFileInfo::exists(etc));
}

// prerm runs the uninstall mode with "/uninstall" only, in a home of its own
// that it removes afterwards, with no display, and never fails the removal:
// not when the program fails, hangs or is missing.
TEST_F(Packages, PrermRunsTheUninstallModeAndNeverFails) {
    const Package& p = pkg(kMain);
    kivtest::TempHome home;
    QTemporaryDir scratch;
    const QString program = p.root + "/" + kAppDir + "/kiv-video-converter";
    const QString realCopy = scratch.filePath("real-program");
    ASSERT_TRUE(QFile::copy(program, realCopy));
    const QString log = scratch.filePath("calls.log");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KIV_PACKAGE_ROOT", p.root);
    env.insert("DISPLAY", ":97");

    struct Case {
        const char* name;
        QByteArray body;  // empty: no program at all
        const char* action;
        bool runs;
    };
    const QByteArray record =
        "printf '%s|%s|%s|%s\\n' \"$*\" \"$HOME\" \"${DISPLAY:-none}\" "
        "\"$(test -d \"$HOME\" && echo has-home)\" >> '" +
        QFile::encodeName(log) + "'\n";
    const Case cases[] = {
        {"records", "#!/bin/sh\n" + record + "exit 0\n", "remove", true},
        {"fails", "#!/bin/sh\n" + record + "exit 3\n", "remove", true},
        {"hangs", "#!/bin/sh\n" + record + "sleep 60\n", "remove", true},
        {"upgrade", "#!/bin/sh\n" + record + "exit 0\n", "upgrade", false},
        {"missing", "", "remove", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(log);
        QFile::remove(program);
        if (!c.body.isEmpty()) writeExecutable(program, c.body);
        QElapsedTimer clock;
        clock.start();
        const Outcome r = run("sh", {p.control + "/prerm", c.action}, env, 30000);
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_LT(clock.elapsed(), 15000);
        const QList<QByteArray> calls = readAll(log).split('\n');
        if (!c.runs) {
            EXPECT_TRUE(readAll(log).isEmpty());
            continue;
        }
        ASSERT_GE(calls.size(), 1);
        const QList<QByteArray> fields = calls.first().split('|');
        ASSERT_EQ(fields.size(), 4) << calls.first().toStdString();
        EXPECT_EQ(fields[0], "/uninstall");
        EXPECT_NE(QString::fromUtf8(fields[1]), home.path());
        EXPECT_EQ(fields[2], "none");
        EXPECT_EQ(fields[3], "has-home");
        EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(fields[1])))
            << "the throw-away home is left behind";
    }

    // The real program in its uninstall mode: done quickly, exit 0, and the
    // caller's home untouched.
    QFile::remove(program);
    ASSERT_TRUE(QFile::copy(realCopy, program));
    const QStringList homeBefore =
        QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run("sh", {p.control + "/prerm", "remove"}, env, 30000).code, 0);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), homeBefore);
    EXPECT_FALSE(QFileInfo::exists(home.dataHome() + "/kiv_video_converter"));
}

}  // namespace
