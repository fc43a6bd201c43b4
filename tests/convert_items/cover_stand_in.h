#pragma once
// A converter that takes its time before it becomes the real ffmpeg, so that
// tests can act while cover converters run, and a look at this process's own
// child processes. Header only: the window tests use it too.

#include <QDir>
#include <QFile>

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace covertest {

// Writes an executable script at path that appends its process id to
// path + ".log", sleeps, then becomes the real ffmpeg with its arguments.
// One process from start to end, so killing it leaves no other behind.
inline bool WriteSlowConverter(const QString& path, double seconds) {
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    script.write(QStringLiteral("#!/usr/bin/perl\n"
                                "open(my $log, '>>', \"$0.log\") or die;\n"
                                "print $log \"$$\\n\";\n"
                                "close($log);\n"
                                "select(undef, undef, undef, %1);\n"
                                "exec('ffmpeg', @ARGV) or exit(127);\n")
                     .arg(seconds)
                     .toUtf8());
    script.close();
    return script.setPermissions(script.permissions() | QFile::ExeOwner);
}

// The process ids the converter at path logged, in the order they started.
inline std::vector<pid_t> StartedConverters(const QString& path) {
    std::vector<pid_t> pids;
    QFile log(path + ".log");
    if (!log.open(QIODevice::ReadOnly)) return pids;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.isEmpty()) pids.push_back(static_cast<pid_t>(line.toLong()));
    return pids;
}

// Whether a process exists (a zombie not yet collected counts).
inline bool Exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The processes whose parent is this process, zombies included.
inline std::vector<pid_t> ChildProcesses() {
    std::vector<pid_t> children;
    const QString self = QString::number(::getpid());
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&numeric));
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1()) children.push_back(pid);
    }
    return children;
}

}  // namespace covertest
