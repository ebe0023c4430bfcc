#pragma once

#include <foundation/CTimer.h>

#include <atomic>
#include <cstdint>

// A clock that stands still until the test moves it: a microsecond count from a chosen start, and the
// time of day as a fixed epoch plus the whole seconds since. Install it for the length of a test with
// ClockScope (or SetClockSource in a fixture's SetUp and TearDown).
// Threads: any thread may read it; the test moves it. Owned by the test.
class ManualClock : public vCClockSource {
public:
    explicit ManualClock(uint64_t startMs = 0, int64_t epochSeconds = 0)
        : m_us(startMs * 1000)
        , m_epochSeconds(epochSeconds)
    {
    }
    uint64_t NowMicroseconds() override { return m_us.load(); }
    int64_t NowSeconds() override { return m_epochSeconds + static_cast<int64_t>(m_us.load() / 1000000); }
    void SetMs(uint64_t ms) { m_us = ms * 1000; }
    void AdvanceMs(uint64_t ms) { m_us += ms * 1000; }

private:
    std::atomic<uint64_t> m_us;
    int64_t m_epochSeconds;
};

// Makes a clock the process's clock source while the scope lives, then puts the previous one back.
class ClockScope {
public:
    explicit ClockScope(vCClockSource* clock)
        : m_previous(SetClockSource(clock))
    {
    }
    ~ClockScope() { SetClockSource(m_previous); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;

private:
    vCClockSource* m_previous;
};

// A clock that moves 60 ms on at every reading: a progress report made after a few readings' work is
// late enough to show, and every later one late enough to update.
class AdvancingClock : public vCClockSource {
public:
    uint64_t NowMicroseconds() override { return m_us.fetch_add(kStepUs) + kStepUs; }
    int64_t NowSeconds() override { return static_cast<int64_t>(m_us.load() / 1000000); }

private:
    static constexpr uint64_t kStepUs = 60000;
    std::atomic<uint64_t> m_us { 1000000000 };
};
