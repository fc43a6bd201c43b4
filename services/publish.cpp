#include "services/publish.h"

#include "services/command_line.h"
#include "services/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace kiv::services {
namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string Reason(const std::string& what, int error) {
    return what + ": " + (error == ELOOP ? "a symbolic link, refused" : std::strerror(error));
}

// Not there, or there and no symbolic link. Names inside the data folder are
// never followed: the command often runs as root, and a link planted there
// would have it write wherever the link points.
bool NoLinkAt(int dirFd, const char* name, const std::string& shown, std::string* error) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        return (*error = Reason(shown, errno), false);
    }
    if (S_ISLNK(st.st_mode)) return (*error = Reason(shown, ELOOP), false);
    return true;
}

// The folder name under dirFd, made when missing, opened without following
// a link.
int OpenFolderAt(int dirFd, const char* name, const std::string& shown, std::string* error) {
    if (!NoLinkAt(dirFd, name, shown, error)) return -1;
    if (::mkdirat(dirFd, name, 0755) != 0 && errno != EEXIST)
        return (*error = Reason(shown, errno), -1);
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) *error = Reason(shown, errno);
    return fd;
}

bool CopyAll(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Puts name into the folder dirFd with what fill writes: under a temporary
// name made afresh, synced, renamed into place, the folder synced, so that a
// crash leaves the old file or the whole new one.
bool PlaceInto(int dirFd, const std::string& name, const std::string& shown,
               const std::function<bool(int)>& fill, std::string* error) {
    const std::string part = TemporaryName(name);
    const std::string partShown = shown.substr(0, shown.size() - name.size()) + part;
    if (!NoLinkAt(dirFd, name.c_str(), shown, error) ||
        !NoLinkAt(dirFd, part.c_str(), partShown, error))
        return false;
    if (::unlinkat(dirFd, part.c_str(), 0) != 0 && errno != ENOENT)
        return (*error = Reason(partShown, errno), false);
    bool ok;
    {
        const Fd out(::openat(dirFd, part.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (out.get() < 0) return (*error = Reason(partShown, errno), false);
        ok = fill(out.get()) && ::fsync(out.get()) == 0;
    }
    if (ok) ok = ::renameat(dirFd, part.c_str(), dirFd, name.c_str()) == 0;
    if (!ok) {
        *error = Reason(shown, errno);
        ::unlinkat(dirFd, part.c_str(), 0);
        return false;
    }
    return ::fsync(dirFd) == 0 || (*error = Reason(shown, errno), false);
}

bool CopyInto(const std::string& source, int dirFd, const std::string& name,
              const std::string& shown, std::string* error) {
    const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return (*error = Reason(source, errno), false);
    return PlaceInto(
        dirFd, name, shown, [&](int out) { return CopyAll(in.get(), out); }, error);
}

}  // namespace

bool IsUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int more;
        std::uint32_t code;
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1, code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, code = c & 0x07u;
        } else {
            return false;
        }
        if (end - p <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0u) != 0x80u) return false;
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        // The shortest form only, and no UTF-16 halves.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

bool ReadNotesFile(const std::string& path, std::string* text, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ec) return (*error = "no notes file at " + path, false);
    std::ifstream in(path, std::ios::binary);
    // One byte more than allowed tells a file that is too long, whatever it claims.
    std::string bytes(static_cast<std::size_t>(kMaxNotesBytes) + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return (*error = "cannot read the notes file " + path, false);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (static_cast<long>(bytes.size()) > kMaxNotesBytes)
        return (*error = "the notes file " + path + " is larger than " +
                         std::to_string(kMaxNotesBytes) + " bytes",
                false);
    if (!IsUtf8(bytes)) return (*error = "the notes file " + path + " is not UTF-8 text", false);
    *text = std::move(bytes);
    return true;
}

bool PublishRelease(Store& store, const std::string& dataDir, const std::string& version,
                    const std::string& installer, const std::string& signature,
                    const std::string& notes, std::string* error) {
    if (!IsReleaseVersion(version)) return (*error = "the version must be X.Y.Z", false);
    std::string notesText;
    if (!notes.empty() && !ReadNotesFile(notes, &notesText, error)) return false;
    std::error_code ec;
    if (!fs::is_regular_file(installer, ec) || fs::file_size(installer, ec) == 0 || ec)
        return (*error = "no installer at " + installer, false);
    const auto sigSize = fs::is_regular_file(signature, ec) ? fs::file_size(signature, ec) : 0;
    if (sigSize == 0 || ec || static_cast<long>(sigSize) > kMaxSignatureBytes)
        return (*error = "no detached signature at " + signature, false);
    // The data folder is resolved once, a link to it is the admin's choice;
    // below it every step goes by descriptor and follows no link.
    char resolved[PATH_MAX];
    if (!::realpath(dataDir.c_str(), resolved)) return (*error = Reason(dataDir, errno), false);
    const Fd data(::open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (data.get() < 0) return (*error = Reason(resolved, errno), false);
    const std::string updateShown = std::string(resolved) + "/update";
    const Fd update(OpenFolderAt(data.get(), "update", updateShown, error));
    if (update.get() < 0) return false;
    const std::string folderShown = updateShown + '/' + version;
    const Fd folder(OpenFolderAt(update.get(), version.c_str(), folderShown, error));
    if (folder.get() < 0) return false;
    // The files go in before the row that points at them.
    const std::string target = kInstallerName;
    if (!CopyInto(installer, folder.get(), target, folderShown + '/' + target, error) ||
        !CopyInto(signature, folder.get(), target + kSignatureSuffix,
                  folderShown + '/' + target + kSignatureSuffix, error))
        return (*error = "cannot copy the files into " + folderShown + ": " + *error, false);
    // The text checked above is what goes in, whatever the file holds by now.
    const std::string notesShown = folderShown + '/' + kNotesName;
    if (!notes.empty()) {
        if (!PlaceInto(
                folder.get(), kNotesName, notesShown,
                [&](int out) { return WriteAll(out, notesText); }, error))
            return (*error = "cannot write the notes into " + folderShown + ": " + *error, false);
    } else {
        // Notes of an earlier publish of this version would describe another build.
        if (!NoLinkAt(folder.get(), kNotesName, notesShown, error)) return false;
        if (::unlinkat(folder.get(), kNotesName, 0) != 0 && errno != ENOENT)
            return (*error = Reason(notesShown, errno), false);
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (!store.AddRelease(version, now)) return (*error = "cannot record the release", false);
    return true;
}

}  // namespace kiv::services
