// The statistics client against the real kiv-services: the report bodies
// byte for byte, then every action and the crash file over the wire.

#include "base/value_store.h"
#include "net/transport.h"
#include "report/action_body.h"
#include "report/ad_id.h"
#include "report/crash_upload.h"
#include "report/statistics_client.h"
#include "tests/services/service_process.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using servicestest::ServiceProcess;

// A 16-byte key that the service also holds. A client with any other key gets a reply of 0.
const QByteArray kKey = "Pqr@Zk#415#NORTH";

// Bounds connection and stall time for every client and every dev-list fetch in these tests.
kiv::NetOptions Fast() {
    kiv::NetOptions o;
    o.connectTimeout = std::chrono::milliseconds(5000);
    o.stallTimeout = std::chrono::milliseconds(15000);
    return o;
}

// The same fields feed the byte-exact JSON test and the wire test. The app id constants show up
// there as 39 and 7.
kiv::StatisticsFields Fields(const QString& host) {
    kiv::StatisticsFields f;
    f.host = host;
    f.appId = kiv::kStatisticsAppId;
    f.appApiId = kiv::kStatisticsAppApiId;
    f.osBit = 64;
    f.channelCode = "900";
    f.version = "1.0.0";
    f.machineCode = "0123456789ABCDEF";
    f.os = "Debian GNU/Linux 12 (bookworm)";
    return f;
}

// A client of its own (the process-wide one belongs to start-up).
struct Client {
    // Copies each field into a private CStatisticsClient along with kKey and Fast(). Tests that
    // need another key or host change it after construction.
    explicit Client(const kiv::StatisticsFields& f) {
        c.SetHost(f.host);
        c.SetAppIds(f.appId, f.appApiId);
        c.SetOsBit(f.osBit);
        c.SetChannelCode(f.channelCode);
        c.SetVersion(f.version);
        c.SetMachineCode(f.machineCode);
        c.SetOs(f.os);
        c.SetKey(kKey);
        c.SetNetOptions(Fast());
    }
    kiv::CStatisticsClient c;
};

// An unparseable reply gives an empty array, so a count of zero can also mean the fetch failed.
QJsonArray DevList(const ServiceProcess& s, const char* path) {
    return QJsonDocument::fromJson(kiv::CurlGetText(s.url(path), true, Fast()).toUtf8()).array();
}

TEST(StatisticsBody, StyledJsonInKeyOrder) {
    const std::string expected =
        "{\n"
        "   \"AdId\" : 9007199254740993,\n"
        "   \"AppApiId\" : 7,\n"
        "   \"AppId\" : 39,\n"
        "   \"ChannelCode\" : \"900\",\n"
        "   \"MachineCode\" : \"0123456789ABCDEF\",\n"
        "   \"Os\" : \"Debian GNU/Linux 12 (bookworm)\",\n"
        "   \"OsBit\" : 64,\n"
        "   \"TypeId\" : 3,\n"
        "   \"Version\" : \"1.0.0\"\n"
        "}\n";
    // Keys come out in alphabetical order with three-space indents and " : ". AdId is 2^53 + 1
    // (9007199254740993), which a double cannot hold, so it must be written as an exact integer.
    EXPECT_EQ(kiv::ActionJson(Fields("http://x"), 3, 9007199254740993LL), expected);
}

// Text is padded to whole 16-byte blocks, with a full block added when it is already aligned. So
// 0–15 bytes become 16 bytes (24 base64 chars), 16–31 become 32 (44 chars), and 32 becomes 48 (64
// chars).
TEST(StatisticsBody, PaddingAndBase64) {
    const struct {
        std::size_t textBytes;
        int base64Chars;
    } cases[] = {{0, 24}, {15, 24}, {16, 44}, {31, 44}, {32, 64}};
    for (const auto& c : cases) {
        const QByteArray b64 = kiv::EncipherActionText(std::string(c.textBytes, 'j'), kKey);
        EXPECT_EQ(b64.size(), c.base64Chars) << c.textBytes;
        EXPECT_EQ(QByteArray::fromBase64(b64).size() % 16, 0);
    }
    // Standard alphabet with padding, no line breaks.
    const QByteArray long64 = kiv::EncipherActionText(std::string(300, 'k'), kKey);
    // 300 bytes pad to 304, giving a 408-character line with no breaks and no URL-safe characters.
    EXPECT_FALSE(long64.contains('\n'));
    EXPECT_FALSE(long64.contains('-') || long64.contains('_'));
    // A 9-byte key yields an empty result instead of ciphertext.
    EXPECT_TRUE(kiv::EncipherActionText("{}", "short key").isEmpty());
}

