// The palette knife's and the eraser's golden strokes painted with their rows split into bands on the
// thread pool: 1 worker (every step inline) and 8 workers (smear, blur and large-blob steps in bands)
// lay exactly the golden cells.

#include "../KnifeTestSupport.h"

#include <gtest/gtest.h>

using namespace knifetest;

namespace {

using KnifeGoldenThreads = stroketest::ThreadSettingsTest;

} // namespace

TEST_F(KnifeGoldenThreads, OneAndEightWorkersPaintTheGoldenCells)
{
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    for (const GoldenCase& c : GoldenCases()) {
        for (int32_t workers : { 1, 8 }) {
            SCOPED_TRACE(::testing::Message() << c.map << " on " << workers << " workers");
            g_nWorkerCount = workers;
            const std::vector<PaintCell> cells = PaintGolden(c);
            ASSERT_EQ(cells.size(), static_cast<size_t>(kWidth * kHeight));
            EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(cells, kWidth), c.map));
        }
    }
}
