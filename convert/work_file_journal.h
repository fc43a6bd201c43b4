#pragma once
// The temporary outputs that conversions are writing, recorded in the
// per-user data folder, so that the next start can remove what a killed or
// crashed copy of the program left behind. An entry names the file and the
// process that writes it, by id and start time: a recycled id is not taken
// for the writer.
//
// Every change reads the journal, edits it and replaces it by a rename,
// holding an exclusive lock on a file beside it, so threads and processes
// (the window and a batch run) may change it at the same time.

#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

struct ProcessStamp {
    pid_t pid = 0;
    std::uint64_t startTime = 0;  // clock ticks after boot (/proc/<pid>/stat, field 22)

    static ProcessStamp Self();
    // Nothing when no such process exists (or it has ended and waits to be reaped).
    static std::optional<ProcessStamp> Of(pid_t pid);
    // A process with this id and this start time runs.
    bool Alive() const;
    bool operator==(const ProcessStamp&) const = default;
};

struct WorkFileEntry {
    QString path;
    ProcessStamp owner;
};

class WorkFileJournal {
public:
    // The journal in this folder; an empty folder makes every call fail.
    explicit WorkFileJournal(const QString& folder);
    // The journal in CAppGlobals' per-user data folder.
    static WorkFileJournal ForUser();

    // Before the converter starts writing path. False when the journal
    // could not be written (the conversion goes on regardless).
    bool Add(const QString& path, const ProcessStamp& owner = ProcessStamp::Self());
    // Once the file was renamed into place or deleted.
    bool Remove(const QString& path);
    std::vector<WorkFileEntry> Entries() const;

    // At start-up: deletes the files of entries whose process is gone and
    // drops those entries. Entries of running processes stay, and a file
    // is only deleted when it still looks like a work file (a hidden
    // ".part" file, not a link). The number of files deleted.
    int RemoveLeftovers();

    QString journalPath() const;

private:
    QString folder_;
};

}  // namespace kiv
