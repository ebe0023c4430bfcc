// The paint tube's and the watercolour's golden strokes painted with their passes split into jobs on
// the thread pool: 1 and 8 workers lay exactly the golden cells of the serial path. The watercolour's
// large dab (wider than 58 cells, held scaled down in the buffers) is among them: its pick-up bands
// would otherwise reach the same pigment cells from two workers.

#include "../WetMediaTestSupport.h"

#include <gtest/gtest.h>

using namespace wettest;

namespace {

using WetMediaThreads = stroketest::ThreadSettingsTest;

} // namespace

TEST_F(WetMediaThreads, OneAndEightWorkersPaintTheGoldenCells)
{
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    for (const WetGolden& c : kWetCases) {
        for (int32_t workers : { 1, 8 }) {
            SCOPED_TRACE(::testing::Message() << c.map << " on " << workers << " workers");
            g_nWorkerCount = workers;
            const std::vector<PaintCell> cells = PaintWetGolden(c.kind);
            ASSERT_EQ(cells.size(), 40u * 28u);
            EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(cells, 40), c.map));
        }
    }
}
