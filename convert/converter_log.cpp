#include "converter_log.h"

#include "app/app_globals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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
    std::sort(logs.begin(), logs.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta > tb : a.fileName() > b.fileName();
    });
    int deleted = 0;
    for (qsizetype i = std::max(kept, 0); i < logs.size(); ++i)
        if (QFile::remove(logs[i].filePath())) ++deleted;
    return deleted;
}

}  // namespace kiv
