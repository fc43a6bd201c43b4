#pragma once
// A short notice at the edge of the desktop: a tray balloon where the
// desktop has a tray, else a freedesktop notification over D-Bus, else
// nothing. Never an error: the notice only tells what goes on anyway.
// Window thread only.

#include <QDBusConnection>
#include <QIcon>
#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace kiv {

class DesktopNotice {
public:
    // bus: where the notification service is looked for.
    explicit DesktopNotice(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DesktopNotice();
    DesktopNotice(const DesktopNotice&) = delete;
    DesktopNotice& operator=(const DesktopNotice&) = delete;

    // tip is the tray icon's tooltip; title and text the balloon's. A notice
    // already shown is replaced in place (the same tray icon, the same
    // notification), so a notice that counts up does not blink.
    void Show(const QIcon& icon, const QString& tip, const QString& title, const QString& text,
              int timeoutMs);
    // Removes the tray icon, or closes the notification.
    void Hide();

private:
    // The notification's state, shared with the replies that may come
    // after this object is gone.
    struct Notification;

    std::unique_ptr<QSystemTrayIcon> tray_;
    std::shared_ptr<Notification> notification_;
};

}  // namespace kiv
