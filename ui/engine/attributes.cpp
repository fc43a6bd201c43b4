/*
 * Turns skin attribute strings into numbers, rectangles, margins, sizes, colours and key/value
 * lists. Every list of numbers goes through one comma-splitting helper that bounds each value to
 * kMaxCoordinate. Each parser with an output pointer writes it only after the whole text has
 * parsed.
 */
#include "ui/engine/attributes.h"

#include <QDebug>

namespace kiv::attr {

// Needs exactly count comma-separated parts, each trimmed before toInt: "1, 2,3,4" gives four
// values, while "1,2,3" or an empty part fails for count 4. On failure, values may already be
// partly written.
static bool ParseInts(const QString& text, int* values, int count) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != count) return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return false;
        // No skin needs more; bounding here keeps every later sum in range.
        values[i] = qBound(-kMaxCoordinate, values[i], kMaxCoordinate);
    }
    return true;
}

bool ParseEdges(const QString& text, Edges* out) {
    int v[4];
    if (!ParseInts(text, v, 4)) return false;
    *out = Edges{v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseRect(const QString& text, QRect* out) {
    Edges e;
    if (!ParseEdges(text, &e)) return false;
    *out = QRect(QPoint(e.l, e.t), QPoint(e.r - 1, e.b - 1));
    return true;
}

bool ParseMargins(const QString& text, QMargins* out) {
    Edges e;
    if (!ParseEdges(text, &e)) return false;
    *out = QMargins(e.l, e.t, e.r, e.b);
    return true;
}

bool ParseSize(const QString& text, QSize* out) {
    int v[2];
    if (!ParseInts(text, v, 2)) return false;
    *out = QSize(v[0], v[1]);
    return true;
}

bool ParseInt(const QString& text, int* out) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) *out = qBound(-kMaxCoordinate, v, kMaxCoordinate);
    return ok;
}

bool ParseColor(const QString& text, QColor* out) {
    QString t = text.trimmed();
    // Only one leading '#' is dropped; "#FFF" then fails the length test, as three-digit forms are
    // not accepted.
    if (t.startsWith(QLatin1Char('#'))) t.remove(0, 1);
    if (t.size() != 8 && t.size() != 6) return false;
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok) return false;
    // Six digits leave the alpha byte at 0: the colour is invisible.
    *out = QColor::fromRgba(t.size() == 8 ? v : (v & 0xFFFFFFu));
    return true;
}

// Example: a="1" b='x y' gives (a,1) and (b,x y); a value may hold blanks and the other quote
// kind, and there is no escape. Pairs before a malformed one are kept and *ok becomes false; blank
// text gives no pairs with *ok true.
std::vector<std::pair<QString, QString>> ParseList(const QString& text, bool* ok) {
    std::vector<std::pair<QString, QString>> result;
    if (ok) *ok = true;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n) break;
        const int keyStart = i;
        while (i < n && text[i] != QLatin1Char('=') && !text[i].isSpace()) ++i;
        const QString key = text.mid(keyStart, i - keyStart).trimmed();
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n || text[i] != QLatin1Char('=') || key.isEmpty()) {
            if (ok) *ok = false;
            break;
        }
        ++i;
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n || (text[i] != QLatin1Char('"') && text[i] != QLatin1Char('\''))) {
            if (ok) *ok = false;
            break;
        }
        const QChar quote = text[i++];
        const int valueStart = i;
        while (i < n && text[i] != quote) ++i;
        if (i >= n) {
            if (ok) *ok = false;
            break;
        }
        result.emplace_back(key, text.mid(valueStart, i - valueStart));
        ++i;
    }
    return result;
}

void Warn(const QString& text) { qWarning().noquote() << "skin:" << text; }

}  // namespace kiv::attr
