// Output choices in the main window (format menu, output folder, output
// names) and the user area of the caption.

#include "app/app_config.h"
#include "app/app_globals.h"
#include "convert/video_item.h"
#include "mainwnd/main_dlg.h"
#include "mainwnd/output_choice.h"

#include <QDir>
#include <QFontMetricsF>
#include <QStandardPaths>

namespace kiv {
namespace {

// The format menu opens upwards over its button: its top sits this far
// above the button's bottom edge (100 % and 200 %).
constexpr int kFormatMenuRise = 204;
constexpr int kFormatMenuRiseHighDpi = 408;

// The logged-out user area is this wide; logged in, the nickname's width
// plus the icon's.
constexpr int kLoggedOutWidth = 68;
constexpr int kNicknameIconWidth = 34;

}  // namespace

void CMainDlg::OpenFormatMenu() {
    CControlUI* button = FindControl(QStringLiteral("btn_menu_format"));
    if (!button) return;
    const QRect rc = button->GetPos();
    const int rise = CDPI::GetMainMonitorDPI() >= 168 ? kFormatMenuRiseHighDpi : kFormatMenuRise;
    const QPoint point = ClientToScreen(QPoint(rc.left(), rc.bottom() + 1 - rise));
    ShowPopupMenu(QStringLiteral("dlg_menu_format.xml"), &point, 1);
}

void CMainDlg::SelectOutputFormat(const QString& menuName) {
    const QString text = SelectFromMenuName(menuName, &formatIndex_, &resolutionIndex_);
    SetControlText(QStringLiteral("btn_menu_format"), text);
    const QString format = FormatName(formatIndex_);
    const QString preset = PresetResolution(resolutionIndex_);
    for (const auto& item : list_->items()) {
        if (CControlUI* label = ItemControl(*item, QStringLiteral("codec_type_new")))
            label->SetText(format);
        CControlUI* res = ItemControl(*item, QStringLiteral("video_resolution_new"));
        if (!res) continue;
        if (resolutionIndex_ == 0) {
            CControlUI* own = ItemControl(*item, QStringLiteral("video_resolution"));
            res->SetText(own ? own->GetText() : item->resolutionText);
        } else {
            res->SetText(preset);
        }
    }
}

void CMainDlg::InitOutputFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString base = AppPathJoin(documents, QStringLiteral("KivVideoConvert"));
    const QString folder = AppPathJoin(base, QStringLiteral("Convert"));
    // Failures show later, when a conversion cannot write.
    QDir().mkpath(folder);
    SetControlText(QStringLiteral("edit_output_path"), ReadOutputPath(folder));
}

void CMainDlg::ChooseOutputFolder() {
    const QString folder = desktop_->ChooseFolder(GetHWND());
    if (folder.isEmpty()) return;
    WriteOutputPath(folder);
    SetControlText(QStringLiteral("edit_output_path"), folder);
}

void CMainDlg::ToggleRename(VideoItem& item) {
    CControlUI* edit = ItemControl(item, QStringLiteral("edit_new_video_name"));
    if (!edit) return;
    if (edit->IsEnabled()) {
        edit->SetEnabled(false);
    } else {
        edit->SetEnabled(true);
        edit->SetFocus();
    }
}

void CMainDlg::OnEditKillFocus(CControlUI* edit) {
    VideoItem* item = ItemOfControl(edit);
    if (!edit || !item) return;
    if (edit->IsEnabled()) edit->SetEnabled(false);
    // Taken as typed: a clash with an existing file is asked about when the
    // conversion starts.
    item->newName = edit->GetText();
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
    const QString text = CAppGlobals::Instance().nickName();
    if (nickname) {
        nickname->SetText(text);
        auto* label = dynamic_cast<CLabelUI*>(nickname);
        const QFontMetricsF metrics(label ? label->TextFont() : QFont());
        const int width = CDPI::Unscale(static_cast<int>(metrics.horizontalAdvance(text)));
        if (area) area->SetFixedWidth(width + kNicknameIconWidth);
    }
    SelectTab(1, QStringLiteral("tabUser"), false);
}

void CMainDlg::OpenLoginDialog() {
    if (options_.openLoginDialog) options_.openLoginDialog(*this);
    if (!CAppGlobals::Instance().account().isEmpty()) ShowUserState(true);
}

void CMainDlg::Logout() {
    CAppGlobals::Instance().Logout();
    ShowUserState(false);
}

}  // namespace kiv
