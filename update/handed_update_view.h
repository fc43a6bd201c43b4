#pragma once
// The update worker's side of the window's UpdateView: every call is handed
// to the window thread and waited for, so dialogs and the balloon are only
// ever made there. A stopped worker or a window that went away ends the
// wait; a question then counts as "No".

#include "update/update_view.h"

#include <memory>
#include <stop_token>

namespace kiv {

class ReportTarget;

class HandedUpdateView : public UpdateView {
public:
    // view lives on target's thread and is only used there; null target or
    // view: nothing is shown.
    HandedUpdateView(std::shared_ptr<ReportTarget> target, UpdateView* view, std::stop_token stop)
        : target_(std::move(target)), view_(view), stop_(std::move(stop)) {}

    void Tell(const QString& key, bool warning) override;
    bool AskToInstall(const QString& version, const QString& notes) override;
    void ShowDownloading(int percent) override;
    void ShowDownloadEnd(const QString& textKey, bool failed) override;
    void HideDownloading() override;

private:
    const std::shared_ptr<ReportTarget> target_;
    UpdateView* const view_;
    const std::stop_token stop_;
};

}  // namespace kiv
