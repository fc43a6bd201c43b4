#include "ui/engine/container.h"

#include "ui/engine/attributes.h"
#include "ui/engine/dpi.h"
#include "ui/engine/paint_manager.h"
#include "ui/engine/scroll_bar.h"

#include <QPointer>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace kiv {

namespace {
constexpr int kWheelStep = 40;  // 100 % pixels per wheel notch
constexpr int kSlideMs = 200;   // sliding tab pages
}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() = default;

bool CContainerUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("inset")) {
        QMargins m;
        if (!attr::ParseMargins(value, &m))
            attr::Warn(QStringLiteral("bad inset \"%1\"").arg(value));
        else
            SetInset(m);
    } else if (name == QLatin1String("childpadding")) {
        int v = 0;
        if (!attr::ParseInt(value, &v))
            attr::Warn(QStringLiteral("bad childpadding \"%1\"").arg(value));
        else
            SetChildPadding(v);
    } else if (name == QLatin1String("childalign")) {
        SetChildAlign(value == QLatin1String("center")  ? Qt::AlignHCenter
                      : value == QLatin1String("right") ? Qt::AlignRight
                                                        : Qt::AlignLeft);
    } else if (name == QLatin1String("childvalign")) {
        SetChildVAlign(value == QLatin1String("vcenter")  ? Qt::AlignVCenter
                       : value == QLatin1String("bottom") ? Qt::AlignBottom
                                                          : Qt::AlignTop);
    } else if (name == QLatin1String("vscrollbar")) {
        EnableScrollBar(attr::IsTrue(value));
    } else if (name == QLatin1String("hscrollbar") || name == QLatin1String("vscrollbarstyle") ||
               name == QLatin1String("hscrollbarstyle") ||
               name == QLatin1String("scrollstepsize")) {
        // Accepted; rows never scroll sideways here.
    } else {
        return CControlUI::SetAttribute(name, value);
    }
    return true;
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    auto it = std::find(items_.begin(), items_.end(), control);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
    if (!control || control == this || GetItemIndex(control) >= 0) return false;
    if (control->isAncestorOf(this)) return false;
    if (CControlUI* old = control->GetParent()) {
        if (CContainerUI* c = old->AsContainer()) {
            auto it = std::find(c->items_.begin(), c->items_.end(), control);
            if (it != c->items_.end()) c->items_.erase(it);
        }
    }
    index = std::clamp(index, 0, GetCount());
    items_.insert(items_.begin() + index, control);
    control->SetManager(GetManager(), this);
    if (control->IsFloat()) control->raise();
    if (vscroll_) vscroll_->raise();
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control) {
    const int index = GetItemIndex(control);
    if (index < 0) return false;
    return RemoveAt(index);
}

bool CContainerUI::RemoveAt(int index) {
    CControlUI* c = GetItemAt(index);
    if (!c) return false;
    items_.erase(items_.begin() + index);
    // Out of every lookup at once; deleted later because the control may be
    // the one whose click led here.
    c->SetManager(nullptr, nullptr);
    c->hide();
    c->deleteLater();
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> items;
    items.swap(items_);
    for (CControlUI* c : items) {
        c->SetManager(nullptr, nullptr);
        c->hide();
        c->deleteLater();
    }
    scrollY_ = 0;
    NeedUpdate();
}

void CContainerUI::SetInset(const QMargins& inset) {
    inset_ = inset;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
    childPadding_ = padding;
    NeedUpdate();
}

void CContainerUI::EnableScrollBar(bool vertical) {
    if (vertical && !vscroll_) {
        vscroll_ = new CScrollBarUI(this);
        vscroll_->hide();
        vscroll_->SetScrollCallback([this](int y) { SetScrollPos(y); });
    } else if (!vertical && vscroll_) {
        delete vscroll_;
        vscroll_ = nullptr;
        scrollY_ = 0;
    }
    NeedUpdate();
}

