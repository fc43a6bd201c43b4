// The item's visibility table, event by event.

#include "convert/item_state.h"

#include <gtest/gtest.h>

namespace {

using kiv::ApplyItemEvent;
using kiv::ItemEvent;
using kiv::ItemVisibility;

// Order: re_recode, del, stop, progress, success, fail, open_folder.
constexpr ItemVisibility kAdded{true, true, false, false, false, false, false};

TEST(ItemState, NamesFollowTheLayout) {
    const auto& n = kiv::ItemControlNames();
    EXPECT_EQ(n[kiv::kReRecode], "btn_re_recode");
    EXPECT_EQ(n[kiv::kDelete], "btn_del_video");
    EXPECT_EQ(n[kiv::kStop], "btn_stop_recode");
    EXPECT_EQ(n[kiv::kProgress], "pic_recode_progress");
    EXPECT_EQ(n[kiv::kSuccess], "recode_success");
    EXPECT_EQ(n[kiv::kFail], "btn_recode_fail");
    EXPECT_EQ(n[kiv::kOpenFolder], "btn_open_video_folder");
}

TEST(ItemState, EachEventFromEveryControlShownAndHidden) {
    constexpr ItemVisibility allOn{true, true, true, true, true, true, true};
    constexpr ItemVisibility allOff{};
    struct Case {
        ItemEvent event;
        ItemVisibility fromOn, fromOff;
    } cases[] = {
        {ItemEvent::Added, kAdded, kAdded},
        {ItemEvent::Transform,
         {true, false, true, true, false, false, false},
         {false, false, true, false, false, false, false}},
        {ItemEvent::ReRecode, {true, true, true, true, true, false, true}, allOff},
        // Delete was shown: it goes and stop comes. Delete hidden: stop is left as it was.
        {ItemEvent::Progress,
         {false, false, true, true, true, true, true},
         {false, false, false, true, false, false, false}},
        {ItemEvent::Success,
         {true, true, false, false, true, true, true},
         {false, true, false, false, true, false, true}},
        // A failed item shows no progress ring beside its failure mark.
        {ItemEvent::Failure,
         {true, true, false, false, true, true, false},
         {true, true, false, false, false, true, false}},
        {ItemEvent::Stopped,
         {true, true, false, false, true, true, true},
         {true, true, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyItemEvent(c.event, allOn), c.fromOn) << static_cast<int>(c.event);
        EXPECT_EQ(ApplyItemEvent(c.event, allOff), c.fromOff) << static_cast<int>(c.event);
    }
}

TEST(ItemState, AConversionRunsThroughItsStates) {
    ItemVisibility v = ApplyItemEvent(ItemEvent::Added, {});
    EXPECT_EQ(v, kAdded);
    v = ApplyItemEvent(ItemEvent::ReRecode, v);  // started from the row: delete stays
    v = ApplyItemEvent(ItemEvent::Progress, v);
    EXPECT_EQ(v, (ItemVisibility{false, false, true, true, false, false, false}));
    v = ApplyItemEvent(ItemEvent::Progress, v);  // later reports change nothing more
    EXPECT_EQ(v, (ItemVisibility{false, false, true, true, false, false, false}));
    v = ApplyItemEvent(ItemEvent::Failure, v);
    EXPECT_EQ(v, (ItemVisibility{true, true, false, false, false, true, false}));
    v = ApplyItemEvent(ItemEvent::ReRecode, v);
    EXPECT_FALSE(v[kiv::kFail]);
    v = ApplyItemEvent(ItemEvent::Progress, v);
    v = ApplyItemEvent(ItemEvent::Success, v);
    EXPECT_EQ(v, (ItemVisibility{false, true, false, false, true, false, true}));
}

}  // namespace
