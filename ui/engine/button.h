#pragma once
// Clickable controls: a button whose pictures follow the mouse (normal, hot,
// pushed, focused, disabled), an option that stays selected (one per group),
// and a check box (an option without a group).

#include "ui/engine/label.h"

namespace kiv {

class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    QString GetClass() const override { return QStringLiteral("Button"); }
    // Also "pushimage" beside "pushedimage".
    bool SetAttribute(const QString& name, const QString& value) override;

    void SetNormalImage(const QString& d) {
        normalImage_ = d;
        update();
    }
    void SetHotImage(const QString& d) {
        hotImage_ = d;
        update();
    }
    void SetPushedImage(const QString& d) {
        pushedImage_ = d;
        update();
    }
    void SetFocusedImage(const QString& d) {
        focusedImage_ = d;
        update();
    }
    void SetDisabledImage(const QString& d) {
        disabledImage_ = d;
        update();
    }
    void SetForeImage(const QString& d) {
        foreImage_ = d;
        update();
    }
    QString GetNormalImage() const { return normalImage_; }
    QString GetHotImage() const { return hotImage_; }
    QString GetPushedImage() const { return pushedImage_; }

    // Sends "click" as if the user had clicked (nothing when disabled).
    virtual void Activate();

protected:
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;
    QColor CurrentTextColor() const override;
    bool WantsClick() const override { return true; }
    void OnClick() override { Activate(); }
    void keyPressEvent(QKeyEvent* event) override;

    QString normalImage_, hotImage_, pushedImage_, focusedImage_, disabledImage_, foreImage_;
    QColor hotBkColor_, hotTextColor_, pushedTextColor_;
};

class COptionUI : public CButtonUI {
public:
    QString GetClass() const override { return QStringLiteral("Option"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    bool IsSelected() const { return selected_; }
    // Selecting one option of a group clears the others; "selectchanged" is
    // sent when the state changes and notify is true.
    virtual void Selected(bool selected, bool notify = true);
    QString GetGroup() const { return group_; }
    void SetGroup(const QString& group) { group_ = group; }
    void SetSelectedImage(const QString& d) {
        selectedImage_ = d;
        update();
    }
    void Activate() override;

protected:
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;
    QColor CurrentTextColor() const override;

    bool selected_ = false;
    QString group_, selectedImage_, selectedHotImage_;
    QColor selectedTextColor_, selectedBkColor_;
};

class CCheckBoxUI : public COptionUI {
public:
    QString GetClass() const override { return QStringLiteral("CheckBox"); }
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check) { Selected(check); }
};

}  // namespace kiv
