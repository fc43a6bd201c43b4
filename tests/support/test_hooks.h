#pragma once
// Tests that drive the program through its test hooks skip in a build
// without them (a package build); tools/test.sh always builds them in.

#include <gtest/gtest.h>

#if defined(KIV_TEST_HOOKS)
#define KIV_REQUIRE_TEST_HOOKS() static_cast<void>(0)
#else
#define KIV_REQUIRE_TEST_HOOKS() GTEST_SKIP() << "built without KIV_TEST_HOOKS"
#endif
