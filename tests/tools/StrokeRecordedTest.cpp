// Recorded strokes: samples taken into the window outside the live path, the filter of close samples,
// the raw corners, the window's cap, and a recorded stroke replayed from the same stroke counter
// painting the same cells every time.

#include "StrokeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <foundation/ResultCode.h>

using namespace stroketest;

namespace {

class RecordedTest : public ::testing::Test {
protected:
    void SetUp() override { g_fThreading = 0; }
    void TearDown() override { g_fThreading = 1; }

    // The recorded wave replayed on a fresh layer by a fresh tool at the given stroke counter; ends
    // through EndStroke and the idle finish, or through FinishRecordedStroke.
    std::vector<PaintCell> Replay(int32_t strokeCounter, bool finishRecorded)
    {
        const std::vector<CStrokePoint> samples = LoadRecordedStroke("wave");
        EXPECT_EQ(samples.size(), 40u);
        if (samples.empty())
            return {};
        StrokeLayer layer(96, 64);
        PaintTool tool;
        EXPECT_EQ(kResultOK, tool.SetStrokeCounter(strokeCounter));
        CStrokePoint first = samples.front();
        EXPECT_EQ(tool.BeginStroke(canvas.Handle(), &layer.target, &first), kResultOK);
        for (size_t i = 1; i < samples.size(); ++i) {
            clock.AdvanceMs(16);
            CStrokePoint sample = samples[i];
            EXPECT_EQ(tool.ContinueRecordedStroke(canvas.Handle(), &layer.target, &sample, 1), kResultOK);
        }
        if (finishRecorded) {
            EXPECT_EQ(tool.FinishRecordedStroke(canvas.Handle(), &layer.target, samples.back()), kResultOK);
        } else {
            CStrokePoint last = samples.back();
            EXPECT_EQ(tool.EndStroke(canvas.Handle(), &layer.target, &last), kResultOK);
            EXPECT_EQ(tool.ProcessFinalSample(canvas.Handle(), &layer.target, tool.GetLatestSample()), kResultOK);
            EXPECT_EQ(tool.FinishStroke(canvas.Handle(), &layer.target), kResultOK);
        }
        return layer.Cells();
    }

    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    StrokeCanvas canvas { 96, 64 };
};

} // namespace

TEST_F(RecordedTest, AReplayFromTheSameCounterPaintsTheSameCellsTwice)
{
    for (bool finishRecorded : { false, true }) {
        SCOPED_TRACE(finishRecorded ? "finished as recorded" : "ended as a live stroke");
        const std::vector<PaintCell> first = Replay(7, finishRecorded);
        const std::vector<PaintCell> second = Replay(7, finishRecorded);
        const auto painted = std::count_if(first.begin(), first.end(), [](const PaintCell& c) { return c.HasPaint(); });
        EXPECT_GT(painted, 500);
        EXPECT_TRUE(first == second);
    }
}

