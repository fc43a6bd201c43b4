#include "base/value_store.h"

#include "base/app_globals.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kiv {
namespace {

constexpr char kFileName[] = "values";
constexpr char kHeader[] = "kiv-values 1";
constexpr char kTrailer[] = "end";
constexpr char kTextType[] = "text";
constexpr char kDwordType[] = "dword";

struct Entry {
    QString name;
    bool isText = true;
    QString text;
    std::uint32_t dword = 0;
    // A line of no type this version knows (a note added by hand, or a later
    // version's value): never read, written back as it was.
    QByteArray unknown;
    bool isUnknown() const { return !unknown.isEmpty(); }
};

enum class LoadState { Missing, Ok, Corrupt, Unreadable };

struct Loaded {
    LoadState state = LoadState::Missing;
    QList<Entry> entries;
};

// Writers in this process queue here; other processes wait on the lock file.
QMutex& writeMutex() {
    static QMutex m;
    return m;
}

bool decodeUtf8(const QByteArray& bytes, QString& out) {
    // A leading U+FEFF is part of the name or text, not a byte-order mark.
    QStringDecoder dec(QStringDecoder::Utf8,
                       QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    out = dec.decode(bytes);
    return !dec.hasError();
}

// Names and values are percent-encoded UTF-8: one entry per line, whatever
// the text holds, and plain names stay readable for whoever packages a file.
QByteArray encodeField(const QString& s) { return s.toUtf8().toPercentEncoding(); }

bool parseEntry(const QByteArray& line, Entry& e) {
    const int space = line.indexOf(' ');
    const int eq = line.indexOf('=');
    if (space <= 0 || eq <= space + 1) return false;
    const QByteArray type = line.left(space);
    QByteArray rawName = line.mid(space + 1, eq - space - 1);
    QByteArray rawValue = line.mid(eq + 1);
    if (!decodeUtf8(QByteArray::fromPercentEncoding(rawName), e.name) || e.name.isEmpty())
        return false;
    if (type == kTextType) {
        e.isText = true;
        return decodeUtf8(QByteArray::fromPercentEncoding(rawValue), e.text);
    }
    if (type == kDwordType) {
        if (rawValue.isEmpty() || rawValue.size() > 10) return false;
        for (char c : rawValue)
            if (c < '0' || c > '9') return false;
        const qulonglong v = rawValue.toULongLong();
        if (v > 0xFFFFFFFFull) return false;
        e.isText = false;
        e.dword = static_cast<std::uint32_t>(v);
        return true;
    }
    return false;
}

qsizetype findEntry(const QList<Entry>& entries, const QString& name) {
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (!entries[i].isUnknown() && entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Lenient about what hands and scripts add (blank lines, CR LF, lines of an
// unknown type, values appended after the trailer); strict about the lines it
// knows: a damaged one of those makes the whole file damaged.
Loaded parse(const QByteArray& bytes) {
    Loaded out;
    bool headerSeen = false;
    bool trailerSeen = false;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        if (!headerSeen) {
            if (line != kHeader) return {LoadState::Corrupt, {}};
            headerSeen = true;
            continue;
        }
        // The trailer tells a complete file from one cut short.
        if (line == kTrailer) {
            trailerSeen = true;
            continue;
        }
        const qsizetype space = line.indexOf(' ');
        const QByteArray type = space < 0 ? line : line.left(space);
        if (type != kTextType && type != kDwordType) {
            Entry e;
            e.unknown = line;
            out.entries.push_back(e);
            continue;
        }
        Entry e;
        if (!parseEntry(line, e)) return {LoadState::Corrupt, {}};  // none of it counts
        // A name the file holds twice (edited by hand) counts once, as the
        // first copy: reads found that one, and a delete must not bring back
        // the second.
        if (findEntry(out.entries, e.name) < 0) out.entries.push_back(e);
    }
    if (!trailerSeen) return {LoadState::Corrupt, {}};
    out.state = LoadState::Ok;
    return out;
}

Loaded load(const QString& path) {
    QFile f(path);
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly)) return {LoadState::Unreadable, {}};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return {LoadState::Unreadable, {}};
    return parse(bytes);
}

QByteArray serialize(const QList<Entry>& entries) {
    QByteArray out = QByteArray(kHeader) + '\n';
    for (const Entry& e : entries) {
        if (e.isUnknown()) {
            out += e.unknown + '\n';
            continue;
        }
        out += e.isText ? kTextType : kDwordType;
        out += ' ';
        out += encodeField(e.name);
        out += '=';
        out += e.isText ? encodeField(e.text) : QByteArray::number(e.dword);
        out += '\n';
    }
    out += QByteArray(kTrailer) + '\n';
    return out;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Temporary file, flushed to disk, then renamed over the old one: a reader
// or a crash sees either the old file or the new one, never a mix.
bool replaceFile(const QString& folder, const QString& path, const QByteArray& bytes) {
    const QByteArray tmp = QFile::encodeName(path + ".tmp");
    // A leftover (a killed writer's, or anyone's) is never reused: its mode,
    // or a link to another file, would become the new file's.
    if (::unlink(tmp.constData()) != 0 && errno != ENOENT) return false;
    const int fd =
        ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The umask may take bits away, never add the owner's; fix the mode outright.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tmp.constData());
        return false;
    }
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Keeps a damaged file for whoever wants to look at it.
bool moveAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'hhmmss");
    QString target = path + ".corrupt-" + stamp;
    for (int n = 1; QFile::exists(target); ++n)
        target = path + ".corrupt-" + stamp + "-" + QString::number(n);
    return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) ==
           0;
}

class FileLock {
public:
    explicit FileLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

template <typename Change>
bool modify(const QString& folder, const QString& path, Change change) {
    if (folder.isEmpty()) return false;
    QMutexLocker guard(&writeMutex());
    if (!QDir().mkpath(folder)) return false;
    FileLock lock(folder + "/" + kFileName + ".lock");
    if (!lock.held()) return false;
    Loaded current = load(path);
    if (current.state == LoadState::Unreadable) return false;
    if (current.state == LoadState::Corrupt) {
        if (!moveAside(path)) return false;
        current.entries.clear();
    }
    if (!change(current.entries)) return true;  // nothing to change
    return replaceFile(folder, path, serialize(current.entries));
}

}  // namespace

ValueStore::ValueStore(Kind kind, bool readOnly) : kind_(kind), readOnly_(readOnly) {}

ValueStore::ValueStore(const QString& folder, bool readOnly)
    : kind_(Kind::Fixed), readOnly_(readOnly), fixedFolder_(folder) {}

ValueStore& ValueStore::User() {
    static ValueStore store(Kind::User, false);
    return store;
}

ValueStore& ValueStore::Machine() {
    static ValueStore store(Kind::Machine, true);
    return store;
}

QString ValueStore::folder() const {
    switch (kind_) {
        case Kind::User: {
            const QString base =
                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
            return base.isEmpty() ? QString() : base + "/kiv_video_converter";
        }
        case Kind::Machine:
            return MachineConfigFolder();
        case Kind::Fixed:
            break;
    }
    return fixedFolder_;
}

QString ValueStore::filePath() const {
    const QString dir = folder();
    return dir.isEmpty() ? QString() : dir + "/" + kFileName;
}

bool ValueStore::IsCorrupt() const {
    const QString path = filePath();
    return !path.isEmpty() && load(path).state == LoadState::Corrupt;
}

QString ValueStore::ReadText(const QString& name, int maxChars) const {
    const QString path = filePath();
    if (path.isEmpty()) return {};
    const Loaded l = load(path);
    const qsizetype i = findEntry(l.entries, name);
    if (i < 0 || !l.entries[i].isText) return {};
    return l.entries[i].text.left(qMax(0, maxChars));
}

bool ValueStore::ReadDword(const QString& name, std::uint32_t& value) const {
    const QString path = filePath();
    if (path.isEmpty()) return false;
    const Loaded l = load(path);
    const qsizetype i = findEntry(l.entries, name);
    if (i < 0 || l.entries[i].isText) return false;
    value = l.entries[i].dword;
    return true;
}

bool ValueStore::Exists(const QString& name) const {
    const QString path = filePath();
    return !path.isEmpty() && findEntry(load(path).entries, name) >= 0;
}

bool ValueStore::WriteText(const QString& name, const QString& value) {
    if (readOnly_ || name.isEmpty()) return false;
    return modify(folder(), filePath(), [&](QList<Entry>& entries) {
        const qsizetype i = findEntry(entries, name);
        Entry e{i >= 0 ? entries[i].name : name, true, value, 0, {}};
        if (i >= 0)
            entries[i] = e;
        else
            entries.push_back(e);
        return true;
    });
}

bool ValueStore::WriteDword(const QString& name, std::uint32_t value) {
    if (readOnly_ || name.isEmpty()) return false;
    return modify(folder(), filePath(), [&](QList<Entry>& entries) {
        const qsizetype i = findEntry(entries, name);
        Entry e{i >= 0 ? entries[i].name : name, false, {}, value, {}};
        if (i >= 0)
            entries[i] = e;
        else
            entries.push_back(e);
        return true;
    });
}

bool ValueStore::DeleteValue(const QString& name) {
    if (readOnly_) return false;
    bool found = false;
    const bool ok = modify(folder(), filePath(), [&](QList<Entry>& entries) {
        const qsizetype i = findEntry(entries, name);
        if (i < 0) return false;
        entries.removeAt(i);
        found = true;
        return true;
    });
    return ok && found;
}

QString InstalledVersion() {
    const QString stored = ValueStore::User().ReadText(QStringLiteral("Version"));
    return stored.isEmpty() ? QStringLiteral(KIV_VERSION) : stored;
}

bool AdoptMachineInstallMessage() {
    const QString flag = QStringLiteral("SendInstallMessage");
    const QString seen = QStringLiteral("InstallStamp");
    std::uint32_t stamp = 0, adopted = 0;
    if (!ValueStore::Machine().ReadDword(flag, stamp)) return false;
    ValueStore& user = ValueStore::User();
    if (user.ReadDword(seen, adopted) && adopted == stamp) return false;
    // The flag first: a run cut short between the writes reports twice
    // rather than never.
    return user.WriteDword(flag, 1) && user.WriteDword(seen, stamp);
}

}  // namespace kiv
