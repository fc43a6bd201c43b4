#pragma once
// The end of a batch on the desktop: a freedesktop notification over D-Bus
// whose click brings the window back; nothing at all where no notification
// service runs. Window thread only.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kiv {

class BatchEndNotice : public QObject {
    Q_OBJECT
public:
    // onClicked runs when the user clicks the notification this object showed.
    explicit BatchEndNotice(std::function<void()> onClicked,
                            QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~BatchEndNotice() override;

    // Replaces a notice this object showed before.
    void Show(const QString& title, const QString& text);

private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    std::function<void()> onClicked_;
    QDBusConnection bus_;
    // The id the service gave the notice; 0 while none is shown. Shared with
    // the reply that brings it, which may come after this object is gone.
    std::shared_ptr<uint> id_;
};

}  // namespace kiv
