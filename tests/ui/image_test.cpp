// Picture descriptions: parsing, the source rectangle, dest, nine-grid,
// mask, the DPI variants, and what a missing picture does.

#include "tests/ui/skin_fixture.h"
#include "tests/ui/test_window.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace kiv;
using namespace uitest;

namespace {

// Fixture that adds a helper for drawing a picture description off-screen, so each case can read
// exact pixel colours back.
class ImageTest : public SkinTest {
protected:
    // Draws a description into a white image of w x h layout units whose
    // device pixel ratio is ratio (w * ratio x h * ratio pixels).
    static QImage Render(const QString& description, int w, int h, double ratio = 1.0) {
        // Pixel size is the unit size times the ratio, rounded: 8 units at 1.25 gives 10 pixels.
        // With the ratio set on the image, the painter works in layout units, so the description
        // is drawn into QRect(0, 0, w, h) whatever the ratio.
        QImage img(qRound(w * ratio), qRound(h * ratio), QImage::Format_ARGB32);
        img.setDevicePixelRatio(ratio);
        // Anything the description leaves undrawn reads back as Qt::white, which is how the cases
        // detect clipping, holes and masked pixels.
        img.fill(Qt::white);
        QPainter p(&img);
        DrawImageDescription(p, QRect(0, 0, w, h), description);
        // The painter is ended before the image is returned, so all drawing is finished first.
        p.end();
        return img;
    }
};

// Fully saturated colours, so a pixel either matches exactly or shows blending from a neighbouring
// frame.
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);
const QColor kMagenta(255, 0, 255), kCyan(0, 255, 255);

// A PNG strip whose frame i spans x from edges[i] to edges[i + 1].
QByteArray FramesPng(const QList<int>& edges, int h, const QList<QColor>& colors) {
    // The strip is as wide as the last edge. For example, {0, 13, 25, 38} gives a 38-pixel strip
    // with frames 13, 12 and 13 wide. The colours list needs one entry per adjacent pair of edges.
    QImage img(edges.last(), h, QImage::Format_ARGB32);
    QPainter p(&img);
    for (int i = 0; i + 1 < edges.size(); ++i)
        p.fillRect(QRect(edges[i], 0, edges[i + 1] - edges[i], h), colors[i]);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded as PNG bytes so UseSkin can serve the picture like any skin file.
    img.save(&buffer, "PNG");
    return bytes;
}

