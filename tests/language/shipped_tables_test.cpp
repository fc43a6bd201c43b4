// The tables the build ships, and the translators' source format.

#include "base/language_file.h"
#include "tools/lang_packer/lang_source.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const char* const kMessageKeys[] = {
    "Title",
    "QuestionTitle",
    "ConfirmClose",
    "ConfirmStop",
    "ClearVideo",
    "RemoveVideo",
    "VideoExist",
    "CannotRecode",
    "OutputExist",
    "AllConverted",
    "LoginSuccess",
    "VerifyCodeIsEmpty",
    "VerifyCodeWrong",
    "InvalidMobile",
    "VerifyCodeIsError",
    "AuthorizationFailed",
    "InitNodeDllFailed",
    "Updating",
    "NotUpdate",
    "HasUpdate",
    "HasUpdateVersion",
    "UpdateFail",
    "NoVersion",
    "ErrNetworkLost",
    "ForceLogout",
    "NameExist",
    "NameIsEmpty",
    "NameHasSlash",
    "PowerOffFailed",
    "PowerOffCountdown",
    "NameHasControl",
    "OpenFailed",
    "AccountTooLong",
    "AccountServiceDown",
    "SourceMissing",
    "SourceIsFolder",
    "SourceNoPermission",
    "SourceNotMedia",
    "SourceDamaged",
    "SourceNameNotUtf8",
};
const char* const kTextKeys[] = {
    "Feedback",
    "QQLogin",
    "CpatchaValidTime",
    "SendCpatchaAgain",
    "DownloadingUpdate",
    "DownloadingUpdateProgress",
    "UpdateInstalling",
    "UpdateDownloadFailed",
    "UpdateSignatureRefused",
    "UpdateInstallerFailed",
    "UpdateNotesHeading",
    "ProductName",
    "SK",
    "RecodeFailed",
    "BatchEnded",
    "BatchEndedIncomplete",
    "FailNoConverter",
    "FailNoOutputFolder",
    "FailReadOnlyFolder",
    "FailDiskFull",
    "FailIncomplete",
    "FailConverterKilled",
    "FailExitStatus",
    "FailTooShort",
    "FailSameAsSource",
    "FailOutputBusy",
    "FailSourceMissing",
    "FailSourceDamaged",
    "FailStreamNotHeld",
    "Stopped",
    "ViewLog",
    "MediaFilesFilter",
    "AllFilesFilter",
    "OutputSavedAs",
    "SourceIncomplete",
    "TimeLeft",
    "BatchProgress",
    "BatchTimeLeft",
    "BatchOutputKept",
    "BatchInterrupted",
};

QString Shipped(const char* name) {
    return QDir(KIV_TEST_APP_DIR).filePath(QString("language/") + name);
}

QString Value(const char* file, const char* section, const char* key) {
    QString v;
    EXPECT_TRUE(kiv::LookupInLanguageFile(Shipped(file), section, key, &v))
        << file << " lacks " << section << "/" << key;
    return v;
}

TEST(ShippedTables, HoldEveryKeyInBothScripts) {
    const struct {
        const char* section;
        const char* const* keys;
        size_t count;
    } sections[] = {{"Message", kMessageKeys, std::size(kMessageKeys)},
                    {"Text", kTextKeys, std::size(kTextKeys)}};
    for (const auto& s : sections) {
        for (size_t i = 0; i < s.count; ++i) {
            const QString cn = Value("cn.dat", s.section, s.keys[i]);
            const QString tw = Value("tw.dat", s.section, s.keys[i]);
            EXPECT_FALSE(cn.isEmpty()) << s.keys[i];
            EXPECT_FALSE(tw.isEmpty()) << s.keys[i];
            if (QString(s.keys[i]) != "SK") {
                EXPECT_NE(cn, tw) << s.keys[i] << ": the Traditional text should not be a copy";
            }
        }
    }
}

TEST(ShippedTables, CountdownTakesExactlyOneNumber) {
    for (const char* file : {"cn.dat", "tw.dat"}) {
        const QString fmt = Value(file, "Text", "CpatchaValidTime");
        EXPECT_EQ(fmt.count("%"), 1) << file;
        EXPECT_EQ(fmt.count("%d"), 1) << file;
        EXPECT_TRUE(QString::asprintf(fmt.toUtf8().constData(), 118).contains("118")) << file;
    }
}

// Texts the program fills with QString::arg: each takes exactly one %1.
TEST(ShippedTables, UpdateTextsTakeTheirOneArgument) {
    const struct {
        const char* section;
        const char* key;
        const char* needle;  // what the filled text must show
    } cases[] = {{"Message", "HasUpdateVersion", "2.3.4"},
                 {"Text", "DownloadingUpdateProgress", "45%"}};
    for (const char* file : {"cn.dat", "tw.dat"}) {
        for (const auto& c : cases) {
            const QString text = Value(file, c.section, c.key);
            EXPECT_EQ(text.count("%1"), 1) << file << " " << c.key;
            const QString value = QString(c.needle).remove('%');
            EXPECT_TRUE(text.arg(value).contains(c.needle)) << file << " " << c.key;
        }
    }
}

TEST(ShippedTables, SimplifiedAndTraditionalLookRight) {
    EXPECT_TRUE(Value("cn.dat", "Message", "ConfirmClose").contains("视频"));
    EXPECT_TRUE(Value("tw.dat", "Message", "ConfirmClose").contains("影片"));
    EXPECT_TRUE(Value("cn.dat", "Text", "QQLogin").contains("登录"));
    EXPECT_TRUE(Value("tw.dat", "Text", "QQLogin").contains("登入"));
}

TEST(LangSource, ParsesEntriesAndRejectsSlips) {
    const struct {
        const char* source;
        bool ok;
        int entries;
        const char* errorPart;
    } cases[] = {
        {"# comment\n\nA = 一\r\nB=two words \n", true, 2, ""},
        {"A = line\\nbreak \\\\ tab\\t", true, 1, ""},
        {"A = 1\nA = 2\n", false, 0, "twice"},
        {"no equals here\n", false, 0, "line 1"},
        {"= value\n", false, 0, "line 1"},
        {"A = bad \\q escape\n", false, 0, "escape"},
    };
    for (const auto& c : cases) {
        kiv::LanguageSection entries;
        QString error;
        EXPECT_EQ(kivtools::ParseLangSource(c.source, &entries, &error), c.ok) << c.source;
        if (c.ok) {
            EXPECT_EQ(static_cast<int>(entries.size()), c.entries) << c.source;
        } else {
            EXPECT_TRUE(error.contains(c.errorPart)) << error.toStdString();
        }
    }
    kiv::LanguageSection entries;
    QString error;
    ASSERT_TRUE(
        kivtools::ParseLangSource("A = line\\nbreak \\\\ tab\\t\nB = 二 ", &entries, &error));
    EXPECT_EQ(entries[0].value, "line\nbreak \\ tab\t");
    EXPECT_EQ(entries[1].key, "B");
    EXPECT_EQ(entries[1].value, "二");
}

TEST(LangSource, RejectsValuesTheReaderWouldCut) {
    kiv::LanguageSection entries;
    QString error;
    const QByteArray ok = "K = " + QString(259, u'字').toUtf8();
    const QByteArray tooLong = "K = " + QString(260, u'字').toUtf8();
    EXPECT_TRUE(kivtools::ParseLangSource(ok, &entries, &error));
    entries.clear();
    EXPECT_FALSE(kivtools::ParseLangSource(tooLong, &entries, &error));
    EXPECT_TRUE(error.contains("259"));
}

}  // namespace
