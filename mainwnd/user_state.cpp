#include "mainwnd/user_state.h"

#include <cmath>

namespace kiv {
namespace {

constexpr double kNicknameMaxWidth = 100.0;
constexpr double kNicknameKeptWidth = 90.0;
constexpr int kLoginQq = 2;
constexpr int kLoginWechat = 3;
constexpr int kIconCell = 28;

}  // namespace

QString ShortNickname(const QString& nickname, const std::function<double(const QString&)>& width) {
    const double full = width(nickname);
    if (full <= kNicknameMaxWidth) return nickname;
    const double kept = std::floor(kNicknameKeptWidth / full * nickname.size());
    const qsizetype n = kept < 0 ? 0 : static_cast<qsizetype>(kept);
    if (n >= nickname.size()) return nickname + QStringLiteral("...");
    return nickname.left(n) + QStringLiteral("...");
}

QString LoginTypeIconName(int loginType) {
    switch (loginType) {
        case kLoginQq:
            return QStringLiteral("pic_login_qq");
        case kLoginWechat:
            return QStringLiteral("pic_login_wechat");
        default:
            return QStringLiteral("pic_login_tel");
    }
}

std::array<QString, 3> LoginTypeImages(int loginType) {
    const QString base = QStringLiteral("file='../default/button/%1.png' dest='0,0,%2,%2' ")
                             .arg(LoginTypeIconName(loginType))
                             .arg(kIconCell);
    std::array<QString, 3> images;
    for (int i = 0; i < 3; ++i)
        images[i] = base + QStringLiteral("source='%1,0,%2,%3'")
                               .arg(i * kIconCell)
                               .arg((i + 1) * kIconCell)
                               .arg(kIconCell);
    return images;
}

}  // namespace kiv
