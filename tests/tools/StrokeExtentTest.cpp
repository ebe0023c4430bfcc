// Whole strokes, headless through the touch pipeline on the manual clock: a finger dragged across the
// screen at mouse pace (a sample every 8 ms) paints the real oil brush from the press point to the last
// sample, quick or slow, short or long, lifted at once or after resting; the strokes' start (the
// samples before the stroke was accepted) and their end (the samples up to the release) are not lost.

#include "OilTouchCanvasTestSupport.h"

#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kWidth = 760;
constexpr int32_t kHeight = 120;
constexpr int32_t kOriginX = 100;
constexpr int32_t kOriginY = 150;
constexpr int32_t kRow = 60;
constexpr int32_t kStartX = 60;
constexpr uint64_t kSampleMs = 8;

class StrokeExtent : public touchtest::OilTouchCanvasTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(ShowOilCanvas(kWidth, kHeight, kOriginX, kOriginY)); }

    // The window's idle work for this long, a heartbeat every 16 ms.
    void Rest(uint64_t ms)
    {
        for (uint64_t t = 0; t < ms; t += 16) {
            Advance(16);
            ASSERT_EQ(rig.Window()->Idle(), kResultOK);
        }
    }

    // The painted cells' extent: columns and rows of every cell with paint.
    struct Extent {
        int32_t left { INT32_MAX }, right { -1 }, top { INT32_MAX }, bottom { -1 };
    };
    Extent Painted()
    {
        Extent extent;
        ForEachPaintedCell(kWidth, kHeight, [&extent](int32_t x, int32_t y, const PaintCell&) {
            extent.left = std::min(extent.left, x);
            extent.right = std::max(extent.right, x);
            extent.top = std::min(extent.top, y);
            extent.bottom = std::max(extent.bottom, y);
        });
        return extent;
    }

    // The rightmost column of the composite on the stroke's row that differs from the paper.
    int32_t ShownRight()
    {
        const std::vector<uint32_t> pixels = canvastest::Pixels(canvas.GetCompositeImage());
        const uint32_t paper = pixels[static_cast<size_t>(5 * kWidth + kWidth - 1)];
        for (int32_t x = kWidth - 1; x >= 0; --x)
            if (pixels[static_cast<size_t>(kRow * kWidth + x)] != paper)
                return x;
        return -1;
    }
};

} // namespace

TEST_F(StrokeExtent, AStrokePaintsFromThePressPointToTheLastSampleAtAnyPace)
{
    struct Case {
        float speed; // px/s
        float length; // px
        uint64_t restMs; // still before the lift
        uint64_t sampleMs { kSampleMs }; // between samples
    };
    const Case cases[] = {
        { 500, 100, 0 },
        { 500, 100, 400 },
        { 500, 600, 0 },
        { 1000, 300, 0 },
        { 1900, 400, 0 },
        { 2500, 400, 0 },
        { 2500, 400, 300 },
        { 3750, 500, 0 },
        { 5000, 480, 0 },
        { 5000, 600, 0 },
        { 5000, 600, 400 },
        { 5000, 100, 0 },
        { 5000, 100, 400 },
        { 500, 200, 300, 16 },
        { 1000, 200, 300, 12 },
        { 2000, 300, 300, 10 },
        { 100, 30, 300, 16 },
        { 200, 60, 300, 8 },
        { 500, 30, 300, 8 },
        { 1000, 25, 300, 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.speed << " px/s, " << c.length << " px, rest " << c.restMs);
        layer->GetCellMap()->Clear();
        ASSERT_EQ(canvas.RecompositeLayerArea(layer), kResultOK);
        const float step = c.speed * static_cast<float>(c.sampleMs) / 1000.0f;
        const int32_t samples = static_cast<int32_t>(std::ceil(c.length / step));
        rig.display.Down(1, Screen(kStartX, kRow));
        float x = kStartX;
        for (int32_t i = 1; i <= samples; ++i) {
            Advance(c.sampleMs);
            x = kStartX + std::min(c.length, step * static_cast<float>(i));
            rig.display.Move(1, Screen(x, kRow));
        }
        ASSERT_NO_FATAL_FAILURE(Rest(c.restMs));
        // While the finger rests the screen already shows the stroke up to it.
        const int32_t shownWhileResting = ShownRight();
        rig.display.Up(1, Screen(x, kRow));
        ASSERT_NO_FATAL_FAILURE(FinishEnd(oil));
        ASSERT_EQ(oil.HasDeferredEnd(), 0);

        const Extent painted = Painted();
        ASSERT_GE(painted.right, 0) << "nothing painted";
        // The stroke's half width is the dab radius.
        const float radius = static_cast<float>(painted.bottom - painted.top + 1) * 0.5f;
        EXPECT_GT(radius, 2.0f);
        EXPECT_LE(static_cast<float>(painted.left), kStartX + radius);
        EXPECT_GE(static_cast<float>(painted.right), x - radius);
        EXPECT_GE(static_cast<float>(painted.left), kStartX - 2 * radius);
        EXPECT_LE(static_cast<float>(painted.right), x + 2 * radius);
        // A resting finger's stroke keeps the smoothing's lag of a few dab spacings (the end dab closes
        // it at the lift), but no sample it took is left waiting for the lift.
        if (c.restMs > 0) {
            EXPECT_GE(static_cast<float>(shownWhileResting), x - 2 * radius);
        }
    }
}

