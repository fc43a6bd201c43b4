/*
 * Keeps one process-wide log file opened for appending. Open sets it up once, and WriteLine adds
 * whole lines under the mutex from any thread.
 */
#include "base/command_log.h"

#include "base/app_globals.h"

#include <QFile>

namespace kiv {

CCommandLog& CCommandLog::Instance() {
    static CCommandLog log;
    return log;
}

CCommandLog::~CCommandLog() {
    // The file closes when the static instance is destroyed at exit.
    if (file_) std::fclose(file_);
}

QString CommandLogPath(const QString& logFolder) {
    return AppPathJoin(logFolder, QStringLiteral("command") + QStringLiteral("_log"));
}

void CCommandLog::Open(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (path.isEmpty() || opened_) return;
    path_ = path;
    // Append mode: every write lands at the end even when another process
    // writes to the same file.
    file_ = std::fopen(QFile::encodeName(path).constData(), "ae");
    opened_ = true;
}

bool CCommandLog::IsOpened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

QString CCommandLog::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

void CCommandLog::WriteLine(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_ || !file_) return;
    // Text and newline go into one buffer, so each line goes out in a single write.
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), file_);
    // Each line is flushed at once, so other readers see it as soon as it is written.
    std::fflush(file_);
}

}  // namespace kiv
