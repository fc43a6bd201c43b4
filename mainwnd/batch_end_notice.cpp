#include "mainwnd/batch_end_notice.h"

#include "mainwnd/notification_service.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace kiv {
namespace {

constexpr char kDesktopEntry[] = "com.kivexsoft.KivVideoConverter";
// The action a click on the notice itself invokes.
constexpr char kDefaultAction[] = "default";

}  // namespace

BatchEndNotice::BatchEndNotice(std::function<void()> onClicked, QDBusConnection bus,
                               QObject* parent)
    : QObject(parent),
      onClicked_(std::move(onClicked)),
      bus_(std::move(bus)),
      id_(std::make_shared<uint>(0)) {
    if (!bus_.isConnected()) return;
    bus_.connect(kNotificationService, kNotificationPath, kNotificationInterface, "ActionInvoked",
                 this, SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kNotificationService, kNotificationPath, kNotificationInterface,
                 "NotificationClosed", this, SLOT(OnClosed(uint, uint)));
}

BatchEndNotice::~BatchEndNotice() = default;

void BatchEndNotice::Show(const QString& title, const QString& text) {
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kNotificationService, kNotificationPath,
                                                       kNotificationInterface, "Notify");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
    // The label is shown only by services that draw actions as buttons.
    call << QString::fromLatin1(kNotificationAppName) << *id_ << QString() << title << text
         << QStringList{QString::fromLatin1(kDefaultAction), title} << hints << -1;
    // Asynchronous: a desktop without the service must not hold the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [id = id_](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isValid()) *id = reply.value();
                w->deleteLater();
            });
}

void BatchEndNotice::OnActionInvoked(uint id, const QString& action) {
    // Every program's notices come by here: only a click on ours counts.
    if (id == 0 || id != *id_ || action != QLatin1String(kDefaultAction)) return;
    if (onClicked_) onClicked_();
}

void BatchEndNotice::OnClosed(uint id, uint) {
    if (id != 0 && id == *id_) *id_ = 0;
}

}  // namespace kiv
