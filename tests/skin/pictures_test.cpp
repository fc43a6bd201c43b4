// The painted pictures: strips of the right cell sizes, a progress ring that
// fills frame by frame, and a loading GIF that Qt's own reader plays.

#include "tools/skin_painter/gif_writer.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QString Generated(const QString& rel) { return QDir(KIV_TEST_SKIN_GENERATED_DIR).filePath(rel); }

TEST(SkinPictures, StripsHaveTheirCellSizes) {
    const struct {
        const char* file;
        int cells, w, h;
    } cases[] = {
        {"default/images/pic_recode_progress", 20, 44, 44},
        {"default/button/pic_login_tel", 3, 28, 28},
        {"default/button/pic_login_qq", 3, 28, 28},
        {"default/button/pic_login_wechat", 3, 28, 28},
        {"default/button/btn_close", 3, 28, 28},
        {"default/images/pic_recode_success", 1, 44, 44},
    };
    for (const auto& c : cases) {
        for (const auto& [suffix, factor] :
             {std::pair{"", 1.0}, std::pair{"@125", 1.25}, std::pair{"@200", 2.0}}) {
            const QImage img(Generated(QString("%1%2.png").arg(c.file, suffix)));
            ASSERT_FALSE(img.isNull()) << c.file << suffix;
            EXPECT_EQ(img.size(), QSize(qRound(c.cells * c.w * factor), qRound(c.h * factor)))
                << c.file << suffix;
        }
    }
}

// Pixels of a cell that are clearly the green accent.
int AccentPixels(const QImage& img, int x0, int cell) {
    int n = 0;
    for (int y = 0; y < cell; ++y)
        for (int x = x0; x < x0 + cell; ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.alpha() > 200 && c.green() > 150 && c.red() < 90;
        }
    return n;
}

TEST(SkinPictures, ProgressRingFillsFromFiveToHundredPercent) {
    for (const auto& [suffix, cell] : {std::pair{"", 44}, std::pair{"@200", 88}}) {
        const QImage img(
            Generated(QString("default/images/pic_recode_progress%1.png").arg(suffix)));
        ASSERT_FALSE(img.isNull());
        int last = 0;
        std::vector<int> filled;
        for (int f = 0; f < 20; ++f) {
            const int n = AccentPixels(img, f * cell, cell);
            EXPECT_GT(n, last) << "frame " << f + 1 << suffix;
            last = n;
            filled.push_back(n);
        }
        // The first frame shows a twentieth of the ring, the last all of it.
        EXPECT_NEAR(double(filled[0]) / filled[19], 0.05, 0.04) << suffix;
        // The ring's centre stays clear for the percentage text.
        EXPECT_EQ(img.pixelColor(19 * cell + cell / 2, cell / 2).alpha(), 0) << suffix;
    }
}

TEST(SkinPictures, LoadingGifPlaysInQt) {
    for (const auto& [suffix, size] :
         {std::pair{"", 31}, std::pair{"@125", 39}, std::pair{"@200", 62}}) {
        QImageReader reader(Generated(QString("gif/gif_loading%1.gif").arg(suffix)));
        ASSERT_TRUE(reader.canRead()) << suffix;
        EXPECT_EQ(reader.format(), "gif");
        EXPECT_TRUE(reader.supportsAnimation());
        EXPECT_EQ(reader.loopCount(), -1) << "loops for ever";
        int frames = 0;
        QImage previous;
        while (reader.canRead()) {
            const QImage img = reader.read();
            ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
            EXPECT_EQ(img.size(), QSize(size, size));
            if (frames > 0) {
                EXPECT_NE(img, previous) << "frame " << frames << " does not move";
            }
            previous = img;
            ++frames;
        }
        EXPECT_EQ(frames, 12) << suffix;
    }
}

TEST(GifWriter, RoundTripsThroughQtsReaderIncludingFullCodeTables) {
    // Noise fills the 4096-entry code table many times over; runs and a
    // two-colour frame cover the other paths of the encoder.
    const struct {
        const char* name;
        int w, h, colours;
    } cases[] = {{"noise", 160, 120, 64},
                 {"two colours", 33, 7, 2},
                 {"full palette", 64, 64, 256},
                 {"one pixel", 1, 1, 3}};
    QRandomGenerator rng(42);
    for (const auto& c : cases) {
        kivtools::GifAnimation a;
        a.width = c.w;
        a.height = c.h;
        for (int i = 0; i < c.colours; ++i)
            a.palette.push_back(QColor::fromRgb(rng.generate() | 0xFF000000u));
        for (int f = 0; f < 3; ++f) {
            QByteArray idx(c.w * c.h, '\0');
            for (int i = 0; i < idx.size(); ++i)
                idx[i] = static_cast<char>(f == 1 ? (i / 50) % c.colours : rng.bounded(c.colours));
            a.frames.push_back(idx);
        }
        QByteArray bytes = kivtools::EncodeGif(a);
        ASSERT_FALSE(bytes.isEmpty()) << c.name;
        QBuffer buf(&bytes);
        QImageReader reader(&buf, "gif");
        for (int f = 0; f < 3; ++f) {
            const QImage img = reader.read().convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(img.isNull()) << c.name << " frame " << f;
            ASSERT_EQ(img.size(), QSize(c.w, c.h));
            int wrong = 0;
            for (int i = 0; i < c.w * c.h; ++i) {
                const QColor want = a.palette[static_cast<uchar>(a.frames[f][i])];
                wrong += img.pixel(i % c.w, i / c.w) != want.rgb();
            }
            EXPECT_EQ(wrong, 0) << c.name << " frame " << f;
        }
    }
}

TEST(GifWriter, RefusesInconsistentAnimations) {
    kivtools::GifAnimation a;
    a.width = a.height = 2;
    a.palette = {Qt::black, Qt::white};
    EXPECT_TRUE(kivtools::EncodeGif(a).isEmpty()) << "no frames";
    a.frames = {QByteArray(3, '\0')};
    EXPECT_TRUE(kivtools::EncodeGif(a).isEmpty()) << "short frame";
    a.frames = {QByteArray("\x00\x01\x02\x00", 4)};
    EXPECT_TRUE(kivtools::EncodeGif(a).isEmpty()) << "index past the palette";
    a.frames = {QByteArray("\x00\x01\x01\x00", 4)};
    EXPECT_FALSE(kivtools::EncodeGif(a).isEmpty());
}

}  // namespace
