#pragma once
// The one statistics client of the process. Start-up fills its fields; the
// uninstall path and the update worker send actions through it.
//
// Until the real transport lands this client sends nothing: each action is
// recorded (in memory, and as one JSON line appended to the file named by
// $KIV_STATS_RECORD_FILE when that is set) and reported as not sent.

#include <QList>
#include <QString>

#include <string>

namespace kiv {

// Action TypeIds.
inline constexpr int kActionInstall = 1;
inline constexpr int kActionUninstall = 2;
inline constexpr int kActionStart = 3;
inline constexpr int kActionUpdated = 4;

inline constexpr int kStatisticsAppId = 39;
inline constexpr int kStatisticsAppApiId = 7;

struct StatisticsFields {
    QString host;
    int appId = 0;
    int appApiId = 0;
    int osBit = 0;
    std::string channelCode;  // UTF-8
    std::string version;
    std::string machineCode;
    std::string os;
};

struct RecordedAction {
    int typeId = 0;
    StatisticsFields fields;
};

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
    const StatisticsFields& fields() const { return fields_; }

    // Sends one action report on the caller's thread; true when the service
    // took it. The stand-in records the action and returns false.
    bool SendAction(int typeId);

    // What SendAction was asked to send in this process, oldest first.
    const QList<RecordedAction>& recorded() const { return recorded_; }

private:
    StatisticsFields fields_;
    QList<RecordedAction> recorded_;
};

}  // namespace kiv
