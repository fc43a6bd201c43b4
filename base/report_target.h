#pragma once
// The one way a worker thread hands a result to the thread that owns the
// receiver (the window thread) and, when it must, waits for it.
//
// A target is created on the receiver's thread. Hand runs a function there
// and returns once it has run: returning is the acknowledgement, so reports
// of one worker never overtake each other and nothing has to be confirmed
// by hand. A worker that is stopped, or a receiver that detached, ends the
// wait at once with false, so neither side can hang on the other. Functions
// never run after Detach, so they may use the receiver without checking
// whether it still exists.

#include <functional>
#include <memory>
#include <stop_token>

namespace kiv {

class ReportTarget {
public:
    // On the receiver's thread, which runs a Qt event loop.
    static std::shared_ptr<ReportTarget> Create();
    ~ReportTarget();
    ReportTarget(const ReportTarget&) = delete;
    ReportTarget& operator=(const ReportTarget&) = delete;

    // Any thread. Runs fn on the receiver's thread and waits until it has
    // run. False when stop is requested or the target detached before fn
    // ran or while it ran: fn then runs at most once, never after Detach,
    // and the caller does not wait for its end. Called on the receiver's
    // own thread, fn runs at once.
    bool Hand(std::stop_token stop, std::function<void()> fn);
    // Any thread. Queues fn to run on the receiver's thread; dropped when
    // the target detaches first.
    void Post(std::function<void()> fn);
    // Receiver's thread. Nothing handed or posted runs after this, and
    // every waiting Hand returns false.
    void Detach();
    bool detached() const;

    struct State;

private:
    ReportTarget();
    std::shared_ptr<State> state_;
};

}  // namespace kiv
