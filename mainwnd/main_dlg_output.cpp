// The controls the conversions and output choices work through, the format
// menu and folder browser, and the user area of the caption.

#include "base/app_globals.h"
#include "base/text_table.h"
#include "convert/output_settings.h"
#include "convert/power_off_dlg.h"
#include "convert/video_item.h"
#include "mainwnd/main_dlg.h"
#include "mainwnd/new_reg_dlg.h"
#include "mainwnd/user_state.h"

#include <QFontMetricsF>
#include <QtMath>

namespace kiv {
namespace {

// The logged-out user area is this wide; logged in, the nickname's width
// plus the icon's.
constexpr int kLoggedOutWidth = 68;
constexpr int kNicknameIconWidth = 34;

}  // namespace

// ---------------------------------------------------------------- controls

QString CMainDlg::WindowText(const QString& control) const { return ControlText(control); }

void CMainDlg::SetWindowText(const QString& control, const QString& text) {
    SetControlText(control, text);
}

void CMainDlg::SetWindowVisible(const QString& control, bool visible) {
    if (CControlUI* c = FindControl(control)) c->SetVisible(visible);
}

bool CMainDlg::IsWindowChecked(const QString& control) const {
    auto* option = dynamic_cast<COptionUI*>(FindControl(control));
    return option && option->IsSelected();
}

QString CMainDlg::ItemText(VideoItem& item, const QString& control) const {
    CControlUI* c = ItemControl(item, control);
    return c ? c->GetText() : QString();
}

void CMainDlg::SetItemText(VideoItem& item, const QString& control, const QString& text) {
    if (CControlUI* c = ItemControl(item, control)) c->SetText(text);
}

bool CMainDlg::IsItemVisible(VideoItem& item, const QString& control) const {
    CControlUI* c = ItemControl(item, control);
    return c && c->IsVisible();
}

void CMainDlg::SetItemVisible(VideoItem& item, const QString& control, bool visible) {
    if (CControlUI* c = ItemControl(item, control)) c->SetVisible(visible);
}

bool CMainDlg::IsItemEnabled(VideoItem& item, const QString& control) const {
    CControlUI* c = ItemControl(item, control);
    return c && c->IsEnabled();
}

void CMainDlg::SetItemEnabled(VideoItem& item, const QString& control, bool enabled) {
    if (CControlUI* c = ItemControl(item, control)) c->SetEnabled(enabled);
}

void CMainDlg::FocusItemControl(VideoItem& item, const QString& control) {
    if (CControlUI* c = ItemControl(item, control)) c->SetFocus();
}

int CMainDlg::ItemSelectedIndex(VideoItem& item, const QString& control) const {
    auto* combo = dynamic_cast<CComboUI*>(ItemControl(item, control));
    return combo ? combo->GetCurSel() : 0;
}

void CMainDlg::SetItemAttribute(VideoItem& item, const QString& control, const QString& name,
                                const QString& value) {
    if (CControlUI* c = ItemControl(item, control)) c->SetAttribute(name, value);
}

void CMainDlg::ShowPowerOffCountdown(PowerOffCountdown& countdown) {
    ShowPowerOffDialog(countdown, GetHWND());
}

void CMainDlg::NotifyBatchEnded(int succeeded, int failed, int incomplete) {
    // Without a session bus there is no notification service to tell, and
    // no reason to start the bus connection's thread.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
    // The user may have turned to other work while the batch ran.
    if (!batchEndNotice_)
        batchEndNotice_ = std::make_unique<BatchEndNotice>([this] {
            if (QWidget* w = GetHWND()) {
                if (w->isMinimized()) w->showNormal();
                w->raise();
                w->activateWindow();
            }
        });
    batchEndNotice_->Show(GetText(QStringLiteral("ProductName")),
                          BatchEndText(succeeded, failed, incomplete));
}

// ---------------------------------------------------------------- choices

void CMainDlg::OpenFormatMenu() {
    CControlUI* button = FindControl(QStringLiteral("btn_menu_format"));
    if (!button) return;
    // The rule's rise is in screen pixels; the layout is in 96-DPI units.
    const QRect rc = button->GetPos();
    const int edge = rc.top() + rc.height();
    const int rise = edge - FormatMenuPosition(rc, CDPI::GetMainMonitorDPI()).y();
    const QPoint point = ClientToScreen(QPoint(rc.left(), edge - CDPI::FromScreenPixels(rise)));
    // The current choice shows ticked.
    OutputChoice choice;
    choice.formatIndex = controller_->formatIndex();
    choice.resolutionIndex = controller_->resolutionIndex();
    for (const auto& [name, marked] : FormatMenuMarks(choice)) GetMenuCheckMap()[name] = marked;
    // Alignment 1: the menu's top-left corner at the point, no shift.
    ShowPopupMenu(QStringLiteral("dlg_menu_format.xml"), &point, 1);
}

void CMainDlg::ChooseOutputFolder() {
    // The browser opens on the folder the outputs go to now.
    const QString current = ControlText(QStringLiteral("edit_output_path"));
    controller_->ChooseOutputFolder(desktop_->ChooseFolder(GetHWND(), current));
}

// ---------------------------------------------------------------- user area

void CMainDlg::ShowUserState(bool loggedIn) {
    CControlUI* area = FindControl(QStringLiteral("layout_nickname"));
    CControlUI* nickname = FindControl(QStringLiteral("userNickname"));
    if (!loggedIn) {
        if (area) area->SetFixedWidth(kLoggedOutWidth);
        if (nickname) nickname->SetText(QString());
        SelectTab(0, QStringLiteral("tabUser"), false);
        return;
    }
    if (nickname) {
        auto* label = dynamic_cast<CLabelUI*>(nickname);
        const QFontMetricsF metrics(label ? label->TextFont() : QFont());
        const auto measure = [&metrics](const QString& t) {
            return CDPI::Unscale(qCeil(metrics.horizontalAdvance(t)));
        };
        const QString text = ShortNickname(CAppGlobals::Instance().nickName(), measure);
        const std::array<QString, 3> images = LoginTypeImages(CAppGlobals::Instance().loginType());
        nickname->SetAttribute(QStringLiteral("normalimage"), images[0]);
        nickname->SetAttribute(QStringLiteral("hotimage"), images[1]);
        nickname->SetAttribute(QStringLiteral("pushedimage"), images[2]);
        nickname->SetText(text);
        // Rounded up: a pixel short and the end of the name turns into dots.
        if (area) area->SetFixedWidth(measure(text) + kNicknameIconWidth);
    }
    SelectTab(1, QStringLiteral("tabUser"), false);
}

bool CMainDlg::RunLoginDialog() {
    const LoginAccount login =
        options_.runLoginDialog ? options_.runLoginDialog(*this) : CNewRegDlg::Run(GetHWND());
    if (login.account.isEmpty()) return false;
    CAppGlobals::Instance().SetLogin(login.account, login.nickname, login.headPicture,
                                     login.loginType);
    ShowUserState(true);
    return true;
}

void CMainDlg::OpenLoginDialog() {
    if (RunLoginDialog())
        ShowMessage(QStringLiteral("LoginSuccess"), kMessageInformation, false, QString());
}

// The conversions starting are the confirmation; a box first would only
// make the user click 转换 again.
bool CMainDlg::LogInToConvert() { return RunLoginDialog(); }

void CMainDlg::Logout() {
    CAppGlobals::Instance().Logout();
    ShowUserState(false);
}

}  // namespace kiv
