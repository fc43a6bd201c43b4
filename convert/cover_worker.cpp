#include "convert/cover_worker.h"

#include "convert/media_probe.h"
#include "convert/video_item.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <thread>
#include <vector>

namespace kiv {
namespace {

// Lower and upper bounds of the pool: one slow cover must not hold up all
// others, and a machine with many cores gains nothing from more pictures at once.
constexpr int kMinCoverThreads = 2;
constexpr int kMaxCoverThreads = 8;

std::atomic<std::uint64_t> g_taskSerial{0};
std::atomic<unsigned> g_coverSerial{0};
// Tasks not yet done. Outside the pool, so that an item destroyed after the
// pool at the end of the program still counts its task out safely.
std::atomic<int> g_unfinished{0};

// Threads started on demand up to CoverPoolSize(); they wait for work until
// the program ends, when the pool kills what still runs and joins them all.
class CoverPool {
public:
    static CoverPool& Get() {
        static CoverPool pool;
        return pool;
    }

    ~CoverPool() {
        std::deque<std::shared_ptr<CoverTask>> queued;
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queued.swap(queue_);
            for (const auto& task : running_) task->Cancel();
            threads.swap(threads_);
        }
        work_.notify_all();
        for (const auto& task : queued) task->Cancel();
        for (std::thread& t : threads) t.join();
    }

    void Submit(std::shared_ptr<CoverTask> task) {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            task->Cancel();
            return;
        }
        queue_.push_back(std::move(task));
        const std::size_t idle = threads_.size() - running_.size();
        if (idle < queue_.size() && threads_.size() < static_cast<std::size_t>(CoverPoolSize()))
            threads_.emplace_back([this] { Serve(); });
        work_.notify_one();
    }

    bool Stop(const ReportTarget* owner, int timeoutMs) {
        std::unique_lock lock(mutex_);
        for (const auto& task : queue_)
            if (task->target() == owner) task->Cancel();
        for (const auto& task : running_)
            if (task->target() == owner) task->Cancel();
        return ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return std::none_of(running_.begin(), running_.end(),
                                [owner](const auto& task) { return task->target() == owner; });
        });
    }

private:
    CoverPool() = default;

    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            std::shared_ptr<CoverTask> task = std::move(queue_.front());
            queue_.pop_front();
            if (task->IsCancelled()) continue;
            running_.push_back(task);
            lock.unlock();
            task->Run();
            lock.lock();
            running_.erase(std::find(running_.begin(), running_.end(), task));
            ended_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;   // queued work or the end of the program
    std::condition_variable ended_;  // a running task ended
    std::deque<std::shared_ptr<CoverTask>> queue_;
    std::vector<std::shared_ptr<CoverTask>> running_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace

CoverTask::CoverTask(CoverReports reports, QString program, QStringList arguments, QString folder,
                     QString coverPath)
    : id_(++g_taskSerial),
      reports_(std::move(reports)),
      program_(std::move(program)),
      arguments_(std::move(arguments)),
      folder_(std::move(folder)),
      coverPath_(std::move(coverPath)) {
    ++g_unfinished;
}

CoverTask::~CoverTask() { Finish(); }

void CoverTask::Finish() {
    if (!finished_.exchange(true)) --g_unfinished;
}

void CoverTask::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_.store(true);
    }
    // Started before the lock above or never: a picture for a gone item is
    // worth nothing, so the converter is not asked but killed.
    converter_.Signal(SIGKILL);
    stop_.request_stop();
    Finish();
}

void CoverTask::Run() {
    if (cancelled_.load()) return;
    QDir().mkpath(folder_);
    bool started = false;
    {
        // Under the lock, so that Cancel either comes first or finds the child.
        std::lock_guard lock(mutex_);
        if (cancelled_.load()) return;
        started = converter_.Spawn(program_, arguments_);
    }
    if (started) converter_.Wait();
    if (cancelled_.load()) {
        // A killed converter may leave half a picture.
        if (started) QFile::remove(coverPath_);
        return;
    }
    // No picture (missing converter, no frame there) still ends in a report.
    // It counts as unfinished until the list has handled it, so that waiting
    // for the covers also waits for their pictures to show.
    if (reports_.target && reports_.listener) {
        reported_.store(true);
        reports_.target->Hand(stop_.get_token(), [listener = reports_.listener, id = id_] {
            listener->OnCoverReady(id);
        });
    }
    Finish();
}

