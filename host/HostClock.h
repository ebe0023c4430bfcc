#pragma once

#include <cstdint>

// The platform's clocks: a steady clock that never goes backwards (for elapsed times) and the time of
// day (for time stamps). Safe to call from any thread.
namespace host {

// Microseconds of the steady clock since an arbitrary fixed point (the machine's start, on Linux).
uint64_t SteadyMicroseconds();

// Seconds since 1970-01-01 UTC from the system's wall clock.
int64_t WallClockSeconds();

} // namespace host
