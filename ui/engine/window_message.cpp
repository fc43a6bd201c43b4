#include "ui/engine/window_message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace kiv {
namespace {

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam,
                 std::shared_ptr<const void> record = nullptr)
        : QEvent(kMessageEventType),
          msg(msg),
          wParam(wParam),
          lParam(lParam),
          record(std::move(record)) {}

    const unsigned msg;
    const WPARAM wParam;
    const LPARAM lParam;
    const std::shared_ptr<const void> record;  // what wParam points to, when the message owns it
};

}  // namespace

// Qt drops the events queued for it when it is deleted.
class MessagePort::Relay : public QObject {
public:
    explicit Relay(MessageHandler* handler) : handler(handler) {}

    LRESULT Deliver(unsigned msg, WPARAM wParam, LPARAM lParam) {
        if (!handler) return 0;
        bool handled = false;
        return handler->HandleCustomMessage(msg, wParam, lParam, handled);
    }

    bool event(QEvent* e) override {
        if (e->type() != kMessageEventType) return QObject::event(e);
        auto* message = static_cast<MessageEvent*>(e);
        Deliver(message->msg, message->wParam, message->lParam);
        return true;
    }

    MessageHandler* handler;
};

std::shared_ptr<MessagePort> MessagePort::Create(MessageHandler* handler) {
    return std::shared_ptr<MessagePort>(new MessagePort(handler));
}

MessagePort::MessagePort(MessageHandler* handler) : relay_(new Relay(handler)) {}

MessagePort::~MessagePort() { delete relay_; }

LRESULT MessagePort::Send(unsigned msg, WPARAM wParam, LPARAM lParam) {
    return relay_->Deliver(msg, wParam, lParam);
}

void MessagePort::Post(unsigned msg, WPARAM wParam, LPARAM lParam) {
    QCoreApplication::postEvent(relay_, new MessageEvent(msg, wParam, lParam));
}

void MessagePort::Post(unsigned msg, std::shared_ptr<const void> record, LPARAM lParam) {
    const auto wParam = reinterpret_cast<WPARAM>(record.get());
    QCoreApplication::postEvent(relay_, new MessageEvent(msg, wParam, lParam, std::move(record)));
}

void MessagePort::Detach() { relay_->handler = nullptr; }

}  // namespace kiv
