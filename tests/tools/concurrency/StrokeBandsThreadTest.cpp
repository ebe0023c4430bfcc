// Dabs rendered in bands of rows on the thread pool paint exactly the cells of the serial path, for
// every worker count, with the grain range measured in parallel as well.

#include "../StrokeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace stroketest;

namespace {

class StrokeBandsThreadTest : public ThreadSettingsTest {
protected:
    struct Result {
        std::vector<PaintCell> cells;
        std::vector<int32_t> kinds;
        std::vector<vCRect> undo;
        int32_t grainMin;
        int32_t grainMax;
    };

    // A wavy stroke with a big head over a grain of stripes, through the whole road.
    static Result Paint()
    {
        ManualClock clock(1000);
        ClockScope clockScope(&clock);
        StrokeCanvas canvas(160, 120);
        StrokeLayer layer(160, 120, 0, 200);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                layer.grain->PixelRow(y)[x] = static_cast<uint8_t>(40 * x + 17 * y);
        layer.target.grainStep = 20000;
        PaintTool tool;
        tool.maxSize = 120.0f;
        tool.SetSize(0.4f);
        std::vector<CStrokePoint> samples;
        for (int32_t i = 0; i < 24; ++i) {
            const float t = static_cast<float>(i);
            samples.push_back(Sample(10 + 6 * t, 60 + 30 * std::sin(t * 0.5f), 0.5f + 0.02f * t));
        }
        EXPECT_EQ(PaintStroke(tool, canvas, &layer.target, clock, samples), 0);
        return { layer.Cells(), tool.Kinds(), canvas.undoRects, tool.m_CurHead.grainMin, tool.m_CurHead.grainMax };
    }
};

} // namespace

TEST_F(StrokeBandsThreadTest, EveryWorkerCountPaintsTheSerialCells)
{
    g_fThreading = 0;
    g_nWorkerCount = 1;
    const Result serial = Paint();
    int32_t painted = 0;
    for (const PaintCell& cell : serial.cells)
        painted += cell.IsEmpty() ? 0 : 1;
    ASSERT_GT(painted, 2000);
    ASSERT_GT(serial.kinds.size(), 10u);

    CThreadPool pool(20);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    for (int32_t workers : { 1, 2, 3, 4, 8 }) {
        SCOPED_TRACE(::testing::Message() << workers << " workers");
        g_nWorkerCount = workers;
        const Result threaded = Paint();
        EXPECT_TRUE(threaded.cells == serial.cells);
        EXPECT_EQ(threaded.kinds, serial.kinds);
        EXPECT_EQ(threaded.undo.size(), serial.undo.size());
        EXPECT_EQ(threaded.grainMin, serial.grainMin);
        EXPECT_EQ(threaded.grainMax, serial.grainMax);
    }
}
