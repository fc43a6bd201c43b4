#include "ui/engine/control.h"

#include "ui/engine/attributes.h"
#include "ui/engine/container.h"
#include "ui/engine/dpi.h"
#include "ui/engine/image.h"
#include "ui/engine/paint_manager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kiv {

QString TNotifyUI::senderName() const { return pSender ? pSender->GetName() : QString(); }

CControlUI::CControlUI() : QWidget(nullptr) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, false);
}

CControlUI::~CControlUI() = default;

QString CControlUI::GetClass() const { return QStringLiteral("Control"); }

void CControlUI::SetText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    update();
}

void CControlUI::ApplyVisibility() {
    // An unparented control must not turn into a window of its own.
    if (!parentWidget()) {
        if (!visible_) QWidget::hide();
        return;
    }
    QWidget::setVisible(visible_);
}

void CControlUI::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    ApplyVisibility();
    NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enabled) {
    enabled_ = enabled;
    setEnabled(enabled);
    if (!enabled) {
        hot_ = false;
        pushed_ = false;
    }
    update();
}

void CControlUI::SetFocus() { setFocus(Qt::OtherFocusReason); }

bool CControlUI::IsFocused() const {
    // The window's focus control, whether or not the window is active now.
    const QWidget* f = window()->focusWidget();
    return f && (f == this || f == focusProxy());
}

void CControlUI::SetMouseEnabled(bool enabled) {
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void CControlUI::SetKeyboardEnabled(bool enabled) {
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
}

QRect CControlUI::GetPos() const {
    const QWidget* root = manager_ ? manager_->GetRoot() : nullptr;
    if (root == this) return QRect(QPoint(0, 0), size());
    if (root && root->isAncestorOf(this)) return QRect(mapTo(root, QPoint(0, 0)), size());
    return QRect(mapTo(window(), QPoint(0, 0)), size());
}

void CControlUI::SetFixedWidth(int cx) {
    fixedW_ = qMax(0, cx);
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
    fixedH_ = qMax(0, cy);
    NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
    minW_ = qMax(0, cx);
    NeedParentUpdate();
}
void CControlUI::SetMaxWidth(int cx) {
    maxW_ = qMax(0, cx);
    NeedParentUpdate();
}
void CControlUI::SetMinHeight(int cy) {
    minH_ = qMax(0, cy);
    NeedParentUpdate();
}
void CControlUI::SetMaxHeight(int cy) {
    maxH_ = qMax(0, cy);
    NeedParentUpdate();
}

void CControlUI::SetPadding(const QMargins& padding) {
    padding_ = padding;
    NeedParentUpdate();
}

void CControlUI::SetFloat(bool isFloat) {
    float_ = isFloat;
    NeedParentUpdate();
}

void CControlUI::SetFixedPos(const QRect& pos) {
    fixedPos_ = pos;
    fixedW_ = qMax(0, pos.width());
    fixedH_ = qMax(0, pos.height());
    NeedParentUpdate();
}

void CControlUI::SetBkColor(const QColor& color) {
    bkColor_ = color;
    update();
}

void CControlUI::SetBkImage(const QString& description) {
    bkImage_ = description;
    update();
}

void CControlUI::SetBorderColor(const QColor& color) {
    borderColor_ = color;
    update();
}

void CControlUI::SetBorderSize(int size) {
    borderSize_ = qMax(0, size);
    update();
}

bool CControlUI::SetAttribute(const QString& name, const QString& value) {
    auto bad = [&] {
        attr::Warn(
            QStringLiteral("%1 \"%2\": bad value %3=\"%4\"").arg(GetClass(), name_, name, value));
        return true;
    };
    if (name == QLatin1String("name")) {
        SetName(value);
    } else if (name == QLatin1String("text")) {
        SetText(value);
    } else if (name == QLatin1String("tooltip")) {
        SetToolTip(value);
    } else if (name == QLatin1String("userdata")) {
        SetUserData(value);
    } else if (name == QLatin1String("pos")) {
        attr::Edges e;
        if (!attr::ParseEdges(value, &e)) return bad();
        SetFixedPos(QRect(e.l, e.t, e.r - e.l, e.b - e.t));
    } else if (name == QLatin1String("float")) {
        if (value.contains(QLatin1Char(','))) {
            const QStringList parts = value.split(QLatin1Char(','));
            double v[4] = {0, 0, 0, 0};
            bool ok = parts.size() == 4;
            for (int i = 0; ok && i < 4; ++i) {
                v[i] = parts[i].trimmed().toDouble(&ok);
                if (ok && (v[i] < -100.0 || v[i] > 100.0)) ok = false;
            }
            if (!ok) return bad();
            floatPercent_ = FloatPercent{v[0], v[1], v[2], v[3]};
            SetFloat(true);
        } else {
            SetFloat(attr::IsTrue(value));
        }
    } else if (name == QLatin1String("width") || name == QLatin1String("height") ||
               name == QLatin1String("minwidth") || name == QLatin1String("maxwidth") ||
               name == QLatin1String("minheight") || name == QLatin1String("maxheight") ||
               name == QLatin1String("bordersize")) {
        int v = 0;
        if (!attr::ParseInt(value, &v)) return bad();
        if (name == QLatin1String("width"))
            SetFixedWidth(v);
        else if (name == QLatin1String("height"))
            SetFixedHeight(v);
        else if (name == QLatin1String("minwidth"))
            SetMinWidth(v);
        else if (name == QLatin1String("maxwidth"))
            SetMaxWidth(v == 0 ? 9999 : v);
        else if (name == QLatin1String("minheight"))
            SetMinHeight(v);
        else if (name == QLatin1String("maxheight"))
            SetMaxHeight(v == 0 ? 9999 : v);
        else
            SetBorderSize(v);
    } else if (name == QLatin1String("padding")) {
        QMargins m;
        if (!attr::ParseMargins(value, &m)) return bad();
        SetPadding(m);
    } else if (name == QLatin1String("bkcolor")) {
        QColor c;
        if (!attr::ParseColor(value, &c)) return bad();
        SetBkColor(c);
    } else if (name == QLatin1String("bkimage")) {
        SetBkImage(value);
    } else if (name == QLatin1String("bordercolor")) {
        QColor c;
        if (!attr::ParseColor(value, &c)) return bad();
        SetBorderColor(c);
    } else if (name == QLatin1String("borderround")) {
        QSize s;
        if (!attr::ParseSize(value, &s)) return bad();
        borderRound_ = qMax(0, s.width());
        update();
    } else if (name == QLatin1String("visible")) {
        SetVisible(attr::IsTrue(value));
    } else if (name == QLatin1String("enabled")) {
        SetEnabled(attr::IsTrue(value));
    } else if (name == QLatin1String("mouse")) {
        SetMouseEnabled(attr::IsTrue(value));
    } else if (name == QLatin1String("keyboard")) {
        SetKeyboardEnabled(attr::IsTrue(value));
    } else {
        attr::Warn(QStringLiteral("%1 \"%2\": unknown attribute %3").arg(GetClass(), name_, name));
        return false;
    }
    return true;
}

void CControlUI::ApplyAttributeList(const QString& list) {
    bool ok = true;
    for (const auto& [key, value] : attr::ParseList(list, &ok)) SetAttribute(key, value);
    if (!ok) attr::Warn(QStringLiteral("attribute list is malformed: %1").arg(list));
}

CControlUI* CControlUI::GetParent() const { return dynamic_cast<CControlUI*>(parentWidget()); }

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    manager_ = manager;
    if (parent && parentWidget() != parent) {
        setParent(parent);
        ApplyVisibility();
    }
}