void CContainerUI::SetScrollPos(int y) {
    y = std::clamp(y, 0, scrollRange_);
    if (y == scrollY_) return;
    scrollY_ = y;
    if (vscroll_) vscroll_->SetValue(y);
    NeedUpdate();
}

void CContainerUI::UpdateScrollBar(int contentHeight, int viewHeight) {
    if (!vscroll_) return;
    scrollRange_ = std::max(0, contentHeight - viewHeight);
    if (scrollY_ > scrollRange_) scrollY_ = scrollRange_;
    const bool show = scrollRange_ > 0;
    const int w = CDPI::Scale(CScrollBarUI::kWidth);
    vscroll_->setGeometry(width() - w, 0, w, height());
    vscroll_->SetRange(scrollRange_);
    vscroll_->SetPageStep(viewHeight);
    vscroll_->SetValue(scrollY_);
    // Whether it is meant to show: a window not shown yet shows nothing.
    if (vscroll_->isHidden() == show) vscroll_->setVisible(show);
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    CControlUI::SetManager(manager, parent);
    for (CControlUI* c : items_) c->SetManager(manager, this);
}

CControlUI* CContainerUI::FindSubControl(const QString& name) {
    if (GetName() == name) return this;
    for (CControlUI* c : items_)
        if (CControlUI* found = c->FindSubControl(name)) return found;
    return nullptr;
}

void CContainerUI::SetPos(const QRect& rc) {
    CControlUI::SetPos(rc);
    // Hidden widgets get their resize event only when shown: lay out now.
    NeedUpdate();
}

void CContainerUI::NeedUpdate() {
    if (laying_ || width() <= 0 || height() <= 0) return;
    laying_ = true;
    LayoutChildren(InnerRect());
    laying_ = false;
    update();
}

void CContainerUI::resizeEvent(QResizeEvent* event) {
    CControlUI::resizeEvent(event);
    NeedUpdate();
}

void CContainerUI::wheelEvent(QWheelEvent* event) {
    if (!vscroll_ || scrollRange_ <= 0) {
        event->ignore();
        return;
    }
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ %= QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) SetScrollPos(scrollY_ - notches * WheelStep());
    event->accept();
}

int CContainerUI::WheelStep() const { return CDPI::Scale(kWheelStep); }

QRect CContainerUI::InnerRect() const {
    QRect rc = rect().marginsRemoved(CDPI::Scale(inset_));
    if (vscroll_ && !vscroll_->isHidden())
        rc.setRight(rc.right() - CDPI::Scale(CScrollBarUI::kWidth));
    return rc;
}

int CContainerUI::ClampW(CControlUI* c, int w) {
    return std::clamp(w, CDPI::Scale(c->GetMinWidth()),
                      std::max(CDPI::Scale(c->GetMinWidth()), CDPI::Scale(c->GetMaxWidth())));
}

int CContainerUI::ClampH(CControlUI* c, int h) {
    return std::clamp(h, CDPI::Scale(c->GetMinHeight()),
                      std::max(CDPI::Scale(c->GetMinHeight()), CDPI::Scale(c->GetMaxHeight())));
}

