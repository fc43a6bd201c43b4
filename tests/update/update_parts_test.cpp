// The update checker's rules without a server: versions and the page,
// signatures and where their key comes from, the daily rule.

#include "base/value_store.h"
#include "tests/support/temp_home.h"
#include "update/daily_check.h"
#include "update/installer_signature.h"
#include "update/release_notes.h"
#include "update/version_compare.h"
#include "update_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using updatetest::KeyPair;
using updatetest::WriteFile;

TEST(UpdateVersions, CompareNumberByNumber) {
    const struct {
        const char* published;
        const char* installed;
        bool newer;
    } cases[] = {
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"1.0.10", "1.0.9", true},
        {"1.0.0", "1.0.0", false},
        {"1.0.0\r", "1.0.0", false},
        {" 1.0.1 ", "1.0.0", true},
        {"1.2", "1.2.0", false},
        {"1.2.0.1", "1.2", true},
        {"2", "1.99.99", true},
        {"1.0.1", "", true},
        {"1.0.1", "dev", true},
        {"abc", "1.0", false},
        {"1..2", "1.0", false},
        {"1.0-rc1", "0.9", false},
        {"", "", false},
        {"1.0.0.0.0.0.0.0.1", "1", false},  // more parts than any version has
    };
    for (const auto& c : cases)
        EXPECT_EQ(kiv::IsNewerVersion(c.published, c.installed), c.newer)
            << c.published << " over " << c.installed;
}

