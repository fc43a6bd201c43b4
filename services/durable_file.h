#pragma once
// Files that must survive a crash once the service has said it has them:
// written under a temporary name, synced, renamed into place, folder synced.

#include <filesystem>
#include <string_view>

namespace kiv::services {

bool WriteDurably(const std::filesystem::path& path, std::string_view bytes);
bool CopyDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kiv::services
