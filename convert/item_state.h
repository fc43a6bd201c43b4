#pragma once
// The state of a listed video and the one table that says which of its row's
// controls shows in each state. The item keeps its state; the view only
// draws what VisibilityOf says.

#include <QString>

#include <array>

namespace kiv {

enum class ItemState {
    Waiting,        // listed, never started
    Starting,       // started by "btn_transform", no progress yet
    Restarting,     // started from its row ("btn_re_recode"), no progress yet
    Converting,     // progress reported
    Stopping,       // stopped by the user after progress; the converter is ending
    StoppingEarly,  // stopped before any progress; the converter is ending
    Succeeded,
    Failed,
    Stopped,  // the stop has finished
};

enum class ItemEvent {
    Transform,  // started by "btn_transform"
    ReRecode,   // started by "btn_re_recode"
    Progress,   // a progress report, first or later
    Success,
    Failure,
    Stop,     // the user stopped it
    Stopped,  // its converter ended after the stop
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
    kReason,       // the line that tells why it failed or that it stopped
    kTargetFacts,  // the target's format and size, in that line's place
    kItemControlCount
};

// Control names in the item's layout, indexed by ItemControl.
const std::array<QString, kItemControlCount>& ItemControlNames();

// Visibility of the table's controls, indexed by ItemControl.
using ItemVisibility = std::array<bool, kItemControlCount>;

ItemVisibility VisibilityOf(ItemState state);

// The state after the event; an event that does not apply leaves it.
ItemState NextState(ItemState state, ItemEvent event);

}  // namespace kiv
