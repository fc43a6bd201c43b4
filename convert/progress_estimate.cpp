#include "convert/progress_estimate.h"

#include "base/text_table.h"

#include <algorithm>

namespace kiv {
namespace {

QString Text(const char* key) {
    const QString value = GetText(QString::fromLatin1(key));
    return value.isEmpty() ? QString::fromLatin1(key) : value;
}

QString TwoDigits(std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

// One decimal from 1× on, two below, where a tenth is a large step.
QString SpeedText(std::int64_t thousandths) {
    const double speed = static_cast<double>(thousandths) / 1000.0;
    return QString::number(speed, 'f', thousandths < 1000 ? 2 : 1);
}

std::int64_t SecondsLeft(const RunProgress& run) {
    if (run.writtenMicros < kEstimateAfterMicros || run.speedThousandths <= 0) return -1;
    const std::int64_t remaining = std::max<std::int64_t>(0, run.totalMicros - run.writtenMicros);
    // remaining / speed, in whole seconds rounded up: "00:00:00" only at the end.
    const std::int64_t wallMicros = remaining / run.speedThousandths * 1000 +
                                    remaining % run.speedThousandths * 1000 / run.speedThousandths;
    return (wallMicros + 999999) / 1000000;
}

QString FormatSecondsLeft(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(0, seconds);
    return TwoDigits(seconds / 3600) + QLatin1Char(':') + TwoDigits(seconds / 60 % 60) +
           QLatin1Char(':') + TwoDigits(seconds % 60);
}

QString RunProgressText(const RunProgress& run) {
    const std::int64_t left = SecondsLeft(run);
    if (left < 0) return QString();
    return Text("TimeLeft").arg(FormatSecondsLeft(left), SpeedText(run.speedThousandths));
}

QString BatchProgressText(const std::vector<RunProgress>& runs) {
    if (runs.empty()) return QString();
    std::int64_t total = 0, written = 0, slowest = -1;
    bool allEstimated = true;
    for (const RunProgress& run : runs) {
        total += std::max<std::int64_t>(0, run.totalMicros);
        written += std::clamp<std::int64_t>(run.writtenMicros, 0,
                                            std::max<std::int64_t>(0, run.totalMicros));
        const std::int64_t left = SecondsLeft(run);
        if (left < 0) allEstimated = false;
        slowest = std::max(slowest, left);
    }
    const int percent = total > 0 ? static_cast<int>(written * 100 / total) : 0;
    // A run without an estimate yet may be the slowest: no time until all have one.
    if (!allEstimated) return Text("BatchProgress").arg(percent);
    return Text("BatchTimeLeft").arg(percent).arg(FormatSecondsLeft(slowest));
}

}  // namespace kiv