// A sample the acceptance rule holds back (it came sooner than 17 ms after the one the stroke took) is
// not left for the next regular heartbeat: the driver asks the application for one at the moment the
// rule lets it through, and that heartbeat takes it. A sample a move brought that the stroke took asks
// for nothing; the heartbeat that took one asks for the next at the rule's pace, as the stroke is still
// behind the finger.
TEST_F(StrokeExtent, AHeldBackSampleAsksForTheHeartbeatThatTakesIt)
{
    std::vector<double> asked;
    rig.app.SetIdleRequestHandler([&asked](double seconds) { asked.push_back(seconds); });
    rig.display.Down(1, Screen(kStartX, kRow));
    // Samples 20 ms apart: the stroke starts and takes every one.
    float x = kStartX;
    for (int32_t i = 0; i < 6; ++i) {
        Advance(20);
        x += 12;
        rig.display.Move(1, Screen(x, kRow));
        ASSERT_EQ(oil.SampleHeldBack(), 0);
    }
    EXPECT_TRUE(asked.empty());

    struct Case {
        uint64_t afterMs; // since the sample the stroke took
        double askedSeconds; // the heartbeat asked for: when the rule lets the sample through
    };
    for (const Case c : { Case { 8, 0.011 }, Case { 1, 0.018 }, Case { 17, 0.002 } }) {
        SCOPED_TRACE(c.afterMs);
        asked.clear();
        Advance(c.afterMs);
        x += 12;
        rig.display.Move(1, Screen(x, kRow));
        ASSERT_EQ(oil.SampleHeldBack(), 1);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_DOUBLE_EQ(asked[0], c.askedSeconds);
        // The heartbeat at that moment takes the sample.
        Advance(static_cast<uint64_t>(std::lround(c.askedSeconds * 1000)));
        ASSERT_EQ(rig.Window()->Idle(), kResultOK);
        EXPECT_EQ(oil.SampleHeldBack(), 0);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_DOUBLE_EQ(asked[1], 0.019);
    }
    rig.display.Up(1, Screen(x, kRow));
    ASSERT_NO_FATAL_FAILURE(FinishEnd(oil));
    rig.app.SetIdleRequestHandler(nullptr);
}

// A finger that stops with the stroke behind it (the smoothing's lag): the heartbeat that takes its
// sample again asks for the next one as soon as the acceptance rule lets it through, and so on until the
// stroke has reached the finger (within the pixel a take would still move it); then nothing more is
// asked for, so a resting finger runs nothing. Only
// the heartbeats asked for run here: a stroke left to the regular idle period would stay behind.
TEST_F(StrokeExtent, AStrokeClosesOnAStoppedFingerAtTheRulesPace)
{
    std::vector<double> asked;
    rig.app.SetIdleRequestHandler([&asked](double seconds) { asked.push_back(seconds); });
    rig.display.Down(1, Screen(kStartX, kRow));
    float x = kStartX;
    for (int32_t i = 0; i < 12; ++i) {
        Advance(20);
        x += 20;
        rig.display.Move(1, Screen(x, kRow));
    }
    ASSERT_EQ(oil.SampleHeldBack(), 0);
    ASSERT_EQ(oil.HasPendingPoint(), 1);
    ASSERT_TRUE(asked.empty());
    const int32_t behind = ShownRight();

    // The first regular heartbeat after the stop, then only those asked for.
    Advance(40);
    ASSERT_EQ(rig.Window()->Idle(), kResultOK);
    int32_t heartbeats = 1;
    while (!asked.empty() && heartbeats < 20) {
        const double wait = asked.back();
        asked.clear();
        EXPECT_DOUBLE_EQ(wait, 0.019) << "heartbeat " << heartbeats;
        Advance(static_cast<uint64_t>(std::lround(wait * 1000)));
        ASSERT_EQ(rig.Window()->Idle(), kResultOK);
        ++heartbeats;
    }
    EXPECT_EQ(oil.CanCloseOnLatest(), 0) << "the stroke stopped short of the finger";
    EXPECT_TRUE(asked.empty()) << "still asking after " << heartbeats << " heartbeats";
    EXPECT_LE(heartbeats, 8);
    EXPECT_GT(ShownRight(), behind + 20);
    // Resting on: the regular heartbeat takes nothing and asks for nothing.
    Advance(40);
    ASSERT_EQ(rig.Window()->Idle(), kResultOK);
    EXPECT_TRUE(asked.empty());

    rig.display.Up(1, Screen(x, kRow));
    ASSERT_NO_FATAL_FAILURE(FinishEnd(oil));
    rig.app.SetIdleRequestHandler(nullptr);
}
