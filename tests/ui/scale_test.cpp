// The engine under Qt's own high-DPI scaling. CTest runs these once as they
// are and once each with QT_SCALE_FACTOR at 1.25, 1.5 and 2: the layout keeps
// its 96-DPI numbers, the pictures follow the window's device pixel ratio.

#include "tests/ui/skin_fixture.h"
#include "tests/ui/test_window.h"
#include "ui/web_engine.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

using namespace kiv;
using namespace uitest;

namespace {

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);
const QColor kMagenta(255, 0, 255), kCyan(0, 255, 255);

// The ratio this run was started with.
double RunRatio() {
    bool ok = false;
    const double r = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && r > 0 ? r : 1.0;
}

QImage Checker(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) img.setPixelColor(x, y, (x + y) % 2 ? kRed : kBlue);
    return img;
}

QByteArray Png(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

const QByteArray kWindow = R"(<Window size="120,60">
 <HorizontalLayout inset="4,4,4,4" childpadding="4">
  <Button name="btn" width="16" height="16" normalimage="file='btn.png'"/>
  <Control name="plain" width="16" height="16" bkimage="file='plain.png' source='10,0,20,10'"/>
  <Control name="var" width="16" height="16" bkimage="file='var.png' source='10,0,20,10'"/>
  <Control name="checker" width="8" height="8" bkimage="file='c.png'"/>
  <Control name="rest"/>
 </HorizontalLayout>
</Window>)";

class ScaleTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        UseSkin({{"w.xml", kWindow},
                 {"btn.png", SolidPng(16, 16, kRed)},
                 {"btn@125.png", SolidPng(20, 20, kGreen)},
                 {"btn@200.png", SolidPng(32, 32, kYellow)},
                 {"plain.png", StripPng(10, 10, {kRed, kGreen, kBlue})},
                 {"var.png", StripPng(10, 10, {kRed, kGreen, kBlue})},
                 {"var@125.png", StripPng(13, 13, {kYellow, kMagenta, kCyan})},
                 {"var@200.png", StripPng(20, 20, {kYellow, kMagenta, kCyan})},
                 {"c.png", Png(Checker(8))},
                 {"c@125.png", Png(Checker(10))},
                 {"c@200.png", Png(Checker(16))}});
    }
};

TEST_F(ScaleTest, TheDpiFigureIsTheRatioTimes96) {
    const double r = RunRatio();
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), r);
    // The fixture pins the figure; read the screen.
    CDPI::OverrideMainMonitorDPI(0);
    const int dpi = CDPI::GetMainMonitorDPI();
    EXPECT_EQ(dpi, qRound(96 * r));
    EXPECT_EQ(CDPI::GetScale(), qRound(100 * r));
    EXPECT_EQ(CDPI::IsHighDpiValue(dpi), r >= 1.75);
    // A rule's screen pixels (menu offsets) come back as layout units.
    EXPECT_EQ(CDPI::FromScreenPixels(qRound(40 * r)), 40);
    // From 120 on the page zoom is the figure's factor, which Qt already
    // applies by drawing the page at the ratio: nothing is zoomed twice.
    EXPECT_DOUBLE_EQ(WebZoomFactor(dpi, 120, r), 1.0);
}

TEST_F(ScaleTest, LayoutInLayoutUnitsPicturesByTheRatio) {
    const double r = RunRatio();
    TestWindow w("w.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    ASSERT_DOUBLE_EQ(w.GetHWND()->devicePixelRatio(), r);

    // The same numbers at every scale.
    EXPECT_EQ(w.GetClientRect().size(), QSize(120, 60));
    const struct {
        const char* name;
        QRect at;
    } places[] = {{"btn", {4, 4, 16, 16}},
                  {"plain", {24, 4, 16, 16}},
                  {"var", {44, 4, 16, 16}},
                  {"checker", {64, 4, 8, 8}},
                  {"rest", {76, 4, 40, 52}}};
    for (const auto& p : places) EXPECT_EQ(w.FindControl(p.name)->GetPos(), p.at) << p.name;

    auto shot = [&](const char* name) { return w.FindControl(name)->grab().toImage(); };
    const QImage btn = shot("btn");
    EXPECT_EQ(btn.size(), QSize(qRound(16 * r), qRound(16 * r)));
    const QColor expected = r <= 1.0 ? kRed : r <= 1.25 ? kGreen : kYellow;
    EXPECT_EQ(btn.pixelColor(btn.width() / 2, btn.height() / 2), expected);
    // The variant comes marked with its scale: the window's ratio at 125 and 200 %.
    const QImage picture =
        CResourceManager::LoadImage("btn.png", false, w.GetHWND()->devicePixelRatio());
    EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), CDPI::PictureScale(r));
    if (r == 1.25 || r == 2.0) {
        EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), r);
    }

    // source='10,0,20,10': 100 % pixels of a plain picture, the variant's own
    // pixels of a variant. Only the middle frame shows, edge to edge.
    for (const auto& [name, middle] :
         {std::pair{"plain", kGreen}, std::pair{"var", r <= 1.0 ? kGreen : kMagenta}}) {
        const QImage img = shot(name);
        const int last = img.width() - 1;
        for (const QPoint& at : {QPoint(0, 0), QPoint(last, last), QPoint(last / 2, last / 2)})
            EXPECT_EQ(img.pixelColor(at), middle) << name << " " << at.x() << "," << at.y();
    }

    // At the ratio a variant was made for it is drawn pixel for pixel.
    if (r == 1.0 || r == 1.25 || r == 2.0) {
        const QImage drawn = shot("checker");
        const QImage file = Checker(qRound(8 * r));
        ASSERT_EQ(drawn.size(), file.size());
        for (int y = 0; y < file.height(); ++y)
            for (int x = 0; x < file.width(); ++x)
                ASSERT_EQ(drawn.pixelColor(x, y), file.pixelColor(x, y)) << x << "," << y;
    }
    w.DestroyWindow();
}

}  // namespace
