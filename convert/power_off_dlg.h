#pragma once
// The visible side of the power-off countdown: a small window that counts
// the seconds down and lets the user cancel before the computer is switched
// off. It follows the countdown and closes itself when the countdown ends
// either way.

#include <QDialog>

class QLabel;
class QPushButton;

namespace kiv {

class PowerOffCountdown;

class CPowerOffDlg : public QDialog {
    Q_OBJECT
public:
    // Deletes itself when closed; countdown must outlive it or end first.
    CPowerOffDlg(PowerOffCountdown& countdown, QWidget* owner);

    QString text() const;
    QPushButton* cancelButton() const { return cancel_; }

private:
    void ShowSeconds(int secondsLeft);

    QLabel* label_;
    QPushButton* cancel_;
};

// Opens the window for a countdown that has just started.
CPowerOffDlg* ShowPowerOffDialog(PowerOffCountdown& countdown, QWidget* owner);

}  // namespace kiv