// The id is read from the installer file name after the last slash or backslash. Per these cases,
// it must be one name, one "_" or "-", and a positive number that fits in a signed 64-bit value.
// Zero, a sign, extra separators or overflow past 9223372036854775807 give no id.
TEST(StatisticsBody, AdIdFromTheInstallerName) {
    const struct {
        const char* name;
        std::optional<std::int64_t> id;
    } cases[] = {
        {"setup_1234.exe", 1234},
        {"C:\\dl\\KIVvRecode_77.exe", 77},
        {"KIVvRecode_Setup_77.exe", std::nullopt},
        {"/tmp/kiv-video-converter_1.0.0_amd64.deb", std::nullopt},
        {"setup-42.exe", 42},
        {"a_b-5.exe", std::nullopt},
        {"setup.exe", std::nullopt},
        {"setup_abc.exe", std::nullopt},
        {"setup_0.exe", std::nullopt},
        {"setup_-3.exe", std::nullopt},
        {"setup_9223372036854775807.exe", 9223372036854775807LL},
        {"setup_9223372036854775808.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(kiv::AdIdFromInstallerName(c.name), c.id) << c.name;
}

// AdvertisingId(false) neither reads the machine store nor writes AdId. Passing true parses
// InstallerName from the store found through KIV_MACHINE_CONFIG_DIR and saves "5566" to the user
// store. Later calls with false return the saved value, and the variable is unset at the end so
// other tests do not see it.
TEST(StatisticsBody, AdIdIsDerivedOnlyWhenAskedAndThenKept) {
    kivtest::TempHome home;
    QTemporaryDir machine;
    qputenv("KIV_MACHINE_CONFIG_DIR", QFile::encodeName(machine.path()));
    QFile f(machine.filePath("values"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A hand-written store file: a header line, one text entry, then the end marker.
    f.write("kiv-values 1\ntext InstallerName=setup_5566.exe\nend\n");
    f.close();
    EXPECT_EQ(kiv::AdvertisingId(false), 0);
    EXPECT_FALSE(kiv::ValueStore::User().Exists("AdId"));
    EXPECT_EQ(kiv::AdvertisingId(true), 5566);
    EXPECT_EQ(kiv::ValueStore::User().ReadText("AdId"), "5566");
    EXPECT_EQ(kiv::AdvertisingId(false), 5566);
    qunsetenv("KIV_MACHINE_CONFIG_DIR");
}

// Version and OS are percent-encoded, keeping only letters, digits and "-_.~", with non-ASCII text
// encoded byte by byte from UTF-8. The query is appended to the host, which already ends in "/".
TEST(StatisticsBody, CrashUrlEscapesVersionAndOs) {
    const struct {
        std::string version, os;
        const char* query;
    } cases[] = {
        {"1.0.0", "windows10", "aid=39&v=1.0.0&os=windows10"},
        {"1.0.0", "Debian GNU/Linux 12 (bookworm)",
         "aid=39&v=1.0.0&os=Debian%20GNU%2FLinux%2012%20%28bookworm%29"},
        {"2.0 beta&x=1", "a-b_c.d~e", "aid=39&v=2.0%20beta%26x%3D1&os=a-b_c.d~e"},
        {"", "中", "aid=39&v=&os=%E4%B8%AD"},
    };
    for (const auto& c : cases) {
        kiv::StatisticsFields f = Fields("http://127.0.0.1:1/");
        f.version = c.version;
        f.os = c.os;
        EXPECT_EQ(kiv::CrashUploadUrl(f),
                  QString("http://127.0.0.1:1/errorfile.ashx?") + QString::fromUtf8(c.query));
    }
}

// Leading whitespace is skipped and a sign is allowed. Parsing stops at the first non-digit, so "
// 12abc" gives 12, and a reply with no digits gives 0.
TEST(StatisticsBody, ReplyReadAsANumber) {
    const struct {
        const char* reply;
        long long n;
    } cases[] = {{"1", 1}, {"2", 2}, {"0", 0}, {"", 0}, {"ok", 0}, {" 12abc", 12}, {"-1", -1}};
    for (const auto& c : cases) EXPECT_EQ(kiv::ReplyNumber(c.reply), c.n) << c.reply;
}

TEST(StatisticsWire, EveryActionArrivesAsSent) {
    kivtest::TempHome home;
    // With AdId already stored, every body carries 9007199254740993 without any installer name.
    ASSERT_TRUE(kiv::ValueStore::User().WriteText("AdId", "9007199254740993"));
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    const kiv::StatisticsFields f = Fields(s.url(""));
    Client client(f);
    // Sent in this order so the service's list holds TypeIds 1 to 4.
    for (int type :
         {kiv::kActionInstall, kiv::kActionUninstall, kiv::kActionStart, kiv::kActionUpdated})
        EXPECT_TRUE(client.c.SendAction(type)) << type;
    // The wrong key: the service cannot read it and answers 0.
    Client stranger(f);
    // The send fails, yet body() still holds the service's reply.
    stranger.c.SetKey("0123456789abcdef");
    EXPECT_FALSE(stranger.c.SendAction(kiv::kActionStart));
    EXPECT_FALSE(stranger.c.body().isEmpty());
    // Nobody listening.
    Client lost(Fields("http://127.0.0.1:9"));
    // Port 9 on loopback has nothing listening, so the request fails.
    EXPECT_FALSE(lost.c.SendAction(kiv::kActionStart));

    // Only the four accepted actions are recorded, so the stranger's rejected send adds nothing.
    const QJsonArray list = DevList(s, "/dev/actions");
    ASSERT_EQ(list.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject a = list[i].toObject();
        EXPECT_EQ(a["TypeId"].toInt(), i + 1);
        EXPECT_EQ(a["AppId"].toInt(), 39);
        EXPECT_EQ(a["AppApiId"].toInt(), 7);
        EXPECT_EQ(a["OsBit"].toInt(), 64);
        EXPECT_EQ(a["ChannelCode"].toString(), "900");
        EXPECT_EQ(a["Version"].toString(), "1.0.0");
        EXPECT_EQ(a["MachineCode"].toString(), "0123456789ABCDEF");
        EXPECT_EQ(a["Os"].toString(), "Debian GNU/Linux 12 (bookworm)");
        // Read through a variant so the full 64-bit value survives; toInt could not hold it.
        EXPECT_EQ(a["AdId"].toVariant().toLongLong(), 9007199254740993LL);
    }
}

TEST(StatisticsWire, CrashFileGoesUpAndIsDeletedOnlyAfterSuccess) {
    kivtest::TempHome home;
    ServiceProcess s({"--dev"});
    ASSERT_TRUE(s.ok()) << s.errors().toStdString();
    const QString path = QDir(home.path()).filePath(kiv::kCrashFileName);
    // Truncate replaces the previous crash file with exactly size bytes.
    const auto write = [&](qint64 size) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(static_cast<int>(size), 'c'));
    };
    const auto check = [&](Client& client) {
        return kiv::CheckCrashFile(path,
                                   [&](const QString& p) { return client.c.UploadCrashFile(p); });
    };

    // Refused by the service (an "os" longer than it takes), and nobody
    // listening: the file stays for the next run.
    kiv::StatisticsFields refusedFields = Fields(s.url(""));
    // A 100-character os exceeds what the service accepts, so the upload is refused.
    refusedFields.os = std::string(100, 'o');
    Client refused(refusedFields);
    Client lost(Fields("http://127.0.0.1:9"));
    write(1000);
    EXPECT_EQ(check(refused), kiv::CrashFileCheck::UploadFailed);
    EXPECT_EQ(check(lost), kiv::CrashFileCheck::UploadFailed);
    EXPECT_TRUE(QFile::exists(path));
    // Neither failed attempt left a record at the service.
    EXPECT_EQ(DevList(s, "/dev/crashes").size(), 0);

    // Over the size rule: neither sent nor deleted.
    Client client(Fields(s.url("")));
    // One byte over the limit is enough to refuse.
    write(kiv::kCrashFileMaxBytes + 1);
    EXPECT_EQ(check(client), kiv::CrashFileCheck::SizeRefused);
    EXPECT_TRUE(QFile::exists(path));

    // Taken: gone from the disk, there at the service.
    write(kiv::kCrashFileMaxBytes);
    // Exactly the limit is accepted, and the size the service records matches the bytes written.
    EXPECT_EQ(check(client), kiv::CrashFileCheck::Uploaded);
    EXPECT_FALSE(QFile::exists(path));
    const QJsonArray crashes = DevList(s, "/dev/crashes");
    ASSERT_EQ(crashes.size(), 1);
    EXPECT_EQ(crashes[0].toObject()["size"].toInteger(), kiv::kCrashFileMaxBytes);
}

}  // namespace
