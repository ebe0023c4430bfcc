/*
 * Reads time from a replaceable source, or from the host's clocks while none is installed; timers
 * take their starts through the same functions.
 */
#include <foundation/CTimer.h>

#include <host/HostClock.h>
#include <host/HostTime.h>

#include <atomic>

namespace {

constinit std::atomic<vCClockSource*> gClockSource { nullptr };

} // namespace

vCClockSource* SetClockSource(vCClockSource* source)
{
    return gClockSource.exchange(source);
}

uint64_t GetTickCountUs()
{
    // Loaded once, so the null test and the call use the same pointer.
    if (vCClockSource* source = gClockSource.load(std::memory_order_acquire))
        return source->NowMicroseconds();
    return host::SteadyMicroseconds();
}

uint32_t GetTickCountMs()
{
    return static_cast<uint32_t>(GetTickCountUs() / 1000);
}

int32_t GetTimeOfDaySeconds()
{
    if (vCClockSource* source = gClockSource.load(std::memory_order_acquire))
        return static_cast<int32_t>(source->NowSeconds());
    return static_cast<int32_t>(host::WallClockSeconds());
}

CTimer::CTimer()
{
    Restart();
}

void CTimer::Restart()
{
    m_startTime = GetTimeOfDaySeconds();
    // Both clocks from one reading, so the millisecond and microsecond starts agree.
    m_startUs = GetTickCountUs();
    // Must be cut as in GetTickCountMs: elapsed time is an unsigned difference, so start
    // 4294967290 and now 4 give 10.
    m_startMs = static_cast<uint32_t>(m_startUs / 1000);
}
