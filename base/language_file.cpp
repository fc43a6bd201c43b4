/*
 * Packs and reads the language file with libgsf. Writing encodes each section's entries into a
 * scrambled UTF-16LE stream and stores the streams in a new compound file, removing that file
 * again on any failure. Reading opens a compound file from disk or memory, copies one named
 * stream, unscrambles a copy and walks its NUL-ended entries for the first exact key. Every entry
 * point calls EnsureGsf before it touches the library.
 */
#include "language_file.h"

#include <QFile>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace kiv {
namespace {

constexpr char16_t kEquals = u'=';

// gsf_init runs once per process, even when several threads make their first call together.
void EnsureGsf() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Reads one stream of an opened compound file into its stored bytes.
bool ReadStream(GsfInput* file, const QString& section, QByteArray* bytes) {
    GError* err = nullptr;
    GsfInfile* storage = gsf_infile_msole_new(file, &err);
    // The error text is not used: only whether a storage came back decides the result.
    if (err) g_error_free(err);
    if (!storage) return false;
    bool ok = false;
    GsfInput* stream = gsf_infile_child_by_name(storage, section.toUtf8().constData());
    if (stream) {
        const gsf_off_t size = gsf_input_size(stream);
        // An empty stream gives false, as a too long one does.
        if (size > 0 && size < kMaxLanguageStreamBytes) {
            bytes->resize(static_cast<qsizetype>(size));
            ok = gsf_input_read(stream, static_cast<size_t>(size),
                                reinterpret_cast<guint8*>(bytes->data())) != nullptr;
        }
        g_object_unref(stream);
    }
    g_object_unref(storage);
    return ok;
}

}  // namespace

// With size 10, o takes 0 and 4, changing bytes 0, 1, 4 and 5. With size 8 only bytes 0 and 1
// change, since 4 + 4 < 8 fails.
void ScrambleStream(char* bytes, qsizetype size) {
    for (qsizetype o = 0; o + 4 < size; o += 4) {
        bytes[o] = static_cast<char>(bytes[o] ^ 0x3B);
        bytes[o + 1] = static_cast<char>(bytes[o + 1] ^ 0x5A);
    }
}

QByteArray EncodeLanguageStream(const LanguageSection& entries) {
    QByteArray out;
    auto put = [&out](char16_t unit) {
        out.append(static_cast<char>(unit & 0xFF));
        out.append(static_cast<char>(unit >> 8));
    };
    for (const LanguageEntry& e : entries) {
        // The reader splits at the first '=', so a key holding '=' reads back differently, and a
        // NUL in a key or value ends the entry early. For example, the entry "k=v" gives 3 units
        // and a NUL, which is 8 bytes, and the closing empty entry makes 10.
        const QString line = e.key + QChar(kEquals) + e.value;
        for (QChar c : line) put(c.unicode());
        put(0);
    }
    put(0);  // the empty entry that ends the list
    ScrambleStream(out.data(), out.size());
    return out;
}

