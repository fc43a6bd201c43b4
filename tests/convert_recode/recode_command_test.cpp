#include "convert/recode_command.h"

#include "convert/stream_copy.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QStringList kQuiet{"-hide_banner", "-nostdin", "-nostats", "-loglevel", "level+warning"};
const QString kQuietText = "-hide_banner -nostdin -nostats -loglevel level+warning";

TEST(RecodeCommand, FourFormsInTheirOrder) {
    struct Case {
        QString bitRate, resolution;
        QStringList tail;  // after the input
        QString lineTail;
    };
    const QString p = "/d/log/clip_2_mp4", s = "/v/clip in.avi", o = "/out/clip.mp4";
    const QString head =
        "ffmpeg " + kQuietText +
        R"( -progress "file:/d/log/clip_2_mp4" -y -protocol_whitelist file -f avi -i "file:/v/clip in.avi" )";
    const Case cases[] = {
        {"", "", {}, ""},
        {"800000", "1280x720", {"-b", "800000", "-s", "1280x720"}, "-b 800000 -s 1280x720 "},
        {"800000", "", {"-b", "800000"}, "-b 800000 "},
        {"", "320x240", {"-s", "320x240"}, "-s 320x240 "},
    };
    for (const Case& c : cases) {
        const QStringList args = kiv::RecodeArguments(p, s, c.bitRate, c.resolution, o, "avi");
        const QStringList expected =
            kQuiet +
            QStringList{"-progress", "file:" + p, "-y",       "-protocol_whitelist", "file", "-f",
                        "avi",       "-i",        "file:" + s} +
            c.tail + QStringList{"file:" + o};
        EXPECT_EQ(args, expected);
        EXPECT_EQ(kiv::RecodeCommandLine("ffmpeg", args),
                  head + c.lineTail + R"("file:/out/clip.mp4" )");
    }
}

TEST(RecodeCommand, FileNamesNeverBecomeOptionsOrProtocols) {
    const QString here = QDir::currentPath();
    const QStringList args = kiv::RecodeArguments("-log", "concat:a|b", "", "", "-f null");
    const QStringList expected = kQuiet + QStringList{"-progress",
                                                      "file:" + here + "/-log",
                                                      "-y",
                                                      "-protocol_whitelist",
                                                      "file",
                                                      "-i",
                                                      "file:" + here + "/concat:a|b",
                                                      "file:" + here + "/-f null"};
    EXPECT_EQ(args, expected);
    // A picture source is never read as a numbered series.
    const QStringList picture =
        kiv::RecodeArguments("/l/p", "/v/img%03d.png", "", "", "/o/x.mp4", "image2");
    EXPECT_TRUE(picture.join(' ').contains("-f image2 -pattern_type none -i file:/v/img%03d.png"));
}

kiv::MediaFacts Video(int audio = 1) {
    kiv::MediaFacts f;
    f.videoStream = 0;
    f.width = 320;
    f.height = 240;
    f.audioStreams = audio;
    return f;
}

kiv::MediaFacts Song(int coverStream = 1) {
    kiv::MediaFacts f;
    f.coverStream = coverStream;
    f.width = f.height = 500;
    f.audioStreams = 1;
    return f;
}

// What the command says between the input and the output.
QStringList Middle(const kiv::RecodeOptions& o) {
    const QStringList args = kiv::RecodeArguments("/l/p", "/v/s", "/o/x", o);
    const qsizetype input = args.indexOf("file:/v/s");
    EXPECT_GT(input, 0);
    EXPECT_EQ(args.last(), "file:/o/x");
    return args.mid(input + 1, args.size() - input - 2);
}

