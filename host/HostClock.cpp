/*
 * Reads the standard steady clock and gives its time in whole microseconds.
 */
#include <host/HostClock.h>

#include <chrono>

namespace host {

uint64_t SteadyMicroseconds()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

} // namespace host
