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
