#pragma once
// The visible side of the power-off countdown: the skin's message dialog,
// counting the seconds down, whose one button cancels before the computer
// is switched off. It follows the countdown and closes itself when the
// countdown ends either way; closed any other way it cancels too.

#include "ui/message_dlg.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace kiv {

class PowerOffCountdown;

class CPowerOffDlg : public CMessageDlg {
public:
    explicit CPowerOffDlg(PowerOffCountdown& countdown);
    ~CPowerOffDlg() override;

    void Notify(TNotifyUI& msg) override;

    // The line shown with this many seconds left ("PowerOffCountdown" of the
    // message table).
    static QString CountdownText(int secondsLeft);

protected:
    // Frees itself once the window has gone.
    void OnFinalMessage() override;

private:
    void ShowSeconds(int secondsLeft);
    void CountdownEnded();

    QPointer<PowerOffCountdown> countdown_;
    // The countdown's signals reach the dialog through this object, so that
    // none arrives once the dialog has gone.
    std::unique_ptr<QObject> links_;
    bool ended_ = false;
};

// Opens the window, modal over owner, for a countdown that has just started.
// Returns the window's widget, which goes when the window closes; null when
// it could not be made (the countdown is cancelled then: nobody could).
QWidget* ShowPowerOffDialog(PowerOffCountdown& countdown, QWidget* owner);

}  // namespace kiv
