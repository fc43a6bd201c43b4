// The media probe on real clips: facts read, files refused, and lists of
// other files that must not be followed.

#include "convert/media_probe.h"
#include "convert/video_item.h"
#include "item_clips.h"
#include "tests/support/clips.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <cctype>

namespace {

using itemtest::Clip;
using kiv::VideoItem;

struct ProbeCase {
    const char* file;
    const char* codec;
    const char* resolution;
    const char* duration;
    int seconds;
    bool coverFromFive;
};

class ProbeClip : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeClip, ReadsTheFirstVideoStream) {
    const ProbeCase& c = GetParam();
    const QString path = Clip(c.file);
    VideoItem item(path, QFileInfo(path).completeBaseName());
    ASSERT_EQ(item.probeResult, 1);
    EXPECT_EQ(item.codecName, QString(c.codec));
    EXPECT_EQ(item.resolutionText, QString(c.resolution));
    EXPECT_EQ(item.durationText, QString(c.duration));
    EXPECT_EQ(item.durationSeconds, c.seconds);
    EXPECT_EQ(item.coverFromFiveSeconds, c.coverFromFive);
    EXPECT_EQ(item.sizeBytes, QFileInfo(path).size());
    EXPECT_EQ(item.sizeText, kiv::FormatByteSize(item.sizeBytes));
    bool numeric = false;
    EXPECT_GT(item.bitRateText.toLongLong(&numeric), 0);
    EXPECT_TRUE(numeric) << item.bitRateText.toStdString();
    // The duration shown is the one kept for the conversion's progress.
    EXPECT_EQ(kiv::FormatDuration(item.durationMicroseconds), item.durationText);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ProbeClip,
    ::testing::Values(ProbeCase{"clip.mp4", "mpeg4", "160x120", "00:00:02", 2, false},
                      ProbeCase{"clip.avi", "mjpeg", "320x240", "00:00:03", 3, false},
                      ProbeCase{"five.mp4", "mpeg4", "64x48", "00:00:05", 5, false},
                      ProbeCase{"six.mkv", "ffv1", "64x48", "00:00:06", 6, true},
                      // The real video, not the poster stored before it.
                      ProbeCase{"poster_first.mp4", "h264", "160x120", "00:00:01", 1, false},
                      // Songs with a cover read as songs.
                      ProbeCase{"song.mp3", "mp3", "", "00:00:06", 6, true},
                      ProbeCase{"song.m4a", "aac", "", "00:00:06", 6, true},
                      // Stored 160x96, shown the way it plays.
                      ProbeCase{"rotate90.mp4", "h264", "96x160", "00:00:01", 1, false},
                      ProbeCase{"rotate180.mp4", "h264", "160x96", "00:00:01", 1, false},
                      ProbeCase{"rotate270.mp4", "h264", "96x160", "00:00:01", 1, false},
                      ProbeCase{"portrait.mp4", "h264", "96x160", "00:00:01", 1, false},
                      // Stored 120x96 with pixels 4:3 wide.
                      ProbeCase{"anamorphic.mp4", "mpeg4", "160x96", "00:00:01", 1, false},
                      // Audio only: accepted without codec and resolution.
                      ProbeCase{"tone_59.995.wav", "", "", "00:01:00", 60, true},
                      ProbeCase{"tone_59.994.wav", "", "", "00:00:59", 59, true},
                      ProbeCase{"tone_5.999.wav", "", "", "00:00:06", 6, true}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The streams as the conversion command needs them.
struct FactsCase {
    const char* file;
    kiv::MediaFacts facts;
};

std::string Describe(const kiv::MediaFacts& f) {
    return QStringLiteral(
               "video %1 cover %2 %3x%4 sar %5:%6 turn %7 interlaced %8 audio %9 text %10 "
               "bitmap %11 attachments %12")
        .arg(f.videoStream)
        .arg(f.coverStream)
        .arg(f.width)
        .arg(f.height)
        .arg(f.sampleAspectNum)
        .arg(f.sampleAspectDen)
        .arg(f.rotation)
        .arg(f.interlaced)
        .arg(f.audioStreams)
        .arg(f.textSubtitleStreams)
        .arg(f.bitmapSubtitleStreams)
        .arg(f.attachmentStreams)
        .toStdString();
}

kiv::MediaFacts Facts(int video, int cover, int width, int height, int rotation = 0,
                      int audio = 0) {
    kiv::MediaFacts f;
    f.videoStream = video;
    f.coverStream = cover;
    f.width = width;
    f.height = height;
    f.rotation = rotation;
    f.audioStreams = audio;
    return f;
}

TEST(Probe, DescribesTheStreams) {
    kiv::MediaFacts anamorphic = Facts(0, -1, 120, 96);
    anamorphic.sampleAspectNum = 4;
    anamorphic.sampleAspectDen = 3;
    kiv::MediaFacts many = Facts(0, 6, 64, 48, 0, 2);
    many.interlaced = true;
    many.textSubtitleStreams = 1;
    many.bitmapSubtitleStreams = 1;
    many.attachmentStreams = 1;  // the picture attachment is the cover, not counted here
    const FactsCase cases[] = {
        {"clip.mp4", Facts(0, -1, 160, 120)},
        {"poster_first.mp4", Facts(1, 0, 160, 120)},
        // Without video the size is the cover's.
        {"song.mp3", Facts(-1, 1, 64, 96, 0, 1)},
        {"song.m4a", Facts(-1, 1, 64, 96, 0, 1)},
        {"tone_5.999.wav", Facts(-1, -1, 0, 0, 0, 1)},
        // The stored size with the turn ffmpeg gives it: ffmpeg 5.1 writes
        // the tag's angle into the display matrix counter-clockwise.
        {"rotate90.mp4", Facts(0, -1, 160, 96, 270)},
        {"rotate180.mp4", Facts(0, -1, 160, 96, 180)},
        {"rotate270.mp4", Facts(0, -1, 160, 96, 90)},
        {"anamorphic.mp4", anamorphic},
        {"streams.mkv", many},
    };
    for (const FactsCase& c : cases) {
        VideoItem item(Clip(c.file), "x");
        ASSERT_EQ(item.probeResult, 1) << c.file;
        EXPECT_EQ(Describe(item.facts), Describe(c.facts)) << c.file;
    }
}

TEST(Probe, PcmToneHasItsExactBitRate) {
    VideoItem item(Clip("tone_5.999.wav"), "tone_5");
    ASSERT_EQ(item.probeResult, 1);
    // 8000 samples of 16 bits per second, plus the header spread over the length.
    EXPECT_NEAR(item.bitRateText.toLongLong(), 128000, 200) << item.bitRateText.toStdString();
}

TEST(Probe, RefusesWhatIsNotAReadableMediaFile) {
    const QTemporaryDir tmp;
    for (const QString& path : {Clip("notes.txt"), Clip("empty.mp4"), Clip("truncated.mp4"),
                                Clip("folder.mp4"), tmp.filePath("missing.mp4")}) {
        VideoItem item(path, "x");
        EXPECT_EQ(item.probeResult, -1) << path.toStdString();
    }
}

// Without the guard the libraries would read what these lists name.
TEST(Probe, DoesNotFollowPlaylistsOrConcatenationLists) {
    const QString playlist = Clip("playlist.mp4");
    AVFormatContext* bare = nullptr;
    ASSERT_GE(avformat_open_input(&bare, playlist.toUtf8().constData(), nullptr, nullptr), 0)
        << "the crafted playlist is no longer followed even without the guard";
    EXPECT_STREQ(bare->iformat->name, "hls");
    avformat_close_input(&bare);

    for (const QString& path : {playlist, Clip("remote.m3u8"), Clip("concat.mp4")}) {
        VideoItem item(path, "x");
        EXPECT_EQ(item.probeResult, -1) << path.toStdString();
        EXPECT_TRUE(item.codecName.isEmpty());
    }
    const std::string& allowed = kiv::SafeDemuxerList();
    EXPECT_NE(allowed.find("matroska"), std::string::npos);
    for (const char* refused : {"hls", "concat", "sdp"})
        EXPECT_EQ((',' + allowed + ',').find(std::string(",") + refused + ","), std::string::npos)
            << refused;
}

// Names that a shell or an option parser would take apart are files like any other.
TEST(Probe, ReadsFilesWithAwkwardNames) {
    const QTemporaryDir tmp;
    const QString names[] = {"my clip.mp4",  "it's \"quoted\".mp4",       "-dash.mp4",
                             "中文视频.mp4", "$(touch pwned);echo x.mp4", "file:clip.mp4",
                             "concat:a.mp4"};
    ASSERT_EQ(::chdir(tmp.path().toUtf8().constData()), 0);
    for (const QString& name : names) {
        const QString path = tmp.filePath(name);
        ASSERT_TRUE(itemtest::CopyClip("clip.mp4", path));
        VideoItem item(path, "x");
        EXPECT_EQ(item.probeResult, 1) << name.toStdString();
        EXPECT_EQ(item.resolutionText, "160x120") << name.toStdString();
        // Relative forms too: a leading dash or a protocol-like prefix stays a file name.
        VideoItem relative(name, "x");
        EXPECT_EQ(relative.probeResult, 1) << name.toStdString();
    }
    EXPECT_FALSE(QFile::exists(tmp.filePath("pwned")));
}

// A picture whose name looks like a numbered or wild-card series is read as
// itself, not as the series its name describes.
TEST(Probe, ReadsAPictureNamedLikeASeriesAsItself) {
    const QTemporaryDir tmp;
    auto picture = [&](const QString& name, const char* size) {
        return kivtest::RunFfmpeg({"-f", "lavfi", "-i", QString("testsrc=size=%1:rate=1").arg(size),
                                   "-frames:v", "1", "-update", "1", tmp.filePath(name)});
    };
    for (const QString& name : {QString("shot%03d.png"), QString("shot*.png")}) {
        ASSERT_TRUE(picture(name, "64x48"));
        ASSERT_TRUE(picture("shot000.png", "32x24"));
        VideoItem item(tmp.filePath(name), "shot");
        ASSERT_EQ(item.probeResult, 1) << name.toStdString();
        EXPECT_EQ(item.resolutionText, "64x48") << name.toStdString();
        EXPECT_EQ(item.sizeBytes, QFileInfo(tmp.filePath(name)).size());
    }
}

TEST(Probe, ReportsTheRealSizeOfFilesPastTwoGigabytes) {
    const QTemporaryDir tmp;
    const QString path = tmp.filePath("big.mp4");
    ASSERT_TRUE(itemtest::CopyClip("clip.mp4", path));
    // Sparse: the clip still lasts 2 s, the file is 3 GiB long.
    const qint64 big = qint64(3) << 30;
    ASSERT_TRUE(QFile::resize(path, big));
    VideoItem item(path, "big");
    ASSERT_EQ(item.probeResult, 1);
    EXPECT_EQ(item.sizeBytes, big);
    EXPECT_EQ(item.sizeText, "3.00 GB");
    // The container's rate, 3 * 2^32, has zero low bits: the estimate takes
    // over, from the true size.
    EXPECT_EQ(item.bitRateText, "12884900000");
}

TEST(Probe, KeepsTheExactContainerDuration) {
    // 8 kHz PCM: the length is exact to the sample.
    VideoItem item(Clip("tone_5.999.wav"), "tone_5");
    ASSERT_EQ(item.probeResult, 1);
    EXPECT_EQ(item.durationMicroseconds, 5'999'000);
}

TEST(ProbeText, DurationRoundsUpFiveMillisecondsEarly) {
    struct Case {
        std::int64_t micros;
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {0, "00:00:00", 0},
        {994'999, "00:00:00", 0},
        {995'000, "00:00:01", 1},
        {59'994'999, "00:00:59", 59},
        {59'995'000, "00:01:00", 60},
        {60'994'999, "00:01:00", 60},
        {3'600'400'000, "01:00:00", 3600},
        {3'599'995'000, "01:00:00", 3600},
        {360'000'000'000, "100:00:00", 360000},
        {INT64_MAX, "2562047788:00:54", 9223372036854},
    };
    for (const Case& c : cases) {
        std::int64_t seconds = -1;
        EXPECT_EQ(kiv::FormatDuration(c.micros, &seconds), QString(c.text)) << c.micros;
        EXPECT_EQ(seconds, c.seconds) << c.micros;
    }
}

TEST(ProbeText, ByteSizesTakeThreeDigitsOf1024BasedUnits) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {532, "532 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1331, "1.29 KB"},  // 1.2998: truncated, not rounded
        {10 * 1024 - 1, "9.99 KB"},
        {10 * 1024, "10.0 KB"},
        {100 * 1024, "100 KB"},
        {999 * 1024 + 1023, "999 KB"},
        {1000 * 1024, "0.97 MB"},
        {1024 * 1024, "1.00 MB"},
        {qint64(2) << 30, "2.00 GB"},
        {(qint64(2) << 30) - 1, "1.99 GB"},
        {qint64(5) << 40, "5.00 TB"},
        {INT64_MAX, "7.99 EB"},
    };
    for (const Case& c : cases) EXPECT_EQ(kiv::FormatByteSize(c.bytes), QString(c.text)) << c.bytes;
}

TEST(ProbeText, BitRateEstimateFromSizeAndSeconds) {
    EXPECT_EQ(kiv::EstimateBitRate(1'000'000, 8), "1000000");
    EXPECT_EQ(kiv::EstimateBitRate(1'999, 1), "8000");  // each division truncates
    EXPECT_EQ(kiv::EstimateBitRate(123'456, 0), "0");   // under a second: unknown, no division
    // Sizes past 2 GiB are not cut to 32 bits.
    EXPECT_EQ(kiv::EstimateBitRate(qint64(3) << 30, 100), "257698000");
}

}  // namespace
