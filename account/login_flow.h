#pragma once
// The login dialog's steps without the window: checking what the user typed,
// asking the account service on a worker thread, and telling the dialog what
// to show. Every call and every view call is on the window thread; a worker
// only hands its one result back to that thread. An account is taken only
// once the service confirmed it, so closing the dialog before then logs
// nobody in.

#include "account/account_api.h"

#include <QString>

#include <memory>
#include <thread>

namespace kiv {

class ReportTarget;

// A confirmed login, as the main window stores it.
struct LoginAccount {
    QString account;  // mobile number, openid or unionid
    QString nickname;
    std::int32_t loginType = LOGIN_NONE;
    QString headPicture;  // the new head picture's path; empty when none came
};

// What the steps ask of the dialog.
class LoginView {
public:
    virtual ~LoginView() = default;
    // An error message owned by the dialog: a message key or the service's text.
    virtual void ShowLoginError(const QString& keyOrText) = 0;
    virtual void FocusMobile() = 0;
    // A code went out: the count-down starts.
    virtual void CodeSent() = 0;
    // A request to the service starts (true) or ended (false).
    virtual void SetBusy(bool busy) = 0;
    // The QR code was used up or refused: load a fresh one.
    virtual void ShowFreshQrCode() = 0;
    // The service confirmed the account: the dialog ends with it.
    virtual void LoginConfirmed(const LoginAccount& account) = 0;
};

class LoginFlow {
public:
    // headFolder: where "head" (the head picture) lives, the per-user data folder.
    LoginFlow(LoginView& view, QString headFolder);
    // A request still running is left to end on its own; nothing of it
    // reaches the view or the stored account.
    ~LoginFlow();
    LoginFlow(const LoginFlow&) = delete;
    LoginFlow& operator=(const LoginFlow&) = delete;

    // A request to the service runs; the steps below do nothing meanwhile.
    bool busy() const { return busy_; }
    // The number of the last press of the send button, also when refused.
    QString sentMobile() const { return mobile_; }

    // The send button: remembers the number, checks it, asks for a code.
    void SendCode(const QString& mobile);
    // The login button, with the code typed and the number now in its edit.
    void MobileLogin(const QString& typedMobile, const QString& code);
    // A QQ or WeChat page's result (a JSON object). False when nothing was
    // started: not an object, not valid, or not authorised (said so).
    bool ExternalAccount(const QString& json, std::int32_t loginType);

private:
    struct Work;
    // Runs work on a worker; its answer runs on the window thread.
    void Start(std::function<std::function<void()>()> work);
    void Finished();
    void JoinWorker();

    LoginView& view_;
    QString headFolder_;
    QString mobile_;
    bool busy_ = false;
    std::shared_ptr<ReportTarget> target_;
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> workerDone_;
};

// The count-down text of "CpatchaValidTime": the first %d becomes seconds,
// anything else stays as written (the text comes from a data file).
QString CountdownText(const QString& format, int seconds);

}  // namespace kiv