TEST_F(RecordedTest, CloseSamplesAreFilteredUnlessTheToolWalksTheCurveAndRests)
{
    struct Case {
        const char* name;
        int32_t walks;
        int32_t skipsResting;
        int32_t filter;
        int32_t windowAfter;
    };
    const Case cases[] = {
        { "a plain tool drops it", 0, 0, 1, 1 },
        { "a walking tool that rests keeps it", 1, 0, 1, 2 },
        { "a walking tool without resting dabs drops it", 1, 1, 1, 1 },
        { "without the filter it is kept", 0, 0, 0, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeLayer layer(96, 64);
        PaintTool tool;
        tool.walks = c.walks;
        tool.skipsResting = c.skipsResting;
        CStrokePoint first = Sample(20, 20);
        ASSERT_EQ(tool.BeginStroke(canvas.Handle(), &layer.target, &first), kResultOK);
        CStrokePoint close = Sample(20.6f, 20.6f);
        ASSERT_EQ(tool.ContinueRecordedStroke(canvas.Handle(), &layer.target, &close, c.filter), kResultOK);
        EXPECT_EQ(tool.m_Stroke.window.samples.GetCount(), c.windowAfter);
    }
}

// A stroke that rests, played with its samples' own times: its resting dabs follow those times, never
// the clock of the machine that renders them (a render that takes 3 ms a dab, within the playback's
// time budget, lays the same dabs as one that takes none), and samples given at one and the same time
// lay no resting dab between them.
TEST_F(RecordedTest, RestingDabsFollowTheSamplesTimesNotTheRenderingClock)
{
    const auto play = [&](uint64_t msPerStep, uint32_t sampleStepMs, int32_t* steps) {
        StrokeLayer layer(96, 64);
        PaintTool tool;
        tool.walks = 1;
        tool.clock = &clock;
        tool.msPerStep = msPerStep;
        std::vector<CStrokePoint> samples = { Sample(10, 30), Sample(20, 30), Sample(30, 30) };
        samples.insert(samples.end(), 12, Sample(30, 30)); // the finger rests
        samples.push_back(Sample(40, 30));
        samples.push_back(Sample(50, 30));
        uint32_t at = 5000;
        tool.SetPlayedTime(at);
        CStrokePoint first = samples.front();
        EXPECT_EQ(tool.BeginStroke(canvas.Handle(), &layer.target, &first), kResultOK);
        for (size_t i = 1; i + 1 < samples.size(); ++i) {
            tool.SetPlayedTime(at += sampleStepMs);
            CStrokePoint sample = samples[i];
            EXPECT_EQ(tool.ContinueRecordedStroke(canvas.Handle(), &layer.target, &sample, 0), kResultOK);
        }
        tool.SetPlayedTime(at += sampleStepMs);
        CStrokePoint last = samples.back();
        EXPECT_EQ(tool.EndStroke(canvas.Handle(), &layer.target, &last), kResultOK);
        EXPECT_EQ(tool.ProcessFinalSample(canvas.Handle(), &layer.target, tool.GetLatestSample()), kResultOK);
        EXPECT_EQ(tool.FinishStroke(canvas.Handle(), &layer.target), kResultOK);
        *steps = tool.IsStrokeActive();
        return layer.Cells();
    };
    int32_t quick = 0, slow = 0, timeless = 0;
    const std::vector<PaintCell> quickCells = play(0, 40, &quick);
    const std::vector<PaintCell> slowCells = play(3, 40, &slow);
    (void)play(0, 0, &timeless);
    EXPECT_EQ(quick, slow);
    EXPECT_TRUE(quickCells == slowCells);
    EXPECT_GE(quick, timeless + 12) << "each resting sample 40 ms after the last lays a dab";
}

TEST_F(RecordedTest, AZigZagMarksEverySampleAfterATurnAndAnArcNone)
{
    struct Case {
        const char* name;
        std::vector<CStrokePoint> samples;
        std::vector<int32_t> corners;
    };
    const Case cases[] = {
        { "zig-zag", { Sample(0, 0), Sample(10, 0), Sample(2, 3), Sample(12, 3), Sample(4, 6) }, { 0, 0, 1, 1, 1 } },
        { "arc", { Sample(0, 0), Sample(10, 1), Sample(19, 4), Sample(27, 9), Sample(33, 16) }, { 0, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeLayer layer(96, 64);
        PaintTool tool;
        CStrokePoint first = c.samples.front();
        ASSERT_EQ(tool.BeginStroke(canvas.Handle(), &layer.target, &first), kResultOK);
        for (size_t i = 1; i < c.samples.size(); ++i)
            ASSERT_EQ(tool.AppendSample(canvas.Handle(), &layer.target, c.samples[i]), kResultOK);
        std::vector<int32_t> corners;
        for (const CStrokePoint& point : tool.m_Stroke.window.samples)
            corners.push_back(point.cornerFlag);
        EXPECT_EQ(corners, c.corners);
        EXPECT_EQ(tool.m_Stroke.window.sampleCount, static_cast<int32_t>(c.samples.size()) - 1);
    }
}

TEST_F(RecordedTest, FilteredSamplesStopAtFortyWaiting)
{
    // Each dab takes 40 ms against a 30 ms budget: one dab per call, so a dense stroke's samples pile up.
    StrokeLayer layer(96, 64);
    PaintTool tool;
    tool.clock = &clock;
    tool.msPerStep = 40;
    tool.spacing = 0.5f;
    CStrokePoint first = Sample(0, 10);
    ASSERT_EQ(tool.BeginStroke(canvas.Handle(), &layer.target, &first), kResultOK);
    int32_t most = 0;
    for (int32_t i = 1; i < 100; ++i) {
        CStrokePoint sample = Sample(5.0f * static_cast<float>(i % 16), 10.0f + static_cast<float>(i / 16));
        ASSERT_EQ(tool.ContinueRecordedStroke(canvas.Handle(), &layer.target, &sample, 1), kResultOK);
        most = std::max(most, tool.m_Stroke.window.samples.GetCount());
    }
    EXPECT_EQ(most, 40);
}

TEST_F(RecordedTest, AppendingToALockedLayerDoesNothing)
{
    StrokeLayer layer(96, 64);
    PaintTool tool;
    CStrokePoint first = Sample(0, 10);
    ASSERT_EQ(tool.BeginStroke(canvas.Handle(), &layer.target, &first), kResultOK);
    layer.layer.SetPaintLocked(1);
    EXPECT_EQ(tool.AppendSample(canvas.Handle(), &layer.target, Sample(20, 10)), kResultOK);
    EXPECT_EQ(tool.m_Stroke.window.samples.GetCount(), 1);
    EXPECT_EQ(tool.m_Stroke.window.sampleCount, 0);
}
