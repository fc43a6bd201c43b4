// The update checker fixes the machine identifier when it is made, and
// statistics and account requests take it from there.

#include "base/value_store.h"
#include "tests/support/temp_home.h"
#include "update/update.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateIdentity, CUpdateHoldsTheStoredIdentifier) {
    kivtest::TempHome home;
    ASSERT_TRUE(kiv::ValueStore::User().WriteText("uid", "FEDCBA9876543210"));
    EXPECT_EQ(kiv::CUpdate::Instance().MachineCode(), "FEDCBA9876543210");
    // Fixed once: a later change of the stored value does not reach it.
    ASSERT_TRUE(kiv::ValueStore::User().WriteText("uid", "0000000000000000"));
    EXPECT_EQ(kiv::CUpdate::Instance().MachineCode(), "FEDCBA9876543210");
}

}  // namespace
