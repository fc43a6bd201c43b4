// The diagnostic lines that guarded work leaves.

#include "app/crash_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The expected lines show that File keeps only what follows the last '/' or '\', that a name
// without separators passes through unchanged, and that code and address are printed as lowercase
// hex without a 0x prefix.
TEST(CrashGuard, LinesNameTheFileWithoutFolders) {
    EXPECT_EQ(kiv::GuardedFaultLine("/work/main/update/update.cpp", 332,
                                    kiv::CSEHException{0xc0000005u, 0x4012abu}),
              "Type=1 File=update.cpp Line=332 ExceptCode=c0000005 Address=4012ab");
    EXPECT_EQ(kiv::GuardedOtherLine("C:\\src\\update.cpp", 333), "Type=5 File=update.cpp Line=333");
    EXPECT_EQ(kiv::GuardedOtherLine("update", 485), "Type=5 File=update Line=485");
}

// With two line numbers, RunGuarded reports a CSEHException under the first (Type=1 with code and
// address) and any other throw, even a plain int, under the second (Type=5). A body that returns
// gives true and leaves no Type= text at all.
TEST(CrashGuard, RunGuardedCatchesAndReportsWhichKind) {
    struct Case {
        const char* name;
        void (*body)();
        bool completes;
        const char* line;  // expected diagnostic, empty when none
    };
    const Case cases[] = {
        {"ok", [] {}, true, ""},
        {"fault",
         [] {
             throw kiv::CSEHException{0xb, 0x1234};
         },
         false, "Type=1 File=update.cpp Line=332 ExceptCode=b Address=1234"},
        {"other", [] { throw std::runtime_error("x"); }, false, "Type=5 File=update.cpp Line=333"},
        {"int", [] { throw 1; }, false, "Type=5 File=update.cpp Line=333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const bool done = kiv::RunGuarded("src/update/update.cpp", 332, 333, c.body);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(done, c.completes);
        // An empty expected line means no diagnostic may appear, so the check is for the absence
        // of any Type= text rather than for a particular line.
        if (*c.line)
            EXPECT_NE(err.find(c.line), std::string::npos) << err;
        else
            EXPECT_EQ(err.find("Type="), std::string::npos) << err;
    }
    testing::internal::CaptureStderr();
    // The overload with a single line number reports even a CSEHException as Type=5 at that line,
    // so it does not tell the two kinds apart.
    EXPECT_FALSE(kiv::RunGuarded("update.cpp", 485, [] { throw kiv::CSEHException{}; }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Type=5 File=update.cpp Line=485"),
              std::string::npos);
}

}  // namespace
