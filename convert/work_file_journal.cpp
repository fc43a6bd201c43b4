#include "work_file_journal.h"

#include "base/app_globals.h"
#include "convert/output_lock.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kiv {
namespace {

constexpr char kJournalName[] = "work_files.journal";
constexpr char kLockName[] = "work_files.lock";
constexpr char kScratchName[] = "work_files.journal.new";
// Which fields of /proc/<pid>/stat, counted from 1, are read.
constexpr int kStateField = 3;
constexpr int kStartTimeField = 22;
// What the name of every work file contains; see StartRecodeJob.
constexpr char kWorkFileMark[] = ".part";

QByteArray ReadWhole(const QByteArray& path) {
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out.append(buffer, got);
    }
    ::close(fd);
    return out;
}

bool WriteWhole(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += put;
    }
    return true;
}

// Held for one read-edit-replace of the journal. Each holder opens the lock
// file itself, so two threads of one process exclude each other as well.
class JournalLock {
public:
    explicit JournalLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                     S_IRUSR | S_IWUSR);
        if (fd_ < 0) return;
        int rc;
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~JournalLock() {
        if (fd_ >= 0) ::close(fd_);  // closing the last descriptor unlocks
    }
    JournalLock(const JournalLock&) = delete;
    JournalLock& operator=(const JournalLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// One line per entry: pid, start time, the path percent-encoded (so that no
// byte of a file name can break the line apart).
std::vector<WorkFileEntry> Parse(const QByteArray& text) {
    std::vector<WorkFileEntry> out;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3) continue;
        bool pidOk = false, startOk = false;
        WorkFileEntry e;
        e.owner.pid = static_cast<pid_t>(fields[0].toLongLong(&pidOk));
        e.owner.startTime = fields[1].toULongLong(&startOk);
        e.path = QFile::decodeName(QByteArray::fromPercentEncoding(fields[2]));
        if (pidOk && startOk && e.owner.pid > 0 && !e.path.isEmpty()) out.push_back(e);
    }
    return out;
}

QByteArray Format(const std::vector<WorkFileEntry>& entries) {
    QByteArray out;
    for (const WorkFileEntry& e : entries) {
        out += QByteArray::number(static_cast<qlonglong>(e.owner.pid)) + ' ' +
               QByteArray::number(static_cast<qulonglong>(e.owner.startTime)) + ' ' +
               QFile::encodeName(e.path).toPercentEncoding() + '\n';
    }
    return out;
}

// Removes the file when it is what the job writes: a hidden regular file
// with the work-file mark. True when a file was deleted.
bool DeleteLeftover(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!name.startsWith('.') || !name.contains(kWorkFileMark)) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::unlink(native.constData()) != 0) return false;
    // The lock beside the output goes too, unless another writer holds it:
    // ".clip.mp4.part12-3.mp4" was written for "clip.mp4".
    const QString output = info.path() + '/' + name.mid(1, name.indexOf(kWorkFileMark) - 1);
    OutputReservation lock;
    if (lock.TryReserve(output)) lock.Release();
    return true;
}

}  // namespace

ProcessStamp ProcessStamp::Self() {
    static const ProcessStamp self = Of(::getpid()).value_or(ProcessStamp{::getpid(), 0});
    return self;
}

std::optional<ProcessStamp> ProcessStamp::Of(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const QByteArray stat = ReadWhole("/proc/" + QByteArray::number(pid) + "/stat");
    // The command name in parentheses may hold spaces and ')': the fields
    // that follow start after its last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    constexpr int kFirstAfterName = 3;
    if (rest.size() <= kStartTimeField - kFirstAfterName) return std::nullopt;
    const QByteArray state = rest[kStateField - kFirstAfterName];
    if (state == "Z" || state == "X") return std::nullopt;
    bool ok = false;
    const std::uint64_t start = rest[kStartTimeField - kFirstAfterName].toULongLong(&ok);
    if (!ok) return std::nullopt;
    return ProcessStamp{pid, start};
}

bool ProcessStamp::Alive() const {
    const std::optional<ProcessStamp> now = Of(pid);
    return now && now->startTime == startTime;
}

WorkFileJournal::WorkFileJournal(const QString& folder) : folder_(folder) {}

WorkFileJournal WorkFileJournal::ForUser() {
    return WorkFileJournal(CAppGlobals::Instance().dataFolder());
}

QString WorkFileJournal::journalPath() const {
    return folder_.isEmpty() ? QString() : AppPathJoin(folder_, kJournalName);
}

std::vector<WorkFileEntry> WorkFileJournal::Entries() const {
    if (folder_.isEmpty()) return {};
    // The journal is only ever replaced whole, so a read needs no lock.
    return Parse(ReadWhole(QFile::encodeName(journalPath())));
}

namespace {

// Writes the entries beside the journal and renames them over it.
bool Replace(const QString& folder, const std::vector<WorkFileEntry>& entries) {
    const QByteArray scratch = QFile::encodeName(AppPathJoin(folder, kScratchName));
    const QByteArray journal = QFile::encodeName(AppPathJoin(folder, kJournalName));
    const int fd =
        ::open(scratch.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    const bool written = WriteWhole(fd, Format(entries));
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(scratch.constData(), journal.constData()) != 0) {
        ::unlink(scratch.constData());
        return false;
    }
    return true;
}

}  // namespace

bool WorkFileJournal::Add(const QString& path, const ProcessStamp& owner) {
    if (folder_.isEmpty() || path.isEmpty()) return false;
    JournalLock lock(AppPathJoin(folder_, kLockName));
    if (!lock.held()) return false;
    std::vector<WorkFileEntry> entries = Entries();
    entries.push_back({path, owner});
    return Replace(folder_, entries);
}

bool WorkFileJournal::Remove(const QString& path) {
    if (folder_.isEmpty()) return false;
    JournalLock lock(AppPathJoin(folder_, kLockName));
    if (!lock.held()) return false;
    std::vector<WorkFileEntry> entries = Entries();
    const auto removed =
        std::erase_if(entries, [&](const WorkFileEntry& e) { return e.path == path; });
    return removed == 0 || Replace(folder_, entries);
}

int WorkFileJournal::RemoveLeftovers() {
    if (folder_.isEmpty()) return 0;
    JournalLock lock(AppPathJoin(folder_, kLockName));
    if (!lock.held()) return 0;
    std::vector<WorkFileEntry> entries = Entries();
    int deleted = 0;
    const auto dropped = std::erase_if(entries, [&](const WorkFileEntry& e) {
        if (e.owner.Alive()) return false;
        if (DeleteLeftover(e.path)) ++deleted;
        return true;
    });
    if (dropped != 0) Replace(folder_, entries);
    return deleted;
}

}  // namespace kiv
