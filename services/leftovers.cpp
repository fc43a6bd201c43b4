#include "services/leftovers.h"

#include "services/durable_file.h"

#include <chrono>
#include <filesystem>

namespace kiv::services {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCrashSuffix = ".tmp";

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Regular files only: a link or a folder in there is nobody's leftover.
bool RemoveIf(const fs::directory_entry& e, bool remove) {
    std::error_code ec;
    return remove && e.is_regular_file(ec) && !e.is_symlink(ec) && fs::remove(e.path(), ec);
}

int SweepFolder(const fs::path& folder, Store* crashes) {
    int removed = 0;
    std::error_code ec;
    const auto oldest = fs::file_time_type::clock::now() - std::chrono::seconds(kOrphanCrashAge);
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        bool remove = IsDeadTemporary(name);
        if (!remove && crashes && EndsWith(name, kCrashSuffix)) {
            std::error_code timeError;
            const auto written = e.last_write_time(timeError);
            remove = !timeError && written < oldest && !crashes->CrashKnown(name);
        }
        if (RemoveIf(e, remove)) ++removed;
    }
    return removed;
}

}  // namespace

int RemoveLeftovers(const std::string& dataDir, Store& store) {
    const fs::path data(dataDir);
    int removed = SweepFolder(data / "crashes", &store);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "update", ec))
        if (e.is_directory(ec) && !e.is_symlink(ec)) removed += SweepFolder(e.path(), nullptr);
    return removed;
}

}  // namespace kiv::services
