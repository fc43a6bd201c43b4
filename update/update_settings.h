#pragma once
// Everything one update check works with, gathered once when it starts. The
// program takes FromProgram(); tests fill one for their own services.

#include "net/net_options.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kiv {

// Where the update server keeps the page and the release. The installer
// keeps its published name; on this system it is a Debian package.
inline constexpr char kVersionPagePath[] = "/videoconvert/newversion.htm";
inline constexpr char kInstallerPath[] = "/videoconvert/KIVvRecode_Setup.exe";
inline constexpr char kSignatureSuffix[] = ".sig";
// Release notes beside the installer: plain UTF-8 text, optional (a server
// without them answers 404 and the question names the version only).
inline constexpr char kNotesPath[] = "/videoconvert/notes.txt";
inline constexpr std::uint64_t kMaxNotesDownload = 4096;
// Saved under a package name: the package tool refuses a file named ".exe".
inline constexpr char kLocalInstallerName[] = "KIVvRecode_Setup.deb";

struct UpdateSettings {
    QString host;           // update server base address
    QString dataFolder;     // where the installer is saved, and Error.tmp
    QString configIni;      // config.ini: HasNewInstaller and its version
    QString publicKeyFile;  // Ed25519 key installers are checked with
    std::uint64_t maxInstallerBytes = 0;
    QStringList installerCommand;  // the installer's path is added last
    QString installedVersion;
    bool canUpdate = true;  // "CanUpdate": off, the daily run downloads nothing
    NetOptions net;

    QString installerFile() const;  // dataFolder + kLocalInstallerName
    QString signatureFile() const;  // installerFile() + kSignatureSuffix
    QString notesFile() const;      // installerFile() + ".notes.txt"

    // The service settings, the folders and config.ini of this process, the
    // installed version and the key from the machine or the build.
    static UpdateSettings FromProgram();
};

}  // namespace kiv
