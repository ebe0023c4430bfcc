// Fingers on a headless screen, through the engine view's state machine and the main window, to the
// widget hooks of its root backdrop's tree.
#include "WindowTestSupport.h"

#include <app/VantorView.h>

#include <cmath>
#include <numbers>

namespace {

using Kinds_t = std::vector<std::string>;

vCPoint Pt(int32_t x, int32_t y)
{
    return { x, y };
}

// A point rotated about a centre by a fraction of a turn (positive: from +x toward +y, clockwise on
// the screen).
host::Point Turned(host::Point centre, float radius, float turns)
{
    double a = static_cast<double>(turns * 2) * std::numbers::pi;
    return { centre.x + radius * static_cast<float>(std::cos(a)), centre.y + radius * static_cast<float>(std::sin(a)) };
}

} // namespace

TEST(TouchPipeline, AFingerHeldATenthOfASecondStrokesInPixelsWithAPenSample)
{
    for (float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        MainWindowRig rig(scale);
        ASSERT_EQ(rig.result, 0);
        rig.display.Down(1, { 100, 50 });
        rig.display.AdvanceTime(0.099);
        EXPECT_TRUE(rig.log.empty());
        rig.display.AdvanceTime(0.001);
        ASSERT_EQ(Kinds(rig.log), (Kinds_t { "down", "move" }));
        int32_t s = static_cast<int32_t>(scale);
        EXPECT_EQ(rig.log[0].point, Pt(100 * s, 50 * s));
        EXPECT_EQ(rig.log[1].point, Pt(100 * s, 50 * s));
        EXPECT_EQ(rig.log[0].pointer, Pt(100 * s, 50 * s));
        EXPECT_EQ(rig.log[0].pen, (CPenSample { 100.0f * scale, 50.0f * scale, -1000.0f, 1, 0, 0, 0, 1 }));
        rig.display.Move(1, { 100.5f, 52 });
        rig.display.Up(1, { 103, 55 });
        ASSERT_EQ(Kinds(rig.log), (Kinds_t { "down", "move", "move", "up" }));
        // Pixels are the points times the scale, truncated.
        EXPECT_EQ(rig.log[2].point, Pt(static_cast<int32_t>(100.5f * scale), 52 * s));
        EXPECT_EQ(rig.log[3].point, Pt(103 * s, 55 * s));
        EXPECT_EQ(rig.View()->GetGestureStatus(), VantorView::kIdle);
    }
}

