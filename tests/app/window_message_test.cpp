/*
 * Checks kiv::MessagePort, which hands numbered messages to a kiv::MessageHandler: Send calls the
 * handler at once and returns its result, while Post queues the message for the Qt event loop.
 * Detach cuts the port from its handler, so later sends return 0 and queued posts are dropped. A
 * post may carry a shared_ptr record whose deleter runs whether the message is delivered or
 * dropped. Each test owns its QCoreApplication and drives delivery with pumpUntil.
 */
#include "ui/engine/window_message.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Marks every message handled and returns twice lParam, so a Send result of 42 proves the handler
// saw 21.
struct Recorder : kiv::MessageHandler {
    std::vector<std::pair<unsigned, kiv::LPARAM>> seen;
    std::thread::id thread;
    kiv::LRESULT HandleCustomMessage(unsigned msg, kiv::WPARAM, kiv::LPARAM lParam,
                                     bool& handled) override {
        seen.emplace_back(msg, lParam);
        thread = std::this_thread::get_id();
        handled = true;
        return lParam * 2;
    }
};

constexpr unsigned kWindowMessage = 0x0400 + 5;

int argc = 1;
char arg0[] = "app_tests";
char* argv[] = {arg0, nullptr};

// Processes events in 10 ms slices until done holds or 5 s pass; callers check afterwards, so a
// timeout shows as a failed check, not a hang.
void pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

TEST(MessagePort, SendIsHandledAtOncePostLaterAndADetachedPortDropsBoth) {
    QCoreApplication app(argc, argv);
    Recorder rec;
    auto port = kiv::MessagePort::Create(&rec);
    EXPECT_EQ(port->Send(kWindowMessage, 0, 21), 42);
    ASSERT_EQ(rec.seen.size(), 1u);
    port->Post(kWindowMessage, 0, 1);
    EXPECT_EQ(rec.seen.size(), 1u);  // posted: not yet
    pumpUntil([&] { return rec.seen.size() == 2; });
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[1].second, 1);
    port->Post(kWindowMessage, 0, 2);  // queued before the window goes
    port->Detach();
    // After Detach, Send returns 0 without calling the handler; the processEvents below gives the
    // queued post its chance, and the count staying at 2 shows it was dropped.
    EXPECT_EQ(port->Send(kWindowMessage, 0, 5), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.seen.size(), 2u);
}

// A message that owns its record frees it after the handler read it, and
// also when its window goes before it was delivered.
TEST(MessagePort, AnOwnedRecordIsFreedWhetherDeliveredOrDropped) {
    QCoreApplication app(argc, argv);
    struct Reader : kiv::MessageHandler {
        QString read;
        kiv::LRESULT HandleCustomMessage(unsigned, kiv::WPARAM wParam, kiv::LPARAM,
                                         bool& handled) override {
            read = *reinterpret_cast<const QString*>(wParam);
            handled = true;
            return 0;
        }
    };
    int freed = 0;
    auto record = [&](const char* text) {
        // The deleter counts frees, so the test sees each record released once, on delivery or
        // when the port goes.
        return std::shared_ptr<const void>(new QString(text), [&](const void* p) {
            delete static_cast<const QString*>(p);
            ++freed;
        });
    };
    Reader reader;
    {
        auto port = kiv::MessagePort::Create(&reader);
        port->Post(kiv::WM_MENU_CLICK, record("menu_about"));
        pumpUntil([&] { return !reader.read.isEmpty(); });
        EXPECT_EQ(reader.read, QStringLiteral("menu_about"));
        EXPECT_EQ(freed, 1);
        // The window is destroyed with the click still queued.
        port->Post(kiv::WM_MENU_CLICK, record("menu_logout"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(reader.read, QStringLiteral("menu_about"));
    EXPECT_EQ(freed, 2);
}
