#include "recode_job.h"

#include "app/window_message.h"
#include "convert/converter_process.h"
#include "convert/output_check.h"
#include "convert/progress_reader.h"
#include "convert/recode_command.h"
#include "convert/work_file_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <limits>
#include <set>
#include <unistd.h>

namespace kiv {
namespace {

std::atomic<std::uint64_t> g_nextRunId{1};

// Progress files of running jobs. Two jobs with the same output name and
// format would otherwise write into one file and read each other's progress.
std::mutex g_progressMutex;
std::set<QString> g_progressInUse;

QString ReserveProgressPath(const QString& base) {
    std::lock_guard lock(g_progressMutex);
    QString path = base;
    for (int n = 2; g_progressInUse.count(path) != 0; ++n) path = base + '_' + QString::number(n);
    g_progressInUse.insert(path);
    return path;
}

void ReleaseProgressPath(const QString& path) {
    if (path.isEmpty()) return;
    std::lock_guard lock(g_progressMutex);
    g_progressInUse.erase(path);
}

bool ReplaceFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) ==
           0;
}

// Once the work file was renamed into place or deleted: the next start need
// not look for it.
void ForgetWorkFile(const QString& path) { WorkFileJournal::ForUser().Remove(path); }

}  // namespace

// Everything the two threads and the window share. The threads hold it by
// shared_ptr, so it outlives the job when they are slower than its deletion.
struct RecodeJob::Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    ConverterProcess process;
    // Written under the mutex (the waits need it), and atomic as well: the
    // window reads them between its own waits, and the thread checker cannot
    // always see the ordering the mutex gives once a child process has run.
    std::atomic<bool> cancel{false};    // the run was stopped; nothing is reported any more
    std::atomic<bool> launched{false};  // the launch was tried (whether or not it worked)
    std::atomic<bool> running{false};   // the converter is alive
    std::atomic<bool> ended{false};     // the converter has ended, or never started
    std::atomic<int> exitStatus{-1};
    std::atomic<bool> acknowledged{false};
    std::atomic<RecodeOutcome> outcome{RecodeOutcome::Active};
};

namespace {

struct MonitorArgs {
    std::shared_ptr<MessagePort> port;
    std::uint64_t runId;
    QString progressPath;
    QString workPath;
    QString outputPath;
    std::int32_t totalCentiseconds;
    std::int64_t durationMicroseconds;
    std::chrono::milliseconds pollInterval;
    std::chrono::milliseconds launchCheckInterval;
};

void RunConverter(std::shared_ptr<RecodeJob::Shared> shared, QString program,
                  QStringList arguments, std::function<void(const QString&)> commandLog) {
    if (commandLog) commandLog(RecodeCommandLine(program, arguments));
    bool go;
    {
        std::lock_guard lock(shared->mutex);
        go = !shared->cancel;
    }
    // This thread waits for the converter too, and must: the converter is
    // killed when the thread that started it ends.
    const bool spawned = go && shared->process.Spawn(program, arguments);
    {
        std::lock_guard lock(shared->mutex);
        shared->launched = true;
        shared->running = spawned;
        // A stop that came while the child was being started found nothing
        // to signal: end the child here instead.
        if (spawned && shared->cancel) shared->process.Signal(SIGTERM);
    }
    shared->changed.notify_all();
    const int status = spawned ? shared->process.Wait() : -1;
    {
        std::lock_guard lock(shared->mutex);
        shared->running = false;
        shared->ended = true;
        shared->exitStatus = status;
    }
    shared->changed.notify_all();
}

// Posts one report and waits until the window has handled it or the run is
// cancelled. False when cancelled.
bool Report(RecodeJob::Shared& shared, const MonitorArgs& args, unsigned message,
            LPARAM value) {
    {
        std::lock_guard lock(shared.mutex);
        if (shared.cancel) return false;
        shared.acknowledged = false;
    }
    args.port->Post(message, static_cast<WPARAM>(args.runId), value);
    std::unique_lock lock(shared.mutex);
    shared.changed.wait(lock, [&] { return shared.cancel || shared.acknowledged; });
    return !shared.cancel;
}

void MonitorProgress(std::shared_ptr<RecodeJob::Shared> shared, MonitorArgs args) {
    {
        std::unique_lock lock(shared->mutex);
        while (!shared->cancel && !shared->launched)
            shared->changed.wait_for(lock, args.launchCheckInterval);
        if (shared->cancel) return;
    }
    ProgressReader reader;
    for (;;) {
        bool ended = false;
        int exitStatus = -1;
        {
            // The end of the converter wakes the monitor at once, so a
            // finished job is not held back by the rest of a poll interval.
            std::unique_lock lock(shared->mutex);
            shared->changed.wait_for(lock, args.pollInterval,
                                     [&] { return shared->cancel || shared->ended; });
            if (shared->cancel) return;
            ended = shared->ended;
            exitStatus = shared->exitStatus;
        }
        const std::int32_t percent =
            reader.ReadProgressFile(args.totalCentiseconds, args.progressPath);
        if (!ended) {
            // Shown as it is, even at 100 % or more: only the converter's own
            // end says that the file is complete.
            if (!Report(*shared, args, WM_RECODE_PROGRESS, percent)) return;
            continue;
        }
        bool ok = exitStatus == 0 &&
                  OutputLooksComplete(args.workPath, args.durationMicroseconds);
        {
            std::lock_guard lock(shared->mutex);
            if (shared->cancel) return;  // the stop removes the unfinished file
            if (ok) ok = ReplaceFile(args.workPath, args.outputPath);
            if (!ok) QFile::remove(args.workPath);
            shared->outcome = ok ? RecodeOutcome::Succeeded : RecodeOutcome::Failed;
        }
        ForgetWorkFile(args.workPath);
        if (ok)
            Report(*shared, args, WM_RECODE_PROGRESS, 100);
        else
            Report(*shared, args, WM_RECODE_FAIL, 0);
        return;
    }
}

}  // namespace

