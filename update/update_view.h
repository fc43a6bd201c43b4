#pragma once
// What an update check shows the user. The window implements it and runs
// it on its own thread; the check reaches it through HandedUpdateView.

#include <QString>

namespace kiv {

// Message keys of the "Message" table.
inline constexpr char kMsgUpdating[] = "Updating";      // a check is running
inline constexpr char kMsgNotUpdate[] = "NotUpdate";    // nothing newer
inline constexpr char kMsgHasUpdate[] = "HasUpdate";    // install now? (yes/no)
inline constexpr char kMsgUpdateFail[] = "UpdateFail";  // download or check failed
inline constexpr char kMsgNoVersion[] = "NoVersion";    // no or no valid page
// "Install version %1 now?", above the release notes.
inline constexpr char kMsgHasUpdateVersion[] = "HasUpdateVersion";

// Text keys of the download notice's last word.
inline constexpr char kTextUpdateInstalling[] = "UpdateInstalling";
inline constexpr char kTextUpdateDownloadFailed[] = "UpdateDownloadFailed";
inline constexpr char kTextUpdateSignatureRefused[] = "UpdateSignatureRefused";
inline constexpr char kTextUpdateInstallerFailed[] = "UpdateInstallerFailed";

class UpdateView {
public:
    virtual ~UpdateView() = default;
    // A notice by message key; warning gives it the warning look.
    virtual void Tell(const QString& key, bool warning) = 0;
    // Install version now? notes is the server's text as it came (untrusted,
    // shown as plain text), empty without notes. True for Yes.
    virtual bool AskToInstall(const QString& version, const QString& notes) = 0;
    // The tray balloon (or desktop notification) while a download runs:
    // percent done, 0 to 100, each report replacing the one before.
    virtual void ShowDownloading(int percent) = 0;
    // The notice's last word on a download: a text key, kTextUpdateInstalling
    // or why the installer will not run (failed).
    virtual void ShowDownloadEnd(const QString& textKey, bool failed) = 0;
    virtual void HideDownloading() = 0;
};

}  // namespace kiv
