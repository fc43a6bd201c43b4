#pragma once
// Versions as the update page and the program write them: numbers joined by
// dots ("1.0.10"). They compare number by number, so 1.10 is newer than 1.9,
// and a stray blank or carriage return around the text changes nothing.

#include <QList>
#include <QString>

#include <optional>

namespace kiv {

inline constexpr char kVersionPagePrefix[] = "version=";

// The numbers of a version, or nothing when the trimmed text is not one:
// one to kMaxVersionParts parts of one to nine digits each.
inline constexpr int kMaxVersionParts = 8;
std::optional<QList<int>> ParseVersion(const QString& text);

// Negative, zero or positive as a is older than, equal to or newer than b;
// missing trailing parts count as 0 ("1.2" equals "1.2.0"). A text that is
// no version counts as older than every version.
int CompareVersions(const QString& a, const QString& b);

// True when published is a version and newer than installed.
bool IsNewerVersion(const QString& published, const QString& installed);

// The version the update page offers: line feeds and tabs removed, then
// "version=" (case-sensitive) and a version. Nothing for any other page.
std::optional<QString> ParseVersionPage(const QString& page);

}  // namespace kiv
