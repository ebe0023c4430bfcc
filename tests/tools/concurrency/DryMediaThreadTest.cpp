// The dry media's golden strokes painted with their dabs split into bands on the thread pool: 1 and 8
// workers lay exactly the golden cells of the serial path (the pastel's and chalk's scattered sheen and
// metal come from a per-cell hash, not from the order in which workers reach the cells).

#include "../DryMediaTestSupport.h"

#include <gtest/gtest.h>

using namespace drytest;

namespace {

using DryMediaThreads = stroketest::ThreadSettingsTest;

} // namespace

TEST_F(DryMediaThreads, OneAndEightWorkersPaintTheGoldenCells)
{
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    for (const DryCase& c : kDryCases) {
        for (int32_t workers : { 1, 8 }) {
            SCOPED_TRACE(::testing::Message() << c.map << " on " << workers << " workers");
            g_nWorkerCount = workers;
            const std::vector<PaintCell> cells = PaintDryGolden(c.tool);
            ASSERT_EQ(cells.size(), 40u * 28u);
            EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(cells, 40), c.map));
        }
    }
}

TEST_F(DryMediaThreads, ScatteredMarksAreTheSameOnEveryWorkerCount)
{
    // The pastel without pick-up scatters its sheen and metal per cell: 1 and 8 workers agree.
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    std::vector<PaintCell> cells[2];
    for (int32_t i = 0; i < 2; ++i) {
        g_nWorkerCount = i == 0 ? 1 : 8;
        CCrayonNew pastel;
        SetUpDryTool(DryTool::Pastel, pastel);
        pastel.SetNoPickUp(1);
        cells[i] = PaintDryGolden(DryTool::Pastel, &pastel);
        ASSERT_EQ(cells[i].size(), 40u * 28u);
    }
    EXPECT_TRUE(cells[0] == cells[1]);
}
