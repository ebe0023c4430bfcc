// The brushes' golden strokes painted with their dabs split into bands on the thread pool: 1 and 8
// workers lay exactly the golden cells that the serial path lays.

#include "../OilBrushTestSupport.h"

#include <gtest/gtest.h>

using namespace brushtest;

namespace {

using BrushGoldenThreads = stroketest::ThreadSettingsTest;

} // namespace

TEST_F(BrushGoldenThreads, OneAndEightWorkersPaintTheGoldenCells)
{
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    struct Case {
        GoldenTool tool;
        const char* map;
    };
    for (const Case& c : { Case { GoldenTool::Oil, "oil_golden" }, Case { GoldenTool::Roller, "roller_golden" } }) {
        for (int32_t workers : { 1, 8 }) {
            SCOPED_TRACE(::testing::Message() << c.map << " on " << workers << " workers");
            g_nWorkerCount = workers;
            const std::vector<PaintCell> cells = PaintGoldenStrokes(c.tool);
            ASSERT_EQ(cells.size(), 40u * 28u);
            EXPECT_TRUE(MatchesGoldenMap(CellMap(cells, 40), c.map));
        }
    }
}
