#include "base/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class IniFile : public ::testing::Test {
protected:
    QString path() const { return QDir(dir_.path()).filePath("test.ini"); }
    void write(const QByteArray& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray contents() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

TEST_F(IniFile, TextReadRules) {
    const struct {
        QByteArray file;
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"[Partner]\nId=123\n", "Partner", "Id", "123"},
        {"[PARTNER]\nid=123\n", "partner", "ID", "123"},                      // names ignore case
        {"  [ Partner ]  \n   Id   =   12 3   \n", "Partner", "Id", "12 3"},  // blanks trimmed
        {"[Partner]\r\nId=77\r\n", "Partner", "Id", "77"},                    // CR LF
        {"\xEF\xBB\xBF[Partner]\nId=5\n", "Partner", "Id", "5"},              // UTF-8 mark
        {"[Partner]\nId=\"quoted value\"\n", "Partner", "Id", "quoted value"},
        {"[Partner]\nId='x'\n", "Partner", "Id", "x"},
        {"[Partner]\nId=\"half\n", "Partner", "Id", "\"half"},
        {"[Partner]\nId=\n", "Partner", "Id", ""},        // present but empty
        {"[Partner]\nId\n", "Partner", "Id", ""},         // no '=' at all
        {"[Partner]\n;Id=1\n", "Partner", "Id", "dflt"},  // comment
        {"[Partner]\nId=a=b\n", "Partner", "Id", "a=b"},
        {"[Partner]\nId=1\nId=2\n[Partner]\nId=3\n", "Partner", "Id", "1"},  // first wins
        {"Id=1\n[Partner]\n", "Partner", "Id", "dflt"},  // key before any section
        {"[Other]\nId=1\n", "Partner", "Id", "dflt"},
        {"[Partner]\n[main]\nId=1\n", "Partner", "Id", "dflt"},  // key of the next section
        {"[Partner]\nId=中文\n", "Partner", "Id", "中文"},
        {"[Partner]\nId=12", "Partner", "Id", "12"},  // half-written, no newline
        {"[Partn", "Partner", "Id", "dflt"},
        {"", "Partner", "Id", "dflt"},
        {QByteArray("\x00\x01\xFF[\x00]=\xFE", 9), "Partner", "Id", "dflt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        write(c.file);
        EXPECT_EQ(kiv::IniReadText(path(), c.section, c.key, "dflt"),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(IniFile, MissingFileAndLimits) {
    EXPECT_EQ(kiv::IniReadText(path(), "a", "b", "900"), "900");
    EXPECT_EQ(kiv::IniReadText(path(), "a", "b", "trail   "), "trail");
    EXPECT_EQ(kiv::IniReadInt(path(), "a", "b", 7), 7);
    EXPECT_FALSE(kiv::IniFindText(path(), "a", "b").has_value());
    write("[a]\nb=" + QByteArray(400, 'z') + "\n");
    EXPECT_EQ(kiv::IniReadText(path(), "a", "b", "").size(), 259);
    EXPECT_EQ(kiv::IniReadText(path(), "a", "b", "", 10), QString(10, 'z'));
    EXPECT_EQ(kiv::IniReadText(path(), "a", "b", "", kiv::kIniWholeValue), QString(400, 'z'));
}

TEST_F(IniFile, IntegerReadRules) {
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"1", 1},   {"0", 0}, {"  42  ", 42}, {"-5", -5},   {"+8", 8},          {"12abc", 12},
        {"abc", 0}, {"", 99}, {"0x1F", 31},   {"\"3\"", 3}, {"4294967295", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        write(QByteArray("[main]\ntitle=") + c.value + "\n");
        EXPECT_EQ(kiv::IniReadInt(path(), "MAIN", "Title", 99), c.expected);
    }
}

TEST_F(IniFile, WriteKeepsEveryOtherLine) {
    write("; a comment\n[path]\n  output_path = /old \n\n[Other]\nx=1\nweird line\n");
    ASSERT_TRUE(kiv::IniWriteText(path(), "PATH", "Output_Path", "/new/folder"));
    EXPECT_EQ(contents(),
              "; a comment\n[path]\noutput_path=/new/folder\n\n[Other]\nx=1\nweird line\n");

    ASSERT_TRUE(kiv::IniWriteText(path(), "path", "second", "2"));
    EXPECT_EQ(
        contents(),
        "; a comment\n[path]\noutput_path=/new/folder\nsecond=2\n\n[Other]\nx=1\nweird line\n");

    ASSERT_TRUE(kiv::IniWriteText(path(), "Main", "HasNewInstaller", "1"));
    EXPECT_TRUE(contents().endsWith("weird line\n[Main]\nHasNewInstaller=1\n"));
    EXPECT_EQ(kiv::IniReadInt(path(), "main", "hasnewinstaller", 0), 1);
    EXPECT_EQ(kiv::IniReadText(path(), "other", "X", ""), "1");
}

TEST_F(IniFile, WriteCreatesFilesAndKeepsLineEnds) {
    ASSERT_TRUE(kiv::IniWriteText(path(), "path", "output_path", "/a b/中文"));
    EXPECT_EQ(contents(), "[path]\noutput_path=/a b/中文\n");
    EXPECT_EQ(kiv::IniReadText(path(), "path", "output_path", ""), "/a b/中文");

    write("[General]\r\nCanUpdate=0\r\n");
    ASSERT_TRUE(kiv::IniWriteText(path(), "Main", "HasNewInstaller", "1"));
    EXPECT_EQ(contents(), "[General]\r\nCanUpdate=0\r\n[Main]\r\nHasNewInstaller=1\r\n");

    write("[General]\nCanUpdate=0");  // no newline at the end
    ASSERT_TRUE(kiv::IniWriteText(path(), "General", "CanUpdate", "1"));
    EXPECT_EQ(contents(), "[General]\nCanUpdate=1\n");
}

TEST_F(IniFile, AFeffStartingALineIsTextNotAByteOrderMark) {
    // Only the file's first bytes can be a byte-order mark.
    const QString key = QChar(0xFEFF) + QString("k");
    ASSERT_TRUE(kiv::IniWriteText(path(), "s", key, "1"));
    ASSERT_TRUE(kiv::IniWriteText(path(), "s", key, "2"));
    EXPECT_EQ(contents(), "[s]\n\xEF\xBB\xBFk=2\n");  // found again, not added twice
    EXPECT_EQ(kiv::IniReadText(path(), "s", key, "absent"), "2");
    EXPECT_EQ(kiv::IniReadText(path(), "s", "k", "absent"), "absent");
}

TEST_F(IniFile, WritesThatWouldChangeTheStructureAreRefused) {
    write("[path]\noutput_path=/keep\n");
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"path", "output_path", "/evil\n[General]\nCanUpdate=0"},
        {"path", "output_path", "/evil\rx"},
        {"pa]th", "k", "v"},
        {"path", "k=v", "v"},
        {"path", "[k", "v"},
        {"path", ";k", "v"},
        {"", "k", "v"},
        {"path", "", "v"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.value);
        EXPECT_FALSE(kiv::IniWriteText(path(), r.section, r.key, r.value));
    }
    EXPECT_EQ(contents(), "[path]\noutput_path=/keep\n");
    EXPECT_FALSE(
        kiv::IniWriteText(QDir(dir_.path()).filePath("no/such/folder.ini"), "a", "b", "c"));
}

}  // namespace
