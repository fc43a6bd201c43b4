#pragma once
// The main window's side of the update checker: the messages and the
// download notice, shown on the window thread when the worker hands them
// over. Lives as long as the window; once it is gone nothing more arrives.

#include "mainwnd/desktop_notice.h"
#include "update/update_view.h"

#include <QPointer>

#include <memory>

class QWidget;

namespace kiv {

class ReportTarget;

class UpdatePresenter : public UpdateView {
public:
    // On the window thread; owner is the parent of the messages.
    explicit UpdatePresenter(QWidget* owner);
    ~UpdatePresenter() override;

    std::shared_ptr<ReportTarget> target() const { return target_; }

    void Tell(const QString& key, bool warning) override;
    bool AskToInstall() override;
    void ShowDownloading() override;
    void HideDownloading() override;

private:
    QPointer<QWidget> owner_;
    std::shared_ptr<ReportTarget> target_;
    DesktopNotice notice_;
};

}  // namespace kiv
