#pragma once
// Window messages: numbered messages a window sends or posts to itself or to
// another window of the same thread, as the skin engine's windows expect.
//
// Workers never use these: they hand their results to the window thread
// through a ReportTarget. A port outlives its window when something still
// holds it: once the window has detached, later messages are dropped instead
// of reaching a deleted window.

#include <cstdint>
#include <memory>

class QObject;

namespace kiv {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Message numbers that the windows of the program understand.
constexpr unsigned WM_MENU_CLICK = 1145;    // wParam: const MenuClickRecord*, owned by the message
constexpr unsigned WM_SHOW_QR_PAGE = 1025;  // login dialog: show the QR-code page again
constexpr unsigned WM_TRAY_NOTIFY = 1029;   // tray balloon callback

class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    // Called on the window thread. Set handled when the message was taken.
    virtual LRESULT HandleCustomMessage(unsigned msg, WPARAM wParam, LPARAM lParam,
                                        bool& handled) = 0;
};

class MessagePort {
public:
    // Everything below runs on the window thread that created the port.
    static std::shared_ptr<MessagePort> Create(MessageHandler* handler);
    ~MessagePort();
    MessagePort(const MessagePort&) = delete;
    MessagePort& operator=(const MessagePort&) = delete;

    // Handled now; 0 when the port was detached.
    LRESULT Send(unsigned msg, WPARAM wParam, LPARAM lParam);
    // Queued; dropped when the port is detached before delivery.
    void Post(unsigned msg, WPARAM wParam, LPARAM lParam);
    // Queued with a record that the message owns: wParam points to it while
    // the handler runs, and it is freed with the message, whether delivered
    // or dropped. The handler never frees it.
    void Post(unsigned msg, std::shared_ptr<const void> record, LPARAM lParam = 0);
    // No message reaches the handler after this returns.
    void Detach();

private:
    class Relay;
    explicit MessagePort(MessageHandler* handler);

    Relay* relay_;  // holds the handler; Qt drops its queued events with it
};

}  // namespace kiv
