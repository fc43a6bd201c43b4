#include "base/report_target.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace kiv {
namespace {

// The thread checker cannot see the locks inside Qt's event queue. What a
// worker hands over is released before the event is posted and acquired
// before the receiver reads it, so the checker knows the order.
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

const QEvent::Type kReportEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// One handed-over function and, for Hand, the worker waiting on it.
struct Delivery {
    std::function<void()> fn;
    // The worker's stop, read again where fn would run: a stop requested on
    // the receiver's thread before the event arrives means fn never runs,
    // even when the worker has not woken up to notice it yet.
    std::stop_token stop;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;    // the receiver took it; it runs or has run
    bool finished = false;   // it ran, or will never run
    bool abandoned = false;  // the worker stopped waiting before it started

    void Finish() {
        // What the receiver did is handed back to the waiting worker; the
        // checker may not see this lock once a child process was started
        // from inside Qt.
        HandOver(this);
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }
};

class ReportEvent : public QEvent {
public:
    explicit ReportEvent(std::shared_ptr<Delivery> delivery)
        : QEvent(kReportEventType), delivery(std::move(delivery)) {}
    // Dropped undelivered (the receiver's thread ended): the worker goes on.
    ~ReportEvent() override { delivery->Finish(); }
    const std::shared_ptr<Delivery> delivery;
};

}  // namespace

// Lives on the receiver's thread. Deleted there, or by Qt with its thread.
class ReportRelay : public QObject {
public:
    explicit ReportRelay(std::shared_ptr<ReportTarget::State> state) : state(std::move(state)) {}
    bool event(QEvent* e) override;
    const std::shared_ptr<ReportTarget::State> state;
};

struct ReportTarget::State {
    mutable std::mutex mutex;
    bool detached = false;
    std::vector<std::weak_ptr<Delivery>> waiting;  // Hand calls not yet returned
    ReportRelay* relay = nullptr;                  // freed with the target
    QThread* thread = nullptr;

    bool Detached() const {
        std::lock_guard lock(mutex);
        return detached;
    }
};

bool ReportRelay::event(QEvent* e) {
    TakeOver(e);  // before anything of the event is read, its type too
    if (e->type() != kReportEventType) return QObject::event(e);
    Delivery& delivery = *static_cast<ReportEvent*>(e)->delivery;
    {
        std::lock_guard lock(delivery.mutex);
        if (delivery.abandoned) return true;
        if (delivery.stop.stop_requested()) {
            delivery.abandoned = true;
            delivery.fn = nullptr;  // the event's end tells the worker
            return true;
        }
        delivery.started = true;
    }
    // Detach runs on this thread too, so it cannot come between this check
    // and the end of the function.
    if (!state->Detached() && delivery.fn) delivery.fn();
    // Whatever the function holds goes on this thread, where it was used.
    delivery.fn = nullptr;
    delivery.Finish();
    return true;
}

ReportTarget::ReportTarget() : state_(std::make_shared<State>()) {}

std::shared_ptr<ReportTarget> ReportTarget::Create() {
    std::shared_ptr<ReportTarget> target(new ReportTarget);
    target->state_->relay = new ReportRelay(target->state_);
    target->state_->thread = QThread::currentThread();
    return target;
}

ReportTarget::~ReportTarget() {
    // The last holder may be a worker: the relay is freed on its own thread.
    ReportRelay* relay = state_->relay;
    if (relay->thread() == QThread::currentThread())
        delete relay;
    else
        relay->deleteLater();
}

bool ReportTarget::Hand(std::stop_token stop, std::function<void()> fn) {
    if (QThread::currentThread() == state_->thread) {
        if (stop.stop_requested() || state_->Detached()) return false;
        fn();
        return true;
    }
    auto delivery = std::make_shared<Delivery>();
    delivery->fn = std::move(fn);
    delivery->stop = stop;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->detached || !state_->relay) return false;
        std::erase_if(state_->waiting, [](const auto& w) { return w.expired(); });
        state_->waiting.push_back(delivery);
    }
    auto* event = new ReportEvent(delivery);
    HandOver(event);
    QCoreApplication::postEvent(state_->relay, event);

    // Registered before the lock: a stop already requested runs it at once.
    std::stop_callback onStop(stop, [&delivery] {
        std::lock_guard lock(delivery->mutex);
        delivery->changed.notify_all();
    });
    std::unique_lock lock(delivery->mutex);
    delivery->changed.wait(
        lock, [&] { return delivery->finished || stop.stop_requested() || state_->Detached(); });
    TakeOver(delivery.get());
    if (delivery->finished) return !stop.stop_requested() && !state_->Detached();
    delivery->abandoned = !delivery->started;
    return false;
}

void ReportTarget::Post(std::function<void()> fn) {
    auto delivery = std::make_shared<Delivery>();
    delivery->fn = std::move(fn);
    ReportRelay* relay;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->detached || !state_->relay) return;
        relay = state_->relay;
    }
    auto* event = new ReportEvent(delivery);
    HandOver(event);
    QCoreApplication::postEvent(relay, event);
}

void ReportTarget::Detach() {
    std::vector<std::shared_ptr<Delivery>> waiting;
    {
        std::lock_guard lock(state_->mutex);
        state_->detached = true;
        for (const auto& w : state_->waiting)
            if (auto d = w.lock()) waiting.push_back(std::move(d));
        state_->waiting.clear();
    }
    for (const auto& d : waiting) {
        std::lock_guard lock(d->mutex);
        d->changed.notify_all();
    }
}

bool ReportTarget::detached() const { return state_->Detached(); }

}  // namespace kiv