TEST(RecodeCommand, NamesTheStreamsTheTargetHolds) {
    struct Case {
        const char* what;
        kiv::RecodeOptions options;
        QString middle;  // joined by spaces
    };
    const QString even = "scale=trunc(iw/2)*2:trunc(ih/2)*2";
    const auto with =
        [](kiv::MediaFacts f, const QString& format,
           const std::function<void(kiv::RecodeOptions&, kiv::MediaFacts&)>& change = {}) {
            kiv::RecodeOptions o;
            o.outputFormat = format;
            if (change) change(o, f);
            o.facts = f;
            return o;
        };
    const Case cases[] = {
        // Nothing known about the streams: the converter chooses, as before.
        {"unknown streams",
         with({}, "MKV",
              [](auto& o, auto&) {
                  o.bitRate = "9";
                  o.resolution = "640x480";
              }),
         "-b 9 -s 640x480"},
        {"ordinary video", with(Video(), "MP4"), "-map 0:0 -map 0:a?"},
        {"silent video", with(Video(0), "AVI"), "-map 0:0"},
        {"video third in the file", with(Video(), "WMV", [](auto&, auto& f) { f.videoStream = 2; }),
         "-map 0:2 -map 0:a?"},
        {"bit rate and preset size with square pixels",
         with(Video(), "MOV",
              [](auto& o, auto&) {
                  o.bitRate = "800000";
                  o.resolution = "960x720";
              }),
         "-map 0:0 -map 0:a? -b 800000 -s 960x720 -aspect 960:720"},
        {"FLV takes the first audio track", with(Video(2), "FLV"), "-map 0:0 -map 0:a:0?"},
        {"Matroska keeps everything of a Matroska",
         with(Video(2), "MKV",
              [](auto& o, auto& f) {
                  o.inputFormat = "matroska,webm";
                  f.textSubtitleStreams = 1;
                  f.attachmentStreams = 1;
              }),
         "-map 0:0 -map 0:a? -map 0:s? -c:s copy -map 0:t?"},
        {"Matroska rewrites other text subtitles",
         with(Video(2), "MKV",
              [](auto& o, auto& f) {
                  o.inputFormat = "mov,mp4,m4a,3gp,3g2,mj2";
                  f.textSubtitleStreams = 2;
              }),
         "-map 0:0 -map 0:a? -map 0:s? -c:s ass"},
        {"Matroska copies picture subtitles",
         with(Video(), "MKV",
              [](auto& o, auto& f) {
                  o.inputFormat = "mpeg";
                  f.bitmapSubtitleStreams = 1;
              }),
         "-map 0:0 -map 0:a? -map 0:s? -c:s copy"},
        {"MP4 takes text subtitles",
         with(Video(), "MP4", [](auto&, auto& f) { f.textSubtitleStreams = 1; }),
         "-map 0:0 -map 0:a? -map 0:s? -c:s mov_text"},
        {"MP4 drops picture subtitles",
         with(Video(), "MP4", [](auto&, auto& f) { f.bitmapSubtitleStreams = 1; }),
         "-map 0:0 -map 0:a?"},
        {"MP4 drops a mix it cannot tell apart",
         with(Video(), "MOV",
              [](auto&, auto& f) {
                  f.bitmapSubtitleStreams = 1;
                  f.textSubtitleStreams = 1;
              }),
         "-map 0:0 -map 0:a?"},
        {"AVI takes no subtitles or fonts",
         with(Video(), "AVI",
              [](auto&, auto& f) {
                  f.textSubtitleStreams = 1;
                  f.attachmentStreams = 1;
              }),
         "-map 0:0 -map 0:a?"},
        {"odd size evened out",
         with(Video(), "MP4",
              [](auto&, auto& f) {
                  f.width = 641;
                  f.height = 481;
              }),
         "-map 0:0 -map 0:a? -vf " + even + ",setsar=1"},
        {"odd size with wide pixels keeps their shape",
         with(Video(), "MKV",
              [](auto&, auto& f) {
                  f.height = 481;
                  f.sampleAspectNum = 4;
                  f.sampleAspectDen = 3;
              }),
         "-map 0:0 -map 0:a? -vf " + even},
        {"odd source at a preset size",
         with(Video(), "MP4",
              [](auto& o, auto& f) {
                  f.width = 641;
                  o.resolution = "640x480";
              }),
         "-map 0:0 -map 0:a? -s 640x480 -aspect 640:480"},
        {"interlaced", with(Video(), "MKV", [](auto&, auto& f) { f.interlaced = true; }),
         "-map 0:0 -map 0:a? -vf yadif"},
        {"interlaced and odd",
         with(Video(), "FLV",
              [](auto&, auto& f) {
                  f.interlaced = true;
                  f.width = 719;
              }),
         "-map 0:0 -map 0:a:0? -vf yadif," + even + ",setsar=1"},
        {"audio only", with(Song(-1), "MP4"), "-map 0:a?"},
        // Songs stay songs: the cover is kept as one or dropped, never encoded as video.
        {"song, JPEG cover into MP4",
         with(Song(), "MP4",
              [](auto& o, auto&) {
                  o.coverCodec = "mjpeg";
                  o.resolution = "1280x720";
                  o.bitRate = "128000";
              }),
         "-map 0:a? -map 0:1 -c:v copy -disposition:v:0 attached_pic"},
        {"song, PNG cover into MKV",
         with(Song(0), "MKV", [](auto& o, auto&) { o.coverCodec = "png"; }),
         "-map 0:a? -map 0:0 -c:v copy -disposition:v:0 attached_pic"},
        {"song, GIF cover made PNG",
         with(Song(), "MP4", [](auto& o, auto&) { o.coverCodec = "gif"; }),
         "-map 0:a? -map 0:1 -c:v png -disposition:v:0 attached_pic"},
        {"song, unknown cover made PNG", with(Song(), "MKV"),
         "-map 0:a? -map 0:1 -c:v png -disposition:v:0 attached_pic"},
        {"song into MOV: a picture track",
         with(Song(), "MOV", [](auto& o, auto&) { o.coverCodec = "mjpeg"; }),
         "-map 0:a? -map 0:1 -c:v copy -disposition:v:0 0"},
        {"song into AVI", with(Song(), "AVI", [](auto& o, auto&) { o.coverCodec = "mjpeg"; }),
         "-map 0:a? -vn"},
        {"song into WMV", with(Song(), "WMV"), "-map 0:a? -vn"},
        {"song into FLV", with(Song(), "FLV"), "-map 0:a:0? -vn"},
    };
    for (const Case& c : cases) EXPECT_EQ(Middle(c.options).join(' '), c.middle) << c.what;
}

