#include "account/login_flow.h"

#include "account/head_picture.h"
#include "base/report_target.h"
#include "base/thread_reaper.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

namespace kiv {
namespace {

constexpr int kMobileLength = 11;

// What a refused request says: the service's message for the user, or the
// short text or key when there is no message (no usable reply at all).
QString RefusalText(const QString& errInfo, const QString& errMsg) {
    return errMsg.isEmpty() ? errInfo : errMsg;
}

// A downloaded head picture that nobody took in the end goes away with its
// last holder, wherever that is.
struct PendingPicture {
    QString path;
    ~PendingPicture() {
        if (!path.isEmpty()) QFile::remove(path);
    }
};

}  // namespace

QString CountdownText(const QString& format, int seconds) {
    QString text = format;
    const int at = text.indexOf(QLatin1String("%d"));
    if (at >= 0) text.replace(at, 2, QString::number(seconds));
    return text;
}

LoginFlow::LoginFlow(LoginView& view, QString headFolder)
    : view_(view), headFolder_(std::move(headFolder)), target_(ReportTarget::Create()) {}

LoginFlow::~LoginFlow() {
    target_->Detach();
    if (!worker_.joinable()) return;
    if (workerDone_->load()) {
        worker_.join();
    } else {
        // The service may take tens of seconds to answer; the window does
        // not wait for that. The program's end does.
        auto done = workerDone_;
        AdoptThread(std::move(worker_), [done] { return done->load(); });
    }
}

void LoginFlow::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

void LoginFlow::Start(std::function<std::function<void()>()> work) {
    JoinWorker();  // the last one has handed its answer over, so it ends now
    busy_ = true;
    view_.SetBusy(true);
    workerDone_ = std::make_shared<std::atomic<bool>>(false);
    worker_ = std::thread([target = target_, done = workerDone_, work = std::move(work), this] {
        std::function<void()> answer = work();
        // Dropped, not run, once the dialog has gone: "this" is only used then.
        target->Post([this, answer = std::move(answer)] {
            Finished();
            answer();
        });
        done->store(true);
    });
}

void LoginFlow::Finished() {
    busy_ = false;
    view_.SetBusy(false);
}

void LoginFlow::SendCode(const QString& mobile) {
    if (busy_) return;
    mobile_ = mobile;
    if (mobile.size() != kMobileLength) {
        view_.ShowLoginError(QStringLiteral("InvalidMobile"));
        view_.FocusMobile();
        return;
    }
    Start([this, mobile]() -> std::function<void()> {
        QString errInfo, errMsg;
        if (CAccountApi().SendCaptcha(mobile, errInfo, errMsg)) return [this] { view_.CodeSent(); };
        return [this, text = RefusalText(errInfo, errMsg)] { view_.ShowLoginError(text); };
    });
}

namespace {

// Register, confirm, then the head picture: one login's requests in order.
struct Attempt {
    LoginAccount account;
    QString code;
    QString headUrl;
    QString headFolder;
};

}  // namespace

struct LoginFlow::Work {
    // The answer for the window thread of one attempt.
    static std::function<void()> Run(LoginFlow* flow, Attempt attempt) {
        const QString password = CAccountApi::PasswordTextFor(attempt.account.loginType);
        QString errInfo, errMsg;
        CAccountApi api;
        if (!api.RegisterAccount(attempt.account.account, password, attempt.code,
                                 attempt.account.loginType, errInfo, errMsg)) {
            return Refused(flow, attempt.account.loginType, RefusalText(errInfo, errMsg));
        }
        errInfo.clear();
        errMsg.clear();
        if (!api.GetUserInfo(attempt.account.account, password, attempt.account.loginType, errInfo,
                             errMsg)) {
            return Refused(flow, attempt.account.loginType, errInfo);
        }
        auto picture = std::make_shared<PendingPicture>();
        if (!attempt.headUrl.isEmpty())
            picture->path = DownloadHeadPicture(attempt.headUrl, attempt.headFolder);
        return [flow, account = attempt.account, picture, folder = attempt.headFolder]() mutable {
            if (!picture->path.isEmpty()) {
                account.headPicture = InstallHeadPicture(picture->path, folder);
                picture->path.clear();
            }
            flow->view_.LoginConfirmed(account);
        };
    }

    static std::function<void()> Refused(LoginFlow* flow, std::int32_t loginType,
                                         const QString& text) {
        return [flow, loginType, text] {
            flow->view_.ShowLoginError(text);
            // A WeChat code is spent once used: the page shows a fresh one.
            if (loginType == LOGIN_WECHAT) flow->view_.ShowFreshQrCode();
        };
    }
};

void LoginFlow::MobileLogin(const QString& typedMobile, const QString& code) {
    if (busy_) return;
    if (code.isEmpty()) {
        view_.ShowLoginError(QStringLiteral("VerifyCodeIsEmpty"));
        return;
    }
    if (mobile_.isEmpty()) {
        // No code was asked for yet, so the typed one cannot be right.
        if (typedMobile.size() == kMobileLength) {
            view_.ShowLoginError(QStringLiteral("VerifyCodeIsError"));
        } else {
            view_.ShowLoginError(QStringLiteral("InvalidMobile"));
            view_.FocusMobile();
        }
        return;
    }
    // The number of the last send, even when the edit changed since.
    Attempt attempt{{mobile_, mobile_, LOGIN_MOBILE, {}}, code, {}, headFolder_};
    Start([this, attempt] { return Work::Run(this, attempt); });
}

bool LoginFlow::ExternalAccount(const QString& json, std::int32_t loginType) {
    if (busy_ || !json.startsWith(QLatin1Char('{'))) return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject result = doc.object();
    if (result.value(QLatin1String("result")).toInt() != 1) {
        view_.ShowLoginError(QStringLiteral("AuthorizationFailed"));
        return false;
    }
    const QString idKey =
        loginType == LOGIN_QQ ? QStringLiteral("openid") : QStringLiteral("unionid");
    Attempt attempt;
    attempt.account.account = result.value(idKey).toString();
    if (attempt.account.account.isEmpty()) {
        view_.ShowLoginError(QStringLiteral("AuthorizationFailed"));
        return false;
    }
    attempt.account.nickname = result.value(QLatin1String("nickname")).toString();
    attempt.account.loginType = loginType;
    attempt.headUrl = result.value(QLatin1String("headurl")).toString();
    attempt.headFolder = headFolder_;
    Start([this, attempt] { return Work::Run(this, attempt); });
    return true;
}

}  // namespace kiv
