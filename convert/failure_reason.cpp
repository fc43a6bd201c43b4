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

namespace {

// What the converter says, matched in its error lines only: warnings about
// a damaged frame do not fail a run by themselves.
struct LogSign {
    const char* words;
    FailureKind kind;
};

constexpr LogSign kLogSigns[] = {
    {"No space left on device", FailureKind::DiskFull},
    {"Disk quota exceeded", FailureKind::DiskFull},
    // Opening or reading the source.
    {"moov atom not found", FailureKind::SourceDamaged},
    {"Invalid data found when processing input", FailureKind::SourceDamaged},
    {"could not find codec parameters", FailureKind::SourceDamaged},
    {"File ended prematurely", FailureKind::SourceDamaged},
    {"error reading header", FailureKind::SourceDamaged},
    // The muxer turning a stream away.
    {"Could not find tag for codec", FailureKind::StreamNotHeld},
    {"not compatible with", FailureKind::StreamNotHeld},
    {"are supported for", FailureKind::StreamNotHeld},
    {"does not support sample rate", FailureKind::StreamNotHeld},
    {"Could not write header for output file", FailureKind::StreamNotHeld},
};

QList<QByteArray> ErrorLines(const QByteArray& log) {
    QList<QByteArray> lines;
    for (const QByteArray& line : log.split('\n'))
        if (IsErrorLevel(line)) lines << line;
    return lines;
}

// The first sign the log shows, in the order the signs are listed: a full
// disk explains a header that could not be written, not the other way round.
FailureKind KindFromLog(const QByteArray& log, const QByteArray& source) {
    const QList<QByteArray> lines = ErrorLines(log);
    for (const LogSign& sign : kLogSigns)
        for (const QByteArray& line : lines)
            if (line.contains(sign.words)) return sign.kind;
    // "file:/videos/a.mp4: Permission denied" names the source; the same
    // words for the output are the folder's business, checked before.
    if (!source.isEmpty())
        for (const QByteArray& line : lines)
            if (line.contains(source) &&
                (line.contains("Permission denied") || line.contains("Input/output error")))
                return FailureKind::SourceDamaged;
    return FailureKind::None;
}

bool SourceGone(const QString& source) { return !source.isEmpty() && !QFileInfo::exists(source); }

bool SourceUnreadable(const QString& source) {
    return !source.isEmpty() && ::access(QFile::encodeName(source).constData(), R_OK) != 0;
}

FailureKind KindOf(const FailureFacts& facts) {
    switch (facts.cause) {
        case FailureCause::None:
            return FailureKind::None;
        case FailureCause::NoConverter:
            return FailureKind::NoConverter;
        case FailureCause::TooShort:
            return FailureKind::TooShort;
        case FailureCause::SameAsSource:
            return FailureKind::SameAsSource;
        case FailureCause::OutputBusy:
            return FailureKind::OutputBusy;
        case FailureCause::Stopped:
            return FailureKind::Stopped;
        case FailureCause::Incomplete:
        case FailureCause::ConverterFailed:
        case FailureCause::ConverterKilled:
            break;
    }
    // The files' own state says more than the converter's words for it.
    if (SourceGone(facts.sourcePath)) return FailureKind::SourceMissing;
    if (FolderMissing(facts.outputFolder)) return FailureKind::OutputFolderGone;
    if (FolderReadOnly(facts.outputFolder)) return FailureKind::OutputNoPermission;
    if (SourceUnreadable(facts.sourcePath)) return FailureKind::SourceDamaged;
    const FailureKind fromLog =
        KindFromLog(facts.converterLog, QFile::encodeName(facts.sourcePath));
    if (fromLog != FailureKind::None) return fromLog;
    if (facts.cause == FailureCause::ConverterKilled) return FailureKind::ConverterCrashed;
    if (facts.cause == FailureCause::Incomplete) return FailureKind::Incomplete;
    return FailureKind::Unknown;
}

}  // namespace

FailureVerdict ClassifyFailure(const FailureFacts& facts) {
    FailureVerdict verdict;
    verdict.kind = KindOf(facts);
    if (verdict.kind != FailureKind::None) verdict.detail = ConverterErrorLine(facts.converterLog);
    switch (verdict.kind) {
        case FailureKind::None:
            break;
        case FailureKind::SourceMissing:
            verdict.text = Text("FailSourceMissing");
            break;
        case FailureKind::SourceDamaged:
            verdict.text = Text("FailSourceDamaged");
            break;
        case FailureKind::DiskFull:
            verdict.text = Text("FailDiskFull");
            break;
        case FailureKind::OutputNoPermission:
            verdict.text = Text("FailReadOnlyFolder");
            break;
        case FailureKind::OutputFolderGone:
            verdict.text = Text("FailNoOutputFolder");
            break;
        case FailureKind::StreamNotHeld:
            verdict.text = Text("FailStreamNotHeld").arg(facts.outputFormat.toUpper());
            break;
        case FailureKind::NoConverter:
            verdict.text = Text("FailNoConverter");
            break;
        case FailureKind::ConverterCrashed:
            verdict.text = Text("FailConverterKilled");
            break;
        case FailureKind::Stopped:
            verdict.text = Text("Stopped");
            break;
        case FailureKind::TooShort:
            verdict.text = Text("FailTooShort");
            break;
        case FailureKind::SameAsSource:
            verdict.text = Text("FailSameAsSource");
            break;
        case FailureKind::OutputBusy:
            verdict.text = Text("FailOutputBusy");
            break;
        case FailureKind::Incomplete:
            verdict.text = Text("FailIncomplete");
            break;
        case FailureKind::Unknown:
            verdict.text = Text("RecodeFailed");
            // Without a word from the converter, its exit status is all
            // the support desk gets.
            if (verdict.detail.isEmpty() && facts.exitStatus > 0)
                verdict.detail = Text("FailExitStatus").arg(facts.exitStatus);
            break;
    }
    return verdict;
}

QString FailureCode(FailureKind kind) {
    switch (kind) {
        case FailureKind::None:
            return QString();
        case FailureKind::SourceMissing:
            return QStringLiteral("source_missing");
        case FailureKind::SourceDamaged:
            return QStringLiteral("source_damaged");
        case FailureKind::DiskFull:
            return QStringLiteral("disk_full");
        case FailureKind::OutputNoPermission:
            return QStringLiteral("output_no_permission");
        case FailureKind::OutputFolderGone:
            return QStringLiteral("output_folder_gone");
        case FailureKind::StreamNotHeld:
            return QStringLiteral("stream_not_held");
        case FailureKind::NoConverter:
            return QStringLiteral("no_converter");
        case FailureKind::ConverterCrashed:
            return QStringLiteral("converter_crashed");
        case FailureKind::Stopped:
            return QStringLiteral("stopped");
        case FailureKind::TooShort:
            return QStringLiteral("too_short");
        case FailureKind::SameAsSource:
            return QStringLiteral("same_as_source");
        case FailureKind::OutputBusy:
            return QStringLiteral("output_busy");
        case FailureKind::Incomplete:
            return QStringLiteral("incomplete");
        case FailureKind::Unknown:
            return QStringLiteral("unknown");
    }
    return QString();
}

QString DescribeFailure(const FailureFacts& facts) {
    const FailureVerdict verdict = ClassifyFailure(facts);
    if (verdict.kind == FailureKind::Unknown && !verdict.detail.isEmpty())
        return verdict.text + QStringLiteral("：") + verdict.detail;
    return verdict.text;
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

}  // namespace kiv
