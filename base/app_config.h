#pragma once
// Per-user switches in config.ini, and the output folder kept in path.ini,
// both in the per-user data folder.

#include <QString>

namespace kiv {

class CAppConfig {
public:
    static CAppConfig& Instance();

    // Remembers the path and reads "General"/"CanUpdate" (default 1).
    void Load(const QString& configIniPath);
    // config.ini in the per-user data folder.
    void Load();

    QString path() const { return path_; }
    int canUpdate() const { return canUpdate_; }

    // "Main"/"HasNewInstaller" through the stored path (default 0; written as 1).
    bool HasNewInstaller() const;
    bool SetHasNewInstaller();
    // The flag with the version of the installer that set it, so that it can
    // be cleared once that version runs ("Main"/"NewInstallerVersion").
    bool SetHasNewInstaller(const QString& version);
    QString NewInstallerVersion() const;
    // Both back to nothing pending.
    bool ClearHasNewInstaller();

private:
    QString path_;
    int canUpdate_ = 1;
};

// path.ini in the per-user data folder, "path"/"output_path".
QString PathIniFile();
// The stored output folder, or defaultFolder when none is stored.
QString ReadOutputPath(const QString& defaultFolder);
bool WriteOutputPath(const QString& folder);

}  // namespace kiv
