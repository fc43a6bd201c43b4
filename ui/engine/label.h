#pragma once
// Text controls: a one-line label, a wrapping text and a progress bar.

#include "ui/engine/control.h"

#include <QFont>

namespace kiv {

class CLabelUI : public CControlUI {
public:
    QString GetClass() const override { return QStringLiteral("Label"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    void SetTextColor(const QColor& color);
    QColor GetTextColor() const { return textColor_; }
    void SetDisabledTextColor(const QColor& color) {
        disabledTextColor_ = color;
        update();
    }
    // Font id of the window's fonts (-1 = the default font).
    void SetFont(int id);
    int GetFontId() const { return fontId_; }
    // Qt::Alignment flags for the text inside the text padding.
    void SetTextAlign(Qt::Alignment align) {
        align_ = align;
        update();
    }
    Qt::Alignment GetTextAlign() const { return align_; }
    void SetTextPadding(const QMargins& padding) {
        textPadding_ = padding;
        update();
    }
    void SetEndEllipsis(bool on) {
        endEllipsis_ = on;
        update();
    }
    void SetMultiLine(bool on) {
        multiLine_ = on;
        update();
    }
    bool IsMultiLine() const { return multiLine_; }
    // The font the text is drawn with (already scaled for the DPI).
    QFont TextFont() const;
    void SetText(const QString& text) override;
    void SetPos(const QRect& rc) override;

protected:
    void PaintText(QPainter& painter) override;
    // A one-line text the control is too narrow for shows whole in the
    // tooltip, unless the layout gave the control a tooltip of its own.
    void UpdateCutTextTip();
    // How wide the text may be (actual pixels).
    virtual int TextRoomWidth() const;
    // Colour for the current state; derived controls override for hot or selected.
    virtual QColor CurrentTextColor() const;

private:
    QColor textColor_, disabledTextColor_;
    int fontId_ = -1;
    Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
    QMargins textPadding_;
    bool endEllipsis_ = false, multiLine_ = false;
    QString cutTextTip_;  // the tooltip UpdateCutTextTip set last
};

class CTextUI : public CLabelUI {
public:
    CTextUI();
    QString GetClass() const override { return QStringLiteral("Text"); }
};

class CProgressUI : public CLabelUI {
public:
    QString GetClass() const override { return QStringLiteral("Progress"); }
    bool SetAttribute(const QString& name, const QString& value) override;
    void SetValue(int value);
    int GetValue() const { return value_; }
    void SetMinValue(int v) {
        min_ = v;
        update();
    }
    void SetMaxValue(int v) {
        max_ = v;
        update();
    }
    void SetForeImage(const QString& description) {
        foreImage_ = description;
        update();
    }

protected:
    void PaintStatusImage(QPainter& painter) override;

private:
    int min_ = 0, max_ = 100, value_ = 0;
    bool horizontal_ = true;
    QString foreImage_;
};

}  // namespace kiv
