// The ink pen's and the gloop pen's golden strokes with their stamps, dabs and grain scans split into
// bands on the thread pool: 1 and 8 workers lay exactly the golden cells of the serial path.

#include "../InkGloopTestSupport.h"

#include <gtest/gtest.h>

using namespace inktest;

namespace {

using InkGloopThreads = stroketest::ThreadSettingsTest;

} // namespace

TEST_F(InkGloopThreads, OneAndEightWorkersPaintTheGoldenCells)
{
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    for (const InkCase& c : kInkCases) {
        for (int32_t workers : { 1, 8 }) {
            SCOPED_TRACE(::testing::Message() << c.map << " on " << workers << " workers");
            g_nWorkerCount = workers;
            const std::vector<PaintCell> cells = PaintInkGolden(c.tool);
            ASSERT_EQ(cells.size(), 40u * 28u);
            EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(cells, 40), c.map));
        }
    }
}
