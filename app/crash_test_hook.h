#pragma once
// TEST HOOK, not a feature: lets the test suite crash a copy of the program
// on purpose to check the crash filter end to end. Does nothing unless the
// variable is set, and nothing at all in a build without KIV_TEST_HOOKS.

namespace kiv {

// KIV_TEST_CRASH=main-null | worker-null | abort | in-handler | in-handler-stall
inline constexpr char kCrashTestEnv[] = "KIV_TEST_CRASH";

// Call right after InstallCrashFilter(). Crashes as the variable asks;
// returns at once when it is unset or unknown.
void RunCrashTestHook();

// The faulting store itself (a null write).
void CrashTestWriteThroughNull();

}  // namespace kiv