TEST(TouchPipeline, AMoveOfMoreThanTenPointsStartsTheStrokeAtOnce)
{
    struct Case {
        float dx;
        Kinds_t afterMove;
    };
    const Case cases[] = {
        { 10.0f, {} }, // exactly 10 points: still pending
        { 10.01f, { "down", "move" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        MainWindowRig rig;
        rig.display.Down(1, { 200, 200 });
        rig.display.AdvanceTime(0.05);
        rig.display.Move(1, { 200 + c.dx, 200 });
        EXPECT_EQ(Kinds(rig.log), c.afterMove);
        // The pending decision (if any) fires; either way the stroke begins where the finger landed
        // and moves to where it is.
        rig.display.AdvanceTime(0.05);
        ASSERT_EQ(Kinds(rig.log), (Kinds_t { "down", "move" }));
        EXPECT_EQ(rig.log[0].point, Pt(200, 200));
        EXPECT_EQ(rig.log[1].point, Pt(210, 200));
        // A started stroke has nothing left pending.
        rig.display.AdvanceTime(1);
        EXPECT_EQ(rig.log.size(), 2u);
    }
}

TEST(TouchPipeline, AQuickTapIsAWholeStrokeAtTheLift)
{
    MainWindowRig rig(2);
    rig.display.Down(1, { 10, 20 });
    rig.display.AdvanceTime(0.05);
    rig.display.Move(1, { 14, 20 });
    EXPECT_TRUE(rig.log.empty());
    rig.display.Up(1, { 15, 21 });
    // The whole stroke: from where the finger landed, through where it went, to the lift.
    ASSERT_EQ(Kinds(rig.log), (Kinds_t { "down", "move", "move", "up" }));
    EXPECT_EQ(rig.log[0].point, Pt(20, 40));
    EXPECT_EQ(rig.log[1].point, Pt(28, 40));
    EXPECT_EQ(rig.log[2].point, Pt(30, 42));
    EXPECT_EQ(rig.log[3].point, Pt(30, 42));
    EXPECT_EQ(rig.log[3].pen.pressure, -1000.0f);
    rig.display.AdvanceTime(1);
    EXPECT_EQ(rig.log.size(), 4u);
    EXPECT_EQ(rig.display.Loop().ScheduledCount(), 0u);
}

TEST(TouchPipeline, ASecondFingerSoonStartsATwoFingerGestureAndNoStroke)
{
    MainWindowRig rig(2);
    rig.display.Down(1, { 100, 100 });
    rig.display.AdvanceTime(0.05);
    rig.display.Down(2, { 200, 100 });
    rig.display.AdvanceTime(0.05);
    EXPECT_TRUE(rig.log.empty()) << "the first finger's pointer-down was cancelled";
    rig.display.AdvanceTime(0.05);
    // Held still: the start and an end at once.
    ASSERT_EQ(Kinds(rig.log), (Kinds_t { "gesture0", "gesture2" }));
    EXPECT_EQ(rig.log[0].point, Pt(300, 200));
    EXPECT_EQ(rig.log[0].data.scale, 1.0f);
    EXPECT_EQ(rig.log[0].data.rotation, 0.0f);
    EXPECT_EQ(rig.log[0].pen.pressure, -1000.0f);
    // Both fingers move: the pair spreads to twice its distance; the gesture goes on with continuations.
    rig.display.Move({ { 1, { 60, 120 } }, { 2, { 260, 120 } } });
    rig.display.Move({ { 1, { 60, 130 } }, { 2, { 260, 130 } } });
    ASSERT_EQ(Kinds(rig.log), (Kinds_t { "gesture0", "gesture2", "gesture1", "gesture1" }));
    const RecordedEvent& last = rig.log.back();
    EXPECT_FLOAT_EQ(last.data.scale, 2.0f);
    EXPECT_FLOAT_EQ(last.data.rotation, 0.0f);
    // The centre's displacement since the fingers landed, not since the last event: (10, 30) points, in
    // pixels at scale 2.
    EXPECT_FLOAT_EQ(last.data.dx, 20.0f);
    EXPECT_FLOAT_EQ(last.data.dy, 60.0f);
    EXPECT_EQ(last.point, Pt(320, 260));
    EXPECT_EQ(last.pointer, Pt(320, 260));
    // Lifted: the end; the fingers moved too far for a tap, so no click.
    rig.display.Up({ { 1, { 60, 130 } }, { 2, { 260, 130 } } });
    EXPECT_EQ(Kinds(rig.log), (Kinds_t { "gesture0", "gesture2", "gesture1", "gesture1", "gesture2" }));
}

TEST(TouchPipeline, TwoFingersHeldStillStartAndEndAtOnceThenClickWhenLifted)
{
    struct Case {
        double held;
        Kinds_t expected;
    };
    const Case cases[] = {
        { 0.2, { "gesture0", "gesture2", "gesture2", "middle-down", "middle-up" } },
        // Held past the tap limit: no click.
        { 0.6, { "gesture0", "gesture2", "gesture2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        MainWindowRig rig;
        rig.display.Down({ { 1, { 100, 100 } }, { 2, { 140, 120 } } });
        rig.display.AdvanceTime(c.held);
        rig.display.Up({ { 1, { 100, 100 } }, { 2, { 140, 120 } } });
        EXPECT_EQ(Kinds(rig.log), c.expected);
        EXPECT_EQ(rig.log.back().point, Pt(120, 110));
    }
}

TEST(TouchPipeline, QuickTapsWithTwoAndThreeFingersAreMiddleAndRightClicks)
{
    struct Case {
        std::vector<host::FingerInput> fingers;
        Kinds_t expected;
        vCPoint at;
    };
    const Case cases[] = {
        { { { 1, { 100, 100 } }, { 2, { 140, 120 } } }, { "middle-down", "middle-up" }, Pt(120, 110) },
        { { { 1, { 100, 100 } }, { 2, { 140, 100 } }, { 3, { 120, 160 } } }, { "right-down", "right-up" },
            Pt(120, 100) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fingers.size());
        MainWindowRig rig;
        rig.display.FingersDown(c.fingers);
        rig.display.AdvanceTime(0.03);
        rig.display.FingersUp(c.fingers);
        EXPECT_EQ(Kinds(rig.log), c.expected);
        for (const RecordedEvent& e : rig.log)
            EXPECT_EQ(e.point, c.at);
        rig.display.AdvanceTime(1);
        EXPECT_EQ(Kinds(rig.log), c.expected) << "nothing fires after the tap";
    }
}

TEST(TouchPipeline, RotationIsAFractionOfATurnWhicheverFingerMovesOrLandsFirst)
{
    // The pair starts level (one finger at the centre, one 100 points to its right) and turns by a
    // quarter either way; the same geometry with the fingers' landing order and roles swapped.
    struct Case {
        const char* what;
        bool pivotLandsFirst;
        bool pivotMoves; // the finger at the centre swings round the other instead
        float turn; // positive: clockwise on the screen
        float expected;
    };
    const Case cases[] = {
        { "clockwise", true, false, 0.25f, 0.75f },
        { "anticlockwise", true, false, -0.25f, 0.25f },
        { "clockwise, other finger first", false, false, 0.25f, 0.75f },
        { "clockwise, the other finger swings", true, true, 0.25f, 0.75f },
        { "anticlockwise, other finger first and swings", false, true, -0.25f, 0.25f },
        { "just short of zero backwards", true, false, 1e-4f, 1.0f - 1e-4f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowRig rig;
        host::Point centre { 300, 300 };
        host::Point arm { 400, 300 };
        if (c.pivotLandsFirst) {
            rig.display.Down(1, centre);
            rig.display.Down(2, arm);
        } else {
            rig.display.Down(2, arm);
            rig.display.Down(1, centre);
        }
        if (c.pivotMoves)
            rig.display.Move(1, Turned(arm, 100, 0.5f + c.turn));
        else
            rig.display.Move(2, Turned(centre, 100, c.turn));
        ASSERT_FALSE(rig.log.empty());
        EXPECT_NEAR(rig.log.back().data.rotation, c.expected, 1e-5f);
        EXPECT_NEAR(rig.log.back().data.scale, 1.0f, 1e-5f);
    }
}

TEST(TouchPipeline, ATurnAHairShortOfZeroStaysBelowOne)
{
    // A turn of about 1.5e-8 of a full turn backwards: in single precision 1 - 1.5e-8 is 1.0, which is
    // not a fraction of a turn.
    MainWindowRig rig;
    rig.display.Down({ { 1, { 300, 10 } }, { 2, { 400, 10 } } });
    rig.display.Move(2, { 400, 10.00001f });
    ASSERT_FALSE(rig.log.empty());
    float rotation = rig.log.back().data.rotation;
    EXPECT_GE(rotation, 0.0f);
    EXPECT_LT(rotation, 1.0f);
    EXPECT_GT(rotation, 0.999f);
}

TEST(TouchPipeline, ASecondFingerDuringAStrokeIsIgnored)
{
    MainWindowRig rig;
    rig.display.Down(1, { 100, 100 });
    rig.display.AdvanceTime(0.1);
    rig.display.Down(2, { 300, 300 });
    rig.display.AdvanceTime(0.2);
    rig.display.Move({ { 1, { 110, 100 } }, { 2, { 310, 300 } } });
    rig.display.Move(1, { 120, 100 }); // still two down: nothing
    EXPECT_EQ(Kinds(rig.log), (Kinds_t { "down", "move" }));
    // The first finger lifts; the stroke goes on with the one that stays.
    rig.display.Up(1, { 120, 100 });
    rig.display.Move(2, { 320, 300 });
    rig.display.Up(2, { 330, 300 });
    ASSERT_EQ(Kinds(rig.log), (Kinds_t { "down", "move", "move", "up" }));
    EXPECT_EQ(rig.log[2].point, Pt(320, 300));
    EXPECT_EQ(rig.log[3].point, Pt(330, 300));
}

TEST(TouchPipeline, AThirdFingerEndsTheTwoFingerGestureAndStartsTheThreeFingerOneOnAMove)
{
    MainWindowRig rig(2);
    rig.display.Down({ { 1, { 100, 100 } }, { 2, { 200, 100 } } });
    rig.display.Move({ { 1, { 100, 110 } }, { 2, { 200, 110 } } });
    EXPECT_EQ(Kinds(rig.log), (Kinds_t { "gesture0", "gesture1" }));
    rig.display.Down(3, { 150, 200 });
    EXPECT_EQ(Kinds(rig.log), (Kinds_t { "gesture0", "gesture1", "gesture2" }));
    rig.display.AdvanceTime(0.5);
    EXPECT_EQ(rig.log.size(), 3u) << "nothing starts before all three move";
    rig.display.Move({ { 1, { 60, 120 } }, { 2, { 160, 120 } }, { 3, { 110, 220 } } });
    rig.display.Move({ { 1, { 40, 120 } }, { 2, { 140, 120 } }, { 3, { 90, 220 } } });
    rig.display.Up({ { 1, { 40, 120 } }, { 2, { 140, 120 } }, { 3, { 90, 220 } } });
    // The root's three-finger handler gets phases 0, 1, 2; the widget tree's gesture dispatch does not.
    EXPECT_EQ(Kinds(rig.log), (Kinds_t { "gesture0", "gesture1", "gesture2", "three0", "three1", "three1", "three2" }));
    // Movement of the first pair's centre since the third finger landed: (-60, 10) points, in pixels.
    const RecordedEvent& end = rig.log.back();
    EXPECT_FLOAT_EQ(end.data.dx, -120.0f);
    EXPECT_FLOAT_EQ(end.data.dy, 20.0f);
}

TEST(TouchPipeline, ACancelledSequenceEndsWhatItStartedAndLeavesNothingBehind)
{
    struct Case {
        const char* what;
        std::vector<host::FingerInput> fingers;
        double held;
        bool moveFirst;
        Kinds_t expected;
    };
    const Case cases[] = {
        { "pending press", { { 1, { 50, 60 } } }, 0.05, false, {} },
        { "stroke", { { 1, { 50, 60 } } }, 0.2, false, { "down", "move", "up" } },
        { "pending gesture", { { 1, { 50, 60 } }, { 2, { 150, 60 } } }, 0.05, false, {} },
        { "two-finger gesture", { { 1, { 50, 60 } }, { 2, { 150, 60 } } }, 0.05, true,
            { "gesture0", "gesture1", "gesture2" } },
        { "three fingers not started", { { 1, { 50, 60 } }, { 2, { 150, 60 } }, { 3, { 100, 160 } } }, 0.05, false,
            {} },
        { "three-finger gesture", { { 1, { 50, 60 } }, { 2, { 150, 60 } }, { 3, { 100, 160 } } }, 0.05, true,
            { "three0", "three1", "three2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowRig rig;
        rig.display.FingersDown(c.fingers);
        rig.display.AdvanceTime(c.held);
        if (c.moveFirst) {
            std::vector<host::FingerInput> moved = c.fingers;
            for (host::FingerInput& f : moved)
                f.location.y += 20;
            rig.display.FingersMoved(moved);
        }
        rig.display.CancelAllTouches();
        EXPECT_EQ(Kinds(rig.log), c.expected);
        EXPECT_EQ(rig.View()->GetGestureStatus(), VantorView::kIdle);
        EXPECT_EQ(rig.View()->BeginPointCount(), 0u);
        EXPECT_EQ(rig.display.Loop().ScheduledCount(), 0u);
        // Nothing fires later, and the next sequence is a plain new one.
        rig.display.AdvanceTime(1);
        EXPECT_EQ(Kinds(rig.log), c.expected);
        rig.log.clear();
        rig.display.Down(7, { 300, 300 });
        rig.display.Up(7, { 300, 300 });
        EXPECT_EQ(Kinds(rig.log), (Kinds_t { "down", "move", "up" }));
    }
}

TEST(TouchPipeline, EventsReachTheHooksThroughTheBackdropAtTheWidgetsOwnPoints)
{
    MainWindowRig rig;
    // Move the canvas: the hooks get points in its own space.
    ASSERT_EQ(kResultOK, rig.canvas->SetPosition(100, 40, 0));
    ASSERT_EQ(kResultOK, rig.canvas->SetSize(200, 200, 0));
    rig.display.Down(1, { 150, 90 });
    rig.display.Up(1, { 150, 90 });
    ASSERT_EQ(Kinds(rig.log), (Kinds_t { "down", "move", "up" }));
    EXPECT_EQ(rig.log[0].point, Pt(50, 50));
    // Outside the canvas nothing reaches it.
    rig.display.Down(2, { 10, 10 });
    rig.display.Up(2, { 10, 10 });
    EXPECT_EQ(rig.log.size(), 3u);
}
