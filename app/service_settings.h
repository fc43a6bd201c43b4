#pragma once
// Where the services live, the built-in secrets, and the commands the program
// runs, as settings: "services.ini" beside the executable, overridden key by
// key by $XDG_CONFIG_HOME/kiv_video_converter/services.ini. Tests point every
// host at servers on 127.0.0.1 and the power-off command at a recorder.
// Secrets are never logged or shown.

#include <QString>
#include <QStringList>

namespace kiv {

struct ServiceSettings {
    QString accountHost;     // account service base address (https://…)
    QString statsHost;       // statistics service base address
    QString updateHost;      // update server base address
    QString helpHost;        // help page base address
    QString feedbackHost;    // feedback page base address
    QString qrLoginHost;     // QR-code login page base address
    QString statsKey;        // statistics encryption key
    QString basicAuth;       // "user:password" for the HTTP client's basic auth
    QString thirdPartyPassword;  // fixed password text of QQ and WeChat logins
    QString caBundle;        // extra CA bundle file, empty for none
    QStringList powerOffCommand;  // argument vector, default {"systemctl", "poweroff"}
    QString ffmpegProgram;   // empty: "ffmpeg" beside the executable, then on PATH

    // Read once per process (tests may call Reload after changing the files).
    static const ServiceSettings& Get();
    static void Reload();
};

}  // namespace kiv
