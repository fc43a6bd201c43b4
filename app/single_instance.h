#pragma once
// One running copy per user. The first copy listens on a local socket named
// after the main window's class and the user id; a later start asks it to
// show and raise its main window and then ends.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLocalServer;

namespace kiv {

// $XDG_RUNTIME_DIR (or the temporary folder) + "/KIVVideoConvertWindowClass-<uid>".
QString InstanceSocketPath();

// Asks a running copy to show its main window. True when a copy took the
// request. Creates nothing, reads no settings.
bool HandOverToRunningCopy(int timeoutMs = 3000);

// The first copy's side: shows and raises the window for each request.
class CInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit CInstanceServer(QWidget* window, QObject* parent = nullptr);
    ~CInstanceServer() override;
    // False when another live copy already listens or the socket cannot be made.
    bool Listen();

private:
    void onNewConnection();

    QPointer<QWidget> window_;
    QLocalServer* server_;
};

}  // namespace kiv
