#include "ui/about_dlg.h"

#include "base/oem_config.h"
#include "base/value_store.h"
#include "ui/base_frame.h"
#include "ui/shell_open.h"

namespace kiv {

QString CAboutDlg::GetWindowClassName() const { return kDialogWindowClass; }

void CAboutDlg::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String("windowinit")) {
        if (CControlUI* label = FindControl(QStringLiteral("label_version")))
            label->SetText(InstalledVersion());
        return;
    }
    if (msg.sType == QLatin1String("click")) {
        const QString name = msg.senderName();
        if (name == QLatin1String("btnClose"))
            Close(1);
        else if (name == QLatin1String("btn_openurl"))
            OpenDocument(msg.pSender->GetText());
        return;
    }
    WindowImplBase::Notify(msg);
}

LRESULT CAboutDlg::OnClose(unsigned, WPARAM, LPARAM, bool& bHandled) {
    // Gone at once; OnFinalMessage frees the object.
    bHandled = true;
    DestroyWindow();
    return 0;
}

int CAboutDlg::Run(QWidget* owner) {
    auto* dlg = new CAboutDlg;
    // The window list and the task bar name the dialog by the product.
    if (!dlg->Create(owner, COemConfig::Instance().ProductTitle(), 0x100, WS_EX_WINDOWEDGE)) {
        delete dlg;
        return -1;
    }
    dlg->CenterWindow();
    return dlg->ShowModal();
}

}  // namespace kiv
