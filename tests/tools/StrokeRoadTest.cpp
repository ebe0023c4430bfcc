// The stroke road through the tool: begin, live points, the deferred end and its idle finish, with
// dabs checked against a golden cell map, the 17 ms acceptance rule, corners, the window's cap, taps,
// the locked layer, the stroke counter's wrap, failures that discard the coverage and the commit.

#include "StrokeTestSupport.h"
#include "ToolTestSupport.h"

#include <canvas/CTransitTile.h>
#include <imaging/CImNav16.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

using namespace stroketest;

namespace {

// Takes a paint tool through whole strokes on a 64 by 32 canvas and layer, and checks the dabs,
// cells and counters it leaves behind. BeginStroke opens the stroke with one sample,
// AddLiveStrokePoint feeds a window of samples that dabs are rendered from, and EndStroke on a
// painting canvas only leaves a pending end. ProcessFinalSample followed by FinishStroke then
// completes the stroke, which is the order FinishIdle keeps. Time comes from a manual clock, so a
// test decides how many milliseconds lie between two calls. Tests that run a table of cases mostly
// build a new tool for each row, because window, counter and head state would otherwise carry
// over.
class RoadTest : public ::testing::Test {
protected:
    // The threading switch is a global that outlives the fixture, so it has to be put back after
    // each test. TearDown writes a fixed 1 and not the value found here; it also runs when an
    // ASSERT has ended the test body early.
    void SetUp() override { g_fThreading = 0; }
    void TearDown() override { g_fThreading = 1; }

    // Uses EXPECT and not ASSERT because the helper returns a value, and gtest's fatal assertions
    // compile only in functions returning void. The sample comes back as the tool left it, since
    // BeginStroke receives its address.
    CStrokePoint Begin(float x, float y, float pressure = 1.0f)
    {
        CStrokePoint sample = Sample(x, y, pressure);
        EXPECT_EQ(tool.BeginStroke(canvas.Handle(), &rig.target, &sample), kResultOK);
        return sample;
    }
    // The clock moves before the call, so afterMs is the age of the previous sample when the tool
    // sees this one. The default of 20 passes the 17 ms rule. The sample is taken by value, so
    // whatever the tool writes through the pointer stays out of the caller's copy.
    int32_t Move(CStrokePoint sample, uint64_t afterMs = 20, int32_t live = 1)
    {
        clock.AdvanceMs(afterMs);
        return tool.AddLiveStrokePoint(canvas.Handle(), &rig.target, &sample, live);
    }
    // Plays the part of the idle handler. Without a pending end it returns 0 and does nothing, and
    // when the final sample fails it returns that code before FinishStroke, so a failed end never
    // reaches the normal finish.
    int32_t FinishIdle()
    {
        if (!tool.HasDeferredEnd())
            return 0;
        if (int32_t result = tool.ProcessFinalSample(canvas.Handle(), &rig.target, tool.GetLatestSample()))
            return result;
        return tool.FinishStroke(canvas.Handle(), &rig.target);
    }
    // Plants coverage directly in the layer's first transit tile, without painting a dab. The
    // ASSERT leaves only this helper and not the calling test, so a caller that depends on the
    // value should check for it, as the failing end test does with HasTransit.
    void SetTransit(int32_t x, int32_t y, uint16_t value)
    {
        CTransitTile* tile = rig.layer.GetCellMap()->GetTransitTile(0, 0);
        ASSERT_NE(tile, nullptr);
        CImNav16 values(tile);
        values.PixelRow(y)[x] = value;
    }

    // Members are built in this order and destroyed in reverse. The clock must stay above
    // clockScope, which holds its address, and so outlives it.
    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    StrokeCanvas canvas { 64, 32 };
    StrokeLayer rig { 64, 32 };
    PaintTool tool;
};

} // namespace

