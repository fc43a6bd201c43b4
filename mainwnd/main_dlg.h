#pragma once
// CMainDlg: the program's only main window. It owns the video list and turns
// every click, menu choice, dropped file and worker report into a call of
// the piece that does the work: the list (add, remove, clear, covers), the
// output choice, and the conversion jobs.

#include "convert/cover_worker.h"
#include "convert/item_state.h"
#include "convert/recode_job.h"
#include "convert/video_list.h"
#include "mainwnd/desktop_actions.h"
#include "ui/base_frame.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QEvent;

namespace kiv {

class CMainDlg : public MyBaseFrame<1>, public ItemListView {
public:
    // What the window works with; the defaults are the program's own, tests
    // shorten the timing and replace the desktop.
    struct Options {
        std::unique_ptr<DesktopActions> desktop;  // null: the real desktop
        CoverOptions covers;                      // empty program: DefaultCoverOptions()
        RecodeSettings recode;                    // empty logFolder: the program's log folder
        // Runs when a conversion is asked for while nobody is logged in.
        std::function<void(CMainDlg&)> openLoginDialog;
        // The address of the help page's site; empty: the configured help host.
        QString helpHost;
    };

    CMainDlg();
    explicit CMainDlg(Options options);
    ~CMainDlg() override;

    // The single main window of the process, null when there is none.
    static CMainDlg* Instance();

    QString GetSkinFile() override { return QStringLiteral("dlg_main.xml"); }
    QString GetWindowClassName() const override { return kMainWindowClass; }

    // ---- the list, as the list rules need it from the window ----
    QObject* BuildElement(VideoItem& item) override;
    void InsertElementAtTop(QObject* element) override;
    void RemoveElement(QObject* element) override;
    void RemoveTopElement() override;
    void ShowEmptyFrame(bool empty) override;
    void ShowCover(VideoItem& item) override;
    int ShowMessage(const QString& key, int kind, bool wantNo, const QString& videoName) override;

    // ---- operations the controls lead to ----
    // Adds one file; switches to the list when it was taken. The AddVideo result.
    std::int32_t AddVideo(const QString& path);
    // Adds files in the given order (a drop, the open-file dialog's choice).
    void AddVideos(const QStringList& paths);
    void OpenFileDialog();
    void SelectOutputFormat(const QString& menuName);
    void InitOutputFolder();
    void StartConversions();
    void RestartConversion(VideoItem& item);
    void StopConversion(VideoItem& item);
    void ShowUserState(bool loggedIn);
    void OpenLoginDialog();
    void Logout();
    void OpenHelpPage();
    QString HelpPageAddress() const;
    // Calls into the update checker and the browser window, which join the
    // program later; until then they do nothing.
    void StartAutomaticUpdate();
    void CheckForUpdate();
    void OpenFeedbackPage();

    // ---- state, for the window's own checks and for tests ----
    const VideoList& videoList() const { return *list_; }
    int formatIndex() const { return formatIndex_; }
    int resolutionIndex() const { return resolutionIndex_; }
    int runningJobCount() const { return runningJobCount_; }
    // Some item's converter is being launched or runs.
    bool AnyConversionRunning() const;
    // The item a control of its list element belongs to, or null.
    VideoItem* ItemOfControl(CControlUI* control) const;
    // The named control of an item's list element, or null.
    CControlUI* ItemControl(const VideoItem& item, const QString& name) const;
    DesktopActions& desktop() { return *desktop_; }

    void Notify(TNotifyUI& msg) override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(unsigned msg, WPARAM wParam, LPARAM lParam,
                                bool& bHandled) override;

protected:
    void Init() override;
    LRESULT OnSysCommand(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnFinalMessage() override;

private:
    class EventFilter;
    friend class EventFilter;

    // Window events the skin engine leaves to its windows: drops and the
    // maximised state changed from outside.
    bool FilterWindowEvent(QObject* watched, QEvent* event);
    bool HandleDropEvent(QEvent* event);
    void OnMenuClick(const QString& name);
    void ShowMenuBelow(const QString& controlName, const QString& menuFile);
    void OpenFormatMenu();
    void ChooseOutputFolder();
    void ToggleRename(VideoItem& item);
    void OnEditKillFocus(CControlUI* edit);
    void OpenOutputFolder(CControlUI* sender);
    void PlaySource(VideoItem& item);
    void CloseCheck();
    void UpdateMaxRestoreButtons();
    void StopAllJobs();

    // Conversion reports and the item's look.
    RecodeJob* JobOfRun(WPARAM runId) const;
    void OnRecodeProgress(RecodeJob& job, int percent);
    void OnRecodeFail(RecodeJob& job);
    void ApplyEvent(VideoItem& item, ItemEvent event);
    bool StartJob(VideoItem& item, ItemEvent event);
    void FillRequest(VideoItem& item);
    void OnConversionSucceeded(VideoItem& item);

    QString ControlText(const QString& name) const;
    void SetControlText(const QString& name, const QString& text);
    void SetControlVisible(const QString& name, bool visible);

    Options options_;
    std::unique_ptr<DesktopActions> desktop_;
    std::unique_ptr<VideoList> list_;
    std::unique_ptr<QObject> eventFilter_;  // an EventFilter, also the context of queued work
    int formatIndex_ = 0;
    int resolutionIndex_ = 0;
    int runningJobCount_ = 0;
    bool wasMaximized_ = false;
};

}  // namespace kiv
