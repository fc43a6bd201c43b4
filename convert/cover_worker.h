#pragma once
// Cover pictures: each added video queues one task that runs the converter to
// write one frame as a PNG into the cover folder, then reports WM_COVER_READY
// to the main window. Tasks run on a small pool of threads shared by the
// whole program, so adding a hundred videos starts only a few converters at
// a time; the pool's threads are joined when the program ends.
//
// The task is shared between the item and the pool, nothing else. Destroying
// the item cancels the task on the window thread: a queued task never starts,
// a running converter is killed, and a report that arrives afterwards is
// recognised there and dropped, so no report ever reaches a deleted item.

#include "convert/converter_process.h"
#include "ui/engine/window_message.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kiv {

class VideoItem;

constexpr int kCoverWidth = 1194;
constexpr int kCoverHeight = 768;

struct CoverOptions {
    QString program;  // the converter; a name without '/' is looked up on PATH
    QString folder;   // where the pictures go; created by the first task that misses it
};
// The configured converter and the per-user cover folder.
CoverOptions DefaultCoverOptions();

class CoverTask {
public:
    CoverTask(VideoItem* item, std::shared_ptr<MessagePort> port, QString program,
              QStringList arguments, QString folder, QString coverPath);
    ~CoverTask();
    CoverTask(const CoverTask&) = delete;
    CoverTask& operator=(const CoverTask&) = delete;

    // Window thread: the item is being destroyed. The task does not start,
    // its converter is killed, and its report is to be dropped. Returns at once.
    void Cancel();
    bool IsCancelled() const { return cancelled_.load(); }
    // Window thread: the report was handled; the task is done.
    void Acknowledge();
    // Whether the report was sent (handled or not).
    bool IsReported() const { return reported_.load(); }

    // Pool thread: runs the converter unless cancelled, then reports.
    void Run();

    // Never reused within a process, so a report names its task without a
    // pointer that could dangle or be taken by a newer task.
    std::uint64_t id() const { return id_; }
    // Identity of the item for the report; never dereferenced off the window thread.
    VideoItem* item() const { return item_; }
    const MessagePort* port() const { return port_.get(); }
    const QStringList& arguments() const { return arguments_; }

private:
    // Counts the task out of the unfinished ones, once.
    void Finish();

    std::mutex mutex_;  // orders Cancel against the start of the converter
    ConverterProcess converter_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> reported_{false};
    std::atomic<bool> finished_{false};
    const std::uint64_t id_;
    VideoItem* const item_;
    const std::shared_ptr<MessagePort> port_;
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
void StartCover(VideoItem& item, const CoverOptions& options);

// Window thread, in the WM_COVER_READY handler: whether a report (wParam the
// item, lParam its task's id) is about this item's current cover task. A
// report about an item that is gone matches no listed item and is dropped.
bool IsCoverReportFor(const VideoItem& item, WPARAM wParam, LPARAM lParam);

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
// Window thread, when the window reporting through owner goes: cancels its
// tasks and waits up to timeoutMs, without handling messages, for their
// killed converters to be collected. False when one still runs then; the
// pool still ends it when the program ends.
bool StopCoverWorkers(const MessagePort* owner, int timeoutMs);

}  // namespace kiv
