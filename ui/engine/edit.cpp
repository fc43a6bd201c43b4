/*
 * CEditUI and CComboUI wrap a QLineEdit and a QComboBox inside a label-based control. The inner
 * widget is the control's focus proxy and is restyled and resized on every SetPos. Its signals and
 * the FocusRelay filter come back out as SendNotify calls: textchanged, return, itemselect,
 * setfocus and killfocus. The control paints the skin's status pictures, and the transparent inner
 * widget draws over them. The destructors detach the relay and the signal connections before Qt
 * destroys the inner widget.
 */
#include "ui/engine/edit.h"

#include "ui/engine/attributes.h"
#include "ui/engine/dpi.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QWheelEvent>

namespace kiv {

namespace {
// The limit a new edit starts with; maxchar replaces it.
constexpr int kDefaultMaxChar = 255;

// The Qt widget inside takes the skin's font and text colour and draws no
// frame or background of its own: the control's pictures are the frame.
void StyleInner(QWidget* w, const QFont& font, const QColor& color) {
    w->setFont(font);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, color);
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    // A transparent Base lets the control's own background and pictures show through the inner
    // widget.
    pal.setColor(QPalette::Base, Qt::transparent);
    w->setPalette(pal);
}

// Reports focus leaving the inner widget as the control's "killfocus".
class FocusRelay : public QObject {
public:
    FocusRelay(CControlUI* control, QObject* parent) : QObject(parent), control_(control) {}
    // Only watches: the base result is returned, so focus events still reach the inner widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            control_->SendNotify(QStringLiteral("killfocus"));
        else if (event->type() == QEvent::FocusIn)
            control_->SendNotify(QStringLiteral("setfocus"));
        return QObject::eventFilter(watched, event);
    }

private:
    CControlUI* control_;
};

// The wheel over a combo box that does not have the focus scrolls what holds
// it (the list its row is in) instead of changing the choice in passing.
class WheelRelay : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter is installed only on the combo box, so watched is always a widget.
        auto* box = static_cast<QWidget*>(watched);
        if (event->type() != QEvent::Wheel || box->hasFocus())
            return QObject::eventFilter(watched, event);
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Offers the wheel to each ancestor in turn, with its position mapped into that ancestor's
        // coordinates. It stops at the first ancestor that accepts it, or at the window. ignore()
        // comes first so that an ancestor which does not handle the wheel leaves it unaccepted.
        for (QWidget* w = box->parentWidget(); w; w = w->parentWidget()) {
            const QPointF at = box->mapTo(w, wheel->position());
            QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(),
                               wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), wheel->source());
            passed.ignore();
            QCoreApplication::sendEvent(w, &passed);
            if (passed.isAccepted() || w->isWindow()) break;
        }
        // The event is swallowed whenever the box has no focus, even if no ancestor scrolled, so
        // the choice never changes in passing.
        return true;
    }
};
}  // namespace

// edit_ is a child of the control, so Qt deletes it together with the control.
CEditUI::CEditUI() : edit_(new QLineEdit(this)) {
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->setMaxLength(kDefaultMaxChar);
    edit_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
    // With the focus proxy, focusing the control puts the caret in the line edit.
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    relay_ = new FocusRelay(this, this);
    edit_->installEventFilter(relay_);
    connect(edit_, &QLineEdit::textChanged, this, [this] {
        UpdateCutTextTip();
        SendNotify(QStringLiteral("textchanged"));
    });
    connect(edit_, &QLineEdit::returnPressed, this,
            [this] { SendNotify(QStringLiteral("return")); });
    SetTextPadding(QMargins(4, 0, 4, 0));
}

CEditUI::~CEditUI() {
    // The inner widget loses focus while Qt destroys it; nothing may report then.
    edit_->removeEventFilter(relay_);
    // Both lambdas use this as context; disconnecting drops them, so no textchanged or return
    // fires during teardown.
    edit_->disconnect(this);
}

