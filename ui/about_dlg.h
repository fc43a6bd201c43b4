#pragma once
// The about dialog: shows the installed version and opens the site link.
// Created with the dialog pattern (owner, centred, modal); it deletes itself
// when its window is gone, so the owner never frees it.

#include "ui/engine/ui_engine.h"

namespace kiv {

class CAboutDlg : public WindowImplBase {
public:
    CAboutDlg() = default;
    QString GetSkinFile() override { return QStringLiteral("dlg_about.xml"); }
    QString GetWindowClassName() const override;
    void Notify(TNotifyUI& msg) override;

    // Creates, centres over owner and runs the dialog; returns its close code.
    static int Run(QWidget* owner);

protected:
    LRESULT OnClose(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnFinalMessage() override { delete this; }
};

}  // namespace kiv
