#include "ui/web_browser_dlg.h"

#include "ui/base_frame.h"
#include "ui/message_dlg.h"
#include "ui/web_engine.h"

#include <QWidget>

namespace kiv {
namespace {

// How long the dialog fades out when it closes.
constexpr int kFadeOutMs = 100;

}  // namespace

CWebBrowserDlg::CWebBrowserDlg(const QString& url) : url_(url) {}

QString CWebBrowserDlg::GetWindowClassName() const { return kDialogWindowClass; }

void CWebBrowserDlg::Init() {
    CenterWindow();
    step_ = FindControl<CTabLayoutUI>(QStringLiteral("step"));
    web_ = FindControl<CWkeWebkitUI>(QStringLiteral("ie"));
    if (!LoadWebEngine()) {
        ShowMessage(owner_, QStringLiteral("InitNodeDllFailed"), kMessageKindError, false);
        Close(1);
        return;
    }
    if (web_ && SetUpWebControl(web_, this, kZoomThresholdDpi) && !url_.isEmpty())
        web_->Navigate(url_);
}

void CWebBrowserDlg::SetCaption(const QString& text) {
    if (text.isNull()) return;
    if (CControlUI* caption = FindControl(QStringLiteral("caption"))) caption->SetText(text);
}

void CWebBrowserDlg::ShowPage(int page) {
    if (step_) step_->SelectItem(page);
}

void CWebBrowserDlg::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String("windowinit")) return;
    if (msg.sType == QLatin1String("click") && msg.senderName() == QLatin1String("btnClose")) {
        Close(1);
        return;
    }
    WindowImplBase::Notify(msg);
}

void CWebBrowserDlg::OnClick(TNotifyUI& msg) {
    // A retry loads the first page again, wherever the view went since.
    if (msg.senderName() == QLatin1String("btnRefresh")) {
        ShowPage(kPageWeb);
        if (web_) web_->Navigate(url_);
    }
}

void CWebBrowserDlg::OnPageLoadingFinish(CWkeWebkitUI*, const QString&, int result,
                                         const QString&) {
    if (result == 1) ShowPage(kPageError);
}

QString CWebBrowserDlg::OnPageMessage(CWkeWebkitUI*, const QString& text) {
    lastPageMessage_ = text;
    if (text.startsWith(QLatin1Char('{'))) Close(1);
    return QString();
}

LRESULT CWebBrowserDlg::OnClose(unsigned, WPARAM, LPARAM, bool& bHandled) {
    FadeInOut(kFadeOutMs, true);
    DestroyWindow();
    bHandled = true;
    return 0;
}

QString CWebBrowserDlg::Run(QWidget* owner, const QString& url, const QString& windowText,
                            const QString& caption) {
    auto* dlg = new CWebBrowserDlg(url);
    dlg->owner_ = owner;
    if (!dlg->Create(owner, windowText, WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE)) {
        delete dlg;
        return QString();
    }
    dlg->SetCaption(caption);
    dlg->ShowModal();
    const QString message = dlg->GetLastPageMessage();
    delete dlg;
    return message;
}

}  // namespace kiv
