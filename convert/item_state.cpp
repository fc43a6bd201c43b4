#include "convert/item_state.h"

namespace kiv {
namespace {

// What an event does to one control.
enum Cell : char {
    Keep,  // left as it was
    Show,
    Hide,
    HideIfShown,     // "btn_del_video" on progress
    ShowIfDelShown,  // "btn_stop_recode" on progress: only where delete was shown
};

constexpr int kEventCount = 7;

// Rows: controls; columns: Added, Transform, ReRecode, Progress, Success, Failure, Stopped.
constexpr Cell kTable[kItemControlCount][kEventCount] = {
    /* btn_re_recode         */ {Show, Keep, Keep, Hide, Keep, Show, Show},
    /* btn_del_video         */ {Show, Hide, Keep, HideIfShown, Show, Show, Show},
    /* btn_stop_recode       */ {Hide, Show, Keep, ShowIfDelShown, Hide, Hide, Hide},
    /* pic_recode_progress   */ {Hide, Keep, Keep, Show, Hide, Hide, Hide},
    /* recode_success        */ {Hide, Hide, Keep, Keep, Show, Keep, Keep},
    /* btn_recode_fail       */ {Hide, Hide, Hide, Keep, Keep, Show, Keep},
    /* btn_open_video_folder */ {Hide, Hide, Keep, Keep, Show, Hide, Keep},
};

}  // namespace

const std::array<QString, kItemControlCount>& ItemControlNames() {
    static const std::array<QString, kItemControlCount> names{
        QStringLiteral("btn_re_recode"),        QStringLiteral("btn_del_video"),
        QStringLiteral("btn_stop_recode"),      QStringLiteral("pic_recode_progress"),
        QStringLiteral("recode_success"),       QStringLiteral("btn_recode_fail"),
        QStringLiteral("btn_open_video_folder")};
    return names;
}

ItemVisibility ApplyItemEvent(ItemEvent event, ItemVisibility current) {
    const int column = static_cast<int>(event);
    const bool delWasShown = current[kDelete];
    ItemVisibility next = current;
    for (int c = 0; c < kItemControlCount; ++c) {
        switch (kTable[c][column]) {
            case Keep:
                break;
            case Show:
                next[c] = true;
                break;
            case Hide:
                next[c] = false;
                break;
            case HideIfShown:
                if (current[c]) next[c] = false;
                break;
            case ShowIfDelShown:
                if (delWasShown) next[c] = true;
                break;
        }
    }
    return next;
}

}  // namespace kiv
