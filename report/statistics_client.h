#pragma once
// The one statistics client of the process. Start-up fills its fields; the
// uninstall path and the update worker send through it, each on its own
// thread: action reports (enciphered JSON posted to "action.ashx") and the
// crash file (a multipart upload to "errorfile.ashx").

#include "net/net_options.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace kiv {

// Action TypeIds.
inline constexpr int kActionInstall = 1;
inline constexpr int kActionUninstall = 2;
inline constexpr int kActionStart = 3;
inline constexpr int kActionUpdated = 4;

inline constexpr int kStatisticsAppId = 39;
inline constexpr int kStatisticsAppApiId = 7;

inline constexpr char kActionEndpoint[] = "action.ashx";
inline constexpr char kCrashEndpoint[] = "errorfile.ashx";
// The crash upload goes up this many bytes a step; its reply is read in one
// go of at most kCrashReplyBytes.
inline constexpr int kCrashUploadSlice = 1024;
inline constexpr int kCrashReplyBytes = 1023;

struct StatisticsFields {
    QString host;  // base address of the service ("http://host[:port]")
    int appId = 0;
    int appApiId = 0;
    int osBit = 0;
    std::string channelCode;  // UTF-8
    std::string version;
    std::string machineCode;
    std::string os;
};

// "<host>/errorfile.ashx?aid=<appId>&v=<version>&os=<os>", with v and os
// percent-encoded (a name such as "Debian GNU/Linux 12 (bookworm)" carries
// blanks and slashes); letters, digits and "-._~" stay as they are.
QString CrashUploadUrl(const StatisticsFields& fields);

// A reply of the service read as a decimal number, as the old helpers read
// it: leading blanks, a sign and the digits that follow; anything else is 0.
long long ReplyNumber(const QString& reply);

class CStatisticsClient {
public:
    static CStatisticsClient& Instance();

    void SetHost(const QString& host) { fields_.host = host; }
    void SetAppIds(int appId, int appApiId) {
        fields_.appId = appId;
        fields_.appApiId = appApiId;
    }
    void SetOs(const std::string& os) { fields_.os = os; }
    void SetChannelCode(const std::string& code) { fields_.channelCode = code; }
    void SetVersion(const std::string& version) { fields_.version = version; }
    void SetMachineCode(const std::string& code) { fields_.machineCode = code; }
    void SetOsBit(int bits) { fields_.osBit = bits; }
    // The cipher key; unset: the statistics key of the service settings.
    void SetKey(const QByteArray& key) { key_ = key; }
    // How requests reach the service; unset: the service settings.
    void SetNetOptions(const NetOptions& options) { options_ = options; }
    const StatisticsFields& fields() const { return fields_; }

    // Sends one action report on the caller's thread; true when the service
    // answered with a number of at least 1. With deriveAdId a missing
    // advertising id is first worked out from the installer's name.
    bool SendAction(int typeId, bool deriveAdId = false);

    // Uploads the file at path as the crash file on the caller's thread; true
    // when the service answered 200, a text type and exactly "1". The file
    // is not deleted here.
    bool UploadCrashFile(const QString& path);

    // The Base64 text of the last report built (empty when enciphering failed).
    QByteArray body() const { return body_; }

private:
    NetOptions Options() const;

    StatisticsFields fields_;
    std::optional<QByteArray> key_;
    std::optional<NetOptions> options_;
    QByteArray body_;
};

}  // namespace kiv