RecodeJob::RecodeJob(VideoItem* item, std::shared_ptr<MessagePort> ownerWindow)
    : ownerWindow(std::move(ownerWindow)), item(item) {}

RecodeJob::~RecodeJob() { StopRecodeJob(*this); }

bool RecodeJob::running() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

bool RecodeJob::active() const {
    return processThread_.joinable() && outcome() == RecodeOutcome::Active;
}

RecodeOutcome RecodeJob::outcome() const {
    if (!shared_) return RecodeOutcome::Idle;
    std::lock_guard lock(shared_->mutex);
    return shared_->outcome;
}

void RecodeJob::Acknowledge() {
    if (!shared_) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->acknowledged = true;
    }
    shared_->changed.notify_all();
}

RecodeStart StartRecodeJob(RecodeJob& job, const RecodeRequest& request,
                           const RecodeSettings& settings, const AskUser& ask) {
    StopRecodeJob(job);  // a failed run stays with its item and is started again

    job.extension = request.outputFormat.toLower();
    job.outputPath = request.outputFolder + '/' + request.newName + '.' + job.extension;
    const std::int64_t centiseconds = request.durationMicroseconds / 10000;
    if (centiseconds <= 0) {
        // Without a duration there is nothing to measure progress against.
        job.shared_ = std::make_shared<RecodeJob::Shared>();
        job.shared_->outcome = RecodeOutcome::Failed;
        job.runId_ = g_nextRunId++;
        return RecodeStart::Refused;
    }
    if (QFileInfo::exists(job.outputPath)) {
        const QString shown = request.newName + '.' + job.extension;
        if (!ask || ask("OutputExist", 1, true, shown) != kIdYes) return RecodeStart::Declined;
    }
    job.totalCentiseconds = static_cast<std::int32_t>(
        std::min<std::int64_t>(centiseconds, std::numeric_limits<std::int32_t>::max()));

    QDir().mkpath(settings.logFolder);
    job.progressPath = ReserveProgressPath(settings.logFolder + '/' + request.newName + "_2_" +
                                           job.extension);
    job.reservedProgressPath_ = job.progressPath;
    {
        // Left over from an earlier run, its "progress=end" would read as done.
        QFile stale(job.progressPath);
        if (stale.open(QIODevice::WriteOnly | QIODevice::Truncate)) stale.close();
    }

    job.runId_ = g_nextRunId++;
    const QFileInfo output(job.outputPath);
    // The process id keeps runs of two processes (or of a killed copy and
    // the next one) apart; the run id keeps this process's runs apart.
    job.workPath = output.path() + "/." + output.fileName() + ".part" +
                   QString::number(::getpid()) + '-' + QString::number(job.runId_) + '.' +
                   job.extension;
    WorkFileJournal::ForUser().Add(job.workPath);  // before the converter writes it

    job.shared_ = std::make_shared<RecodeJob::Shared>();
    const QStringList arguments =
        RecodeArguments(job.progressPath, request.sourcePath, request.targetBitRate,
                        request.targetResolution, job.workPath);
    job.processThread_ =
        std::thread(RunConverter, job.shared_, settings.ffmpegProgram, arguments,
                    settings.commandLog);
    MonitorArgs args{job.ownerWindow,
                     job.runId_,
                     job.progressPath,
                     job.workPath,
                     job.outputPath,
                     job.totalCentiseconds,
                     request.durationMicroseconds,
                     settings.pollInterval,
                     settings.launchCheckInterval};
    job.monitorThread_ = std::thread(MonitorProgress, job.shared_, std::move(args));
    job.stopGrace_ = settings.stopGrace;
    return RecodeStart::Started;
}

void StopRecodeJob(RecodeJob& job) {
    const std::shared_ptr<RecodeJob::Shared> shared = job.shared_;
    if (shared) {
        {
            std::lock_guard lock(shared->mutex);
            shared->cancel = true;
            if (shared->running) shared->process.Signal(SIGTERM);
        }
        shared->changed.notify_all();
        if (job.processThread_.joinable()) {
            std::unique_lock lock(shared->mutex);
            if (!shared->changed.wait_for(lock, job.stopGrace_, [&] { return shared->ended.load(); }))
                shared->process.Signal(SIGKILL);
            lock.unlock();
            job.processThread_.join();
        }
        // The monitor never waits for the window once cancelled, so this
        // returns quickly even from inside the job's own report.
        if (job.monitorThread_.joinable()) job.monitorThread_.join();
        if (shared->outcome != RecodeOutcome::Succeeded && !job.workPath.isEmpty()) {
            QFile::remove(job.workPath);
            ForgetWorkFile(job.workPath);
        }
    }
    ReleaseProgressPath(job.reservedProgressPath_);
    job.reservedProgressPath_.clear();
}

}  // namespace kiv

namespace kiv {

// The item owns its job through a deleter declared beside VideoItem.
void DestroyRecodeJob(RecodeJob* job) noexcept { delete job; }

}  // namespace kiv
