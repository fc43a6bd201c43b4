#include "ui/engine/list.h"

#include "ui/engine/attributes.h"
#include "ui/engine/dpi.h"

#include <QPainter>

#include <algorithm>

namespace kiv {

CListUI::CListUI() { EnableScrollBar(true); }

bool CListUI::SetAttribute(const QString& name, const QString& value) {
    auto color = [&](QColor* target) {
        if (!attr::ParseColor(value, target))
            attr::Warn(QStringLiteral("List: bad colour %1=\"%2\"").arg(name, value));
        return true;
    };
    if (name == QLatin1String("header")) return true;  // rows only; never a header
    if (name == QLatin1String("itembkcolor")) return color(&itemBkColor_);
    if (name == QLatin1String("itemselectedbkcolor")) return color(&selectedItemBkColor_);
    if (name == QLatin1String("itemhotbkcolor")) return color(&hotItemBkColor_);
    if (name == QLatin1String("itemtextcolor") || name == QLatin1String("itemselectedtextcolor") ||
        name == QLatin1String("itemhottextcolor") || name == QLatin1String("itemfont") ||
        name == QLatin1String("itemalign") || name == QLatin1String("itemshowhtml") ||
        name == QLatin1String("itemlinecolor") || name == QLatin1String("itemendellipsis"))
        return true;  // rows draw their own controls
    return CVerticalLayoutUI::SetAttribute(name, value);
}

bool CListUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CListUI::AddAt(CControlUI* control, int index) {
    const int before = GetCount();
    if (!CVerticalLayoutUI::AddAt(control, index)) return false;
    const int at = GetItemIndex(control);
    if (curSel_ >= at && before > 0) ++curSel_;
    return true;
}

bool CListUI::Remove(CControlUI* control) {
    const int at = GetItemIndex(control);
    if (at < 0) return false;
    if (at == curSel_)
        curSel_ = -1;
    else if (at < curSel_)
        --curSel_;
    return CVerticalLayoutUI::RemoveAt(at);
}

void CListUI::RemoveAll() {
    curSel_ = -1;
    CVerticalLayoutUI::RemoveAll();
}

bool CListUI::SelectItem(int index, bool notify) {
    if (index < -1 || index >= GetCount()) return false;
    if (index == curSel_) return true;
    const int old = curSel_;
    curSel_ = index;
    for (int i = 0; i < GetCount(); ++i) {
        if (auto* row = dynamic_cast<CListContainerElementUI*>(GetItemAt(i)))
            row->SetSelectedState(i == index);
    }
    if (index >= 0) EnsureVisible(index);
    if (notify) SendNotify(QStringLiteral("itemselect"), static_cast<WPARAM>(index), old);
    return true;
}

void CListUI::EnsureVisible(int index) {
    CControlUI* row = GetItemAt(index);
    if (!row) return;
    const QRect view = InnerRect();
    const QRect r = row->geometry();
    if (r.top() < view.top())
        SetScrollPos(GetScrollPos() - (view.top() - r.top()));
    else if (r.bottom() > view.bottom())
        SetScrollPos(GetScrollPos() + (r.bottom() - view.bottom()));
}

int CListUI::WheelStep() const {
    const CControlUI* first = nullptr;
    for (const CControlUI* row : items_) {
        if (!row->IsVisible() || row->IsFloat()) continue;
        if (first) return std::max(1, row->y() - first->y());
        first = row;
    }
    // A single row: its height with the gaps around it.
    if (first)
        return first->height() + CDPI::Scale(first->GetPadding().top()) +
               CDPI::Scale(first->GetPadding().bottom()) + CDPI::Scale(childPadding_);
    return CVerticalLayoutUI::WheelStep();
}

bool CListContainerElementUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("selected")) {
        const bool on = attr::IsTrue(value);
        SetSelectedState(on);
        if (on) {
            if (CListUI* list = GetOwnerList()) list->SelectItem(list->GetItemIndex(this), false);
        }
        return true;
    }
    return CHorizontalLayoutUI::SetAttribute(name, value);
}

void CListContainerElementUI::SetSelectedState(bool selected) {
    selected_ = selected;
    update();
}

CListUI* CListContainerElementUI::GetOwnerList() const {
    return dynamic_cast<CListUI*>(GetParent());
}

void CListContainerElementUI::OnClick() {
    if (CListUI* list = GetOwnerList())
        list->SelectItem(list->GetItemIndex(this));
    else
        SendNotify(QStringLiteral("click"));
}

void CListContainerElementUI::PaintBkColor(QPainter& painter) {
    if (CListUI* list = GetOwnerList()) {
        QColor c;
        if (selected_)
            c = list->GetSelectedItemBkColor();
        else if (IsHot())
            c = list->GetHotItemBkColor();
        if (!c.isValid() || c.alpha() == 0) c = list->GetItemBkColor();
        if (c.isValid() && c.alpha() > 0) painter.fillRect(rect(), c);
    }
    CHorizontalLayoutUI::PaintBkColor(painter);
}

}  // namespace kiv
