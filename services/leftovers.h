#pragma once
// What a killed process may leave in the data folder, removed at start-up:
// this host's temporaries whose process is gone, and crash files that never
// got their database row.

#include "services/store.h"

#include <string>

namespace kiv::services {

// A crash file is renamed into place just before its row is written; one
// without a row is left alone this long, in case another instance is between
// the two steps.
inline constexpr Seconds kOrphanCrashAge = 10 * 60;

// The number of files removed.
int RemoveLeftovers(const std::string& dataDir, Store& store);

}  // namespace kiv::services
