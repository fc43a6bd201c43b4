#pragma once
// Lets the event loop run (queued reports, timers, windows) until a
// condition holds or the time is up.

#include <functional>

namespace kivtest {

// True when pred held within timeoutMs.
bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 30000);

}  // namespace kivtest
