#pragma once
// Tells a leak of ours from a leak of third-party code in a LeakSanitizer
// report. The web engine's code has no frame pointers, so the stacks of the
// blocks it allocates end after the allocator in frames of no module, or of
// whatever module a stale stack slot points into; no suppression can name
// them. Our code is built with frame pointers and linked into the program, so
// every block it allocates has a frame of ours after the allocator's own.

#include <QString>

namespace kivtest {

// True when one of the report's leaks has, after frame #0 (the allocator), a
// frame that is not third-party code: not "<unknown module>" and not a module
// under /usr or /lib. A report without leaks is not ours.
bool LeakReportNamesOurCode(const QString& report);

}  // namespace kivtest
