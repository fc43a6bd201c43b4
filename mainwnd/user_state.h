#pragma once
// What the caption shows of the logged-in user, apart from the window: the
// nickname shortened to fit, and the icon of the way the user logged in.

#include <QString>

#include <array>
#include <functional>

namespace kiv {

// A nickname wider than 100 unscaled pixels keeps the first
// floor(90 / width × length) characters followed by "...". width measures a
// text in unscaled pixels with the caption's font.
QString ShortNickname(const QString& nickname, const std::function<double(const QString&)>& width);

// "pic_login_qq" for QQ (2), "pic_login_wechat" for WeChat (3),
// "pic_login_tel" for any other login type.
QString LoginTypeIconName(int loginType);

// The normal, hot and pushed images of "userNickname": the icon's three
// 28 × 28 cells.
std::array<QString, 3> LoginTypeImages(int loginType);

}  // namespace kiv