TEST(UpdateVersions, ThePage) {
    const struct {
        const char* page;
        std::optional<QString> version;
    } cases[] = {
        {"version=1.0.3", "1.0.3"},
        {"version=1.0.3\r\n", "1.0.3"},  // the carriage return takes no part
        {"version=\t1.2\n", "1.2"},
        {"Version=1.0.3", std::nullopt},
        {"version=", std::nullopt},
        {"version=latest", std::nullopt},
        {"<html>404</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(kiv::ParseVersionPage(c.page), c.version) << c.page;
}

TEST(UpdateNotes, OnlyUtf8IsDecoded) {
    const struct {
        QByteArray bytes;
        std::optional<QString> text;
    } cases[] = {
        {"修复了崩溃\n", QStringLiteral("修复了崩溃\n")},
        {"\xef\xbb\xbfnotes", QStringLiteral("notes")},  // the mark goes
        {"", QString()},
        {"caf\xe9", std::nullopt},
        {"a\xc0\xaf", std::nullopt},     // an overlong "/"
        {"\xed\xa0\x80", std::nullopt},  // a UTF-16 half
        {"\xe4\xb8", std::nullopt},      // cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(kiv::DecodeNotes(c.bytes), c.text) << c.bytes.toHex().data();
}

TEST(UpdateNotes, CutToTheQuestionsFewLinesAsPlainText) {
    const QString e(QChar(0x2026));
    const QString longLine(100, u'长');
    const struct {
        const char* what;
        QString notes;
        QString shown;
    } cases[] = {
        {"as it is", "修复了崩溃\n新增 MOV 输出", "修复了崩溃\n新增 MOV 输出"},
        {"line ends", "a\r\nb\rc", "a\nb\nc"},
        {"blank ends and runs", "\n\n  \na\n\n\n\nb  \n\n", "a\n\nb"},
        {"controls, tabs and bidi overrides", QString("a\tb\x01") + "c" + QChar(0x202E) + "d",
         "a bcd"},
        {"markup stays text", "<b>粗体</b> &amp;", "<b>粗体</b> &amp;"},
        {"a long line", longLine, QString(59, u'长') + e},
        {"too many lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", "1\n2\n3\n4\n5\n6\n7\n8" + e},
        {"too much in all", (longLine.left(50) + "\n").repeated(6),
         (longLine.left(50) + "\n").repeated(4) + longLine.left(39) + e},
        {"an emoji is never split", QString(58, u'x') + QString::fromUtf8("😀😀"),
         QString(58, u'x') + e},
        {"nothing but blanks", " \n\t\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = kiv::CutNotes(c.notes);
        EXPECT_EQ(shown, c.shown);
        // The characters, plus the line breaks and one ellipsis.
        EXPECT_LE(shown.size(), kiv::kNotesShownChars + kiv::kNotesShownLines);
        EXPECT_LE(shown.count(u'\n') + 1, kiv::kNotesShownLines);
    }
}

TEST(UpdateNotes, TheQuestionNamesTheVersionAndShowsTheNotesBelow) {
    const QString format = QStringLiteral("发现新版本 %1，是否立即安装？");
    EXPECT_EQ(kiv::UpdateQuestionText(format, "2.3.4", "更新内容：", "修复了崩溃"),
              "发现新版本 2.3.4，是否立即安装？\n\n更新内容：\n修复了崩溃");
    // Without notes, or with notes that clean away to nothing: the version only.
    for (const QString& none : {QString(), QStringLiteral("\n \x01\n")})
        EXPECT_EQ(kiv::UpdateQuestionText(format, "2.3.4", "更新内容：", none),
                  "发现新版本 2.3.4，是否立即安装？");
    // A table of an older build without the place for the version.
    EXPECT_EQ(kiv::UpdateQuestionText("发现新版本，是否立即安装？", "2.3.4", "更新内容：", ""),
              "发现新版本，是否立即安装？");
}

TEST(UpdateSignature, OnlyTheWholeFileSignedByTheKeyPasses) {
    QTemporaryDir dir;
    const KeyPair ours(dir.filePath("ours.pem")), theirs(dir.filePath("theirs.pem"));
    const QByteArray package(100 * 1024, 'p');
    const QString file = dir.filePath("pkg.deb");
    ASSERT_TRUE(WriteFile(file, package));
    const QByteArray good = ours.Sign(package);
    QByteArray flipped = good;
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    QByteArray tampered = package;
    tampered[50000] = 'q';
    const QString tamperedFile = dir.filePath("tampered.deb");
    ASSERT_TRUE(WriteFile(tamperedFile, tampered));
    ASSERT_TRUE(WriteFile(dir.filePath("not-a-key.pem"), "-----BEGIN PUBLIC KEY-----\nxx\n"));
    const QString key = ours.publicFile();
    const struct {
        const char* what;
        QString file;
        QByteArray sig;
        QString key;
        bool ok;
    } cases[] = {
        {"good", file, good, key, true},
        {"tampered file", tamperedFile, good, key, false},
        {"damaged signature", file, flipped, key, false},
        {"another key's signature", file, theirs.Sign(package), key, false},
        {"verified with another key", file, good, theirs.publicFile(), false},
        {"short signature", file, good.left(63), key, false},
        {"no signature", file, QByteArray(), key, false},
        {"no key file", file, good, dir.filePath("missing.pem"), false},
        {"no key at all", file, good, QString(), false},
        {"not a key", file, good, dir.filePath("not-a-key.pem"), false},
        {"no file", dir.filePath("missing.deb"), good, key, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kiv::VerifyInstallerSignature(c.file, c.sig, c.key), c.ok) << c.what;
}

TEST(UpdateSignature, KeyFromTheMachineFolderNeverFromTheUser) {
    kivtest::TempHome home;
    QTemporaryDir machine;
    qputenv("KIV_MACHINE_CONFIG_DIR", QFile::encodeName(machine.path()));
    // A key in the user's own settings counts for nothing.
    ASSERT_TRUE(WriteFile(home.configHome() + "/kiv_video_converter/update_key.pem", "user"));
    // The test program has none beside itself, so without the machine's
    // there is none.
    EXPECT_EQ(kiv::UpdatePublicKeyFile(), QString());
    const QString pinned = machine.filePath("update_key.pem");
    ASSERT_TRUE(WriteFile(pinned, "machine"));
    EXPECT_EQ(kiv::UpdatePublicKeyFile(), pinned);
    qunsetenv("KIV_MACHINE_CONFIG_DIR");
}

TEST(UpdateDaily, OnceADayByTheWholeDate) {
    kivtest::TempHome home;
    const QDate day(2024, 1, 15);
    kiv::ValueStore& user = kiv::ValueStore::User();
    // An older store with only the day of the month: checked.
    ASSERT_TRUE(user.WriteDword("UpdateDay", 15));
    EXPECT_TRUE(kiv::DailyCheckDue(day));
    kiv::MarkDailyCheck(day);
    std::uint32_t stored = 0;
    EXPECT_TRUE(user.ReadDword("UpdateDay", stored));
    EXPECT_EQ(stored, 15u);
    EXPECT_EQ(user.ReadText("UpdateDate"), "2024-01-15");
    EXPECT_FALSE(kiv::DailyCheckDue(day));
    EXPECT_TRUE(kiv::DailyCheckDue(QDate(2024, 2, 15)));  // same day, next month
    EXPECT_TRUE(kiv::DailyCheckDue(QDate(2024, 1, 16)));
}

}  // namespace
