#include "app/single_instance.h"

#include "convert/file_name_bytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kiv {
namespace {

// Running copies find each other by the main window's class name.
constexpr char kInstanceName[] = "KIVVideoConvertWindowClass";
// A request: any number of "open <file URL>\n" lines, then "show\n". A
// URL keeps every byte of a path, line breaks and bytes that are not UTF-8
// too, on one line.
constexpr char kShowRequest[] = "show\n";
constexpr char kOpenPrefix[] = "open ";
constexpr char kShownReply[] = "ok\n";
// A longer line, or more files, ends the connection: no path comes near it.
constexpr qint64 kMaxRequestLine = 64 * 1024;
constexpr int kMaxFilesPerRequest = 10000;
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

bool sendAll(int fd, const QByteArray& data, int timeoutMs) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        if (!waitFor(fd, POLLOUT, timeoutMs)) return false;
        const ssize_t n = ::send(fd, data.constData() + sent,
                                 static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

QByteArray requestFor(const QStringList& files) {
    QByteArray request;
    for (const QString& file : files) request += kOpenPrefix + FileUrlOfName(file) + '\n';
    return request + kShowRequest;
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

QStringList FilesFromArguments(const QStringList& arguments, QStringList* missing) {
    // By the names' bytes: the toolkit's own file calls would encode a name
    // that is not UTF-8 into another name, perhaps another file's.
    QByteArray folder;
    if (char* cwd = ::getcwd(nullptr, 0)) {
        folder = cwd;
        std::free(cwd);
    }
    QStringList files;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) continue;
        QByteArray path = EncodeFileName(argument);
        if (!path.startsWith('/')) path = folder + '/' + path;
        struct stat st {};
        if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            files << QDir::cleanPath(DecodeFileName(path));
        else if (missing)
            *missing << argument;
    }
    return files;
}

InstanceRole ClaimInstance(CInstanceLock& lock, int waitMs, const QStringList& files) {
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
        if (HandOverToRunningCopy(files)) return InstanceRole::HandedOver;
        if (waited.elapsed() >= waitMs) return InstanceRole::Busy;
        ::usleep(kClaimRetryMs * 1000);
    }
}

// Plain socket calls: this runs before any application object exists.
bool HandOverToRunningCopy(const QStringList& files, int timeoutMs) {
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
    if (!sendAll(fd.get(), requestFor(files), timeoutMs)) return false;
    // A copy that accepted the connection is running; its answer only says
    // the window was shown, so a slow answer still counts as handed over.
    char reply[8] = {};
    if (waitFor(fd.get(), POLLIN, timeoutMs)) (void)::recv(fd.get(), reply, sizeof(reply) - 1, 0);
    return true;
}

CInstanceServer::CInstanceServer(QWidget* window, FilesHandler onFiles, QObject* parent)
    : QObject(parent),
      window_(window),
      onFiles_(std::move(onFiles)),
      server_(new QLocalServer(this)) {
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
        auto files = std::make_shared<QStringList>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, files] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(kMaxRequestLine);
                const bool open = line.startsWith(kOpenPrefix) && line.endsWith('\n');
                if (open && files->size() < kMaxFilesPerRequest) {
                    const QByteArray encoded = line.mid(sizeof(kOpenPrefix) - 1).chopped(1);
                    const QString name = NameOfFileUrl(encoded);
                    if (!name.isEmpty()) *files << name;
                    continue;
                }
                if (line != kShowRequest) {
                    // Anything else, or too much of it, closes the connection.
                    socket->abort();
                    return;
                }
                if (window_) {
                    // Shown, not restored: a minimised window stays minimised.
                    window_->show();
                    window_->raise();
                    window_->activateWindow();
                }
                socket->write(kShownReply);
                socket->flush();
                socket->disconnectFromServer();
                // Adding may ask the user: not inside this socket's handler.
                if (onFiles_ && !files->isEmpty())
                    QTimer::singleShot(0, this, [this, taken = *files] { onFiles_(taken); });
                return;
            }
            // A line that never ends.
            if (socket->bytesAvailable() > kMaxRequestLine) socket->abort();
        });
    }
}

}  // namespace kiv
