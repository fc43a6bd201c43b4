#include "base/app_config.h"
#include "base/oem_config.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(COemConfig, ValuesAndDefaults) {
    const struct {
        const char* what;
        const char* file;  // nullptr: no oem.ini at all
        const char* partner;
        int title;
        const char* caption;
    } cases[] = {
        {"missing", nullptr, "900", 0, "Kivex视频格式转换器"},
        {"empty", "", "900", 0, "Kivex视频格式转换器"},
        {"binary", "\x01\xFF\xFE\x00\x13", "900", 0, "Kivex视频格式转换器"},
        {"partner title", "[Partner]\nId=1234\n[main]\ntitle=1\n", "1234", 1,
         "Orvan视频格式转换器"},
        {"other title value", "[main]\ntitle=2\n", "900", 2, "Kivex视频格式转换器"},
        {"names in other case", "[PARTNER]\nid=55\n[Main]\nTITLE=1\n", "55", 1,
         "Orvan视频格式转换器"},
        {"half written", "[Partner]\nId=12", "12", 0, "Kivex视频格式转换器"},
        {"cut in the section name", "[Partner]\nId=7\n[ma", "7", 0, "Kivex视频格式转换器"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("oem.ini");
        if (c.file) writeFile(path, QByteArray(c.file, c.what == std::string("binary") ? 5 : -1));
        kiv::COemConfig oem;
        oem.Load(path);
        EXPECT_EQ(oem.partnerId(), c.partner);
        EXPECT_EQ(oem.titleSwitch(), c.title);
        EXPECT_EQ(oem.ProductTitle(), QString::fromUtf8(c.caption));
    }
}

TEST(COemConfig, ShippedFileGivesTheDefaults) {
    kiv::COemConfig oem;
    const QString shipped = QStringLiteral(KIV_TEST_APP_DIR "/oem.ini");
    ASSERT_TRUE(QFile::exists(shipped));
    oem.Load(shipped);
    EXPECT_EQ(oem.partnerId(), "900");
    EXPECT_EQ(oem.titleSwitch(), 0);
}

TEST(CAppConfig, CanUpdateAndNewInstallerFlag) {
    const struct {
        const char* file;
        int canUpdate;
    } cases[] = {{nullptr, 1},
                 {"", 1},
                 {"[General]\nCanUpdate=0\n", 0},
                 {"[general]\ncanupdate=", 1},
                 {"[General]\nCanUpdate=x", 0},
                 {"\xFF\xFE\x00", 1}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        if (c.file) writeFile(path, c.file);
        kiv::CAppConfig config;
        config.Load(path);
        EXPECT_EQ(config.path(), path);
        EXPECT_EQ(config.canUpdate(), c.canUpdate) << (c.file ? c.file : "(missing)");
        EXPECT_FALSE(config.HasNewInstaller());
        ASSERT_TRUE(config.SetHasNewInstaller());
        EXPECT_TRUE(config.HasNewInstaller());
        EXPECT_EQ(config.canUpdate(), c.canUpdate);
    }
}

TEST(PathIni, OutputFolderRoundTrip) {
    kivtest::TempHome home;
    EXPECT_EQ(kiv::PathIniFile(), home.dataHome() + "/kiv_video_converter/path.ini");
    EXPECT_EQ(kiv::ReadOutputPath("/home/u/Documents/KivVideoConvert/Convert"),
              "/home/u/Documents/KivVideoConvert/Convert");
    QDir().mkpath(QFileInfo(kiv::PathIniFile()).path());
    ASSERT_TRUE(kiv::WriteOutputPath("/media/视频 输出"));
    EXPECT_EQ(kiv::ReadOutputPath("/default"), "/media/视频 输出");
    // Longer than the old 259-character buffer.
    const QString deep = "/media/" + QString(300, 'd') + "/" + QString(300, QChar(0x89C6));
    ASSERT_TRUE(kiv::WriteOutputPath(deep));
    EXPECT_EQ(kiv::ReadOutputPath("/default"), deep);
}

}  // namespace
