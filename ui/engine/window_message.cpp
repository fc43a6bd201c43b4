#include "ui/engine/window_message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace kiv {
namespace {

// The thread checker cannot see the locks inside Qt's event queue. The
// message is handed over with an explicit release and acquire on the event
// itself, so that reading it on the window thread is known to come after
// writing it on the worker.
void HandOver(const void* event) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(event));
#else
    (void)event;
#endif
}

void TakeOver(const void* event) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(event));
#else
    (void)event;
#endif
}

// A sender waiting on another thread for the handler's result.
struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    LRESULT result = 0;

    void Finish(LRESULT value) {
        std::lock_guard lock(mutex);
        if (finished) return;
        result = value;
        finished = true;
        done.notify_all();
    }
};

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<Waiter> waiter,
                 std::shared_ptr<const void> record = nullptr)
        : QEvent(kMessageEventType),
          msg(msg),
          wParam(wParam),
          lParam(lParam),
          waiter(std::move(waiter)),
          record(std::move(record)) {}
    // An event dropped undelivered (its window went away) still frees its sender.
    ~MessageEvent() override {
        if (waiter) waiter->Finish(0);
    }

    const unsigned msg;
    const WPARAM wParam;
    const LPARAM lParam;
    const std::shared_ptr<Waiter> waiter;
    const std::shared_ptr<const void> record;  // what wParam points to, when the message owns it
};

}  // namespace

// Lives on the window thread; Qt drops the events queued for it when it is
// deleted. The handler pointer is only touched on the window thread.
class MessagePort::Relay : public QObject {
public:
    explicit Relay(MessageHandler* handler) : handler(handler) {}

    LRESULT Deliver(unsigned msg, WPARAM wParam, LPARAM lParam) {
        if (!handler) return 0;
        bool handled = false;
        return handler->HandleCustomMessage(msg, wParam, lParam, handled);
    }

    bool event(QEvent* e) override {
        TakeOver(e);  // before anything of the event is read
        if (e->type() != kMessageEventType) return QObject::event(e);
        auto* message = static_cast<MessageEvent*>(e);
        const LRESULT result = Deliver(message->msg, message->wParam, message->lParam);
        if (message->waiter) message->waiter->Finish(result);
        return true;
    }

    MessageHandler* handler;
};

std::shared_ptr<MessagePort> MessagePort::Create(MessageHandler* handler) {
    return std::shared_ptr<MessagePort>(new MessagePort(handler));
}

MessagePort::MessagePort(MessageHandler* handler) : relay_(new Relay(handler)) {}

MessagePort::~MessagePort() {
    // The last holder may be a worker thread: let the window thread free the relay.
    if (relay_->thread() == QThread::currentThread())
        delete relay_;
    else
        relay_->deleteLater();
}

LRESULT MessagePort::Send(unsigned msg, WPARAM wParam, LPARAM lParam) {
    Relay* relay = relay_;
    if (relay->thread() == QThread::currentThread()) return relay->Deliver(msg, wParam, lParam);
    auto waiter = std::make_shared<Waiter>();
    auto* event = new MessageEvent(msg, wParam, lParam, waiter);
    HandOver(event);
    QCoreApplication::postEvent(relay, event);
    std::unique_lock lock(waiter->mutex);
    waiter->done.wait(lock, [&] { return waiter->finished; });
    return waiter->result;
}

void MessagePort::Post(unsigned msg, WPARAM wParam, LPARAM lParam) {
    auto* event = new MessageEvent(msg, wParam, lParam, nullptr);
    HandOver(event);
    QCoreApplication::postEvent(relay_, event);
}

void MessagePort::Post(unsigned msg, std::shared_ptr<const void> record, LPARAM lParam) {
    const auto wParam = reinterpret_cast<WPARAM>(record.get());
    auto* event = new MessageEvent(msg, wParam, lParam, nullptr, std::move(record));
    HandOver(event);
    QCoreApplication::postEvent(relay_, event);
}

void MessagePort::Detach() { relay_->handler = nullptr; }

}  // namespace kiv
