#pragma once
// Where the services live, the built-in secrets, and the commands the program
// runs, as settings read in layers, each overriding the ones before it key by
// key (a key present wins, even when empty):
//   1. the built-in values;
//   2. /etc/kiv_video_converter/services.ini, the package's own file;
//   3. /etc/kiv_video_converter/services.ini.d/*.ini in byte order of their
//      names (other packages and the administrator drop files here);
//   4. "services.ini" beside the executable, which only a build tree has;
//   5. $XDG_CONFIG_HOME/kiv_video_converter/services.ini, the user's own.
// Tests point every host at servers on 127.0.0.1 and the power-off command
// at a recorder. Secrets are never logged or shown.
//
// File layout (every key optional):
//   [Hosts]    Account, Statistics, Update, Help, Feedback, QrLogin
//   [Secrets]  StatisticsKey, BasicAuth, ThirdPartyPassword
//   [Network]  CaBundle, InstallerMaxBytes
//   [Programs] PowerOff and Installer (argument vectors: blanks separate,
//              "double quotes" group, never run through a shell; as in every
//              INI value, one pair of quotes around the whole value is
//              dropped), Ffmpeg

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kiv {

struct ServiceSettings {
    QString accountHost;          // account service base address (https://…)
    QString statsHost;            // statistics service base address
    QString updateHost;           // update server base address
    QString helpHost;             // help page base address
    QString feedbackHost;         // feedback page base address
    QString qrLoginHost;          // QR-code login page base address
    QString statsKey;             // statistics encryption key
    QString basicAuth;            // "user:password" for the HTTP client's basic auth
    QString thirdPartyPassword;   // fixed password text of QQ and WeChat logins
    QString caBundle;             // extra CA bundle file, empty for none
    QStringList powerOffCommand;  // argument vector, default {"systemctl", "poweroff"}
    // The package installer a verified update is handed to, its path added
    // as the last argument; default {"pkexec", "apt-get", "install", "--yes"}.
    QStringList installerCommand;
    // A downloaded installer may not be larger; default 512 MiB.
    std::uint64_t installerMaxBytes = 0;
    QString ffmpegProgram;  // empty: "ffmpeg" beside the executable, then on PATH

    // Read once per process (tests may call Reload after changing the files).
    static const ServiceSettings& Get();
    static void Reload();

    // The built-in values, used for every key that no file gives.
    static ServiceSettings Defaults();
    // Reads the files in order (any may be missing), a later one winning.
    static ServiceSettings Load(const QStringList& files);
    // Every layer the program reads, lowest first.
    static QStringList Layers();
    // The machine's layers alone: its file, then its drop-ins.
    static QStringList MachineLayers();
    // "services.ini" beside the executable and in the per-user settings folder.
    static QString AppFile();
    static QString UserFile();
};

// Splits "a "b c" d" into {"a", "b c", "d"}; no escapes, no shell.
QStringList SplitCommandLine(const QString& text);

}  // namespace kiv
