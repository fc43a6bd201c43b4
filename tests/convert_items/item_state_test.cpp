// The item's states, what each shows and how events move between them.

#include "convert/item_state.h"

#include <gtest/gtest.h>

namespace {

using kiv::ItemEvent;
using kiv::ItemState;
using kiv::ItemVisibility;
using kiv::NextState;
using kiv::VisibilityOf;

TEST(ItemState, NamesFollowTheLayout) {
    const auto& n = kiv::ItemControlNames();
    EXPECT_EQ(n[kiv::kReRecode], "btn_re_recode");
    EXPECT_EQ(n[kiv::kDelete], "btn_del_video");
    EXPECT_EQ(n[kiv::kStop], "btn_stop_recode");
    EXPECT_EQ(n[kiv::kProgress], "pic_recode_progress");
    EXPECT_EQ(n[kiv::kSuccess], "recode_success");
    EXPECT_EQ(n[kiv::kFail], "btn_recode_fail");
    EXPECT_EQ(n[kiv::kOpenFolder], "btn_open_video_folder");
    EXPECT_EQ(n[kiv::kReason], "recode_reason");
    EXPECT_EQ(n[kiv::kTargetFacts], "target_facts");
}

// Order: re_recode, del, stop, progress, success, fail, open_folder,
// reason line, target facts (in the reason line's place).
TEST(ItemState, EachStateShowsItsControls) {
    const struct {
        ItemState state;
        ItemVisibility shown;
    } cases[] = {
        {ItemState::Waiting, {1, 1, 0, 0, 0, 0, 0, 0, 1}},
        {ItemState::Starting, {1, 0, 1, 0, 0, 0, 0, 0, 1}},
        // Started from its row: delete stays until the first progress.
        {ItemState::Restarting, {1, 1, 0, 0, 0, 0, 0, 0, 1}},
        {ItemState::Converting, {0, 0, 1, 1, 0, 0, 0, 0, 1}},
        // While the converter ends nothing can be started or stopped.
        {ItemState::Stopping, {0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {ItemState::StoppingEarly, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {ItemState::Succeeded, {0, 1, 0, 0, 1, 0, 1, 0, 1}},
        // A failed item shows no progress ring beside its failure mark.
        {ItemState::Failed, {1, 1, 0, 0, 0, 1, 0, 1, 0}},
        // A stopped item says so instead of silently looking new.
        {ItemState::Stopped, {1, 1, 0, 0, 0, 0, 0, 1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisibilityOf(c.state), c.shown) << static_cast<int>(c.state);
}

TEST(ItemState, EventsMoveBetweenStates) {
    const struct {
        ItemState from;
        ItemEvent event;
        ItemState to;
    } cases[] = {
        {ItemState::Waiting, ItemEvent::Transform, ItemState::Starting},
        {ItemState::Succeeded, ItemEvent::Transform, ItemState::Starting},
        {ItemState::Stopped, ItemEvent::Transform, ItemState::Starting},
        {ItemState::Failed, ItemEvent::ReRecode, ItemState::Restarting},
        {ItemState::Stopped, ItemEvent::ReRecode, ItemState::Restarting},
        {ItemState::Starting, ItemEvent::ReRecode, ItemState::Starting},
        {ItemState::Starting, ItemEvent::Progress, ItemState::Converting},
        {ItemState::Restarting, ItemEvent::Progress, ItemState::Converting},
        {ItemState::Converting, ItemEvent::Progress, ItemState::Converting},
        // A report that crossed a stop changes nothing.
        {ItemState::Stopping, ItemEvent::Progress, ItemState::Stopping},
        {ItemState::Stopped, ItemEvent::Progress, ItemState::Stopped},
        {ItemState::Converting, ItemEvent::Success, ItemState::Succeeded},
        {ItemState::Starting, ItemEvent::Failure, ItemState::Failed},
        {ItemState::Converting, ItemEvent::Stop, ItemState::Stopping},
        {ItemState::Starting, ItemEvent::Stop, ItemState::StoppingEarly},
        {ItemState::Restarting, ItemEvent::Stop, ItemState::StoppingEarly},
        {ItemState::Succeeded, ItemEvent::Stop, ItemState::Succeeded},
        {ItemState::Stopping, ItemEvent::Stopped, ItemState::Stopped},
        {ItemState::StoppingEarly, ItemEvent::Stopped, ItemState::Stopped},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextState(c.from, c.event), c.to)
            << static_cast<int>(c.from) << " + " << static_cast<int>(c.event);
}

// Every state that shows a button can take what that button starts, and
// every state that shows nothing to start or stop is one a report ends.
TEST(ItemState, ShownButtonsMatchTheEventsTheyCause) {
    for (int s = 0; s <= static_cast<int>(ItemState::Stopped); ++s) {
        const auto state = static_cast<ItemState>(s);
        const ItemVisibility v = VisibilityOf(state);
        if (v[kiv::kStop]) {
            EXPECT_NE(NextState(state, ItemEvent::Stop), state) << s;
        }
        if (v[kiv::kReRecode]) {
            const ItemState next = NextState(state, ItemEvent::ReRecode);
            EXPECT_FALSE(VisibilityOf(next)[kiv::kFail]) << s;
        }
        EXPECT_FALSE(v[kiv::kStop] && v[kiv::kDelete]) << "stop and delete together: " << s;
        EXPECT_FALSE(v[kiv::kSuccess] && v[kiv::kFail]) << s;
    }
}

}  // namespace
