#pragma once
// INI files with the rules of the Windows profile functions: section and key
// names are case-insensitive, a missing file, section or key gives the
// default, and a write keeps every other line of the file.

#include <QString>

namespace kiv {

QString IniReadText(const QString& path, const QString& section, const QString& key,
                    const QString& defaultValue, int maxChars = 259);
int IniReadInt(const QString& path, const QString& section, const QString& key,
               int defaultValue);
bool IniWriteText(const QString& path, const QString& section, const QString& key,
                  const QString& value);

}  // namespace kiv
