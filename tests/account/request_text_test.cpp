// The texts a request is made of, with no peer: escaping, the version
// digits, the signature and the password texts.

#include "account/account_api.h"
#include "account_home.h"
#include "base/language_file.h"
#include "base/service_settings.h"
#include "base/text_table.h"
#include "base/value_store.h"

#include <gtest/gtest.h>

namespace {

using kiv::CAccountApi;

TEST(AccountEscape, KeepsTheSafeSetAndEscapesEveryOtherByte) {
    const struct {
        QString text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"azAZ09", "azAZ09"},
        {"!'()*-./:_~", "!'()*-./:_~"},
        {" ", "%20"},
        {"%", "%25"},
        {"%26", "%2526"},
        {"a&b=c+d", "a%26b%3dc%2bd"},
        {"?#\\\"<>[]{}|^`@$,;", "%3f%23%5c%22%3c%3e%5b%5d%7b%7d%7c%5e%60%40%24%2c%3b"},
        {QString("\t\r\n") + QChar(0x7f), "%09%0d%0a%7f"},
        {QString::fromUtf8("é中"), "%c3%a9%e4%b8%ad"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "%f0%9f%98%80"},
    };
    for (const auto& c : cases) {
        QString out = "left over";
        EXPECT_TRUE(CAccountApi::EscapeUrlComponent(c.text, &out)) << c.escaped;
        EXPECT_EQ(out, c.escaped);
    }
}

TEST(AccountEscape, RefusesWhatWouldPassTheCapInsteadOfCuttingIt) {
    const QString eAcute = QString::fromUtf8("é");  // two bytes, six escaped
    // escapedBytes 0: the value does not fit.
    const struct {
        QString text;
        int escapedBytes;
    } cases[] = {
        {QString(1023, 'a'), 1023},
        {QString(1024, 'a'), 0},
        {QString(341, ' '), 1023},
        {QString(342, ' '), 0},
        {QString(1017, 'a') + eAcute, 1023},
        {QString(1018, 'a') + eAcute, 0},  // the last escape would straddle the cap
        {eAcute.repeated(170) + "abc", 1023},
        {eAcute.repeated(171), 0},
    };
    for (const auto& c : cases) {
        QString out = "left over";
        EXPECT_EQ(CAccountApi::EscapeUrlComponent(c.text, &out), c.escapedBytes > 0)
            << c.text.size();
        EXPECT_EQ(out.size(), c.escapedBytes);
        if (c.escapedBytes > 0) {
            EXPECT_EQ(QByteArray::fromPercentEncoding(out.toLatin1()), c.text.toUtf8());
        }
    }
    EXPECT_FALSE(CAccountApi::EscapeUrlComponent(QString(2000, '&'), nullptr));
    EXPECT_TRUE(CAccountApi::EscapeUrlComponent("x", nullptr));
}

TEST(AccountVersion, MajorMinorAndBuildWrittenTogether) {
    const struct {
        const char* version;
        const char* digits;
    } cases[] = {
        {"1.0.0", "100"}, {"1.0.0.1", "100"},  {"2.3.4.5", "234"}, {"10.20.300", "1020300"},
        {"1.2", "120"},   {"01.002.3", "123"}, {"1.0.0-1", "100"}, {"1.0.0~rc1", "100"},
    };
    for (const auto& c : cases) EXPECT_EQ(CAccountApi::VersionDigits(c.version), c.digits);
}

TEST(AccountVersion, ReadsTheInstalledVersionAtEveryCall) {
    kivtest::TempHome home;
    EXPECT_EQ(CAccountApi::VersionDigits(), CAccountApi::VersionDigits(KIV_VERSION));
    ASSERT_TRUE(kiv::ValueStore::User().WriteText("Version", "2.3.4.5"));
    EXPECT_EQ(CAccountApi::VersionDigits(), "234");
}

TEST(AccountSignature, Md5OfTheTextFollowedDirectlyByTheKey) {
    kivtest::TempHome home;
    const QString withKey = home.path() + "/with.dat";
    const QString withoutKey = home.path() + "/without.dat";
    QString error;
    ASSERT_TRUE(
        kiv::WriteLanguageFile(withKey, {{"Text", {{"Other", "x"}, {"SK", "k-1"}}}}, &error))
        << error.toStdString();
    ASSERT_TRUE(kiv::WriteLanguageFile(withoutKey, {{"Text", {{"Other", "x"}}}}, &error))
        << error.toStdString();
    const QString text = "lc=zh_CN&product_id=7&version=100";
    const struct {
        QString table;
        QString signedText;
        const char* signature;
    } cases[] = {
        {withKey, text, "33b1995705b3fc411bfd76f2a92e9d89"},
        {withoutKey, text, "18c77adde58fdb33d01daaed96a7872d"},
        {home.path() + "/absent.dat", text, "18c77adde58fdb33d01daaed96a7872d"},
        {withoutKey, "", "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& c : cases) {
        kiv::SetLanguageFileOverride(c.table);
        EXPECT_EQ(CAccountApi::SignParams(c.signedText), c.signature) << c.table.toStdString();
    }
    kiv::SetLanguageFileOverride(QString());
}

TEST(AccountPasswords, EmptyForMobileElseTheThirdPartyText) {
    for (const QByteArray& ini :
         {QByteArray(), QByteArray("[Secrets]\nThirdPartyPassword=other\n")}) {
        accounttest::AccountHome home("http://127.0.0.1:1", ini);
        const QString third = ini.isEmpty() ? "KRN@VLT&*8305196" : "other";
        EXPECT_EQ(CAccountApi::ThirdPartyPassword(), third);
        EXPECT_EQ(CAccountApi::PasswordTextFor(kiv::LOGIN_MOBILE), "");
        EXPECT_EQ(CAccountApi::PasswordTextFor(kiv::LOGIN_QQ), third);
        EXPECT_EQ(CAccountApi::PasswordTextFor(kiv::LOGIN_WECHAT), third);
    }
}

}  // namespace
