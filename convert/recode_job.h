#pragma once
// One conversion of one video: the converter runs as a child process on a
// process thread, and a monitor thread follows its progress file and reports
// to the main window. Every job starts at once; there is no queue.
//
// Reports are posted to the window's MessagePort with the job's run id as
// wParam (WM_RECODE_PROGRESS with the percentage, WM_RECODE_FAIL with 0).
// The monitor then waits until the window calls Acknowledge, so reports of
// one job never overtake each other. The monitor holds only a shared control
// block and copies of the paths, never the job, and a stop cancels it
// instead of killing it: the report the window is handling is the job's last.
//
// A job is done only when the converter ended by itself with status 0 and
// its output reads back with about the source's duration; until then the
// converter writes to a temporary name beside the output, which replaces the
// output on success and is removed on failure or stop.

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace kiv {

class MessagePort;
class VideoItem;

// What one run converts, copied from the item when its conversion starts.
struct RecodeRequest {
    QString sourcePath;
    QString outputFolder;
    QString newName;
    QString outputFormat;      // "MP4" … "MOV"; its lower case is the extension
    QString targetBitRate;     // bits per second as text; empty: none
    QString targetResolution;  // "1280x720"; empty: none
    std::int64_t durationMicroseconds = 0;  // the source's container duration
};

// How jobs run. The window fills it from the settings; tests shorten the timing.
struct RecodeSettings {
    QString ffmpegProgram = "ffmpeg";  // with a '/' run as is, else looked up on PATH
    QString logFolder;                 // progress files go here
    std::chrono::milliseconds pollInterval{1000};
    std::chrono::milliseconds launchCheckInterval{500};
    std::chrono::milliseconds stopGrace{2000};  // SIGTERM, then SIGKILL after this
    // Gets every command line before it runs; called from process threads.
    std::function<void(const QString&)> commandLog;
};

// A question by message key: kind (0 information, 1 error, 2 warning), with
// a "No" button or not, the video name shown; returns kIdYes or kIdNo.
using AskUser =
    std::function<int(const QString& key, int kind, bool withNo, const QString& videoName)>;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

enum class RecodeStart {
    Started,   // both threads run
    Declined,  // the user kept the existing output
    Refused,   // nothing to measure progress against; counts as a failure
};

enum class RecodeOutcome { Idle, Active, Succeeded, Failed };

class RecodeJob {
public:
    RecodeJob(VideoItem* item, std::shared_ptr<MessagePort> ownerWindow);
    ~RecodeJob();  // stops whatever still runs
    RecodeJob(const RecodeJob&) = delete;
    RecodeJob& operator=(const RecodeJob&) = delete;

    QString outputPath;    // the file the user gets
    QString progressPath;  // the converter's progress file, unique among running jobs
    QString extension;     // "mp4" …
    std::int32_t totalCentiseconds = 0;
    std::shared_ptr<MessagePort> ownerWindow;
    VideoItem* item;       // not owned; the item owns the job
    QString workPath;      // where the converter writes until the job succeeds

    // Changes with every start; the wParam of this run's reports.
    std::uint64_t runId() const { return runId_; }
    // The converter was launched and has not ended yet.
    bool running() const;
    // The run's threads may still be working (launching, running, reporting).
    bool active() const;
    RecodeOutcome outcome() const;
    // Window thread, after handling a report of this run: the monitor goes on.
    void Acknowledge();

    // The state the job's threads share with it; opaque outside the runner.
    struct Shared;

private:
    friend RecodeStart StartRecodeJob(RecodeJob&, const RecodeRequest&, const RecodeSettings&,
                                      const AskUser&);
    friend void StopRecodeJob(RecodeJob&);

    std::shared_ptr<Shared> shared_;
    std::thread processThread_;
    std::thread monitorThread_;
    std::uint64_t runId_ = 0;
    QString reservedProgressPath_;
    std::chrono::milliseconds stopGrace_{2000};
};

// Window thread. Declined when the output exists and the user does not want
// it replaced ("OutputExist"); Refused for a source shorter than a hundredth
// of a second. A job that ran before is stopped first and used again.
RecodeStart StartRecodeJob(RecodeJob& job, const RecodeRequest& request,
                           const RecodeSettings& settings, const AskUser& ask);

// Window thread. Cancels the monitor, ends the converter (SIGTERM, then
// SIGKILL after the grace), waits for both threads and removes an unfinished
// output. Never waits for the window, so it may be called from a report.
void StopRecodeJob(RecodeJob& job);

}  // namespace kiv
