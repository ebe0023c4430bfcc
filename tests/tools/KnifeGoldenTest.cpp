// Golden strokes of the palette knife's five types (the smear, the blur and the blobs also with large
// blobs) and of the eraser: the brushes' scripted curve and crossing stroke over a layer painted in
// stripes on the striped paper, compared cell for cell with maps this code made once
// (tests/data/tools/*.cells), and painted twice with the same cells. The smear's and the eraser's
// cells were reviewed against the double-precision reference (SmudgeReferenceTest); the thread test
// paints them again on 1 and 8 workers.

#include "KnifeTestSupport.h"

#include <gtest/gtest.h>

using namespace knifetest;

namespace {

using KnifeGolden = brushtest::OneThreadTest;

} // namespace

TEST_F(KnifeGolden, StrokesPaintTheGoldenCellsTwice)
{
    StripedPainting blank;
    const std::vector<PaintCell> stripes = blank.layer.Cells();
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.map);
        const std::vector<PaintCell> first = PaintGolden(c);
        ASSERT_EQ(first.size(), static_cast<size_t>(kWidth * kHeight));
        int32_t changed = 0;
        for (size_t i = 0; i < first.size(); ++i)
            changed += first[i] == stripes[i] ? 0 : 1;
        // Every stroke moves or takes away paint under a good part of its path.
        EXPECT_GE(changed, 60);
        EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(first, kWidth), c.map));
        const std::vector<PaintCell> second = PaintGolden(c);
        EXPECT_TRUE(first == second);
    }
}
