#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kiv {
namespace {

// Running copies find each other by the main window's class name.
constexpr char kInstanceName[] = "KIVVideoConvertWindowClass";
constexpr char kShowRequest[] = "show\n";
constexpr char kShownReply[] = "ok\n";

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

}  // namespace

QString InstanceSocketPath() {
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
    return dir + "/" + kInstanceName + "-" + QString::number(::getuid());
}

// Plain socket calls: this runs before any application object exists.
bool HandOverToRunningCopy(int timeoutMs) {
    const QByteArray path = QFile::encodeName(InstanceSocketPath());
    sockaddr_un addr{};
    if (path.size() >= static_cast<qsizetype>(sizeof(addr.sun_path))) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));

    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return false;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return false;
    const size_t requestSize = sizeof(kShowRequest) - 1;
    if (::send(fd.get(), kShowRequest, requestSize, MSG_NOSIGNAL) != static_cast<ssize_t>(requestSize))
        return false;
    // A copy that accepted the connection is running; its answer only says
    // the window was shown, so a slow answer still counts as handed over.
    char reply[8] = {};
    if (waitFor(fd.get(), POLLIN, timeoutMs)) (void)::recv(fd.get(), reply, sizeof(reply) - 1, 0);
    return true;
}

CInstanceServer::CInstanceServer(QWidget* window, QObject* parent)
    : QObject(parent), window_(window), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &CInstanceServer::onNewConnection);
}

CInstanceServer::~CInstanceServer() = default;

bool CInstanceServer::Listen() {
    const QString path = InstanceSocketPath();
    if (server_->listen(path)) return true;
    if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
    // Left behind by a copy that did not end cleanly, unless someone answers.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) return false;
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void CInstanceServer::onNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(64);
            if (line == kShowRequest && window_) {
                // Shown, not restored: a minimised window stays minimised.
                window_->show();
                window_->raise();
                window_->activateWindow();
                socket->write(kShownReply);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace kiv
