#include "mainwnd/desktop_notice.h"

#include "mainwnd/notification_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <optional>

namespace kiv {

struct DesktopNotice::Notification {
    struct Text {
        QString title, text;
        int timeoutMs = 0;
    };
    QDBusConnection bus;
    unsigned id = 0;       // the service's id; 0 while none is shown
    bool waiting = false;  // a Notify whose reply (the id) has not come yet
    std::optional<Text> next;
    bool closeWhenKnown = false;

    explicit Notification(QDBusConnection b) : bus(std::move(b)) {}

    // One Notify at a time: a notice shown before the last one's id came
    // waits for it and then replaces that one, rather than stacking up.
    static void Send(const std::shared_ptr<Notification>& n, const Text& t) {
        if (n->waiting) {
            n->next = t;
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kNotificationService, kNotificationPath,
                                                           kNotificationInterface, "Notify");
        call << QString::fromLatin1(kNotificationAppName) << n->id << QString() << t.title << t.text
             << QStringList() << QVariantMap() << t.timeoutMs;
        n->waiting = true;
        // Asynchronous: a desktop without the service must not hold the window.
        auto* watcher = new QDBusPendingCallWatcher(n->bus.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                         [n](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<unsigned> reply = *w;
                             w->deleteLater();
                             n->waiting = false;
                             if (reply.isValid()) n->id = reply.value();
                             if (n->closeWhenKnown) {
                                 n->closeWhenKnown = false;
                                 n->next.reset();
                                 Close(n);
                             } else if (n->next) {
                                 const Text t = *n->next;
                                 n->next.reset();
                                 Send(n, t);
                             }
                         });
    }

    static void Close(const std::shared_ptr<Notification>& n) {
        if (n->waiting) {
            n->closeWhenKnown = true;
            return;
        }
        if (n->id == 0) return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            kNotificationService, kNotificationPath, kNotificationInterface, "CloseNotification");
        call << n->id;
        n->bus.asyncCall(call);
        n->id = 0;
    }
};

DesktopNotice::DesktopNotice(QDBusConnection bus)
    : notification_(std::make_shared<Notification>(std::move(bus))) {}

DesktopNotice::~DesktopNotice() { Hide(); }

void DesktopNotice::Show(const QIcon& icon, const QString& tip, const QString& title,
                         const QString& text, int timeoutMs) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!tray_) tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setIcon(icon);
        tray_->setToolTip(tip);
        tray_->show();
        tray_->showMessage(title, text, icon, timeoutMs);
        return;
    }
    if (!notification_->bus.isConnected()) return;
    notification_->closeWhenKnown = false;
    Notification::Send(notification_, {title, text, timeoutMs});
}

void DesktopNotice::Hide() {
    tray_.reset();
    Notification::Close(notification_);
}

}  // namespace kiv