// In a description, source and dest are left,top,right,bottom, while the expected QRect is
// x,y,width,height. So '44,0,88,44' must become QRect(44, 0, 44, 44) and '1,2,11,22' must become
// (1, 2, 10, 20). An empty QRect in a case means the key must be reported as absent. A fade of 999
// is out of range and must leave the 255 default. A description with no file, an empty text or an
// unterminated quote must fail.
TEST_F(ImageTest, ParsesDescriptions) {
    struct Case {
        const char* text;
        bool ok;
        const char* file;
        bool fullPath;
        QRect dest, source;
        QMargins corner;
        int fade;
    } cases[] = {
        {"a/b.png", true, "a/b.png", false, {}, {}, {}, 255},
        {"file='../default/images/p.png' source='44,0,88,44'",
         true,
         "../default/images/p.png",
         false,
         {},
         {44, 0, 44, 44},
         {},
         255},
        {"file = '/tmp/c d.png' restype='fullpath' ", true, "/tmp/c d.png", true, {}, {}, {}, 255},
        {"file='x.png' dest='1,2,11,22' corner='3,4,5,6' fade='128'",
         true,
         "x.png",
         false,
         {1, 2, 10, 20},
         {},
         {3, 4, 5, 6},
         128},
        {"file='x.png' fade='999'", true, "x.png", false, {}, {}, {}, 255},
        {"source='0,0,1,1'", false, "", false, {}, {}, {}, 255},
        {"", false, "", false, {}, {}, {}, 255},
        {"file='unterminated", false, "", false, {}, {}, {}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ImageDescription d;
        EXPECT_EQ(ParseImageDescription(c.text, &d), c.ok);
        // For failing cases only the return value is checked; the contents of d are not inspected.
        if (!c.ok) continue;
        EXPECT_EQ(d.file, c.file);
        EXPECT_EQ(d.fullPath, c.fullPath);
        // QRect{} is null, so the expected hasDest flag comes from whether the case gave a dest at
        // all.
        EXPECT_EQ(d.hasDest, !c.dest.isNull());
        if (d.hasDest) {
            EXPECT_EQ(d.dest, c.dest);
        }
        EXPECT_EQ(d.hasSource, !c.source.isNull());
        if (d.hasSource) {
            EXPECT_EQ(d.source, c.source);
        }
        EXPECT_EQ(d.corner, c.corner);
        EXPECT_EQ(d.fade, c.fade);
    }
    ImageDescription flags;
    ASSERT_TRUE(ParseImageDescription(
        "file='f.png' hole='true' xtiled='true' ytiled='false' mask='#ffff00ff'", &flags));
    EXPECT_TRUE(flags.hole);
    EXPECT_TRUE(flags.xTiled);
    EXPECT_FALSE(flags.yTiled);
    // Qt reads '#ffff00ff' as alpha, red, green, blue, so the mask must equal opaque magenta.
    EXPECT_EQ(flags.mask, QColor(255, 0, 255));
    // Warnings are captured while this object is in scope. An unknown key does not make parsing
    // fail; it only produces a warning.
    CaptureWarnings warnings;
    ASSERT_TRUE(ParseImageDescription("file='f.png' shine='3'", &flags));
    EXPECT_TRUE(warnings.contains("unknown key shine"));
}

// The strip's 10-pixel frames start at x 0, 10, 20 and 30, so frame 2 is source '20,0,30,10',
// which is blue.
TEST_F(ImageTest, DrawsTheSourceRectangleIntoDest) {
    UseSkin({{"strip.png", StripPng(10, 10, {kRed, kGreen, kBlue, kYellow})}});
    // The frame picked by source fills the whole target.
    for (int frame = 0; frame < 4; ++frame) {
        const QImage img = Render(
            QString("file='strip.png' source='%1,0,%2,10'").arg(frame * 10).arg(frame * 10 + 10),
            10, 10);
        const QColor expected = QList<QColor>{kRed, kGreen, kBlue, kYellow}[frame];
        EXPECT_EQ(img.pixelColor(0, 0), expected) << frame;
        EXPECT_EQ(img.pixelColor(9, 9), expected) << frame;
    }
    // dest places it inside the control and leaves the rest alone.
    const QImage img = Render("file='strip.png' source='10,0,20,10' dest='5,5,15,15'", 30, 20);
    EXPECT_EQ(img.pixelColor(10, 10), kGreen);
    EXPECT_EQ(img.pixelColor(5, 5), kGreen);
    EXPECT_EQ(img.pixelColor(4, 4), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(15, 15), QColor(Qt::white));
    // dest reaching past the control is clipped to it.
    const QImage clipped =
        Render("file='strip.png' source='20,0,30,10' dest='25,10,45,30'", 30, 20);
    EXPECT_EQ(clipped.pixelColor(29, 19), kBlue);
    EXPECT_EQ(clipped.pixelColor(24, 19), QColor(Qt::white));
}

// The 9 x 9 grid is red with a blue 3 x 3 centre. With 3-pixel corners on a 30 x 30 target, pixels
// 0 to 2 and 27 to 29 keep the red border unscaled, and the blue centre stretches over 3 to 26.
TEST_F(ImageTest, NineGridKeepsCornersAndMaskClearsPixels) {
    QImage grid(9, 9, QImage::Format_ARGB32);
    grid.fill(kRed);
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 6; ++x) grid.setPixelColor(x, y, kBlue);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    grid.save(&buf, "PNG");
    UseSkin({{"grid.png", png}, {"magenta.png", StripPng(5, 5, {QColor(255, 0, 255), kGreen})}});

    const QImage img = Render("file='grid.png' corner='3,3,3,3'", 30, 30);
    EXPECT_EQ(img.pixelColor(2, 2), kRed);
    EXPECT_EQ(img.pixelColor(3, 3), kBlue);  // the centre stretches from the fourth pixel
    EXPECT_EQ(img.pixelColor(15, 15), kBlue);
    EXPECT_EQ(img.pixelColor(26, 26), kBlue);
    EXPECT_EQ(img.pixelColor(27, 27), kRed);
    // hole='true' leaves the stretched centre undrawn (white) but still draws the border bands,
    // such as the left edge at (1,15).
    const QImage hole = Render("file='grid.png' corner='3,3,3,3' hole='true'", 30, 30);
    EXPECT_EQ(hole.pixelColor(15, 15), QColor(Qt::white));
    EXPECT_EQ(hole.pixelColor(1, 15), kRed);

    // The two-frame strip drawn whole over 10 x 5: the magenta half is removed by the mask, so
    // white shows, and the green half remains.
    const QImage masked = Render("file='magenta.png' mask='#ffff00ff'", 10, 5);
    EXPECT_EQ(masked.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(masked.pixelColor(7, 2), kGreen);
}

// A PNG of w x h whose pixels alternate between two colours, so any
// resampling shows.
QByteArray CheckerPng(int w, int h) {
    // Adjacent pixels always differ in colour, so any smoothing or resampling changes at least one
    // pixel.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelColor(x, y, (x + y) % 2 ? kRed : kBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Each row gives the variant that the ratio must select. 1.25 takes @125. 1.5 and 2.0 take @200.
// 0.75 and 1.0 take the base file. A file with no variants is used as-is at any ratio. The loaded
// image carries the scale of the file it came from.
TEST_F(ImageTest, TheDeviceRatioPicksTheVariantAndMarksItWithItsScale) {
    UseSkin({{"btn.png", SolidPng(10, 10, kRed)},
             {"btn@125.png", SolidPng(13, 13, kGreen)},
             {"btn@200.png", SolidPng(20, 20, kYellow)},
             {"only.png", SolidPng(10, 10, kBlue)}});
    struct Case {
        double ratio;
        const char* file;
        QColor color;
        bool variant;
        double marked;  // the picture's own device pixel ratio
    } cases[] = {
        {1.0, "btn.png", kRed, false, 1.0},   {1.25, "btn.png", kGreen, true, 1.25},
        {1.5, "btn.png", kYellow, true, 2.0}, {2.0, "btn.png", kYellow, true, 2.0},
        {0.75, "btn.png", kRed, false, 1.0},  {1.25, "only.png", kBlue, false, 1.0},
        {2.0, "only.png", kBlue, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.ratio).arg(c.file).toStdString());
        // The out flag starts as the opposite of the expected value, so the case fails unless
        // LoadImage actually writes it.
        bool variant = !c.variant;
        const QImage img = CResourceManager::LoadImage(c.file, false, c.ratio, &variant);
        EXPECT_EQ(variant, c.variant);
        EXPECT_EQ(img.pixelColor(0, 0), c.color);
        EXPECT_DOUBLE_EQ(img.devicePixelRatio(), c.marked);
        // Drawn on a device of that ratio, the same file shows.
        EXPECT_EQ(Render(QString("file='%1'").arg(c.file), 10, 10, c.ratio).pixelColor(0, 0),
                  c.color);
    }
}

TEST_F(ImageTest, AVariantAtItsOwnRatioIsDrawnPixelForPixel) {
    // 8 x 8 layout units: 10 x 10 pixels at 125 %, 16 x 16 at 200 %.
    UseSkin({{"c.png", CheckerPng(8, 8)},
             {"c@125.png", CheckerPng(10, 10)},
             {"c@200.png", CheckerPng(16, 16)}});
    for (const auto& [ratio, pixels] :
         {std::pair{1.0, 8}, std::pair{1.25, 10}, std::pair{2.0, 16}}) {
        SCOPED_TRACE(ratio);
        const QImage drawn = Render("file='c.png'", 8, 8, ratio);
        // qRound(8 * ratio) pixels: 8, 10 and 16.
        ASSERT_EQ(drawn.size(), QSize(pixels, pixels));
        const QImage file = QImage::fromData(CheckerPng(pixels, pixels));
        for (int y = 0; y < pixels; ++y)
            for (int x = 0; x < pixels; ++x)
                ASSERT_EQ(drawn.pixelColor(x, y), file.pixelColor(x, y)) << x << "," << y;
    }
}

TEST_F(ImageTest, DestAndDrawnCornersStayInLayoutUnits) {
    QImage grid(18, 18, QImage::Format_ARGB32);
    grid.fill(kRed);
    for (int y = 6; y < 12; ++y)
        for (int x = 6; x < 12; ++x) grid.setPixelColor(x, y, kBlue);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    grid.save(&buf, "PNG");
    UseSkin({{"s.png", StripPng(10, 10, {kRed, kGreen})},
             {"s@200.png", StripPng(20, 20, {kBlue, kYellow})},
             {"grid.png", SolidPng(9, 9, kGreen)},
             {"grid@200.png", png}});
    // dest 10 x 10 units: 20 x 20 pixels at 200 %, from the variant's second frame.
    QImage img = Render("file='s.png' source='10,0,20,10' dest='0,0,10,10'", 40, 40, 2.0);
    EXPECT_EQ(img.pixelColor(19, 19), kYellow);
    EXPECT_EQ(img.pixelColor(20, 20), QColor(Qt::white));
    img = Render("file='s.png' source='10,0,20,10' dest='0,0,10,10'", 40, 40, 1.0);
    EXPECT_EQ(img.pixelColor(9, 9), kGreen);
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::white));
    // Corners of 3 units: 6 pixels of the @200 picture at 200 %.
    img = Render("file='grid.png' corner='3,3,3,3'", 30, 30, 2.0);
    EXPECT_EQ(img.pixelColor(5, 5), kRed);
    EXPECT_EQ(img.pixelColor(6, 6), kBlue);
    EXPECT_EQ(img.pixelColor(53, 53), kBlue);
    EXPECT_EQ(img.pixelColor(54, 54), kRed);
}

