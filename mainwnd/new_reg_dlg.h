#pragma once
// The login dialog: WeChat by the QR page in front, a mobile number with a
// text-message code behind the corner button, and QQ in the browser window.
// The steps and the requests are LoginFlow's; this window shows what they
// say and keeps the count-down of the send button.

#include "account/login_flow.h"
#include "ui/engine/ui_engine.h"
#include "ui/engine/wait_cursor.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QTcpSocket;
class QWidget;

namespace kiv {

class CNewRegDlg : public WindowImplBase, public IWkeCallback, private LoginView {
public:
    // Pages of "tabStep" and "tabQCode".
    static constexpr int kPagePhone = 0;
    static constexpr int kPageQr = 1;
    static constexpr int kQrLoading = 0;
    static constexpr int kQrFailed = 1;
    static constexpr int kQrLoggingIn = 2;
    // Asks for a fresh QR code.
    static constexpr unsigned kMsgFreshQrCode = WM_USER + 1;
    // Nothing listens where the QR page comes from.
    static constexpr unsigned kMsgServiceDown = WM_USER + 2;
    // Seconds before another code may be asked for.
    static constexpr int kCodeWaitSeconds = 120;
    // The QR page is zoomed from this screen DPI on.
    static constexpr int kZoomThresholdDpi = 168;

    CNewRegDlg();
    ~CNewRegDlg() override;

    QString GetSkinFile() override { return QStringLiteral("dlg_reg.xml"); }
    QString GetWindowClassName() const override;
    void Notify(TNotifyUI& msg) override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(unsigned msg, WPARAM wParam, LPARAM lParam,
                                bool& bHandled) override;

    void OnPageLoadingFinish(CWkeWebkitUI* control, const QString& url, int result,
                             const QString& reason) override;
    QString OnPageMessage(CWkeWebkitUI* control, const QString& text) override;

    // The confirmed account; empty until the service confirmed one.
    const LoginAccount& result() const { return result_; }
    bool busy() const { return flow_->busy(); }
    // The QR page's address from the settings.
    static QString QrPageAddress();

    // The opener's way: runs the dialog modally over owner and returns the
    // confirmed account (an empty account when nobody logged in).
    static LoginAccount Run(QWidget* owner);

protected:
    void Init() override;
    LRESULT OnClose(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnDestroy(unsigned msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // The opener frees the dialog after its modal run.
    void OnFinalMessage() override {}

private:
    // LoginView
    void ShowLoginError(const QString& keyOrText) override;
    void FocusMobile() override;
    void CodeSent() override;
    void SetBusy(bool busy) override;
    void ShowFreshQrCode() override;
    void LoginConfirmed(const LoginAccount& account) override;

    void LoginWithQq();
    void LoadQrPage();
    void AskWhetherTheServiceListens();
    void CountdownTick();
    void SelectPage(const QString& tab, int page);
    void EnableControl(const QString& name, bool enabled);
    void ShowControl(const QString& name, bool visible);
    QString TextOf(const QString& name) const;
    void SetTextOf(const QString& name, const QString& text);

    std::unique_ptr<LoginFlow> flow_;
    LoginAccount result_;
    QPointer<QWidget> owner_;
    CWkeWebkitUI* web_ = nullptr;
    QTimer countdownTimer_;
    int countdown_ = 0;
    std::optional<CWaitCursor> waitCursor_;
    // After a failed QR page: a connection to its host, refused or not.
    std::unique_ptr<QTcpSocket> serviceProbe_;
};

}  // namespace kiv
