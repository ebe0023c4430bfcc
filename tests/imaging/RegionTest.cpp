/*
 * Exercises CRegion as an ordered list of non-overlapping rectangles with the bounds of their
 * union. RectsOf exposes the list for exact comparison, so many expectations fix the order of the
 * pieces as well as the area covered. ExpectWellFormed checks the structural rules after an
 * operation. The fixed cases pin down how add, subtract, intersect and offset cut, drop or move
 * members, and the random test compares long operation sequences with a pixel bitmap. Right and
 * bottom edges are exclusive throughout.
 */
#include <foundation/ResultCode.h>
#include <imaging/CRegion.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Copies the members in list order into a standard vector, so a comparison fails on a different
// order even when the same area is covered.
std::vector<vCRect> RectsOf(const CRegion& region)
{
    return std::vector<vCRect>(region.Rects().begin(), region.Rects().end());
}

// Members non-empty, pairwise disjoint, and bounds their union (zero when there are none).
void ExpectWellFormed(const CRegion& region)
{
    const auto rects = RectsOf(region);
    vCRect bounds {};
    for (size_t i = 0; i < rects.size(); ++i) {
        const vCRect& a = rects[i];
        // A failed ASSERT returns from this helper only, not from the test that called it. A
        // caller that must stop has to wrap the call, as the random test does.
        ASSERT_LT(a.left, a.right);
        ASSERT_LT(a.top, a.bottom);
        // The first member seeds the union. Starting from the zero rectangle would pull the origin
        // in: a lone { 10, 10, 20, 20 } would give { 0, 0, 20, 20 }.
        if (i == 0) {
            bounds = a;
        } else {
            bounds = { std::min(bounds.left, a.left), std::min(bounds.top, a.top), std::max(bounds.right, a.right),
                std::max(bounds.bottom, a.bottom) };
        }
        for (size_t j = i + 1; j < rects.size(); ++j) {
            const vCRect& b = rects[j];
            // Strict comparisons let members share an edge. For { 0, 0, 5, 5 } and { 5, 0, 10, 5 }
            // the larger left and the smaller right are both 5, so this is no overlap.
            bool overlap = std::max(a.left, b.left) < std::min(a.right, b.right)
                && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
            ASSERT_FALSE(overlap) << "members " << i << " and " << j << " overlap";
        }
    }
    EXPECT_EQ(region.Bounds(), bounds);
}

} // namespace

TEST(RegionTest, AddingOverlappingRectangleAppendsItsUncoveredPieces)
{
    CRegion region;
    EXPECT_EQ(region.AddRect({ 0, 0, 10, 10 }), kResultOK);
    EXPECT_EQ(region.AddRect({ 5, 5, 15, 15 }), kResultOK);
    // The second rectangle loses its covered corner, 5 to 10 on both axes. What remains is a
    // bottom band of full width, then a right strip beside the corner.
    std::vector<vCRect> expected { { 0, 0, 10, 10 }, { 5, 10, 15, 15 }, { 10, 5, 15, 10 } };
    EXPECT_EQ(RectsOf(region), expected);
    EXPECT_EQ(region.Bounds(), (vCRect { 0, 0, 15, 15 }));
}

