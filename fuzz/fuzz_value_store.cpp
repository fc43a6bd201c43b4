// The per-user value file as anything may have left it. Input: the name to
// write, the name to watch, then the file. Reading must not crash, a damaged
// file reads as empty, and a write always lands, reads back and leaves the
// other values alone.

#include "base/value_store.h"
#include "fuzz/fuzz_support.h"

#include <QDir>

#include <cstddef>
#include <cstdint>

using kiv::fuzz::Require;

namespace {

struct Seen {
    bool exists = false;
    QString text;
    bool isDword = false;
    std::uint32_t dword = 0;
};

Seen Look(const kiv::ValueStore& store, const QString& name) {
    Seen s;
    s.exists = store.Exists(name);
    s.text = store.ReadText(name, 1 << 20);
    s.isDword = store.ReadDword(name, s.dword);
    return s;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::fuzz::QuietOnce();
    const QString folder = kiv::fuzz::ScratchFolder();
    kiv::fuzz::EmptyFolder(folder);
    QByteArray input = kiv::fuzz::Bytes(data, size);
    const QString written = QString::fromUtf8(kiv::fuzz::TakeLine(input));
    const QString watched = QString::fromUtf8(kiv::fuzz::TakeLine(input));
    kiv::ValueStore store(folder);
    kiv::fuzz::WriteBytes(store.filePath(), input);

    const bool corrupt = store.IsCorrupt();
    const Seen before = Look(store, watched);
    if (corrupt)
        Require(!before.exists && before.text.isEmpty() && !before.isDword,
                "a damaged file reads as empty");
    Require(!before.isDword || before.text.isEmpty(), "a value is text or a number, not both");
    if (written.isEmpty()) return 0;

    Require(store.WriteText(written, QStringLiteral("fuzz value")),
            "a text write in a writable folder lands");
    Require(!store.IsCorrupt(), "a write leaves a readable file");
    Require(store.ReadText(written, 1 << 20) == QStringLiteral("fuzz value"),
            "the text reads back");
    if (corrupt) {
        // The damaged file is kept beside the new one.
        const QStringList aside = QDir(folder).entryList({QStringLiteral("values.corrupt-*")});
        Require(aside.size() == 1, "the damaged file is moved aside");
    }
    if (!SameName(written, watched) && !watched.isEmpty()) {
        const Seen after = Look(store, watched);
        Require(after.exists == before.exists && after.text == before.text &&
                    after.isDword == before.isDword && after.dword == before.dword,
                "another value survives the write");
    }
    Require(store.WriteDword(written, 7), "a number write lands");
    std::uint32_t n = 0;
    Require(store.ReadDword(written, n) && n == 7, "the number reads back");
    Require(store.ReadText(written).isEmpty(), "a number is no text");
    Require(store.DeleteValue(written) && !store.Exists(written), "a delete removes the value");
    return 0;
}