TEST_F(ImageTest, OnlyAVariantPictureGetsAScaledSourceRectangle) {
    // Three frames of 10 at 100 %; the variants hold the same frames at
    // their scale (125 %: 13, 12 and 13 wide) in other colours.
    UseSkin({{"plain.png", StripPng(10, 10, {kRed, kGreen, kBlue})},
             {"var.png", StripPng(10, 10, {kRed, kGreen, kBlue})},
             {"var@125.png", FramesPng({0, 13, 25, 38}, 13, {kYellow, kMagenta, kCyan})},
             {"var@200.png", StripPng(20, 20, {kYellow, kMagenta, kCyan})}});
    struct Case {
        double ratio;
        const char* file;
        QColor middle;  // the colour of the frame source='10,0,20,10' must pick
    } cases[] = {
        {1.25, "plain.png", kGreen}, {1.5, "plain.png", kGreen}, {2.0, "plain.png", kGreen},
        {1.25, "var.png", kMagenta}, {1.5, "var.png", kMagenta}, {2.0, "var.png", kMagenta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.ratio).arg(c.file).toStdString());
        const QImage img =
            Render(QString("file='%1' source='10,0,20,10'").arg(c.file), 40, 40, c.ratio);
        // The frame alone, stretched over the whole target: no neighbour shows at either edge.
        const int last = img.width() - 1;
        for (const QPoint& at :
             {QPoint(0, 0), QPoint(last / 2, last / 2), QPoint(last, last), QPoint(0, last)})
            EXPECT_EQ(img.pixelColor(at), c.middle) << at.x() << "," << at.y();
    }
}

