#pragma once
// The command log: every converter command line, appended to the file
// "command_log" in the log folder. Other processes may read and write the
// file at the same time.

#include <QString>

#include <cstdio>
#include <mutex>

namespace kiv {

class CCommandLog {
public:
    static CCommandLog& Instance();

    CCommandLog() = default;
    ~CCommandLog();
    CCommandLog(const CCommandLog&) = delete;
    CCommandLog& operator=(const CCommandLog&) = delete;

    // Opens the file for appending. Tried only once, and only with a
    // non-empty path; afterwards IsOpened() is true even when the file could
    // not be opened, and writes then have no effect.
    void Open(const QString& path);
    bool IsOpened() const;
    QString path() const;

    // Appends text and a newline (UTF-8) and flushes. Any thread.
    void WriteLine(const QString& text);

private:
    mutable std::mutex mutex_;
    QString path_;
    std::FILE* file_ = nullptr;
    bool opened_ = false;
};

// "command_log" in the given log folder.
QString CommandLogPath(const QString& logFolder);

}  // namespace kiv
