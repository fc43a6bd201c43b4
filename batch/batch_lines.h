#pragma once
// What a conversion without the window prints: one line per file when it
// ends (as text, or as one JSON object), and on a terminal a progress line
// over the whole batch that the per-file lines push up.

#include "convert/progress_estimate.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kiv {

enum class FileOutcome { Ok, Refused, Failed };

struct FileResult {
    QString source;  // the file as an absolute path
    // The file written; for a file that failed or was refused, the name it
    // would have had (empty when it was refused before it had one).
    QString output;
    FileOutcome outcome = FileOutcome::Failed;
    QString reason;  // in the user's language; empty for a success
    double seconds = 0;
    // Why a file was not listed ("missing", "is_folder" …) or did not
    // convert ("source_damaged", "disk_full" …); empty for a success.
    QString reasonCode;
    // What the user should know of a success, e.g. that the output took
    // another name; empty otherwise.
    QString note;
    // How much less than its source's stated duration a success's output
    // holds, for a source cut short; 0 otherwise.
    double shortBySeconds = 0;
};

// "ok" / "refused" / "failed".
QString OutcomeWord(FileOutcome outcome);

// A name as the text line shows it: one line whatever it holds. The
// backslash, line feed and tab as \\, \n and \t, other control characters
// as \xNN of their bytes.
QString EscapeForLine(const QString& text);

// "ok /a/clip.mp4 -> /out/clip.mkv (2.4 s)" (": note" after it when there
// is one) or "failed /a/x.mp4: reason", with its line feed.
QByteArray ResultLine(const FileResult& result);
// {"source":…,"output":…,"outcome":…,"reason":…,"seconds":…,"reason_code":…,
// "note":…,"short_by_seconds":…} and a line feed.
QByteArray ResultJson(const FileResult& result);

// The whole batch: every file still to convert as one run (output time
// written of all, the converters' speeds added up), and how many files
// have ended. "总进度 45% · 剩余 00:03:10 · 3.1× · 2/8".
QString BatchLine(const RunProgress& whole, int doneFiles, int totalFiles);

}  // namespace kiv