// Each of the four button states, and the option's selected state, picks its own 10 x 10 frame of
// b.png. Sampling at (5,5) inside the 20 x 20 controls reads that frame's colour.
TEST_F(ImageTest, ButtonPicturesFollowTheMouseAndState) {
    UseSkin(
        {{"b.png", StripPng(10, 10, {kRed, kGreen, kBlue, kYellow})},
         {"w.xml", R"(<Window size="40,40"><HorizontalLayout><Button name="b" width="20" height="20"
                normalimage="file='b.png' source='0,0,10,10'" hotimage="file='b.png' source='10,0,20,10'"
                pushedimage="file='b.png' source='20,0,30,10'" disabledimage="file='b.png' source='30,0,40,10'"/>
                <Option name="o" width="20" height="20" normalimage="file='b.png' source='0,0,10,10'"
                selectedimage="file='b.png' source='20,0,30,10'"/></HorizontalLayout></Window>)"}});
    TestWindow w("w.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    CControlUI* b = w.FindControl("b");
    auto color = [](CControlUI* c) { return c->grab().toImage().pixelColor(5, 5); };
    EXPECT_EQ(color(b), kRed);
    // Enter, press, release and leave are delivered synchronously with sendEvent. Each state
    // change can therefore be checked right away, without real mouse input.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(b, &enter);
    EXPECT_EQ(color(b), kGreen);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &press);
    EXPECT_EQ(color(b), kBlue);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &release);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    // After release and leave, the button goes back to its normal frame.
    EXPECT_EQ(color(b), kRed);
    b->SetEnabled(false);
    EXPECT_EQ(color(b), kYellow);

    auto* o = w.FindControl<COptionUI>("o");
    EXPECT_EQ(color(o), kRed);
    // Selecting the option switches it to selectedimage, which is the blue frame at 20,0,30,10.
    o->Selected(true);
    EXPECT_EQ(color(o), kBlue);
}

}  // namespace
