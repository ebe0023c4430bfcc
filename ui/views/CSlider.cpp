/*
 * Maps a touch's x position to a value in a range and draws the track and thumb for it. The
 * tracking methods go through Track, which sets the clamped value and reports whether it changed;
 * that answer and m_continuous decide when value-changed is sent. m_changedInTouch carries the
 * answer from the start of a touch to its end.
 */
#include <ui/views/CSlider.h>

#include <foundation/ResultCode.h>

#include <algorithm>

CSlider::CSlider()
{
    SetType(kType);
}

void CSlider::SetValue(float value)
{
    value = std::clamp(value, m_minimum, m_maximum);
    if (value != m_value) {
        m_value = value;
        SetNeedsDisplay();
    }
}

void CSlider::SetRange(float minimum, float maximum)
{
    // Sorting the ends keeps the order std::clamp requires. The old value is then clamped again:
    // 0.8 in a new range 0 to 0.5 becomes 0.5.
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
    SetValue(m_value);
}

float CSlider::ValueAt(vCPoint point) const
{
    const int32_t width = Bounds().Width();
    if (width <= 1)
        return m_minimum;
    // Dividing by width - 1 lets the last point reach the maximum: width 101 and range 0 to 10
    // give 5 at x = 50.
    const float f = std::clamp(static_cast<float>(point.x) / static_cast<float>(width - 1), 0.0f, 1.0f);
    return m_minimum + (m_maximum - m_minimum) * f;
}

bool CSlider::Track(vCPoint point)
{
    const float before = m_value;
    SetValue(ValueAt(point));
    return m_value != before;
}

void CSlider::BeginTracking(vCPoint point)
{
    // Assigned, not accumulated, so nothing is left over from an earlier touch.
    m_changedInTouch = Track(point);
    if (m_changedInTouch && m_continuous)
        SendActions(kControlValueChanged);
}

void CSlider::ContinueTracking(vCPoint point)
{
    const bool changed = Track(point);
    m_changedInTouch = m_changedInTouch || changed;
    if (changed && m_continuous)
        SendActions(kControlValueChanged);
}

void CSlider::EndTracking(vCPoint point, bool)
{
    const bool changed = Track(point);
    m_changedInTouch = m_changedInTouch || changed;
    // A slider that is not continuous reports here even when only an earlier move changed the
    // value, including a drag that came back to where it began.
    if ((changed && m_continuous) || (m_changedInTouch && !m_continuous))
        SendActions(kControlValueChanged);
    m_changedInTouch = false;
}

int32_t CSlider::DrawContent(const vCRect& clip, CImage* image, uint32_t opacity)
{
    // A 4-point track across the middle and a 12-point square thumb at the value.
    const vCRect b = Bounds();
    const int32_t mid = b.Height() / 2;
    if (int32_t result = FillLocal(image, clip, MakeRect(0, mid - 2, b.Width(), 4), 0xFF808080u, opacity))
        return result;
    const float range = m_maximum - m_minimum;
    // An empty range would divide zero by zero; the thumb then rests at the left.
    const float f = range > 0 ? (m_value - m_minimum) / range : 0.0f;
    // The thumb's own width is taken off its travel: width 112 and f = 0.5 give x = 50, and f = 1
    // gives 100.
    const int32_t x = static_cast<int32_t>(f * static_cast<float>(std::max(0, b.Width() - 12)));
    return FillLocal(image, clip, MakeRect(x, mid - 6, 12, 12), 0xFFFFFFFFu, opacity);
}
