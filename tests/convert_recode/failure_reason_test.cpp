// One classification of a failed run, from the job's facts and the
// converter's log (lines as the converter wrote them here), into the kind,
// the text the item's line shows and the batch mode's reason_code.

#include "convert/failure_reason.h"

#include "base/text_table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kiv::FailureCause;
using kiv::FailureKind;

// Recorded from the converter on this system's FFmpeg.
const char kMoovMissing[] =
    "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5597783d28c0] [warning] Format mov,mp4,m4a,3gp,3g2,mj2 detected "
    "only with low score of 1, misdetection possible!\n"
    "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5597783d28c0] [error] moov atom not found\n"
    "[error] file:%SRC%: Invalid data found when processing input\n";
const char kNotMedia[] = "[error] file:%SRC%: Invalid data found when processing input\n";
const char kFlvRefusesProRes[] =
    "[flv @ 0x55ef10ed2100] [error] Video codec prores not compatible with flv\n"
    "[error] Could not write header for output file #0 (incorrect codec parameters ?): Function "
    "not implemented\n"
    "[error] Error initializing output stream 0:0 -- \n";
const char kMp4RefusesAss[] =
    "[mp4 @ 0x563e98e86cc0] [error] Could not find tag for codec ass in stream #2, codec not "
    "currently supported in container\n"
    "[error] Could not write header for output file #0 (incorrect codec parameters ?): Invalid "
    "argument\n";
const char kWebmRefusesH264[] =
    "[webm @ 0x557eb5f17cc0] [error] Only VP8 or VP9 or AV1 video and Vorbis or Opus audio and "
    "WebVTT subtitles are supported for WebM.\n";
const char kDiskFull[] =
    "[mp4 @ 0x55d0c9a4e1c0] [error] Error writing trailer: No space left on device\n"
    "[error] Could not write header for output file #0: No space left on device\n";
const char kSourceDenied[] = "[error] file:%SRC%: Permission denied\n";
const char kOddWidth[] =
    "[libx264 @ 0x55c8] [error] width not divisible by 2 (161x121)\n"
    "[error] Error initializing output stream 0:0 -- Error while opening encoder\n";
// A decoding hiccup is a warning: by itself it fails nothing.
const char kDecodeWarningOnly[] =
    "[h264 @ 0x55] [warning] Invalid NAL unit size (1103 > 1000).\n"
    "[h264 @ 0x55] [warning] Error splitting the input into NAL units.\n";

class FailureReasonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The texts the program ships, as the user reads them.
        kiv::SetLanguageFileOverride(qEnvironmentVariable("KIV_APP_BIN_DIR") + "/language/cn.dat");
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("out");
        QFile source(Source());
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write("not really a video");
    }
    void TearDown() override { kiv::SetLanguageFileOverride(QString()); }
    QString Source() const { return dir_.filePath("clip.mp4"); }
    QString OutFolder() const { return dir_.filePath("out"); }
    kiv::FailureFacts Facts(FailureCause cause, const char* log = "") const {
        kiv::FailureFacts f;
        f.cause = cause;
        f.exitStatus = cause == FailureCause::ConverterKilled ? -1 : 1;
        f.sourcePath = Source();
        f.outputFolder = OutFolder();
        f.outputFormat = "flv";
        f.converterLog = QByteArray(log).replace("%SRC%", QFile::encodeName(Source()));
        return f;
    }

    QTemporaryDir dir_;
};

