#pragma once

#include <host/HostDisplay.h>
#include <host/HostGraphicsTypes.h>
#include <host/HostScreen.h>

#include <cstdint>
#include <vector>

// Touch from a mouse and keyboard (for the README):
//   left drag                  one finger
//   Shift + left drag          two fingers mirrored about the press point: they start 120 points
//                              apart, level with it; moving sideways pinches and spreads them,
//                              moving up or down turns them apart (the canvas takes only their
//                              spread: it zooms about the press point and does not rotate)
//   right drag                 two fingers side by side that move together (two-finger pan)
//   Ctrl + left drag           three fingers in a triangle that move together
//   a quick click of any of these is a tap with that many fingers (two: middle click, three: right
//   click in the engine). The modifiers are read when the button goes down and hold until it is
//   released. Fingers that would fall beside the screen stay at its edge. A touch screen's own
//   fingers work as they are.
// Losing the input focus cancels every touch.
namespace host {

enum class MouseButton { Left, Right, Other };

// Keys held when a button goes down; flags, combined with |.
enum class MouseModifiers : unsigned { None = 0, Shift = 1, Ctrl = 2 };
constexpr MouseModifiers operator|(MouseModifiers a, MouseModifiers b)
{
    return static_cast<MouseModifiers>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool HasModifier(MouseModifiers set, MouseModifiers flag)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

// Turns one mouse's presses, moves and releases into emulated fingers, one gesture at a time: it
// keeps the gesture the press chose, the button that made it and the press point, and answers which
// fingers to land, move or lift; the caller hands them to its Display. Points are screen points.
// Mouse fingers have negative numbers (-1, -2, -3), so they never meet a touch screen's own fingers,
// whose numbers are not negative; each is kept on the screen, because a finger beside the screen
// would hit nothing and be dropped, and a gesture near an edge would become a stroke.
// Threads: main thread only (the thread of its display). Owned by the back end that reads the mouse.
class MouseFingers {
public:
    enum class Gesture { None, OneFinger, Pinch, Pan, ThreeFingers };

    static constexpr int64_t kFirstFinger = -1; // the next fingers count down from it
    static constexpr float kPinchHalfSpan = 60; // points from the press point to each pinching finger
    static constexpr float kPanHalfSpan = 30; // points from the pointer to each panning finger
    static constexpr float kTriangleHalfSpan = 40; // points from the pointer to each corner of the triangle

    explicit MouseFingers(const Screen& screen);

    // The fingers to land for a press; none when a gesture is already under way or the button makes
    // no gesture (only the left and right buttons do). The modifiers choose the gesture and hold
    // until its release: Ctrl before Shift, and none for the right button.
    std::vector<FingerInput> Press(MouseButton button, MouseModifiers modifiers, const Point& where);
    // The fingers to move to follow the pointer; none without a gesture.
    std::vector<FingerInput> Move(const Point& where) const;
    // The fingers to lift, where the pointer left them, ending the gesture; none without a gesture or
    // when another button than the one that started it is released.
    std::vector<FingerInput> Release(MouseButton button, const Point& where);
    // Forgets the gesture without lifting anything (the display cancels the touches itself).
    void Cancel() { m_gesture = Gesture::None; }

    Gesture CurrentGesture() const { return m_gesture; }

private:
    std::vector<FingerInput> FingersAt(const Point& where) const;
    std::vector<FingerInput> UnclampedFingersAt(const Point& where) const;

    Screen m_screen;
    Gesture m_gesture { Gesture::None };
    MouseButton m_button { MouseButton::Other };
    Point m_press;
};

} // namespace host
