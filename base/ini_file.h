#pragma once
// INI files with the rules of the Windows profile functions: section and key
// names are case-insensitive, a missing file, section or key gives the
// default, and a write keeps every other line of the file.
//
// Reading: blanks around names and values are dropped, a value wrapped in a
// matching pair of quotes loses them, lines starting with ';' are comments,
// the first of two equal sections or keys wins, "key=" reads as an empty text.
// Integers: an absent or empty value gives the default; otherwise the leading
// number counts ("12abc" is 12, "abc" is 0), with "0x" for hexadecimal.
// Files are UTF-8; anything else is read as well as it goes, never refused.

#include <QString>

#include <limits>
#include <optional>

namespace kiv {

// The profile functions' buffer: 260 with its terminator. Values such as
// folders that may be longer ask for the whole value instead.
inline constexpr int kIniDefaultMaxChars = 259;
inline constexpr int kIniWholeValue = std::numeric_limits<int>::max();

QString IniReadText(const QString& path, const QString& section, const QString& key,
                    const QString& defaultValue, int maxChars = kIniDefaultMaxChars);
int IniReadInt(const QString& path, const QString& section, const QString& key, int defaultValue);
// The value when the key is present (possibly empty), nothing otherwise.
std::optional<QString> IniFindText(const QString& path, const QString& section, const QString& key,
                                   int maxChars = kIniDefaultMaxChars);

// Creates the file when missing (not its folder). The file is replaced
// atomically. Names or values that would change the file's structure are
// refused (false): a line break anywhere, ']' in a section name, '=' in a
// key or a key starting with '[' or ';'.
bool IniWriteText(const QString& path, const QString& section, const QString& key,
                  const QString& value);

}  // namespace kiv
