#include <foundation/CTimeTrack.h>

#include <foundation/CTimeStep.h>

#include <cmath>

CTimeTrack::CTimeTrack(float from, float to, float period, float quantisation, int32_t repeat, int32_t running)
    : m_from(from)
    , m_to(to)
    , m_period(period)
    , m_quantisation(quantisation)
    , m_repeat(repeat)
{
    if (running)
        Start();
}

float CTimeTrack::Evaluate()
{
    float elapsed = static_cast<float>(m_timer.GetElapsedMs());
    if (m_easing == 2 && m_repeat == kOnce)
        elapsed *= 0.8f;
    float distance = m_to - m_from;
    if (distance == 0.0f)
        return m_to;
    // A period that is not positive has no cycle to measure progress in; the track is at its end.
    if (!(m_period > 0.0f)) {
        if (m_repeat == kOnce)
            m_running = 0;
        return m_to;
    }

    float t = 0.0f;
    bool mirrored = false;
    switch (m_repeat) {
    case kOnce:
        t = elapsed / m_period;
        if (t >= 0.9999f) {
            m_running = 0;
            return m_to;
        }
        break;
    case kRepeat: {
        float cycles = elapsed / m_period;
        t = cycles - std::floor(cycles);
        break;
    }
    case kPingPong: {
        // One rise and one fall take two periods: p is the position in that double cycle.
        float cycles = (elapsed * 0.5f) / m_period;
        float p = cycles - std::floor(cycles);
        if (p > 0.5f) {
            t = 2.0f - 2.0f * p;
            mirrored = true;
        } else {
            t = 2.0f * p;
        }
        break;
    }
    default:
        break;
    }
    if (m_quantisation > 0.0f)
        t = std::trunc(t * m_quantisation) / m_quantisation;
    // The falling half eases as the mirror image of the rising half.
    if (mirrored)
        t = 1.0f - t;
    if (m_easing >= 1 && m_easing <= 4)
        t = ApplyEasing(m_easing, t, m_shape);
    if (mirrored)
        t = 1.0f - t;
    float value = m_from + distance * t;
    if (m_repeat == kOnce && m_easing != 2) {
        if (distance > 0.0f ? value >= m_to : value <= m_to) {
            m_running = 0;
            return m_to;
        }
    }
    return value;
}
