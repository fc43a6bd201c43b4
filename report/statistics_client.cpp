#include "report/statistics_client.h"

#include "base/service_settings.h"
#include "net/quaro/http_client.h"
#include "net/transport.h"
#include "report/action_body.h"
#include "report/ad_id.h"

#include <QUrl>

namespace kiv {
namespace {

QString Endpoint(const QString& host, const char* endpoint) {
    QString base = host;
    while (base.endsWith('/')) base.chop(1);
    return base + '/' + QLatin1String(endpoint);
}

// Unreserved characters pass; everything else, blanks and "/" included,
// becomes %XX of its UTF-8 bytes.
QString QueryValue(const std::string& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(value)));
}

}  // namespace

QString CrashUploadUrl(const StatisticsFields& fields) {
    return Endpoint(fields.host, kCrashEndpoint) + QStringLiteral("?aid=") +
           QString::number(fields.appId) + QStringLiteral("&v=") + QueryValue(fields.version) +
           QStringLiteral("&os=") + QueryValue(fields.os);
}

long long ReplyNumber(const QString& reply) {
    qsizetype i = 0;
    while (i < reply.size() && reply[i].isSpace()) ++i;
    const qsizetype start = i;
    if (i < reply.size() && (reply[i] == '-' || reply[i] == '+')) ++i;
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9') ++i;
    bool ok = false;
    const long long n = reply.mid(start, i - start).toLongLong(&ok);
    return ok ? n : 0;
}

CStatisticsClient& CStatisticsClient::Instance() {
    static CStatisticsClient client;
    return client;
}

NetOptions CStatisticsClient::Options() const {
    return options_ ? *options_ : NetOptions::FromSettings();
}

bool CStatisticsClient::SendAction(int typeId, bool deriveAdId) {
    const QByteArray key = key_ ? *key_ : ServiceSettings::Get().statsKey.toLatin1();
    body_ = EncipherActionText(ActionJson(fields_, typeId, AdvertisingId(deriveAdId)), key);
    if (body_.isEmpty()) return false;
    QString reply;
    if (!PostText(Endpoint(fields_.host, kActionEndpoint), body_.constData(),
                  static_cast<std::size_t>(body_.size()), &reply, true, Options()))
        return false;
    return ReplyNumber(reply) >= 1;
}

bool CStatisticsClient::UploadCrashFile(const QString& path) {
    try {
        Quaro::CHttpClientT client(Options());
        client.AddParam(QStringLiteral("file"), path, Quaro::PARAM_FILE);
        client.StartMultipartPost(CrashUploadUrl(fields_), false);
        std::unique_ptr<Quaro::CHttpResponseT> response;
        while (!(response = client.StepPost(kCrashUploadSlice))) {
        }
        if (response->GetStatus() != 200) return false;
        const QString type =
            response->GetHeader(QStringLiteral("Content-Type")).value_or(QString());
        if (!type.startsWith(QLatin1String("text/"), Qt::CaseInsensitive)) return false;
        char buffer[kCrashReplyBytes] = {};
        const auto n = response->ReadContent(buffer, kCrashReplyBytes);
        return QByteArray(buffer, static_cast<qsizetype>(n)) == "1";
    } catch (const std::exception&) {
        // The client's own errors and any other: the post is over.
        return false;
    }
}

}  // namespace kiv
