#include <foundation/CTimeStep.h>

#include <cmath>

float EaseSmoothstep(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

float EaseOvershoot(float t, float s)
{
    // Up to A = 1 + s/10 over the first 80 %, down to B = 1 - s/10 by 92 %, then settle at 1. The
    // segment lengths are the single-precision differences of the break points.
    float a = 1.0f + 0.1f * s;
    float b = 1.0f - 0.1f * s;
    const float firstBreak = 0.8f;
    const float secondBreak = 0.92f;
    if (t < firstBreak)
        return a * EaseSmoothstep(t / firstBreak);
    if (t < secondBreak)
        return a + (b - a) * EaseSmoothstep((t - firstBreak) / (secondBreak - firstBreak));
    return b + (1.0f - b) * EaseSmoothstep((t - secondBreak) / (1.0f - secondBreak));
}

float EaseBias(float t, float s)
{
    return t / ((1.0f - t) * (1.0f / s - 2.0f) + 1.0f);
}

float EaseGain(float t, float s)
{
    float k = 1.0f / s - 2.0f;
    if (t < 0.5f)
        return t / ((1.0f - 2.0f * t) * k + 1.0f);
    return ((1.0f - 2.0f * t) * k - t) / ((1.0f - 2.0f * t) * k - 1.0f);
}

float ApplyEasing(int32_t easing, float t, float s)
{
    switch (easing) {
    case 1:
        return EaseSmoothstep(t);
    case 2:
        return EaseOvershoot(t, s);
    case 3:
        return EaseBias(t, s);
    case 4:
        return EaseGain(t, s);
    default:
        return t;
    }
}

CTimeStep::CTimeStep(float start, float end, float interval, float stepSize, int32_t running)
    : m_interval(interval)
    , m_stepSize(stepSize)
    , m_current(start)
    , m_end(end)
    , m_start(start)
{
    if (running)
        Start();
}

float CTimeStep::Step()
{
    if (m_current == m_end) {
        m_running = 0;
        return m_current;
    }
    float elapsed = static_cast<float>(m_timer.GetElapsedMs());
    if (m_easing == 2)
        elapsed *= 0.8f;
    bool rising = m_current < m_end;
    float step = std::fabs(m_stepSize);
    if (!rising)
        step = -step;
    // value = start + step x whole intervals elapsed. An interval that is not positive has no steps to
    // count (the quotient would be infinite or not a number), so the value is at its end at once.
    float value = m_end;
    if (m_interval > 0.0f)
        value = m_start + step * std::trunc(elapsed / m_interval);
    m_current = value;
    if (rising ? value >= m_end : value <= m_end) {
        m_running = 0;
        m_current = m_end;
        return m_end;
    }
    if (m_easing >= 1 && m_easing <= 4) {
        float t = (value - m_start) / (m_end - m_start);
        return m_start + (m_end - m_start) * ApplyEasing(m_easing, t, m_shape);
    }
    return value;
}
