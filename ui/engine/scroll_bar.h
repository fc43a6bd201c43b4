#pragma once
// The vertical scroll bar of a scrolling container. The layouts name no
// scroll bar style, and the platform's bar would be a white stranger on a
// dark skin, so the engine draws its own in the colours of the ground it
// scrolls: a track of that colour and a thumb of lighter shades.

#include <QColor>
#include <QRect>
#include <QWidget>

#include <functional>

namespace kiv {

// The bar's colours for a background: the track is the background itself,
// the thumb a lighter shade of it (a darker one on a light ground), further
// off under the pointer (hot) and further still while it is dragged (pushed).
struct ScrollBarColors {
    QColor track, thumb, hot, pushed;
};
ScrollBarColors ScrollBarShades(const QColor& background);

// The thumb along a track of trackLength for a scroll range of 0..range with
// page visible at a time: as long as the page's share of everything, never
// shorter than minLength (nor longer than the track), and as far down as
// value is through the range. Layout units.
struct ThumbSpan {
    int offset = 0;
    int length = 0;
};
ThumbSpan ScrollThumbSpan(int trackLength, int range, int page, int value, int minLength);

class CScrollBarUI : public QWidget {
public:
    // Bar width and thumb minimum, 96-DPI units like every layout number.
    static constexpr int kWidth = 8;
    static constexpr int kMinThumb = 24;

    explicit CScrollBarUI(QWidget* parent);

    void SetRange(int range);  // values 0..range
    int GetRange() const { return range_; }
    void SetPageStep(int page);
    int GetPageStep() const { return page_; }
    // Clamped to the range; never calls the scroll callback (the owner moves it).
    void SetValue(int value);
    int GetValue() const { return value_; }
    // Told every value the user moves the bar to (dragging the thumb,
    // clicking the track).
    void SetScrollCallback(std::function<void(int)> onScroll) { onScroll_ = std::move(onScroll); }

    // The colours drawn now: from the first control up the parents that has
    // a background colour of its own (the window's colour without one).
    ScrollBarColors GetColors() const;
    QColor GetBackground() const;
    // The thumb in the bar's own coordinates (layout units).
    QRect GetThumbRect() const;
    bool IsThumbHot() const { return hot_; }
    bool IsThumbPushed() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect TrackRect() const;
    void SetHot(bool hot);
    void UserScroll(int value);

    int range_ = 0, page_ = 1, value_ = 0;
    bool hot_ = false, dragging_ = false;
    int dragStartY_ = 0, dragStartValue_ = 0;
    std::function<void(int)> onScroll_;
};

}  // namespace kiv
