#include "ui/engine/label.h"

#include "ui/engine/attributes.h"
#include "ui/engine/dpi.h"
#include "ui/engine/paint_manager.h"

#include <QFontMetrics>
#include <QPainter>

namespace kiv {

bool CLabelUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("align")) {
        Qt::Alignment h = Qt::AlignLeft;
        if (value.contains(QLatin1String("center")))
            h = Qt::AlignHCenter;
        else if (value.contains(QLatin1String("right")))
            h = Qt::AlignRight;
        align_ = (align_ & Qt::AlignVertical_Mask) | h;
        // Some layouts put the vertical part here too.
        if (value.contains(QLatin1String("top")))
            align_ = (align_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        if (value.contains(QLatin1String("bottom")))
            align_ = (align_ & Qt::AlignHorizontal_Mask) | Qt::AlignBottom;
    } else if (name == QLatin1String("valign")) {
        Qt::Alignment v = Qt::AlignVCenter;
        if (value.contains(QLatin1String("top")))
            v = Qt::AlignTop;
        else if (value.contains(QLatin1String("bottom")))
            v = Qt::AlignBottom;
        align_ = (align_ & Qt::AlignHorizontal_Mask) | v;
    } else if (name == QLatin1String("endellipsis")) {
        SetEndEllipsis(attr::IsTrue(value));
    } else if (name == QLatin1String("font")) {
        int id = -1;
        if (!attr::ParseInt(value, &id)) attr::Warn(QStringLiteral("bad font id %1").arg(value));
        SetFont(id);
    } else if (name == QLatin1String("textcolor") || name == QLatin1String("disabledtextcolor")) {
        QColor c;
        if (!attr::ParseColor(value, &c)) {
            attr::Warn(QStringLiteral("bad colour %1=\"%2\"").arg(name, value));
            return true;
        }
        if (name == QLatin1String("textcolor"))
            SetTextColor(c);
        else
            SetDisabledTextColor(c);
    } else if (name == QLatin1String("textpadding")) {
        QMargins m;
        if (!attr::ParseMargins(value, &m)) {
            attr::Warn(QStringLiteral("bad textpadding \"%1\"").arg(value));
            return true;
        }
        SetTextPadding(m);
    } else if (name == QLatin1String("multiline") || name == QLatin1String("wordbreak")) {
        SetMultiLine(attr::IsTrue(value));
    } else if (name == QLatin1String("showhtml") || name == QLatin1String("autocalcwidth")) {
        // Accepted and not needed: text is drawn plain and sizes come from the layout.
    } else {
        return CControlUI::SetAttribute(name, value);
    }
    return true;
}

void CLabelUI::SetTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void CLabelUI::SetFont(int id) {
    fontId_ = id;
    UpdateCutTextTip();
    update();
}

void CLabelUI::SetText(const QString& text) {
    CControlUI::SetText(text);
    UpdateCutTextTip();
}

void CLabelUI::SetPos(const QRect& rc) {
    CControlUI::SetPos(rc);
    UpdateCutTextTip();
}

int CLabelUI::TextRoomWidth() const {
    return width() - CDPI::Scale(textPadding_.left()) - CDPI::Scale(textPadding_.right());
}

void CLabelUI::UpdateCutTextTip() {
    if (!toolTip().isEmpty() && toolTip() != cutTextTip_) return;
    const QString text = GetText();
    QString tip;
    if (!multiLine_ && !text.isEmpty() &&
        QFontMetrics(TextFont()).horizontalAdvance(text) > TextRoomWidth())
        tip = text;
    cutTextTip_ = tip;
    if (toolTip() != tip) setToolTip(tip);
}

QFont CLabelUI::TextFont() const {
    if (CPaintManagerUI* pm = GetManager()) return pm->GetFont(fontId_);
    QFont f = font();
    f.setPixelSize(CDPI::Scale(12));
    return f;
}

