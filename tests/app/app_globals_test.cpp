#include "base/app_globals.h"

#include "base/value_store.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(AppPathJoin, ExactlyOneSlash) {
    const struct {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"/opt/app", "oem.ini", "/opt/app/oem.ini"},
        {"/opt/app/", "oem.ini", "/opt/app/oem.ini"},
        {"", "pic_head.png", "/pic_head.png"},
        {"/", "x", "/x"},
        {"rel", "log", "rel/log"},
    };
    for (const auto& c : cases) EXPECT_EQ(kiv::AppPathJoin(c.folder, c.name), c.expected);
}

TEST(CAppGlobals, FoldersAndTheirCreation) {
    kivtest::TempHome home;
    const QString data = home.dataHome() + "/kiv_video_converter";
    ASSERT_FALSE(QFileInfo::exists(data));
    kiv::CAppGlobals g("/opt/kiv/");
    EXPECT_EQ(g.appFolder(), "/opt/kiv");
    EXPECT_EQ(g.dataFolder(), data);
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_EQ(g.logFolder(), data + "/log");
    EXPECT_EQ(g.coverFolder(), data + "/video_cover");
    EXPECT_FALSE(QFileInfo::exists(g.logFolder())) << "the log folder is made by start-up";
    EXPECT_EQ(kiv::AppPathJoin(g.appFolder(), "oem.ini"), "/opt/kiv/oem.ini");
}

TEST(CAppGlobals, SavedAccountRules) {
    const struct {
        const char* what;
        const char* account;
        const char* nick;
        bool hasType;
        bool loggedIn;
    } cases[] = {
        {"both set", "13800000000", "小明", true, true},
        {"account without nickname", "13800000000", "", true, false},
        {"nickname without account", "", "小明", true, false},
        {"nothing saved", nullptr, nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kivtest::TempHome home;
        kiv::ValueStore& store = kiv::ValueStore::User();
        if (c.account) store.WriteText("Account", c.account);
        if (c.nick) store.WriteText("NickName", c.nick);
        if (c.hasType) store.WriteDword("LoginType", 3);
        store.WriteText("HeadImage", "/somewhere/else.png");
        kiv::CAppGlobals g("/opt/kiv");
        EXPECT_EQ(g.account(), c.loggedIn ? QString::fromUtf8(c.account) : QString());
        EXPECT_EQ(g.nickName(), c.loggedIn ? QString::fromUtf8(c.nick) : QString());
        EXPECT_EQ(g.loginType(), c.hasType ? 3 : 0);
        // Whatever "HeadImage" holds, start-up fixes the head picture's place.
        EXPECT_EQ(g.headImagePath(), home.dataHome() + "/kiv_video_converter/pic_head.png");
    }
}

TEST(CAppGlobals, LoginAndLogoutKeepStoreInStep) {
    kivtest::TempHome home;
    kiv::ValueStore& store = kiv::ValueStore::User();
    {
        kiv::CAppGlobals g("/opt/kiv");
        g.SetLogin("openid-1", "Nick", "", 2);
        EXPECT_EQ(g.headImagePath(), home.dataHome() + "/kiv_video_converter/pic_head.png");
        EXPECT_FALSE(store.Exists("HeadImage")) << "an empty head image is not written";
        g.SetLogin("openid-1", "Nick", "/data/head", 2);
        EXPECT_EQ(g.headImagePath(), "/data/head");
        EXPECT_EQ(store.ReadText("HeadImage"), "/data/head");
    }
    kiv::CAppGlobals next("/opt/kiv");
    EXPECT_EQ(next.account(), "openid-1");
    EXPECT_EQ(next.nickName(), "Nick");
    EXPECT_EQ(next.loginType(), 2);
    next.Logout();
    EXPECT_EQ(next.account(), QString());
    EXPECT_EQ(next.headImagePath(), QString());
    EXPECT_EQ(next.loginType(), 0);
    for (const char* name : {"Account", "NickName", "LoginType", "HeadImage"})
        EXPECT_FALSE(store.Exists(name)) << name;
}

TEST(CAppGlobals, DataFolderThatCannotBeMade) {
    kivtest::TempHome home;
    home.writeFile("blocker", "not a folder");
    qputenv("XDG_DATA_HOME", (home.path() + "/blocker/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/blocker/config").toUtf8());
    kiv::CAppGlobals g("/opt/kiv");
    EXPECT_EQ(g.dataFolder(), home.path() + "/blocker/data/kiv_video_converter");
    EXPECT_FALSE(QFileInfo::exists(g.dataFolder()));
    EXPECT_EQ(g.account(), QString());
    g.SetLogin("a", "b", "", 1);  // the store cannot be written: no crash, memory still set
    EXPECT_EQ(g.account(), "a");
}

}  // namespace