TEST(RecodeCommand, StreamChoicesKeepTheSafeFrame) {
    kiv::RecodeOptions o;
    o.outputFormat = "MKV";
    o.inputFormat = "matroska,webm";
    o.facts = Video(2);
    o.facts.interlaced = true;
    o.facts.textSubtitleStreams = 1;
    const QStringList args = kiv::RecodeArguments("/l/p", "/v/s.mkv", "/o/x.mkv", o);
    const QStringList head =
        kQuiet + QStringList{"-progress", "file:/l/p", "-y",           "-protocol_whitelist",
                             "file",      "-f",        "matroska,webm"};
    EXPECT_EQ(args.mid(0, 12), head);
    EXPECT_EQ(args.mid(12, 2), (QStringList{"-i", "file:/v/s.mkv"}));
    EXPECT_EQ(args.last(), "file:/o/x.mkv");
    EXPECT_EQ(
        kiv::RecodeCommandLine("ffmpeg", args),
        "ffmpeg " + kQuietText +
            R"( -progress "file:/l/p" -y -protocol_whitelist file -f matroska,webm -i "file:/v/s.mkv" )"
            R"(-map 0:0 -map 0:a? -map 0:s? -c:s copy -vf yadif "file:/o/x.mkv" )");
    // The plain form is the form without facts.
    kiv::RecodeOptions plain;
    plain.bitRate = "800000";
    plain.resolution = "320x240";
    plain.inputFormat = "avi";
    EXPECT_EQ(kiv::RecodeArguments("/l/p", "/v/s", "/o/x", plain),
              kiv::RecodeArguments("/l/p", "/v/s", "800000", "320x240", "/o/x", "avi"));
}

}  // namespace

namespace {

kiv::MediaFacts Coded(const QString& video, const QStringList& audio) {
    kiv::MediaFacts f = Video(static_cast<int>(audio.size()));
    f.videoCodec = video;
    f.audioCodecs = audio;
    if (video.isEmpty()) f.videoStream = -1;
    return f;
}

}  // namespace

