#pragma once

#include <foundation/CTimer.h>
#include <foundation/vCResourceObject.h>

#include <cstdint>

// A parameter that runs from one value to another over a period: once, repeatedly (saw-tooth) or back
// and forth (ping-pong), optionally snapped to steps and shaped by an easing curve (see CTimeStep.h).
// It is polled: Evaluate computes the value for the time now; nothing runs in the background.
// Threads: main thread only (it belongs to the interface).
// Ownership: the widget or object that animates with it.
class CTimeTrack : public vCResourceObject {
public:
    enum Repeat : int32_t {
        kOnce = 0,
        kRepeat = 1,
        kPingPong = 2,
    };
    static constexpr int32_t kDefaultEasing = 1;
    static constexpr float kDefaultShape = 0.75f;

    CTimeTrack(float from, float to, float period, float quantisation, int32_t repeat, int32_t running);

    // The value now; a single run (repeat 0) stops at its end and then answers the end value.
    float Evaluate();

    // Starts (or restarts) the animation from the time now.
    void Start()
    {
        m_timer.Restart();
        m_running = 1;
    }

    int32_t IsRunning() const { return m_running; }
    float GetPeriod() const { return m_period; }
    void SetPeriod(float period) { m_period = period; }
    float GetTo() const { return m_to; }
    int32_t GetEasing() const { return m_easing; }
    void SetEasing(int32_t easing) { m_easing = easing; }
    float GetShape() const { return m_shape; }
    void SetShape(float shape) { m_shape = shape; }
    CTimer& GetTimer() { return m_timer; }

private:
    float m_from;
    float m_to;
    float m_period;
    float m_quantisation;
    int32_t m_repeat;
    int32_t m_running { 0 };
    CTimer m_timer;
    int32_t m_easing { kDefaultEasing };
    float m_shape { kDefaultShape };
};
