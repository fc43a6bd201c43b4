#pragma once
// The last step of a conversion: the finished work file takes the output's
// name, and never the name of a file that is there already. A user may have
// put a file at that name while the converter ran; it stays, and the new
// output is kept under the next free numbered name ("clip(1).mp4", …).
//
// File systems differ in what they offer: renameat2 with RENAME_NOREPLACE
// where it is supported, a hard link and an unlink where it is not, and on
// file systems without hard links (vfat, exFAT) an exclusively created
// placeholder that the work file is then renamed over.

#include <QByteArray>
#include <QString>

namespace kiv {

// The calls the final step makes, each returning 0 or -1 with errno set.
// Tests replace single calls to act as a file system that lacks them.
struct NameCalls {
    int (*renameNoReplace)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*rename)(const char* from, const char* to);
    int (*createExclusive)(const char* path);  // an empty file, only where none was
};
const NameCalls& SystemNameCalls();

// Gives `from` the name `to` unless something has that name already; then
// false with errno EEXIST. Other failures leave errno as the call set it.
bool MoveWithoutReplacing(const QByteArray& from, const QByteArray& to,
                          const NameCalls& calls = SystemNameCalls());

// The output's name with the list's numbering: n = 0 is the name itself,
// n = 1 "folder/clip(1).mp4" for "folder/clip.mp4".
QString NumberedOutputName(const QString& outputPath, int n);

struct FinalName {
    QString path;   // where the output is now; empty when it could not be moved
    int error = 0;  // errno of the failed move
};

// Moves workPath to outputPath, or to the first numbered name that is free.
FinalName MoveToFreeName(const QString& workPath, const QString& outputPath,
                         const NameCalls& calls = SystemNameCalls());

}  // namespace kiv