// The arc has its top at x = 30, where y is 12, and falls to 12 + 0.01 x 24 x 24 = 17.76 at both
// ends, x = 6 and x = 54. In the golden map column 30 is painted in rows 10 to 15, six cells for a
// stroke of size 6. A change to spacing, rounding or dab shape shows up here first.
TEST_F(RoadTest, ALiveStrokePaintsTheGoldenCells)
{
    // A stroke of size 6 along a gentle arc, a sample every 20 ms and every 4 px.
    tool.SetSize(0.125f);
    std::vector<CStrokePoint> samples;
    for (int32_t i = 0; i <= 12; ++i) {
        const float x = 6.0f + 4.0f * static_cast<float>(i);
        samples.push_back(Sample(x, 12.0f + 0.01f * (x - 30) * (x - 30), 0.8f));
    }
    ASSERT_EQ(PaintStroke(tool, canvas, &rig.target, clock, samples), 0);
    // Each cell painted once: the dabs are strips that meet edge to edge.
    const std::string golden = "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               ".....................111111111111111111.........................\n"
                               "................1111111111111111111111111111....................\n"
                               "............11111111111111111111111111111111111.................\n"
                               ".........11111111111111111111111111111111111111111..............\n"
                               ".......1111111111111111111111111111111111111111111111...........\n"
                               "....1111111111111111111111111111111111111111111111111111........\n"
                               "..11111111111111111111...............1111111111111111111........\n"
                               "..1111111111111111........................11111111111111........\n"
                               "...11111111111...............................11111111111........\n"
                               "...11111111.....................................1111111.........\n"
                               "....11111..........................................1111.........\n"
                               "....111...............................................1.........\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n"
                               "................................................................\n";
    EXPECT_EQ(rig.Map(), golden);
    // The first dab, ordinary steps, the last dab.
    const std::vector<int32_t> kinds = tool.Kinds();
    // Guards the iterator range below: with fewer than two dabs, begin + 1 to end - 1 would be
    // invalid, and with exactly two it would be empty and all_of would pass without checking
    // anything.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), 0);
    EXPECT_EQ(kinds.back(), 1);
    EXPECT_TRUE(std::all_of(kinds.begin() + 1, kinds.end() - 1, [](int32_t k) { return k == -1; }));
    // The stroke is counted, its seed set, and the undo blocks saved before each dab.
    EXPECT_EQ(tool.GetStrokeCounter(), 1);
    // The seed follows the counter after it has been raised, so the first finished stroke leaves
    // both at 1.
    EXPECT_EQ(tool.GetStrokeSeed(), 1);
    // One saved undo rectangle for each dab; a dab that skipped its save, or saved twice, would
    // make the two counts differ.
    EXPECT_EQ(canvas.undoRects.size(), tool.dabs.size());
    EXPECT_FALSE(canvas.recomposites.empty());
}

