#pragma once

#include <foundation/CTimeStep.h>

#include <cstdint>

// A parameter that runs from one value to another over a period: once, repeatedly (saw-tooth) or back
// and forth (ping-pong), optionally snapped to steps and shaped by an easing curve (see CTimeStep.h).
// It is polled: Evaluate computes the value for the time now; nothing runs in the background.
// Threads: main thread only (it belongs to the interface).
// Ownership: the widget or object that animates with it.
class CTimeTrack : public CEasedRun {
public:
    enum Repeat : int32_t {
        kOnce = 0,
        kRepeat = 1,
        kPingPong = 2,
    };
    CTimeTrack(float from, float to, float period, float quantisation, int32_t repeat, int32_t running);

    // The value now; a single run (repeat 0) stops at its end and then answers the end value. Start
    // starts (or restarts) the animation from the time now.
    float Evaluate();

    float GetPeriod() const { return m_period; }
    void SetPeriod(float period) { m_period = period; }
    float GetTo() const { return m_to; }

private:
    float m_from;
    float m_to;
    float m_period;
    float m_quantisation;
    int32_t m_repeat;
};
