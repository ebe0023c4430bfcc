// A finger held still on the painting in the running application, on a headless screen with the real
// backbone answering the canvas: the long press keeps the current tool's id and selects the colour
// sampler (the factory made it) for the rest of the press, which samples and paints nothing; when the
// finger lifts the tool it had comes back, and the next drag paints as usual.
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <foundation/ResultCode.h>
#include <host/HostHeadless.h>
#include <resources/ResourceIds.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/ManualClock.h>
#include <tests/support/TempDir.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The session on the manual clock: time passes for the screen's loop and the process clock together.
class ClockedSession : public wholeapp::WholeSession {
public:
    ClockedSession(const std::string& home, ManualClock* clock)
        : WholeSession(home)
        , m_clock(clock)
    {
    }
    void Pass(double seconds)
    {
        for (double t = 0; t < seconds; t += wholeapp::kTick) {
            m_clock->AdvanceMs(static_cast<uint64_t>(wholeapp::kTick * 1000));
            display.AdvanceTime(wholeapp::kTick);
            EXPECT_EQ(kResultOK, app.OnIdle(0));
        }
    }

    // The program is busy for seconds: both clocks move and the run loop's delayed calls fall due, but
    // no input is read (the display holds it) and no idle tick runs until the stall ends with one.
    void Stall(double seconds)
    {
        display.HoldInput();
        m_clock->AdvanceMs(static_cast<uint64_t>(seconds * 1000));
        display.AdvanceTime(seconds);
        EXPECT_EQ(kResultOK, app.OnIdle(0));
    }

private:
    ManualClock* m_clock;
};

} // namespace

TEST(LongPressInTheWindow, ALongPressSamplesPaintsNothingGivesTheToolBackAndTheNextDragPaints)
{
    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    TempDir home;
    ClockedSession session(home.Path(), &clock);
    ASSERT_EQ(session.result, 0);
    CCanvas* canvas = session.Canvas();
    ASSERT_NE(canvas, nullptr);
    CToolBase* tool = canvas->GetCurrentTool();
    ASSERT_NE(tool, nullptr);
    session.Pass(0.2); // past the start guard
    const std::vector<uint8_t> blank = session.Composite();
    ASSERT_FALSE(blank.empty());

    // Held still for more than a second in the middle of the screen (over the painting), then lifted.
    const host::Point middle { 512, 384 };
    session.display.Down(1, middle);
    session.Pass(1.2);
    ASSERT_NE(canvas->GetCurrentTool(), nullptr);
    EXPECT_EQ(canvas->GetCurrentTool()->GetToolID(), ResourceIds::kToolColourSampler);
    session.display.Up(1, middle);
    session.Pass(0.4);
    EXPECT_EQ(canvas->GetCurrentTool(), tool);
    EXPECT_EQ(session.Backbone()->GetCurrentTool(), tool);
    EXPECT_EQ(canvas->IsStrokeActive(), 0);
    EXPECT_TRUE(session.Composite() == blank) << "a long press painted";

    // A drag afterwards paints.
    session.display.Down(1, { 400, 384 });
    for (float x = 420; x <= 600; x += 20) {
        clock.AdvanceMs(8);
        session.display.AdvanceTime(0.008);
        session.display.Move(1, { x, 384 });
    }
    session.display.Up(1, { 600, 384 });
    session.Pass(0.4);
    EXPECT_FALSE(session.Composite() == blank) << "the drag painted nothing";
}

// The program stalls for 0.6 s between the press and the first move (a loaded machine, the first frame
// of a large painting): the events made meanwhile wait with the platform, each with its own time. The
// press is timed by the input, so the stall alone makes no long press: when the finger had moved, the
// moves that come out of the wait start the stroke, which paints; when it had not, the press becomes a
// long press once the input read after the stall shows it still held, and paints nothing.
TEST(LongPressInTheWindow, AStallBetweenThePressAndTheFirstMoveMakesNoLongPress)
{
    const struct {
        const char* name;
        bool moved;
    } cases[] = { { "the finger moved during the stall", true }, { "the finger stayed during the stall", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock { 1000 };
        ClockScope clockScope { &clock };
        TempDir home;
        ClockedSession session(home.Path(), &clock);
        ASSERT_EQ(session.result, 0);
        CCanvas* canvas = session.Canvas();
        ASSERT_NE(canvas, nullptr);
        CToolBase* tool = canvas->GetCurrentTool();
        ASSERT_NE(tool, nullptr);
        session.Pass(0.2); // past the start guard
        const std::vector<uint8_t> blank = session.Composite();

        const host::Point start { 400, 384 };
        session.display.Down(1, start);
        const double pressed = session.display.Now();
        session.Pass(0.12); // the press reaches the canvas and waits to become a stroke
        session.Stall(0.6);
        EXPECT_EQ(canvas->GetCurrentTool(), tool) << "the stall made a long press";
        if (c.moved) {
            for (int i = 1; i <= 10; ++i)
                session.display.Move(
                    1, { start.x + 20.0f * static_cast<float>(i), start.y }, pressed + 0.12 + 0.01 * i);
        }
        session.display.ReadInput();
        session.Pass(0.08);
        EXPECT_EQ(canvas->GetCurrentTool()->GetToolID(),
            c.moved ? tool->GetToolID() : static_cast<int32_t>(ResourceIds::kToolColourSampler));
        session.display.Up(1, c.moved ? host::Point { start.x + 200, start.y } : start);
        session.Pass(0.4);
        EXPECT_EQ(canvas->GetCurrentTool(), tool);
        EXPECT_EQ(c.moved, session.Composite() != blank)
            << (c.moved ? "the stroke painted nothing" : "a long press painted");
    }
}
