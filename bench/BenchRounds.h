#pragma once

#include <algorithm>
#include <chrono>
#include <iterator>
#include <random>
#include <utility>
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

// One round: the two pieces of work timed once each, in an order the generator shuffles; their real
// times in seconds, the first's first.
template<typename First, typename Second>
std::pair<double, double> ShuffledRound(std::mt19937& order, First&& first, Second&& second)
{
    double seconds[2] = {};
    int runs[2] = { 0, 1 };
    std::shuffle(std::begin(runs), std::end(runs), order);
    for (int run : runs)
        seconds[run] = run == 0 ? SecondsOf(first) : SecondsOf(second);
    return { seconds[0], seconds[1] };
}