TEST_F(FailureReasonTest, EachFailureGetsItsPlainReasonAndCode) {
    const struct {
        const char* name;
        kiv::FailureFacts facts;
        FailureKind kind;
        const char* code;
        const char* text;  // in the item's line (Simplified Chinese table)
    } cases[] = {
        {"damaged source", Facts(FailureCause::ConverterFailed, kMoovMissing),
         FailureKind::SourceDamaged, "source_damaged", "源文件无法读取或已损坏"},
        {"not media at all", Facts(FailureCause::ConverterFailed, kNotMedia),
         FailureKind::SourceDamaged, "source_damaged", "源文件无法读取或已损坏"},
        {"source the converter may not read", Facts(FailureCause::ConverterFailed, kSourceDenied),
         FailureKind::SourceDamaged, "source_damaged", "源文件无法读取或已损坏"},
        {"codec the container refuses", Facts(FailureCause::ConverterFailed, kFlvRefusesProRes),
         FailureKind::StreamNotHeld, "stream_not_held", "FLV 格式无法容纳"},
        {"subtitle without a tag", Facts(FailureCause::ConverterFailed, kMp4RefusesAss),
         FailureKind::StreamNotHeld, "stream_not_held", "FLV 格式无法容纳"},
        {"webm's short list", Facts(FailureCause::ConverterFailed, kWebmRefusesH264),
         FailureKind::StreamNotHeld, "stream_not_held", "FLV 格式无法容纳"},
        // The header could not be written because the disk was full.
        {"full disk", Facts(FailureCause::ConverterFailed, kDiskFull), FailureKind::DiskFull,
         "disk_full", "磁盘空间已满"},
        {"no converter", Facts(FailureCause::NoConverter), FailureKind::NoConverter, "no_converter",
         "找不到 ffmpeg"},
        {"killed by a signal", Facts(FailureCause::ConverterKilled), FailureKind::ConverterCrashed,
         "converter_crashed", "转换程序意外退出"},
        {"ended early", Facts(FailureCause::Incomplete, kDecodeWarningOnly),
         FailureKind::Incomplete, "incomplete", "输出文件不完整"},
        {"stopped", Facts(FailureCause::Stopped), FailureKind::Stopped, "stopped", "已停止转换"},
        {"too short", Facts(FailureCause::TooShort), FailureKind::TooShort, "too_short",
         "视频太短"},
        {"same as source", Facts(FailureCause::SameAsSource), FailureKind::SameAsSource,
         "same_as_source", "不能覆盖源文件"},
        {"output busy", Facts(FailureCause::OutputBusy), FailureKind::OutputBusy, "output_busy",
         "另一个转换"},
        {"nothing matched", Facts(FailureCause::ConverterFailed, kOddWidth), FailureKind::Unknown,
         "unknown", "转换失败,请联系客服"},
        {"warnings only", Facts(FailureCause::ConverterFailed, kDecodeWarningOnly),
         FailureKind::Unknown, "unknown", "转换失败,请联系客服"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kiv::FailureVerdict v = kiv::ClassifyFailure(c.facts);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(kiv::FailureCode(v.kind), c.code);
        EXPECT_TRUE(v.text.contains(QString::fromUtf8(c.text))) << v.text.toStdString();
        // Only the support desk's case sends the user to the support desk.
        EXPECT_EQ(v.text.contains("联系客服"), c.kind == FailureKind::Unknown);
    }
}

TEST_F(FailureReasonTest, TheFilesOwnStateComesBeforeTheConvertersWords) {
    // The converter's words for a source that went away while it was listed.
    kiv::FailureFacts gone = Facts(FailureCause::ConverterFailed, kNotMedia);
    QFile::remove(Source());
    EXPECT_EQ(kiv::ClassifyFailure(gone).kind, FailureKind::SourceMissing);
    EXPECT_EQ(kiv::FailureCode(FailureKind::SourceMissing), "source_missing");

    kiv::FailureFacts folderGone = Facts(FailureCause::ConverterFailed, kDiskFull);
    folderGone.outputFolder = dir_.filePath("removed/meanwhile");
    folderGone.sourcePath.clear();
    EXPECT_EQ(kiv::ClassifyFailure(folderGone).kind, FailureKind::OutputFolderGone);
    EXPECT_EQ(kiv::ClassifyFailure(folderGone).text, "输出文件夹不存在");
}

TEST_F(FailureReasonTest, TheConvertersOwnLineStaysForTheSupportDesk) {
    const kiv::FailureFacts odd = Facts(FailureCause::ConverterFailed, kOddWidth);
    const kiv::FailureVerdict v = kiv::ClassifyFailure(odd);
    EXPECT_EQ(v.detail, "width not divisible by 2 (161x121)");
    // The batch mode's one line carries it after the plain words.
    EXPECT_EQ(kiv::DescribeFailure(odd), "转换失败,请联系客服：width not divisible by 2 (161x121)");
    // A known reason is said plainly, with the converter's words kept apart.
    const kiv::FailureFacts damaged = Facts(FailureCause::ConverterFailed, kMoovMissing);
    EXPECT_EQ(kiv::DescribeFailure(damaged), "源文件无法读取或已损坏");
    EXPECT_EQ(kiv::ClassifyFailure(damaged).detail, "moov atom not found");
    // Nothing said at all: the exit status is what there is.
    EXPECT_EQ(kiv::ClassifyFailure(Facts(FailureCause::ConverterFailed)).detail,
              "转换程序出错退出(1)");
    EXPECT_EQ(kiv::ClassifyFailure(kiv::FailureFacts{}).kind, FailureKind::None);
}

}  // namespace
