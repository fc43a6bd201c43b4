/*
 * Fixes the program's folders and the saved login for the process. The single instance is built on
 * the first call to Instance() or to the data-folder AppPathJoin. It takes the executable folder
 * from /proc/self/exe, creates the per-user data folder, and loads the account from the user value
 * store. After that the account fields change only through SetLogin and Logout, which update
 * memory under the mutex and then the store. The folder getters read fixed values without a lock.
 */
#include "base/app_globals.h"

#include "base/value_store.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace kiv {
namespace {

constexpr char kDataFolderName[] = "kiv_video_converter";
constexpr char kHeadPictureName[] = "pic_head.png";
// Sizes of the buffers the saved account is read into.
constexpr int kAccountChars = 260;
constexpr int kHeadImageChars = 1024;

// A lone root is kept: "/a//" becomes "/a", but "/" stays "/".
QString stripTrailingSlashes(QString path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

}  // namespace

// The folders are written only in the constructor, so only the account fields need the mutex.
struct CAppGlobals::Data {
    QString appFolder;
    QString dataFolder;
    mutable QMutex mutex;  // guards the account fields below
    QString account;
    QString nickName;
    std::int32_t loginType = 0;
    QString headImagePath;
};

QString ExecutableFolder() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    // canonicalFilePath follows the /proc link to the real executable; its folder is then trimmed
    // like the others.
    return stripTrailingSlashes(QFileInfo(exe.canonicalFilePath()).absolutePath());
}

QString MachineConfigFolder() {
    const QString dir = qEnvironmentVariable("KIV_MACHINE_CONFIG_DIR");
    return dir.isEmpty() ? QStringLiteral("/etc/kiv_video_converter") : dir;
}

// For example "a" and "a/" both join with "b" to "a/b", and "" joins to "/b".
QString AppPathJoin(const QString& folder, const QString& name) {
    QString out = folder;
    if (!out.endsWith('/')) out += '/';
    return out + name;
}

QString AppPathJoin(const QString& name) {
    return AppPathJoin(CAppGlobals::Instance().dataFolder(), name);
}

CAppGlobals& CAppGlobals::Instance() {
    // A function-local static is built once, on the first call, even when threads race to it.
    static CAppGlobals globals(ExecutableFolder());
    return globals;
}

CAppGlobals::CAppGlobals(const QString& appFolder) : d_(std::make_unique<Data>()) {
    d_->appFolder = stripTrailingSlashes(appFolder);

    // A failed creation is not an error here: every later write into the
    // folder simply fails and the program runs with its defaults.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no known location, dataFolder stays empty.
    if (!base.isEmpty()) {
        d_->dataFolder = AppPathJoin(stripTrailingSlashes(base), kDataFolderName);
        if (!QFileInfo::exists(d_->dataFolder)) QDir().mkpath(d_->dataFolder);
    }

    ValueStore& store = ValueStore::User();
    const QString account = store.ReadText(kValueAccount, kAccountChars);
    const QString nickName = store.ReadText(kValueNickName, kAccountChars);
    std::uint32_t loginType = 0;
    store.ReadDword(kValueLoginType, loginType);
    // The login type is kept even when the account below is not; a stored 0xFFFFFFFF reads as -1.
    d_->loginType = static_cast<std::int32_t>(loginType);
    // An account without a nickname counts as logged out.
    if (!account.isEmpty() && !nickName.isEmpty()) {
        d_->account = account;
        d_->nickName = nickName;
        const QString head = store.ReadText(kValueHeadImage, kHeadImageChars);
        if (!head.isEmpty()) d_->headImagePath = head;
    }
    // The head picture always sits at a fixed place once the program runs;
    // a login replaces it with the picture it saved.
    d_->headImagePath = AppPathJoin(d_->dataFolder, kHeadPictureName);
}

// Defined here, where Data is complete, as the deleter of unique_ptr needs.
CAppGlobals::~CAppGlobals() = default;

QString CAppGlobals::appFolder() const { return d_->appFolder; }
QString CAppGlobals::dataFolder() const { return d_->dataFolder; }
QString CAppGlobals::logFolder() const { return AppPathJoin(d_->dataFolder, "log"); }
QString CAppGlobals::coverFolder() const { return AppPathJoin(d_->dataFolder, "video_cover"); }

// Each getter locks on its own, so reading account() and then nickName() may mix two logins.
QString CAppGlobals::account() const {
    QMutexLocker lock(&d_->mutex);
    return d_->account;
}

QString CAppGlobals::nickName() const {
    QMutexLocker lock(&d_->mutex);
    return d_->nickName;
}

std::int32_t CAppGlobals::loginType() const {
    QMutexLocker lock(&d_->mutex);
    return d_->loginType;
}

QString CAppGlobals::headImagePath() const {
    QMutexLocker lock(&d_->mutex);
    return d_->headImagePath;
}

// Memory changes under the lock first and the store after the lock is released. An empty headImage
// keeps the former picture in both.
void CAppGlobals::SetLogin(const QString& account, const QString& nickName,
                           const QString& headImage, std::int32_t loginType) {
    {
        QMutexLocker lock(&d_->mutex);
        d_->account = account;
        d_->nickName = nickName;
        if (!headImage.isEmpty()) d_->headImagePath = headImage;
        d_->loginType = loginType;
    }
    ValueStore& store = ValueStore::User();
    store.WriteText(kValueAccount, account);
    store.WriteText(kValueNickName, nickName);
    store.WriteDword(kValueLoginType, static_cast<std::uint32_t>(loginType));
    if (!headImage.isEmpty()) store.WriteText(kValueHeadImage, headImage);
}

// With the account and nickname removed, the next start reads them empty and stays logged out.
void CAppGlobals::Logout() {
    {
        QMutexLocker lock(&d_->mutex);
        d_->account.clear();
        d_->nickName.clear();
        d_->headImagePath.clear();
        d_->loginType = 0;
    }
    ValueStore& store = ValueStore::User();
    store.DeleteValue(kValueHeadImage);
    store.DeleteValue(kValueAccount);
    store.DeleteValue(kValueNickName);
    store.DeleteValue(kValueLoginType);
}

}  // namespace kiv
