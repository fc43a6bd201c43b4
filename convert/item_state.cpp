#include "convert/item_state.h"

namespace kiv {
namespace {

constexpr int kStateCount = static_cast<int>(ItemState::Stopped) + 1;

// Rows: states, in ItemState order. Columns: btn_re_recode, btn_del_video,
// btn_stop_recode, pic_recode_progress, recode_success, btn_recode_fail,
// btn_open_video_folder, recode_reason, target_facts.
constexpr bool kLook[kStateCount][kItemControlCount] = {
    /* Waiting       */ {1, 1, 0, 0, 0, 0, 0, 0, 1},
    /* Starting      */ {1, 0, 1, 0, 0, 0, 0, 0, 1},
    /* Restarting    */ {1, 1, 0, 0, 0, 0, 0, 0, 1},
    /* Converting    */ {0, 0, 1, 1, 0, 0, 0, 0, 1},
    /* Stopping      */ {0, 0, 0, 1, 0, 0, 0, 0, 1},
    /* StoppingEarly */ {0, 0, 0, 0, 0, 0, 0, 0, 1},
    /* Succeeded     */ {0, 1, 0, 0, 1, 0, 1, 0, 1},
    /* Failed        */ {1, 1, 0, 0, 0, 1, 0, 1, 0},
    /* Stopped       */ {1, 1, 0, 0, 0, 0, 0, 1, 0},
};

bool IsActive(ItemState s) {
    return s == ItemState::Starting || s == ItemState::Restarting || s == ItemState::Converting;
}

}  // namespace

const std::array<QString, kItemControlCount>& ItemControlNames() {
    static const std::array<QString, kItemControlCount> names{
        QStringLiteral("btn_re_recode"),         QStringLiteral("btn_del_video"),
        QStringLiteral("btn_stop_recode"),       QStringLiteral("pic_recode_progress"),
        QStringLiteral("recode_success"),        QStringLiteral("btn_recode_fail"),
        QStringLiteral("btn_open_video_folder"), QStringLiteral("recode_reason"),
        QStringLiteral("target_facts")};
    return names;
}

ItemVisibility VisibilityOf(ItemState state) {
    ItemVisibility v{};
    for (int c = 0; c < kItemControlCount; ++c) v[c] = kLook[static_cast<int>(state)][c];
    return v;
}

ItemState NextState(ItemState state, ItemEvent event) {
    switch (event) {
        case ItemEvent::Transform:
            return ItemState::Starting;
        case ItemEvent::ReRecode:
            // Started again before its first report, it keeps the look it had.
            return state == ItemState::Starting ? state : ItemState::Restarting;
        case ItemEvent::Progress:
            return IsActive(state) ? ItemState::Converting : state;
        case ItemEvent::Success:
            return ItemState::Succeeded;
        case ItemEvent::Failure:
            return ItemState::Failed;
        case ItemEvent::Stop:
            if (state == ItemState::Converting) return ItemState::Stopping;
            return IsActive(state) ? ItemState::StoppingEarly : state;
        case ItemEvent::Stopped:
            return ItemState::Stopped;
    }
    return state;
}

}  // namespace kiv
