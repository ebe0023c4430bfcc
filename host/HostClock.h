#pragma once

#include <cstdint>

// The platform's steady clock, which never goes backwards: the source of elapsed times. (The time of
// day is in HostTime.h.) Safe to call from any thread.
namespace host {

// Microseconds of the steady clock since an arbitrary fixed point (the machine's start, on Linux).
uint64_t SteadyMicroseconds();

} // namespace host
