#include "mainwnd/new_reg_dlg.h"

#include "account/account_api.h"
#include "base/app_globals.h"
#include "base/service_settings.h"
#include "base/text_table.h"
#include "ui/base_frame.h"
#include "ui/message_dlg.h"
#include "ui/web_browser_dlg.h"
#include "ui/web_engine.h"

#include <QTcpSocket>
#include <QUrl>
#include <QWidget>

namespace kiv {
namespace {

constexpr int kFadeOutMs = 100;
constexpr int kCountdownTickMs = 1000;
constexpr char kQrPagePath[] = "/login_official/login_qr.html";

// The controls that start a request; off while one runs.
const char* const kLoginControls[] = {"btnMobileLogin", "btnQQ", "Refresh"};

}  // namespace

CNewRegDlg::CNewRegDlg()
    : flow_(std::make_unique<LoginFlow>(static_cast<LoginView&>(*this),
                                        CAppGlobals::Instance().dataFolder())) {
    countdownTimer_.setInterval(kCountdownTickMs);
    QObject::connect(&countdownTimer_, &QTimer::timeout, [this] { CountdownTick(); });
}

// The flow goes first: a request still running reports to nobody; nor does
// the probe of the service.
CNewRegDlg::~CNewRegDlg() {
    flow_.reset();
    if (serviceProbe_) QObject::disconnect(serviceProbe_.get(), nullptr, nullptr, nullptr);
}

QString CNewRegDlg::GetWindowClassName() const { return kDialogWindowClass; }

QString CNewRegDlg::QrPageAddress() {
    return ServiceSettings::Get().qrLoginHost + QLatin1String(kQrPagePath);
}

void CNewRegDlg::Init() {
    web_ = FindControl<CWkeWebkitUI>(QStringLiteral("ie"));
    if (!LoadWebEngine()) {
        ShowMessage(owner_, QStringLiteral("InitNodeDllFailed"), kMessageKindError, false);
        Close(1);
        return;
    }
    if (web_ && SetUpWebControl(web_, this, kZoomThresholdDpi)) web_->Navigate(QrPageAddress());
}

void CNewRegDlg::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String("click") && msg.senderName() == QLatin1String("btnClose")) {
        Close(1);
        return;
    }
    WindowImplBase::Notify(msg);
}

void CNewRegDlg::OnClick(TNotifyUI& msg) {
    const QString name = msg.senderName();
    if (name == QLatin1String("btnSendVeryfyCode")) {
        flow_->SendCode(TextOf(QStringLiteral("userMobile")));
    } else if (name == QLatin1String("btnMobileLogin")) {
        flow_->MobileLogin(TextOf(QStringLiteral("userMobile")),
                           TextOf(QStringLiteral("verifyCode")));
    } else if (name == QLatin1String("btnQQ")) {
        LoginWithQq();
    } else if (name == QLatin1String("toQCode")) {
        ShowControl(QStringLiteral("toVerifyCode"), true);
        ShowControl(QStringLiteral("toQCode"), false);
        SelectPage(QStringLiteral("tabStep"), kPageQr);
    } else if (name == QLatin1String("toVerifyCode")) {
        ShowControl(QStringLiteral("toVerifyCode"), false);
        ShowControl(QStringLiteral("toQCode"), true);
        ShowControl(QStringLiteral("verifyTip"), false);
        SelectPage(QStringLiteral("tabStep"), kPagePhone);
    } else if (name == QLatin1String("Refresh")) {
        LoadQrPage();
    }
}

void CNewRegDlg::LoginWithQq() {
    if (flow_->busy()) return;
    CAccountApi api;
    const QString message = CWebBrowserDlg::Run(
        GetHWND(), api.MakeQqLoginUrl(), QStringLiteral("QQ"), GetText(QStringLiteral("QQLogin")));
    flow_->ExternalAccount(message, LOGIN_QQ);
}

void CNewRegDlg::LoadQrPage() {
    SelectPage(QStringLiteral("tabQCode"), kQrLoading);
    if (web_) web_->Navigate(QrPageAddress());
}

// A page that does not load may be a lost network or a service that nobody
// started; only the second can be named, by the refused connection.
void CNewRegDlg::AskWhetherTheServiceListens() {
    const QUrl page(QrPageAddress());
    if (page.host().isEmpty()) return;
    serviceProbe_ = std::make_unique<QTcpSocket>();
    QObject::connect(serviceProbe_.get(), &QAbstractSocket::errorOccurred,
                     [this](QAbstractSocket::SocketError error) {
                         if (error == QAbstractSocket::ConnectionRefusedError)
                             PostMessage(kMsgServiceDown);
                     });
    const bool https = page.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    serviceProbe_->connectToHost(page.host(), static_cast<quint16>(page.port(https ? 443 : 80)));
}