QColor CLabelUI::CurrentTextColor() const {
    CPaintManagerUI* pm = GetManager();
    if (!IsEnabled()) {
        if (disabledTextColor_.isValid()) return disabledTextColor_;
        if (pm && pm->GetDefaultDisabledColor().isValid()) return pm->GetDefaultDisabledColor();
        return QColor(0xA7, 0xA6, 0xAA);
    }
    if (textColor_.isValid()) return textColor_;
    if (pm && pm->GetDefaultFontColor().isValid()) return pm->GetDefaultFontColor();
    return QColor(Qt::black);
}

namespace {

// A wrapping text taller than its room loses its end and ends with an
// ellipsis, rather than being clipped in the middle of a line.
QString FitWrapped(const QFontMetrics& fm, const QString& text, const QRect& rc, int flags) {
    constexpr QChar kEllipsis(0x2026);
    const auto fits = [&](const QString& t) {
        return fm.boundingRect(rc, flags, t).height() <= rc.height();
    };
    if (fits(text)) return text;
    qsizetype lo = 0, hi = text.size();  // left(lo) + ellipsis fits, left(hi) + ellipsis not
    while (hi - lo > 1) {
        const qsizetype mid = (lo + hi) / 2;
        (fits(text.left(mid) + kEllipsis) ? lo : hi) = mid;
    }
    if (lo > 0 && text.at(lo - 1).isHighSurrogate()) --lo;
    return text.left(lo) + kEllipsis;
}

}  // namespace

void CLabelUI::PaintText(QPainter& painter) {
    const QString text = GetText();
    if (text.isEmpty()) return;
    const QMargins pad(CDPI::Scale(textPadding_.left()), CDPI::Scale(textPadding_.top()),
                       CDPI::Scale(textPadding_.right()), CDPI::Scale(textPadding_.bottom()));
    const QRect rc = rect().marginsRemoved(pad);
    if (rc.isEmpty()) return;
    painter.save();
    painter.setFont(TextFont());
    painter.setPen(CurrentTextColor());
    int flags = static_cast<int>(align_);
    QString shown = text;
    if (multiLine_) {
        flags |= Qt::TextWordWrap;
        shown = FitWrapped(painter.fontMetrics(), text, rc, flags);
    } else {
        flags |= Qt::TextSingleLine;
        if (endEllipsis_)
            shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, rc.width());
    }
    painter.setClipRect(rc, Qt::IntersectClip);
    painter.drawText(rc, flags, shown);
    painter.restore();
}

CTextUI::CTextUI() {
    SetMultiLine(true);
    SetTextAlign(Qt::AlignLeft | Qt::AlignTop);
}

bool CProgressUI::SetAttribute(const QString& name, const QString& value) {
    int v = 0;
    if (name == QLatin1String("min") || name == QLatin1String("max") ||
        name == QLatin1String("value")) {
        if (!attr::ParseInt(value, &v)) {
            attr::Warn(QStringLiteral("Progress: bad %1=\"%2\"").arg(name, value));
            return true;
        }
        if (name == QLatin1String("min"))
            SetMinValue(v);
        else if (name == QLatin1String("max"))
            SetMaxValue(v);
        else
            SetValue(v);
    } else if (name == QLatin1String("hor")) {
        horizontal_ = attr::IsTrue(value);
    } else if (name == QLatin1String("foreimage")) {
        SetForeImage(value);
    } else {
        return CLabelUI::SetAttribute(name, value);
    }
    return true;
}

void CProgressUI::SetValue(int value) {
    value_ = value;
    update();
}

void CProgressUI::PaintStatusImage(QPainter& painter) {
    if (max_ <= min_ || foreImage_.isEmpty()) return;
    const double part = qBound(0.0, double(value_ - min_) / double(max_ - min_), 1.0);
    QRect rc = rect();
    if (horizontal_)
        rc.setWidth(qRound(rc.width() * part));
    else
        rc.setTop(rc.bottom() + 1 - qRound(rc.height() * part));
    if (rc.isEmpty()) return;
    painter.save();
    painter.setClipRect(rc);
    DrawImage(painter, foreImage_);
    painter.restore();
}

}  // namespace kiv