bool CEditUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("maxchar")) {
        int v = kDefaultMaxChar;
        // Zero, negative or unreadable values are reported and keep the current limit; the name
        // still counts as understood.
        if (!attr::ParseInt(value, &v) || v <= 0)
            attr::Warn(QStringLiteral("Edit: bad maxchar \"%1\"").arg(value));
        else
            SetMaxChar(v);
    } else if (name == QLatin1String("numberonly")) {
        SetNumberOnly(attr::IsTrue(value));
    } else if (name == QLatin1String("readonly")) {
        SetReadOnly(attr::IsTrue(value));
    } else if (name == QLatin1String("password")) {
        SetPasswordMode(attr::IsTrue(value));
    } else if (name == QLatin1String("tipvalue")) {
        SetTipValue(value);
    } else if (name == QLatin1String("tipvaluecolor") || name == QLatin1String("nativebkcolor") ||
               name == QLatin1String("passwordchar")) {
        // Accepted; Qt draws the placeholder and the password bullets.
    } else if (name == QLatin1String("normalimage")) {
        normalImage_ = value;
    } else if (name == QLatin1String("hotimage")) {
        hotImage_ = value;
    } else if (name == QLatin1String("focusedimage")) {
        focusedImage_ = value;
    } else if (name == QLatin1String("disabledimage")) {
        disabledImage_ = value;
    } else if (name == QLatin1String("text")) {
        SetText(value);
    } else {
        // Other names go to the label. Font, text colour and text padding affect the inner
        // widget's look, so SetPos(geometry()) applies them at once instead of at the next layout.
        const bool known = CLabelUI::SetAttribute(name, value);
        if (name == QLatin1String("font") || name == QLatin1String("textcolor") ||
            name == QLatin1String("textpadding"))
            SetPos(geometry());
        return known;
    }
    return true;
}

QString CEditUI::GetText() const { return edit_->text(); }

void CEditUI::SetText(const QString& text) {
    // Programmatic text obeys the same limits as typing.
    QString t = text;
    // The validator does not check setText, so digits are filtered here: "12a3" becomes "123".
    // With maxchar 4, "123456" is then cut to "1234".
    if (numberOnly_) {
        QString digits;
        for (QChar c : t)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        t = digits;
    }
    t = t.left(edit_->maxLength());
    edit_->setText(t);
    // The label keeps its own copy, but GetText reads the line edit, so typed text is what callers
    // see.
    CLabelUI::SetText(t);
}

void CEditUI::SetEnabled(bool enabled) {
    CLabelUI::SetEnabled(enabled);
    edit_->setEnabled(enabled);
}

void CEditUI::SetMaxChar(int max) {
    edit_->setMaxLength(max);
    if (edit_->text().size() > max) edit_->setText(edit_->text().left(max));
}

int CEditUI::GetMaxChar() const { return edit_->maxLength(); }

void CEditUI::SetNumberOnly(bool on) {
    numberOnly_ = on;
    if (on) {
        // The validator is parented to edit_ and blocks typed non-digits; turning the mode off
        // only removes it from the line edit.
        edit_->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit_));
    } else {
        edit_->setValidator(nullptr);
    }
}

void CEditUI::SetReadOnly(bool on) { edit_->setReadOnly(on); }

void CEditUI::SetPasswordMode(bool on) {
    edit_->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void CEditUI::SetTipValue(const QString& tip) { edit_->setPlaceholderText(tip); }

void CEditUI::SetPos(const QRect& rc) {
    CLabelUI::SetPos(rc);
    // Restyled on every placement, so a changed font or a state-dependent text colour reaches the
    // line edit.
    StyleInner(edit_, TextFont(), CurrentTextColor());
    const QMargins pad(CDPI::Scale(4), 0, CDPI::Scale(4), 0);
    // The line edit is inset by a fixed 4 units on each side, whatever textpadding says.
    edit_->setGeometry(rect().marginsRemoved(pad));
    UpdateCutTextTip();
}

int CEditUI::TextRoomWidth() const {
    // The line edit keeps a small margin of its own on either side.
    constexpr int kLineEditMargin = 2;
    // For example, a line edit 100 pixels wide leaves 96 for text.
    return edit_->width() - 2 * kLineEditMargin;
}

void CEditUI::PaintStatusImage(QPainter& painter) {
    // Priority is disabled, then focused, then hot; a state whose picture is empty falls back to
    // the normal picture.
    const QString* pick = &normalImage_;
    if (!IsEnabled() && !disabledImage_.isEmpty())
        pick = &disabledImage_;
    else if (IsFocused() && !focusedImage_.isEmpty())
        pick = &focusedImage_;
    else if (IsHot() && !hotImage_.isEmpty())
        pick = &hotImage_;
    if (!pick->isEmpty()) DrawImage(painter, *pick);
}

CComboUI::CComboUI() : combo_(new QComboBox(this)) {
    combo_->setView(new QListView(combo_));
    // A wheel passing over the box must not take the focus (and the choice) with it.
    combo_->setFocusPolicy(Qt::StrongFocus);
    // The relay is parented to the control and so lives as long as it.
    combo_->installEventFilter(new WheelRelay(this));
    setFocusProxy(combo_);
    setFocusPolicy(Qt::StrongFocus);
    relay_ = new FocusRelay(this, this);
    combo_->installEventFilter(relay_);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // lastSel_ keeps the previous index for lParam: moving from 0 to 2 sends wParam 2 and
        // lParam 0. It is updated even while silent_ is set.
        const int old = lastSel_;
        lastSel_ = index;
        if (!silent_) SendNotify(QStringLiteral("itemselect"), static_cast<WPARAM>(index), old);
    });
}

