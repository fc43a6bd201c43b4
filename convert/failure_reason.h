#pragma once
// Why a conversion failed, told in one line of the item: the user reads
// "源文件不存在" or "磁盘空间已满" in their language instead of a bare red
// mark or the converter's English. One classification serves the window and
// the batch mode's lines (reason_code).

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kiv {

// What the job knows when it ends without success, or refuses to start.
enum class FailureCause {
    None,
    NoConverter,      // the converter could not be started
    ConverterFailed,  // it ended with a non-zero status
    ConverterKilled,  // it was ended by a signal nobody here sent
    Incomplete,       // it said done, but the file holds less than it wrote
    TooShort,         // refused: nothing to measure progress against
    SameAsSource,     // refused: the output would replace a source
    OutputBusy,       // refused: another job writes that output
    Stopped,          // the user (or a signal to the batch) stopped it
};

struct FailureFacts {
    FailureCause cause = FailureCause::None;
    int exitStatus = -1;
    QString sourcePath;
    QString outputFolder;
    QString outputFormat;     // "MP4" …, named when a stream does not fit it
    QByteArray converterLog;  // the tail of the converter's messages
};

// What the user is told, from the most useful fact down.
enum class FailureKind {
    None,
    SourceMissing,
    SourceDamaged,  // unreadable, damaged or not what its name says
    DiskFull,
    OutputNoPermission,
    OutputFolderGone,
    StreamNotHeld,  // the chosen container cannot hold one of the streams
    NoConverter,
    ConverterCrashed,  // crashed or killed by someone else
    Stopped,
    TooShort,
    SameAsSource,
    OutputBusy,
    Incomplete,
    Unknown,  // nothing above matched: the support desk's case
};

struct FailureVerdict {
    FailureKind kind = FailureKind::None;
    QString text;    // in the user's language (text table keys "Fail…")
    QString detail;  // the converter's own error line, when it gave one
};

FailureVerdict ClassifyFailure(const FailureFacts& facts);

// The kind's word for machines: "source_missing", "disk_full" … (empty for None).
QString FailureCode(FailureKind kind);

// The first error message of the converter's log, without its "[error]"
// level and its "[context @ 0x…]" prefix; empty when there is none.
QString ConverterErrorLine(const QByteArray& log);

// The reason as one line: the verdict's text, and for an unknown cause the
// converter's error line after it.
QString DescribeFailure(const FailureFacts& facts);

// A succeeded run whose output had to take another name, because a file
// took outputPath while the converter ran: "输出文件已存在，已另存为 clip(1).mp4".
// Empty when the output has its own name.
QString SavedAsNote(const QString& outputPath, const QString& finalPath);

// A succeeded run of a source that holds less than its header says:
// "源文件不完整：只转换了 00:10 / 00:20" (what the output holds, what the
// source states). Empty when shortByMicros is 0.
QString ShortSourceNote(std::int64_t convertedMicros, std::int64_t shortByMicros);

// Everything a success's mark and line tell, the notes above joined by "；".
QString SuccessNote(const QString& outputPath, const QString& finalPath,
                    std::int64_t convertedMicros, std::int64_t shortByMicros);

// The end of a batch: "转换结束：3 个成功，1 个失败", and the successes whose
// source was cut short counted apart from the whole ones when there are any.
QString BatchEndText(int succeeded, int failed, int incomplete);

}  // namespace kiv
