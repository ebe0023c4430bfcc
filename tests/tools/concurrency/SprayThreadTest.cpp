// The sprayers' golden strokes with the airbrush's continuous spray split into bands on the thread pool:
// 1 and 8 workers lay exactly the golden cells of the serial path (droplets and flakes come from a hash
// of the stroke seed, the step and their index, never from the order in which workers finish).

#include "../SprayTestSupport.h"

#include <gtest/gtest.h>

using namespace spraytest;

namespace {

using SprayThreads = stroketest::ThreadSettingsTest;

} // namespace

TEST_F(SprayThreads, OneAndEightWorkersPaintTheGoldenCells)
{
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    for (const SprayGolden& c : kSprayGoldens) {
        for (int32_t workers : { 1, 8 }) {
            SCOPED_TRACE(::testing::Message() << c.map << " on " << workers << " workers");
            g_nWorkerCount = workers;
            const std::vector<PaintCell> cells = PaintSprayGolden(c.kind);
            ASSERT_EQ(cells.size(), static_cast<size_t>(kWidth * kHeight));
            EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(cells, kWidth), c.map));
        }
    }
}