TEST(RegionTest, AddRectCases)
{
    struct Case {
        const char* name;
        std::vector<vCRect> start;
        vCRect added;
        std::vector<vCRect> expected;
        vCRect bounds;
    };
    // In "containing members", { 6, 6, 8, 8 } lies inside the added rectangle and disappears. The
    // first member cuts the addition into { 4, 5, 30, 30 } and { 5, 4, 30, 5 }; the second then
    // splits that thin strip at x 20 to 25, giving the last two pieces.
    const Case cases[] = {
        { "into empty region", {}, { 1, 2, 3, 4 }, { { 1, 2, 3, 4 } }, { 1, 2, 3, 4 } },
        { "inside a member", { { 0, 0, 10, 10 } }, { 2, 2, 5, 5 }, { { 0, 0, 10, 10 } }, { 0, 0, 10, 10 } },
        { "equal to a member", { { 0, 0, 10, 10 } }, { 0, 0, 10, 10 }, { { 0, 0, 10, 10 } }, { 0, 0, 10, 10 } },
        { "containing members", { { 0, 0, 5, 5 }, { 20, 0, 25, 5 }, { 6, 6, 8, 8 } }, { 4, 4, 30, 30 },
            { { 0, 0, 5, 5 }, { 20, 0, 25, 5 }, { 4, 5, 30, 30 }, { 5, 4, 20, 5 }, { 25, 4, 30, 5 } },
            { 0, 0, 30, 30 } },
        { "containing all members", { { 1, 1, 2, 2 }, { 3, 3, 4, 4 } }, { 0, 0, 10, 10 }, { { 0, 0, 10, 10 } },
            { 0, 0, 10, 10 } },
        { "disjoint", { { 0, 0, 5, 5 } }, { 10, 10, 12, 12 }, { { 0, 0, 5, 5 }, { 10, 10, 12, 12 } },
            { 0, 0, 12, 12 } },
        { "touching edges do not merge", { { 0, 0, 5, 5 } }, { 5, 0, 10, 5 }, { { 0, 0, 5, 5 }, { 5, 0, 10, 5 } },
            { 0, 0, 10, 5 } },
        { "covered by two members", { { 0, 0, 5, 10 }, { 5, 0, 10, 10 } }, { 2, 2, 8, 8 },
            { { 0, 0, 5, 10 }, { 5, 0, 10, 10 } }, { 0, 0, 10, 10 } },
        { "zero width", { { 0, 0, 10, 10 } }, { 5, 5, 5, 20 }, { { 0, 0, 10, 10 } }, { 0, 0, 10, 10 } },
        { "inverted", { { 0, 0, 10, 10 } }, { 30, 30, 20, 40 }, { { 0, 0, 10, 10 } }, { 0, 0, 10, 10 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegion region;
        // The starting rectangles of each case are disjoint, so they are stored whole and in the
        // order listed.
        for (const vCRect& r : c.start)
            ASSERT_EQ(region.AddRect(r), kResultOK);
        EXPECT_EQ(region.AddRect(c.added), kResultOK);
        EXPECT_EQ(RectsOf(region), c.expected);
        EXPECT_EQ(region.Bounds(), c.bounds);
        ExpectWellFormed(region);
    }
}

TEST(RegionTest, AddRectThatContainsMembersAppendsItWhole)
{
    CRegion region;
    EXPECT_EQ(kResultOK, region.AddRect({ 1, 1, 2, 2 }));
    EXPECT_EQ(kResultOK, region.AddRect({ 20, 20, 30, 30 }));
    EXPECT_EQ(kResultOK, region.AddRect({ 3, 3, 4, 4 }));
    EXPECT_EQ(region.AddRect({ 0, 0, 10, 10 }), kResultOK);
    // The two swallowed members go and the survivor moves up to index 0, so an index held across
    // AddRect may afterwards name another member.
    std::vector<vCRect> expected { { 20, 20, 30, 30 }, { 0, 0, 10, 10 } };
    EXPECT_EQ(RectsOf(region), expected);
}

TEST(RegionTest, SubtractRectCases)
{
    CRegion region;
    EXPECT_EQ(kResultOK, region.AddRect({ 10, 10, 20, 20 }));
    EXPECT_EQ(kResultOK, region.AddRect({ 30, 10, 40, 20 }));

    // Overlapping nothing and containing nothing: unchanged, bounds too.
    EXPECT_EQ(region.SubtractRect({ 21, 0, 29, 100 }), 0);
    // The rectangle falls in the gap between x 20 and 30, inside the overall bounds, so overlap
    // has to be decided per member.
    EXPECT_EQ(region.GetCount(), 2);
    EXPECT_EQ(region.Bounds(), (vCRect { 10, 10, 40, 20 }));

    // Containing one member only: it goes and the bounds shrink.
    EXPECT_EQ(region.SubtractRect({ 25, 0, 45, 25 }), 0);
    EXPECT_EQ(RectsOf(region), (std::vector<vCRect> { { 10, 10, 20, 20 } }));
    EXPECT_EQ(region.Bounds(), (vCRect { 10, 10, 20, 20 }));

    // A hole: the member becomes its top band, then bottom band, left and right strips appended.
    EXPECT_EQ(region.SubtractRect({ 12, 12, 15, 15 }), 0);
    // The pieces cover 20 + 50 + 6 + 15 = 91 pixels, which is the 100 of the member less the 9 of
    // the hole.
    std::vector<vCRect> holed { { 10, 10, 20, 12 }, { 10, 15, 20, 20 }, { 10, 12, 12, 15 }, { 15, 12, 20, 15 } };
    EXPECT_EQ(RectsOf(region), holed);
    ExpectWellFormed(region);

    // Empty rectangles are ignored.
    EXPECT_EQ(region.SubtractRect({ 0, 0, 0, 100 }), 0);
    EXPECT_EQ(region.SubtractRect({ 50, 50, 0, 0 }), 0);
    // The second rectangle is inverted. Had its corners been swapped into order, it would have
    // covered 0 to 50 and erased every piece.
    EXPECT_EQ(RectsOf(region), holed);

    // Everything: empty with zero bounds.
    EXPECT_EQ(region.SubtractRect({ 0, 0, 100, 100 }), 0);
    EXPECT_EQ(region.GetCount(), 0);
    EXPECT_EQ(region.Bounds(), (vCRect {}));
}

TEST(RegionTest, IntersectRectCases)
{
    CRegion region;
    EXPECT_EQ(kResultOK, region.AddRect({ 0, 0, 10, 10 }));
    EXPECT_EQ(kResultOK, region.AddRect({ 20, 0, 30, 10 }));

    // An empty rectangle: 0 and nothing changes.
    EXPECT_EQ(region.IntersectRect({ 5, 5, 5, 50 }), 0);
    // A result of 0 therefore does not prove that the region is empty; here both members are still
    // present.
    EXPECT_EQ(region.GetCount(), 2);

    // Clipping keeps inside members, clips the rest and drops what vanishes.
    EXPECT_EQ(region.IntersectRect({ 5, 2, 25, 50 }), 1);
    EXPECT_EQ(RectsOf(region), (std::vector<vCRect> { { 5, 2, 10, 10 }, { 20, 2, 25, 10 } }));
    EXPECT_EQ(region.Bounds(), (vCRect { 5, 2, 25, 10 }));

    // Missing every member empties the region.
    EXPECT_EQ(region.IntersectRect({ 11, 0, 19, 100 }), 0);
    EXPECT_EQ(region.GetCount(), 0);
    EXPECT_EQ(region.Bounds(), (vCRect {}));

    // On an empty region: 0.
    EXPECT_EQ(region.IntersectRect({ 0, 0, 100, 100 }), 0);
}

TEST(RegionTest, OffsetMovesEverythingButLeavesEmptyRegionAlone)
{
    CRegion region;
    // The bounds of an empty region must stay zero; shifting them would leave { 5, 5, 5, 5 }.
    region.Offset({ 5, 5 });
    EXPECT_EQ(region.Bounds(), (vCRect {}));
    EXPECT_EQ(kResultOK, region.AddRect({ 0, 0, 10, 10 }));
    EXPECT_EQ(kResultOK, region.AddRect({ 5, 5, 15, 15 }));
    region.Offset({ -3, 4 });
    EXPECT_EQ(region.Bounds(), (vCRect { -3, 4, 12, 19 }));
    EXPECT_EQ(region.GetRect(0), (vCRect { -3, 4, 7, 14 }));
}

TEST(RegionTest, RegionOperationsAndCopies)
{
    CRegion a;
    EXPECT_EQ(kResultOK, a.AddRect({ 0, 0, 10, 10 }));
    CRegion b;
    EXPECT_EQ(kResultOK, b.AddRect({ 5, 0, 15, 10 }));
    EXPECT_EQ(kResultOK, b.AddRect({ 0, 20, 5, 25 }));

    // Only the part of b that a lacks is added: { 5, 0, 15, 10 } shrinks to { 10, 0, 15, 10 }, and
    // the separate rectangle goes in whole, making three members.
    EXPECT_EQ(a.AddRegion(b), kResultOK);
    EXPECT_EQ(a.GetCount(), 3);
    // Source and target are the same object here. Everything is already covered, so nothing is
    // appended.
    EXPECT_EQ(a.AddRegion(a), kResultOK);
    EXPECT_EQ(a.GetCount(), 3);
    ExpectWellFormed(a);

    EXPECT_EQ(a.SubtractRegion(b), kResultOK);
    EXPECT_EQ(RectsOf(a), (std::vector<vCRect> { { 0, 0, 5, 10 } }));
    EXPECT_EQ(a.Bounds(), (vCRect { 0, 0, 5, 10 }));

    vCArray<vCRect> copy;
    EXPECT_EQ(b.CopyRectsTo(copy), kResultOK);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy[1], (vCRect { 0, 20, 5, 25 }));

    // Clamped access reads the last member past the end.
    EXPECT_EQ(b.GetRect(7), (vCRect { 0, 20, 5, 25 }));
    EXPECT_EQ(CRegion().GetRect(0), (vCRect {}));

    // Self-subtraction must remove every member even though the argument is the region being
    // changed.
    EXPECT_EQ(b.SubtractRegion(b), kResultOK);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.Bounds(), (vCRect {}));

    a.MakeEmpty();
    EXPECT_EQ(a.GetCount(), 0);
    // MakeEmpty gives up the storage too, not just the count.
    EXPECT_EQ(a.Rects().GetCapacity(), 0);
    EXPECT_EQ(a.Bounds(), (vCRect {}));
}

