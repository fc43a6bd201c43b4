#include "services/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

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

fs::path TempOf(const fs::path& path) { return path.string() + ".part"; }

bool Finish(const fs::path& temp, const fs::path& path) {
    std::error_code ec;
    if (!SyncPath(temp, O_RDONLY)) return false;
    fs::rename(temp, path, ec);
    return !ec && SyncPath(path.parent_path(), O_RDONLY | O_DIRECTORY);
}

}  // namespace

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