CControlUI* CControlUI::FindSubControl(const QString& name) {
    return name_ == name ? this : nullptr;
}

void CControlUI::SetPos(const QRect& rc) {
    if (geometry() != rc) setGeometry(rc);
}

void CControlUI::NeedParentUpdate() {
    if (CControlUI* p = GetParent()) {
        if (CContainerUI* c = p->AsContainer()) {
            c->NeedUpdate();
            return;
        }
    }
    if (CContainerUI* self = AsContainer()) self->NeedUpdate();
    update();
}

void CControlUI::SendNotify(const QString& type, WPARAM wParam, LPARAM lParam) {
    if (manager_) manager_->SendNotify(this, type, wParam, lParam);
}

bool CControlUI::DrawImage(QPainter& painter, const QString& description) {
    return DrawImageDescription(painter, rect(), description);
}

void CControlUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBkColor(painter);
    PaintBkImage(painter);
    PaintStatusImage(painter);
    PaintText(painter);
    PaintBorder(painter);
}

void CControlUI::PaintBkColor(QPainter& painter) {
    if (!bkColor_.isValid() || bkColor_.alpha() == 0) return;
    if (borderRound_ > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(bkColor_);
        const qreal r = CDPI::Scale(borderRound_) / 2.0;
        painter.drawRoundedRect(QRectF(rect()), r, r);
        painter.restore();
        return;
    }
    painter.fillRect(rect(), bkColor_);
}

void CControlUI::PaintBkImage(QPainter& painter) {
    if (!bkImage_.isEmpty()) DrawImage(painter, bkImage_);
}

void CControlUI::PaintStatusImage(QPainter&) {}
void CControlUI::PaintText(QPainter&) {}

void CControlUI::PaintBorder(QPainter& painter) {
    if (borderSize_ <= 0 || !borderColor_.isValid() || borderColor_.alpha() == 0) return;
    const int w = CDPI::Scale(borderSize_);
    QPen pen(borderColor_, w);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal half = w / 2.0;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    if (borderRound_ > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = CDPI::Scale(borderRound_) / 2.0;
        painter.drawRoundedRect(r, radius, radius);
    } else {
        painter.drawRect(r);
    }
    painter.restore();
}

void CControlUI::enterEvent(QEnterEvent* event) {
    if (enabled_) {
        hot_ = true;
        update();
    }
    QWidget::enterEvent(event);
}

void CControlUI::SetHot(bool hot) {
    hot = hot && enabled_;
    if (hot_ == hot) return;
    hot_ = hot;
    update();
}

void CControlUI::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    QWidget::leaveEvent(event);
}

void CControlUI::mousePressEvent(QMouseEvent* event) {
    if (!enabled_ || !WantsClick() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pushed_ = true;
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    update();
    event->accept();
}

void CControlUI::mouseReleaseEvent(QMouseEvent* event) {
    if (!pushed_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pushed_ = false;
    update();
    event->accept();
    if (enabled_ && rect().contains(event->position().toPoint())) OnClick();
}

void CControlUI::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    SendNotify(QStringLiteral("killfocus"));
}

}  // namespace kiv
