#pragma once

#include <foundation/vCResourceObject.h>

#include <cstdint>

// Where the engine's clocks come from. The process uses the host's steady clock and wall clock unless a
// replacement is installed with SetClockSource; tests install a fake that they advance by hand, so
// nothing that measures time has to sleep.
// Threads: any thread may read the clocks, so a source must answer on any thread.
// Ownership: an installed source belongs to whoever installed it and must outlive its installation.
class vCClockSource {
public:
    virtual ~vCClockSource() = default;
    // A steady reading in microseconds since a fixed point; it never goes backwards.
    virtual uint64_t NowMicroseconds() = 0;
    // The time of day in seconds (a time stamp, not for measuring intervals).
    virtual int64_t NowSeconds() = 0;
};

// Installs source (null: back to the host's clocks) and returns the source it replaces (null when that
// was the host's). Install and remove on one thread while no other thread reads the clocks.
vCClockSource* SetClockSource(vCClockSource* source);

// The 64-bit microsecond clock.
uint64_t GetTickCountUs();
// The 32-bit millisecond clock: microseconds / 1000, low 32 bits. It wraps about every 49.7 days, so
// an elapsed time is always the unsigned difference now - start (modulo 2^32).
uint32_t GetTickCountMs();
// The time of day in seconds, cut to 32 bits.
int32_t GetTimeOfDaySeconds();

// A recorded start time: the time of day in seconds, the millisecond clock and the microsecond clock.
// Construction records them; Restart records them again.
// Threads: one thread uses a timer at a time (the clocks themselves may be read anywhere).
// Ownership: a plain member of its owner, or a resource object like any other.
class CTimer : public vCResourceObject {
public:
    CTimer();

    void Restart();

    int32_t GetStartTime() const { return m_startTime; }
    uint32_t GetStartMs() const { return m_startMs; }
    uint64_t GetStartUs() const { return m_startUs; }

    // Milliseconds since the start, correct across the millisecond clock's wrap.
    uint32_t GetElapsedMs() const { return GetTickCountMs() - m_startMs; }
    uint64_t GetElapsedUs() const { return GetTickCountUs() - m_startUs; }

private:
    int32_t m_startTime { 0 };
    uint32_t m_startMs { 0 };
    uint64_t m_startUs { 0 };
};
