#include "mainwnd/main_window_standin.h"

namespace kiv {

QWidget* CreateMainWindow() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("KIVVideoConvertWindowClass"));
    w->setWindowTitle(QString::fromUtf8(kMainWindowCaption));
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->resize(960, 640);
    return w;
}

}  // namespace kiv
