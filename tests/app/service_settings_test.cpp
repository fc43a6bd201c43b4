/*
 * Checks how ServiceSettings is built from INI layers: Load takes files in order, each later file
 * overriding earlier ones key by key, and built-in values fill every key no file sets. Files that
 * do not exist are skipped, and a key that is present but empty still overrides. Command values
 * are split into words by SplitCommandLine. Layers() gives the order: machine file, its drop-ins,
 * the file beside the executable, then the user's file. Reload and Get read that order from the
 * per-user config home.
 */
#include "base/service_settings.h"

#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates missing parent folders first, so paths inside fresh subfolders can be written.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(ServiceSettings, DefaultsWithoutFiles) {
    // The only listed file is missing, so every field comes from the built-in values.
    const kiv::ServiceSettings s = kiv::ServiceSettings::Load({"/nonexistent/a.ini"});
    EXPECT_EQ(s.statsKey, "Pqr@Zk#415#NORTH");
    EXPECT_EQ(s.basicAuth, "akin:lark");
    EXPECT_EQ(s.thirdPartyPassword, "KRN@VLT&*8305196");
    EXPECT_EQ(s.powerOffCommand, (QStringList{"systemctl", "poweroff"}));
    EXPECT_EQ(s.installerCommand, (QStringList{"pkexec", "apt-get", "install", "--yes"}));
    // 512 × 1024 × 1024 = 536870912 bytes.
    EXPECT_EQ(s.installerMaxBytes, 512u * 1024 * 1024);
    // Only the account host defaults to https; the five hosts checked below default to plain http.
    EXPECT_TRUE(s.accountHost.startsWith("https://"));
    for (const QString& host :
         {s.statsHost, s.updateHost, s.helpHost, s.feedbackHost, s.qrLoginHost})
        EXPECT_TRUE(host.startsWith("http://")) << host.toStdString();
    EXPECT_TRUE(s.ffmpegProgram.isEmpty());
    EXPECT_TRUE(s.caBundle.isEmpty());
}

TEST(ServiceSettings, UserFileWinsKeyByKey) {
    QTemporaryDir dir;
    const QString app = dir.filePath("app/services.ini");
    const QString user = dir.filePath("user/services.ini");
    // The app file is the lower layer here because it comes first in the list given to Load.
    writeFile(app,
              "[Hosts]\nAccount=https://app.example\nStatistics=http://app-stats\n"
              "[Programs]\nPowerOff=/bin/true\nFfmpeg=/opt/ffmpeg\n");
    // A lower-case section and key still override the app file's Statistics, so names match
    // regardless of case; quoted words keep their spaces.
    writeFile(user,
              "[hosts]\nstatistics=http://127.0.0.1:8080\n"
              "[Programs]\nFfmpeg=\nPowerOff=\"/tmp/my recorder\" \"two words\" --flag\n"
              "Installer=\"/tmp/my installer\" -y\n"
              "[Secrets]\nBasicAuth=u:p\n[Network]\nInstallerMaxBytes=4096\n");
    const kiv::ServiceSettings s = kiv::ServiceSettings::Load({app, user});
    // The user file has no Account key, so the app file's value survives.
    EXPECT_EQ(s.accountHost, "https://app.example");
    EXPECT_EQ(s.statsHost, "http://127.0.0.1:8080");
    EXPECT_EQ(s.ffmpegProgram, "");  // present in the user file, so it wins while empty
    EXPECT_EQ(s.powerOffCommand, (QStringList{"/tmp/my recorder", "two words", "--flag"}));
    EXPECT_EQ(s.installerCommand, (QStringList{"/tmp/my installer", "-y"}));
    // The user's InstallerMaxBytes is read as the number 4096.
    EXPECT_EQ(s.installerMaxBytes, 4096u);
    EXPECT_EQ(s.basicAuth, "u:p");
    // No file sets this key, so the default remains.
    EXPECT_EQ(s.statsKey, "Pqr@Zk#415#NORTH");
}

TEST(ServiceSettings, ReloadReadsThePerUserFile) {
    kivtest::TempHome home;
    home.writeFile("config/kiv_video_converter/services.ini",
                   "[Hosts]\nUpdate=http://127.0.0.1:1\n");
    // Get is checked only after Reload, so that it reflects the file just written.
    kiv::ServiceSettings::Reload();
    EXPECT_EQ(kiv::ServiceSettings::Get().updateHost, "http://127.0.0.1:1");
    EXPECT_EQ(kiv::ServiceSettings::UserFile(),
              home.configHome() + "/kiv_video_converter/services.ini");
}

