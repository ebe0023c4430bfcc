// Golden strokes: a scripted curve and a crossing stroke of the oil brush and of the paint roller on a
// small canvas over a striped paper, compared cell for cell with maps this code made once and that
// were reviewed against the formulas (tests/data/tools/*.cells), and painted twice with the same
// cells. The thread test paints them again on 8 workers.

#include "OilBrushTestSupport.h"

#include <gtest/gtest.h>

using namespace brushtest;

namespace {

using BrushGolden = OneThreadTest;

} // namespace

TEST_F(BrushGolden, StrokesPaintTheGoldenCellsTwice)
{
    struct Case {
        GoldenTool tool;
        const char* map;
        int32_t least;
    };
    const Case cases[] = { { GoldenTool::Oil, "oil_golden", 180 }, { GoldenTool::Roller, "roller_golden", 400 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const std::vector<PaintCell> first = PaintGoldenStrokes(c.tool);
        ASSERT_EQ(first.size(), 40u * 28u);
        int32_t painted = 0;
        for (const PaintCell& cell : first)
            painted += cell.Alpha() != 0 ? 1 : 0;
        EXPECT_GE(painted, c.least);
        EXPECT_TRUE(MatchesGoldenMap(CellMap(first, 40), c.map));
        const std::vector<PaintCell> second = PaintGoldenStrokes(c.tool);
        EXPECT_TRUE(first == second);
    }
}
