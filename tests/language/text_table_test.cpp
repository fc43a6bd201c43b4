// Lookups by section and key as the program makes them.

#include "base/text_table.h"

#include "base/language_file.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class TextTable : public ::testing::Test {
protected:
    void SetUp() override { path_ = QDir(home_.path()).filePath("cn.dat"); }
    void TearDown() override { kiv::SetLanguageFileOverride(QString()); }

    void Write(const kiv::LanguageSections& sections) {
        QString error;
        ASSERT_TRUE(kiv::WriteLanguageFile(path_, sections, &error)) << error.toStdString();
        kiv::SetLanguageFileOverride(path_);
    }

    kivtest::TempHome home_;
    QString path_;
};

TEST_F(TextTable, CodePagePicksTheFileAndTheWebLanguage) {
    const struct {
        int codePage;
        const char* file;
        const char* web;
    } cases[] = {{936, "cn.dat", "zh-CN"}, {950, "tw.dat", "zh-TW"}, {1252, "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(kiv::LanguageFileName(c.codePage), c.file) << c.codePage;
        EXPECT_EQ(kiv::WebLanguage(c.codePage), c.web) << c.codePage;
    }
    EXPECT_EQ(kiv::WebLanguage(), kiv::WebLanguage(kiv::kLanguageCodePage));
    EXPECT_TRUE(kiv::LanguageFilePath(936).endsWith("/language/cn.dat"));
    EXPECT_TRUE(kiv::LanguageFilePath(950).endsWith("/language/tw.dat"));
    // Any other code page names the folder, which no lookup can open.
    EXPECT_TRUE(kiv::LanguageFilePath(1252).endsWith("/language/"));
    kiv::SetLanguageFileOverride(kiv::LanguageFilePath(1252));
    QString out;
    EXPECT_FALSE(kiv::LookupText("Text", "Feedback", "dflt", &out, 260));
    EXPECT_EQ(out, "dflt");
}

TEST_F(TextTable, ValuesAndDefaultsAreCutToTheBuffer) {
    const QString v259(259, u'长');
    const QString v300 = QString(258, u'a') + "bcdefg" + QString(36, u'z');
    Write({{"Text", {{"Exact", v259}, {"Long", v300}}}});
    const struct {
        const char* key;
        int buffer;
        bool found;
        QString expected;
    } cases[] = {
        {"Exact", 260, true, v259},
        {"Long", 260, true, v300.left(259)},
        {"Long", 5, true, "aaaa"},
        {"Long", 1, true, ""},
        {"Absent", 260, false, "the default"},
        {"Absent", 4, false, "the"},
    };
    for (const auto& c : cases) {
        QString out = "untouched";
        EXPECT_EQ(kiv::LookupText("Text", c.key, "the default", &out, c.buffer), c.found) << c.key;
        EXPECT_EQ(out, c.expected) << c.key << " buffer " << c.buffer;
    }
    EXPECT_EQ(kiv::GetText("Long").size(), 259);
    EXPECT_EQ(kiv::GetText("Long"), v300.left(259));
}

TEST_F(TextTable, GetTextReadsOnlyTheTextSectionAndIsEmptyWhenAbsent) {
    Write({{"Text", {{"Feedback", "意见反馈"}, {"Dup", "one"}, {"Dup", "two"}}},
           {"Message", {{"Only", "message"}}}});
    EXPECT_EQ(kiv::GetText("Feedback"), "意见反馈");
    EXPECT_EQ(kiv::GetText("Dup"), "one");
    EXPECT_EQ(kiv::GetText("feedback"), "");
    EXPECT_EQ(kiv::GetText("Only"), "");
    EXPECT_EQ(kiv::GetText("Nothing"), "");
}

TEST_F(TextTable, EveryCallReadsTheFileAnew) {
    Write({{"Text", {{"Feedback", "旧"}}}});
    EXPECT_EQ(kiv::GetText("Feedback"), "旧");
    Write({{"Text", {{"Feedback", "新"}}}});
    EXPECT_EQ(kiv::GetText("Feedback"), "新");
    ASSERT_TRUE(QFile::remove(path_));
    EXPECT_EQ(kiv::GetText("Feedback"), "");
}

}  // namespace
