#pragma once
// Input controls: a one-line edit and a drop-down combo box, both hosting the
// Qt input widget inside the skin's drawing.

#include "ui/engine/label.h"

#include <QStringList>

class QLineEdit;
class QComboBox;

namespace kiv {

class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;
    QString GetClass() const override { return QStringLiteral("Edit"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    QString GetText() const override;
    void SetText(const QString& text) override;
    void SetEnabled(bool enabled = true) override;
    void SetMaxChar(int max);  // default 255
    int GetMaxChar() const;
    void SetNumberOnly(bool on);  // digits only
    bool IsNumberOnly() const { return numberOnly_; }
    void SetReadOnly(bool on);
    void SetPasswordMode(bool on);
    void SetTipValue(const QString& tip);
    QLineEdit* lineEdit() const { return edit_; }

protected:
    void SetPos(const QRect& rc) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter&) override {}  // the line edit draws the text
    int TextRoomWidth() const override;

private:
    QLineEdit* edit_;
    QObject* relay_;
    bool numberOnly_ = false;
    QString normalImage_, hotImage_, focusedImage_, disabledImage_;
};

class CComboUI : public CLabelUI {
public:
    CComboUI();
    ~CComboUI() override;
    QString GetClass() const override { return QStringLiteral("Combo"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    void AddItem(const QString& text);
    int GetCount() const;
    QString GetItemText(int index) const;
    int GetCurSel() const;
    // Sends "itemselect" (wParam new index, lParam old) when the selection changes.
    bool SelectItem(int index, bool notify = true);
    QString GetText() const override;
    void SetEnabled(bool enabled = true) override;
    QComboBox* comboBox() const { return combo_; }

protected:
    void SetPos(const QRect& rc) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter&) override {}

private:
    QComboBox* combo_;
    QObject* relay_;
    int lastSel_ = -1;
    bool silent_ = false;
    QString normalImage_, hotImage_, pushedImage_, disabledImage_;
};

}  // namespace kiv
