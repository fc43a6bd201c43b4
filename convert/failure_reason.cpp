#include "convert/failure_reason.h"

#include "base/text_table.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <unistd.h>

#include <algorithm>

namespace kiv {
namespace {

// A text of the table, or its key when the table lacks it, so a missing
// entry still says something a support desk can look up.
QString Text(const char* key) {
    const QString value = GetText(QString::fromLatin1(key));
    return value.isEmpty() ? QString::fromLatin1(key) : value;
}

bool IsErrorLevel(const QByteArray& line) {
    return line.contains("[error] ") || line.contains("[fatal] ") || line.contains("[panic] ");
}

// "[libx264 @ 0x55…] [error] width not divisible by 2" -> "width not divisible by 2".
QString CleanErrorLine(QByteArray line) {
    for (const char* level : {"[error] ", "[fatal] ", "[panic] "}) {
        const qsizetype at = line.indexOf(level);
        if (at >= 0) {
            line = line.mid(at + qstrlen(level));
            break;
        }
    }
    return QString::fromUtf8(line.trimmed()).simplified();
}

bool FolderMissing(const QString& folder) {
    return !folder.isEmpty() && !QFileInfo(folder).isDir();
}

bool FolderReadOnly(const QString& folder) {
    return !folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0;
}

}  // namespace

QString ConverterErrorLine(const QByteArray& log) {
    // The first error is the cause; what follows is usually its echo
    // ("Error initializing output stream", "Conversion failed!").
    for (const QByteArray& line : log.split('\n'))
        if (IsErrorLevel(line)) return CleanErrorLine(line);
    return QString();
}

QString DescribeFailure(const FailureFacts& facts) {
    switch (facts.cause) {
        case FailureCause::None:
            return QString();
        case FailureCause::NoConverter:
            return Text("FailNoConverter");
        case FailureCause::TooShort:
            return Text("FailTooShort");
        case FailureCause::SameAsSource:
            return Text("FailSameAsSource");
        case FailureCause::OutputBusy:
            return Text("FailOutputBusy");
        case FailureCause::Incomplete:
        case FailureCause::ConverterFailed:
        case FailureCause::ConverterKilled:
            break;
    }
    // The folder's state says more than the converter's words for it.
    if (FolderMissing(facts.outputFolder)) return Text("FailNoOutputFolder");
    if (FolderReadOnly(facts.outputFolder)) return Text("FailReadOnlyFolder");
    if (facts.converterLog.contains("No space left on device")) return Text("FailDiskFull");
    if (facts.cause == FailureCause::Incomplete) return Text("FailIncomplete");
    const QString error = ConverterErrorLine(facts.converterLog);
    if (!error.isEmpty()) return error;
    if (facts.cause == FailureCause::ConverterKilled) return Text("FailConverterKilled");
    return Text("FailExitStatus").arg(facts.exitStatus);
}

QString SavedAsNote(const QString& outputPath, const QString& finalPath) {
    if (finalPath.isEmpty() || finalPath == outputPath) return QString();
    return Text("OutputSavedAs").arg(QFileInfo(finalPath).fileName());
}

namespace {

// "mm:ss", minutes going on past the hour ("75:02"), to the nearest second.
QString MinutesAndSeconds(std::int64_t microseconds) {
    const std::int64_t seconds = (std::max<std::int64_t>(microseconds, 0) + 500000) / 1000000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString ShortSourceNote(std::int64_t convertedMicros, std::int64_t shortByMicros) {
    if (shortByMicros <= 0) return QString();
    return Text("SourceIncomplete")
        .arg(MinutesAndSeconds(convertedMicros),
             MinutesAndSeconds(convertedMicros + shortByMicros));
}

QString SuccessNote(const QString& outputPath, const QString& finalPath,
                    std::int64_t convertedMicros, std::int64_t shortByMicros) {
    QStringList notes{SavedAsNote(outputPath, finalPath),
                      ShortSourceNote(convertedMicros, shortByMicros)};
    notes.removeAll(QString());
    return notes.join(QStringLiteral("；"));
}

QString BatchEndText(int succeeded, int failed, int incomplete) {
    if (incomplete <= 0) return Text("BatchEnded").arg(succeeded).arg(failed);
    return Text("BatchEndedIncomplete").arg(succeeded).arg(failed).arg(incomplete);
}

QString FailureTooltip(const FailureFacts& facts) {
    const QString reason = DescribeFailure(facts);
    const QString base = Text("RecodeFailed");
    return reason.isEmpty() ? base : base + QStringLiteral("：") + reason;
}

}  // namespace kiv
