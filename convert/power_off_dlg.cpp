#include "power_off_dlg.h"

#include "convert/power_off.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

CPowerOffDlg::CPowerOffDlg(PowerOffCountdown& countdown, QWidget* owner)
    : QDialog(owner),
      label_(new QLabel(this)),
      cancel_(new QPushButton(QStringLiteral("取消"), this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("关闭电脑"));
    // The colours of the main window's skin, so the question does not look
    // like a stranger's window.
    setStyleSheet(QStringLiteral(
        "QDialog { background: #1a2420; }"
        "QLabel { color: #e8ecea; font-size: 14px; }"
        "QPushButton { color: #ffffff; background: #22b36d; border: none; border-radius: 4px;"
        " padding: 6px 22px; font-size: 13px; }"
        "QPushButton:hover { background: #2cc47b; }"
        "QPushButton:pressed { background: #1c9a5d; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(label_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    ShowSeconds(countdown.secondsLeft());

    connect(&countdown, &PowerOffCountdown::tick, this, &CPowerOffDlg::ShowSeconds);
    connect(&countdown, &PowerOffCountdown::cancelled, this, &QDialog::close);
    connect(&countdown, &PowerOffCountdown::fired, this, &QDialog::close);
    connect(&countdown, &QObject::destroyed, this, &QDialog::close);
    connect(cancel_, &QPushButton::clicked, &countdown, &PowerOffCountdown::Cancel);
    // Closing the window any other way also means "not now".
    connect(this, &QDialog::rejected, &countdown, &PowerOffCountdown::Cancel);
}

QString CPowerOffDlg::text() const { return label_->text(); }

void CPowerOffDlg::ShowSeconds(int secondsLeft) {
    label_->setText(QStringLiteral("所有视频已转换完成，%1 秒后将关闭电脑。").arg(secondsLeft));
}

CPowerOffDlg* ShowPowerOffDialog(PowerOffCountdown& countdown, QWidget* owner) {
    auto* dlg = new CPowerOffDlg(countdown, owner);
    // The last word before the computer goes off: the window behind waits
    // for it, as for every other question.
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->show();
    dlg->raise();
    return dlg;
}

}  // namespace kiv
