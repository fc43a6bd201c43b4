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

}  // namespace
