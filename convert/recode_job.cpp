#include "recode_job.h"

#include "base/thread_reaper.h"
#include "convert/converter_log.h"
#include "convert/converter_process.h"
#include "convert/cover_codec.h"
#include "convert/final_name.h"
#include "convert/output_check.h"
#include "convert/output_lock.h"
#include "convert/progress_reader.h"
#include "convert/recode_command.h"
#include "convert/work_file_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <stop_token>
#include <vector>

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

// A file the user agreed to have replaced, known by its inode and the time
// it last changed: a file that took its name meanwhile may even have got
// the freed inode number, but not the same change time.
struct ReplaceableFile {
    bool any = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    bool operator==(const ReplaceableFile& o) const {
        return any && o.any && device == o.device && inode == o.inode &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

ReplaceableFile IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, st.st_ctim};
}

// The finished work file takes the output's name. It replaces only the file
// the user agreed to replace; any other file there stays, and the output
// takes the next free numbered name.
FinalName TakeOutputName(const QString& workPath, const QString& outputPath,
                         const ReplaceableFile& replaceable) {
    if (replaceable.any) {
        if (IdentityOf(outputPath) == replaceable) {
            FinalName replaced;
            if (std::rename(QFile::encodeName(workPath).constData(),
                            QFile::encodeName(outputPath).constData()) == 0)
                replaced.path = outputPath;
            else
                replaced.error = errno;
            return replaced;
        }
    }
    return MoveToFreeName(workPath, outputPath);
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
    std::stop_source stop;              // requested with cancel: a waiting report gives up
    std::atomic<bool> launched{false};  // the launch was tried (whether or not it worked)
    std::atomic<bool> spawned{false};   // the launch worked
    std::atomic<bool> running{false};   // the converter is alive
    std::atomic<bool> ended{false};     // the converter has ended, or never started
    std::atomic<int> exitStatus{-1};
    std::atomic<RecodeOutcome> outcome{RecodeOutcome::Active};
    std::atomic<bool> processThreadDone{false};
    std::atomic<bool> monitorDone{false};
    std::atomic<bool> stopFinished{false};  // a cancelled run's converter and file are gone
    // What the converter said last: output time written, and its speed.
    std::atomic<std::int64_t> writtenMicros{0};
    std::atomic<std::int64_t> speedThousandths{0};
    FailureFacts failure;  // under the mutex
    QString finalPath;     // under the mutex: where a finished output went
    // Under the mutex: how long a finished output reads back, and how much
    // less than the source's stated duration that is (0: whole).
    std::int64_t convertedMicros = 0;
    std::int64_t shortByMicros = 0;
};

