#pragma once
// The folders the program works in and the saved account, fixed once per
// process; plus the path-joining rule that most file paths are built with.

#include <QString>

#include <cstdint>

namespace kiv {

class CAppGlobals {
public:
    // Created on first use; the per-user data folder is created when missing.
    static CAppGlobals& Instance();

    QString appFolder() const;   // folder of the running executable, no trailing '/'
    QString dataFolder() const;  // $XDG_DATA_HOME/kiv_video_converter, no trailing '/'
    QString logFolder() const;   // dataFolder() + "/log"
    QString coverFolder() const; // dataFolder() + "/video_cover"

    QString account() const;
    QString nickName() const;
    std::int32_t loginType() const;
    QString headImagePath() const;

    // Login and logout keep memory and the value store in step.
    void SetLogin(const QString& account, const QString& nickName, const QString& headImage,
                  std::int32_t loginType);
    void Logout();

private:
    CAppGlobals();
    struct Data;
    Data* d_;
};

// Exactly one '/' between folder and name (an empty folder counts as not
// ending in one).
QString AppPathJoin(const QString& folder, const QString& name);
// The same with the per-user data folder.
QString AppPathJoin(const QString& name);

}  // namespace kiv
