#pragma once
// Time left and speed of running conversions, from what each converter says
// in its progress file: how much output time it has written and how fast.

#include <QString>

#include <cstdint>
#include <vector>

namespace kiv {

struct RunProgress {
    std::int64_t totalMicros = 0;       // the source's duration
    std::int64_t writtenMicros = 0;     // output time the converter has written
    std::int64_t speedThousandths = 0;  // output time per wall-clock time, 0 unknown
};

// No estimate before this much output exists: the first seconds of a run
// (opening, the first frames) say little about the rest.
inline constexpr std::int64_t kEstimateAfterMicros = 3'000'000;

// Whole seconds left for one run; -1 while there is no estimate yet.
std::int64_t SecondsLeft(const RunProgress& run);

// "hh:mm:ss"; hours go on past 24 ("27:03:10").
QString FormatSecondsLeft(std::int64_t seconds);

// A speed in thousandths as "2.4" (one decimal from 1× on, two below).
QString SpeedText(std::int64_t thousandths);

// "剩余 00:01:23 · 2.4×" beside a converting item; empty without an estimate.
QString RunProgressText(const RunProgress& run);

// The whole batch for the bottom bar: its percentage of all output time and,
// since the runs convert side by side, the time left of the slowest one
// ("总进度 45% · 剩余 00:03:10"); empty when nothing runs.
QString BatchProgressText(const std::vector<RunProgress>& runs);

}  // namespace kiv
