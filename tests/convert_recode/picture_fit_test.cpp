// A size preset is a box the picture is fitted into, by the shape it is seen with.
#include "convert/picture_fit.h"

#include <gtest/gtest.h>

namespace {

kiv::MediaFacts Picture(int w, int h, int sarNum = 1, int sarDen = 1, int rotation = 0) {
    kiv::MediaFacts f;
    f.videoStream = 0;
    f.width = w;
    f.height = h;
    f.sampleAspectNum = sarNum;
    f.sampleAspectDen = sarDen;
    f.rotation = rotation;
    return f;
}

TEST(PictureFit, FitsTheShownShapeInsideThePreset) {
    struct Case {
        const char* what;
        kiv::MediaFacts facts;
        int presetW, presetH;
        QSize expected;
    };
    const Case cases[] = {
        {"same shape", Picture(1920, 1080), 1280, 720, {1280, 720}},
        {"4:3 pillarboxed", Picture(640, 480), 1280, 720, {960, 720}},
        {"portrait, width rounded down to even", Picture(1080, 1920), 1280, 720, {404, 720}},
        {"scope width fills the box", Picture(1920, 804), 1280, 720, {1280, 536}},
        {"small source grows", Picture(160, 120), 1920, 1080, {1440, 1080}},
        {"PAL 4:3 with wide pixels", Picture(720, 576, 16, 15), 1280, 720, {960, 720}},
        {"PAL 16:9 with wide pixels", Picture(720, 576, 64, 45), 1280, 720, {1280, 720}},
        {"anamorphic squeezed", Picture(1440, 1080, 4, 3), 640, 480, {640, 360}},
        {"turned a quarter", Picture(1920, 1080, 1, 1, 90), 1280, 720, {404, 720}},
        {"turned three quarters", Picture(1920, 1080, 1, 1, 270), 1280, 720, {404, 720}},
        {"turned half", Picture(1920, 1080, 1, 1, 180), 1280, 720, {1280, 720}},
        {"turned with wide pixels", Picture(720, 576, 16, 15, 90), 1280, 720, {540, 720}},
        {"a sliver keeps two pixels", Picture(10000, 2), 320, 240, {320, 2}},
        {"odd preset side", Picture(100, 100), 321, 241, {240, 240}},
        {"unknown pixel shape counts as square", Picture(640, 480, 0, 1), 1280, 720, {960, 720}},
        {"unknown size keeps the preset", Picture(0, 0), 1280, 720, {1280, 720}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kiv::FitInsidePreset(c.facts, c.presetW, c.presetH), c.expected) << c.what;
}

TEST(PictureFit, PresetTexts) {
    EXPECT_EQ(kiv::FitPresetText(Picture(640, 480), "1280x720"), "960x720");
    EXPECT_EQ(kiv::FitPresetText(Picture(1080, 1920), "1920x1080"), "606x1080");
    EXPECT_EQ(kiv::FitPresetText(Picture(640, 480), ""), "");
    EXPECT_EQ(kiv::FitPresetText(Picture(640, 480), "big"), "big");
    // Nothing known about the picture, or no video at all: the preset as it is.
    EXPECT_EQ(kiv::FitPresetText(kiv::MediaFacts{}, "1280x720"), "1280x720");
    kiv::MediaFacts song;
    song.coverStream = 1;
    song.audioStreams = 1;
    song.width = 500;
    song.height = 500;
    EXPECT_EQ(kiv::FitPresetText(song, "1280x720"), "1280x720");
}

}  // namespace