LRESULT CNewRegDlg::HandleCustomMessage(unsigned msg, WPARAM wParam, LPARAM lParam,
                                        bool& bHandled) {
    if (msg == kMsgServiceDown) {
        ShowLoginError(QString::fromLatin1(kErrAccountServiceDown));
        bHandled = true;
        return 0;
    }
    if (msg == kMsgFreshQrCode) {
        LoadQrPage();
        bHandled = true;
        return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, bHandled);
}

void CNewRegDlg::OnPageLoadingFinish(CWkeWebkitUI*, const QString&, int result, const QString&) {
    if (result == 1) {
        SelectPage(QStringLiteral("tabQCode"), kQrFailed);
        AskWhetherTheServiceListens();
    } else if (result == 0 && web_) {
        web_->SetVisible(true);
    }
}

QString CNewRegDlg::OnPageMessage(CWkeWebkitUI*, const QString& text) {
    // One login at a time: a page's second answer waits for nothing.
    if (flow_->busy() || !text.startsWith(QLatin1Char('{'))) return QString();
    SelectPage(QStringLiteral("tabQCode"), kQrLoggingIn);
    if (!flow_->ExternalAccount(text, LOGIN_WECHAT)) PostMessage(kMsgFreshQrCode);
    return QString();
}

// ---------------------------------------------------------------- what the steps say

void CNewRegDlg::ShowLoginError(const QString& keyOrText) {
    ShowMessage(GetHWND(), keyOrText, kMessageKindError, false);
}

void CNewRegDlg::FocusMobile() {
    if (CControlUI* edit = FindControl(QStringLiteral("userMobile"))) edit->SetFocus();
}

void CNewRegDlg::CodeSent() {
    countdown_ = kCodeWaitSeconds;
    EnableControl(QStringLiteral("btnSendVeryfyCode"), false);
    countdownTimer_.start();
}

void CNewRegDlg::CountdownTick() {
    const QString text = CountdownText(GetText(QStringLiteral("CpatchaValidTime")), countdown_);
    --countdown_;
    if (countdown_ > 0) {
        SetTextOf(QStringLiteral("btnSendVeryfyCode"), text);
        return;
    }
    countdownTimer_.stop();
    SetTextOf(QStringLiteral("btnSendVeryfyCode"), GetText(QStringLiteral("SendCpatchaAgain")));
    EnableControl(QStringLiteral("btnSendVeryfyCode"), !flow_->busy());
}

void CNewRegDlg::SetBusy(bool busy) {
    for (const char* name : kLoginControls) EnableControl(QString::fromLatin1(name), !busy);
    // The send button stays off while its count-down runs.
    if (!countdownTimer_.isActive()) EnableControl(QStringLiteral("btnSendVeryfyCode"), !busy);
    if (busy)
        waitCursor_.emplace();
    else
        waitCursor_.reset();
}

void CNewRegDlg::ShowFreshQrCode() { PostMessage(kMsgFreshQrCode); }

void CNewRegDlg::LoginConfirmed(const LoginAccount& account) {
    result_ = account;
    Close(1);
}

// ---------------------------------------------------------------- window

void CNewRegDlg::SelectPage(const QString& tab, int page) {
    if (auto* layout = FindControl<CTabLayoutUI>(tab)) layout->SelectItem(page);
}

void CNewRegDlg::EnableControl(const QString& name, bool enabled) {
    if (CControlUI* control = FindControl(name)) control->SetEnabled(enabled);
}

void CNewRegDlg::ShowControl(const QString& name, bool visible) {
    if (CControlUI* control = FindControl(name)) control->SetVisible(visible);
}

QString CNewRegDlg::TextOf(const QString& name) const {
    const CControlUI* control = FindControl(name);
    return control ? control->GetText() : QString();
}

void CNewRegDlg::SetTextOf(const QString& name, const QString& text) {
    if (CControlUI* control = FindControl(name)) control->SetText(text);
}

LRESULT CNewRegDlg::OnClose(unsigned, WPARAM, LPARAM, bool& bHandled) {
    FadeInOut(kFadeOutMs, true);
    DestroyWindow();
    bHandled = true;
    return 0;
}

LRESULT CNewRegDlg::OnDestroy(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    countdownTimer_.stop();
    waitCursor_.reset();
    return WindowImplBase::OnDestroy(msg, wParam, lParam, bHandled);
}

LoginAccount CNewRegDlg::Run(QWidget* owner) {
    CNewRegDlg dlg;
    dlg.owner_ = owner;
    dlg.EnableShadow(true);
    if (!dlg.Create(
            owner, QString(),
            WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU, 0))
        return {};
    dlg.CenterWindow();
    dlg.ShowModal();
    return dlg.result();
}

}  // namespace kiv
