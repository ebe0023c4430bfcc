// The sprayers' golden strokes: the airbrush (soft, hard, with spatter, tilted, fading) and the glitter
// (each shape, with and without a traced colour) paint the scripted tilted stroke twice on a small
// striped canvas, and the cells equal the stored maps, run after run.

#include "SprayTestSupport.h"

#include <gtest/gtest.h>

using namespace spraytest;

TEST(SprayGolden, EveryCasePaintsItsStoredMapTwiceInARow)
{
    stroketest::ThreadSettingsScope threads;
    g_fThreading = 0;
    for (const SprayGolden& c : kSprayGoldens) {
        SCOPED_TRACE(c.map);
        const std::vector<PaintCell> first = PaintSprayGolden(c.kind);
        ASSERT_EQ(first.size(), static_cast<size_t>(kWidth * kHeight));
        EXPECT_GT(brushtest::Sum(first).painted, 20) << "the case paints almost nothing";
        EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(first, kWidth), c.map));
        EXPECT_TRUE(PaintSprayGolden(c.kind) == first) << "a second run painted other cells";
    }
}

TEST(SprayGolden, TheCasesDifferFromEachOther)
{
    // Each setting the goldens stand for changes the marks (a case that ignored its setting would match
    // its neighbour's map).
    stroketest::ThreadSettingsScope threads;
    g_fThreading = 0;
    std::vector<std::vector<PaintCell>> painted;
    for (const SprayGolden& c : kSprayGoldens)
        painted.push_back(PaintSprayGolden(c.kind));
    for (size_t i = 0; i < painted.size(); ++i)
        for (size_t j = i + 1; j < painted.size(); ++j)
            EXPECT_FALSE(painted[i] == painted[j]) << kSprayGoldens[i].map << " and " << kSprayGoldens[j].map;
}
