#pragma once
// File names whose bytes are not UTF-8. Qt's own decoding puts U+FFFD in
// place of such bytes, and encoding that back gives another name, perhaps
// another file's. Here each undecodable byte NN is kept as the lone
// surrogate U+DC00+NN instead, so the name still says what its bytes were,
// and the list refuses it before anything opens it.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kiv {

// The name's text: UTF-8 decoded, each byte that is not part of a valid
// sequence as U+DC80 … U+DCFF.
QString DecodeFileName(const QByteArray& bytes);

// The bytes again: the inverse of DecodeFileName.
QByteArray EncodeFileName(const QString& name);

// The name held bytes that are not UTF-8.
bool HasUndecodableBytes(const QString& name);

// The name for a person or a JSON line: undecodable bytes as the text "\xNN".
QString ShownFileName(const QString& name);

// A name as the toolkit gives it (the file dialog's, where a byte that is
// not UTF-8 became U+FFFD): the name itself when no other name in its folder
// reads the same; else the text of the name whose bytes are not UTF-8, for
// the list to refuse. Two names that read alike cannot be told apart, and
// neither may be taken for the other.
QString NameOnDisk(const QString& shown);

// The "file://" URL of an absolute name, every byte but unreserved ones and
// '/' percent-encoded: the name's bytes survive, line breaks too, on one line.
QByteArray FileUrlOfName(const QString& name);

// The name a "file:///…" or "file://localhost/…" URL holds, its bytes kept
// as DecodeFileName keeps them; empty for any other URL, and for one with a
// query or fragment (no file manager sends those for a file).
QString NameOfFileUrl(const QByteArray& url);

// The local files of a drop's text/uri-list, in order; comment lines and
// other URLs are left out.
QStringList NamesOfUriList(const QByteArray& list);

}  // namespace kiv
