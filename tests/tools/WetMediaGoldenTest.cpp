// Golden strokes of the paint tube and the watercolour: the scripted strokes of WetMediaTestSupport.h
// paint, cell for cell, the golden maps this code made (reviewed against the double-precision
// reference of the tube's bead, TubeReferenceTest), twice in a row. The thread test paints them
// again on 1 and 8 workers.

#include "WetMediaTestSupport.h"

#include <gtest/gtest.h>

using namespace wettest;

namespace {

using WetMediaGolden = brushtest::OneThreadTest;

} // namespace

TEST_F(WetMediaGolden, StrokesPaintTheGoldenCellsTwice)
{
    for (const WetGolden& c : kWetCases) {
        SCOPED_TRACE(c.map);
        const std::vector<PaintCell> first = PaintWetGolden(c.kind);
        ASSERT_EQ(first.size(), 40u * 28u);
        EXPECT_GE(brushtest::Sum(first).painted, 60);
        EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(first, 40), c.map));
        const std::vector<PaintCell> second = PaintWetGolden(c.kind);
        EXPECT_TRUE(first == second);
    }
}
