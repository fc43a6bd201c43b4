#pragma once
// One conversion of one video: the converter runs as a child process on a
// process thread, and a monitor thread follows its progress file and reports
// to the main window. Every job starts at once; there is no queue.
//
// Reports are typed calls of a RecodeListener, handed to the window thread
// through a ReportTarget: the monitor waits until each has run, so reports
// of one job never overtake each other. The monitor holds only a shared
// control block and copies of the paths, never the job, and a stop cancels
// it instead of killing it: the report the window is handling is the job's
// last, and one not yet handled never is.
//
// A job is done only when the converter ended by itself with status 0 and
// its output reads back with as much as the converter says it wrote; until
// then the converter writes to a temporary name beside the output, which
// takes the output's name on success and is removed on failure or stop. It
// replaces only a file the user agreed to have replaced; a file that took
// the name meanwhile stays, and the output gets the next free numbered name.
//
// A stop never waits on the window thread: the converter is told to end,
// and the job's threads finish the stop on their own (the converter is
// killed after a grace period, the unfinished file removed), then report
// OnStopped. The converter's messages go to a log file of the job in
// the log folder, from which a failure's reason is read.

#include "base/report_target.h"
#include "convert/failure_reason.h"
#include "convert/media_facts.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace kiv {

// What one run converts, copied from the item when its conversion starts.
struct RecodeRequest {
    QString sourcePath;
    QString outputFolder;
    QString newName;
    QString outputFormat;                   // "MP4" … "MOV"; its lower case is the extension
    QString targetBitRate;                  // bits per second as text; empty: none
    QString targetResolution;               // "1280x720"; empty: none
    std::int64_t durationMicroseconds = 0;  // the source's container duration
    QString inputFormat;  // the demuxer the probe accepted; empty: let the converter guess
    MediaFacts facts;     // the source's streams as the probe found them
    // Streams the target holds as they are may be copied instead of
    // re-encoded; false when the user asked for the smallest file.
    bool mayCopyStreams = true;
    // Sources of every listed video: an output is never written over one.
    QStringList sourcesInList;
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
constexpr int kAskQuestion = 3;  // the kind of a yes/no choice
constexpr int kIdNo = 7;

enum class RecodeStart {
    Started,   // both threads run
    Declined,  // the user kept the existing output
    Refused,   // not started for a reason the job's failure() tells; counts as a failure
};

enum class RecodeOutcome { Idle, Active, Succeeded, Failed };

// The window thread's receiver of a job's reports, each with the run id of
// the run it is about.
class RecodeListener {
public:
    virtual ~RecodeListener() = default;
    // The converter's progress, shown as it is (even at 100 % or more).
    virtual void OnProgress(std::uint64_t runId, int percent) = 0;
    // The run is over by itself: Succeeded (its file is in place) or Failed.
    virtual void OnFinished(std::uint64_t runId, RecodeOutcome outcome) = 0;
    // A stopped run's converter has ended and its unfinished file is gone.
    virtual void OnStopped(std::uint64_t runId) = 0;
};

class RecodeJob {
public:
    // Reports go to listener on the target's thread.
    RecodeJob(std::shared_ptr<ReportTarget> reports, RecodeListener* listener);
    ~RecodeJob();  // stops whatever still runs
    RecodeJob(const RecodeJob&) = delete;
    RecodeJob& operator=(const RecodeJob&) = delete;

    QString outputPath;    // the file the user gets
    QString progressPath;  // the converter's progress file, unique among running jobs
    QString extension;     // "mp4" …
    std::int32_t totalCentiseconds = 0;
    QString workPath;  // where the converter writes until the job succeeds
    QString logPath;   // the converter's messages for this run

    // Changes with every start; named by this run's reports.
    std::uint64_t runId() const { return runId_; }
    // The converter was launched and has not ended yet.
    bool running() const;
    // The run's threads may still be working (launching, running, reporting).
    bool active() const;
    RecodeOutcome outcome() const;
    // Why the run failed or was refused; cause None while it has not.
    FailureFacts failure() const;
    // Stopped, and its converter or unfinished file is not gone yet.
    bool stopping() const;
    // This run was stopped (whether or not the stop has finished).
    bool cancelled() const;
    // What the converter said in its last progress: output time written,
    // and its speed in thousandths (0 while unknown).
    std::int64_t writtenMicroseconds() const;
    std::int64_t speedThousandths() const;
    // Where a succeeded run's output is: outputPath, or a numbered name when
    // another file took outputPath while the converter ran. Empty before.
    QString finalPath() const;
    // A succeeded run: how long its output reads back, and how much less
    // than the source's stated duration that is (0 when the output is
    // whole, beyond the larger of two frames and 1 %: a source cut short).
    std::int64_t convertedMicroseconds() const;
    std::int64_t shortByMicroseconds() const;
    // The state the job's threads share with it; opaque outside the runner.
    struct Shared;

private:
    friend RecodeStart StartRecodeJob(RecodeJob&, const RecodeRequest&, const RecodeSettings&,
                                      const AskUser&);
    friend void StopRecodeJob(RecodeJob&);

    std::shared_ptr<ReportTarget> reports_;
    RecodeListener* listener_;
    std::shared_ptr<Shared> shared_;
    std::thread processThread_;
    std::thread monitorThread_;
    std::uint64_t runId_ = 0;
};

// Window thread. Declined when the output exists and the user does not want
// it replaced ("OutputExist"); Refused (the job's failure() says why) for a
// source shorter than a hundredth of a second, or an output that is a
// listed video's source. A job that ran before is stopped first and used again.
RecodeStart StartRecodeJob(RecodeJob& job, const RecodeRequest& request,
                           const RecodeSettings& settings, const AskUser& ask);

// Window thread. Cancels the run and returns at once: the converter gets
// SIGTERM now and SIGKILL after the grace, the unfinished output is removed,
// and OnStopped is reported once that is done. The
// job may be deleted or started again right away. May be called from a report.
void StopRecodeJob(RecodeJob& job);

// Waits until every stopped run has finished its stop (converter ended, file
// removed), at most timeoutMs (negative: no limit). For the program's end.
bool WaitForStoppedJobs(int timeoutMs);
// What the program's end gives them: a converter gets its grace to end on
// SIGTERM and is then killed, so the stopped jobs are done well within this.
inline constexpr int kStoppedJobsWaitMs = 15000;

}  // namespace kiv
