/*
 * Reads and writes the program's per-user settings through the INI helpers. CAppConfig keeps the
 * config.ini path given to Load and reads that file again on each installer-flag query, while the
 * output folder goes straight to path.ini.
 */
#include "base/app_config.h"

#include "base/app_globals.h"
#include "base/ini_file.h"

namespace kiv {
CAppConfig& CAppConfig::Instance() {
    static CAppConfig config;
    return config;
}

void CAppConfig::Load(const QString& configIniPath) {
    path_ = configIniPath;
    // CanUpdate is read only here, so a change in the file shows after the next Load.
    canUpdate_ = IniReadInt(path_, "General", "CanUpdate", 1);
}

void CAppConfig::Load() { Load(AppPathJoin("config.ini")); }

bool CAppConfig::HasNewInstaller() const {
    return IniReadInt(path_, "Main", "HasNewInstaller", 0) == 1;
}

bool CAppConfig::SetHasNewInstaller() {
    return IniWriteText(path_, "Main", "HasNewInstaller", QString::number(1));
}

bool CAppConfig::SetHasNewInstaller(const QString& version) {
    // The version first: a flag without one counts as stale.
    return IniWriteText(path_, "Main", "NewInstallerVersion", version) && SetHasNewInstaller();
}

QString CAppConfig::NewInstallerVersion() const {
    return IniReadText(path_, "Main", "NewInstallerVersion", QString());
}

// The flag goes to 0 first; if that write fails, && stops and the version stays as it was.
bool CAppConfig::ClearHasNewInstaller() {
    return IniWriteText(path_, "Main", "HasNewInstaller", QString::number(0)) &&
           IniWriteText(path_, "Main", "NewInstallerVersion", QString());
}

QString PathIniFile() { return AppPathJoin("path.ini"); }

QString ReadOutputPath(const QString& defaultFolder) {
    // The whole value is read, so a long folder is not cut at 259 characters.
    return IniReadText(PathIniFile(), "path", "output_path", defaultFolder, kIniWholeValue);
}

bool WriteOutputPath(const QString& folder) {
    return IniWriteText(PathIniFile(), "path", "output_path", folder);
}

}  // namespace kiv
