#include "ui/engine/scroll_bar.h"

#include "ui/engine/control.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kiv {

namespace {
// How far each state's thumb is mixed from the background towards white (or
// black on a light ground): far enough to be seen on the ground and on the
// rows beside it, quiet enough not to draw the eye away from them.
constexpr double kThumbMix = 0.22;
constexpr double kHotMix = 0.34;
constexpr double kPushedMix = 0.46;
// The thumb keeps clear of the bar's sides and ends (layout units).
constexpr int kThumbInset = 1;
constexpr int kTrackEnd = 2;

QColor Mix(const QColor& from, const QColor& to, double share) {
    auto channel = [share](int a, int b) { return qRound(a + (b - a) * share); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}
}  // namespace

ScrollBarColors ScrollBarShades(const QColor& background) {
    const int luma =
        (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
    const QColor away = luma < 128 ? QColor(Qt::white) : QColor(Qt::black);
    return {background, Mix(background, away, kThumbMix), Mix(background, away, kHotMix),
            Mix(background, away, kPushedMix)};
}

ThumbSpan ScrollThumbSpan(int trackLength, int range, int page, int value, int minLength) {
    if (trackLength <= 0) return {};
    if (range <= 0) return {0, trackLength};
    page = std::max(1, page);
    const qint64 total = static_cast<qint64>(range) + page;
    int length = static_cast<int>(static_cast<qint64>(trackLength) * page / total);
    length = std::clamp(length, std::min(std::max(minLength, 1), trackLength), trackLength);
    value = std::clamp(value, 0, range);
    const qint64 room = trackLength - length;
    const int offset = static_cast<int>((room * value + range / 2) / range);
    return {offset, length};
}

CScrollBarUI::CScrollBarUI(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);  // the thumb lights up under the pointer
}

void CScrollBarUI::SetRange(int range) {
    range = std::max(0, range);
    if (range == range_) return;
    range_ = range;
    value_ = std::clamp(value_, 0, range_);
    update();
}

void CScrollBarUI::SetPageStep(int page) {
    page = std::max(1, page);
    if (page == page_) return;
    page_ = page;
    update();
}

void CScrollBarUI::SetValue(int value) {
    value = std::clamp(value, 0, range_);
    if (value == value_) return;
    value_ = value;
    update();
}

QColor CScrollBarUI::GetBackground() const {
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (const auto* control = dynamic_cast<const CControlUI*>(w)) {
            const QColor c = control->GetBkColor();
            if (c.isValid() && c.alpha() > 0) return c;
        }
    }
    return palette().window().color();
}

ScrollBarColors CScrollBarUI::GetColors() const { return ScrollBarShades(GetBackground()); }

QRect CScrollBarUI::TrackRect() const {
    return rect().adjusted(kThumbInset, kTrackEnd, -kThumbInset, -kTrackEnd);
}

QRect CScrollBarUI::GetThumbRect() const {
    const QRect track = TrackRect();
    const ThumbSpan span = ScrollThumbSpan(track.height(), range_, page_, value_, kMinThumb);
    return QRect(track.left(), track.top() + span.offset, track.width(), span.length);
}

void CScrollBarUI::paintEvent(QPaintEvent*) {
    const ScrollBarColors colors = GetColors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.track);
    const QRect thumb = GetThumbRect();
    if (thumb.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dragging_ ? colors.pushed : hot_ ? colors.hot : colors.thumb);
    const qreal radius = thumb.width() / 2.0;
    painter.drawRoundedRect(QRectF(thumb), radius, radius);
}

void CScrollBarUI::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const QRect thumb = GetThumbRect();
    if (thumb.contains(at)) {
        dragging_ = true;
        dragStartY_ = at.y();
        dragStartValue_ = value_;
        update();
    } else if (at.y() < thumb.top()) {
        UserScroll(value_ - page_);
    } else {
        UserScroll(value_ + page_);
    }
}

void CScrollBarUI::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint at = event->position().toPoint();
    if (dragging_) {
        const int room = TrackRect().height() - GetThumbRect().height();
        if (room > 0)
            UserScroll(dragStartValue_ +
                       qRound(static_cast<double>(at.y() - dragStartY_) * range_ / room));
    }
    SetHot(GetThumbRect().contains(at));
}

void CScrollBarUI::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    hot_ = GetThumbRect().contains(event->position().toPoint());
    update();
}

void CScrollBarUI::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    SetHot(false);
}

void CScrollBarUI::SetHot(bool hot) {
    if (hot == hot_) return;
    hot_ = hot;
    update();
}

void CScrollBarUI::UserScroll(int value) {
    const int before = value_;
    SetValue(value);
    if (value_ != before && onScroll_) onScroll_(value_);
}

}  // namespace kiv
