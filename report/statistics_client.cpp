#include "report/statistics_client.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace kiv {
namespace {

void appendRecord(const RecordedAction& action) {
#if !defined(KIV_TEST_HOOKS)
    (void)action;
    return;  // test hook: absent from a shipped program
#endif
    const QString path = qEnvironmentVariable("KIV_STATS_RECORD_FILE");
    if (path.isEmpty()) return;
    const StatisticsFields& f = action.fields;
    const QJsonObject line{
        {"host", f.host},
        {"AppId", f.appId},
        {"AppApiId", f.appApiId},
        {"TypeId", action.typeId},
        {"OsBit", f.osBit},
        {"ChannelCode", QString::fromStdString(f.channelCode)},
        {"Version", QString::fromStdString(f.version)},
        {"MachineCode", QString::fromStdString(f.machineCode)},
        {"Os", QString::fromStdString(f.os)},
    };
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

}  // namespace

CStatisticsClient& CStatisticsClient::Instance() {
    static CStatisticsClient client;
    return client;
}

bool CStatisticsClient::SendAction(int typeId) {
    RecordedAction action{typeId, fields_};
    recorded_.push_back(action);
    appendRecord(action);
    return false;  // nothing went over the network
}

}  // namespace kiv
