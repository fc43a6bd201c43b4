// The read-back that decides whether a finished conversion is whole: real
// files in every output container, whole and cut short.

#include "convert/output_check.h"

#include "tests/support/clips.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(OutputCheck, WholeFilesPassAndCutFilesFail) {
    const QTemporaryDir tmp;
    constexpr std::int64_t kSource = 3000000;  // the clips last 3 s
    for (const char* ext : {"mp4", "mkv", "avi", "wmv", "flv", "mov"}) {
        SCOPED_TRACE(ext);
        const QString whole = tmp.filePath(QString("whole.") + ext);
        ASSERT_TRUE(kivtest::MakeClip(whole, kivtest::ClipSpec{3.0, 160, 120, 25, true, true, {}}));
        const std::int64_t got = kiv::ReadBackDuration(whole);
        EXPECT_NEAR(static_cast<double>(got), static_cast<double>(kSource), 200000.0);
        EXPECT_TRUE(kiv::OutputLooksComplete(whole, kSource));

        // The first half of the bytes, as a converter stopped by a full disk leaves them.
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QString cut = tmp.filePath(QString("cut.") + ext);
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() / 2));
        out.close();
        EXPECT_FALSE(kiv::OutputLooksComplete(cut, kSource));
    }
    EXPECT_EQ(kiv::ReadBackDuration(tmp.filePath("missing.mp4")), -1);
    EXPECT_FALSE(kiv::OutputLooksComplete(tmp.filePath("missing.mp4"), kSource));
}

// An output counts as short of its source only beyond the larger of two
// frames and 1 % of the stated duration.
TEST(OutputCheck, ShortOfSourceBeyondTwoFramesOrOnePercent) {
    constexpr std::int64_t kFrame = 40000;  // 25 frames a second
    const struct {
        std::int64_t got, source, shortBy;
    } cases[] = {
        {20000000, 20000000, 0},       {19800000, 20000000, 0}, {19799000, 20000000, 201000},
        {9960000, 20000000, 10040000}, {1920000, 2000000, 0},   {1919000, 2000000, 81000},
        {21000000, 20000000, 0},       {-1, 20000000, 0},       {1000000, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kiv::ShortOfSource(c.got, kFrame, c.source), c.shortBy)
            << c.got << " of " << c.source;
        EXPECT_EQ(kiv::ReachesWritten(c.got, kFrame, c.source), c.got >= 0 && c.shortBy == 0)
            << c.got << " of " << c.source;
    }
}

}  // namespace