// Random sequences of operations against a bitmap of the pixels the region should cover.
TEST(RegionTest, MatchesBitmapReferenceThroughRandomOperations)
{
    // Indices 0 to 255 stand for coordinates -128 to 127. Random rectangles stay within -40 to 90,
    // so painting them needs no clipping.
    constexpr int kSize = 256;
    constexpr int kShift = 128; // bitmap index of coordinate 0
    // The fixed seed makes a failure repeatable with the same standard library; the distribution's
    // algorithm may differ between libraries.
    std::mt19937 random(20260214u);
    auto coordinate = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto randomRect = [&]() {
        // Mostly ordinary rectangles, sometimes empty or inverted ones.
        int left = coordinate(-40, 60);
        int top = coordinate(-40, 60);
        // Extents run from -3 to 30, so 4 of 34 values per axis give an empty or inverted
        // rectangle, about 22 percent of rectangles overall.
        return vCRect { left, top, left + coordinate(-3, 30), top + coordinate(-3, 30) };
    };

    for (int round = 0; round < 40; ++round) {
        CRegion region;
        std::vector<uint8_t> bitmap(kSize * kSize, 0);
        auto paint = [&](const vCRect& r, uint8_t value) {
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    bitmap[(y + kShift) * kSize + x + kShift] = value;
        };
        for (int step = 0; step < 60; ++step) {
            int op = coordinate(0, 9);
            vCRect r = randomRect();
            if (op < 5) {
                ASSERT_EQ(region.AddRect(r), kResultOK);
                paint(r, 1);
            } else if (op < 8) {
                ASSERT_EQ(region.SubtractRect(r), 0);
                paint(r, 0);
            } else if (op == 8) {
                if (coordinate(0, 3) != 0)
                    continue; // intersecting often would keep regions tiny
                // Read before the call, because the intersection may empty the region.
                bool hadPixels = region.GetCount() > 0;
                int32_t result = region.IntersectRect(r);
                // An empty rectangle leaves the region unchanged, so the bitmap must not be
                // cleared for it.
                if (!CRegion::IsEmptyRect(r) && hadPixels) {
                    for (int y = 0; y < kSize; ++y)
                        for (int x = 0; x < kSize; ++x) {
                            int cx = x - kShift, cy = y - kShift;
                            if (cx < r.left || cx >= r.right || cy < r.top || cy >= r.bottom)
                                bitmap[y * kSize + x] = 0;
                        }
                }
                EXPECT_EQ(result, region.GetCount() > 0 && !CRegion::IsEmptyRect(r) ? 1 : 0);
            } else {
                vCRect b = region.Bounds();
                vCPoint d { coordinate(-6, 6), coordinate(-6, 6) };
                // Moves that would leave the bitmap are skipped. The right edge may equal 128,
                // since the last pixel is then 127, index 255.
                if (region.GetCount() == 0 || b.left + d.x < -kShift || b.top + d.y < -kShift
                    || b.right + d.x > kSize - kShift || b.bottom + d.y > kSize - kShift)
                    continue;
                // A second bitmap is needed: moving in place by { 1, 0 } would smear a set pixel
                // along its row.
                std::vector<uint8_t> moved(kSize * kSize, 0);
                for (int y = 0; y < kSize; ++y)
                    for (int x = 0; x < kSize; ++x)
                        if (bitmap[y * kSize + x])
                            moved[(y + d.y) * kSize + x + d.x] = 1;
                bitmap.swap(moved);
                region.Offset(d);
            }
            ASSERT_NO_FATAL_FAILURE(ExpectWellFormed(region)) << "round " << round << " step " << step;
            // Coverage alone would hide overlapping members, as painting a pixel twice looks the
            // same; the preceding check rules that out.
            std::vector<uint8_t> covered(kSize * kSize, 0);
            for (const vCRect& m : region.Rects())
                for (int y = m.top; y < m.bottom; ++y)
                    for (int x = m.left; x < m.right; ++x)
                        covered[(y + kShift) * kSize + x + kShift] = 1;
            ASSERT_EQ(covered, bitmap) << "round " << round << " step " << step;
        }
    }
}
