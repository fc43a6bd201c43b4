#pragma once
// What the file and network fuzz targets share: quiet diagnostics, a scratch
// folder (on tmpfs when there is one, so the atomic writes' fsync costs
// nothing), the input cut into lines, and a check that aborts so the fuzzer
// keeps the input that broke it.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace kiv::fuzz {

// Silences Qt's diagnostics once per process.
void QuietOnce();
// A folder that lives as long as the process.
QString ScratchFolder();
// Replaces the file with these bytes.
void WriteBytes(const QString& path, const QByteArray& bytes);
// Removes every file in the folder.
void EmptyFolder(const QString& folder);

// The next line of the input (without its '\n'); the input shrinks by it.
QByteArray TakeLine(QByteArray& input);

// Aborts with the message when the condition does not hold.
void Require(bool condition, const char* what);

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

}  // namespace kiv::fuzz