// The averaging matters for the distances. Sample (11, 10) becomes (10.5, 10), only half a pixel
// from the begin, and is dropped although 30 ms have passed. Sample (30, 10) becomes (20, 10) and
// is far enough. The break samples keep their own position, so x = 16 is 6 px away and x = 15
// exactly 5, which is not enough.
TEST_F(RoadTest, ALiveSampleCountsOnlyAfter17MillisecondsOrAsABreakFarAway)
{
    // The sample after the begin at (10, 10); a break flag of 0 averages it with (10, 10) first.
    struct Case {
        const char* name;
        uint64_t afterMs;
        CStrokePoint sample;
        // With 0 the time rule does not apply, which is why the row fed by the tool is accepted
        // after 0 ms.
        int32_t live;
        // The count includes the begin sample, so 1 means the new sample was refused and 2 that it
        // was taken.
        int32_t windowAfter;
    };
    const Case cases[] = {
        { "17 ms is too soon", 17, Sample(30, 10), 1, 1 },
        { "18 ms", 18, Sample(30, 10), 1, 2 },
        { "a break more than 5 px away", 5, Sample(16, 10, 1, 1), 1, 2 },
        { "a break 5 px away", 5, Sample(15, 10, 1, 1), 1, 1 },
        { "fed by the tool", 0, Sample(30, 10), 0, 2 },
        { "closer than a pixel", 30, Sample(11, 10), 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintTool fresh;
        CStrokePoint begin = Sample(10, 10);
        ASSERT_EQ(fresh.BeginStroke(canvas.Handle(), &rig.target, &begin), kResultOK);
        clock.AdvanceMs(c.afterMs);
        CStrokePoint sample = c.sample;
        // A refused sample is no error: the call returns kResultOK either way, and only the
        // window's count tells the two outcomes apart.
        ASSERT_EQ(fresh.AddLiveStrokePoint(canvas.Handle(), &rig.target, &sample, c.live), kResultOK);
        EXPECT_EQ(fresh.m_Stroke.window.samples.GetCount(), c.windowAfter);
    }
}

// Two more samples arrive on the very spot of the begin, each 20 ms after the last, so time cannot
// be what refuses them. Only a tool with walks set and skipsResting clear keeps both, giving 1 + 2
// = 3 samples; in the other rows just the begin remains.
TEST_F(RoadTest, ARestingFingerAddsSamplesOnlyForToolsThatWalkTheCurveAndRest)
{
    struct Case {
        int32_t walks;
        int32_t skipsResting;
        int32_t windowAfter;
    };
    const Case cases[] = { { 0, 0, 1 }, { 1, 1, 1 }, { 1, 0, 3 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "walks " << c.walks << " skips " << c.skipsResting);
        PaintTool fresh;
        fresh.walks = c.walks;
        fresh.skipsResting = c.skipsResting;
        CStrokePoint begin = Sample(10, 10);
        ASSERT_EQ(fresh.BeginStroke(canvas.Handle(), &rig.target, &begin), kResultOK);
        for (int32_t i = 0; i < 2; ++i) {
            clock.AdvanceMs(20);
            CStrokePoint same = Sample(10, 10);
            ASSERT_EQ(fresh.AddLiveStrokePoint(canvas.Handle(), &rig.target, &same, 1), kResultOK);
        }
        EXPECT_EQ(fresh.m_Stroke.window.samples.GetCount(), c.windowAfter);
    }
}

// The stroke first runs from (10, 10) to (30, 10), a step of (20, 0). The U turn continues with
// (-18, 2), back against that direction, and is flagged. Going on by (20, 0), or by (0, 20) at
// exactly 90 degrees, is not, so the right angle row pins the edge of the rule.
TEST_F(RoadTest, ThreeSamplesTurningBackMarkTheThirdAsAReversal)
{
    struct Case {
        const char* name;
        CStrokePoint third;
        int32_t corner;
    };
    const Case cases[] = {
        { "U turn", Sample(12, 12, 1, 1), 1 },
        { "straight on", Sample(50, 10, 1, 1), 0 },
        { "a right angle on", Sample(30, 30, 1, 1), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintTool fresh;
        CStrokePoint begin = Sample(10, 10);
        ASSERT_EQ(fresh.BeginStroke(canvas.Handle(), &rig.target, &begin), kResultOK);
        // The break flag keeps the point from being averaged with the one before, so the angles
        // are those written in the table. Passing live as 0 lets the samples follow each other
        // without moving the clock.
        CStrokePoint second = Sample(30, 10, 1, 1);
        ASSERT_EQ(fresh.AddLiveStrokePoint(canvas.Handle(), &rig.target, &second, 0), kResultOK);
        CStrokePoint third = c.third;
        ASSERT_EQ(fresh.AddLiveStrokePoint(canvas.Handle(), &rig.target, &third, 0), kResultOK);
        // Must be fatal, since the next line reads index 2 of the window.
        ASSERT_EQ(fresh.m_Stroke.window.samples.GetCount(), 3);
        EXPECT_EQ(fresh.m_Stroke.window.samples[2].cornerFlag, c.corner);
    }
}

// Pressures 0.3, 0.8 and 0.5 go in, and all three stored points must read 0.8. The maximum
// therefore works both ways: it raises the 0.3 already stored and also the 0.5 that comes later.
// The start point kept for the dabs has to be raised with them.
TEST_F(RoadTest, UntilTheFirstStepEveryStoredPointCarriesTheHighestPressure)
{
    Begin(10, 10, 0.3f);
    ASSERT_EQ(Move(Sample(20, 10, 0.8f, 1)), 0);
    ASSERT_EQ(Move(Sample(30, 10, 0.5f, 1)), 0);
    // The rule holds only before the first rendered step, so the test first proves that three
    // samples have not produced one.
    ASSERT_EQ(tool.m_nStepCount, 0);
    ASSERT_EQ(tool.m_Stroke.window.samples.GetCount(), 3);
    for (const CStrokePoint& point : tool.m_Stroke.window.samples)
        EXPECT_EQ(point.pressure, 0.8f);
    EXPECT_EQ(tool.m_Stroke.dabs.prev.pressure, 0.8f);
    // Once a step has rendered, later points keep their own pressure.
    for (int32_t i = 4; tool.m_nStepCount == 0 && i < 20; ++i)
        ASSERT_EQ(Move(Sample(10.0f * static_cast<float>(i), 10, 0.8f, 1)), 0);
    // The loop above also stops at its limit of 20; this tells that apart from a step having been
    // rendered, without which the next check would test the wrong rule.
    ASSERT_GT(tool.m_nStepCount, 0);
    ASSERT_EQ(Move(Sample(300, 10, 0.2f, 1)), 0);
    EXPECT_EQ(tool.m_Stroke.window.samples[tool.m_Stroke.window.samples.GetCount() - 1].pressure, 0.2f);
}

// The calls pass 0 ms and live 0, so only the rendering steps move the clock. The points run along
// rows of 12, x from 0 to 55, then jump back to x = 0 one pixel lower, which keeps all 119 of them
// on the canvas.
TEST_F(RoadTest, NoMoreThanFortySamplesWaitWhileRenderingLagsBehind)
{
    // Each step takes 40 ms, so every call renders one or two steps of a dense stroke and the
    // backlog grows until the window is full.
    tool.clock = &clock;
    tool.msPerStep = 40;
    tool.spacing = 0.5f;
    Begin(0, 10);
    int32_t most = 0;
    for (int32_t i = 1; i < 120; ++i) {
        ASSERT_EQ(Move(Sample(5.0f * static_cast<float>(i % 12), 10.0f + static_cast<float>(i / 12), 1, 1), 0, 0), 0);
        most = std::max(most, tool.m_Stroke.window.samples.GetCount());
    }
    // Equality checks both sides: the backlog really reaches the limit, and no call leaves more
    // than 40 samples behind.
    EXPECT_EQ(most, 40);
}

// The finger goes down at pressure 0.6 and lifts at 0.4 on the same spot. Because no movement was
// stored, the idle finish paints a single dab of kind 4 in place of the usual first and last dabs,
// also for a tool that skips resting dabs. Each case has its own layer, so the painted cells are
// counted from an empty map.
TEST_F(RoadTest, ATapPaintsOneTapDab)
{
    struct Case {
        const char* name;
        int32_t skipsResting;
    };
    for (const Case& c : { Case { "plain tool", 0 }, Case { "skips resting dabs", 1 } }) {
        SCOPED_TRACE(c.name);
        StrokeLayer layer(64, 32);
        PaintTool fresh;
        fresh.skipsResting = c.skipsResting;
        CStrokePoint down = Sample(20, 16, 0.6f);
        ASSERT_EQ(fresh.BeginStroke(canvas.Handle(), &layer.target, &down), kResultOK);
        // The canvas adds the first point right after the begin.
        ASSERT_EQ(fresh.AddLiveStrokePoint(canvas.Handle(), &layer.target, &down, 1), kResultOK);
        CStrokePoint up = Sample(20, 16, 0.4f);
        ASSERT_EQ(fresh.EndStroke(canvas.Handle(), &layer.target, &up), kResultOK);
        EXPECT_TRUE(fresh.dabs.empty()); // nothing until the idle finish
        // The two idle calls are written out because FinishIdle works on the fixture's tool, not
        // on this local one.
        ASSERT_EQ(fresh.ProcessFinalSample(canvas.Handle(), &layer.target, fresh.GetLatestSample()), kResultOK);
        ASSERT_EQ(fresh.FinishStroke(canvas.Handle(), &layer.target), kResultOK);
        ASSERT_EQ(fresh.Kinds(), std::vector<int32_t> { 4 });
        EXPECT_EQ(fresh.dabs[0].pressure, 0.6f); // the stroke's highest pressure
        EXPECT_EQ(fresh.GetUsageAmount(), 500);
        // A square of the tap size (10) centred on the finger.
        int32_t painted = 0;
        for (const PaintCell& cell : layer.Cells())
            painted += cell.IsEmpty() ? 0 : 1;
        // The bounds are 9 x 9 = 81 and 11 x 11 = 121, leaving one cell of rounding either way
        // around the 10 x 10 square.
        EXPECT_GE(painted, 81);
        EXPECT_LE(painted, 121);
        // A map row is 64 cells plus a newline, 65 characters, so row 16, column 20 is at 16 x 65
        // + 20 = 1060.
        EXPECT_EQ(layer.Map().substr(16 * 65 + 20, 1), "1");
    }
}

// Refusal is reported to the user by a message and not by the result code: both calls return
// kResultOK. A caller has to look at the tool's canvas, which stays null, to learn that no stroke
// began.
TEST_F(RoadTest, ALockedLayerIsRefusedAndNothingChanges)
{
    RecordingTarget ui;
    ui.onMessage = [](uint32_t, PXMsgWord, int32_t) {};
    TargetsScope targets(&ui, nullptr);
    for (int32_t lock = 0; lock < 2; ++lock) {
        SCOPED_TRACE(lock == 0 ? "paint lock" : "lock all");
        // The recording target serves both rounds, and each round leaves two messages in it, so
        // the exact list expected after the begin needs a fresh start.
        ui.messages.clear();
        StrokeLayer layer(64, 32);
        if (lock == 0)
            layer.layer.SetPaintLocked(1);
        else
            layer.layer.SetLockAll(1);
        PaintTool fresh;
        CStrokePoint down = Sample(20, 16);
        EXPECT_EQ(fresh.BeginStroke(canvas.Handle(), &layer.target, &down), kResultOK);
        EXPECT_EQ(ui.Ids(), std::vector<uint32_t> { ResourceIds::kMsgLayerLockedNotice });
        EXPECT_EQ(fresh.GetCanvas(), nullptr);
        EXPECT_EQ(fresh.m_Stroke.window.samples.GetCount(), 0);
        CStrokePoint recorded = Sample(30, 16);
        EXPECT_EQ(fresh.ContinueRecordedStroke(canvas.Handle(), &layer.target, &recorded, 1), kResultOK);
        // Continuing a recorded stroke checks the lock for itself and sends a second notice,
        // rather than relying on the refused begin.
        EXPECT_EQ(ui.Ids().size(), 2u);
        EXPECT_EQ(layer.Map().find_first_not_of(".\n"), std::string::npos);
    }
}

// On the painting canvas EndStroke leaves dabs and counter untouched and only raises the deferred
// flag; the last dab, the count and the emptied window come with the idle finish. On a proxy the
// same call does all of it at once, so no later idle call is needed and the canvas is already
// released when it returns.
TEST_F(RoadTest, TheEndWaitsForTheIdleFinishOnThePaintingCanvasButNotOnAProxy)
{
    Begin(10, 10);
    for (int32_t i = 1; i < 8; ++i)
        ASSERT_EQ(Move(Sample(10.0f + 5.0f * static_cast<float>(i), 10)), 0);
    const size_t dabsBefore = tool.dabs.size();
    CStrokePoint up = Sample(45, 10);
    EXPECT_EQ(tool.EndStroke(canvas.Handle(), &rig.target, &up), kResultOK);
    EXPECT_EQ(tool.HasDeferredEnd(), 1);
    EXPECT_EQ(tool.dabs.size(), dabsBefore);
    EXPECT_EQ(tool.GetStrokeCounter(), 0);
    ASSERT_EQ(FinishIdle(), 0);
    EXPECT_EQ(tool.HasDeferredEnd(), 0);
    EXPECT_EQ(tool.Kinds().back(), 1);
    EXPECT_EQ(tool.GetStrokeCounter(), 1);
    EXPECT_EQ(tool.m_Stroke.window.samples.GetCount(), 0);

    canvas.proxy = true;
    Begin(10, 20);
    ASSERT_EQ(Move(Sample(30, 20)), 0);
    CStrokePoint proxyUp = Sample(30, 20);
    EXPECT_EQ(tool.EndStroke(canvas.Handle(), &rig.target, &proxyUp), kResultOK);
    EXPECT_EQ(tool.HasDeferredEnd(), 0);
    // The same tool painted both strokes, so the proxy stroke brings the counter from 1 to 2.
    EXPECT_EQ(tool.GetStrokeCounter(), 2);
    EXPECT_EQ(tool.GetCanvas(), nullptr);
}

// The second begin comes while the first end is still pending and no idle call has run. If the
// begin did not finish it, the first stroke would lose its last dab and its count, and its samples
// would mix with the new ones.
TEST_F(RoadTest, ANewStrokeFinishesAPendingEndFirst)
{
    Begin(10, 10);
    for (int32_t i = 1; i < 8; ++i)
        ASSERT_EQ(Move(Sample(10.0f + 5.0f * static_cast<float>(i), 10)), 0);
    CStrokePoint up = Sample(45, 10);
    ASSERT_EQ(tool.EndStroke(canvas.Handle(), &rig.target, &up), kResultOK);
    const size_t dabsBefore = tool.dabs.size();
    Begin(10, 25);
    // The first stroke's end dab was rendered and the stroke counted before the new one began.
    ASSERT_GT(tool.dabs.size(), dabsBefore);
    // The newest dab being an end dab also shows that the begin itself paints nothing; the new
    // stroke has only its one sample in the window.
    EXPECT_EQ(tool.dabs.back().kind, 1);
    EXPECT_EQ(tool.GetStrokeCounter(), 1);
    EXPECT_EQ(tool.HasDeferredEnd(), 0);
    EXPECT_EQ(tool.m_Stroke.window.samples.GetCount(), 1);
}

// INT32_MAX + 1 would overflow a signed integer, which C++ leaves undefined, so the wrap has to be
// a deliberate step to 0. The seed must take the same value as the counter, also at the wrap.
// FinishStroke counts here without any begin, which lets each row test the counter alone.
TEST_F(RoadTest, TheStrokeCounterWrapsToZeroAtItsLargestValue)
{
    struct Case {
        int32_t before;
        int32_t after;
    };
    const Case cases[] = { { 0, 1 }, { 41, 42 }, { INT32_MAX - 1, INT32_MAX }, { INT32_MAX, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(kResultOK, tool.SetStrokeCounter(c.before));
        EXPECT_EQ(tool.FinishStroke(canvas.Handle(), &rig.target), kResultOK);
        EXPECT_EQ(tool.GetStrokeCounter(), c.after);
        EXPECT_EQ(tool.GetStrokeSeed(), c.after);
    }
}

// The failure is set on the next dab by its index, which is the number of dabs already painted.
// The idle finish must then pass on code 5, clear the layer's transit coverage and leave the
// counter at 0, so that a half finished stroke is neither committed nor counted.
TEST_F(RoadTest, AFailingEndDiscardsTheStrokesCoverageAndReportsTheFailure)
{
    Begin(10, 10);
    for (int32_t i = 1; i < 8; ++i)
        ASSERT_EQ(Move(Sample(10.0f + 5.0f * static_cast<float>(i), 10)), 0);
    SetTransit(3, 3, 65535);
    // Proves there is coverage to discard; otherwise the later check that none is left would hold
    // trivially.
    ASSERT_TRUE(rig.layer.GetCellMap()->HasTransit());
    tool.failAtDab = static_cast<int32_t>(tool.dabs.size());
    CStrokePoint up = Sample(45, 10);
    ASSERT_EQ(tool.EndStroke(canvas.Handle(), &rig.target, &up), kResultOK);
    EXPECT_EQ(FinishIdle(), 5);
    EXPECT_FALSE(rig.layer.GetCellMap()->HasTransit());
    EXPECT_EQ(tool.GetStrokeCounter(), 0);
    // A failing live step is reported at once, the steps before it stay.
    tool.failAtDab = static_cast<int32_t>(tool.dabs.size());
    Begin(10, 20);
    int32_t result = 0;
    // The first moves may only fill the window and succeed, so the loop goes on until a step is
    // rendered and fails, with at most nine moves.
    for (int32_t i = 1; i < 10 && result == 0; ++i)
        result = Move(Sample(10.0f + 5.0f * static_cast<float>(i), 20));
    EXPECT_EQ(result, 5);
}

// The tool asks for both values by message and the target answers by writing through the pointer
// in the data word. Coverage of 65535 is planted at cell (2, 2), far from the finger at (60, 30),
// so what that cell holds afterwards comes from the commit and not from a dab.
TEST_F(RoadTest, TheCommitUsesTheCurrentColourAndTheMetallicValue)
{
    // metallic 0 -> metal 0, sheen 150; 1.0 -> metal 254, sheen 150 + (254 x 105 >> 8) = 254;
    // 0.5 -> k = 127, sheen 150 + 52 = 202.
    struct Case {
        float metallic;
        uint8_t metal;
        uint8_t sheen;
    };
    const Case cases[] = { { 0.0f, 0, 150 }, { 1.0f, 254, 254 }, { 0.5f, 127, 202 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metallic);
        RecordingTarget backbone;
        backbone.onMessage = [&c](uint32_t id, PXMsgWord data, int32_t) {
            if (id == ResourceIds::kMsgMetallicValue)
                *reinterpret_cast<float*>(data) = c.metallic;
            if (id == ResourceIds::kMsgForegroundColour) {
                float* colour = reinterpret_cast<float*>(data);
                colour[0] = 1.0f;
                colour[1] = 0.5f;
                colour[2] = 0.0f;
                colour[6] = 1.0f;
            }
        };
        TargetsScope targets(nullptr, &backbone);
        StrokeLayer layer(64, 32);
        PaintTool fresh;
        CStrokePoint down = Sample(60, 30);
        ASSERT_EQ(fresh.BeginStroke(canvas.Handle(), &layer.target, &down), kResultOK);
        CTransitTile* tile = layer.layer.GetCellMap()->GetTransitTile(0, 0);
        ASSERT_NE(tile, nullptr);
        {
            // The navigator lives in its own block so that it is gone before FinishStroke works on
            // the same tile.
            CImNav16 values(tile);
            values.PixelRow(2)[2] = 65535;
        }
        ASSERT_EQ(fresh.FinishStroke(canvas.Handle(), &layer.target), kResultOK);
        const PaintCell cell = layer.Cells()[2 * 64 + 2];
        // The components 1.0, 0.5 and 0.0 arrive as FF, 80 and 00 below a full top byte.
        EXPECT_EQ(cell.colour, 0xFFFF8000u);
        EXPECT_EQ(cell.metal, c.metal);
        // The lowest bit is left out of the expected sheen; 150, 202 and 254 are all even, so the
        // mask does not alter these rows.
        EXPECT_EQ(cell.Sheen(), c.sheen & 0xFEu);
        EXPECT_FALSE(layer.layer.GetCellMap()->HasTransit());
    }
}

// A marked cell is put into the current head before the begin and looked for after it. It survives
// only when the counter is not 0 and no reload is asked for. In all three rows the previous head
// must equal the current one after the begin, and the reload flag must be down so that the next
// stroke can keep its paint.
TEST_F(RoadTest, TheHeadCarriesItsPaintOverUnlessItIsTheFirstStrokeOrTheSettingsChanged)
{
    const CHeadRecord paint { 0xFF123456u, 77, 0, 0 };
    struct Case {
        const char* name;
        int32_t strokeCounter;
        bool settingsChanged;
        bool kept;
    };
    const Case cases[] = {
        { "first stroke", 0, false, false },
        { "later stroke", 3, false, true },
        { "settings changed", 3, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintTool fresh;
        EXPECT_EQ(kResultOK, fresh.SetStrokeCounter(c.strokeCounter));
        fresh.m_fReloadHead = c.settingsChanged ? 1 : 0;
        fresh.m_CurHead.m_aHeadCells[5] = paint;
        CStrokePoint down = Sample(10, 10);
        ASSERT_EQ(fresh.BeginStroke(canvas.Handle(), &rig.target, &down), kResultOK);
        EXPECT_EQ(fresh.m_CurHead.m_aHeadCells[5] == paint, c.kept);
        EXPECT_TRUE(std::equal(std::begin(fresh.m_PrevHead.m_aHeadCells), std::end(fresh.m_PrevHead.m_aHeadCells),
            std::begin(fresh.m_CurHead.m_aHeadCells)));
        EXPECT_EQ(fresh.m_fReloadHead, 0);
    }
}

// With 10 ms a step, the clock reads 10, 20, 30, 40, so the fourth step is the first to reach 31.
// For the longer limit 60 itself is not past it, so the seventh step, at 70, is the last. The
// moves pass live as 0 and never advance the clock, leaving the steps as the only thing that uses
// up time.
TEST_F(RoadTest, ALiveCallRendersFor31MillisecondsOr60WithABacklog)
{
    // Each step takes 10 ms: a call stops after the step that reaches 31 ms (4 steps) while at most
    // five samples wait, and after the one that passes 60 ms (7 steps) once more wait; a proxy canvas
    // has only the second rule.
    for (bool proxy : { false, true }) {
        SCOPED_TRACE(proxy ? "proxy" : "painting canvas");
        canvas.proxy = proxy;
        PaintTool fresh;
        fresh.clock = &clock;
        fresh.msPerStep = 10;
        fresh.spacing = 0.5f;
        CStrokePoint down = Sample(0, 10);
        ASSERT_EQ(fresh.BeginStroke(canvas.Handle(), &rig.target, &down), kResultOK);
        std::vector<size_t> perCall;
        for (int32_t i = 1; i < 12; ++i) {
            const size_t before = fresh.dabs.size();
            CStrokePoint sample = Sample(10.0f * static_cast<float>(i), 10, 1, 1);
            ASSERT_EQ(fresh.AddLiveStrokePoint(canvas.Handle(), &rig.target, &sample, 0), kResultOK);
            // Keeps the dabs added by this call alone, since the time limits apply to a single
            // call and not to the stroke.
            perCall.push_back(fresh.dabs.size() - before);
        }
        // Calls 1 and 2 wait for the fourth sample; then the window grows by one sample a call.
        EXPECT_EQ(perCall[0], 0u);
        EXPECT_EQ(perCall[1], 0u);
        if (!proxy) {
            EXPECT_EQ(perCall[2], 4u);
            EXPECT_EQ(perCall[3], 4u);
            // By the last of the 11 calls more than five samples are waiting, so the limit has
            // changed from four steps to seven.
            EXPECT_EQ(perCall.back(), 7u);
        } else {
            // Without the 31 ms rule every call renders all it can, so no backlog ever builds.
            EXPECT_GT(perCall[2], 7u);
            EXPECT_GT(perCall.back(), 7u);
        }
    }
    canvas.proxy = false;
}
