// The vertical and horizontal layouts: one routine stacks the children along
// either axis.

#include "ui/engine/container.h"
#include "ui/engine/dpi.h"

#include <algorithm>
#include <vector>

namespace kiv {

namespace {

// Reads and builds rectangles in terms of the stacking direction: "along"
// is the axis the children follow one another on, "across" the other one.
struct Axis {
    // True when children follow one another top to bottom; each accessor below swaps x and y,
    // width and height, or the margin sides on that basis.
    bool vertical;

    int Start(const QRect& r) const { return vertical ? r.top() : r.left(); }
    int Length(const QRect& r) const { return vertical ? r.height() : r.width(); }
    int CrossStart(const QRect& r) const { return vertical ? r.left() : r.top(); }
    int Breadth(const QRect& r) const { return vertical ? r.width() : r.height(); }
    int Lead(const QMargins& m) const { return vertical ? m.top() : m.left(); }
    int Trail(const QMargins& m) const { return vertical ? m.bottom() : m.right(); }
    int CrossLead(const QMargins& m) const { return vertical ? m.left() : m.top(); }
    int CrossTrail(const QMargins& m) const { return vertical ? m.right() : m.bottom(); }
    int Fixed(const CControlUI* c) const {
        return vertical ? c->GetFixedHeight() : c->GetFixedWidth();
    }
    int FixedCross(const CControlUI* c) const {
        return vertical ? c->GetFixedWidth() : c->GetFixedHeight();
    }
    // Alignment flags that mean "centre" and "far end" on this axis.
    bool Centred(Qt::Alignment a) const {
        return a & (vertical ? Qt::AlignVCenter : Qt::AlignHCenter);
    }
    bool AtEnd(Qt::Alignment a) const { return a & (vertical ? Qt::AlignBottom : Qt::AlignRight); }
    // Takes its arguments in along/across terms and maps them back to x, y, width and height, so
    // one routine serves both layouts.
    QRect Rect(int start, int crossStart, int length, int breadth) const {
        return vertical ? QRect(crossStart, start, breadth, length)
                        : QRect(start, crossStart, length, breadth);
    }
};

}  // namespace

void CContainerUI::LayoutBox(const QRect& inner, Qt::Orientation orientation) {
    const bool vertical = orientation == Qt::Vertical;
    const Axis along{vertical};
    const Axis across{!vertical};
    auto clampAlong = [vertical](CControlUI* c, int v) {
        return vertical ? ClampH(c, v) : ClampW(c, v);
    };
    auto clampAcross = [vertical](CControlUI* c, int v) {
        return vertical ? ClampW(c, v) : ClampH(c, v);
    };

    std::vector<CControlUI*> flow;
    // Invisible children take no space and no gap; floating ones are placed against inner on their
    // own and do not move the others.
    for (CControlUI* c : items_) {
        if (!c->IsVisible()) continue;
        if (c->IsFloat())
            PlaceFloat(c, inner);
        else
            flow.push_back(c);
    }
    const int gap = CDPI::Scale(childPadding_);
    // Fixed lengths first; what is left is shared by the children without one.
    auto measure = [&](const QRect& rc, int* expand, int* adjustables) {
        int fixed = 0;
        *adjustables = 0;
        for (CControlUI* c : flow) {
            const QMargins pad = CDPI::Scale(c->GetPadding());
            fixed += along.Lead(pad) + along.Trail(pad);
            if (along.Fixed(c) > 0)
                fixed += clampAlong(c, CDPI::Scale(along.Fixed(c)));
            else
                ++*adjustables;
        }
        // The empty check keeps flow.size() - 1 from wrapping around as an unsigned value.
        if (!flow.empty()) fixed += gap * static_cast<int>(flow.size() - 1);
        *expand = *adjustables > 0 ? std::max(0, (along.Length(rc) - fixed) / *adjustables) : 0;
        return fixed;
    };
    QRect rc = inner;
    int expand = 0, adjustables = 0;
    int fixed = measure(rc, &expand, &adjustables);
    int content = fixed + expand * adjustables;
    // Only the vertical layout scrolls; showing the bar narrows the inner area.
    if (vertical && vscroll_) {
        UpdateScrollBar(content, rc.height());
        rc = InnerRect();
        // Measured again so that expand and content come from the area actually used after
        // UpdateScrollBar.
        fixed = measure(rc, &expand, &adjustables);
        content = fixed + expand * adjustables;
    }
    const int length = along.Length(rc);
    // Scrolling moves every flowing child up by scrollY_; the horizontal layout never offsets.
    int pos = along.Start(rc) - (vertical ? scrollY_ : 0);
    const Qt::Alignment alongAlign = vertical ? childVAlign_ : childAlign_;
    // Alignment along the axis only matters when every child is fixed and the total falls short;
    // with any flexible child, the space is filled instead.
    if (adjustables == 0 && content < length) {
        if (along.Centred(alongAlign))
            pos += (length - content) / 2;
        else if (along.AtEnd(alongAlign))
            pos += length - content;
    }
    // Continuing the example: 101 - 20 - 80 leaves 1, which the second flexible child gets, ending
    // at 41. When the fixed lengths exceed the area, expand and remainder are both 0.
    const int remainder = adjustables > 0 ? std::max(0, length - fixed - expand * adjustables) : 0;
    const Qt::Alignment crossAlign = vertical ? childAlign_ : childVAlign_;
    int seen = 0;
    for (CControlUI* c : flow) {
        const QMargins pad = CDPI::Scale(c->GetPadding());
        int size;
        if (along.Fixed(c) > 0) {
            size = clampAlong(c, CDPI::Scale(along.Fixed(c)));
        } else {
            size = expand;
            if (++seen == adjustables) size += remainder;  // the last one takes the rounding
            size = clampAlong(c, size);
        }
        // Cross-axis room after the child's padding on those sides; a child without a fixed
        // breadth fills it, subject to its clamp.
        const int avail = along.Breadth(rc) - along.CrossLead(pad) - along.CrossTrail(pad);
        const int breadth =
            clampAcross(c, along.FixedCross(c) > 0 ? CDPI::Scale(along.FixedCross(c)) : avail);
        int cross = along.CrossStart(rc) + along.CrossLead(pad);
        // A breadth larger than avail makes the centring offset negative, so the child spills over
        // both sides.
        if (across.Centred(crossAlign))
            cross += (avail - breadth) / 2;
        else if (across.AtEnd(crossAlign))
            cross += avail - breadth;
        pos += along.Lead(pad);
        // Sizes are floored at 0, so a clamp or a shortfall never yields a negative width or
        // height.
        c->SetPos(along.Rect(pos, cross, std::max(0, size), std::max(0, breadth)));
        pos += size + along.Trail(pad) + gap;
    }
}

void CVerticalLayoutUI::LayoutChildren(const QRect& rc) { LayoutBox(rc, Qt::Vertical); }

void CHorizontalLayoutUI::LayoutChildren(const QRect& rc) { LayoutBox(rc, Qt::Horizontal); }

}  // namespace kiv
