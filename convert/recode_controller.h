#pragma once
// The main window's side of the output settings and the conversions, without
// the window: the format menu choice, the output folder, renaming, starting,
// restarting and stopping jobs, the job reports and the power-off after the
// last success. It reads and changes controls only through RecodeView, so
// the main window implements that interface over its skin controls and the
// tests over a table of control states. Window thread only.

#include "convert/item_state.h"
#include "convert/output_settings.h"
#include "convert/power_off.h"
#include "convert/progress_estimate.h"
#include "convert/recode_job.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace kiv {

class VideoItem;
class VideoList;

class RecodeView {
public:
    virtual ~RecodeView() = default;
    // Main-window controls by name: "edit_output_path", "btn_menu_format", "ckb_poweroff".
    virtual QString WindowText(const QString& control) const = 0;
    virtual void SetWindowText(const QString& control, const QString& text) = 0;
    virtual void SetWindowVisible(const QString& control, bool visible) = 0;
    virtual bool IsWindowChecked(const QString& control) const = 0;
    // Controls of an item's list element by name.
    virtual QString ItemText(VideoItem& item, const QString& control) const = 0;
    virtual void SetItemText(VideoItem& item, const QString& control, const QString& text) = 0;
    virtual bool IsItemVisible(VideoItem& item, const QString& control) const = 0;
    virtual void SetItemVisible(VideoItem& item, const QString& control, bool visible) = 0;
    virtual bool IsItemEnabled(VideoItem& item, const QString& control) const = 0;
    virtual void SetItemEnabled(VideoItem& item, const QString& control, bool enabled) = 0;
    virtual void FocusItemControl(VideoItem& item, const QString& control) = 0;
    // Selected entry of a combo box ("video_size_new": 0 "自动", 1 "最小").
    virtual int ItemSelectedIndex(VideoItem& item, const QString& control) const = 0;
    // An attribute of the skin language, here "bkimage" of "pic_recode_progress".
    virtual void SetItemAttribute(VideoItem& item, const QString& control, const QString& name,
                                  const QString& value) = 0;
    // The message dialog: kIdYes when the user confirms.
    virtual int ShowMessage(const QString& key, int kind, bool wantNo,
                            const QString& videoName) = 0;
    // Nobody is logged in: the login dialog. True when it ended with a
    // login, and the conversion the user asked for then goes on.
    virtual bool LogInToConvert() = 0;
    // The power-off countdown has started: show it with a way to cancel it
    // (CPowerOffDlg does both).
    virtual void ShowPowerOffCountdown(PowerOffCountdown& countdown) = 0;
    // The last running conversion of a batch ended: tell the user how it
    // went. Successes of sources cut short count as incomplete, not succeeded.
    virtual void NotifyBatchEnded(int succeeded, int failed, int incomplete) = 0;
};

struct RecodeControllerOptions {
    RecodeSettings job;           // converter, log folder, timing, command log
    QStringList powerOffCommand;  // empty: never switch off
    int powerOffSeconds = kPowerOffCountdownSeconds;
    int powerOffTickMs = 1000;
    QString documentsFolder;  // parent of the default output folder
    QString pathIni;          // where the chosen output folder is kept
};

// The program's own: the configured converter, the per-user log folder with
// the command log, the configured power-off command, the documents folder
// and path.ini.
RecodeControllerOptions DefaultRecodeOptions();

// The progress picture of a percentage: frame 1 … 20 of the 44-pixel strip.
QString ProgressImage(int percent);

// Owns the conversion job of each item that has one, and takes the jobs'
// reports; the list tells it when an item goes, and its job goes first.
class RecodeController : public RecodeListener {
public:
    // Window thread; list must outlive the controller.
    RecodeController(RecodeView* view, VideoList* list, RecodeControllerOptions options);
    // Stops every job (no converter outlives the window).
    ~RecodeController() override;
    RecodeController(const RecodeController&) = delete;
    RecodeController& operator=(const RecodeController&) = delete;

    // Output settings.
    int formatIndex() const { return choice_.formatIndex; }
    int resolutionIndex() const { return choice_.resolutionIndex; }
    // A click in the format menu whose entry name contains "menuex".
    void SelectOutputFormat(const QString& menuItemName);
    // Window start: default folders, stored folder into "edit_output_path".
    void InitOutputFolder();
    // After the folder chooser: an empty path means cancelled.
    void ChooseOutputFolder(const QString& folder);
    // "btn_video_rename" of an item.
    void ToggleRename(VideoItem& item);
    // "killfocus" of an item's "edit_new_video_name". An empty name or one
    // another item has is refused with a message and the old name shown again.
    void LeaveNameEdit(VideoItem& item);

