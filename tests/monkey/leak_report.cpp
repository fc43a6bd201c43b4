/*
 * Decides from a LeakSanitizer report's stack lines whether a leak reaches our code, by testing
 * each frame after #0 against third-party module marks.
 */
#include "leak_report.h"

#include <QRegularExpression>
#include <QStringList>

namespace kivtest {
namespace {

bool IsThirdPartyFrame(const QString& line) {
    return line.contains(QLatin1String("(<unknown module>)")) ||
           line.contains(QLatin1String("(/usr/")) || line.contains(QLatin1String("(/lib/")) ||
           line.contains(QLatin1String("(/lib64/"));
}

}  // namespace

bool LeakReportNamesOurCode(const QString& report) {
    static const QRegularExpression frame(QStringLiteral("^\\s*#(\\d+) 0x"));
    for (const QString& line : report.split('\n')) {
        const QRegularExpressionMatch m = frame.match(line);
        // Frame #0 is skipped because the allocator may sit inside the program; a report with no
        // matching lines, such as an empty one, yields false.
        if (m.hasMatch() && m.captured(1) != QLatin1String("0") && !IsThirdPartyFrame(line))
            return true;
    }
    return false;
}

}  // namespace kivtest
