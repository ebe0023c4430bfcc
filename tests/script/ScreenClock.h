#pragma once

#include <foundation/CTimer.h>
#include <script/CScriptManager.h>

#include <atomic>
#include <cmath>
#include <cstdint>

// A clock for the script recorder and the engine that follows the headless screen's: whoever drives the
// screen moves seconds on with it, so a recorded session's waits and the times its tools see are the
// screen's, however fast or loaded the machine is (on the host's clock most moves of a fast run come
// within the tools' 17 ms and are not taken).
class ScreenClock : public CScriptManagerHost, public vCClockSource {
public:
    uint32_t MilliClock() override { return static_cast<uint32_t>(std::llround(seconds * 1000.0)); }
    uint64_t NowMicroseconds() override
    {
        return 1'000'000'000ull + static_cast<uint64_t>(std::llround(seconds * 1e6));
    }
    int64_t NowSeconds() override { return 1'000'000 + static_cast<int64_t>(seconds); }
    std::atomic<double> seconds { 0 };
};
