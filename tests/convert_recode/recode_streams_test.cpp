// What the output holds of the source's streams, through the job runner and
// the real converter on generated files of each kind. The probe fills the
// stream facts in the program; here they are read from the file the same way.
#include "convert/picture_fit.h"
#include "convert/recode_job.h"
#include "job_harness.h"
#include "tests/support/clips.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

using kiv::RecodeOutcome;
using kiv::RecodeStart;
using kivtest::StreamInfo;

const QStringList kFormats{"MP4", "MKV", "AVI", "WMV", "FLV", "MOV"};

int Count(const std::vector<StreamInfo>& streams, const QString& type) {
    return static_cast<int>(std::count_if(streams.begin(), streams.end(),
                                          [&](const StreamInfo& s) { return s.type == type; }));
}

const StreamInfo* FirstOf(const std::vector<StreamInfo>& streams, const QString& type) {
    for (const StreamInfo& s : streams)
        if (s.type == type) return &s;
    return nullptr;
}

// The frames of a file's video, as decoding it gives them; -1 when unreadable.
int VideoFrames(const QString& path) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) return -1;
    // A transport stream lists its programs' streams again after a blank line.
    bool ok = false;
    const int frames = probe.readAllStandardOutput().split('\n').value(0).toInt(&ok);
    return ok ? frames : -1;
}

bool SquarePixels(const StreamInfo& s) {
    return s.sampleAspectNum == 0 || s.sampleAspectNum == s.sampleAspectDen;
}

class RecodeStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = QDir(home_.path());
        root_.mkpath("out");
        root_.mkpath("src");
        settings_ = kivtest::FastSettings(root_.filePath("data/log"));
    }

    // A source made by ffmpeg with these arguments before its path.
    QString Make(const QString& name, const QStringList& args) {
        const QString path = root_.filePath("src/" + name);
        return kivtest::RunFfmpeg(args + QStringList{path}) ? path : QString();
    }

    // The request the window would make, with the facts the probe would give.
    kiv::RecodeRequest Request(const QString& source, const QString& format,
                               const QString& resolution = {}) {
        kiv::RecodeRequest r;
        r.sourcePath = source;
        r.outputFolder = root_.filePath("out");
        r.newName = QFileInfo(source).fileName().replace('.', '_');
        r.outputFormat = format;
        r.targetResolution = resolution;
        int w, h;
        kivtest::ReadVideoFacts(source, w, h, r.durationMicroseconds);  // also of a song
        EXPECT_GT(r.durationMicroseconds, 0);
        EXPECT_TRUE(kivtest::ReadMediaFacts(source, r.facts, &r.inputFormat));
        return r;
    }

    // Converts and returns the output's path; empty when the job failed.
    // The converter's command line goes to command when given.
    QString ConvertKeeping(const kiv::RecodeRequest& r, QString* command = nullptr) {
        std::mutex lock;
        QString line;
        kiv::RecodeSettings settings = settings_;
        settings.commandLog = [&](const QString& l) {
            const std::lock_guard<std::mutex> hold(lock);
            line = l;
        };
        kiv::RecodeJob job(harness_.target(), &harness_);
        const RecodeStart started = kiv::StartRecodeJob(job, r, settings, {});
        EXPECT_EQ(started, RecodeStart::Started);
        if (started != RecodeStart::Started) return {};
        EXPECT_TRUE(kivtest::RunUntil([&] { return harness_.Finished(job); }, 60000));
        EXPECT_EQ(job.outcome(), RecodeOutcome::Succeeded)
            << kiv::DescribeFailure(job.failure()).toStdString();
        const std::lock_guard<std::mutex> hold(lock);
        if (command) *command = line;
        return job.outcome() == RecodeOutcome::Succeeded ? job.outputPath : QString();
    }

    // Converts and returns the output's streams; empty when the job failed.
    std::vector<StreamInfo> Convert(const kiv::RecodeRequest& r) {
        const QString output = ConvertKeeping(r);
        if (output.isEmpty()) return {};
        std::vector<StreamInfo> streams = kivtest::ReadStreams(output);
        QFile::remove(output);
        return streams;
    }

    kivtest::TempHome home_;
    QDir root_;
    kiv::RecodeSettings settings_;
    kivtest::JobHarness harness_;
};

