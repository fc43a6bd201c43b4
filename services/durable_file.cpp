#include "services/durable_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <fstream>

namespace kiv::services {
namespace {

namespace fs = std::filesystem;

bool SyncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

constexpr char kSeparator = '~';
constexpr std::string_view kSuffix = ".part";

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    std::string host = name;
    for (char& c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) c = '_';
    return host;
}

fs::path TempOf(const fs::path& path) {
    return path.parent_path() / TemporaryName(path.filename().string());
}

bool Finish(const fs::path& temp, const fs::path& path) {
    std::error_code ec;
    if (!SyncPath(temp, O_RDONLY)) return false;
    fs::rename(temp, path, ec);
    return !ec && SyncPath(path.parent_path(), O_RDONLY | O_DIRECTORY);
}

}  // namespace

std::string TemporaryName(const std::string& name) {
    return name + kSeparator + HostName() + kSeparator + std::to_string(::getpid()) +
           std::string(kSuffix);
}

bool IsDeadTemporary(const std::string& name) {
    if (name.size() <= kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - kSuffix.size());
    const auto pidAt = stem.rfind(kSeparator);
    if (pidAt == std::string::npos || pidAt == 0) return false;
    const auto hostAt = stem.rfind(kSeparator, pidAt - 1);
    if (hostAt == std::string::npos) return false;
    if (stem.substr(hostAt + 1, pidAt - hostAt - 1) != HostName()) return false;
    const std::string pidText = stem.substr(pidAt + 1);
    if (pidText.empty() || pidText.size() > 9 ||
        pidText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool WriteDurably(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    {
        std::ofstream out(TempOf(path), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    return Finish(TempOf(path), path);
}

bool CopyDurably(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (!fs::copy_file(from, TempOf(to), fs::copy_options::overwrite_existing, ec) || ec)
        return false;
    return Finish(TempOf(to), to);
}

}  // namespace kiv::services
