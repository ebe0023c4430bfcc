/*
 * Gives the time in whole seconds from a replaceable function pointer, falling back to the system
 * clock while that pointer is null.
 */
#include <host/HostTime.h>

#include <atomic>
#include <chrono>

namespace host {

namespace {

    // Constant-initialised: safe to read from static initialisers of other files.
    constinit std::atomic<WallClockSource> gWallClockSource { nullptr };

    int64_t SystemWallClockSeconds()
    {
        auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    }

} // namespace

int64_t WallClockSeconds()
{
    // Loaded once into a local, so a source uninstalled between the test and the call cannot turn
    // it into a null call.
    WallClockSource source = gWallClockSource.load(std::memory_order_acquire);
    return source ? source() : SystemWallClockSeconds();
}

WallClockSource SetWallClockSource(WallClockSource source)
{
    return gWallClockSource.exchange(source, std::memory_order_acq_rel);
}

} // namespace host
