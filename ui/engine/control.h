#pragma once
// CControlUI: the base of every control built from a layout. Each control is a
// QWidget placed by its container (never by a Qt layout); what it draws comes
// from its attributes: colours, picture descriptions, text.

#include "ui/engine/ui_defs.h"

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

namespace kiv {

class CPaintManagerUI;
class CContainerUI;

// Relative anchoring of a floating control (float="a,b,c,d").
struct FloatPercent {
    double left = 0, top = 0, right = 0, bottom = 0;
};

class CControlUI : public QWidget {
public:
    CControlUI();
    ~CControlUI() override;

    // The layout tag this control stands for ("Control", "Button", ...).
    virtual QString GetClass() const;
    // The container interface when this control holds others, else null.
    virtual CContainerUI* AsContainer() { return nullptr; }

    QString GetName() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    virtual QString GetText() const { return text_; }
    virtual void SetText(const QString& text);
    QString GetToolTip() const { return toolTip(); }
    void SetToolTip(const QString& tip) { setToolTip(tip); }
    QString GetUserData() const { return userData_; }
    void SetUserData(const QString& data) { userData_ = data; }
    // An untyped pointer the product keeps on the control (a list row's item).
    void* GetTag() const { return tag_; }
    void SetTag(void* tag) { tag_ = tag; }

    // The control's own visibility flag (its parents may still hide it).
    bool IsVisible() const { return visible_; }
    virtual void SetVisible(bool visible = true);
    bool IsEnabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled = true);
    void SetFocus();
    bool IsFocused() const;
    void SetMouseEnabled(bool enabled);
    void SetKeyboardEnabled(bool enabled);

    // Rectangle in the window's client coordinates (actual pixels).
    QRect GetPos() const;
    int GetWidth() const { return width(); }
    int GetHeight() const { return height(); }
    // Sizes in 100 % pixels (the engine scales them); 0 = take what the container gives.
    int GetFixedWidth() const { return fixedW_; }
    void SetFixedWidth(int cx);
    int GetFixedHeight() const { return fixedH_; }
    void SetFixedHeight(int cy);
    void SetMinWidth(int cx);
    void SetMaxWidth(int cx);
    void SetMinHeight(int cy);
    void SetMaxHeight(int cy);
    int GetMinWidth() const { return minW_; }
    int GetMaxWidth() const { return maxW_; }
    int GetMinHeight() const { return minH_; }
    int GetMaxHeight() const { return maxH_; }
    // Outer margin in vertical and horizontal layouts, 100 % pixels.
    QMargins GetPadding() const { return padding_; }
    void SetPadding(const QMargins& padding);
    bool IsFloat() const { return float_; }
    void SetFloat(bool isFloat = true);
    FloatPercent GetFloatPercent() const { return floatPercent_; }
    // For floating controls: pos is relative to the parent; otherwise only its size counts.
    QRect GetFixedXY() const { return fixedPos_; }
    void SetFixedPos(const QRect& pos);

    QColor GetBkColor() const { return bkColor_; }
    void SetBkColor(const QColor& color);
    QString GetBkImage() const { return bkImage_; }
    void SetBkImage(const QString& description);
    QColor GetBorderColor() const { return borderColor_; }
    void SetBorderColor(const QColor& color);
    void SetBorderSize(int size);

    // Apply one layout attribute; unknown names write a diagnostic and are ignored.
    // Returns whether the name was understood.
    virtual bool SetAttribute(const QString& name, const QString& value);
    // key="value" pairs separated by blanks (the Default styles, or code).
    void ApplyAttributeList(const QString& list);

    CControlUI* GetParent() const;
    CPaintManagerUI* GetManager() const { return manager_; }
    // Called by containers on insertion; reaches every descendant.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);
    // First control below this one (or this one) with the name, depth first.
    virtual CControlUI* FindSubControl(const QString& name);

    // Place the control in its parent's coordinates (actual pixels).
    virtual void SetPos(const QRect& rc);
    // Ask the parent to place its children again (size, visibility or float changed).
    void NeedParentUpdate();
    void Invalidate() { update(); }

    // Deliver a notification of this control through its window.
    void SendNotify(const QString& type, WPARAM wParam = 0, LPARAM lParam = 0);

    // Draw a picture description into this control's rectangle; false when the
    // picture is missing (nothing is drawn then).
    bool DrawImage(QPainter& painter, const QString& description);

    // Hover state for pointers that arrive without enter and leave events
    // (a pop-up behind a sub-menu gets its pointer events second-hand).
    void SetHot(bool hot);
    bool IsHot() const { return hot_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // Drawing steps, in order.
    virtual void PaintBkColor(QPainter& painter);
    virtual void PaintBkImage(QPainter& painter);
    virtual void PaintStatusImage(QPainter& painter);
    virtual void PaintText(QPainter& painter);
    virtual void PaintBorder(QPainter& painter);

    // Controls that take clicks (buttons, rows) say so; a press on any other
    // control goes on to its parents (and can drag the window by its caption).
    virtual bool WantsClick() const { return false; }
    // Mouse click inside the control (left button released over it).
    virtual void OnClick() {}
    bool IsPushed() const { return pushed_; }

private:
    void ApplyVisibility();

    QString name_, text_, userData_, bkImage_;
    void* tag_ = nullptr;
    CPaintManagerUI* manager_ = nullptr;
    bool visible_ = true, enabled_ = true, float_ = false;
    bool hot_ = false, pushed_ = false;
    int fixedW_ = 0, fixedH_ = 0, minW_ = 0, maxW_ = 9999, minH_ = 0, maxH_ = 9999;
    QMargins padding_;
    QRect fixedPos_;
    FloatPercent floatPercent_;
    QColor bkColor_, borderColor_;
    int borderSize_ = 0, borderRound_ = 0;
};

}  // namespace kiv
