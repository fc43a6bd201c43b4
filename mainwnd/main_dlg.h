#pragma once
// CMainDlg: the program's only main window. It owns the video list and turns
// every click, menu choice, dropped file and worker report into a call of
// the piece that does the work: the list (add, remove, clear, covers), the
// output choice, and the conversion jobs.

#include "account/login_flow.h"
#include "convert/cover_worker.h"
#include "convert/recode_controller.h"
#include "convert/video_list.h"
#include "mainwnd/batch_end_notice.h"
#include "mainwnd/desktop_actions.h"
#include "mainwnd/update_presenter.h"
#include "ui/base_frame.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QEvent;

namespace kiv {

class CMainDlg : public MyBaseFrame<1>, public ItemListView, public RecodeView {
public:
    // What the window works with; the defaults are the program's own, tests
    // shorten the timing and replace the desktop.
    struct Options {
        std::unique_ptr<DesktopActions> desktop;  // null: the real desktop
        CoverOptions covers;                      // empty program: DefaultCoverOptions()
        // Jobs, output folder and power-off; unset: the program's own.
        std::optional<RecodeControllerOptions> recode;
        // Runs the login dialog and gives back the account it confirmed
        // (empty when nobody logged in); unset: the program's own dialog.
        std::function<LoginAccount(CMainDlg&)> runLoginDialog;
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
    // The message dialog, for the list and the conversions alike.
    int ShowMessage(const QString& key, int kind, bool wantNo, const QString& videoName) override;

    // ---- the controls the conversions read and change ----
    QString WindowText(const QString& control) const override;
    void SetWindowText(const QString& control, const QString& text) override;
    void SetWindowVisible(const QString& control, bool visible) override;
    bool IsWindowChecked(const QString& control) const override;
    QString ItemText(VideoItem& item, const QString& control) const override;
    void SetItemText(VideoItem& item, const QString& control, const QString& text) override;
    bool IsItemVisible(VideoItem& item, const QString& control) const override;
    void SetItemVisible(VideoItem& item, const QString& control, bool visible) override;
    bool IsItemEnabled(VideoItem& item, const QString& control) const override;
    void SetItemEnabled(VideoItem& item, const QString& control, bool enabled) override;
    void FocusItemControl(VideoItem& item, const QString& control) override;
    int ItemSelectedIndex(VideoItem& item, const QString& control) const override;
    void SetItemAttribute(VideoItem& item, const QString& control, const QString& name,
                          const QString& value) override;
    void ShowPowerOffCountdown(PowerOffCountdown& countdown) override;
    void NotifyBatchEnded(int succeeded, int failed, int incomplete) override;

    // ---- operations the controls lead to ----
    // Adds one file; switches to the list when it was taken. The AddVideo result.
    std::int32_t AddVideo(const QString& path);
    // Adds files in the given order (a drop, the open-file dialog's choice).
    void AddVideos(const QStringList& paths);
    void OpenFileDialog();
    void ShowUserState(bool loggedIn);
    // The login of "btnLogin": a successful one is confirmed by a message.
    void OpenLoginDialog();
    bool LogInToConvert() override;
    void Logout();
    void OpenHelpPage();
    QString HelpPageAddress() const;
    // The update checker's daily run, unless a check runs already; and the
    // check the user asked for, whose messages this window shows.
    void StartAutomaticUpdate();
    void CheckForUpdate();
    // The feedback page in the program's own browser window, modal.
    void OpenFeedbackPage();
    QString FeedbackPageAddress() const;

    // ---- state, for the window's own checks and for tests ----
    const VideoList& videoList() const { return *list_; }
    RecodeController& conversions() { return *controller_; }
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
    void OpenOutputFolder(CControlUI* sender);
    void PlaySource(VideoItem& item);
    // "btn_recode_fail": the failed run's converter log in the text editor.
    void ShowConverterLog(VideoItem& item);
    // The message that an open found nothing on the desktop to open it with.
    void ReportOpenFailed();
    void CloseCheck();
    void UpdateMaxRestoreButtons();
    void StopAllJobs();
    // Runs the login dialog and takes the account it confirmed; true then.
    bool RunLoginDialog();

    QString ControlText(const QString& name) const;
    void SetControlText(const QString& name, const QString& text);
    void SetControlVisible(const QString& name, bool visible);

    Options options_;
    std::unique_ptr<DesktopActions> desktop_;
    std::unique_ptr<VideoList> list_;
    std::unique_ptr<RecodeController> controller_;  // goes before the list it works on
    std::unique_ptr<QObject> eventFilter_;     // an EventFilter, also the context of queued work
    std::unique_ptr<UpdatePresenter> update_;  // what the update checker shows, made in Init
    std::unique_ptr<BatchEndNotice> batchEndNotice_;  // made at the first batch's end
    bool wasMaximized_ = false;
    bool leavingNameEdit_ = false;  // a rename is being ended
};

}  // namespace kiv
