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

class UpdateView {
public:
    virtual ~UpdateView() = default;
    // A notice by message key; warning gives it the warning look.
    virtual void Tell(const QString& key, bool warning) = 0;
    // kMsgHasUpdate with Yes and No; true for Yes.
    virtual bool AskToInstall() = 0;
    // The tray balloon (or desktop notification) while a download runs.
    virtual void ShowDownloading() = 0;
    virtual void HideDownloading() = 0;
};

}  // namespace kiv
