// Reservations of output paths within one process and across two.
#include "convert/output_lock.h"

#include "second_process.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(OutputReservationTest, OneHolderPerPathWithinAProcess) {
    kivtest::TempHome home;
    const QString output = QDir(home.path()).filePath("clip.mp4");
    const QString lockFile = QDir(home.path()).filePath(".clip.mp4.lock");
    EXPECT_EQ(kiv::OutputReservation::LockPathFor(output), lockFile);

    kiv::OutputReservation first, second, other;
    ASSERT_TRUE(first.TryReserve(output));
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(QFileInfo::exists(lockFile));
    EXPECT_FALSE(second.TryReserve(output));
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(other.TryReserve(QDir(home.path()).filePath("clip.mkv")));

    first.Release();
    EXPECT_FALSE(first.held());
    EXPECT_FALSE(QFileInfo::exists(lockFile));
    ASSERT_TRUE(second.TryReserve(output));

    // A moved reservation still holds; its end releases.
    {
        kiv::OutputReservation moved = std::move(second);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(moved.held());
        EXPECT_FALSE(first.TryReserve(output));
    }
    EXPECT_FALSE(QFileInfo::exists(lockFile));
    EXPECT_TRUE(first.TryReserve(output));
}

TEST(OutputReservationTest, AnotherProcessHoldsUntilItDies) {
    kivtest::TempHome home;
    const QString output = QDir(home.path()).filePath("shared.mkv");
    kiv::OutputReservation mine;
    {
        kivtest::SecondProcess holder({"reserve", output},
                                      QDir(home.path()).filePath("holder.txt"));
        ASSERT_TRUE(holder.started());
        ASSERT_TRUE(holder.WaitForOutput("held")) << holder.output().toStdString();
        EXPECT_FALSE(mine.TryReserve(output));

        // And the other way round: a second process finds it busy.
        kivtest::SecondProcess refused({"reserve", output},
                                       QDir(home.path()).filePath("refused.txt"));
        ASSERT_TRUE(refused.started());
        EXPECT_EQ(refused.Wait(), 1);
        EXPECT_EQ(refused.output(), "busy\n");

        holder.Kill();
        EXPECT_EQ(holder.Wait(), -1);
    }
    // The killed holder could not remove its lock file; the lock went with it.
    EXPECT_TRUE(QFileInfo::exists(kiv::OutputReservation::LockPathFor(output)));
    EXPECT_TRUE(mine.TryReserve(output));
}

// Reserving and releasing in a tight loop from several threads: a
// reservation of a lock file that was just unlinked must not count.
TEST(OutputReservationTest, NeverTwoHoldersWhileOthersRelease) {
    kivtest::TempHome home;
    const QString output = QDir(home.path()).filePath("busy.mp4");
    std::atomic<int> holders{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                kiv::OutputReservation r;
                if (!r.TryReserve(output)) continue;
                if (holders.fetch_add(1) != 0) overlaps.fetch_add(1);
                wins.fetch_add(1);
                // Held a moment, so that a second holder would be seen.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                holders.fetch_sub(1);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GT(wins.load(), 0);
    EXPECT_FALSE(QFileInfo::exists(kiv::OutputReservation::LockPathFor(output)));
}

}  // namespace
