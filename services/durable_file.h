#pragma once
// Files that must survive a crash once the service has said it has them:
// written under a temporary name, synced, renamed into place, folder synced.

#include <filesystem>
#include <string>
#include <string_view>

namespace kiv::services {

// The temporary name of a file being written: "<name>~<host>~<pid>.part",
// so that a start-up can tell its own host's leftovers of a process that is
// gone from the work of a live one, here or on another host sharing the
// folder.
std::string TemporaryName(const std::string& name);
// True for a temporary name of this host whose process no longer runs.
bool IsDeadTemporary(const std::string& name);

bool WriteDurably(const std::filesystem::path& path, std::string_view bytes);
bool CopyDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kiv::services
