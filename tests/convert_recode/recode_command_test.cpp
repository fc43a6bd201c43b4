#include "convert/recode_command.h"

#include <gtest/gtest.h>

#include <QDir>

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
    const QString head = "ffmpeg " + kQuietText +
                         R"( -progress "file:/d/log/clip_2_mp4" -y -protocol_whitelist file -f avi -i "file:/v/clip in.avi" )";
    const Case cases[] = {
        {"", "", {}, ""},
        {"800000", "1280x720", {"-b", "800000", "-s", "1280x720"}, "-b 800000 -s 1280x720 "},
        {"800000", "", {"-b", "800000"}, "-b 800000 "},
        {"", "320x240", {"-s", "320x240"}, "-s 320x240 "},
    };
    for (const Case& c : cases) {
        const QStringList args = kiv::RecodeArguments(p, s, c.bitRate, c.resolution, o, "avi");
        const QStringList expected = kQuiet + QStringList{"-progress", "file:" + p, "-y",
                                                          "-protocol_whitelist", "file", "-f",
                                                          "avi", "-i", "file:" + s} +
                                     c.tail + QStringList{"file:" + o};
        EXPECT_EQ(args, expected);
        EXPECT_EQ(kiv::RecodeCommandLine("ffmpeg", args),
                  head + c.lineTail + R"("file:/out/clip.mp4" )");
    }
}

TEST(RecodeCommand, FileNamesNeverBecomeOptionsOrProtocols) {
    const QString here = QDir::currentPath();
    const QStringList args = kiv::RecodeArguments("-log", "concat:a|b", "", "", "-f null");
    const QStringList expected =
        kQuiet + QStringList{"-progress", "file:" + here + "/-log", "-y", "-protocol_whitelist",
                             "file", "-i", "file:" + here + "/concat:a|b",
                             "file:" + here + "/-f null"};
    EXPECT_EQ(args, expected);
    // A picture source is never read as a numbered series.
    const QStringList picture = kiv::RecodeArguments("/l/p", "/v/img%03d.png", "", "", "/o/x.mp4", "image2");
    EXPECT_TRUE(picture.join(' ').contains("-f image2 -pattern_type none -i file:/v/img%03d.png"));
}

}  // namespace
