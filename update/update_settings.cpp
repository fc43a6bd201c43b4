#include "update/update_settings.h"

#include "base/app_config.h"
#include "base/app_globals.h"
#include "base/service_settings.h"
#include "base/value_store.h"
#include "update/installer_signature.h"

namespace kiv {

QString UpdateSettings::installerFile() const {
    return AppPathJoin(dataFolder, kLocalInstallerName);
}

QString UpdateSettings::signatureFile() const { return installerFile() + kSignatureSuffix; }

QString UpdateSettings::notesFile() const { return installerFile() + QStringLiteral(".notes.txt"); }

UpdateSettings UpdateSettings::FromProgram() {
    const ServiceSettings& services = ServiceSettings::Get();
    const CAppConfig& config = CAppConfig::Instance();
    UpdateSettings s;
    s.host = services.updateHost;
    s.dataFolder = CAppGlobals::Instance().dataFolder();
    s.configIni = config.path().isEmpty() ? AppPathJoin("config.ini") : config.path();
    s.publicKeyFile = UpdatePublicKeyFile();
    s.maxInstallerBytes = services.installerMaxBytes;
    s.installerCommand = services.installerCommand;
    s.installedVersion = InstalledVersion();
    s.canUpdate = config.canUpdate() != 0;
    s.net = NetOptions::FromSettings();
    return s;
}

}  // namespace kiv
