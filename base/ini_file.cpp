#include "base/ini_file.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringDecoder>

#include <cstdint>

namespace kiv {
namespace {

struct Line {
    QByteArray raw;  // as in the file, without the line end
    bool isSection = false;
    bool isKey = false;
    QString name;   // section or key name, trimmed
    QString value;  // key value, trimmed and unquoted
};

struct Parsed {
    QList<Line> lines;
    bool crlf = false;  // the file uses CR LF line ends
    bool endsWithNewline = true;
};

// Several threads may write the same file (path.ini, config.ini).
QMutex& writeMutex() {
    static QMutex m;
    return m;
}

QString unquote(const QString& v) {
    if (v.size() > 1 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

// Each line decodes on its own, so a U+FEFF that starts one stays text: only
// the file's first bytes can be a byte-order mark, and parse takes that off.
QString decodeLine(const QByteArray& raw) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(raw);
}

Parsed parse(const QByteArray& bytes) {
    Parsed out;
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    if (data.isEmpty()) return out;
    out.endsWithNewline = data.endsWith('\n');
    QList<QByteArray> raws = data.split('\n');
    if (out.endsWithNewline) raws.removeLast();
    if (!raws.isEmpty() && raws.first().endsWith('\r')) out.crlf = true;
    for (QByteArray& raw : raws) {
        if (raw.endsWith('\r')) raw.chop(1);
        Line line;
        line.raw = raw;
        const QString text = decodeLine(raw).trimmed();
        if (text.startsWith('[')) {
            line.isSection = true;
            const qsizetype close = text.indexOf(']');
            line.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        } else if (!text.isEmpty() && !text.startsWith(';')) {
            line.isKey = true;
            const qsizetype eq = text.indexOf('=');
            if (eq < 0) {
                line.name = text;
            } else {
                line.name = text.left(eq).trimmed();
                line.value = unquote(text.mid(eq + 1).trimmed());
            }
        }
        out.lines.push_back(line);
    }
    return out;
}

Parsed readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return parse(f.readAll());
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Index of the first section line with this name, -1 when absent.
qsizetype findSection(const Parsed& p, const QString& section) {
    for (qsizetype i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].isSection && sameName(p.lines[i].name, section.trimmed())) return i;
    return -1;
}

// Index of the key line inside the section that starts at sectionLine.
qsizetype findKey(const Parsed& p, qsizetype sectionLine, const QString& key) {
    for (qsizetype i = sectionLine + 1; i < p.lines.size() && !p.lines[i].isSection; ++i)
        if (p.lines[i].isKey && sameName(p.lines[i].name, key.trimmed())) return i;
    return -1;
}

// Leading whitespace, a sign, then digits in the base the prefix picks;
// the first character that is no digit ends the number. Wraps like a
// 32-bit register, as the profile functions do.
int parseProfileInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        const QChar p = text[i + 1];
        if (p == 'x')
            base = 16;
        else if (p == 'o')
            base = 8;
        else if (p == 'b')
            base = 2;
        if (base != 10) i += 2;
    }
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = text[i].isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
                      : (text[i].toLower() >= 'a' && text[i].toLower() <= 'f')
                          ? text[i].toLower().unicode() - 'a' + 10
                          : 99;
        if (d >= base) break;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

bool hasLineBreak(const QString& s) { return s.contains('\n') || s.contains('\r'); }

}  // namespace

std::optional<QString> IniFindText(const QString& path, const QString& section, const QString& key,
                                   int maxChars) {
    const Parsed p = readFile(path);
    const qsizetype s = findSection(p, section);
    if (s < 0) return std::nullopt;
    const qsizetype k = findKey(p, s, key);
    if (k < 0) return std::nullopt;
    return p.lines[k].value.left(qMax(0, maxChars));
}

QString IniReadText(const QString& path, const QString& section, const QString& key,
                    const QString& defaultValue, int maxChars) {
    if (std::optional<QString> v = IniFindText(path, section, key, maxChars)) return *v;
    // The profile functions drop trailing blanks from the default as well.
    QString def = defaultValue;
    while (!def.isEmpty() && def.back().isSpace()) def.chop(1);
    return def.left(qMax(0, maxChars));
}

int IniReadInt(const QString& path, const QString& section, const QString& key, int defaultValue) {
    const std::optional<QString> v = IniFindText(path, section, key, 4096);
    if (!v || v->isEmpty()) return defaultValue;
    return parseProfileInt(*v);
}

bool IniWriteText(const QString& path, const QString& section, const QString& key,
                  const QString& value) {
    const QString sec = section.trimmed();
    const QString k = key.trimmed();
    if (sec.isEmpty() || k.isEmpty() || hasLineBreak(sec) || hasLineBreak(k) ||
        hasLineBreak(value) || sec.contains(']') || k.contains('=') || k.startsWith('[') ||
        k.startsWith(';'))
        return false;

    QMutexLocker guard(&writeMutex());
    QByteArray original;
    {
        QFile f(path);
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly)) return false;
            original = f.readAll();
        }
    }
    const bool hadBom = original.startsWith("\xEF\xBB\xBF");
    Parsed p = parse(original);
    const QByteArray eol = p.crlf ? "\r\n" : "\n";

    QList<QByteArray> out;
    for (const Line& l : p.lines) out.push_back(l.raw);
    const qsizetype s = findSection(p, sec);
    if (s < 0) {
        out.push_back("[" + sec.toUtf8() + "]");
        out.push_back(k.toUtf8() + "=" + value.toUtf8());
    } else if (const qsizetype at = findKey(p, s, k); at >= 0) {
        // Keep the key as the file spells it.
        out[at] = p.lines[at].name.toUtf8() + "=" + value.toUtf8();
    } else {
        // After the section's last non-blank line, before the blank lines
        // that separate it from the next section.
        qsizetype insertAt = s + 1;
        for (qsizetype i = s + 1; i < p.lines.size() && !p.lines[i].isSection; ++i)
            if (!p.lines[i].raw.trimmed().isEmpty()) insertAt = i + 1;
        out.insert(insertAt, k.toUtf8() + "=" + value.toUtf8());
    }

    QByteArray bytes = hadBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (const QByteArray& l : out) bytes += l + eol;

    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(bytes);
    return f.commit();
}

}  // namespace kiv