CComboUI::~CComboUI() {
    combo_->removeEventFilter(relay_);
    combo_->disconnect(this);
}

bool CComboUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("dropboxsize")) {
        QSize s;
        // A bad value is reported but still counts as understood; a zero or negative part of "w,h"
        // leaves that dimension as it is.
        if (!attr::ParseSize(value, &s)) {
            attr::Warn(QStringLiteral("Combo: bad dropboxsize \"%1\"").arg(value));
            return true;
        }
        if (s.width() > 0) combo_->view()->setMinimumWidth(CDPI::Scale(s.width()));
        if (s.height() > 0) combo_->view()->setMaximumHeight(CDPI::Scale(s.height()));
    } else if (name == QLatin1String("normalimage")) {
        normalImage_ = value;
    } else if (name == QLatin1String("hotimage")) {
        hotImage_ = value;
    } else if (name == QLatin1String("pushedimage") || name == QLatin1String("pushimage")) {
        pushedImage_ = value;
    } else if (name == QLatin1String("disabledimage")) {
        disabledImage_ = value;
    } else if (name == QLatin1String("itemtextpadding") || name == QLatin1String("itemfont") ||
               name == QLatin1String("itemtextcolor") || name == QLatin1String("vscrollbar") ||
               name == QLatin1String("dropbox") || name == QLatin1String("itemalign")) {
        // Accepted; the drop-down list is drawn by Qt.
    } else {
        return CLabelUI::SetAttribute(name, value);
    }
    return true;
}

void CComboUI::AddItem(const QString& text) {
    // Adding the first item makes Qt select index 0 and emit currentIndexChanged; silent_ keeps
    // that from notifying.
    silent_ = true;
    combo_->addItem(text);
    lastSel_ = combo_->currentIndex();
    silent_ = false;
}

int CComboUI::GetCount() const { return combo_->count(); }

QString CComboUI::GetItemText(int index) const { return combo_->itemText(index); }

int CComboUI::GetCurSel() const { return combo_->currentIndex(); }

bool CComboUI::SelectItem(int index, bool notify) {
    // An out-of-range index changes nothing. Re-selecting the current index emits no signal, so it
    // sends no notification either way.
    if (index < 0 || index >= combo_->count()) return false;
    silent_ = !notify;
    combo_->setCurrentIndex(index);
    silent_ = false;
    lastSel_ = index;
    return true;
}

QString CComboUI::GetText() const { return combo_->currentText(); }

void CComboUI::SetEnabled(bool enabled) {
    CLabelUI::SetEnabled(enabled);
    combo_->setEnabled(enabled);
}

void CComboUI::SetPos(const QRect& rc) {
    CLabelUI::SetPos(rc);
    StyleInner(combo_, TextFont(), CurrentTextColor());
    // The platform style paints a light button face that drowns the skin's
    // colours on a dark window: draw the face flat, in the control's colours,
    // and let the skin's pictures (drawn beneath) show through.
    const QColor text = CurrentTextColor();
    // A fully transparent border colour falls back to a fixed grey.
    const QColor border = GetBorderColor().alpha() ? GetBorderColor() : QColor(0x4a, 0x55, 0x60);
    const QString sheet =
        QStringLiteral(
            "QComboBox{background:transparent;color:%1;border:1px solid %2;border-radius:%3px;"
            "padding:0 %4px;}"
            "QComboBox::drop-down{border:none;width:%5px;}"
            "QComboBox QAbstractItemView{background:#2b323a;color:%1;border:1px solid %2;"
            "selection-background-color:#1BB46C;selection-color:#ffffff;outline:0;}")
            .arg(text.name(QColor::HexArgb), border.name(QColor::HexArgb))
            .arg(CDPI::Scale(2))
            .arg(CDPI::Scale(4))
            .arg(CDPI::Scale(16));
    // The sheet is only set when it changed, since every SetPos rebuilds it and setting it again
    // restyles the widget.
    if (combo_->styleSheet() != sheet) combo_->setStyleSheet(sheet);
    combo_->setGeometry(rect());
}

void CComboUI::PaintStatusImage(QPainter& painter) {
    // Priority is disabled, then hot; each falls back to the normal picture when its own is empty.
    const QString* pick = &normalImage_;
    if (!IsEnabled() && !disabledImage_.isEmpty())
        pick = &disabledImage_;
    else if (IsHot() && !hotImage_.isEmpty())
        pick = &hotImage_;
    if (!pick->isEmpty()) DrawImage(painter, *pick);
}

}  // namespace kiv
