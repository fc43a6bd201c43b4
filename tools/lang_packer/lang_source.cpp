/*
 * Parses the translators' text for one section into key/value entries, one line at a time.
 * ParseLangSource trims each line, skips blank and '#' lines, splits at the first '=' and passes
 * the value through the local Unescape helper. It then rejects NUL characters, repeated keys and
 * over-long values. The first problem stops the parse with a message that starts with the 1-based
 * line number. Accepted entries are appended to out in source order, so after a failure out still
 * holds the lines accepted before the bad one.
 */
#include "lang_source.h"

#include "base/text_table.h"

#include <QSet>
#include <QStringList>

namespace kivtools {
namespace {

bool Unescape(const QString& raw, QString* out) {
    out->clear();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'\\') {
            out->append(raw[i]);
            continue;
        }
        // Steps onto the character after the backslash; if the backslash was the last character
        // there is nothing to escape.
        if (++i >= raw.size()) return false;
        switch (raw[i].unicode()) {
            case u'n':
                out->append(u'\n');
                break;
            case u't':
                out->append(u'\t');
                break;
            case u'\\':
                out->append(u'\\');
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

bool ParseLangSource(const QByteArray& utf8, kiv::LanguageSection* out, QString* error) {
    // Only '\n' splits lines; the '\r' left on CRLF lines is removed by the trimmed() call below.
    const QStringList lines = QString::fromUtf8(utf8).split(u'\n');
    // Keys accepted so far, compared exactly and case-sensitively to catch a key given twice.
    QSet<QString> seen;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const QString where = QString("line %1: ").arg(n + 1);
        // The check runs after trimming, so an indented '#' line is also a comment.
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        // indexOf returns -1 when there is no '=' and 0 when the line starts with '='; both are
        // rejected. A positive eq on a trimmed line always leaves a non-empty key. Only the first
        // '=' splits, so values may contain '='.
        if (eq <= 0) {
            *error = where + "expected key = value";
            return false;
        }
        const QString key = line.left(eq).trimmed();
        QString value;
        // The value is trimmed before it is unescaped. Surrounding spaces are dropped, but an
        // escaped tab or newline at either end survives.
        if (!Unescape(line.mid(eq + 1).trimmed(), &value)) {
            *error = where + "unknown escape (use \\n, \\t or \\\\)";
            return false;
        }
        if (key.contains(QChar(0)) || value.contains(QChar(0))) {
            *error = where + "NUL character";
            return false;
        }
        if (seen.contains(key)) {
            *error = where + "key " + key + " appears twice";
            return false;
        }
        // Length counts UTF-16 code units, so the limit is one below kiv::kTextBufferChars in
        // those units.
        if (value.size() > kiv::kTextBufferChars - 1) {
            *error = where + QString("value of %1 is longer than %2 characters")
                                 .arg(key)
                                 .arg(kiv::kTextBufferChars - 1);
            return false;
        }
        // The key is recorded only after every check passes, so a rejected line never marks its
        // key as seen.
        seen.insert(key);
        out->push_back({key, value});
    }
    return true;
}

}  // namespace kivtools