// The machine's file, its drop-ins in byte order of their names, the file
// beside the executable, then the user's: each a layer over the ones before.
TEST(ServiceSettings, LayersApplyInTheirOrderKeyByKey) {
    kivtest::TempHome home;
    // The machine folder comes from this environment variable, and the test stops if it is unset.
    const QString machine = qEnvironmentVariable("KIV_MACHINE_CONFIG_DIR");
    ASSERT_FALSE(machine.isEmpty());
    writeFile(machine + "/services.ini",
              "[Hosts]\nAccount=https://maker\nStatistics=https://maker\nHelp=https://maker\n"
              "Update=https://maker\n[Secrets]\nBasicAuth=main:1\n");
    const QString dropIns = machine + "/services.ini.d/";
    writeFile(dropIns + "50-local-services.ini",
              "[Hosts]\nAccount=http://127.0.0.1:17800\nStatistics=http://127.0.0.1:17800\n");
    writeFile(dropIns + "60-operator.ini", "[Hosts]\nStatistics=https://stats.operator\n");
    // Upper case sorts before lower case whatever the locale says.
    writeFile(dropIns + "Z.ini", "[Secrets]\nBasicAuth=upper:1\n");
    writeFile(dropIns + "a.ini", "[Secrets]\nBasicAuth=lower:1\n");
    // Not drop-ins: hidden, another ending, a folder.
    writeFile(dropIns + ".70-hidden.ini", "[Hosts]\nHelp=https://hidden\n");
    writeFile(dropIns + "80-old.ini.dpkg-old", "[Hosts]\nHelp=https://old\n");
    writeFile(dropIns + "90-folder.ini/x", "");
    home.writeFile("config/kiv_video_converter/services.ini", "[Hosts]\nUpdate=http://mine\n");

    const QStringList layers = kiv::ServiceSettings::Layers();
    EXPECT_EQ(layers,
              (QStringList{machine + "/services.ini", dropIns + "50-local-services.ini",
                           dropIns + "60-operator.ini", dropIns + "Z.ini", dropIns + "a.ini",
                           kiv::ServiceSettings::AppFile(), kiv::ServiceSettings::UserFile()}));
    const kiv::ServiceSettings s = kiv::ServiceSettings::Load(layers);
    // 60-operator overrides only Statistics, so Account keeps the value from
    // 50-local-services.ini.
    EXPECT_EQ(s.accountHost, "http://127.0.0.1:17800");
    EXPECT_EQ(s.statsHost, "https://stats.operator");
    // Only the machine file sets Help, because the hidden and .dpkg-old files are never read.
    EXPECT_EQ(s.helpHost, "https://maker");
    // The user file is the top layer, so it beats the machine file's Update.
    EXPECT_EQ(s.updateHost, "http://mine");
    EXPECT_EQ(s.basicAuth, "lower:1");
    // No layer sets Feedback, so the built-in value shows through.
    EXPECT_EQ(s.feedbackHost, kiv::ServiceSettings::Defaults().feedbackHost);

    // Without the folder only the other layers are left.
    QDir(machine).removeRecursively();
    // The machine, app and user files stay listed even when absent; only the drop-ins depend on
    // what the folder holds.
    EXPECT_EQ(kiv::ServiceSettings::Layers(),
              (QStringList{machine + "/services.ini", kiv::ServiceSettings::AppFile(),
                           kiv::ServiceSettings::UserFile()}));
}

// The build tree's file names kiv-services on the port tools/run.sh starts
// it on; everything else is what the built-in values say.
TEST(ServiceSettings, ShippedFileNamesTheLocalServices) {
    // KIV_TEST_APP_DIR is a compile-time string naming the build tree's app folder.
    const QString shipped = QStringLiteral(KIV_TEST_APP_DIR "/services.ini");
    ASSERT_TRUE(QFile::exists(shipped)) << shipped.toStdString();
    // The file is loaded alone, so anything it leaves out falls back to the defaults.
    const kiv::ServiceSettings fromFile = kiv::ServiceSettings::Load({shipped});
    const kiv::ServiceSettings d = kiv::ServiceSettings::Defaults();
    const QString local = QStringLiteral("http://127.0.0.1:17800");
    EXPECT_EQ(fromFile.accountHost, local);
    EXPECT_EQ(fromFile.statsHost, local);
    EXPECT_EQ(fromFile.updateHost, local);
    EXPECT_EQ(fromFile.helpHost, local);
    EXPECT_EQ(fromFile.feedbackHost, local);
    EXPECT_EQ(fromFile.qrLoginHost, local);
    // Comparing with Defaults() rather than literals means the shipped file must set none of these
    // keys.
    EXPECT_EQ(fromFile.statsKey, d.statsKey);
    EXPECT_EQ(fromFile.basicAuth, d.basicAuth);
    EXPECT_EQ(fromFile.thirdPartyPassword, d.thirdPartyPassword);
    EXPECT_EQ(fromFile.caBundle, d.caBundle);
    EXPECT_EQ(fromFile.powerOffCommand, d.powerOffCommand);
    EXPECT_EQ(fromFile.installerCommand, d.installerCommand);
    EXPECT_EQ(fromFile.installerMaxBytes, d.installerMaxBytes);
    EXPECT_EQ(fromFile.ffmpegProgram, d.ffmpegProgram);
}

// Whitespace runs separate words and edge blanks are dropped; a quoted part joins adjacent text,
// so x"y z" gives one word "xy z"; "" gives one empty word; ';' is plain text, and empty input
// gives no words.
TEST(ServiceSettings, SplitCommandLine) {
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"systemctl poweroff", {"systemctl", "poweroff"}},
        {"  a   b  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"y z\"", {"xy z"}},
        {"\"\"", {""}},
        {"a;rm -rf /", {"a;rm", "-rf", "/"}},
        {"", {}},
    };
    // The input text is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(kiv::SplitCommandLine(c.text), c.expected) << c.text;
}

}  // namespace
