#pragma once
// The two bodies of an update check, run on the caller's thread: the daily
// run (statistics, a quiet download, the crash file) and the run the user
// asked for (messages, the balloon, and the installer offered at once).

#include "update/update_settings.h"

#include <optional>
#include <stop_token>

namespace kiv {

class CStatisticsClient;
class UpdateView;

inline constexpr char kValueSendInstallMessage[] = "SendInstallMessage";

class UpdateCheck {
public:
    // A stop request ends a download and skips the steps still to come.
    UpdateCheck(UpdateSettings settings, CStatisticsClient& stats, UpdateView& view,
                std::stop_token stop = {})
        : s_(std::move(settings)), stats_(stats), view_(view), stop_(std::move(stop)) {}

    // Install report while one is owed (kept for the next run when it
    // fails), start report, a newer verified installer downloaded and
    // flagged (not run), then the crash file. Shows nothing.
    void RunAutomatic();
    // A pending installer is offered at once; otherwise the page is read
    // and the user told, or the newer installer is downloaded, verified,
    // flagged and offered.
    void RunOnDemand();

    // A verified installer waits in the data folder. A flag whose version
    // already runs (or that names none) is stale: cleared, file deleted.
    bool InstallerPending();

private:
    // The page's version when it is valid.
    std::optional<QString> PublishedVersion();
    // Why the download failed (a text key of the notice), empty when it came.
    QString DownloadAndFlag(const QString& version, bool showProgress);
    // Asks with the version and the saved notes, verifies again and hands
    // the installer over; the notice's last word says how that went.
    void OfferInstaller(const QString& version);

    UpdateSettings s_;
    CStatisticsClient& stats_;
    UpdateView& view_;
    std::stop_token stop_;
};

}  // namespace kiv
