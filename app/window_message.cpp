#include "window_message.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace kiv {

// Queued calls run with the relay as their context, so Qt drops them when the
// relay is gone; the handler pointer is only touched on the window thread.
class MessagePort::Relay : public QObject {
public:
    explicit Relay(MessageHandler* handler) : handler(handler) {}

    LRESULT Deliver(unsigned msg, WPARAM wParam, LPARAM lParam) {
        if (!handler) return 0;
        bool handled = false;
        return handler->HandleCustomMessage(msg, wParam, lParam, handled);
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
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        relay, [relay, msg, wParam, lParam, &result] { result = relay->Deliver(msg, wParam, lParam); },
        Qt::BlockingQueuedConnection);
    return result;
}

void MessagePort::Post(unsigned msg, WPARAM wParam, LPARAM lParam) {
    Relay* relay = relay_;
    QMetaObject::invokeMethod(
        relay, [relay, msg, wParam, lParam] { relay->Deliver(msg, wParam, lParam); },
        Qt::QueuedConnection);
}

void MessagePort::Detach() { relay_->handler = nullptr; }

}  // namespace kiv
