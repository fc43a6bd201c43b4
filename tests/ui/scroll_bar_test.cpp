// The engine's own scroll bar: its shades of the ground it scrolls, its
// thumb, and the pointer on it. Built into the scale tests, so the drawn bar
// is checked at 100, 125, 150 and 200 %.

#include "tests/ui/skin_fixture.h"
#include "tests/ui/test_window.h"

#include <QApplication>
#include <QMouseEvent>

using namespace kiv;
using namespace uitest;

namespace {

int Luma(const QColor& c) { return (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000; }

TEST(ScrollBarShades, TrackIsTheGroundAndEachStateStandsFurtherOff) {
    const struct {
        QColor ground;
        int direction;  // +1: lighter shades, -1: darker ones
    } cases[] = {{QColor(0x0b, 0x15, 0x11), +1},
                 {QColor(0x27, 0x2d, 0x34), +1},
                 {QColor(0xff, 0xff, 0xff), -1},
                 {QColor(0xd6, 0xe9, 0xff), -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ground.name().toStdString());
        const ScrollBarColors s = ScrollBarShades(c.ground);
        EXPECT_EQ(s.track, c.ground);
        int previous = Luma(c.ground);
        for (const QColor& shade : {s.thumb, s.hot, s.pushed}) {
            EXPECT_EQ(shade.alpha(), 255);
            // Far enough apart to be told from the ground and from each other.
            EXPECT_GE((Luma(shade) - previous) * c.direction, 20) << shade.name().toStdString();
            previous = Luma(shade);
        }
    }
}

TEST(ScrollThumbSpan, ThePageSharesTheTrackAndTheValuePlacesIt) {
    const struct {
        int track, range, page, value, min;
        ThumbSpan span;
    } cases[] = {
        {116, 180, 120, 0, 24, {0, 46}},     // 120 of 300 shown
        {116, 180, 120, 180, 24, {70, 46}},  // at the end
        {116, 180, 120, 90, 24, {35, 46}},   // half way
        {116, 180, 120, 400, 24, {70, 46}},  // a value past the end stays at it
        {100, 9900, 100, 0, 24, {0, 24}},    // a long list: the thumb keeps its minimum
        {100, 9900, 100, 9900, 24, {76, 24}}, {100, 0, 100, 0, 24, {0, 100}},  // nothing to scroll
        {10, 500, 100, 0, 24, {0, 10}},  // the minimum never outgrows the track
    };
    for (const auto& c : cases) {
        const ThumbSpan s = ScrollThumbSpan(c.track, c.range, c.page, c.value, c.min);
        EXPECT_EQ(s.offset, c.span.offset) << c.track << " " << c.range << " " << c.value;
        EXPECT_EQ(s.length, c.span.length) << c.track << " " << c.range << " " << c.value;
    }
}

// The main window's ground colour; six rows of 50 in a list 120 high, so
// there are 180 to scroll and the page is 120.
const QByteArray kList = R"(<Window size="200,120">
 <VerticalLayout><List name="rows" bkcolor="#FF0b1511">
  <Control height="50" bkcolor="#ff272d34"/><Control height="50" bkcolor="#ff272d34"/>
  <Control height="50" bkcolor="#ff272d34"/><Control height="50" bkcolor="#ff272d34"/>
  <Control height="50" bkcolor="#ff272d34"/><Control height="50" bkcolor="#ff272d34"/>
 </List></VerticalLayout>
</Window>)";

class ScrollBarTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        UseSkin({{"list.xml", kList}});
    }
    static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

// What a grab of the bar shows at the thumb's middle and on the track below it.
struct Drawn {
    QColor thumb, track;
    int thumbTop = -1, thumbBottom = -1;  // device pixels, the thumb's colour down the middle
};

Drawn Look(CScrollBarUI* bar) {
    const QImage img = bar->grab().toImage();
    const double r = img.devicePixelRatio();
    const QRect thumb = bar->GetThumbRect();
    Drawn d;
    const int x = img.width() / 2;
    d.thumb = img.pixelColor(x, qRound(thumb.center().y() * r));
    const int below = thumb.bottom() + 4 < bar->height() ? bar->height() - 1 : 0;
    d.track = img.pixelColor(0, qRound(below * r));
    for (int y = 0; y < img.height(); ++y) {
        if (img.pixelColor(x, y) != d.thumb) continue;
        if (d.thumbTop < 0) d.thumbTop = y;
        d.thumbBottom = y;
    }
    return d;
}

