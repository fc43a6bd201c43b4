#include "batch/batch_lines.h"

#include "convert/file_name_bytes.h"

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

QString EscapeForLine(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (u == u'\n') {
            escaped += QStringLiteral("\\n");
        } else if (u == u'\t') {
            escaped += QStringLiteral("\\t");
        } else if (u >= 0xdc80 && u <= 0xdcff) {
            escaped += ShownFileName(c);  // a byte of a name that is not UTF-8
        } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) {
            // Other controls, C1 ones too (a terminal obeys those as well),
            // by the bytes they have in the line.
            for (const char byte : QString(c).toUtf8())
                escaped += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(byte), 2, 16,
                                                       QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QByteArray ResultLine(const FileResult& result) {
    QString line = OutcomeWord(result.outcome) + QLatin1Char(' ') + EscapeForLine(result.source);
    if (result.outcome == FileOutcome::Ok) {
        line += QStringLiteral(" -> %1 (%2 s)")
                    .arg(EscapeForLine(result.output))
                    .arg(result.seconds, 0, 'f', 1);
        if (!result.note.isEmpty()) line += QStringLiteral(": ") + EscapeForLine(result.note);
    } else {
        line += QStringLiteral(": ") + EscapeForLine(result.reason);
    }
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
    const double shortBy = std::round(result.shortBySeconds * 1000) / 1000;
    return "{\"source\":" + value(ShownFileName(result.source)) +
           ",\"output\":" + value(ShownFileName(result.output)) +
           ",\"outcome\":" + value(OutcomeWord(result.outcome)) +
           ",\"reason\":" + value(result.reason) + ",\"seconds\":" + value(seconds) +
           ",\"reason_code\":" + value(result.reasonCode) + ",\"note\":" + value(result.note) +
           ",\"short_by_seconds\":" + value(shortBy) + "}\n";
}

QString BatchLine(const RunProgress& whole, int doneFiles, int totalFiles) {
    // The window's own text for the percentage and the time left.
    QString line = BatchProgressText({whole});
    if (whole.speedThousandths > 0)
        line += QStringLiteral(" · %1×").arg(SpeedText(whole.speedThousandths));
    return line + QStringLiteral(" · %1/%2").arg(doneFiles).arg(totalFiles);
}

}  // namespace kiv
