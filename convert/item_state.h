#pragma once
// The one place that says which of an item's controls shows after which
// event. An item keeps no state field of its own: its state is the
// visibility of these controls, and every change goes through ApplyItemEvent.

#include <QString>

#include <array>

namespace kiv {

enum class ItemEvent {
    Added,      // the video was added to the list
    Transform,  // started by "btn_transform"
    ReRecode,   // started by "btn_re_recode"
    Progress,   // a progress report, first or later
    Success,
    Failure,
    Stopped,  // stopped by the user
};

// The controls of the table, in this order.
enum ItemControl {
    kReRecode,
    kDelete,
    kStop,
    kProgress,
    kSuccess,
    kFail,
    kOpenFolder,
    kItemControlCount
};

// Control names in the item's layout, indexed by ItemControl.
const std::array<QString, kItemControlCount>& ItemControlNames();

// Visibility of the table's controls, indexed by ItemControl.
using ItemVisibility = std::array<bool, kItemControlCount>;

// The visibility after the event; controls the event leaves alone keep theirs.
ItemVisibility ApplyItemEvent(ItemEvent event, ItemVisibility current);

}  // namespace kiv