QString MakeCoverPath(const QString& folder, const QString& oldName) {
    const unsigned serial = ++g_coverSerial;
    // The window quotes the path with ' in the picture description.
    QString name = oldName;
    name.replace(QLatin1Char('\''), QLatin1Char('_'));
    return QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name).arg(serial));
}

QStringList CoverArguments(const VideoItem& item, const QString& coverPath) {
    QStringList args{QStringLiteral("-hide_banner"),        QStringLiteral("-nostdin"),
                     QStringLiteral("-loglevel"),           QStringLiteral("error"),
                     QStringLiteral("-protocol_whitelist"), QStringLiteral("file")};
    // The demuxer that the probe accepted; the program never guesses another.
    if (!item.inputFormat.isEmpty()) args << QStringLiteral("-f") << item.inputFormat;
    if (item.inputFormat == QLatin1String("image2"))
        args << QStringLiteral("-pattern_type") << QStringLiteral("none");
    args << QStringLiteral("-i") << QString::fromStdString(LocalFileUrl(item.sourcePath));
    // The real video, not a poster stored before it; a song's cover when
    // there is no video at all.
    const MediaFacts& facts = item.facts;
    const int picture = facts.hasVideo() ? facts.videoStream : facts.coverStream;
    if (picture >= 0) args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(picture);
    args << QStringLiteral("-y") << QStringLiteral("-f") << QStringLiteral("image2")
         << QStringLiteral("-t") << QStringLiteral("0.01");
    // A cover picture is one frame at the start: nothing to see five seconds in.
    if (item.coverFromFiveSeconds && !facts.audioWithCover())
        args << QStringLiteral("-ss") << QStringLiteral("00:00:05");
    // The list's cover area has one size: the picture keeps the shape it is
    // seen with (wide pixels made square first) inside it, on black. The
    // program has already turned a rotated video upright.
    args << QStringLiteral("-vf")
         << QStringLiteral(
                "scale=trunc(iw*sar/2)*2:ih,setsar=1,"
                "scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:(oh-ih)/2")
                .arg(kCoverWidth)
                .arg(kCoverHeight);
    // One file under exactly this name, even when the name holds a '%'.
    args << QStringLiteral("-update") << QStringLiteral("1");
    args << QStringLiteral("file:") + QFileInfo(coverPath).absoluteFilePath();
    return args;
}

void StartCover(VideoItem& item, const CoverOptions& options, const CoverReports& reports) {
    item.coverPath = MakeCoverPath(options.folder, item.oldName);
    auto task =
        std::make_shared<CoverTask>(reports, options.program, CoverArguments(item, item.coverPath),
                                    options.folder, item.coverPath);
    item.coverThread = task;
    CoverPool::Get().Submit(std::move(task));
}

int CleanCoverFolder(const QString& folder) {
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return 0;
    int deleted = 0;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        QFile::Permissions perms = QFile::permissions(path);
        if (!(perms & QFile::WriteOwner)) QFile::setPermissions(path, perms | QFile::WriteOwner);
        if (QFile::remove(path)) ++deleted;
    }
    return deleted;
}

int CoverPoolSize() {
    static const int size = std::clamp(static_cast<int>(std::thread::hardware_concurrency()),
                                       kMinCoverThreads, kMaxCoverThreads);
    return size;
}

int RunningCoverWorkers() { return g_unfinished.load(); }

bool WaitForCoverWorkers(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (g_unfinished.load() > 0) {
        if (deadline.hasExpired()) return false;
        // Reports are handled on this thread.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

bool StopCoverWorkers(const ReportTarget* owner, int timeoutMs) {
    return CoverPool::Get().Stop(owner, timeoutMs);
}

}  // namespace kiv
