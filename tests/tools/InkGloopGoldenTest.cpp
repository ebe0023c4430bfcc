// Golden strokes of the ink pen (round and square nibs, with and without smoothing and taper) and of
// the gloop pen (its crossing stroke piling onto the curve, over striped paper): the brushes' scripted
// curve and crossing stroke give the golden maps cell for cell, twice in a row. The thread test paints
// them again on 1 and 8 workers.

#include "InkGloopTestSupport.h"

#include <gtest/gtest.h>

using namespace inktest;

namespace {

using InkGloopGolden = brushtest::OneThreadTest;

} // namespace

TEST_F(InkGloopGolden, StrokesPaintTheGoldenCellsTwice)
{
    for (const InkCase& c : kInkCases) {
        SCOPED_TRACE(c.map);
        const std::vector<PaintCell> first = PaintInkGolden(c.tool);
        ASSERT_EQ(first.size(), 40u * 28u);
        EXPECT_GE(brushtest::Sum(first).painted, 40);
        EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(first, 40), c.map));
        const std::vector<PaintCell> second = PaintInkGolden(c.tool);
        EXPECT_TRUE(first == second);
    }
}
