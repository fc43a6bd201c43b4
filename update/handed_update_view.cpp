#include "update/handed_update_view.h"

#include "base/report_target.h"

#include <atomic>

namespace kiv {

// The functions own copies of what they use: a wait that ends early leaves
// them running on the window thread after this frame is gone.

void HandedUpdateView::Tell(const QString& key, bool warning) {
    if (!target_ || !view_) return;
    target_->Hand(stop_, [view = view_, key, warning] { view->Tell(key, warning); });
}

bool HandedUpdateView::AskToInstall(const QString& version, const QString& notes) {
    if (!target_ || !view_) return false;
    auto yes = std::make_shared<std::atomic<bool>>(false);
    const bool answered = target_->Hand(
        stop_, [view = view_, yes, version, notes] { *yes = view->AskToInstall(version, notes); });
    return answered && *yes;
}

void HandedUpdateView::ShowDownloading(int percent) {
    if (!target_ || !view_) return;
    target_->Hand(stop_, [view = view_, percent] { view->ShowDownloading(percent); });
}

void HandedUpdateView::ShowDownloadEnd(const QString& textKey, bool failed) {
    if (!target_ || !view_) return;
    target_->Hand(stop_,
                  [view = view_, textKey, failed] { view->ShowDownloadEnd(textKey, failed); });
}

void HandedUpdateView::HideDownloading() {
    if (!target_ || !view_) return;
    target_->Hand(stop_, [view = view_] { view->HideDownloading(); });
}

}  // namespace kiv