TEST_F(ScrollBarTest, DrawnInTheListsShadesAtEveryScale) {
    TestWindow w("list.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    const double r = w.GetHWND()->devicePixelRatio();
    auto* list = w.FindControl<CListUI>("rows");
    ASSERT_NE(list, nullptr);
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_EQ(list->GetScrollRange(), 180);

    // Layout units at every scale: along the list's right edge, the rows beside it.
    EXPECT_EQ(bar->geometry(), QRect(200 - CScrollBarUI::kWidth, 0, CScrollBarUI::kWidth, 120));
    EXPECT_EQ(list->GetItemAt(0)->GetPos().width(), 200 - CScrollBarUI::kWidth);
    const ScrollBarColors shades = ScrollBarShades(QColor(0x0b, 0x15, 0x11));
    EXPECT_EQ(bar->GetBackground(), QColor(0x0b, 0x15, 0x11));
    const QRect thumb = bar->GetThumbRect();
    EXPECT_EQ(thumb, QRect(1, 2, CScrollBarUI::kWidth - 2, 46));

    const QImage img = bar->grab().toImage();
    EXPECT_EQ(img.size(), QSize(qRound(CScrollBarUI::kWidth * r), qRound(120 * r)));
    Drawn d = Look(bar);
    EXPECT_EQ(d.thumb, shades.thumb);
    EXPECT_EQ(d.track, shades.track);
    // The thumb's full colour runs its length, short of the rounded ends.
    EXPECT_NEAR(d.thumbTop, thumb.top() * r, 2 * r);
    EXPECT_NEAR(d.thumbBottom, (thumb.bottom() + 1) * r, 2 * r);

    // Under the pointer, then held: each state its own shade.
    const QPoint middle = thumb.center();
    Mouse(bar, QEvent::MouseMove, middle, Qt::NoButton);
    EXPECT_TRUE(bar->IsThumbHot());
    EXPECT_EQ(Look(bar).thumb, shades.hot);
    Mouse(bar, QEvent::MouseButtonPress, middle, Qt::LeftButton);
    EXPECT_TRUE(bar->IsThumbPushed());
    EXPECT_EQ(Look(bar).thumb, shades.pushed);

    // Dragged half its free way (70 of track left): half the range scrolled,
    // the rows follow.
    Mouse(bar, QEvent::MouseMove, middle + QPoint(0, 35), Qt::LeftButton);
    EXPECT_EQ(list->GetScrollPos(), 90);
    EXPECT_EQ(bar->GetValue(), 90);
    EXPECT_EQ(list->GetItemAt(0)->GetPos().top(), list->GetPos().top() - 90);
    EXPECT_EQ(bar->GetThumbRect().top(), 2 + 35);
    Mouse(bar, QEvent::MouseButtonRelease, middle + QPoint(0, 35), Qt::NoButton);
    EXPECT_FALSE(bar->IsThumbPushed());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(bar->IsThumbHot());
    EXPECT_EQ(Look(bar).thumb, shades.thumb);

    // A click on the track pages by what the list shows.
    const struct {
        int y;
        int scrollPos;
    } clicks[] = {{117, 180}, {3, 60}, {3, 0}};
    for (const auto& c : clicks) {
        Mouse(bar, QEvent::MouseButtonPress, QPoint(4, c.y), Qt::LeftButton);
        Mouse(bar, QEvent::MouseButtonRelease, QPoint(4, c.y), Qt::NoButton);
        EXPECT_EQ(list->GetScrollPos(), c.scrollPos) << c.y;
    }
    // Scrolled from the other side (the wheel, a selected row), the bar follows.
    list->SetScrollPos(180);
    EXPECT_EQ(bar->GetThumbRect().top(), 2 + 70);
    w.DestroyWindow();
}

}  // namespace