void CContainerUI::PlaceFloat(CControlUI* child, const QRect&) {
    // Floats are placed against the whole container: no inset, no padding.
    const QRect p = child->GetFixedXY();
    const FloatPercent f = child->GetFloatPercent();
    const int l = CDPI::Scale(p.left()), t = CDPI::Scale(p.top());
    const int w = CDPI::Scale(p.width()), h = CDPI::Scale(p.height());
    const int W = width(), H = height();
    const int left = qRound(W * f.left) + l;
    const int top = qRound(H * f.top) + t;
    const int right = qRound(W * f.right) + l + w;
    const int bottom = qRound(H * f.bottom) + t + h;
    child->SetPos(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

void CContainerUI::LayoutChildren(const QRect& rc) {
    for (CControlUI* c : items_) {
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            PlaceFloat(c, rc);
            continue;
        }
        QRect r = rc.marginsRemoved(CDPI::Scale(c->GetPadding()));
        if (c->GetFixedWidth() > 0)
            r.setWidth(std::min(r.width(), CDPI::Scale(c->GetFixedWidth())));
        if (c->GetFixedHeight() > 0)
            r.setHeight(std::min(r.height(), CDPI::Scale(c->GetFixedHeight())));
        c->SetPos(r);
    }
}

bool CTabLayoutUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("selectedid")) {
        int v = 0;
        if (!attr::ParseInt(value, &v)) {
            attr::Warn(QStringLiteral("bad selectedid \"%1\"").arg(value));
            return true;
        }
        initialSel_ = v;
        if (v >= 0 && v < GetCount()) ShowOnly(v);
        return true;
    }
    return CContainerUI::SetAttribute(name, value);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) return false;
    const int at = GetItemIndex(control);
    if (curSel_ < 0 && at == initialSel_) {
        ShowOnly(at);
    } else {
        if (curSel_ >= at && curSel_ >= 0 && GetItemAt(curSel_ + 1)) ++curSel_;
        if (at != curSel_) control->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
    const int at = GetItemIndex(control);
    if (at < 0) return false;
    CContainerUI::RemoveAt(at);
    if (at == curSel_) {
        curSel_ = -1;
        if (GetCount() > 0) ShowOnly(std::min(at, GetCount() - 1));
    } else if (at < curSel_) {
        --curSel_;
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    curSel_ = -1;
    CContainerUI::RemoveAll();
}

void CTabLayoutUI::ShowOnly(int index) {
    curSel_ = index;
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
    NeedUpdate();
}

bool CTabLayoutUI::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) return false;
    if (index == curSel_) return true;
    const int old = curSel_;
    ShowOnly(index);
    SendNotify(QStringLiteral("tabselect"), static_cast<WPARAM>(index), old);
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* page) { return SelectItem(GetItemIndex(page)); }

CAnimationTabLayoutUI::CAnimationTabLayoutUI() : anim_(new QVariantAnimation(this)) {
    anim_->setDuration(kSlideMs);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        offset_ = v.toInt();
        NeedUpdate();
    });
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        offset_ = 0;
        ShowOnly(curSel_);
    });
}

CAnimationTabLayoutUI::~CAnimationTabLayoutUI() { anim_->stop(); }

bool CAnimationTabLayoutUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("animation_direction")) {
        vertical_ = value == QLatin1String("vertical");
        return true;
    }
    return CTabLayoutUI::SetAttribute(name, value);
}

bool CAnimationTabLayoutUI::IsAnimating() const {
    return anim_->state() == QAbstractAnimation::Running;
}

bool CAnimationTabLayoutUI::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) return false;
    if (index == curSel_) return true;
    const int old = curSel_;
    anim_->stop();
    if (!isVisible() || old < 0) {
        offset_ = 0;
        ShowOnly(index);
    } else {
        // Both pages show while the new one slides in from the far side.
        curSel_ = index;
        for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index || i == old);
        const int span = vertical_ ? height() : width();
        anim_->setStartValue(span);
        anim_->setEndValue(0);
        anim_->start();
    }
    SendNotify(QStringLiteral("tabselect"), static_cast<WPARAM>(index), old);
    return true;
}

bool CAnimationTabLayoutUI::SelectItemAtOnce(int index) {
    if (index < 0 || index >= GetCount()) return false;
    anim_->stop();
    offset_ = 0;
    const int old = curSel_;
    ShowOnly(index);
    if (old != index) SendNotify(QStringLiteral("tabselect"), static_cast<WPARAM>(index), old);
    return true;
}

void CAnimationTabLayoutUI::LayoutChildren(const QRect& rc) {
    CTabLayoutUI::LayoutChildren(rc);
    if (offset_ == 0) return;
    const int span = vertical_ ? rc.height() : rc.width();
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible() || c->IsFloat()) continue;
        const int shift = i == curSel_ ? offset_ : offset_ - span;
        c->SetPos(vertical_ ? c->geometry().translated(0, shift)
                            : c->geometry().translated(shift, 0));
    }
}

}  // namespace kiv
