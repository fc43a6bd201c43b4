#pragma once
// What the benchmarks report with: the median of paired rounds' ratios, and
// CPU times: of the child processes a benchmark waited for, and of the
// benchmark's own threads together with them.

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace kivbench {

// The middle sample; the mean of the two middle ones for an even count.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// User and system time of the children this process has waited for (and
// of theirs that they waited for).
inline double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User and system time of this process (every thread of it) and of the
// children it has waited for: what a side costs when part of its work runs
// in the benchmark's own threads.
inline double ProcessAndChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime) + ChildrenCpuSeconds();
}

}  // namespace kivbench
