// Golden strokes of the dry media: the textured pencil, the clean-line pencil with and without Line
// Smoothing, the pen with translucent and opaque ink, the pastel and the chalk paint the brushes'
// scripted curve and crossing stroke over striped paper, cell for cell as the golden maps this code made
// and that were reviewed against the double-precision reference (DryMediaDabReferenceTest), twice in a
// row. The thread test paints them again on 1 and 8 workers.

#include "DryMediaTestSupport.h"

#include <gtest/gtest.h>

using namespace drytest;

namespace {

using DryMediaGolden = brushtest::OneThreadTest;

} // namespace

TEST_F(DryMediaGolden, StrokesPaintTheGoldenCellsTwice)
{
    for (const DryCase& c : kDryCases) {
        SCOPED_TRACE(c.map);
        const std::vector<PaintCell> first = PaintDryGolden(c.tool);
        ASSERT_EQ(first.size(), 40u * 28u);
        EXPECT_GE(brushtest::Sum(first).painted, 60);
        EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(first, 40), c.map));
        const std::vector<PaintCell> second = PaintDryGolden(c.tool);
        EXPECT_TRUE(first == second);
    }
}
