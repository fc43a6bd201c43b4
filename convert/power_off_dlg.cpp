#include "power_off_dlg.h"

#include "base/text_table.h"
#include "convert/power_off.h"

#include <QWidget>

#include <new>

namespace kiv {

namespace {

QString MessageTableText(const char* key, const QString& fallback) {
    QString text;
    LookupText(QString::fromLatin1(kMessageSection), QString::fromLatin1(key), fallback, &text,
               kTextBufferChars);
    return text;
}

}  // namespace

CPowerOffDlg::CPowerOffDlg(PowerOffCountdown& countdown)
    : CMessageDlg(CountdownText(countdown.secondsLeft()), MessageTableText("Title", QString()),
                  kMessageKindWarning, true, QString()),
      countdown_(&countdown),
      links_(std::make_unique<QObject>()) {
    QObject::connect(&countdown, &PowerOffCountdown::tick, links_.get(),
                     [this](int secondsLeft) { ShowSeconds(secondsLeft); });
    QObject::connect(&countdown, &PowerOffCountdown::cancelled, links_.get(),
                     [this] { CountdownEnded(); });
    QObject::connect(&countdown, &PowerOffCountdown::fired, links_.get(),
                     [this] { CountdownEnded(); });
    QObject::connect(&countdown, &QObject::destroyed, links_.get(), [this] { CountdownEnded(); });
}

CPowerOffDlg::~CPowerOffDlg() = default;

QString CPowerOffDlg::CountdownText(int secondsLeft) {
    return MessageTableText("PowerOffCountdown",
                            QStringLiteral("所有视频已转换完成，%1 秒后将关闭电脑。"))
        .arg(secondsLeft);
}

void CPowerOffDlg::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String("click")) {
        const QString name = msg.senderName();
        if (name == QLatin1String("btnNo") || name == QLatin1String("btnClose")) {
            // At once, not when the window has gone: the last second may run
            // out in between. The countdown's end closes the window.
            if (countdown_) countdown_->Cancel();
            if (!ended_) Close(IDNO);
            return;
        }
    }
    CMessageDlg::Notify(msg);
    if (msg.sType == QLatin1String("windowinit")) {
        // Nothing to confirm: the one answer is "not now".
        for (const char* name : {"btnYes", "middle"})
            if (CControlUI* c = FindControl(QString::fromLatin1(name))) c->SetVisible(false);
    }
}

void CPowerOffDlg::ShowSeconds(int secondsLeft) {
    if (ended_) return;
    if (CControlUI* context = FindControl(QStringLiteral("context")))
        context->SetText(CountdownText(secondsLeft));
}

void CPowerOffDlg::CountdownEnded() {
    if (ended_) return;
    ended_ = true;
    Close(IDNO);
}

void CPowerOffDlg::OnFinalMessage() {
    // Escape, the window manager, or the owner going: the user did not
    // get to say yes, so the computer stays on.
    if (!ended_ && countdown_) countdown_->Cancel();
    delete this;
}

QWidget* ShowPowerOffDialog(PowerOffCountdown& countdown, QWidget* owner) {
    auto* dlg = new (std::nothrow) CPowerOffDlg(countdown);
    if (!dlg) {
        countdown.Cancel();
        return nullptr;
    }
    QWidget* widget =
        dlg->Create(owner, QString(), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, QRect());
    if (!widget) return nullptr;  // the dialog freed itself and cancelled
    // The last word before the computer goes off: the window behind waits
    // for it, as for every other question. Qt takes modality only before
    // the window shows; the countdown goes on, so no loop of its own.
    widget->setWindowModality(Qt::ApplicationModal);
    dlg->CenterWindow();
    dlg->ShowWindow(true, true);
    return widget;
}

}  // namespace kiv
