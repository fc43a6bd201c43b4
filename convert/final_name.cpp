#include "convert/final_name.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace kiv {
namespace {

// Far more than any folder holds of one name; ends the search on a folder
// that refuses every name.
constexpr int kMostNumberedNames = 10000;

int RenameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int CreateExclusive(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    ::close(fd);
    return 0;
}

// The file system does not know the flag or the call (older kernels, some
// network and FUSE file systems).
bool NoNoReplaceRename(int error) { return error == EINVAL || error == ENOSYS; }

// No hard links here: vfat and exFAT say EPERM, others that they do not
// support the operation.
bool NoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

}  // namespace

const NameCalls& SystemNameCalls() {
    static const NameCalls calls{RenameNoReplace, ::link, ::unlink, ::rename, CreateExclusive};
    return calls;
}

bool MoveWithoutReplacing(const QByteArray& from, const QByteArray& to, const NameCalls& calls) {
    if (calls.renameNoReplace(from.constData(), to.constData()) == 0) return true;
    if (!NoNoReplaceRename(errno)) return false;
    if (calls.link(from.constData(), to.constData()) == 0) {
        // The output has its name; the work file's name goes. Should that
        // fail, the hidden name is removed with the other leftovers later.
        calls.unlink(from.constData());
        return true;
    }
    if (!NoHardLinks(errno)) return false;
    // The name is claimed first, so a file that comes meanwhile finds it
    // taken; the rename then only ever replaces our own empty placeholder.
    if (calls.createExclusive(to.constData()) != 0) return false;
    if (calls.rename(from.constData(), to.constData()) == 0) return true;
    const int error = errno;
    calls.unlink(to.constData());
    errno = error;
    return false;
}

QString NumberedOutputName(const QString& outputPath, int n) {
    if (n == 0) return outputPath;
    const QString suffix = QFileInfo(outputPath).suffix();
    const QString stem =
        suffix.isEmpty() ? outputPath : outputPath.left(outputPath.size() - suffix.size() - 1);
    QString name = QStringLiteral("%1(%2)").arg(stem).arg(n);
    if (!suffix.isEmpty()) name += QLatin1Char('.') + suffix;
    return name;
}

FinalName MoveToFreeName(const QString& workPath, const QString& outputPath,
                         const NameCalls& calls) {
    const QByteArray from = QFile::encodeName(workPath);
    FinalName result;
    for (int n = 0; n < kMostNumberedNames; ++n) {
        const QString candidate = NumberedOutputName(outputPath, n);
        if (MoveWithoutReplacing(from, QFile::encodeName(candidate), calls)) {
            result.path = candidate;
            return result;
        }
        result.error = errno;
        if (result.error != EEXIST) return result;
    }
    return result;
}

}  // namespace kiv
