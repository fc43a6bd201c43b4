#include "converter_log.h"

#include "base/app_globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kiv {
namespace {

constexpr char kLogPrefix[] = "converter_";
constexpr char kLogSuffix[] = ".log";

}  // namespace

QString ConverterLogPath(const QString& logFolder, const QString& name) {
    QString safe = name;
    safe.replace('/', '_');
    return AppPathJoin(logFolder, kLogPrefix + safe + kLogSuffix);
}

bool CapLogFile(const QString& path, std::int64_t tailBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return false;
    const qint64 size = file.size();
    if (size <= tailBytes) return true;
    if (!file.seek(size - tailBytes)) return false;
    QByteArray tail = file.read(tailBytes);
    if (tail.size() != tailBytes) return false;
    // A line cut in half at the start says nothing; drop it when a whole
    // one follows.
    const qsizetype newline = tail.indexOf('\n');
    if (newline >= 0 && newline + 1 < tail.size()) tail.remove(0, newline + 1);
    // Rewritten in place: the file keeps its permissions.
    return file.seek(0) && file.write(tail) == tail.size() && file.resize(tail.size());
}

int PruneConverterLogs(const QString& logFolder, int kept) {
    QFileInfoList logs =
        QDir(logFolder).entryInfoList({QString(kLogPrefix) + '*' + kLogSuffix},
                                      QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    // Modification times straight from the file system: turning them into
    // local dates would read the time-zone data, which several monitors
    // pruning at once would then share.
    struct Log {
        QString path, name;
        std::int64_t mtimeNs;
    };
    std::vector<Log> sorted;
    for (const QFileInfo& info : logs) {
        struct stat st {};
        if (::lstat(QFile::encodeName(info.filePath()).constData(), &st) != 0) continue;
        sorted.push_back({info.filePath(), info.fileName(),
                          std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    std::sort(sorted.begin(), sorted.end(), [](const Log& a, const Log& b) {
        return a.mtimeNs != b.mtimeNs ? a.mtimeNs > b.mtimeNs : a.name > b.name;
    });
    int deleted = 0;
    for (std::size_t i = static_cast<std::size_t>(std::max(kept, 0)); i < sorted.size(); ++i)
        if (QFile::remove(sorted[i].path)) ++deleted;
    return deleted;
}

}  // namespace kiv