bool FindInLanguageStream(const QByteArray& storedBytes, const QString& key, QString* value) {
    const qsizetype n = storedBytes.size();
    if (n <= 0 || n >= kMaxLanguageStreamBytes) return false;
    QByteArray plain = storedBytes;
    ScrambleStream(plain.data(), n);
    // One NUL unit past the last whole unit, so every walk ends.
    const qsizetype units = n / 2;
    std::vector<char16_t> text(static_cast<size_t>(units) + 1, 0);
    for (qsizetype i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(static_cast<uchar>(plain[2 * i]) |
                                        (static_cast<uchar>(plain[2 * i + 1]) << 8));
    const char16_t* wanted = reinterpret_cast<const char16_t*>(key.utf16());
    const qsizetype wantedLen = key.size();
    qsizetype pos = 0;
    while (pos < units && text[pos] != 0) {
        // The sentinel unit stops the walk to the NUL even when the last entry has no NUL of its
        // own.
        qsizetype end = pos;
        while (text[end] != 0) ++end;
        qsizetype eq = pos;
        while (eq < end && text[eq] != kEquals) ++eq;
        // Keys compare unit by unit with exact case; an empty key matches an entry that starts
        // with '='.
        if (eq < end && eq - pos == wantedLen &&
            std::equal(wanted, wanted + wantedLen, text.begin() + pos)) {
            if (value) *value = QString::fromUtf16(text.data() + eq + 1, end - eq - 1);
            return true;
        }
        // The next entry starts after this one's NUL; an empty entry or the end of the units stops
        // the loop.
        pos = end + 1;
    }
    return false;
}

bool LookupInLanguageFile(const QString& path, const QString& section, const QString& key,
                          QString* value) {
    EnsureGsf();
    GError* err = nullptr;
    GsfInput* file = gsf_input_stdio_new(QFile::encodeName(path).constData(), &err);
    if (err) g_error_free(err);
    if (!file) return false;
    QByteArray bytes;
    const bool read = ReadStream(file, section, &bytes);
    g_object_unref(file);
    return read && FindInLanguageStream(bytes, key, value);
}

bool LookupInLanguageBytes(const QByteArray& fileBytes, const QString& section, const QString& key,
                           QString* value) {
    EnsureGsf();
    // FALSE leaves the bytes owned by fileBytes, which outlives the input because the input is
    // released before returning.
    GsfInput* file = gsf_input_memory_new(reinterpret_cast<const guint8*>(fileBytes.constData()),
                                          fileBytes.size(), FALSE);
    if (!file) return false;
    QByteArray bytes;
    const bool read = ReadStream(file, section, &bytes);
    g_object_unref(file);
    return read && FindInLanguageStream(bytes, key, value);
}

bool WriteCompoundFile(const QString& path,
                       const std::vector<std::pair<QString, QByteArray>>& streams, QString* error) {
    EnsureGsf();
    GError* err = nullptr;
    GsfOutput* file = gsf_output_stdio_new(QFile::encodeName(path).constData(), &err);
    if (!file) {
        if (error) *error = err ? QString::fromUtf8(err->message) : QString("cannot create file");
        if (err) g_error_free(err);
        return false;
    }
    GsfOutfile* storage = gsf_outfile_msole_new(file);
    bool ok = storage != nullptr;
    QString why = "cannot start a compound file";
    for (const auto& [name, bytes] : streams) {
        if (!ok) break;
        GsfOutput* stream = gsf_outfile_new_child(storage, name.toUtf8().constData(), FALSE);
        ok = stream && gsf_output_write(stream, static_cast<size_t>(bytes.size()),
                                        reinterpret_cast<const guint8*>(bytes.constData()));
        if (stream) {
            // A stream is closed even after a failed write, and the result of closing it joins ok.
            ok = gsf_output_close(stream) && ok;
            g_object_unref(stream);
        }
        if (!ok) why = QString("cannot write stream %1").arg(name);
    }
    if (storage) {
        // Closing the storage completes the compound file; a failure there also fails the whole
        // write.
        ok = gsf_output_close(GSF_OUTPUT(storage)) && ok;
        g_object_unref(storage);
    }
    if (!gsf_output_is_closed(file)) gsf_output_close(file);
    g_object_unref(file);
    if (!ok) {
        // A partly written file is removed. why holds the reason for the first failure, because
        // the loop stops there.
        QFile::remove(path);
        if (error) *error = why;
    }
    return ok;
}

bool WriteLanguageFile(const QString& path, const LanguageSections& sections, QString* error) {
    std::vector<std::pair<QString, QByteArray>> streams;
    for (const auto& [name, entries] : sections) {
        QByteArray bytes = EncodeLanguageStream(entries);
        // Every stream is checked before anything is written, so a refusal leaves any existing
        // file as it was.
        if (bytes.size() >= kMaxLanguageStreamBytes) {
            if (error)
                *error = QString("stream %1 is %2 bytes, the reader stops below %3")
                             .arg(name)
                             .arg(bytes.size())
                             .arg(kMaxLanguageStreamBytes);
            return false;
        }
        streams.emplace_back(name, std::move(bytes));
    }
    return WriteCompoundFile(path, streams, error);
}

}  // namespace kiv
