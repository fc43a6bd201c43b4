/*
 * Implements three clickable controls: attributes fill picture and colour fields, and each repaint
 * picks among them from the control's state. A click, Space or Return goes through Activate, which
 * sends "click". An option then changes its selection, which clears the other options of its group
 * within the same root and sends "selectchanged". Each paint override falls back to the base class
 * when its own field is empty or unset.
 */
#include "ui/engine/button.h"

#include "ui/engine/attributes.h"
#include "ui/engine/paint_manager.h"

#include <QKeyEvent>
#include <QPainter>

namespace kiv {

CButtonUI::CButtonUI() { SetTextAlign(Qt::AlignHCenter | Qt::AlignVCenter); }

bool CButtonUI::SetAttribute(const QString& name, const QString& value) {
    // Shared by the colour attributes: a bad value is reported and the previous colour kept, yet
    // the attribute still counts as handled, so the label never sees it.
    auto color = [&](QColor* target) {
        if (!attr::ParseColor(value, target))
            attr::Warn(QStringLiteral("Button: bad colour %1=\"%2\"").arg(name, value));
        update();
        return true;
    };
    if (name == QLatin1String("normalimage"))
        SetNormalImage(value);
    else if (name == QLatin1String("hotimage"))
        SetHotImage(value);
    else if (name == QLatin1String("pushedimage") || name == QLatin1String("pushimage"))
        SetPushedImage(value);
    else if (name == QLatin1String("focusedimage"))
        SetFocusedImage(value);
    else if (name == QLatin1String("disabledimage"))
        SetDisabledImage(value);
    else if (name == QLatin1String("foreimage") || name == QLatin1String("hotforeimage")) {
        if (name == QLatin1String("foreimage")) SetForeImage(value);
    } else if (name == QLatin1String("hotbkcolor"))
        return color(&hotBkColor_);
    else if (name == QLatin1String("hottextcolor"))
        return color(&hotTextColor_);
    else if (name == QLatin1String("pushedtextcolor"))
        return color(&pushedTextColor_);
    else
        return CLabelUI::SetAttribute(name, value);
    return true;
}

void CButtonUI::Activate() {
    // Hidden or disabled buttons send nothing, whether reached by a click, a key or a direct call.
    if (!IsEnabled() || !IsVisible()) return;
    SendNotify(QStringLiteral("click"));
}

void CButtonUI::keyPressEvent(QKeyEvent* event) {
    // Both keys are consumed here; other keys go on to the label's handling.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        Activate();
        return;
    }
    CLabelUI::keyPressEvent(event);
}

void CButtonUI::PaintBkColor(QPainter& painter) {
    // A hot colour with alpha 0, such as one parsed from six digits, counts as unset, and the
    // label's background is drawn.
    if (IsHot() && IsEnabled() && hotBkColor_.isValid() && hotBkColor_.alpha() > 0) {
        painter.fillRect(rect(), hotBkColor_);
        return;
    }
    CLabelUI::PaintBkColor(painter);
}

void CButtonUI::PaintStatusImage(QPainter& painter) {
    // The state's own picture, else the normal one.
    const QString* pick = &normalImage_;
    // A disabled button without its own picture keeps the normal one, never hot or pushed. Pushed
    // wins over hot; hot is also used while pushed when no pushed picture exists, and focus comes
    // last.
    if (!IsEnabled()) {
        if (!disabledImage_.isEmpty()) pick = &disabledImage_;
    } else if (IsPushed() && !pushedImage_.isEmpty()) {
        pick = &pushedImage_;
    } else if ((IsHot() || IsPushed()) && !hotImage_.isEmpty()) {
        pick = &hotImage_;
    } else if (IsFocused() && !focusedImage_.isEmpty()) {
        pick = &focusedImage_;
    }
    if (!pick->isEmpty()) DrawImage(painter, *pick);
    // The fore picture is drawn over the state picture in every state.
    if (!foreImage_.isEmpty()) DrawImage(painter, foreImage_);
}

