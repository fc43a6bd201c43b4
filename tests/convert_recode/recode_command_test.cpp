#include "convert/recode_command.h"

#include <gtest/gtest.h>

namespace {

TEST(RecodeCommand, FourFormsInTheirOrder) {
    struct Case {
        QString bitRate, resolution;
        QStringList expected;
        QString line;
    };
    const QString p = "/d/log/clip_2_mp4", s = "/v/clip in.avi", o = "/out/clip.mp4";
    const Case cases[] = {
        {"", "", {"-progress", p, "-y", "-i", s, o},
         R"(ffmpeg -progress "/d/log/clip_2_mp4" -y -i "/v/clip in.avi" "/out/clip.mp4" )"},
        {"800000", "1280x720", {"-progress", p, "-y", "-i", s, "-b", "800000", "-s", "1280x720", o},
         R"(ffmpeg -progress "/d/log/clip_2_mp4" -y -i "/v/clip in.avi" -b 800000 -s 1280x720 "/out/clip.mp4" )"},
        {"800000", "", {"-progress", p, "-y", "-i", s, "-b", "800000", o},
         R"(ffmpeg -progress "/d/log/clip_2_mp4" -y -i "/v/clip in.avi" -b 800000 "/out/clip.mp4" )"},
        {"", "320x240", {"-progress", p, "-y", "-i", s, "-s", "320x240", o},
         R"(ffmpeg -progress "/d/log/clip_2_mp4" -y -i "/v/clip in.avi" -s 320x240 "/out/clip.mp4" )"},
    };
    for (const Case& c : cases) {
        const QStringList args = kiv::RecodeArguments(p, s, c.bitRate, c.resolution, o);
        EXPECT_EQ(args, c.expected);
        EXPECT_EQ(kiv::RecodeCommandLine("ffmpeg", args), c.line);
    }
}

TEST(RecodeCommand, FileNamesNeverBecomeOptionsOrProtocols) {
    const QStringList args =
        kiv::RecodeArguments("-log", "concat:a|b", "", "", "-f null");
    EXPECT_EQ(args, (QStringList{"-progress", "./-log", "-y", "-i", "./concat:a|b", "./-f null"}));
}

}  // namespace
