/*
 * Draws a ring of fading dots and moves its bright spot by timer. StartAnimating schedules a
 * callback that advances m_phase and asks for a redraw, and DrawContent then works out each dot's
 * brightness from that phase. The timer and the runtime that scheduled it are kept as a pair,
 * which CancelTimer clears together when the spinner stops or is destroyed.
 */
#include <ui/views/CActivityIndicator.h>

#include <ui/views/CViewRuntime.h>

#include <foundation/ResultCode.h>

#include <algorithm>

CActivityIndicator::CActivityIndicator()
{
    SetType(kType);
    SetHidden(true);
    SetUserInteractionEnabled(false);
}

CActivityIndicator::~CActivityIndicator()
{
    // The timer's callback captures this, so it must not outlive the object.
    CancelTimer();
}

void CActivityIndicator::StartAnimating()
{
    // A second start would overwrite m_timer, and the first timer could then no longer be
    // cancelled.
    if (m_animating)
        return;
    m_animating = true;
    SetHidden(false);
    if (CViewRuntime* runtime = Runtime()) {
        m_timerRuntime = runtime;
        m_timer = runtime->Loop().ScheduleTimer(1.0 / kSpokes, [this] {
            m_phase = (m_phase + 1) % kSpokes;
            SetNeedsDisplay();
        });
    }
}

void CActivityIndicator::StopAnimating()
{
    m_animating = false;
    CancelTimer();
    if (m_hidesWhenStopped)
        SetHidden(true);
}

void CActivityIndicator::SetHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // A spinner in motion stays visible; the new setting then takes effect in StopAnimating.
    if (!m_animating)
        SetHidden(hides);
}

void CActivityIndicator::CancelTimer()
{
    // Cancelling goes through the runtime that scheduled the timer, whatever Runtime() would
    // return by now.
    if (m_timerRuntime && m_timer)
        (void)m_timerRuntime->Loop().Cancel(m_timer); // false only when it was already gone
    m_timer = 0;
    m_timerRuntime = nullptr;
}

int32_t CActivityIndicator::DrawContent(const vCRect& clip, CImage* image, uint32_t opacity)
{
    // Twelve spoke tips on a circle of radius r about the centre, each a 2 x 2 dot; the bright one is
    // opaque white, the others fade by their distance behind it.
    const vCRect b = Bounds();
    // The 2 pixels taken off keep the dots within the bounds: in a 20 x 20 view r is 8, so the top
    // dot covers rows 1 and 2.
    const int32_t r = std::min(b.Width(), b.Height()) / 2 - 2;
    if (r <= 0)
        return kResultOK;
    // Directions in hundredths, clockwise from the top, so the positions need integer arithmetic
    // only.
    static constexpr int8_t kUnitX[kSpokes] = { 0, 50, 87, 100, 87, 50, 0, -50, -87, -100, -87, -50 };
    static constexpr int8_t kUnitY[kSpokes] = { -100, -87, -50, 0, 50, 87, 100, 87, 50, 0, -50, -87 };
    for (int32_t i = 0; i < kSpokes; ++i) {
        // Adding kSpokes keeps the remainder from going negative: at phase 2, spoke 11 is (2 - 11
        // + 12) % 12 = 3 behind and gets level 255 - 54 = 201. The furthest, 11 behind, still gets
        // 57.
        const int32_t behind = (m_phase - i + kSpokes) % kSpokes;
        const uint32_t level = 255u - static_cast<uint32_t>(behind) * 18u;
        // Alpha and the three colour channels share one value, which is white premultiplied by
        // that alpha.
        const uint32_t colour = (level << 24) | (level << 16) | (level << 8) | level;
        const int32_t x = b.Width() / 2 + kUnitX[i] * r / 100;
        const int32_t y = b.Height() / 2 + kUnitY[i] * r / 100;
        if (int32_t result = FillLocal(image, clip, MakeRect(x - 1, y - 1, 2, 2), colour, opacity))
            return result;
    }
    return kResultOK;
}
