// The converter's progress file, written in pieces of any size. Input: one
// byte that cuts the rest into pieces, four bytes of total duration, then
// the file. A reader that polls after every piece must end where a reader
// of the whole file ends, and a file that shrank is read again from the start.

#include "convert/progress_reader.h"
#include "fuzz/fuzz_support.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstring>

using kiv::fuzz::Require;

namespace {

void Append(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    Require(f.open(QIODevice::WriteOnly | QIODevice::Append), "progress file opens");
    Require(f.write(bytes) == bytes.size(), "progress file written");
}

void RequireSame(kiv::ProgressReader& a, std::int32_t aPercent, kiv::ProgressReader& b,
                 std::int32_t bPercent, const char* what) {
    Require(a.endSeen() == b.endSeen(), what);
    Require(aPercent == bPercent, what);
    // Lines after the end may be read or not, so positions count only before it.
    if (!a.endSeen()) {
        Require(a.positionCentiseconds() == b.positionCentiseconds(), what);
        Require(a.positionMicroseconds() == b.positionMicroseconds(), what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    kiv::fuzz::QuietOnce();
    const int cut = data[0] % 64 + 1;
    std::int32_t total = 0;
    std::memcpy(&total, data + 1, sizeof total);
    const QByteArray file = kiv::fuzz::Bytes(data + 5, size - 5);
    const QString path = kiv::fuzz::ScratchFolder() + QStringLiteral("/progress.txt");

    kiv::fuzz::WriteBytes(path, QByteArray());
    kiv::ProgressReader polled;
    std::int32_t percent = polled.ReadProgressFile(total, path);
    for (qsizetype at = 0; at < file.size(); at += cut) {
        const QByteArray piece = file.mid(at, cut);
        const bool endedBefore = polled.endSeen();
        Append(path, piece);
        percent = polled.ReadProgressFile(total, path);
        Require(percent >= 0, "progress is never negative");
        Require(polled.lastReadBytes() == (endedBefore ? 0 : piece.size()),
                "a poll reads what was written since the one before");
    }
    kiv::ProgressReader whole;
    const std::int32_t wholePercent = whole.ReadProgressFile(total, path);
    RequireSame(polled, percent, whole, wholePercent, "polling in pieces ends as one read does");

    // The converter starts again: a shorter file from its first half.
    const QByteArray again = file.left(file.size() / 2);
    if (again.size() < file.size()) {
        kiv::fuzz::WriteBytes(path, again);
        const std::int32_t restarted = polled.ReadProgressFile(total, path);
        kiv::ProgressReader fresh;
        const std::int32_t freshPercent = fresh.ReadProgressFile(total, path);
        RequireSame(polled, restarted, fresh, freshPercent,
                    "a shrunken file is read from its start");
    }
    return 0;
}
