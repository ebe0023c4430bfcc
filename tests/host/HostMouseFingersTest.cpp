#include <host/HostMouseFingers.h>

#include <host/HostHeadless.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using host::FingerInput;
using host::MouseButton;
using host::MouseFingers;
using host::MouseModifiers;
using host::Point;

namespace {

using Gesture = MouseFingers::Gesture;

// "-1:500,400 -2:440,400": each finger's number and place, in the order given.
std::string Text(const std::vector<FingerInput>& fingers)
{
    std::string text;
    for (const FingerInput& f : fingers) {
        char item[64];
        std::snprintf(item, sizeof item, "%s%lld:%g,%g", text.empty() ? "" : " ", static_cast<long long>(f.finger),
            static_cast<double>(f.location.x), static_cast<double>(f.location.y));
        text += item;
    }
    return text;
}

// Records each delivery as "<kind> x,y x,y ..." for the touches it changed (in landing order), with
// " tap<n>" after each touch of an ended call.
class RecordingView : public host::View {
public:
    using View::View;
    std::vector<std::string> log;

    void TouchesBegan(const host::TouchSet& t, const host::TouchEvent&) override { Record("began", t); }
    void TouchesMoved(const host::TouchSet& t, const host::TouchEvent&) override { Record("moved", t); }
    void TouchesEnded(const host::TouchSet& t, const host::TouchEvent&) override { Record("ended", t); }
    void TouchesCancelled(const host::TouchSet& t, const host::TouchEvent&) override { Record("cancelled", t); }

private:
    void Record(const char* kind, const host::TouchSet& touches)
    {
        std::string line = kind;
        for (const host::Touch* t : touches) {
            Point p = t->ScreenLocation();
            char item[64];
            std::snprintf(item, sizeof item, " %g,%g", static_cast<double>(p.x), static_cast<double>(p.y));
            line += item;
            if (std::string(kind) == "ended")
                line += " tap" + std::to_string(t->TapCount());
        }
        log.push_back(line);
    }
};

} // namespace

TEST(HostMouseFingers, EachGesturePlacesItsFingersAtThePressAndFollowsThePointer)
{
    // Pressed at (500, 400), then moved 20 right and 30 up; the release lifts the fingers where the
    // move left them.
    struct Case {
        MouseButton button;
        MouseModifiers modifiers;
        Gesture gesture;
        const char* atPress;
        const char* afterMove;
    };
    const Case cases[] = {
        { MouseButton::Left, MouseModifiers::None, Gesture::OneFinger, "-1:500,400", "-1:520,370" },
        // Mirrored about the press point: the second finger goes the opposite way.
        { MouseButton::Left, MouseModifiers::Shift, Gesture::Pinch, "-1:560,400 -2:440,400", "-1:580,370 -2:420,430" },
        { MouseButton::Right, MouseModifiers::None, Gesture::Pan, "-1:470,400 -2:530,400", "-1:490,370 -2:550,370" },
        // The right button ignores the modifiers.
        { MouseButton::Right, MouseModifiers::Shift | MouseModifiers::Ctrl, Gesture::Pan, "-1:470,400 -2:530,400",
            "-1:490,370 -2:550,370" },
        { MouseButton::Left, MouseModifiers::Ctrl, Gesture::ThreeFingers, "-1:460,400 -2:540,400 -3:500,440",
            "-1:480,370 -2:560,370 -3:520,410" },
        // Ctrl wins over Shift.
        { MouseButton::Left, MouseModifiers::Ctrl | MouseModifiers::Shift, Gesture::ThreeFingers,
            "-1:460,400 -2:540,400 -3:500,440", "-1:480,370 -2:560,370 -3:520,410" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atPress);
        MouseFingers mouse(host::Screen::Tablet());
        EXPECT_EQ(Text(mouse.Press(c.button, c.modifiers, { 500, 400 })), c.atPress);
        EXPECT_EQ(mouse.CurrentGesture(), c.gesture);
        EXPECT_EQ(Text(mouse.Move({ 520, 370 })), c.afterMove);
        EXPECT_EQ(Text(mouse.Release(c.button, { 520, 370 })), c.afterMove);
        EXPECT_EQ(mouse.CurrentGesture(), Gesture::None);
        EXPECT_EQ(Text(mouse.Move({ 530, 370 })), "");
    }
}

