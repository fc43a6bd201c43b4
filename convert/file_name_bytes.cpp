#include "convert/file_name_bytes.h"

#include <dirent.h>

#include <algorithm>

namespace kiv {
namespace {

constexpr char16_t kFirstEscape = 0xdc80;
constexpr char16_t kLastEscape = 0xdcff;

bool IsContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Length of the valid UTF-8 sequence at bytes[i], 0 when there is none:
// no overlong forms, no surrogates, nothing past U+10FFFF.
int ValidSequenceLength(const QByteArray& bytes, qsizetype i) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    int length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (int k = 2; k < length; ++k)
        if (!IsContinuation(at(i + k))) return 0;
    return length;
}

}  // namespace

QString DecodeFileName(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = ValidSequenceLength(bytes, i);
        if (length == 0) {
            name += QChar(static_cast<char16_t>(0xdc00 + static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            name += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return name;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray bytes;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool escape = i < name.size() && name[i].unicode() >= kFirstEscape &&
                            name[i].unicode() <= kLastEscape;
        if (!escape && i < name.size()) continue;
        bytes += name.mid(from, i - from).toUtf8();
        if (escape) bytes += static_cast<char>(name[i].unicode() - 0xdc00);
        from = i + 1;
    }
    return bytes;
}

bool HasUndecodableBytes(const QString& name) {
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() >= kFirstEscape && c.unicode() <= kLastEscape;
    });
}

QString ShownFileName(const QString& name) {
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() >= kFirstEscape && c.unicode() <= kLastEscape)
            shown += QStringLiteral("\\x%1").arg(c.unicode() - 0xdc00, 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString NameOnDisk(const QString& shown) {
    if (!shown.contains(QChar::ReplacementCharacter) || HasUndecodableBytes(shown)) return shown;
    const QByteArray bytes = EncodeFileName(shown);
    const qsizetype slash = bytes.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? bytes.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const QByteArray name = bytes.mid(slash + 1);
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return shown;
    QString found = shown;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray other(entry->d_name);
        if (other != name && QString::fromUtf8(other) == QString::fromUtf8(name)) {
            found = DecodeFileName(bytes.left(slash + 1) + other);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

QByteArray FileUrlOfName(const QString& name) {
    return "file://" + EncodeFileName(name).toPercentEncoding("/");
}

QString NameOfFileUrl(const QByteArray& url) {
    QByteArray path;
    if (url.startsWith("file:///"))
        path = url.mid(7);
    else if (url.startsWith("file://localhost/"))
        path = url.mid(16);
    else
        return QString();
    if (path.contains('?') || path.contains('#')) return QString();
    return DecodeFileName(QByteArray::fromPercentEncoding(path));
}

QStringList NamesOfUriList(const QByteArray& list) {
    QStringList names;
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();  // lines end in CR LF
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QString name = NameOfFileUrl(line);
        if (!name.isEmpty()) names << name;
    }
    return names;
}

}  // namespace kiv
