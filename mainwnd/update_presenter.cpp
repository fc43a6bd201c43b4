#include "mainwnd/update_presenter.h"

#include "base/report_target.h"
#include "base/text_table.h"
#include "ui/message_dlg.h"
#include "update/release_notes.h"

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
// The last word stays long enough to be read.
constexpr int kEndTimeoutMs = 8000;
constexpr char kTextDownloadingProgress[] = "DownloadingUpdateProgress";
constexpr char kTextNotesHeading[] = "UpdateNotesHeading";
constexpr char kTextProductName[] = "ProductName";

QIcon ProgramIcon(const QWidget* owner) {
    QIcon icon = owner ? owner->window()->windowIcon() : QApplication::windowIcon();
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    return icon;
}

}  // namespace

UpdatePresenter::UpdatePresenter(QWidget* owner, QDBusConnection bus)
    : owner_(owner), target_(ReportTarget::Create()), notice_(std::move(bus)) {}

UpdatePresenter::~UpdatePresenter() { target_->Detach(); }

void UpdatePresenter::Tell(const QString& key, bool warning) {
    ShowMessage(owner_, key, warning ? kMessageKindWarning : kMessageKindInfo, false);
}

QString UpdatePresenter::QuestionText(const QString& version, const QString& notes) {
    QString format;
    LookupText(QString::fromLatin1(kMessageSection), QString::fromLatin1(kMsgHasUpdateVersion),
               QString(), &format, kTextBufferChars);
    // A table without the new sentence still asks its old question.
    if (format.isEmpty())
        LookupText(QString::fromLatin1(kMessageSection), QString::fromLatin1(kMsgHasUpdate),
                   QString(), &format, kTextBufferChars);
    return UpdateQuestionText(format, version, GetText(kTextNotesHeading), notes);
}

bool UpdatePresenter::AskToInstall(const QString& version, const QString& notes) {
    return ShowMessageText(owner_, QuestionText(version, notes), kMessageKindInfo, true,
                           kUpdateQuestionSize) == IDYES;
}

void UpdatePresenter::Notice(const QIcon& icon, const QString& title, int timeoutMs) {
    notice_.Show(icon, title.left(kBalloonTipChars), title.left(kBalloonTitleChars),
                 GetText(kTextProductName).left(kBalloonTextChars), timeoutMs);
}

void UpdatePresenter::ShowDownloading(int percent) {
    // Nothing is shown for a window that is gone.
    if (!owner_) return;
    Notice(ProgramIcon(owner_), GetText(kTextDownloadingProgress).arg(percent), kBalloonTimeoutMs);
}

void UpdatePresenter::ShowDownloadEnd(const QString& textKey, bool failed) {
    if (!owner_) return;
    Notice(failed ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)
                  : ProgramIcon(owner_),
           GetText(textKey), kEndTimeoutMs);
}

void UpdatePresenter::HideDownloading() { notice_.Hide(); }

}  // namespace kiv
