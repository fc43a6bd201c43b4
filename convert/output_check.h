#pragma once
// A converter can end with status 0 and still leave a broken file (a full
// disk shows up only as a failed trailer), so a finished output is read back
// before it counts: it must open and last about as long as its source.

#include <QString>

#include <cstdint>

namespace kiv {

// How far the file's packets really reach, in microseconds from its start,
// or -1 when it cannot be read. Every packet is read: a header can claim the
// full duration (it is written early) while the file was cut short.
std::int64_t ReadBackDuration(const QString& path);

// True when path reads back with a duration within the tolerance of
// sourceMicroseconds (a few frames, or a small share of long sources).
bool OutputLooksComplete(const QString& path, std::int64_t sourceMicroseconds);

}  // namespace kiv
