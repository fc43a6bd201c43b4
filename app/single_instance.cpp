#include "app/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kiv {
namespace {

// Running copies find each other by the main window's class name.
constexpr char kInstanceName[] = "KIVVideoConvertWindowClass";
constexpr char kShowRequest[] = "show\n";
constexpr char kShownReply[] = "ok\n";
// Our own folder below the temporary folder when there is no runtime folder.
constexpr char kPrivateFolderPrefix[] = "KIVVideoConvert-";
constexpr mode_t kPrivateMode = 0700;
// How often a start asks again while the first copy is still coming up.
constexpr int kClaimRetryMs = 50;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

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

// A folder, not a link, of this user that nobody else may enter or list.
bool isPrivateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == kPrivateMode;
}

// The other end of a connected socket runs as this user.
bool peerIsSameUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof(cred) &&
           cred.uid == ::getuid();
}

QString instanceFileName() {
    return QString::fromLatin1(kInstanceName) + "-" + QString::number(::getuid());
}

}  // namespace

QString InstanceFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(QFile::encodeName(runtime))) return runtime;
    const QString own = QDir::tempPath() + "/" + kPrivateFolderPrefix + QString::number(::getuid());
    const QByteArray path = QFile::encodeName(own);
    // The umask may take bits off; a folder made just now is ours to set.
    if (::mkdir(path.constData(), kPrivateMode) == 0) (void)::chmod(path.constData(), kPrivateMode);
    return isPrivateFolder(path) ? own : QString();
}

QString InstanceSocketPath() {
    const QString folder = InstanceFolder();
    return folder.isEmpty() ? QString() : folder + "/" + instanceFileName();
}

CInstanceLock::~CInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

CInstanceLock::Result CInstanceLock::Take() {
    if (fd_ >= 0) return Result::Taken;
    const QString folder = InstanceFolder();
    if (folder.isEmpty()) return Result::Unusable;
    const QByteArray path = QFile::encodeName(folder + "/" + instanceFileName() + ".lock");
    // Close-on-exec: a converter started later must not keep the lock alive.
    Fd fd(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return Result::Unusable;
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unusable;
    fd_ = fd.release();
    return Result::Taken;
}

InstanceRole ClaimInstance(CInstanceLock& lock, int waitMs) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        switch (lock.Take()) {
            case CInstanceLock::Result::Taken:
                return InstanceRole::First;
            case CInstanceLock::Result::Unusable:
                return InstanceRole::Unguarded;
            case CInstanceLock::Result::HeldElsewhere:
                break;
        }
        if (HandOverToRunningCopy()) return InstanceRole::HandedOver;
        if (waited.elapsed() >= waitMs) return InstanceRole::Busy;
        ::usleep(kClaimRetryMs * 1000);
    }
}

// Plain socket calls: this runs before any application object exists.
bool HandOverToRunningCopy(int timeoutMs) {
    const QByteArray path = QFile::encodeName(InstanceSocketPath());
    sockaddr_un addr{};
    if (path.isEmpty() || path.size() >= static_cast<qsizetype>(sizeof(addr.sun_path)))
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));

    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return false;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return false;
    if (!peerIsSameUser(fd.get())) return false;
    const size_t requestSize = sizeof(kShowRequest) - 1;
    if (::send(fd.get(), kShowRequest, requestSize, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(requestSize))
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
    if (path.isEmpty()) return false;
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
        if (!peerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