QColor CButtonUI::CurrentTextColor() const {
    if (IsEnabled()) {
        // Pushed text colour wins over hot; a disabled button always takes the label's colour.
        if (IsPushed() && pushedTextColor_.isValid()) return pushedTextColor_;
        if (IsHot() && hotTextColor_.isValid()) return hotTextColor_;
    }
    return CLabelUI::CurrentTextColor();
}

bool COptionUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("group")) {
        SetGroup(value);
    } else if (name == QLatin1String("selected")) {
        // Set from the skin without notify, so no "selectchanged" is sent while the layout is
        // built; other options of the group are still cleared.
        Selected(attr::IsTrue(value), false);
    } else if (name == QLatin1String("selectedimage")) {
        SetSelectedImage(value);
    } else if (name == QLatin1String("selectedhotimage")) {
        selectedHotImage_ = value;
    } else if (name == QLatin1String("selectedtextcolor") ||
               name == QLatin1String("selectedbkcolor")) {
        QColor c;
        if (!attr::ParseColor(value, &c)) {
            attr::Warn(QStringLiteral("Option: bad colour %1=\"%2\"").arg(name, value));
            return true;
        }
        (name == QLatin1String("selectedtextcolor") ? selectedTextColor_ : selectedBkColor_) = c;
        update();
    } else {
        return CButtonUI::SetAttribute(name, value);
    }
    return true;
}

void COptionUI::Selected(bool selected, bool notify) {
    // Because of this early return, re-selecting a selected option sends no "selectchanged".
    if (selected_ == selected) return;
    selected_ = selected;
    if (selected_ && !group_.isEmpty()) {
        // The other options of the group, in the same window (or the same
        // detached tree when the control is not in a window yet).
        QWidget* scope = this;
        // Without a manager root, the search climbs while the parent is still a control, so a
        // detached subtree searches only itself.
        if (GetManager() && GetManager()->GetRoot())
            scope = GetManager()->GetRoot();
        else
            while (scope->parentWidget() && dynamic_cast<CControlUI*>(scope->parentWidget()))
                scope = scope->parentWidget();
        // Controls carry no meta-object of their own: find them by C++ type.
        for (QWidget* w : scope->findChildren<QWidget*>()) {
            auto* other = dynamic_cast<COptionUI*>(w);
            // Only the flag and a repaint change for the others; they send no "selectchanged" of
            // their own.
            if (other && other != this && other->group_ == group_ && other->selected_) {
                other->selected_ = false;
                other->update();
            }
        }
    }
    update();
    if (notify) SendNotify(QStringLiteral("selectchanged"));
}

void COptionUI::Activate() {
    if (!IsEnabled() || !IsVisible()) return;
    CButtonUI::Activate();
    // An ungrouped option, like a check box, toggles; a grouped one only selects, so clicking the
    // selected one leaves it selected. "click" goes out before the selection changes.
    Selected(group_.isEmpty() ? !selected_ : true);
}

void COptionUI::PaintBkColor(QPainter& painter) {
    if (selected_ && selectedBkColor_.isValid() && selectedBkColor_.alpha() > 0) {
        painter.fillRect(rect(), selectedBkColor_);
        return;
    }
    CButtonUI::PaintBkColor(painter);
}

void COptionUI::PaintStatusImage(QPainter& painter) {
    if (selected_ && !selectedImage_.isEmpty()) {
        // The selected-hot picture replaces the selected one while hovered or pushed, when set.
        // With no selected picture, the button's pictures are used even when selected.
        const bool hot = (IsHot() || IsPushed()) && !selectedHotImage_.isEmpty();
        DrawImage(painter, hot ? selectedHotImage_ : selectedImage_);
        if (!foreImage_.isEmpty()) DrawImage(painter, foreImage_);
        return;
    }
    CButtonUI::PaintStatusImage(painter);
}

QColor COptionUI::CurrentTextColor() const {
    // Selected text colour wins over the pushed and hot ones, but only while enabled.
    if (selected_ && IsEnabled() && selectedTextColor_.isValid()) return selectedTextColor_;
    return CButtonUI::CurrentTextColor();
}

}  // namespace kiv