    // "itemselect" of an item's "video_size_new": the path its conversion
    // takes follows the quality chosen.
    void QualityChosen(VideoItem& item);

    // Conversions.
    // "btn_transform": items waiting, stopped, or converted with other
    // choices than the ones shown now.
    void StartConversions();
    void RestartConversion(VideoItem& item);  // "btn_re_recode"
    // "btn_retry_failed": starts every failed item again at once.
    void RetryFailedConversions();
    // The list's own line and button over all items: the batch's progress,
    // and "btn_retry_failed" only while some item shows a failure. Called
    // on every change of an item, and by the window after removing items.
    void ShowBatchControls();
    void StopConversion(VideoItem& item);  // "btn_stop_recode", asks "ConfirmStop"
    // Window closing: every job stopped at once, without asking.
    void StopAllConversions();
    // The converter's log of the item's failed run ("btn_recode_fail"
    // opens it); empty when its converter never ran.
    QString FailureLogOf(const VideoItem& item) const;
    // Some item's conversion is under way.
    bool AnyConversionActive() const;
    // The item's job; null while it has none (never started, succeeded, stopped).
    RecodeJob* JobOf(const VideoItem& item) const;

    // The jobs' reports. One about a run that is gone, was stopped or was
    // started again is dropped.
    void OnProgress(std::uint64_t runId, int percent) override;
    void OnFinished(std::uint64_t runId, RecodeOutcome outcome) override;
    void OnStopped(std::uint64_t runId) override;
    // Jobs whose converter runs or whose end has not been handled yet.
    int runningJobCount() const;

    // Power-off. The countdown starts after a success when no job runs and
    // every job started since "ckb_poweroff" was ticked succeeded (a
    // restarted job by its last run); starting a job or unticking the box
    // cancels it, and the command runs only if all that still holds when
    // the time is up.
    void PowerOffBoxChanged();  // "selectchanged" of "ckb_poweroff"
    PowerOffCountdown& powerOff() { return *powerOff_; }

private:
    // "recode_path": "无损快速" while the item's streams would be copied.
    void ShowCopyPath(VideoItem& item);
    bool LoginGate();
    // Format, folder, size, quality and name as the item would take them now.
    QString ChoicesKey(VideoItem& item) const;
    void TakeChoices(VideoItem& item);
    RecodeStart StartJob(VideoItem& item);
    // Starts the item's job and shows how that went; startedEvent is the
    // state change of a started job (a first start or a restart).
    void StartAndShow(VideoItem& item, ItemEvent startedEvent);
    // The item's next state, drawn.
    void Apply(VideoItem& item, ItemEvent event);
    // The item of a run still followed: not gone, not stopped, not started again.
    VideoItem* FindRun(std::uint64_t runId) const;
    void ShowProgress(VideoItem& item, int percent);
    // The converter's output time and speed for the item's running job.
    RunProgress RunProgressOf(const VideoItem& item) const;

    // The failure mark, and the reason in the item's reason line.
    void ShowFailure(VideoItem& item);
    // The reason line: text, and detail only in its tooltip.
    void ShowReason(VideoItem& item, const QString& text, const QString& detail);
    void NoteStartedRun(const VideoItem& item, std::uint64_t previousRun);
    void NoteSucceededRun(std::uint64_t runId);
    bool PowerOffWanted() const;
    // A batch runs from a start while nothing runs until nothing runs again.
    bool AnyItemUnderWay() const;
    // At a start by the user, before and after its items were started.
    void NoteBatchStart();
    void NoteBatchStarted();
    void NoteBatchEnd(int succeeded, int failed, int incomplete = 0);

    RecodeView* view_;
    VideoList* list_;
    std::shared_ptr<ReportTarget> reports_;
    std::map<const VideoItem*, std::unique_ptr<RecodeJob>> jobs_;
    RecodeControllerOptions options_;
    OutputChoice choice_;
    // Runs started since the box was ticked that have not succeeded (yet).
    // A restart replaces its job's earlier run; failed, stopped or removed
    // jobs stay until the box is ticked again.
    std::set<std::uint64_t> unsucceededRuns_;
    std::unique_ptr<PowerOffCountdown> powerOff_;
    int batchSucceeded_ = 0;
    int batchFailed_ = 0;
    int batchIncomplete_ = 0;
};

}  // namespace kiv
