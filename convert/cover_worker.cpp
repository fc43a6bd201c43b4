#include "convert/cover_worker.h"

#include "convert/media_probe.h"
#include "convert/run_program.h"
#include "convert/video_item.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <list>
#include <mutex>
#include <thread>

namespace kiv {
namespace {

// Worker threads are never waited for by their items; they are joined once
// they have finished, here or when the window waits for all of them.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

std::mutex g_workersMutex;
std::list<Worker> g_workers;

void ReapFinished(std::list<Worker>& finished) {
    std::lock_guard<std::mutex> lock(g_workersMutex);
    for (auto it = g_workers.begin(); it != g_workers.end();) {
        if (it->done->load()) {
            finished.push_back(std::move(*it));
            it = g_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void JoinAll(std::list<Worker>& finished) {
    for (Worker& w : finished) w.thread.join();
    finished.clear();
}

std::atomic<unsigned> g_coverSerial{0};

void ExtractCover(const std::shared_ptr<CoverTask>& task, const std::shared_ptr<MessagePort>& port) {
    if (!task->IsCancelled()) {
        QDir().mkpath(task->folder());
        // No picture (missing converter, no frame there) still ends in a report.
        RunProgramQuietly(task->program(), task->arguments());
    }
    if (task->IsCancelled() || !port) return;
    // Posted with the task's id, then waited for: the window thread knows
    // the report's item only if it is still listed with this very task.
    task->MarkReported();
    port->Post(WM_COVER_READY, reinterpret_cast<WPARAM>(task->item()), static_cast<LPARAM>(task->id()));
    task->WaitHandled();
}

std::atomic<std::uint64_t> g_taskSerial{0};

}  // namespace

CoverTask::CoverTask(VideoItem* item, QString program, QStringList arguments, QString folder)
    : id_(++g_taskSerial),
      item_(item),
      program_(std::move(program)),
      arguments_(std::move(arguments)),
      folder_(std::move(folder)) {}

void CoverTask::Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_.store(true);
    changed_.notify_all();
}

void CoverTask::Acknowledge() {
    std::lock_guard<std::mutex> lock(mutex_);
    handled_ = true;
    changed_.notify_all();
}

void CoverTask::WaitHandled() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return handled_ || cancelled_.load(); });
}

QString MakeCoverPath(const QString& folder, const QString& oldName) {
    const unsigned serial = ++g_coverSerial;
    // The window quotes the path with ' in the picture description.
    QString name = oldName;
    name.replace(QLatin1Char('\''), QLatin1Char('_'));
    return QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name).arg(serial));
}

QStringList CoverArguments(const VideoItem& item, const QString& coverPath) {
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                     QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-protocol_whitelist"), QStringLiteral("file")};
    // The demuxer that the probe accepted; the program never guesses another.
    if (!item.inputFormat.isEmpty()) args << QStringLiteral("-f") << item.inputFormat;
    if (item.inputFormat == QLatin1String("image2"))
        args << QStringLiteral("-pattern_type") << QStringLiteral("none");
    args << QStringLiteral("-i") << QString::fromStdString(LocalFileUrl(item.sourcePath));
    args << QStringLiteral("-y") << QStringLiteral("-f") << QStringLiteral("image2")
         << QStringLiteral("-t") << QStringLiteral("0.01");
    if (item.coverFromFiveSeconds) args << QStringLiteral("-ss") << QStringLiteral("00:00:05");
    args << QStringLiteral("-s") << QStringLiteral("%1x%2").arg(kCoverWidth).arg(kCoverHeight);
    // One file under exactly this name, even when the name holds a '%'.
    args << QStringLiteral("-update") << QStringLiteral("1");
    args << QStringLiteral("file:") + QFileInfo(coverPath).absoluteFilePath();
    return args;
}

void StartCover(VideoItem& item, const CoverOptions& options) {
    item.coverPath = MakeCoverPath(options.folder, item.oldName);
    auto task = std::make_shared<CoverTask>(&item, options.program,
                                            CoverArguments(item, item.coverPath), options.folder);
    item.coverThread = task;

    std::list<Worker> finished;
    ReapFinished(finished);
    JoinAll(finished);

    auto done = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<MessagePort> port = item.ownerWindow;
    std::lock_guard<std::mutex> lock(g_workersMutex);
    g_workers.push_back(Worker{std::thread([task, port, done]() mutable {
                                   ExtractCover(task, port);
                                   // Let go of the port and the task before saying done.
                                   port.reset();
                                   task.reset();
                                   done->store(true);
                               }),
                               done});
}

bool IsCoverReportFor(const VideoItem& item, WPARAM wParam, LPARAM lParam) {
    const CoverTask* task = item.coverThread.get();
    return task && !task->IsCancelled() && wParam == reinterpret_cast<WPARAM>(&item) &&
           static_cast<std::uint64_t>(lParam) == task->id();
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

int RunningCoverWorkers() {
    std::lock_guard<std::mutex> lock(g_workersMutex);
    int running = 0;
    for (const Worker& w : g_workers)
        if (!w.done->load()) ++running;
    return running;
}

bool WaitForCoverWorkers(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    std::list<Worker> finished;
    for (;;) {
        ReapFinished(finished);
        JoinAll(finished);
        {
            std::lock_guard<std::mutex> lock(g_workersMutex);
            if (g_workers.empty()) return true;
        }
        if (deadline.hasExpired()) return false;
        // Workers block in their report until this thread handles it.
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

}  // namespace kiv