// A song whose only picture is its cover stays a song: MP4 keeps the cover
// as a cover, MKV and MOV keep the picture, AVI, WMV and FLV drop it.
TEST_F(RecodeStreamsTest, SongsWithCoversConvertIntoEveryFormat) {
    const QStringList tone{"-f",
                           "lavfi",
                           "-i",
                           "sine=frequency=440:duration=1",
                           "-f",
                           "lavfi",
                           "-i",
                           "testsrc=size=64x48:duration=1",
                           "-map",
                           "0:a",
                           "-map",
                           "1:v",
                           "-frames:v",
                           "1",
                           "-disposition:v:0",
                           "attached_pic"};
    struct Song {
        QString source;
        QString keptCodec;  // the cover's codec in the output
    };
    const Song songs[] = {
        {Make("png_cover.m4a", tone + QStringList{"-c:a", "aac", "-c:v", "png"}), "png"},
        {Make("jpeg_cover.mp3",
              tone + QStringList{"-c:a", "libmp3lame", "-c:v", "mjpeg", "-id3v2_version", "3"}),
         "mjpeg"},
        // MP4 and MOV take no GIF: it is made PNG.
        {Make("gif_cover.mp3",
              tone + QStringList{"-c:a", "libmp3lame", "-c:v", "gif", "-id3v2_version", "3"}),
         "png"},
    };
    for (const Song& song : songs) {
        ASSERT_FALSE(song.source.isEmpty());
        for (const QString& format : kFormats) {
            SCOPED_TRACE((QFileInfo(song.source).fileName() + " to " + format).toStdString());
            const kiv::RecodeRequest r = Request(song.source, format);
            ASSERT_TRUE(r.facts.audioWithCover());
            const std::vector<StreamInfo> out = Convert(r);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(Count(out, "audio"), 1);
            const StreamInfo* cover = FirstOf(out, "video");
            if (format == "AVI" || format == "WMV" || format == "FLV") {
                EXPECT_EQ(Count(out, "video"), 0);
                continue;
            }
            EXPECT_EQ(Count(out, "video"), 1);
            ASSERT_TRUE(cover);
            EXPECT_EQ(cover->codec, song.keptCodec);
            if (format == "MP4") {
                EXPECT_TRUE(cover->attachedPicture);
            }
        }
    }
}

