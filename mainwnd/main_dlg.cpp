// The main window's life: creation and Init, the click and menu tables, the
// message routing, the close check, the window commands and destruction.

#include "mainwnd/main_dlg.h"

#include "base/app_globals.h"
#include "base/oem_config.h"
#include "base/service_settings.h"
#include "base/text_table.h"
#include "convert/video_item.h"
#include "ui/about_dlg.h"
#include "ui/web_browser_dlg.h"
#include "update/update.h"

#include <QEvent>
#include <QObject>
#include <QScopedValueRollback>
#include <QWidget>

namespace kiv {
namespace {

CMainDlg* g_mainDlg = nullptr;

// The help page of this product on the help site.
constexpr int kHelpProductId = 7;
constexpr char kHelpPathFormat[] = "/help.html?product_id=%1";
// The feedback page of this product on the feedback site.
constexpr char kFeedbackPath[] = "/msg/?a=0&t=0&appid=1007";

// Menus open this far below the control that opens them (100 % and 200 %).
constexpr int kMenuGap = 6;
constexpr int kMenuGapHighDpi = 12;

}  // namespace

// Hands the host widget's events to the window (drops, maximised state).
class CMainDlg::EventFilter : public QObject {
public:
    explicit EventFilter(CMainDlg* owner) : owner_(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        return owner_->FilterWindowEvent(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    CMainDlg* owner_;
};

CMainDlg::CMainDlg() : CMainDlg(Options{}) {}

CMainDlg::CMainDlg(Options options) : MyBaseFrame<1>(0), options_(std::move(options)) {
    desktop_ = options_.desktop ? std::move(options_.desktop) : std::make_unique<DesktopActions>();
    desktop_->SetOpenFailedHandler([this] { ReportOpenFailed(); });
    if (options_.covers.program.isEmpty()) options_.covers = DefaultCoverOptions();
    g_mainDlg = this;
}

CMainDlg::~CMainDlg() {
    // A drop still waiting to be added goes with the window, and so do the
    // update checker's reports still to come.
    eventFilter_.reset();
    update_.reset();
    // Every job first (no converter outlives the window), then the items and
    // their covers. The list's reports go nowhere once the window is gone.
    StopAllJobs();
    controller_.reset();
    // Every cover of the window is cancelled at once, waiting ones first:
    // removing the items one by one would free a slot for a waiting cover
    // of an item not removed yet, which would start a converter for nothing.
    // The killed converters are collected briefly so none outlives the
    // window; one that does is ended when the program ends.
    constexpr int kCoverStopMs = 2000;
    if (list_) StopCoverWorkers(list_->coverReports(), kCoverStopMs);
    if (list_) list_->DestroyAll();
    if (g_mainDlg == this) g_mainDlg = nullptr;
    CPaintManagerUI::PostQuitMessage(0);
}

CMainDlg* CMainDlg::Instance() { return g_mainDlg; }

void CMainDlg::OnFinalMessage() { delete this; }

// ---------------------------------------------------------------- Init

void CMainDlg::Init() {
    // The list and the controller take their workers' reports on this thread.
    list_ = std::make_unique<VideoList>(this, options_.covers);
    controller_ = std::make_unique<RecodeController>(
        this, list_.get(), options_.recode ? *options_.recode : DefaultRecodeOptions());
    // Files dropped on the window come in as drops of local file URLs. The
    // elevated-window message filter of other systems has no counterpart here.
    if (QWidget* host = GetHWND()) {
        eventFilter_ = std::make_unique<EventFilter>(this);
        host->setAcceptDrops(true);
        host->installEventFilter(eventFilter_.get());
    }
    CDPI::SetAllDPI(CDPI::PolicyDpi(CDPI::GetMainMonitorDPI()));
    update_ = std::make_unique<UpdatePresenter>(GetHWND());
    StartAutomaticUpdate();
    if (!CAppGlobals::Instance().account().isEmpty())
        ShowUserState(true);
    else
        ShowUserState(false);
    controller_->InitOutputFolder();
    SetControlText(QStringLiteral("text_title"), COemConfig::Instance().ProductTitle());
}

void CMainDlg::StartAutomaticUpdate() {
    CUpdate& update = CUpdate::Instance();
    if (!update.IsRunning()) update.StartAutomaticCheck();
}

// ---------------------------------------------------------------- routing

void CMainDlg::Notify(TNotifyUI& msg) {
    // Enter ends a rename as leaving the box does. Ending it disables the box,
    // which moves the focus away: that report is the same rename, not a second.
    if ((msg.sType == QLatin1String("killfocus") || msg.sType == QLatin1String("return")) &&
        msg.senderName() == QLatin1String("edit_new_video_name")) {
        VideoItem* item = ItemOfControl(msg.pSender);
        if (item && !leavingNameEdit_) {
            const QScopedValueRollback<bool> leaving(leavingNameEdit_, true);
            controller_->LeaveNameEdit(*item);
        }
    } else if (msg.sType == QLatin1String("selectchanged") &&
               msg.senderName() == QLatin1String("ckb_poweroff")) {
        controller_->PowerOffBoxChanged();
    } else if (msg.sType == QLatin1String("itemselect") &&
               msg.senderName() == QLatin1String("video_size_new")) {
        if (VideoItem* item = ItemOfControl(msg.pSender)) controller_->QualityChosen(*item);
    }
    MyBaseFrame<1>::Notify(msg);
}

void CMainDlg::OnClick(TNotifyUI& msg) {
    const QString name = msg.senderName();
    CControlUI* sender = msg.pSender;
    if (name == QLatin1String("btnClose")) {
        CloseCheck();
    } else if (name == QLatin1String("btnMax")) {
        Dispatch(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (name == QLatin1String("btnMin")) {
        Dispatch(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == QLatin1String("restorebtn")) {
        Dispatch(WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (name == QLatin1String("btnLogin")) {
        OpenLoginDialog();
    } else if (name == QLatin1String("userNickname")) {
        ShowMenuBelow(name, QStringLiteral("dlg_menu_user.xml"));
    } else if (name == QLatin1String("btn_menu_option")) {
        ShowMenuBelow(name, QStringLiteral("dlg_menu_option.xml"));
    } else if (name == QLatin1String("btnKefu")) {
        OpenHelpPage();
    } else if (name == QLatin1String("btn_menu_format")) {
        OpenFormatMenu();
    } else if (name == QLatin1String("btn_addfile01") || name == QLatin1String("btn_addfile02")) {
        OpenFileDialog();
    } else if (name == QLatin1String("btn_clear_list")) {
        list_->ClearVideos();
        controller_->ShowBatchControls();
    } else if (name == QLatin1String("btn_retry_failed")) {
        controller_->RetryFailedConversions();
    } else if (name == QLatin1String("btn_video_rename")) {
        if (VideoItem* item = ItemOfControl(sender)) controller_->ToggleRename(*item);
    } else if (name == QLatin1String("btn_select_folder")) {
        ChooseOutputFolder();
    } else if (name == QLatin1String("btn_open_save_folder") ||
               name == QLatin1String("btn_open_video_folder")) {
        OpenOutputFolder(sender);
    } else if (name == QLatin1String("btn_play_video")) {
        if (VideoItem* item = ItemOfControl(sender)) PlaySource(*item);
    } else if (name == QLatin1String("btn_transform")) {
        controller_->StartConversions();
    } else if (name == QLatin1String("btn_del_video")) {
        if (VideoItem* item = ItemOfControl(sender)) list_->RemoveVideo(item);
        controller_->ShowBatchControls();
    } else if (name == QLatin1String("btn_re_recode")) {
        if (VideoItem* item = ItemOfControl(sender)) controller_->RestartConversion(*item);
    } else if (name == QLatin1String("btn_stop_recode")) {
        if (VideoItem* item = ItemOfControl(sender)) controller_->StopConversion(*item);
    } else if (name == QLatin1String("btn_recode_fail")) {
        if (VideoItem* item = ItemOfControl(sender)) ShowConverterLog(*item);
    }
}

void CMainDlg::OnMenuClick(const QString& name) {
    if (name.contains(QLatin1String("menuex"))) {
        controller_->SelectOutputFormat(name);
    } else if (name == QLatin1String("menu_logout")) {
        Logout();
    } else if (name == QLatin1String("menu_about")) {
        CAboutDlg::Run(GetHWND());
    } else if (name == QLatin1String("menu_feedback")) {
        OpenFeedbackPage();
    } else if (name == QLatin1String("menu_update")) {
        CheckForUpdate();
    }
}

QString CMainDlg::FeedbackPageAddress() const {
    QString host = ServiceSettings::Get().feedbackHost;
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    return host + QString::fromLatin1(kFeedbackPath);
}

void CMainDlg::OpenFeedbackPage() {
    const QString title = GetText(QStringLiteral("Feedback"));
    CWebBrowserDlg::Run(GetHWND(), FeedbackPageAddress(), title, title);
}

void CMainDlg::CheckForUpdate() {
    if (update_) CUpdate::Instance().StartCheckOnDemand(update_->target(), update_.get());
}

LRESULT CMainDlg::HandleCustomMessage(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (msg == WM_MENU_CLICK) {
        const auto* record = reinterpret_cast<const MenuClickRecord*>(wParam);
        if (record) OnMenuClick(record->szName);
    }
    return MyBaseFrame<1>::HandleCustomMessage(msg, wParam, lParam, bHandled);
}

void CMainDlg::ShowMenuBelow(const QString& controlName, const QString& menuFile) {
    CControlUI* control = FindControl(controlName);
    if (!control) return;
    const QRect rc = control->GetPos();
    // The gap is in screen pixels; the layout is in 96-DPI units.
    const int gap = CDPI::FromScreenPixels(IsHighDpi() ? kMenuGapHighDpi : kMenuGap);
    const QPoint point = ClientToScreen(QPoint(rc.left(), rc.bottom() + 1 + gap));
    // Alignment 1: no horizontal shift.
    ShowPopupMenu(menuFile, &point, 1);
}

QString CMainDlg::HelpPageAddress() const {
    QString host =
        options_.helpHost.isEmpty() ? ServiceSettings::Get().helpHost : options_.helpHost;
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    return host + QString::fromLatin1(kHelpPathFormat).arg(kHelpProductId);
}

void CMainDlg::OpenHelpPage() {
    if (!desktop_->OpenUrl(HelpPageAddress())) ReportOpenFailed();
}

void CMainDlg::ReportOpenFailed() {
    // Without a browser, player or file manager a click would do nothing visible.
    ShowMessage(QStringLiteral("OpenFailed"), kMessageError, false, QString());
}

// ---------------------------------------------------------------- closing

bool CMainDlg::AnyConversionRunning() const {
    return controller_ && controller_->AnyConversionActive();
}

void CMainDlg::StopAllJobs() {
    if (controller_) controller_->StopAllConversions();
}

void CMainDlg::CloseCheck() {
    if (AnyConversionRunning()) {
        if (ShowMessage(QStringLiteral("ConfirmClose"), kMessageWarning, true, QString()) !=
            kAnswerYes)
            return;
        StopAllJobs();
    }
    CloseFrame(1);
}

LRESULT CMainDlg::OnSysCommand(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (wParam == SC_CLOSE) {
        // Alt+F4 and the window manager's close are the close button by
        // other means: running conversions are not lost without a word.
        bHandled = true;
        CloseCheck();
        return 0;
    }
    const LRESULT result = MyBaseFrame<1>::OnSysCommand(msg, wParam, lParam, bHandled);
    if (!bHandled) {
        CWindowWnd::HandleMessage(msg, wParam, lParam);
        bHandled = true;
    }
    UpdateMaxRestoreButtons();
    return result;
}

void CMainDlg::UpdateMaxRestoreButtons() {
    QWidget* host = GetHWND();
    if (!host) return;
    const bool maximized = host->isMaximized();
    if (maximized == wasMaximized_) return;
    wasMaximized_ = maximized;
    SetControlVisible(QStringLiteral("btnMax"), !maximized);
    SetControlVisible(QStringLiteral("restorebtn"), maximized);
}

bool CMainDlg::FilterWindowEvent(QObject* watched, QEvent* event) {
    if (watched != GetHWND()) return false;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return HandleDropEvent(event);
        case QEvent::WindowStateChange:
            // Maximised or restored by the window manager (a double click on
            // its title, a keyboard shortcut): the buttons follow.
            UpdateMaxRestoreButtons();
            return false;
        default:
            return false;
    }
}

// ---------------------------------------------------------------- controls

QString CMainDlg::ControlText(const QString& name) const {
    CControlUI* control = FindControl(name);
    return control ? control->GetText() : QString();
}

void CMainDlg::SetControlText(const QString& name, const QString& text) {
    if (CControlUI* control = FindControl(name)) control->SetText(text);
}

void CMainDlg::SetControlVisible(const QString& name, bool visible) {
    if (CControlUI* control = FindControl(name)) control->SetVisible(visible);
}

}  // namespace kiv
