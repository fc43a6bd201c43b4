#pragma once
// Why a conversion failed, told in one line beside the failure mark: the
// user (or the support desk they call) sees "找不到 ffmpeg" or the
// converter's own error instead of a bare red mark.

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
};

struct FailureFacts {
    FailureCause cause = FailureCause::None;
    int exitStatus = -1;
    QString outputFolder;
    QByteArray converterLog;  // the tail of the converter's messages
};

// The first error message of the converter's log, without its "[error]"
// level and its "[context @ 0x…]" prefix; empty when there is none.
QString ConverterErrorLine(const QByteArray& log);

// The reason in the user's language (text table keys "Fail…"); the
// converter's error line when nothing plainer is known.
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

// The failure mark's tooltip: "转换失败,请联系客服" and the reason on the same line.
QString FailureTooltip(const FailureFacts& facts);

}  // namespace kiv
