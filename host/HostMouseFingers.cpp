/*
 * Turns one mouse drag into a set of finger positions. A press fixes the gesture, its button and
 * the press point; moves and the release then compute the fingers afresh from the pointer and that
 * state, so no finger position is stored between calls. Every answer passes through the same
 * clamping to the screen.
 */
#include <host/HostMouseFingers.h>

#include <algorithm>

namespace host {

MouseFingers::MouseFingers(const Screen& screen)
    : m_screen(screen)
{
}

std::vector<FingerInput> MouseFingers::Press(MouseButton button, MouseModifiers modifiers, const Point& where)
{
    // A second button pressed during a drag must not replace the button and press point that the
    // running gesture relies on.
    if (m_gesture != Gesture::None)
        return {};
    if (button == MouseButton::Left)
        m_gesture = HasModifier(modifiers, MouseModifiers::Ctrl) ? Gesture::ThreeFingers
            : HasModifier(modifiers, MouseModifiers::Shift)      ? Gesture::Pinch
                                                                 : Gesture::OneFinger;
    else if (button == MouseButton::Right)
        m_gesture = Gesture::Pan;
    else
        return {};
    m_button = button;
    m_press = where;
    return FingersAt(where);
}

std::vector<FingerInput> MouseFingers::Move(const Point& where) const
{
    return FingersAt(where);
}

std::vector<FingerInput> MouseFingers::Release(MouseButton button, const Point& where)
{
    if (m_gesture == Gesture::None || button != m_button)
        return {};
    // Taken before the gesture is cleared, since without a gesture there are no fingers to lift.
    std::vector<FingerInput> fingers = FingersAt(where);
    m_gesture = Gesture::None;
    return fingers;
}

// Clamped to the last whole point inside the screen on each side.
std::vector<FingerInput> MouseFingers::FingersAt(const Point& where) const
{
    std::vector<FingerInput> fingers = UnclampedFingersAt(where);
    for (FingerInput& finger : fingers) {
        // Each finger is clamped by itself, so a pair can draw closer at an edge: a pan at x = 10
        // gives -20 and 40, which become 0 and 40.
        finger.location.x = std::clamp(finger.location.x, 0.0f, m_screen.widthPoints - 1);
        finger.location.y = std::clamp(finger.location.y, 0.0f, m_screen.heightPoints - 1);
    }
    return fingers;
}

std::vector<FingerInput> MouseFingers::UnclampedFingersAt(const Point& m) const
{
    Point d = m - m_press;
    switch (m_gesture) {
    case Gesture::OneFinger:
        return { { kFirstFinger, m } };
    case Gesture::Pinch: {
        // Mirrored about the press point: b = 2 press - a.
        Point a { m_press.x + kPinchHalfSpan + d.x, m_press.y + d.y };
        // For a press at x = 200 and a pointer at 180, a.x is 240 and b.x is 160: the fingers are
        // now 80 points apart.
        Point b { 2 * m_press.x - a.x, 2 * m_press.y - a.y };
        return { { kFirstFinger, a }, { kFirstFinger - 1, b } };
    }
    case Gesture::Pan:
        return { { kFirstFinger, { m.x - kPanHalfSpan, m.y } }, { kFirstFinger - 1, { m.x + kPanHalfSpan, m.y } } };
    case Gesture::ThreeFingers:
        return { { kFirstFinger, { m.x - kTriangleHalfSpan, m.y } },
            { kFirstFinger - 1, { m.x + kTriangleHalfSpan, m.y } },
            { kFirstFinger - 2, { m.x, m.y + kTriangleHalfSpan } } };
    case Gesture::None:
        break;
    }
    return {};
}

} // namespace host
