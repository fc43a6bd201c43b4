// INI files of any shape. Input: a section name, a key name, then the file.
// Reading must not crash and gives the value or the default; a write of
// acceptable names reads back and keeps every other line as it was.

#include "base/ini_file.h"
#include "fuzz/fuzz_support.h"

#include <QFile>
#include <QList>

#include <cstddef>
#include <cstdint>

using kiv::fuzz::Require;

namespace {

// The file's lines as the writer sees them: no byte-order mark, no line
// ends. A write gives every line the first line's end, so carriage returns
// at the end of a line (blanks to a reader) do not count.
QList<QByteArray> Lines(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (bytes.isEmpty()) return {};
    if (bytes.endsWith('\n')) bytes.chop(1);
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray& l : lines)
        while (l.endsWith('\r')) l.chop(1);
    return lines;
}

// The names the writer refuses (see ini_file.h).
bool Refused(const QString& section, const QString& key) {
    const QString s = section.trimmed(), k = key.trimmed();
    auto breaks = [](const QString& t) { return t.contains('\n') || t.contains('\r'); };
    return s.isEmpty() || k.isEmpty() || breaks(s) || breaks(k) || s.contains(']') ||
           k.contains('=') || k.startsWith('[') || k.startsWith(';');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::fuzz::QuietOnce();
    const QString path = kiv::fuzz::ScratchFolder() + QStringLiteral("/fuzz.ini");
    QByteArray input = kiv::fuzz::Bytes(data, size);
    const QString section = QString::fromUtf8(kiv::fuzz::TakeLine(input));
    const QString key = QString::fromUtf8(kiv::fuzz::TakeLine(input));
    kiv::fuzz::WriteBytes(path, input);

    const std::optional<QString> found = kiv::IniFindText(path, section, key, 1 << 20);
    const QString text = kiv::IniReadText(path, section, key, QStringLiteral("default"), 1 << 20);
    Require(text == found.value_or(QStringLiteral("default")),
            "a read gives the value or the default");
    const int number = kiv::IniReadInt(path, section, key, -77);
    if (!found || found->isEmpty())
        Require(number == -77, "an absent or empty value reads as the default");

    const bool wrote = kiv::IniWriteText(path, section, key, QStringLiteral("fuzz value"));
    Require(wrote != Refused(section, key), "exactly the documented names are refused");
    if (!wrote) return 0;
    Require(kiv::IniFindText(path, section, key) == QStringLiteral("fuzz value"),
            "the value reads back");

    QFile f(path);
    Require(f.open(QIODevice::ReadOnly), "the written file opens");
    const QList<QByteArray> old = Lines(input), now = Lines(f.readAll());
    if (now.size() == old.size()) {
        // The key's own line changed, nothing else.
        qsizetype changed = 0;
        for (qsizetype i = 0; i < old.size(); ++i) changed += old[i] != now[i];
        Require(changed <= 1, "a rewritten key changes one line");
    } else if (now.size() == old.size() + 1) {
        // The key went into its section: the old lines in order around it.
        qsizetype i = 0;
        while (i < old.size() && old[i] == now[i]) ++i;
        for (qsizetype j = i; j < old.size(); ++j)
            Require(old[j] == now[j + 1], "a new key only inserts its line");
    } else {
        Require(now.size() == old.size() + 2 && now.mid(0, old.size()) == old,
                "a new section goes after the old lines");
    }
    return 0;
}
