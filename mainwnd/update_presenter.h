#pragma once
// The main window's side of the update checker: the messages, the question
// with the version and its notes, and the download notice, shown on the
// window thread when the worker hands them over. Lives as long as the
// window; once it is gone nothing more arrives.

#include "mainwnd/desktop_notice.h"
#include "update/update_view.h"

#include <QPointer>
#include <QSize>

#include <memory>

class QWidget;

namespace kiv {

class ReportTarget;

// The update question's dialog: larger than a plain message, so that the
// notes' few lines fit beside the mark (96-DPI units).
inline constexpr QSize kUpdateQuestionSize(460, 330);

class UpdatePresenter : public UpdateView {
public:
    // On the window thread; owner is the parent of the messages, bus where
    // the desktop's notification service is looked for.
    explicit UpdatePresenter(QWidget* owner, QDBusConnection bus = QDBusConnection::sessionBus());
    ~UpdatePresenter() override;

    std::shared_ptr<ReportTarget> target() const { return target_; }

    void Tell(const QString& key, bool warning) override;
    bool AskToInstall(const QString& version, const QString& notes) override;
    void ShowDownloading(int percent) override;
    void ShowDownloadEnd(const QString& textKey, bool failed) override;
    void HideDownloading() override;

    // The question's text: the table's sentence with the version, then the
    // notes, cut to fit.
    static QString QuestionText(const QString& version, const QString& notes);

private:
    void Notice(const QIcon& icon, const QString& title, int timeoutMs);

    QPointer<QWidget> owner_;
    std::shared_ptr<ReportTarget> target_;
    DesktopNotice notice_;
};

}  // namespace kiv
