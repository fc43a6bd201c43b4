#include "output_lock.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kiv {
namespace {

// A holder that releases between our open and our lock leaves us locking a
// file that no longer has the name; each such loss costs one more try.
constexpr int kReserveTries = 16;

// The descriptor is still the file at path (nobody unlinked or replaced it).
bool SameFile(int fd, const QByteArray& path) {
    struct stat byFd {
    }, byName{};
    if (::fstat(fd, &byFd) != 0 || ::lstat(path.constData(), &byName) != 0) return false;
    return byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino;
}

}  // namespace

QString OutputReservation::LockPathFor(const QString& outputPath) {
    const QFileInfo output(outputPath);
    return output.path() + "/." + output.fileName() + ".lock";
}

OutputReservation::~OutputReservation() { Release(); }

OutputReservation::OutputReservation(OutputReservation&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lockPath_(std::move(other.lockPath_)) {}

OutputReservation& OutputReservation::operator=(OutputReservation&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        lockPath_ = std::move(other.lockPath_);
    }
    return *this;
}

bool OutputReservation::TryReserve(const QString& outputPath) {
    Release();
    const QByteArray path = QFile::encodeName(LockPathFor(outputPath));
    for (int attempt = 0; attempt < kReserveTries; ++attempt) {
        int fd;
        do {
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                        S_IRUSR | S_IWUSR);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;  // held, or the lock cannot be taken at all
        }
        if (SameFile(fd, path)) {
            fd_ = fd;
            lockPath_ = path;
            return true;
        }
        ::close(fd);
    }
    return false;
}

void OutputReservation::Release() {
    if (fd_ < 0) return;
    // Unlink while still locked: whoever opened the old file in the meantime
    // sees after locking it that the name has gone and opens afresh.
    if (SameFile(fd_, lockPath_)) ::unlink(lockPath_.constData());
    ::close(fd_);
    fd_ = -1;
    lockPath_.clear();
}

}  // namespace kiv
