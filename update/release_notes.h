#pragma once
// Release notes: the text the update server keeps beside the installer. It
// comes from the network, so it is bounded, decoded only when it is UTF-8 and
// only ever shown as plain text, cut to the few lines the question has room
// for.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kiv {

// Shown at most: lines, characters per line, characters in all.
inline constexpr int kNotesShownLines = 8;
inline constexpr int kNotesShownLineChars = 60;
inline constexpr int kNotesShownChars = 240;

// The text of bytes when they are UTF-8 (a leading byte-order mark is
// dropped); nothing for anything else.
std::optional<QString> DecodeNotes(const QByteArray& bytes);

// The notes made fit for a small dialog: line breaks unified, control and
// format characters (bidirectional overrides among them) removed, tabs as
// blanks, blank lines at the ends dropped and runs of them made one, then at
// most kNotesShownLines lines of kNotesShownLineChars, kNotesShownChars in
// all. Where anything was cut the text ends with an ellipsis.
QString CutNotes(const QString& notes);

// The question: format with %1 as the version and, when the cut notes are
// not empty, a blank line, the heading and the notes below it.
QString UpdateQuestionText(const QString& format, const QString& version, const QString& heading,
                           const QString& notes);

}  // namespace kiv
