#pragma once
// Window messages between workers and windows.
//
// Workers never touch controls: they report to the window that owns the work
// through a MessagePort. Send waits until the window thread has handled the
// message (the worker's report is then known to be seen); Post returns at once.
// A port outlives its window when workers still hold it: once the window has
// detached, later messages are dropped instead of reaching a deleted window.

#include <cstdint>
#include <memory>

class QObject;

namespace kiv {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Message numbers that the windows of the program understand.
constexpr unsigned WM_RECODE_PROGRESS = 9024;  // wParam: the job's run id, lParam: percent
constexpr unsigned WM_RECODE_FAIL = 9025;      // wParam: the job's run id
constexpr unsigned WM_RECODE_STOPPED =
    9027;  // wParam: the job's run id; converter ended, file removed
constexpr unsigned WM_COVER_READY = 9026;   // wParam: VideoItem* (compared only), lParam: task id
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
    // Create on the window thread; messages are delivered on that thread.
    static std::shared_ptr<MessagePort> Create(MessageHandler* handler);
    ~MessagePort();
    MessagePort(const MessagePort&) = delete;
    MessagePort& operator=(const MessagePort&) = delete;

    // Any thread. Waits for the handler; 0 when the port was detached.
    LRESULT Send(unsigned msg, WPARAM wParam, LPARAM lParam);
    // Any thread. Queued; dropped when the port is detached before delivery.
    void Post(unsigned msg, WPARAM wParam, LPARAM lParam);
    // Any thread. Queued with a record that the message owns: wParam points
    // to it while the handler runs, and it is freed with the message,
    // whether delivered or dropped. The handler never frees it.
    void Post(unsigned msg, std::shared_ptr<const void> record, LPARAM lParam = 0);
    // Window thread only: no message reaches the handler after this returns.
    void Detach();

private:
    class Relay;
    explicit MessagePort(MessageHandler* handler);

    Relay* relay_;  // lives on the window thread and holds the handler
};

}  // namespace kiv
