#pragma once
// The language file: a compound (OLE2) file with one stream per section of
// texts. A stream holds UTF-16LE "key=value" entries, each ended by a NUL,
// the list ended by an empty entry, and is lightly scrambled so the texts do
// not show in a plain dump of the file.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace kiv {

// Larger streams are not read at all: there would be no room for the
// terminating NUL in the reading buffer, so their keys count as absent.
inline constexpr qsizetype kMaxLanguageStreamBytes = 0x20000;

struct LanguageEntry {
    QString key;
    QString value;
};
using LanguageSection = std::vector<LanguageEntry>;
// Stream name ("Text", "Message") and its entries, in file order.
using LanguageSections = std::vector<std::pair<QString, LanguageSection>>;

// XORs the low 16 bits of every little-endian 32-bit word at offset o with
// 0x5A3B while o + 4 < size. Applying it twice gives the input back.
void ScrambleStream(char* bytes, qsizetype size);

// The scrambled bytes of one stream, as they are stored in the file.
QByteArray EncodeLanguageStream(const LanguageSection& entries);

// Looks the key up in the stored (scrambled) bytes of one stream. The first
// entry whose key matches exactly wins; entries without '=' are skipped.
bool FindInLanguageStream(const QByteArray& storedBytes, const QString& key, QString* value);

// Opens the file, reads the stream named section and looks the key up. Any
// failure (no file, not a compound file, no such stream, an empty or too long
// stream) gives false.
bool LookupInLanguageFile(const QString& path, const QString& section, const QString& key,
                          QString* value);
// The same over the bytes of a whole language file held in memory.
bool LookupInLanguageBytes(const QByteArray& fileBytes, const QString& section, const QString& key,
                           QString* value);

// Writes a new language file (replacing one that is there). A stream that the
// reader would refuse as too long is an error. On failure the reason goes to
// *error and no file is left behind.
bool WriteLanguageFile(const QString& path, const LanguageSections& sections, QString* error);

// Writes a compound file whose streams hold exactly the given bytes, with no
// encoding and no checks: the ground under WriteLanguageFile, and a way for
// tests to build files the packer would never make.
bool WriteCompoundFile(const QString& path,
                       const std::vector<std::pair<QString, QByteArray>>& streams, QString* error);

}  // namespace kiv
