#include "services/publish.h"

#include "services/command_line.h"
#include "services/durable_file.h"

#include <chrono>
#include <filesystem>

namespace kiv::services {

namespace fs = std::filesystem;

bool PublishRelease(Store& store, const std::string& dataDir, const std::string& version,
                    const std::string& installer, const std::string& signature,
                    std::string* error) {
    if (!IsReleaseVersion(version)) return (*error = "the version must be X.Y.Z", false);
    std::error_code ec;
    if (!fs::is_regular_file(installer, ec) || fs::file_size(installer, ec) == 0 || ec)
        return (*error = "no installer at " + installer, false);
    const auto sigSize = fs::is_regular_file(signature, ec) ? fs::file_size(signature, ec) : 0;
    if (sigSize == 0 || ec || static_cast<long>(sigSize) > kMaxSignatureBytes)
        return (*error = "no detached signature at " + signature, false);
    // The files go in before the row that points at them.
    const fs::path folder = fs::path(dataDir) / "update" / version;
    const fs::path target = folder / kInstallerName;
    if (!CopyDurably(installer, target) ||
        !CopyDurably(signature, target.string() + kSignatureSuffix))
        return (*error = "cannot copy the files into " + folder.string(), false);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (!store.AddRelease(version, now)) return (*error = "cannot record the release", false);
    return true;
}

}  // namespace kiv::services
