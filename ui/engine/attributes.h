#pragma once
// Parsing of attribute values (internal to the engine).

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

namespace kiv::attr {

// Numbers of layouts and picture descriptions are bounded to this.
constexpr int kMaxCoordinate = 1000000;

// "l,t,r,b" -> rect with those four numbers (QRect(l, t, r - l, b - t) is NOT
// used: callers read the four numbers with Edges). False when malformed.
struct Edges {
    int l = 0, t = 0, r = 0, b = 0;
};
bool ParseEdges(const QString& text, Edges* out);
// As a rectangle from (l,t) to (r,b) (right/bottom exclusive).
bool ParseRect(const QString& text, QRect* out);
bool ParseMargins(const QString& text, QMargins* out);
bool ParseSize(const QString& text, QSize* out);
bool ParseInt(const QString& text, int* out);
// "#AARRGGBB" (the '#' optional); six digits mean alpha 0.
bool ParseColor(const QString& text, QColor* out);
// Only exactly "true" is true.
inline bool IsTrue(const QString& text) { return text == QLatin1String("true"); }
// key="v" or key='v' pairs separated by blanks. Stops at a malformed pair.
std::vector<std::pair<QString, QString>> ParseList(const QString& text, bool* ok = nullptr);
// Writes one diagnostic line on the debug output.
void Warn(const QString& text);

}  // namespace kiv::attr
