#pragma once
// A scrolling vertical list of rows. Rows are any controls; a
// ListContainerElement row can be selected and sends "itemselect" through the list.

#include "ui/engine/container.h"

namespace kiv {

class CListUI : public CVerticalLayoutUI {
public:
    CListUI();
    QString GetClass() const override { return QStringLiteral("List"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    int GetCurSel() const { return curSel_; }
    // Marks the row selected (the others not) and sends "itemselect" with
    // wParam the new index and lParam the old one.
    bool SelectItem(int index, bool notify = true);
    bool AddAt(CControlUI* control, int index) override;
    bool Add(CControlUI* control) override;
    bool Remove(CControlUI* control) override;
    void RemoveAll() override;
    void EnsureVisible(int index);

    QColor GetItemBkColor() const { return itemBkColor_; }
    QColor GetSelectedItemBkColor() const { return selectedItemBkColor_; }
    QColor GetHotItemBkColor() const { return hotItemBkColor_; }

protected:
    // A row per notch: the distance from one row's top to the next one's.
    int WheelStep() const override;

private:
    int curSel_ = -1;
    QColor itemBkColor_, selectedItemBkColor_, hotItemBkColor_;
};

class CListContainerElementUI : public CHorizontalLayoutUI {
public:
    QString GetClass() const override { return QStringLiteral("ListContainerElement"); }
    bool SetAttribute(const QString& name, const QString& value) override;
    bool IsSelected() const { return selected_; }
    void SetSelectedState(bool selected);
    CListUI* GetOwnerList() const;

protected:
    bool WantsClick() const override { return true; }
    void OnClick() override;
    void PaintBkColor(QPainter& painter) override;

private:
    bool selected_ = false;
};

}  // namespace kiv
