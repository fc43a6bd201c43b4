/*
 * Appends time-stamped lines to a log file. The two-argument form formats the line and writes it.
 * The one-argument form first creates the configured log folder if needed, then writes to
 * ftlog.log inside it.
 */
#include "net/log_to_file.h"

#include "base/app_globals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace kiv {

void LogToFile(const QString& logFile, const QString& message) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Fields carry no year and no zero padding: 09:05:02 on 7 March gives "[3/7 9:5:2]-".
    const QString line = QStringLiteral("[%1/%2 %3:%4:%5]-%6\r\n")
                             .arg(d.month())
                             .arg(d.day())
                             .arg(t.hour())
                             .arg(t.minute())
                             .arg(t.second())
                             .arg(message);
    QFile f(logFile);
    // When the file cannot be opened, the line is dropped and nothing is reported.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write(line.toUtf8());
}

void LogToFile(const QString& message) {
    const QString folder = CAppGlobals::Instance().logFolder();
    QDir().mkpath(folder);
    LogToFile(AppPathJoin(folder, QStringLiteral("ftlog.log")), message);
}

}  // namespace kiv
