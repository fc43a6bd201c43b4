#include "base/report_target.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace kiv {
namespace {

class ReportTargetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "base_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
    }

    // Runs the receiver's event loop until done() or about five seconds passed.
    template <class Done>
    static bool PumpUntil(Done done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    static QCoreApplication* app_;
};

QCoreApplication* ReportTargetTest::app_ = nullptr;

TEST_F(ReportTargetTest, HandRunsOnTheReceiversThreadInOrderAndReturnsAfterward) {
    auto target = ReportTarget::Create();
    QThread* const receiver = QThread::currentThread();
    std::vector<int> seen;  // written on the receiver's thread only
    std::atomic<bool> wrongThread{false};
    std::atomic<int> handed{0};
    std::vector<std::size_t> sizeAfterHand;  // worker's view after each Hand
    std::thread worker([&] {
        std::stop_source never;
        for (int i = 0; i < 20; ++i) {
            const bool ok = target->Hand(never.get_token(), [&, i] {
                if (QThread::currentThread() != receiver) wrongThread = true;
                seen.push_back(i);
            });
            if (ok) sizeAfterHand.push_back(seen.size());
            ++handed;
        }
    });
    ASSERT_TRUE(PumpUntil([&] { return handed.load() == 20; }));
    worker.join();
    EXPECT_FALSE(wrongThread);
    ASSERT_EQ(seen.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[i], i);
    // Returning means the function has run: the worker saw each one's effect.
    ASSERT_EQ(sizeAfterHand.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(sizeAfterHand[i], i + 1);
    // On the receiver's own thread it runs at once.
    EXPECT_TRUE(target->Hand({}, [&] { seen.push_back(99); }));
    EXPECT_EQ(seen.back(), 99);
}

TEST_F(ReportTargetTest, AStoppedWorkerStopsWaitingAndItsFunctionNeverRuns) {
    auto target = ReportTarget::Create();
    std::atomic<bool> ran{false};
    std::stop_source stop;
    // The receiver is busy (no events handled) while the worker waits.
    auto result = std::async(std::launch::async,
                             [&] { return target->Hand(stop.get_token(), [&] { ran = true; }); });
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    stop.request_stop();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(result.get());
    PumpUntil([] { return false; });  // the queued delivery arrives now: dropped
    EXPECT_FALSE(ran);
    // A stop requested before the call: nothing is queued, no wait.
    EXPECT_FALSE(target->Hand(stop.get_token(), [&] { ran = true; }));
    PumpUntil([] { return false; });
    EXPECT_FALSE(ran);
}

// A stop asked for on the receiver's thread (the window stopping a job)
// while the report is already queued: the receiver usually reaches the event
// before the worker wakes up, and the report must still not run.
TEST_F(ReportTargetTest, AStopOnTheReceiversThreadDropsAReportAlreadyQueued) {
    auto target = ReportTarget::Create();
    int ranAfterStop = 0;
    for (int round = 0; round < 200; ++round) {
        std::stop_source stop;
        std::atomic<bool> handing{false};
        bool ran = false;
        std::thread worker([&] {
            handing = true;
            target->Hand(stop.get_token(), [&] { ran = true; });
        });
        while (!handing) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the event is queued
        stop.request_stop();
        QCoreApplication::processEvents();
        worker.join();
        QCoreApplication::processEvents();
        if (ran) ++ranAfterStop;
    }
    EXPECT_EQ(ranAfterStop, 0);
}

TEST_F(ReportTargetTest, DetachFreesWaitersAndDropsWhatIsQueued) {
    auto target = ReportTarget::Create();
    std::atomic<int> ran{0};
    target->Post([&] { ++ran; });  // queued before the detach
    std::stop_source never;
    auto result = std::async(std::launch::async,
                             [&] { return target->Hand(never.get_token(), [&] { ++ran; }); });
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    target->Detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(result.get());
    target->Post([&] { ++ran; });
    EXPECT_FALSE(target->Hand(never.get_token(), [&] { ++ran; }));
    PumpUntil([] { return false; });
    EXPECT_EQ(ran.load(), 0);
    EXPECT_TRUE(target->detached());
}

TEST_F(ReportTargetTest, AWorkerMayHoldTheLastReferenceAndADetachFromInsideAFunctionEndsTheWait) {
    auto target = ReportTarget::Create();
    std::weak_ptr<ReportTarget> weak = target;
    std::stop_source never;
    // The receiver closes while handling: the worker does not wait for more.
    auto result = std::async(std::launch::async, [t = target, &never]() mutable {
        const bool ok = t->Hand(never.get_token(), [&t] { t->Detach(); });
        const bool after = t->Hand(never.get_token(), [] {});
        t.reset();  // the worker lets go last
        return std::pair(ok, after);
    });
    target.reset();
    ASSERT_TRUE(PumpUntil([&] {
        return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
    const auto [ok, after] = result.get();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(after);
    PumpUntil([] { return false; });  // the relay is freed on this thread
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace kiv
