#pragma once
// The message dialog: every question and notice the program shows goes
// through ShowMessage by key, so its texts come from the language file.

#include "ui/engine/ui_engine.h"

#include <QSize>
#include <QString>

class QWidget;

namespace kiv {

// Kinds of message; any other value shows as information.
inline constexpr int kMessageKindInfo = 0;
inline constexpr int kMessageKindError = 1;
inline constexpr int kMessageKindWarning = 2;
// A yes/no choice that is nobody's fault (remove, clear, replace): a
// question mark and a neutral title.
inline constexpr int kMessageKindQuestion = 3;

// What ShowMessage returns: yes, or no / closed in any other way.
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class CMessageDlg : public WindowImplBase {
public:
    CMessageDlg(const QString& text, const QString& title, int kind, bool wantNo,
                const QString& videoName);

    QString GetSkinFile() override { return QStringLiteral("dlg_message.xml"); }
    QString GetWindowClassName() const override;
    void Notify(TNotifyUI& msg) override;

    // IDYES after "btnYes", IDNO in every other case.
    int GetResult() const { return result_; }

protected:
    LRESULT OnClose(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // ShowMessage frees the dialog, not the dialog itself.
    void OnFinalMessage() override {}

private:
    void InitControls();

    int result_ = IDNO;
    QString text_;
    QString title_;
    bool wantNo_ = false;
    int kind_ = kMessageKindInfo;
    QString videoName_;
};

// Looks key up in the "Message" table (a key without text is shown as it
// is, so a service's own message can be passed), shows the dialog modally
// over owner and returns IDYES or IDNO; 0 when the dialog cannot be made.
// videoName, when given, is shown on a line of its own.
int ShowMessage(QWidget* owner, const QString& key, int kind, bool wantNo,
                const QString& videoName = QString());

// The same dialog with a text of the caller's (shown as plain text, never as
// markup); clientSize, when valid, is the dialog's size in 96-DPI units, for
// a text longer than the layout's own size holds.
int ShowMessageText(QWidget* owner, const QString& text, int kind, bool wantNo,
                    const QSize& clientSize = QSize());

}  // namespace kiv
