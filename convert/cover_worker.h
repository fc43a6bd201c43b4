#pragma once
// Cover pictures: one worker per added video runs the converter to write one
// frame as a PNG into the cover folder, then reports WM_COVER_READY to the
// main window and waits until the window has handled it (or the item is gone).
//
// The worker shares only a CoverTask with its item. Destroying the item
// cancels the task on the window thread; a report that arrives afterwards is
// recognised there and dropped, so no report ever reaches a deleted item.

#include "app/window_message.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kiv {

class VideoItem;

constexpr int kCoverWidth = 1194;
constexpr int kCoverHeight = 768;

struct CoverOptions {
    QString program;  // the converter; a name without '/' is looked up on PATH
    QString folder;   // where the pictures go; created by the first worker that misses it
};
// The configured converter and the per-user cover folder.
CoverOptions DefaultCoverOptions();

class CoverTask {
public:
    CoverTask(VideoItem* item, QString program, QStringList arguments, QString folder);

    // Window thread: the item is being destroyed; its report must be dropped
    // and the worker must not wait for it any longer.
    void Cancel();
    bool IsCancelled() const { return cancelled_.load(); }
    // Window thread: the report was handled; the worker may end.
    void Acknowledge();
    // Worker: waits until the report was handled or the task cancelled.
    void WaitHandled();
    // Whether the worker has sent its report (handled or not).
    bool IsReported() const { return reported_.load(); }
    void MarkReported() { reported_.store(true); }

    // Never reused within a process, so a report names its task without a
    // pointer that could dangle or be taken by a newer task.
    std::uint64_t id() const { return id_; }
    // Identity of the item for the report; never dereferenced by the worker.
    VideoItem* item() const { return item_; }
    const QString& program() const { return program_; }
    const QStringList& arguments() const { return arguments_; }
    const QString& folder() const { return folder_; }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> reported_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool handled_ = false;
    const std::uint64_t id_;
    VideoItem* const item_;
    const QString program_;
    const QStringList arguments_;
    const QString folder_;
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
// stores the task in item.coverThread and starts the worker.
void StartCover(VideoItem& item, const CoverOptions& options);

// Window thread, in the WM_COVER_READY handler: whether a report (wParam the
// item, lParam its task's id) is about this item's current cover task. A
// report about an item that is gone matches no listed item and is dropped.
bool IsCoverReportFor(const VideoItem& item, WPARAM wParam, LPARAM lParam);

// Deletes every file of the cover folder (read-only ones too); sub-folders
// stay. Returns the number of files deleted.
int CleanCoverFolder(const QString& folder);
int CleanCoverFolder();

// Workers still running, across all items.
int RunningCoverWorkers();
// Window thread: waits for all workers to end, handling their reports
// meanwhile. False when some are still running after timeoutMs.
bool WaitForCoverWorkers(int timeoutMs);

}  // namespace kiv
