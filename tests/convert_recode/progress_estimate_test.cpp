// Time left and speed from the converter's progress: when an estimate
// shows, what it says, and the batch line over several runs.

#include "convert/progress_estimate.h"

#include "convert/progress_reader.h"
#include "job_harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kiv::RunProgress;

constexpr std::int64_t kSecond = 1000000;

// The texts the program ships.
class ProgressEstimate : public ::testing::Test {
protected:
    void SetUp() override { kivtest::EnsureCoreApp(); }
};

TEST_F(ProgressEstimate, TimeLeftOnceAFewSecondsAreWritten) {
    struct Case {
        RunProgress run;
        std::int64_t secondsLeft;
        const char* text;
    } cases[] = {
        // Too little written, or no speed yet: no estimate.
        {{600 * kSecond, 2 * kSecond, 2000}, -1, ""},
        {{600 * kSecond, 60 * kSecond, 0}, -1, ""},
        // 540 s of output left at 2.4× is 225 s of waiting.
        {{600 * kSecond, 60 * kSecond, 2400}, 225, "剩余 00:03:45 · 2.4×"},
        // Slower than real time: two decimals.
        {{100 * kSecond, 10 * kSecond, 500}, 180, "剩余 00:03:00 · 0.50×"},
        // A part of a second still counts as one.
        {{10 * kSecond + 1, 10 * kSecond, 1000}, 1, "剩余 00:00:01 · 1.0×"},
        // Past the end of the source's stated length: nothing left.
        {{10 * kSecond, 12 * kSecond, 1000}, 0, "剩余 00:00:00 · 1.0×"},
        // Longer than a day: hours go on.
        {{200 * 3600 * kSecond, 10 * kSecond, 5000}, 143998, "剩余 39:59:58 · 5.0×"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kiv::SecondsLeft(c.run), c.secondsLeft);
        EXPECT_EQ(kiv::RunProgressText(c.run), QString::fromUtf8(c.text));
    }
}

TEST_F(ProgressEstimate, BatchLineWaitsForTheSlowestRun) {
    EXPECT_EQ(kiv::BatchProgressText({}), QString());
    const RunProgress fast{100 * kSecond, 50 * kSecond, 5000};  // 10 s left
    const RunProgress slow{100 * kSecond, 10 * kSecond, 1000};  // 90 s left
    const RunProgress fresh{100 * kSecond, 1 * kSecond, 0};     // no estimate yet
    EXPECT_EQ(kiv::BatchProgressText({fast, slow}),
              QString::fromUtf8("总进度 30% · 剩余 00:01:30"));
    // Until every run has an estimate, only the share of output written.
    EXPECT_EQ(kiv::BatchProgressText({fast, fresh}), QString::fromUtf8("总进度 25%"));
}

TEST(ProgressSpeed, TheReaderKeepsTheConverterSpeed) {
    struct Case {
        const char* text;
        std::int64_t thousandths;
    } cases[] = {{"2.41x", 2410}, {" 0.987x", 987}, {"12x", 12000},
                 {"N/A", 0},      {"", 0},          {"1.23456x", 1234}};
    for (const Case& c : cases)
        EXPECT_EQ(kiv::ParseSpeedThousandths(c.text, std::strlen(c.text)), c.thousandths) << c.text;
}

}  // namespace
