#include "base/service_settings.h"

#include "base/app_globals.h"
#include "base/ini_file.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace kiv {
namespace {

// Long enough for any address, key or path these settings hold.
constexpr int kMaxChars = 4096;
constexpr std::uint64_t kDefaultInstallerMaxBytes = 512ull * 1024 * 1024;

ServiceSettings& current() {
    static ServiceSettings s = ServiceSettings::Load(ServiceSettings::Layers());
    return s;
}

// The value of the last layer that has the key.
std::optional<QString> lookup(const QStringList& files, const char* section, const char* key) {
    for (auto file = files.crbegin(); file != files.crend(); ++file)
        if (auto v = IniFindText(*file, section, key, kMaxChars)) return v;
    return std::nullopt;
}

}  // namespace

QStringList SplitCommandLine(const QString& text) {
    QStringList out;
    QString word;
    bool inWord = false, quoted = false;
    for (QChar c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord) out << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) out << word;
    return out;
}

ServiceSettings ServiceSettings::Defaults() {
    ServiceSettings s;
    s.accountHost = "https://passport.kivexsoft.com";
    s.statsHost = "http://tongji.kivexsoft.com";
    s.updateHost = "http://update.kivexsoft.com";
    s.helpHost = "http://www.kivexsoft.com";
    s.feedbackHost = "http://www.kivexsoft.com";
    s.qrLoginHost = "http://www.kivexsoft.com";
    s.statsKey = "Pqr@Zk#415#NORTH";
    s.basicAuth = "akin:lark";
    s.thirdPartyPassword = "KRN@VLT&*8305196";
    s.powerOffCommand = QStringList{"systemctl", "poweroff"};
    s.installerCommand = QStringList{"pkexec", "apt-get", "install", "--yes"};
    s.installerMaxBytes = kDefaultInstallerMaxBytes;
    return s;
}

ServiceSettings ServiceSettings::Load(const QStringList& files) {
    ServiceSettings s = Defaults();
    const struct {
        const char* section;
        const char* key;
        QString ServiceSettings::*field;
    } texts[] = {
        {"Hosts", "Account", &ServiceSettings::accountHost},
        {"Hosts", "Statistics", &ServiceSettings::statsHost},
        {"Hosts", "Update", &ServiceSettings::updateHost},
        {"Hosts", "Help", &ServiceSettings::helpHost},
        {"Hosts", "Feedback", &ServiceSettings::feedbackHost},
        {"Hosts", "QrLogin", &ServiceSettings::qrLoginHost},
        {"Secrets", "StatisticsKey", &ServiceSettings::statsKey},
        {"Secrets", "BasicAuth", &ServiceSettings::basicAuth},
        {"Secrets", "ThirdPartyPassword", &ServiceSettings::thirdPartyPassword},
        {"Network", "CaBundle", &ServiceSettings::caBundle},
        {"Programs", "Ffmpeg", &ServiceSettings::ffmpegProgram},
    };
    for (const auto& t : texts)
        if (auto v = lookup(files, t.section, t.key)) s.*(t.field) = *v;
    if (auto v = lookup(files, "Programs", "PowerOff")) s.powerOffCommand = SplitCommandLine(*v);
    if (auto v = lookup(files, "Programs", "Installer")) s.installerCommand = SplitCommandLine(*v);
    if (auto v = lookup(files, "Network", "InstallerMaxBytes")) {
        bool ok = false;
        const qulonglong bytes = v->trimmed().toULongLong(&ok);
        if (ok && bytes > 0) s.installerMaxBytes = bytes;
    }
    return s;
}

QStringList ServiceSettings::MachineLayers() {
    const QString folder = MachineConfigFolder();
    QStringList files{folder + "/services.ini"};
    // Byte order, as run-parts and systemd order their drop-ins, whatever the
    // locale; hidden files (an editor's backups) are left out.
    QStringList dropIns = QDir(folder + "/services.ini.d")
                              .entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable);
    std::sort(dropIns.begin(), dropIns.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    for (const QString& name : dropIns) files << folder + "/services.ini.d/" + name;
    return files;
}

QStringList ServiceSettings::Layers() {
    QStringList files = MachineLayers();
    files << AppFile();
    if (const QString user = UserFile(); !user.isEmpty()) files << user;
    return files;
}

QString ServiceSettings::AppFile() { return AppPathJoin(ExecutableFolder(), "services.ini"); }

QString ServiceSettings::UserFile() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + "/kiv_video_converter/services.ini";
}

const ServiceSettings& ServiceSettings::Get() { return current(); }

void ServiceSettings::Reload() { current() = Load(Layers()); }

}  // namespace kiv
