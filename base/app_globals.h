#pragma once
// The folders the program works in and the saved account, fixed once per
// process; plus the path-joining rule that most file paths are built with.

#include <QString>

#include <cstdint>
#include <memory>

namespace kiv {

class CAppGlobals {
public:
    // Created on first use; the per-user data folder is created when missing.
    static CAppGlobals& Instance();

    // A separate instance with another application folder, reading the
    // environment and the value store as they are now (tests, tools).
    explicit CAppGlobals(const QString& appFolder);
    ~CAppGlobals();
    CAppGlobals(const CAppGlobals&) = delete;
    CAppGlobals& operator=(const CAppGlobals&) = delete;

    QString appFolder() const;    // folder of the running executable, no trailing '/'
    QString dataFolder() const;   // $XDG_DATA_HOME/kiv_video_converter, no trailing '/'
    QString logFolder() const;    // dataFolder() + "/log"
    QString coverFolder() const;  // dataFolder() + "/video_cover"

    QString account() const;
    QString nickName() const;
    std::int32_t loginType() const;
    QString headImagePath() const;

    // Login and logout keep memory and the value store in step.
    void SetLogin(const QString& account, const QString& nickName, const QString& headImage,
                  std::int32_t loginType);
    void Logout();

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

// Exactly one '/' between folder and name (an empty folder counts as not
// ending in one).
QString AppPathJoin(const QString& folder, const QString& name);
// The same with the per-user data folder.
QString AppPathJoin(const QString& name);

// The folder of the running executable (/proc/self/exe), no trailing '/'.
QString ExecutableFolder();

// The machine-wide configuration folder, /etc/kiv_video_converter, or the
// folder named by KIV_MACHINE_CONFIG_DIR (tests, packaging).
QString MachineConfigFolder();

// Names of the per-user values that hold the saved account.
inline constexpr char kValueAccount[] = "Account";
inline constexpr char kValueNickName[] = "NickName";
inline constexpr char kValueLoginType[] = "LoginType";
inline constexpr char kValueHeadImage[] = "HeadImage";

}  // namespace kiv
