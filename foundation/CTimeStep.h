#pragma once

#include <foundation/CTimer.h>
#include <foundation/vCResourceObject.h>

#include <cstdint>

// The easing curves that shape animated values; t runs 0..1, s is the shape parameter.
// 1 smoothstep, 2 overshoot (rises past 1, dips below it, settles at 1), 3 Schlick's bias, 4 Schlick's
// gain. ApplyEasing with any other curve number returns t unchanged.
float EaseSmoothstep(float t);
float EaseOvershoot(float t, float s);
float EaseBias(float t, float s);
float EaseGain(float t, float s);
float ApplyEasing(int32_t easing, float t, float s);

// What a stepped value and a tracked value share: a run started from now (its timer restarted) or
// stopped, and the easing curve with its shape parameter that bends the run.
class CEasedRun : public vCResourceObject {
public:
    static constexpr int32_t kDefaultEasing = 1;
    static constexpr float kDefaultShape = 0.75f;

    // Starts (or restarts) the run from now.
    void Start()
    {
        m_timer.Restart();
        m_running = 1;
    }

    int32_t IsRunning() const { return m_running; }
    int32_t GetEasing() const { return m_easing; }
    void SetEasing(int32_t easing) { m_easing = easing; }
    float GetShape() const { return m_shape; }
    void SetShape(float shape) { m_shape = shape; }
    CTimer& GetTimer() { return m_timer; }

protected:
    int32_t m_running { 0 };
    CTimer m_timer;
    int32_t m_easing { kDefaultEasing };
    float m_shape { kDefaultShape };
};

// A value that moves from a start to an end in fixed steps of stepSize every interval milliseconds,
// shaped by an easing curve. It is polled: Step computes the value for the time now; nothing runs in
// the background.
// Threads: main thread only (it belongs to the interface).
// Ownership: the widget or object that animates with it.
class CTimeStep : public CEasedRun {
public:
    CTimeStep(float start, float end, float interval, float stepSize, int32_t running);

    // The value now; stores the unshaped value as the current one and stops at the end. Start starts (or
    // restarts) stepping from the start time now.
    float Step();

    // Starts a new run from the current value to end, from now.
    void Retarget(float end)
    {
        m_start = m_current;
        m_end = end;
        Start();
    }
    // Puts start, current value and end at value at once: Step answers it until the next Retarget.
    void JumpTo(float value)
    {
        m_start = value;
        m_current = value;
        m_end = value;
    }

    float GetCurrent() const { return m_current; }
    float GetStart() const { return m_start; }
    float GetEnd() const { return m_end; }

private:
    float m_interval;
    float m_stepSize;
    float m_current;
    float m_end;
    float m_start;
};