namespace {

struct MonitorArgs {
    std::shared_ptr<ReportTarget> reports;
    RecodeListener* listener;
    std::uint64_t runId;
    QString sourcePath;
    QString outputFormat;
    QString progressPath;
    QString workPath;
    QString outputPath;
    QString logPath;
    std::int32_t totalCentiseconds;
    std::int64_t sourceMicroseconds;  // the source's stated duration
    std::chrono::milliseconds pollInterval;
    std::chrono::milliseconds launchCheckInterval;
    std::chrono::milliseconds stopGrace;
    std::shared_ptr<OutputReservation> reservation;  // the output, held until the run is over
    ReplaceableFile replaceable;                     // what the user agreed to have replaced
};

// The end of the converter's messages: enough for its errors, however much
// it wrote before them.
QByteArray ReadLogTail(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (f.size() > kConverterLogTailBytes) f.seek(f.size() - kConverterLogTailBytes);
    return f.readAll();
}

// After a failed copy: a re-encode can only help when what failed was the
// copy itself, not the files around it (a source gone, an output folder gone
// or closed, a full disk).
bool ReencodingMayHelp(const QString& source, const QString& workPath, const QString& logPath) {
    const QByteArray folder = QFile::encodeName(QFileInfo(workPath).path());
    if (::access(QFile::encodeName(source).constData(), R_OK) != 0) return false;
    if (::access(folder.constData(), W_OK | X_OK) != 0) return false;
    const QByteArray log = ReadLogTail(logPath);
    return !log.contains("No space left on device") && !log.contains("Permission denied");
}

// Runs the converter with each command in turn until one ends well: a
// later command is the fallback of the one before it, tried while
// mayRetry says it may help.
void RunConverter(std::shared_ptr<RecodeJob::Shared> shared, QString program,
                  std::vector<QStringList> attempts, QString logPath,
                  std::function<void(const QString&)> commandLog,
                  const std::function<bool()>& mayRetry) {
    int status = -1;
    for (std::size_t attempt = 0; attempt < attempts.size(); ++attempt) {
        const QStringList& arguments = attempts[attempt];
        if (commandLog) commandLog(RecodeCommandLine(program, arguments));
        bool go;
        {
            std::lock_guard lock(shared->mutex);
            go = !shared->cancel;
        }
        // This thread waits for the converter too, and must: the converter is
        // killed when the thread that started it ends.
        const bool spawned = go && shared->process.Spawn(program, arguments, logPath);
        {
            std::lock_guard lock(shared->mutex);
            shared->launched = true;
            shared->spawned = spawned;
            shared->running = spawned;
            // A stop that came while the child was being started found nothing
            // to signal: end the child here instead.
            if (spawned && shared->cancel) shared->process.Signal(SIGTERM);
        }
        shared->changed.notify_all();
        status = spawned ? shared->process.Wait() : -1;
        // Only a converter that gave up by itself is given the next command;
        // one killed from outside is not started again.
        if (!spawned || status <= 0 || !mayRetry()) break;
        std::lock_guard lock(shared->mutex);
        if (shared->cancel) break;
    }
    {
        std::lock_guard lock(shared->mutex);
        shared->running = false;
        shared->ended = true;
        shared->exitStatus = status;
    }
    shared->changed.notify_all();
}

// Hands one report to the window thread and waits until it has run, or the
// run is cancelled or the receiver gone. False then.
bool Report(RecodeJob::Shared& shared, const MonitorArgs& args, std::function<void()> report) {
    if (shared.cancel) return false;
    if (args.reports->Hand(shared.stop.get_token(), std::move(report))) return !shared.cancel;
    // Nobody takes the reports any more: the run ends as if it was stopped,
    // so that its converter and unfinished file go too.
    {
        std::lock_guard lock(shared.mutex);
        shared.cancel = true;
        if (shared.running) shared.process.Signal(SIGTERM);
    }
    shared.changed.notify_all();
    return false;
}

// What a finished file held when it was read back.
struct ReadBack {
    std::int64_t micros = -1;
    std::int64_t frame = 0;
};

// Why an ended converter did not give a good file; readBack gets the
// length of a file that was read back.
FailureFacts JudgeEnd(const RecodeJob::Shared& shared, const MonitorArgs& args,
                      std::int64_t writtenMicroseconds, ReadBack& readBack) {
    FailureFacts facts;
    facts.exitStatus = shared.exitStatus;
    facts.sourcePath = args.sourcePath;
    facts.outputFolder = QFileInfo(args.outputPath).path();
    facts.outputFormat = args.outputFormat;
    if (!shared.spawned) {
        facts.cause = FailureCause::NoConverter;
    } else if (facts.exitStatus < 0) {
        facts.cause = FailureCause::ConverterKilled;
    } else if (facts.exitStatus != 0) {
        facts.cause = FailureCause::ConverterFailed;
    } else {
        readBack.micros = ReadBackDuration(args.workPath, &readBack.frame);
        if (!ReachesWritten(readBack.micros, readBack.frame, writtenMicroseconds))
            facts.cause = FailureCause::Incomplete;
    }
    if (facts.cause != FailureCause::None && facts.cause != FailureCause::NoConverter)
        facts.converterLog = ReadLogTail(args.logPath);
    return facts;
}

// Follows the run until it succeeded, failed or was cancelled.
void FollowProgress(RecodeJob::Shared& shared, const MonitorArgs& args) {
    {
        std::unique_lock lock(shared.mutex);
        while (!shared.cancel && !shared.launched)
            shared.changed.wait_for(lock, args.launchCheckInterval);
        if (shared.cancel) return;
    }
    ProgressReader reader;
    for (;;) {
        bool ended = false;
        {
            // The end of the converter wakes the monitor at once, so a
            // finished job is not held back by the rest of a poll interval.
            std::unique_lock lock(shared.mutex);
            shared.changed.wait_for(lock, args.pollInterval,
                                    [&] { return shared.cancel || shared.ended; });
            if (shared.cancel) return;
            ended = shared.ended;
        }
        const std::int32_t percent =
            reader.ReadProgressFile(args.totalCentiseconds, args.progressPath);
        shared.writtenMicros = reader.positionMicroseconds();
        shared.speedThousandths = reader.speedThousandths();
        if (!ended) {
            // Shown as it is, even at 100 % or more: only the converter's own
            // end says that the file is complete.
            auto progress = [listener = args.listener, runId = args.runId, percent] {
                listener->OnProgress(runId, percent);
            };
            if (!Report(shared, args, progress)) return;
            continue;
        }
        // Success: the converter ended by itself with status 0, and its file
        // holds what its progress said it wrote.
        ReadBack readBack;
        FailureFacts facts = JudgeEnd(shared, args, reader.positionMicroseconds(), readBack);
        bool ok = facts.cause == FailureCause::None;
        {
            std::lock_guard lock(shared.mutex);
            if (shared.cancel) return;  // the stop removes the unfinished file
            if (ok) {
                const FinalName final =
                    TakeOutputName(args.workPath, args.outputPath, args.replaceable);
                shared.finalPath = final.path;
                if (final.path.isEmpty()) {
                    ok = false;
                    facts.cause = FailureCause::ConverterFailed;
                    facts.converterLog = "[error] " + QByteArray(std::strerror(final.error));
                }
            }
            if (!ok) QFile::remove(args.workPath);
            // All settled before the outcome shows: the window may take any
            // report from now on as the end and start the item again at once.
            ForgetWorkFile(args.workPath);
            args.reservation->Release();
            shared.failure = facts;
            if (ok) {
                // The converter's word was kept; a source cut short holds
                // less than its header says, and the user is told.
                shared.convertedMicros = readBack.micros;
                shared.shortByMicros =
                    ShortOfSource(readBack.micros, readBack.frame, args.sourceMicroseconds);
            }
            shared.outcome = ok ? RecodeOutcome::Succeeded : RecodeOutcome::Failed;
        }
        const RecodeOutcome outcome = ok ? RecodeOutcome::Succeeded : RecodeOutcome::Failed;
        Report(shared, args, [listener = args.listener, runId = args.runId, outcome] {
            listener->OnFinished(runId, outcome);
        });
        return;
    }
}

// A cancelled run: the converter gets the grace to end on SIGTERM, then
// SIGKILL; its unfinished file goes; the window hears that it is over.
void FinishStop(RecodeJob::Shared& shared, const MonitorArgs& args) {
    bool wasActive;
    {
        std::unique_lock lock(shared.mutex);
        if (!shared.changed.wait_for(lock, args.stopGrace, [&] { return shared.ended.load(); }))
            shared.process.Signal(SIGKILL);
        shared.changed.wait(lock, [&] { return shared.ended.load(); });
        wasActive = shared.outcome == RecodeOutcome::Active;
    }
    if (wasActive && !args.workPath.isEmpty()) {
        QFile::remove(args.workPath);
        ForgetWorkFile(args.workPath);
    }
    args.reservation->Release();
    shared.stopFinished = true;
    if (wasActive)
        args.reports->Post(
            [listener = args.listener, runId = args.runId] { listener->OnStopped(runId); });
}

void MonitorProgress(const std::shared_ptr<RecodeJob::Shared>& shared, const MonitorArgs& args) {
    FollowProgress(*shared, args);
    if (shared->cancel) FinishStop(*shared, args);
}

bool FolderWritable(const QString& folder) {
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// Same file: the same inode once links are resolved, or, for an output that
// does not exist yet, the same resolved path.
bool SameFile(const QString& output, const QString& source) {
    struct stat a {
    }, b{};
    if (::stat(QFile::encodeName(output).constData(), &a) == 0 &&
        ::stat(QFile::encodeName(source).constData(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    const QFileInfo out(output);
    const QString folder = QFileInfo(out.path()).canonicalFilePath();
    const QString resolvedOut =
        folder.isEmpty() ? out.absoluteFilePath() : folder + '/' + out.fileName();
    const QString resolvedSource = QFileInfo(source).canonicalFilePath();
    return resolvedOut ==
           (resolvedSource.isEmpty() ? QFileInfo(source).absoluteFilePath() : resolvedSource);
}

}  // namespace

RecodeJob::RecodeJob(std::shared_ptr<ReportTarget> reports, RecodeListener* listener)
    : reports_(std::move(reports)), listener_(listener) {}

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

FailureFacts RecodeJob::failure() const {
    if (!shared_) return {};
    std::lock_guard lock(shared_->mutex);
    return shared_->failure;
}

bool RecodeJob::stopping() const {
    return cancelled() && !shared_->stopFinished && !shared_->monitorDone;
}

bool RecodeJob::cancelled() const { return shared_ && shared_->cancel; }

QString RecodeJob::finalPath() const {
    if (!shared_) return {};
    std::lock_guard lock(shared_->mutex);
    return shared_->finalPath;
}

std::int64_t RecodeJob::convertedMicroseconds() const {
    if (!shared_) return 0;
    std::lock_guard lock(shared_->mutex);
    return shared_->convertedMicros;
}

std::int64_t RecodeJob::shortByMicroseconds() const {
    if (!shared_) return 0;
    std::lock_guard lock(shared_->mutex);
    return shared_->shortByMicros;
}

std::int64_t RecodeJob::writtenMicroseconds() const {
    return shared_ ? shared_->writtenMicros.load() : 0;
}

std::int64_t RecodeJob::speedThousandths() const {
    return shared_ ? shared_->speedThousandths.load() : 0;
}

namespace {

// A start that never runs: the job is failed at once for this cause.
RecodeStart Refuse(RecodeJob& job, std::shared_ptr<RecodeJob::Shared>& shared, std::uint64_t& runId,
                   const RecodeRequest& request, FailureCause cause) {
    shared = std::make_shared<RecodeJob::Shared>();
    shared->outcome = RecodeOutcome::Failed;
    shared->failure.cause = cause;
    shared->failure.sourcePath = request.sourcePath;
    shared->failure.outputFolder = QFileInfo(job.outputPath).path();
    shared->failure.outputFormat = request.outputFormat;
    shared->processThreadDone = true;
    shared->monitorDone = true;
    runId = g_nextRunId++;
    return RecodeStart::Refused;
}

}  // namespace

RecodeStart StartRecodeJob(RecodeJob& job, const RecodeRequest& request,
                           const RecodeSettings& settings, const AskUser& ask) {
    StopRecodeJob(job);  // a failed run stays with its item and is started again
    JoinFinishedThreads();

    job.extension = request.outputFormat.toLower();
    job.outputPath = request.outputFolder + '/' + request.newName + '.' + job.extension;
    job.workPath.clear();
    job.logPath.clear();
    const std::int64_t centiseconds = request.durationMicroseconds / 10000;
    // Without a duration there is nothing to measure progress against.
    if (centiseconds <= 0)
        return Refuse(job, job.shared_, job.runId_, request, FailureCause::TooShort);
    // Never over a source: not this video's, not another listed one's.
    QStringList sources = request.sourcesInList;
    sources << request.sourcePath;
    for (const QString& source : sources)
        if (!source.isEmpty() && SameFile(job.outputPath, source))
            return Refuse(job, job.shared_, job.runId_, request, FailureCause::SameAsSource);
    // One writer per output, in this program and in any other of ours: a
    // second job would replace the first one's file when it ends.
    // A folder that takes no lock file takes no output either: the converter
    // then fails and says why.
    auto reservation = std::make_shared<OutputReservation>();
    if (!reservation->TryReserve(job.outputPath) && FolderWritable(request.outputFolder))
        return Refuse(job, job.shared_, job.runId_, request, FailureCause::OutputBusy);
    ReplaceableFile replaceable;
    if (QFileInfo::exists(job.outputPath)) {
        const QString shown = request.newName + '.' + job.extension;
        if (!ask || ask("OutputExist", kAskQuestion, true, shown) != kIdYes)
            return RecodeStart::Declined;
        replaceable = IdentityOf(job.outputPath);
    }
    job.totalCentiseconds = static_cast<std::int32_t>(
        std::min<std::int64_t>(centiseconds, std::numeric_limits<std::int32_t>::max()));

    QDir().mkpath(settings.logFolder);
    job.progressPath =
        ReserveProgressPath(settings.logFolder + '/' + request.newName + "_2_" + job.extension);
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
    job.logPath = ConverterLogPath(settings.logFolder,
                                   QStringLiteral("%1-%2").arg(::getpid()).arg(job.runId_));

    auto shared = std::make_shared<RecodeJob::Shared>();
    job.shared_ = shared;
    RecodeOptions options;
    options.bitRate = request.targetBitRate;
    options.resolution = request.targetResolution;
    options.inputFormat = request.inputFormat;
    options.outputFormat = request.outputFormat;
    options.facts = request.facts;
    options.mayCopyStreams = request.mayCopyStreams;
    job.processThread_ = std::thread([shared, program = settings.ffmpegProgram,
                                      options = std::move(options), progressPath = job.progressPath,
                                      source = request.sourcePath, workPath = job.workPath,
                                      logPath = job.logPath,
                                      commandLog = settings.commandLog]() mutable {
        // Whether a song's cover can be copied depends on its codec,
        // read here so that the window never waits on the file.
        if (options.facts.audioWithCover())
            options.coverCodec =
                CoverCodecName(source, options.inputFormat, options.facts.coverStream);
        std::vector<QStringList> attempts{RecodeArguments(progressPath, source, workPath, options)};
        // A copy the converter cannot make (timing it cannot carry over,
        // a stream it turns out not to take) is made again re-encoded.
        options.mayCopyStreams = false;
        QStringList reencode = RecodeArguments(progressPath, source, workPath, options);
        if (reencode != attempts.front()) attempts.push_back(std::move(reencode));
        RunConverter(shared, program, std::move(attempts), logPath, commandLog,
                     [&] { return ReencodingMayHelp(source, workPath, logPath); });
        shared->processThreadDone = true;
    });
    MonitorArgs args{job.reports_,
                     job.listener_,
                     job.runId_,
                     request.sourcePath,
                     request.outputFormat,
                     job.progressPath,
                     job.workPath,
                     job.outputPath,
                     job.logPath,
                     job.totalCentiseconds,
                     request.durationMicroseconds,
                     settings.pollInterval,
                     settings.launchCheckInterval,
                     settings.stopGrace,
                     reservation,
                     replaceable};
    job.monitorThread_ =
        std::thread([shared, args = std::move(args), logFolder = settings.logFolder] {
            MonitorProgress(shared, args);
            // The converter has ended: its output and progress file are free
            // for another run, and its messages are kept short.
            args.reservation->Release();
            ReleaseProgressPath(args.progressPath);
            CapLogFile(args.logPath);
            PruneConverterLogs(logFolder);
            shared->monitorDone = true;
        });
    return RecodeStart::Started;
}

void StopRecodeJob(RecodeJob& job) {
    const std::shared_ptr<RecodeJob::Shared> shared = job.shared_;
    if (!shared) return;
    {
        std::lock_guard lock(shared->mutex);
        shared->cancel = true;
        if (shared->running) shared->process.Signal(SIGTERM);
    }
    shared->changed.notify_all();
    shared->stop.request_stop();  // outside the lock: it wakes a waiting report
    // The monitor finishes the stop; neither thread is waited for here.
    AdoptThread(std::move(job.processThread_),
                [shared] { return shared->processThreadDone.load(); });
    AdoptThread(std::move(job.monitorThread_), [shared] { return shared->monitorDone.load(); });
}

bool WaitForStoppedJobs(int timeoutMs) { return JoinAdoptedThreads(timeoutMs); }

}  // namespace kiv
