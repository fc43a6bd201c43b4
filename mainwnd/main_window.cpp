#include "mainwnd/main_window.h"

#include "base/oem_config.h"
#include "mainwnd/main_dlg.h"

namespace kiv {

QWidget* CreateMainWindow() {
    auto* dlg = new CMainDlg;
    QWidget* widget = dlg->Create(nullptr, COemConfig::Instance().ProductTitle());
    if (!widget) delete dlg;
    return widget;
}

void DestroyMainWindow() {
    if (CMainDlg* dlg = CMainDlg::Instance()) dlg->DestroyWindow();
}

void AddFilesToMainWindow(const QStringList& files) {
    if (CMainDlg* dlg = CMainDlg::Instance()) dlg->AddVideos(files);
}

}  // namespace kiv
