#include "batch/batch_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace kiv {

QString OutcomeWord(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Ok:
            return QStringLiteral("ok");
        case FileOutcome::Refused:
            return QStringLiteral("refused");
        case FileOutcome::Failed:
            break;
    }
    return QStringLiteral("failed");
}

QByteArray ResultLine(const FileResult& result) {
    QString line = OutcomeWord(result.outcome) + QLatin1Char(' ') + result.source;
    if (result.outcome == FileOutcome::Ok)
        line += QStringLiteral(" -> %1 (%2 s)").arg(result.output).arg(result.seconds, 0, 'f', 1);
    else
        line += QStringLiteral(": ") + result.reason;
    return line.toUtf8() + '\n';
}

QByteArray ResultJson(const FileResult& result) {
    // Written by hand to keep the fields in the documented order; each value
    // is escaped by the JSON writer.
    const auto value = [](const QJsonValue& v) {
        const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    };
    // Milliseconds are plenty, and keep the number short.
    const double seconds = std::round(result.seconds * 1000) / 1000;
    return "{\"source\":" + value(result.source) + ",\"output\":" + value(result.output) +
           ",\"outcome\":" + value(OutcomeWord(result.outcome)) +
           ",\"reason\":" + value(result.reason) + ",\"seconds\":" + value(seconds) + "}\n";
}

QString BatchLine(const RunProgress& whole, int doneFiles, int totalFiles) {
    // The window's own text for the percentage and the time left.
    QString line = BatchProgressText({whole});
    if (whole.speedThousandths > 0)
        line += QStringLiteral(" · %1×").arg(SpeedText(whole.speedThousandths));
    return line + QStringLiteral(" · %1/%2").arg(doneFiles).arg(totalFiles);
}

}  // namespace kiv
