#pragma once
// Containers place their children by the layout rules of the skin: a plain
// container gives every child the whole inner area, vertical and horizontal
// layouts stack them (fixed sizes first, the rest shared), tab layouts show one.

#include "ui/engine/control.h"

#include <vector>

class QVariantAnimation;

namespace kiv {

class CScrollBarUI;

class CContainerUI : public CControlUI {
public:
    CContainerUI();
    ~CContainerUI() override;
    QString GetClass() const override { return QStringLiteral("Container"); }
    CContainerUI* AsContainer() override { return this; }
    bool SetAttribute(const QString& name, const QString& value) override;

    int GetCount() const { return static_cast<int>(items_.size()); }
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;  // -1 when not a child
    // The container takes ownership. AddAt clamps the index to 0..GetCount().
    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // Removes and deletes the child (later, so a child may remove itself from
    // its own click). Remove returns false when it is not a child.
    virtual bool Remove(CControlUI* control);
    virtual bool RemoveAt(int index);
    virtual void RemoveAll();

    // Inner margin and gap between children, 100 % pixels.
    void SetInset(const QMargins& inset);
    QMargins GetInset() const { return inset_; }
    void SetChildPadding(int padding);
    int GetChildPadding() const { return childPadding_; }
    void SetChildAlign(Qt::Alignment horizontal) {
        childAlign_ = horizontal;
        NeedUpdate();
    }
    void SetChildVAlign(Qt::Alignment vertical) {
        childVAlign_ = vertical;
        NeedUpdate();
    }
    // Vertical scrolling of children that do not fit (vertical layouts and
    // lists), with the engine's own bar in this container's colours.
    void EnableScrollBar(bool vertical = true);
    // The bar, or null when this container does not scroll.
    CScrollBarUI* GetVerticalScrollBar() const { return vscroll_; }
    int GetScrollPos() const { return scrollY_; }
    void SetScrollPos(int y);
    int GetScrollRange() const { return scrollRange_; }

    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    CControlUI* FindSubControl(const QString& name) override;
    void SetPos(const QRect& rc) override;
    // Place the children again inside the current rectangle.
    void NeedUpdate();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // How far one notch of the wheel scrolls (actual pixels).
    virtual int WheelStep() const;
    // Inner area (actual pixels, own coordinates) after inset and scroll bar.
    QRect InnerRect() const;
    // Lay the children out inside rc (own coordinates). The plain container
    // gives each the whole rc; floats are placed by PlaceFloat in every layout.
    virtual void LayoutChildren(const QRect& rc);
    void PlaceFloat(CControlUI* child, const QRect& rc);
    // The vertical and horizontal layouts: children one after another along
    // the axis, fixed lengths first, the rest shared (the last share takes
    // the rounding); only the vertical one scrolls.
    void LayoutBox(const QRect& rc, Qt::Orientation orientation);
    // Child size with its min/max applied to an offered size (all actual pixels).
    static int ClampW(CControlUI* c, int w);
    static int ClampH(CControlUI* c, int h);
    void UpdateScrollBar(int contentHeight, int viewHeight);

    std::vector<CControlUI*> items_;
    QMargins inset_;
    int childPadding_ = 0;
    Qt::Alignment childAlign_ = Qt::AlignLeft, childVAlign_ = Qt::AlignTop;
    CScrollBarUI* vscroll_ = nullptr;
    int scrollY_ = 0, scrollRange_ = 0;
    int wheelRest_ = 0;  // a touchpad's part of a notch, kept for the next event
    bool laying_ = false;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    QString GetClass() const override { return QStringLiteral("VerticalLayout"); }

protected:
    void LayoutChildren(const QRect& rc) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    QString GetClass() const override { return QStringLiteral("HorizontalLayout"); }

protected:
    void LayoutChildren(const QRect& rc) override;
};

class CTabLayoutUI : public CContainerUI {
public:
    QString GetClass() const override { return QStringLiteral("TabLayout"); }
    bool SetAttribute(const QString& name, const QString& value) override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    void RemoveAll() override;

    int GetCurSel() const { return curSel_; }
    // Shows page index and hides the others; false for an index out of range.
    virtual bool SelectItem(int index);
    bool SelectItem(CControlUI* page);

protected:
    void ShowOnly(int index);
    int curSel_ = -1;
    int initialSel_ = 0;
};

// A tab layout whose new page slides in (horizontally, or vertically with
// animation_direction="vertical").
class CAnimationTabLayoutUI : public CTabLayoutUI {
public:
    CAnimationTabLayoutUI();
    ~CAnimationTabLayoutUI() override;
    QString GetClass() const override { return QStringLiteral("AnimationTabLayout"); }
    bool SetAttribute(const QString& name, const QString& value) override;
    bool SelectItem(int index) override;
    // Without the slide (and ending one under way).
    bool SelectItemAtOnce(int index);
    bool IsAnimating() const;

protected:
    void LayoutChildren(const QRect& rc) override;

private:
    QVariantAnimation* anim_;
    bool vertical_ = false;
    int offset_ = 0;  // current slide offset of the incoming page
};

}  // namespace kiv
