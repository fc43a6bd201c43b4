#include "update/update_check.h"

#include "base/app_config.h"
#include "base/app_globals.h"
#include "base/value_store.h"
#include "net/transport.h"
#include "report/crash_upload.h"
#include "report/statistics_client.h"
#include "update/installer_fetch.h"
#include "update/installer_handover.h"
#include "update/update_view.h"
#include "update/version_compare.h"

#include <QFile>

namespace kiv {
namespace {

CAppConfig ConfigAt(const QString& path) {
    CAppConfig config;
    config.Load(path);
    return config;
}

}  // namespace

bool UpdateCheck::InstallerPending() {
    CAppConfig config = ConfigAt(s_.configIni);
    if (!config.HasNewInstaller()) return false;
    const QString version = config.NewInstallerVersion();
    if (version.isEmpty() || CompareVersions(s_.installedVersion, version) >= 0) {
        config.ClearHasNewInstaller();
        DeleteSavedInstaller(s_);
        return false;
    }
    return QFile::exists(s_.installerFile());
}

std::optional<QString> UpdateCheck::PublishedVersion() {
    QString base = s_.host;
    while (base.endsWith('/')) base.chop(1);
    return ParseVersionPage(CurlGetText(base + kVersionPagePath, true, s_.net));
}

QString UpdateCheck::DownloadAndFlag(const QString& version, bool showProgress) {
    FetchProgress progress;
    if (showProgress) progress = [this](int percent) { view_.ShowDownloading(percent); };
    switch (FetchInstaller(s_, stop_, progress)) {
        case FetchResult::Ok:
            break;
        case FetchResult::DownloadFailed:
            return kTextUpdateDownloadFailed;
        case FetchResult::SignatureRefused:
            return kTextUpdateSignatureRefused;
    }
    ConfigAt(s_.configIni).SetHasNewInstaller(version);
    stats_.SendAction(kActionUpdated);
    return {};
}

void UpdateCheck::RunAutomatic() {
    ValueStore& user = ValueStore::User();
    if (user.Exists(kValueSendInstallMessage) && stats_.SendAction(kActionInstall, true))
        user.DeleteValue(kValueSendInstallMessage);
    stats_.SendAction(kActionStart);

    if (!stop_.stop_requested() && s_.canUpdate && !InstallerPending()) {
        const auto version = PublishedVersion();
        if (version && IsNewerVersion(*version, s_.installedVersion))
            DownloadAndFlag(*version, false);
    }

    if (stop_.stop_requested()) return;
    CheckCrashFile(AppPathJoin(s_.dataFolder, kCrashFileName),
                   [this](const QString& path) { return stats_.UploadCrashFile(path); });
}

void UpdateCheck::RunOnDemand() {
    if (InstallerPending()) return OfferInstaller(ConfigAt(s_.configIni).NewInstallerVersion());
    const auto version = PublishedVersion();
    if (!version) return view_.Tell(kMsgNoVersion, true);
    if (!IsNewerVersion(*version, s_.installedVersion)) return view_.Tell(kMsgNotUpdate, false);
    const QString failure = DownloadAndFlag(*version, true);
    if (!failure.isEmpty()) {
        view_.ShowDownloadEnd(failure, true);
        return view_.Tell(kMsgUpdateFail, true);
    }
    OfferInstaller(*version);
}

void UpdateCheck::OfferInstaller(const QString& version) {
    if (!QFile::exists(s_.installerFile()) || !view_.AskToInstall(version, SavedReleaseNotes(s_))) {
        view_.HideDownloading();
        return;
    }
    // Checked again: the file sat in a folder of the user's since it came.
    if (!SavedInstallerVerifies(s_)) {
        DeleteSavedInstaller(s_);
        ConfigAt(s_.configIni).ClearHasNewInstaller();
        view_.ShowDownloadEnd(kTextUpdateSignatureRefused, true);
        return view_.Tell(kMsgUpdateFail, true);
    }
    if (!HandOverInstaller(s_.installerCommand, s_.installerFile())) {
        view_.ShowDownloadEnd(kTextUpdateInstallerFailed, true);
        return view_.Tell(kMsgUpdateFail, true);
    }
    view_.ShowDownloadEnd(kTextUpdateInstalling, false);
}

}  // namespace kiv