// With the source's size kept, a stream the target holds as it is is copied
// and the rest re-encoded, one stream at a time.
TEST(RecodeCommand, CopiesWhatTheTargetHoldsAsItIs) {
    struct Case {
        const char* what;
        QString format;
        kiv::MediaFacts facts;
        std::function<void(kiv::RecodeOptions&)> change;
        QString middle;
        bool fast;
    };
    const QString faststart = "-movflags +faststart";
    const Case cases[] = {
        {"MKV download to MP4",
         "MP4",
         Coded("h264", {"aac"}),
         {},
         "-map 0:0 -map 0:a? -c:v copy -c:a:0 copy -bsf:a:0 aac_adtstoasc " + faststart,
         true},
        {"HEVC into MOV is tagged for players",
         "MOV",
         Coded("hevc", {"ac3"}),
         {},
         "-map 0:0 -map 0:a? -c:v copy -tag:v hvc1 -c:a:0 copy " + faststart,
         true},
        {"audio the target cannot take is re-encoded",
         "MP4",
         Coded("h264", {"opus", "aac"}),
         {},
         "-map 0:0 -map 0:a? -c:v copy -c:a:1 copy -bsf:a:1 aac_adtstoasc " + faststart,
         true},
        {"ProRes is re-encoded for MP4, its sound too", "MP4", Coded("prores", {"pcm_s16le"}),
         [](auto& o) { o.bitRate = "5000000"; }, "-map 0:0 -map 0:a? -b 5000000", false},
        {"video re-encoded, audio copied: not fast", "MP4", Coded("vp9", {"aac"}),
         [](auto& o) { o.bitRate = "800000"; },
         "-map 0:0 -map 0:a? -c:a:0 copy -bsf:a:0 aac_adtstoasc " + faststart + " -b 800000",
         false},
        {"Matroska holds VP9 and Opus",
         "MKV",
         Coded("vp9", {"opus"}),
         {},
         "-map 0:0 -map 0:a? -c:v copy -c:a:0 copy",
         true},
        {"FLV: H.264 and the first track",
         "FLV",
         Coded("h264", {"mp3", "aac"}),
         {},
         "-map 0:0 -map 0:a:0? -c:v copy -c:a:0 copy",
         true},
        {"AVI takes what its re-encode makes",
         "AVI",
         Coded("mpeg4", {"mp3"}),
         {},
         "-map 0:0 -map 0:a? -c:v copy -c:a:0 copy",
         true},
        {"MPEG-4 out of Matroska is unpacked",
         "MP4",
         Coded("mpeg4", {"mp3"}),
         {},
         "-map 0:0 -map 0:a? -c:v copy -bsf:v mpeg4_unpack_bframes -c:a:0 copy " + faststart,
         true},
        {"AVI does not take H.264", "AVI", Coded("h264", {"aac"}), {}, "-map 0:0 -map 0:a?", false},
        // AVI stores no decoding times: its video is copied into AVI alone.
        {"video out of AVI into MP4", "MP4", Coded("h264", {"mp3"}),
         [](auto& o) { o.inputFormat = "avi"; }, "-map 0:0 -map 0:a? -c:a:0 copy " + faststart,
         false},
        {"video out of AVI into AVI", "AVI", Coded("mpeg4", {"mp3"}),
         [](auto& o) { o.inputFormat = "avi"; }, "-map 0:0 -map 0:a? -c:v copy -c:a:0 copy", true},
        {"WMV takes only its own",
         "WMV",
         Coded("wmv2", {"wmav2"}),
         {},
         "-map 0:0 -map 0:a? -c:a:0 copy",
         false},
        {"audio only", "MP4", Coded("", {"mp3"}), {}, "-map 0:a? -c:a:0 copy " + faststart, true},
        {"odd size copied as it is", "MKV", Coded("h264", {}), [](auto& o) { o.facts.width = 641; },
         "-map 0:0 -c:v copy", true},
        // What asks for a change re-encodes.
        {"a preset size", "MP4", Coded("h264", {"aac"}), [](auto& o) { o.resolution = "640x480"; },
         "-map 0:0 -map 0:a? -s 640x480 -aspect 640:480", false},
        {"the smallest file", "MP4", Coded("h264", {"aac"}),
         [](auto& o) { o.mayCopyStreams = false; }, "-map 0:0 -map 0:a?", false},
        {"interlaced video is deinterlaced", "MKV", Coded("h264", {"aac"}),
         [](auto& o) { o.facts.interlaced = true; },
         "-map 0:0 -map 0:a? -c:a:0 copy -bsf:a:0 aac_adtstoasc -vf yadif", false},
    };
    for (const Case& c : cases) {
        kiv::RecodeOptions o;
        o.outputFormat = c.format;
        o.facts = c.facts;
        if (c.change) c.change(o);
        EXPECT_EQ(Middle(o).join(' '), c.middle) << c.what;
        const kiv::CopyQuestion question{o.outputFormat, o.inputFormat, o.resolution.isEmpty(),
                                         o.mayCopyStreams};
        EXPECT_EQ(kiv::PlanStreamCopy(o.facts, question).fast(), c.fast) << c.what;
    }
}
