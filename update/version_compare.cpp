#include "update/version_compare.h"

#include <algorithm>

namespace kiv {
namespace {

constexpr int kMaxPartDigits = 9;  // fits an int

}  // namespace

std::optional<QList<int>> ParseVersion(const QString& text) {
    const QStringList parts = text.trimmed().split('.');
    if (parts.size() > kMaxVersionParts) return std::nullopt;
    QList<int> numbers;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > kMaxPartDigits) return std::nullopt;
        for (QChar c : part)
            if (c < '0' || c > '9') return std::nullopt;
        numbers << part.toInt();
    }
    return numbers;
}

int CompareVersions(const QString& a, const QString& b) {
    const auto va = ParseVersion(a), vb = ParseVersion(b);
    if (!va || !vb) return (va ? 1 : 0) - (vb ? 1 : 0);
    const qsizetype n = std::max(va->size(), vb->size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = i < va->size() ? va->at(i) : 0;
        const int y = i < vb->size() ? vb->at(i) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool IsNewerVersion(const QString& published, const QString& installed) {
    return ParseVersion(published) && CompareVersions(published, installed) > 0;
}

std::optional<QString> ParseVersionPage(const QString& page) {
    QString text = page;
    text.remove('\n');
    text.remove('\t');
    if (!text.startsWith(QLatin1String(kVersionPagePrefix))) return std::nullopt;
    const QString version =
        text.mid(static_cast<qsizetype>(sizeof kVersionPagePrefix) - 1).trimmed();
    if (!ParseVersion(version)) return std::nullopt;
    return version;
}

}  // namespace kiv
