#include "mainwnd/desktop_notice.h"

#include "mainwnd/notification_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace kiv {

DesktopNotice::DesktopNotice(QDBusConnection bus)
    : bus_(std::move(bus)), notificationId_(std::make_shared<unsigned>(0)) {}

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
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kNotificationService, kNotificationPath,
                                                       kNotificationInterface, "Notify");
    call << QString::fromLatin1(kNotificationAppName) << *notificationId_ << QString() << title
         << text << QStringList() << QVariantMap() << timeoutMs;
    // Asynchronous: a desktop without the service must not hold the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [id = notificationId_](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<unsigned> reply = *w;
                         if (reply.isValid()) *id = reply.value();
                         w->deleteLater();
                     });
}

void DesktopNotice::Hide() {
    tray_.reset();
    if (*notificationId_ == 0) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kNotificationService, kNotificationPath,
                                                       kNotificationInterface, "CloseNotification");
    call << *notificationId_;
    bus_.asyncCall(call);
    *notificationId_ = 0;
}

}  // namespace kiv