// 4:2:0 video of an odd size, at its own size: one row and column less.
// (What is re-encoded; a copied stream keeps its size.)
TEST_F(RecodeStreamsTest, OddFrameSizesAreEvenedOut) {
    const QString source =
        Make("odd.mkv", {"-f", "lavfi", "-i", "testsrc=size=641x481:rate=10:duration=1", "-pix_fmt",
                         "yuv420p", "-c:v", "ffv1"});
    ASSERT_FALSE(source.isEmpty());
    for (const QString& format : kFormats) {
        SCOPED_TRACE(format.toStdString());
        kiv::RecodeRequest r = Request(source, format);
        r.mayCopyStreams = false;
        const std::vector<StreamInfo> out = Convert(r);
        const StreamInfo* video = FirstOf(out, "video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->width, 640);
        EXPECT_EQ(video->height, 480);
        EXPECT_TRUE(SquarePixels(*video))
            << video->sampleAspectNum << ":" << video->sampleAspectDen;
    }
}

// A preset is a box: the picture fits inside by the shape it is seen with,
// and comes out with square pixels.
TEST_F(RecodeStreamsTest, PresetSizesKeepTheShapeWithSquarePixels) {
    const QString portrait =
        Make("portrait.mp4", {"-f", "lavfi", "-i", "testsrc=size=270x480:rate=10:duration=1"});
    const QString lying =
        Make("lying.mp4", {"-f", "lavfi", "-i", "testsrc=size=480x270:rate=10:duration=1"});
    // A phone's upright video: stored lying, turned by the player.
    const QString turned =
        Make("turned.mp4", {"-i", lying, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    const QString widePixels =
        Make("wide_pixels.mkv",
             {"-f", "lavfi", "-i", "testsrc=size=360x360:rate=10:duration=1", "-vf", "setsar=4/3"});
    const struct {
        QString source;
        QString fitted;  // inside 1280x720
    } cases[] = {
        {portrait, "404x720"},
        {turned, "404x720"},
        {widePixels, "960x720"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.source.isEmpty());
        SCOPED_TRACE(QFileInfo(c.source).fileName().toStdString());
        kiv::RecodeRequest r = Request(c.source, "MP4");
        r.targetResolution = kiv::FitPresetText(r.facts, "1280x720");
        EXPECT_EQ(r.targetResolution, c.fitted);
        const std::vector<StreamInfo> out = Convert(r);
        const StreamInfo* video = FirstOf(out, "video");
        ASSERT_TRUE(video);
        EXPECT_EQ(QString("%1x%2").arg(video->width).arg(video->height), c.fitted);
        EXPECT_TRUE(SquarePixels(*video))
            << video->sampleAspectNum << ":" << video->sampleAspectDen;
    }
}

// Every audio track, subtitles and fonts where the target holds them;
// never a data stream.
TEST_F(RecodeStreamsTest, TracksAreKeptWhereTheTargetHoldsThem) {
    home_.writeFile("src/sub.srt", "1\n00:00:00,000 --> 00:00:00,900\nhello\n\n");
    home_.writeFile("src/font.ttf", QByteArray(3000, 'f'));
    const QStringList streams{"-f",   "lavfi",
                              "-i",   "testsrc=size=160x120:rate=10:duration=1",
                              "-f",   "lavfi",
                              "-i",   "sine=frequency=440:duration=1",
                              "-f",   "lavfi",
                              "-i",   "sine=frequency=660:duration=1",
                              "-i",   root_.filePath("src/sub.srt"),
                              "-map", "0",
                              "-map", "1",
                              "-map", "2",
                              "-map", "3",
                              "-c:v", "libx264",
                              "-c:a", "aac"};
    const QString mkv =
        Make("tracks.mkv",
             streams + QStringList{"-c:s", "srt", "-attach", root_.filePath("src/font.ttf"),
                                   "-metadata:s:t", "mimetype=application/x-truetype-font"});
    // MOV with a timecode track: a data stream that stays behind.
    const QString mov =
        Make("tracks.mov", streams + QStringList{"-c:s", "mov_text", "-timecode", "00:00:00:00"});
    ASSERT_FALSE(mkv.isEmpty());
    ASSERT_FALSE(mov.isEmpty());
    ASSERT_EQ(Count(kivtest::ReadStreams(mov), "data"), 1);
    const struct {
        QString source, format;
        int audio, subtitles, attachments, data;
        QString subtitleCodec;
    } cases[] = {
        {mkv, "MKV", 2, 1, 1, 0, "subrip"},
        {mkv, "MP4", 2, 1, 0, 0, "mov_text"},
        {mkv, "MOV", 2, 1, 0, 0, "mov_text"},
        {mkv, "FLV", 1, 0, 0, 0, ""},  // FLV carries one audio track
        {mkv, "AVI", 2, 0, 0, 0, ""},
        {mov, "MKV", 2, 1, 0, 0, "ass"},
        {mov, "WMV", 2, 0, 0, 0, ""},
        // The MP4 muxer writes the video's timecode tag as a track of its own.
        {mov, "MP4", 2, 1, 0, 1, "mov_text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QFileInfo(c.source).fileName() + " to " + c.format).toStdString());
        const std::vector<StreamInfo> out = Convert(Request(c.source, c.format));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(Count(out, "video"), 1);
        EXPECT_EQ(Count(out, "audio"), c.audio);
        EXPECT_EQ(Count(out, "subtitle"), c.subtitles);
        EXPECT_EQ(Count(out, "attachment"), c.attachments);
        EXPECT_EQ(Count(out, "data"), c.data);
        if (const StreamInfo* s = FirstOf(out, "subtitle")) {
            EXPECT_EQ(s->codec, c.subtitleCodec);
        }
    }
}

TEST_F(RecodeStreamsTest, InterlacedSourcesComeOutProgressive) {
    const QString source =
        Make("fields.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v",
                            "mpeg2video", "-flags", "+ilme+ildct", "-top", "1"});
    ASSERT_FALSE(source.isEmpty());
    const kiv::RecodeRequest r = Request(source, "MKV");
    ASSERT_TRUE(r.facts.interlaced);
    const std::vector<StreamInfo> out = Convert(r);
    const StreamInfo* video = FirstOf(out, "video");
    ASSERT_TRUE(video);
    EXPECT_FALSE(video->interlaced);
}

// The real kinds people convert: what the target holds is copied, the rest
// re-encoded, and every output decodes whole and lasts as long as its source.
TEST_F(RecodeStreamsTest, CopiedOutputsPlayWholeAndKeepTheirLength) {
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2"};
    const QStringList sound{"-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    const QStringList both = picture + sound;
    const QString ts = Make("broadcast.ts", both + QStringList{"-c:v", "libx264", "-c:a", "aac"});
    const QString hevc = Make("hevc.mkv", both + QStringList{"-c:v", "libx265", "-x265-params",
                                                             "log-level=error", "-c:a", "libopus"});
    const QString flv =
        Make("old.flv", both + QStringList{"-c:v", "libx264", "-c:a", "libmp3lame"});
    const QString prores =
        Make("edit.mov", both + QStringList{"-c:v", "prores_ks", "-c:a", "pcm_s16le"});
    const QString avi = Make("old.avi", both + QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    const struct {
        QString source, format;
        bool videoCopied;
        QString videoCodec, videoTag, audioCodec;
    } cases[] = {
        // ADTS AAC from a transport stream becomes MP4's own AAC.
        {ts, "MP4", true, "h264", "avc1", "aac"},
        {hevc, "MP4", true, "hevc", "hvc1", "aac"},  // MP4 takes no Opus: re-encoded
        {hevc, "MKV", true, "hevc", "", "opus"},
        {flv, "MP4", true, "h264", "avc1", "mp3"},
        {prores, "MP4", false, "h264", "avc1", "aac"},
        {prores, "MOV", false, "h264", "avc1", "aac"},
        {avi, "AVI", true, "mpeg4", "FMP4", "mp3"},
        // AVI keeps no decoding times: its video is re-encoded for anything else.
        {avi, "MP4", false, "h264", "avc1", "mp3"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.source.isEmpty());
        SCOPED_TRACE((QFileInfo(c.source).fileName() + " to " + c.format).toStdString());
        const kiv::RecodeRequest r = Request(c.source, c.format);
        QString command;
        const QString output = ConvertKeeping(r, &command);
        ASSERT_FALSE(output.isEmpty());
        EXPECT_EQ(command.contains(" -c:v copy "), c.videoCopied) << command.toStdString();
        const std::vector<StreamInfo> out = kivtest::ReadStreams(output);
        const StreamInfo* video = FirstOf(out, "video");
        const StreamInfo* audio = FirstOf(out, "audio");
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->codec, c.videoCodec);
        if (!c.videoTag.isEmpty()) {
            EXPECT_EQ(video->tag, c.videoTag);
        }
        EXPECT_EQ(audio->codec, c.audioCodec);
        // Decodes whole: the converter has nothing to say about it.
        QProcess decode;
        decode.start("ffmpeg", {"-v", "error", "-nostdin", "-i", output, "-f", "null", "-"});
        ASSERT_TRUE(decode.waitForFinished(60000));
        EXPECT_EQ(decode.exitCode(), 0);
        EXPECT_EQ(decode.readAllStandardError(), QByteArray());
        // As long as the source, within one frame.
        const int frames = VideoFrames(c.source);
        ASSERT_GT(frames, 0);
        EXPECT_LE(std::abs(VideoFrames(output) - frames), 1);
        QFile::remove(output);
    }
}

}  // namespace
