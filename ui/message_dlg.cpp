#include "message_dlg.h"

#include "base/text_table.h"
#include "ui/base_frame.h"

#include <new>

namespace kiv {

CMessageDlg::CMessageDlg(const QString& text, const QString& title, int kind, bool wantNo,
                         const QString& videoName)
    : text_(text), title_(title), wantNo_(wantNo), kind_(kind), videoName_(videoName) {}

QString CMessageDlg::GetWindowClassName() const { return kDialogWindowClass; }

void CMessageDlg::InitControls() {
    if (!videoName_.isEmpty()) {
        if (CControlUI* name = FindControl(QStringLiteral("video_name"))) {
            name->SetVisible(true);
            name->SetText(videoName_);
        }
    }
    // The shipped layout has no "caption"; a skin that adds one shows the title.
    if (CControlUI* caption = FindControl(QStringLiteral("caption"))) caption->SetText(title_);
    if (CControlUI* context = FindControl(QStringLiteral("context"))) context->SetText(text_);

    QString heading = QStringLiteral("提示");
    QString logo = QStringLiteral("infoLogo");
    if (kind_ == kMessageKindError) {
        heading = QStringLiteral("错误");
        logo = QStringLiteral("errorLogo");
    } else if (kind_ == kMessageKindWarning) {
        heading = QStringLiteral("警告");
        logo = QStringLiteral("warnLogo");
    } else if (kind_ == kMessageKindQuestion) {
        LookupText(QString::fromLatin1(kMessageSection), QStringLiteral("QuestionTitle"),
                   QStringLiteral("请确认"), &heading, kTextBufferChars);
        logo = QStringLiteral("questionLogo");
    }
    if (CControlUI* title = FindControl(QStringLiteral("title"))) title->SetText(heading);
    if (CControlUI* mark = FindControl(logo)) mark->SetVisible(true);

    if (!wantNo_) {
        for (const char* name : {"btnNo", "middle"})
            if (CControlUI* c = FindControl(QString::fromLatin1(name))) c->SetVisible(false);
    }
}

void CMessageDlg::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String("windowinit")) {
        InitControls();
        return;
    }
    if (msg.sType == QLatin1String("click")) {
        const QString name = msg.senderName();
        if (name == QLatin1String("btnYes")) {
            result_ = IDYES;
        } else if (name == QLatin1String("btnNo") || name == QLatin1String("btnClose")) {
            result_ = IDNO;
        } else {
            return;
        }
        Close(1);
        return;
    }
    WindowImplBase::Notify(msg);
}

LRESULT CMessageDlg::OnClose(unsigned, WPARAM, LPARAM, bool& bHandled) {
    DestroyWindow();
    bHandled = true;
    return 0;
}

namespace {

int Show(QWidget* owner, const QString& text, int kind, bool wantNo, const QString& videoName,
         const QSize& clientSize) {
    QString title;
    LookupText(QString::fromLatin1(kMessageSection), QStringLiteral("Title"), QString(), &title,
               kTextBufferChars);
    CMessageDlg* dlg = new (std::nothrow) CMessageDlg(text, title, kind, wantNo, videoName);
    if (!dlg) return 0;
    dlg->Create(owner, QString(),
                WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
                0, QRect());
    if (clientSize.isValid()) dlg->ResizeClient(clientSize.width(), clientSize.height());
    dlg->CenterWindow();
    dlg->ShowModal();
    const int result = dlg->GetResult();
    delete dlg;
    return result;
}

}  // namespace

int ShowMessage(QWidget* owner, const QString& key, int kind, bool wantNo,
                const QString& videoName) {
    QString text;
    LookupText(QString::fromLatin1(kMessageSection), key, QString(), &text, kTextBufferChars);
    if (text.isEmpty()) text = key;
    return Show(owner, text, kind, wantNo, videoName, QSize());
}

int ShowMessageText(QWidget* owner, const QString& text, int kind, bool wantNo,
                    const QSize& clientSize) {
    return Show(owner, text, kind, wantNo, QString(), clientSize);
}

}  // namespace kiv