TEST(HostMouseFingers, KeepsEveryFingerOnTheScreen)
{
    // A 300 x 200 point screen at scale 2: the edges are in points (the last whole point inside),
    // and each finger is clamped on its own after the gesture placed it.
    struct Case {
        MouseButton button;
        MouseModifiers modifiers;
        Point press;
        Point pointer; // where the pointer is moved after the press
        const char* expected;
    };
    const Case cases[] = {
        { MouseButton::Left, MouseModifiers::None, { 10, 10 }, { -20, 250 }, "-1:0,199" },
        { MouseButton::Left, MouseModifiers::None, { 10, 10 }, { 299.5f, 199.5f }, "-1:299,199" },
        { MouseButton::Left, MouseModifiers::Shift, { 20, 100 }, { 20, 100 }, "-1:80,100 -2:0,100" },
        // The mirror is taken before clamping: the left finger stays at the edge as the right one spreads.
        { MouseButton::Left, MouseModifiers::Shift, { 20, 100 }, { 120, 100 }, "-1:180,100 -2:0,100" },
        { MouseButton::Left, MouseModifiers::Shift, { 150, 100 }, { 150, 250 }, "-1:210,199 -2:90,0" },
        { MouseButton::Right, MouseModifiers::None, { 290, 5 }, { 290, 5 }, "-1:260,5 -2:299,5" },
        { MouseButton::Left, MouseModifiers::Ctrl, { 5, 190 }, { 5, 190 }, "-1:0,190 -2:45,190 -3:5,199" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        MouseFingers mouse(host::Screen { 300, 200, 2 });
        std::vector<FingerInput> atPress = mouse.Press(c.button, c.modifiers, c.press);
        std::vector<FingerInput> fingers = mouse.Move(c.pointer);
        EXPECT_EQ(Text(fingers), c.expected);
        if (c.pointer == c.press) {
            EXPECT_EQ(Text(atPress), c.expected);
        }
    }
}

TEST(HostMouseFingers, IgnoresOtherButtonsAndPressesDuringAGesture)
{
    MouseFingers mouse(host::Screen::Tablet());

    // A button that makes no gesture: nothing lands, moves or lifts.
    EXPECT_EQ(Text(mouse.Press(MouseButton::Other, MouseModifiers::Shift, { 100, 100 })), "");
    EXPECT_EQ(mouse.CurrentGesture(), Gesture::None);
    EXPECT_EQ(Text(mouse.Move({ 110, 100 })), "");
    EXPECT_EQ(Text(mouse.Release(MouseButton::Other, { 110, 100 })), "");

    // During a gesture another press changes nothing, not even the press point, and only its own
    // button's release ends it.
    EXPECT_EQ(Text(mouse.Press(MouseButton::Left, MouseModifiers::Shift, { 100, 100 })), "-1:160,100 -2:40,100");
    for (MouseButton other : { MouseButton::Left, MouseButton::Right, MouseButton::Other })
        EXPECT_EQ(Text(mouse.Press(other, MouseModifiers::None, { 300, 300 })), "");
    for (MouseButton other : { MouseButton::Right, MouseButton::Other })
        EXPECT_EQ(Text(mouse.Release(other, { 300, 300 })), "");
    EXPECT_EQ(mouse.CurrentGesture(), Gesture::Pinch);
    EXPECT_EQ(Text(mouse.Move({ 110, 100 })), "-1:170,100 -2:30,100");
    EXPECT_EQ(Text(mouse.Release(MouseButton::Left, { 110, 100 })), "-1:170,100 -2:30,100");
    EXPECT_EQ(Text(mouse.Release(MouseButton::Left, { 110, 100 })), "");

    // A cancelled gesture lifts nothing on its release, and the next press starts afresh.
    mouse.Press(MouseButton::Right, MouseModifiers::None, { 100, 100 });
    mouse.Cancel();
    EXPECT_EQ(mouse.CurrentGesture(), Gesture::None);
    EXPECT_EQ(Text(mouse.Move({ 120, 100 })), "");
    EXPECT_EQ(Text(mouse.Release(MouseButton::Right, { 120, 100 })), "");
    EXPECT_EQ(Text(mouse.Press(MouseButton::Left, MouseModifiers::None, { 50, 60 })), "-1:50,60");
}

TEST(HostMouseFingers, DrivesTouchesOnAHeadlessDisplay)
{
    host::HeadlessDisplay display;
    RecordingView view({ 0, 0, 1024, 768 });
    display.RootView().AddSubview(&view);
    MouseFingers mouse(display.GetScreen());

    // A Shift drag: two touches that land together and pinch apart.
    display.AdvanceTime(1);
    display.FingersDown(mouse.Press(MouseButton::Left, MouseModifiers::Shift, { 500, 400 }));
    display.AdvanceTime(0.1);
    display.FingersMoved(mouse.Move({ 540, 400 }));
    display.AdvanceTime(0.1);
    display.FingersUp(mouse.Release(MouseButton::Left, { 540, 400 }));
    EXPECT_EQ(view.log,
        (std::vector<std::string> {
            "began 560,400 440,400",
            "moved 600,400 400,400",
            "ended 600,400 tap0 400,400 tap0",
        }));
    EXPECT_EQ(display.TouchCount(), 0u);

    // A quick right click: a two-finger tap, both touches landing and lifting in one event each.
    view.log.clear();
    display.AdvanceTime(1);
    display.FingersDown(mouse.Press(MouseButton::Right, MouseModifiers::None, { 300, 300 }));
    display.AdvanceTime(0.05);
    display.FingersUp(mouse.Release(MouseButton::Right, { 300, 300 }));
    EXPECT_EQ(view.log, (std::vector<std::string> { "began 270,300 330,300", "ended 270,300 tap1 330,300 tap1" }));

    // Near the edge both fingers of a pinch still land; the focus lost cancels them.
    view.log.clear();
    display.FingersDown(mouse.Press(MouseButton::Left, MouseModifiers::Shift, { 10, 700 }));
    EXPECT_EQ(display.TouchCount(), 2u);
    mouse.Cancel();
    display.CancelAllTouches();
    display.FingersUp(mouse.Release(MouseButton::Left, { 10, 700 }));
    EXPECT_EQ(view.log, (std::vector<std::string> { "began 70,700 0,700", "cancelled 70,700 0,700" }));
}
