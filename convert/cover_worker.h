#pragma once
// Cover pictures: each added video queues one task that runs the converter to
// write one frame as a PNG into the cover folder, then hands OnCoverReady to
// the list on the window thread and waits until it has run. Tasks run on a small pool of threads
// shared by the whole program, so adding a hundred videos starts only a few converters at a time;
// the pool's threads are joined when the program ends.
//
// The task is shared between the item and the pool, nothing else. Destroying
// the item cancels the task on the window thread: a queued task never starts,
// a running converter is killed, and a report not yet handled is never
// handled, so no report ever reaches a deleted item.

#include "base/report_target.h"
#include "convert/converter_process.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>

namespace kiv {

class VideoItem;

// The window thread's receiver of cover reports (the list).
class CoverListener {
public:
    virtual ~CoverListener() = default;
    // The task's picture is written, or could not be: the converter ended.
    virtual void OnCoverReady(std::uint64_t taskId) = 0;
};

// Where an item's workers report: the target on the window thread and the
// receiver that the reports are for.
struct CoverReports {
    std::shared_ptr<ReportTarget> target;
    CoverListener* listener = nullptr;
};

constexpr int kCoverWidth = 1194;
constexpr int kCoverHeight = 768;

struct CoverOptions {
    // The converter; a name without '/' is looked up on PATH. Empty: the
    // list makes no covers (a run without a window shows none).
    QString program;
    QString folder;  // where the pictures go; created by the first task that misses it
};
// The configured converter and the per-user cover folder.
CoverOptions DefaultCoverOptions();

class CoverTask {
public:
    CoverTask(CoverReports reports, QString program, QStringList arguments, QString folder,
              QString coverPath);
    ~CoverTask();
    CoverTask(const CoverTask&) = delete;
    CoverTask& operator=(const CoverTask&) = delete;

    // Window thread: the item is being destroyed. The task does not start,
    // its converter is killed, and its report is never handled. Returns at once.
    void Cancel();
    bool IsCancelled() const { return cancelled_.load(); }
    // Whether the report was handed over (handled or not).
    bool IsReported() const { return reported_.load(); }

    // Pool thread: runs the converter unless cancelled, then reports and
    // waits until the report was handled or the task cancelled.
    void Run();

    // Never reused within a process, so a report names its task without a
    // pointer that could dangle or be taken by a newer task.
    std::uint64_t id() const { return id_; }
    // Which receiver the task reports to; compared only.
    const ReportTarget* target() const { return reports_.target.get(); }
    const QStringList& arguments() const { return arguments_; }

private:
    // Counts the task out of the unfinished ones, once.
    void Finish();

    std::mutex mutex_;  // orders Cancel against the start of the converter
    ConverterProcess converter_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> reported_{false};
    std::atomic<bool> finished_{false};
    std::stop_source stop_;  // requested by Cancel: a waiting report gives up
    const std::uint64_t id_;
    const CoverReports reports_;
    const QString program_;
    const QStringList arguments_;
    const QString folder_;
    const QString coverPath_;
};

// A cover file of the item's own: two videos with the same base name from
// different folders never share a picture. A ' in the name becomes _, since
// the window quotes the path with it.
QString MakeCoverPath(const QString& folder, const QString& oldName);
// The converter's arguments for one frame of 1194x768 taken at 00:00:05 when
// the video is longer than five seconds, else at the start. The input is read
// only as a local file with the demuxer the probe accepted, and the output
// name is never taken as a numbered pattern.
QStringList CoverArguments(const VideoItem& item, const QString& coverPath);

// Window thread, called when a video was accepted: names item.coverPath,
// stores the task in item.coverThread and queues it.
void StartCover(VideoItem& item, const CoverOptions& options, const CoverReports& reports);

// Deletes every file of the cover folder (read-only ones too); sub-folders
// stay. Returns the number of files deleted.
int CleanCoverFolder(const QString& folder);
int CleanCoverFolder();

// How many converters the pool runs at once: about the number of cores.
int CoverPoolSize();
// Cover tasks not done yet, across all items: queued, converting, or
// reported and not yet handled by the window.
int RunningCoverWorkers();
// Window thread: waits until every task is done, handling their reports
// meanwhile. False when some are still unfinished after timeoutMs.
bool WaitForCoverWorkers(int timeoutMs);
// Window thread, when the receiver behind owner goes: cancels its tasks and
// waits up to timeoutMs, without handling messages, for their killed
// converters to be collected. False when one still runs then; the pool
// still ends it when the program ends.
bool StopCoverWorkers(const ReportTarget* owner, int timeoutMs);

}  // namespace kiv
