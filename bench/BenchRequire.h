#pragma once

#include <foundation/ResultCode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Stops the benchmark program when a set-up step fails: a figure measured on a half-built scene
// would look plausible and mislead. Steps inside the timed loop report through SkipWithError instead.
inline void BenchRequire(int32_t result, const char* step)
{
    if (result == kResultOK)
        return;
    std::fprintf(stderr, "benchmark set-up failed: %s (result %d)\n", step, static_cast<int>(result));
    std::abort();
}
