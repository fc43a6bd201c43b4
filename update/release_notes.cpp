#include "update/release_notes.h"

#include <QStringDecoder>
#include <QStringList>

namespace kiv {
namespace {

constexpr QChar kEllipsis = QChar(0x2026);

// At most n characters of text, never splitting a surrogate pair.
QString LeftWhole(const QString& text, qsizetype n) {
    if (n <= 0) return {};
    if (n < text.size() && text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

QString Unified(const QString& notes) {
    QString out;
    out.reserve(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const QChar c = notes.at(i);
        if (c == u'\r') {
            if (i + 1 < notes.size() && notes.at(i + 1) == u'\n') continue;
            out += u'\n';
        } else if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out += u'\n';
        } else if (c == u'\t') {
            out += u' ';
        } else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<QString> DecodeNotes(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QString CutNotes(const QString& notes) {
    // Blank lines at the ends go, a run of them inside becomes one.
    QStringList lines;
    bool blankBefore = false;
    for (const QString& raw : Unified(notes).split(u'\n')) {
        QString line = raw;
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        if (line.trimmed().isEmpty()) {
            blankBefore = !lines.isEmpty();
            continue;
        }
        if (blankBefore) lines << QString();
        blankBefore = false;
        lines << line;
    }

    QStringList shown;
    qsizetype left = kNotesShownChars;
    bool cut = false;
    for (const QString& line : lines) {
        if (shown.size() == kNotesShownLines || left <= 0) {
            cut = true;
            break;
        }
        QString part = line;
        if (part.size() > kNotesShownLineChars)
            part = LeftWhole(part, kNotesShownLineChars - 1) + kEllipsis;
        if (part.size() > left) part = LeftWhole(part, left - 1) + kEllipsis;
        shown << part;
        left -= part.size();
    }
    QString text = shown.join(u'\n');
    if (cut && !text.endsWith(kEllipsis)) text += kEllipsis;
    return text;
}

QString UpdateQuestionText(const QString& format, const QString& version, const QString& heading,
                           const QString& notes) {
    QString text = format.contains(QLatin1String("%1")) ? format.arg(version) : format;
    const QString cut = CutNotes(notes);
    if (!cut.isEmpty()) text += QStringLiteral("\n\n") + heading + u'\n' + cut;
    return text;
}

}  // namespace kiv
