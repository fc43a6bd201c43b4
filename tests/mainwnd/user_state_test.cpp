// The caption's user area without the window: the shortened nickname and
// the login-type icon.

#include "mainwnd/user_state.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// Every character 10 pixels wide, so the cut is easy to follow.
double TenEach(const QString& text) { return 10.0 * text.size(); }

TEST(UserState, LongNicknamesKeepWhatFitsNinetyPixels) {
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {"", ""},
        {"小明", "小明"},
        {"abcdefghij", "abcdefghij"},              // 100 pixels: still fits
        {"abcdefghijk", "abcdefghi..."},           // 110 pixels: floor(90 / 110 × 11) = 9
        {"abcdefghijklmnopqrst", "abcdefghi..."},  // 200 pixels: floor(90 / 200 × 20) = 9
        {"abcdefghijklmnopqrstuvwxyzabcd", "abcdefghi..."},  // 300 pixels: 9 again
    };
    for (const auto& c : cases)
        EXPECT_EQ(kiv::ShortNickname(c.name, TenEach), c.shown) << c.name.toStdString();
}

TEST(UserState, ANameMeasuredWithARealFontIsCutToFit) {
    int argc = 1;
    char name[] = "user_state_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const QFontMetricsF metrics{QFont()};
    const auto width = [&](const QString& t) { return metrics.horizontalAdvance(t); };
    const QString shown = kiv::ShortNickname(QString(40, QChar(0x660E)), width);  // 明 × 40
    ASSERT_TRUE(shown.endsWith("..."));
    EXPECT_LE(width(shown.chopped(3)), 90.0 + width(QStringLiteral("明")));
    EXPECT_LT(shown.size(), 40);
}

TEST(UserState, TheIconFollowsTheLoginType) {
    EXPECT_EQ(kiv::LoginTypeIconName(2), "pic_login_qq");
    EXPECT_EQ(kiv::LoginTypeIconName(3), "pic_login_wechat");
    for (int other : {0, 1, 4, -1}) EXPECT_EQ(kiv::LoginTypeIconName(other), "pic_login_tel");
    const auto images = kiv::LoginTypeImages(2);
    EXPECT_EQ(images[0],
              "file='../default/button/pic_login_qq.png' dest='0,0,28,28' source='0,0,28,28'");
    EXPECT_EQ(images[1],
              "file='../default/button/pic_login_qq.png' dest='0,0,28,28' source='28,0,56,28'");
    EXPECT_EQ(images[2],
              "file='../default/button/pic_login_qq.png' dest='0,0,28,28' source='56,0,84,28'");
}

}  // namespace
