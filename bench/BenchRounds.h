#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// Helpers of the benchmarks that time ours and a peer (or a limit) side by side in rounds and report
// the medians of the per-round ratios.

// The real time work takes, in seconds.
template<typename Work> double SecondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of the values (the upper one of an even count); 0 for none.
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
