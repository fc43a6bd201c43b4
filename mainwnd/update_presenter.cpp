#include "mainwnd/update_presenter.h"

#include "base/report_target.h"
#include "base/text_table.h"
#include "ui/message_dlg.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace kiv {
namespace {

// The balloon's limits: tip, title and text are cut to these lengths.
constexpr int kBalloonTipChars = 127;
constexpr int kBalloonTitleChars = 63;
constexpr int kBalloonTextChars = 255;
constexpr int kBalloonTimeoutMs = 1000;
constexpr char kTextDownloading[] = "DownloadingUpdate";
constexpr char kTextProductName[] = "ProductName";

QIcon ProgramIcon(const QWidget* owner) {
    QIcon icon = owner ? owner->window()->windowIcon() : QApplication::windowIcon();
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    return icon;
}

}  // namespace

UpdatePresenter::UpdatePresenter(QWidget* owner) : owner_(owner), target_(ReportTarget::Create()) {}

UpdatePresenter::~UpdatePresenter() { target_->Detach(); }

void UpdatePresenter::Tell(const QString& key, bool warning) {
    ShowMessage(owner_, key, warning ? kMessageKindWarning : kMessageKindInfo, false);
}

bool UpdatePresenter::AskToInstall() {
    return ShowMessage(owner_, kMsgHasUpdate, kMessageKindInfo, true) == IDYES;
}

void UpdatePresenter::ShowDownloading() {
    // Nothing is shown for a window that is gone.
    if (!owner_) return;
    const QString title = GetText(kTextDownloading);
    notice_.Show(ProgramIcon(owner_), title.left(kBalloonTipChars), title.left(kBalloonTitleChars),
                 GetText(kTextProductName).left(kBalloonTextChars), kBalloonTimeoutMs);
}

void UpdatePresenter::HideDownloading() { notice_.Hide(); }

}  // namespace kiv
