#pragma once
// Clips shared by the item tests: made once per build tree by the real
// ffmpeg and reused by every test process. Also keeps a QCoreApplication
// alive, since cover workers report to the main thread's event loop.

#include <QString>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace itemtest {

// Full path of a prepared file in the clip folder (made on first use).
QString Clip(const QString& name);
// Copies a prepared clip to a new path (folders made as needed).
bool CopyClip(const QString& name, const QString& to);

}  // namespace itemtest
