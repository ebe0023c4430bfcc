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

// A clocked session in a fresh home, started: the canvas and its tool found, the start guard passed,
// and the blank painting kept to compare with.
struct StartedSession {
    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    TempDir home;
    ClockedSession session { home.Path(), &clock };
    CCanvas* canvas { nullptr };
    CToolBase* tool { nullptr };
    std::vector<uint8_t> blank;

    void Start()
    {
        ASSERT_EQ(session.result, 0);
        canvas = session.Canvas();
        ASSERT_NE(canvas, nullptr);
        tool = canvas->GetCurrentTool();
        ASSERT_NE(tool, nullptr);
        session.Pass(0.2); // past the start guard
        blank = session.Composite();
    }
};

} // namespace

TEST(LongPressInTheWindow, ALongPressSamplesPaintsNothingGivesTheToolBackAndTheNextDragPaints)
{
    StartedSession s;
    ASSERT_NO_FATAL_FAILURE(s.Start());
    ASSERT_FALSE(s.blank.empty());

    // Held still for more than a second in the middle of the screen (over the painting), then lifted.
    const host::Point middle { 512, 384 };
    s.session.display.Down(1, middle);
    s.session.Pass(1.2);
    ASSERT_NE(s.canvas->GetCurrentTool(), nullptr);
    EXPECT_EQ(s.canvas->GetCurrentTool()->GetToolID(), ResourceIds::kToolColourSampler);
    s.session.display.Up(1, middle);
    s.session.Pass(0.4);
    EXPECT_EQ(s.canvas->GetCurrentTool(), s.tool);
    EXPECT_EQ(s.session.Backbone()->GetCurrentTool(), s.tool);
    EXPECT_EQ(s.canvas->IsStrokeActive(), 0);
    EXPECT_TRUE(s.session.Composite() == s.blank) << "a long press painted";

    // A drag afterwards paints.
    s.session.display.Down(1, { 400, 384 });
    for (float x = 420; x <= 600; x += 20) {
        s.clock.AdvanceMs(8);
        s.session.display.AdvanceTime(0.008);
        s.session.display.Move(1, { x, 384 });
    }
    s.session.display.Up(1, { 600, 384 });
    s.session.Pass(0.4);
    EXPECT_FALSE(s.session.Composite() == s.blank) << "the drag painted nothing";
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
        StartedSession s;
        ASSERT_NO_FATAL_FAILURE(s.Start());

        const host::Point start { 400, 384 };
        s.session.display.Down(1, start);
        const double pressed = s.session.display.Now();
        s.session.Pass(0.12); // the press reaches the canvas and waits to become a stroke
        s.session.Stall(0.6);
        EXPECT_EQ(s.canvas->GetCurrentTool(), s.tool) << "the stall made a long press";
        if (c.moved) {
            for (int i = 1; i <= 10; ++i)
                s.session.display.Move(
                    1, { start.x + 20.0f * static_cast<float>(i), start.y }, pressed + 0.12 + 0.01 * i);
        }
        s.session.display.ReadInput();
        s.session.Pass(0.08);
        EXPECT_EQ(s.canvas->GetCurrentTool()->GetToolID(),
            c.moved ? s.tool->GetToolID() : static_cast<int32_t>(ResourceIds::kToolColourSampler));
        s.session.display.Up(1, c.moved ? host::Point { start.x + 200, start.y } : start);
        s.session.Pass(0.4);
        EXPECT_EQ(s.canvas->GetCurrentTool(), s.tool);
        EXPECT_EQ(c.moved, s.session.Composite() != s.blank)
            << (c.moved ? "the stroke painted nothing" : "a long press painted");
    }
}
