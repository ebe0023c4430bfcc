/*
 * Checks rectangle, rotation, segment, identifier and sorting routines, mostly by looping over
 * tables of inputs with results worked out by hand. Where a table can't reach far enough, a second
 * method serves as the judge: a pixel count for rectangle subtraction, the standard sine and
 * cosine for the lookup table, and a double-precision rotation for the bounds. The sort tests pass
 * a call counter and a direction through the comparer's two context words, so one run checks the
 * order, the contents and the contexts. The last test pins the order of equal keys, which a merely
 * correct sort could change.
 */
#include <foundation/GeometryHelpers.h>
#include <foundation/MathConstants.h>
#include <foundation/QuickSort.h>
#include <foundation/SinCosTable.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

::testing::AssertionResult RectIs(const vCRect& got, const vCRect& expected)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    // Both rectangles are printed as left, top, right, bottom, so the log alone shows which side
    // moved.
    return ::testing::AssertionFailure() << "{" << got.left << "," << got.top << "," << got.right << "," << got.bottom
                                         << "} instead of {" << expected.left << "," << expected.top << ","
                                         << expected.right << "," << expected.bottom << "}";
}

} // namespace

// Pieces are compared by position, so their order is part of the contract: top band, bottom band,
// left strip, right strip, with empty ones left out. Bands span the full width of a, and strips
// only the rows between the bands. In the first case the areas are 20 + 50 + 6 + 15 = 91, which is
// 100 minus the 9 of b.
TEST(Geometry, SubtractRectCases)
{
    struct Case {
        vCRect a, b;
        int32_t count;
        // Entries past count stay zero and are not compared.
        vCRect pieces[4];
    };
    const Case cases[] = {
        { { 0, 0, 10, 10 }, { 2, 2, 5, 5 }, 4, { { 0, 0, 10, 2 }, { 0, 5, 10, 10 }, { 0, 2, 2, 5 }, { 5, 2, 10, 5 } } },
        { { 0, 0, 10, 10 }, { 20, 20, 30, 30 }, 1, { { 0, 0, 10, 10 } } },
        { { 0, 0, 10, 10 }, { -1, -1, 11, 11 }, 0, {} },
        { { 0, 0, 10, 10 }, { 0, 0, 10, 10 }, 0, {} },
        // Sharing only an edge is no overlap.
        { { 10, 0, 20, 10 }, { 0, 0, 10, 10 }, 1, { { 10, 0, 20, 10 } } },
        // b over the left part: only the right strip, full height.
        { { 0, 0, 10, 10 }, { -5, -5, 5, 20 }, 1, { { 5, 0, 10, 10 } } },
        // b through the top edge: the strips stop where the bottom band starts.
        { { 0, 0, 10, 10 }, { 2, -3, 5, 4 }, 3, { { 0, 4, 10, 10 }, { 0, 0, 2, 4 }, { 5, 0, 10, 4 } } },
        // b across the middle: two bands.
        { { 0, 0, 10, 10 }, { -1, 3, 11, 6 }, 2, { { 0, 0, 10, 3 }, { 0, 6, 10, 10 } } },
    };
    for (const Case& c : cases) {
        vCRect out[4] {};
        // An assertion rather than an expectation: with a wrong count the piece comparison below
        // would pair up unrelated rectangles.
        ASSERT_EQ(SubtractRect(c.a, c.b, out), c.count) << c.b.left << "," << c.b.top;
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_TRUE(RectIs(out[i], c.pieces[i])) << "piece " << i;
    }
}

// Every b on a small grid against a fixed a: the pieces are disjoint, lie inside a and outside b, and
// together with a and b's overlap cover a exactly.
TEST(Geometry, SubtractRectPiecesPartitionTheDifference)
{
    // The grid runs from 0 to 6, one step beyond a on each side, so b can start or end before, on,
    // inside and past every edge. Each axis has 21 pairs with start < end, which makes 441
    // rectangles b, none of them empty.
    const vCRect a { 1, 1, 5, 5 };
    for (int32_t l = 0; l <= 6; ++l)
        for (int32_t r = l + 1; r <= 6; ++r)
            for (int32_t t = 0; t <= 6; ++t)
                for (int32_t b = t + 1; b <= 6; ++b) {
                    const vCRect sub { l, t, r, b };
                    vCRect out[4] {};
                    int32_t count = SubtractRect(a, sub, out);
                    // The count is checked before it bounds the loop over out, which has room for
                    // four pieces.
                    ASSERT_GE(count, 0);
                    ASSERT_LE(count, 4);
                    // Pixels 0 to 6 include a border outside a, whose own pixels are 1 to 4, so a
                    // piece that spills over an edge is noticed too.
                    for (int32_t y = 0; y < 7; ++y)
                        for (int32_t x = 0; x < 7; ++x) {
                            // Right and bottom are exclusive. Two rectangles that share an edge
                            // then share no pixel, which the exact count below depends on.
                            auto inside = [x, y](const vCRect& q) {
                                return x >= q.left && x < q.right && y >= q.top && y < q.bottom;
                            };
                            // A count instead of a flag tells both errors apart: 0 where 1 is due
                            // is a gap, 2 is an overlap between pieces.
                            int covered = 0;
                            for (int32_t i = 0; i < count; ++i) {
                                ASSERT_GT(out[i].Width(), 0);
                                ASSERT_GT(out[i].Height(), 0);
                                covered += inside(out[i]) ? 1 : 0;
                            }
                            ASSERT_EQ(covered, inside(a) && !inside(sub) ? 1 : 0)
                                << "pixel " << x << "," << y << " minus {" << l << "," << t << "," << r << "," << b
                                << "}";
                        }
                }
}

// The content is shrunk by the tighter of the two side ratios, never enlarged, and then centred.
// For 300 x 100 in the 100 x 50 frame at 10,20 the ratio is 1/3, giving 100 x 33. Of the 17 spare
// rows 8 go above and 9 below, so top is 28 and bottom 61.
TEST(Geometry, FitRectCentredCases)
{
    struct Case {
        vCRect content, frame, expected;
    };
    // An odd remainder puts the smaller half first: 3 in 10 leaves 7, so the content starts at 3
    // and ends at 6.
    const Case cases[] = {
        { { 0, 0, 50, 20 }, { 0, 0, 100, 100 }, { 25, 40, 75, 60 } },
        { { 0, 0, 200, 100 }, { 0, 0, 100, 100 }, { 0, 25, 100, 75 } },
        { { 0, 0, 100, 200 }, { 0, 0, 100, 100 }, { 25, 0, 75, 100 } },
        // Only the content's size matters; the frame's position does.
        { { 5, 5, 55, 25 }, { 0, 0, 100, 100 }, { 25, 40, 75, 60 } },
        { { 0, 0, 300, 100 }, { 10, 20, 110, 70 }, { 10, 28, 110, 61 } },
        { { 0, 0, 100, 100 }, { 0, 0, 100, 100 }, { 0, 0, 100, 100 } },
        { { 0, 0, 3, 3 }, { 0, 0, 10, 10 }, { 3, 3, 6, 6 } },
        // A content without width or height scales to nothing along that side instead of dividing by 0.
        { { 0, 0, 0, 200 }, { 0, 0, 100, 100 }, { 50, 0, 50, 100 } },
        { { 0, 0, 200, 0 }, { 0, 0, 100, 100 }, { 0, 50, 100, 50 } },
    };
    for (const Case& c : cases) {
        vCRect out;
        FitRectCentred(out, c.content, c.frame);
        EXPECT_TRUE(RectIs(out, c.expected)) << c.content.Width() << " x " << c.content.Height();
    }
}

TEST(Geometry, SinCosTableIsBuiltOnceAndMatchesTheFunctions)
{
    BuildSinCosTable();
    // The address is taken between the two builds, so a second build that made a new table would
    // show up as a different pointer.
    const SinCosEntry* table = SinCosTable();
    BuildSinCosTable();
    ASSERT_EQ(SinCosTable(), table);
    EXPECT_EQ(table[0].sin, 0.0f);
    EXPECT_EQ(table[0].cos, 1.0f);
    // Entry 7999 is a full turn (its float angle is a hair past 2pi), entry 8000 one step further.
    EXPECT_NEAR(table[7999].sin, 0.0f, 1e-6);
    // One table step is 2pi / 7999, about 0.000785. Entry 8000 is the right-hand neighbour when a
    // position has index 7999, so it must continue the curve.
    EXPECT_NEAR(table[8000].sin, std::sin(2 * kPi / 7999), 1e-6);
    // Interpolating between entries 2pi / 7999 apart is within 1e-6 of the true values; most of that
    // is the angle's own single-precision rounding.
    for (int i = -5000; i <= 5000; ++i) {
        // Covers -18.5 to 18.5, nearly three turns each way. The increment is about 4.71 table
        // steps, so the samples fall at changing fractions between entries instead of hitting the
        // entries themselves.
        double angle = i * 0.0037;
        float s, c;
        LookupSinCos(angle, s, c);
        ASSERT_NEAR(s, std::sin(angle), 1e-6) << angle;
        ASSERT_NEAR(c, std::cos(angle), 1e-6) << angle;
    }
}

// A position is a table index plus the fraction of the way to the next entry. Three quarters of a
// turn is 0.75 * 7999 = 5999.25, hence index 5999, and -pi/2 has to wrap to the same place.
TEST(Geometry, TablePositionWrapsNegativeAndLargeAngles)
{
    SinCosPosition minusQuarter = SinCosTablePosition(-kPi / 2);
    SinCosPosition threeQuarters = SinCosTablePosition(3 * kPi / 2);
    EXPECT_EQ(minusQuarter.index, threeQuarters.index);
    EXPECT_EQ(minusQuarter.fraction, threeQuarters.fraction);
    EXPECT_EQ(minusQuarter.index, 5999);
    // Rounding -pi/2 to float moves it by about 4e-8, a tiny part of a step. The index is
    // unaffected, but the fraction may differ, so only the index is compared.
    SinCosPosition minusQuarterF = SinCosTablePosition(static_cast<float>(-kPi / 2));
    EXPECT_EQ(minusQuarterF.index, threeQuarters.index);

    EXPECT_EQ(SinCosTablePosition(0).index, 0);
    // A full turn given in double precision wraps to the start, not to entry 7999.
    EXPECT_EQ(SinCosTablePosition(2 * kPi).index, 0);
    // Half a turn is position 3999.5, midway between entries, so a rounding error can't tip the
    // index either way.
    EXPECT_EQ(SinCosTablePosition(kPi).index, SinCosTablePosition(-kPi).index);
    // 1e-6 is about 0.0013 of a step, so the position is roughly 7998.9987 and the index stays
    // below 7999.
    EXPECT_EQ(SinCosTablePosition(2 * kPi - 1e-6).index, 7998);
    // 1e-9 is about a millionth of a step. Floats near 7999 are about 0.0005 apart, too coarse to
    // tell this from a full turn, so index 7999 is a legal result that callers must expect.
    EXPECT_EQ(SinCosTablePosition(-1e-9).index, 7999);
    // Adds 100 whole turns. A quarter of pi sits at position 999.875, far enough from a whole
    // number that the rounding of the large sum can't change the index.
    EXPECT_EQ(SinCosTablePosition(kPi / 4 + 200 * kPi).index, SinCosTablePosition(kPi / 4).index);

    // Non-finite angles stay inside the table.
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity() }) {
        SinCosPosition p = SinCosTablePosition(bad);
        EXPECT_GE(p.index, 0);
        // The limit is one below the entry count because interpolation also reads entry index + 1.
        EXPECT_LT(p.index, kSinCosTableEntries - 1);
        float s, c;
        LookupSinCos(bad, s, c);
        EXPECT_TRUE(std::isfinite(s) && std::isfinite(c));
    }
}

namespace {

// Rotated integer bounds in double precision: corners about the centre, each rounded half away from
// zero, then the extremes.
vCRect ReferenceBounds(const vCRect& r, double angle, vCPoint centre)
{
    double s = std::sin(angle), c = std::cos(angle);
    // The starting extremes lie far beyond the corners used in these tests, so the first corner
    // replaces all four.
    int32_t minX = 1 << 29, minY = 1 << 29, maxX = -(1 << 29), maxY = -(1 << 29);
    for (int32_t y : { r.top, r.bottom })
        for (int32_t x : { r.left, r.right }) {
            double dx = x - centre.x, dy = y - centre.y;
            // Rounding happens on the offset from the centre, before the centre is added back.
            // With an offset of -2.5 and a centre of 10 this gives -3 + 10 = 7, while rounding the
            // sum 7.5 would give 8.
            auto x2 = static_cast<int32_t>(std::round(c * dx - s * dy));
            auto y2 = static_cast<int32_t>(std::round(s * dx + c * dy));
            minX = std::min(minX, x2);
            maxX = std::max(maxX, x2);
            minY = std::min(minY, y2);
            maxY = std::max(maxY, y2);
        }
    return { minX + centre.x, minY + centre.y, maxX + centre.x, maxY + centre.y };
}

} // namespace

// Bounds through the table against a double-precision rotation: each side within 1 (the table and
// single precision can move a corner across a rounding half, never further).
TEST(Geometry, RotatedBoundsAgreeWithDoubleRotation)
{
    // The set mixes even and odd sizes, a rectangle across x = 0, coordinates in the thousands and
    // a single point, which must stay in place when turned about its own centre.
    const vCRect rects[] = { { 0, 0, 100, 50 }, { -30, 10, 31, 97 }, { 1000, 2000, 1400, 2100 }, { 5, 5, 5, 5 } };
    const double angles[]
        = { 0, 0.3, kPi / 4, kPi / 2, 1, 2.5, kPi, 4, 3 * kPi / 2, 6, 2 * kPi, -0.7, -kPi / 2, 10, -20 };
    for (const vCRect& r : rects)
        for (double angle : angles) {
            // Halving by shift rounds down, so the sum 10 + 97 gives 53 rather than 53.5. The
            // reference needs the same integer centre that RotatedRectBounds picks for itself.
            vCPoint centre { (r.left + r.right) >> 1, (r.top + r.bottom) >> 1 };
            vCRect got;
            RotatedRectBounds(got, r, angle);
            vCRect expected = ReferenceBounds(r, angle, centre);
            EXPECT_LE(std::abs(got.left - expected.left), 1) << angle;
            EXPECT_LE(std::abs(got.top - expected.top), 1) << angle;
            EXPECT_LE(std::abs(got.right - expected.right), 1) << angle;
            EXPECT_LE(std::abs(got.bottom - expected.bottom), 1) << angle;

            // This pivot is inside the second rectangle and outside the other three, so corners
            // also swing on arms longer than half a diagonal.
            const vCPoint pivot { -7, 40 };
            RotatedRectBoundsAbout(got, r, angle, pivot);
            expected = ReferenceBounds(r, angle, pivot);
            EXPECT_LE(std::abs(got.left - expected.left), 1) << angle;
            EXPECT_LE(std::abs(got.bottom - expected.bottom), 1) << angle;

            // Float bounds: within 2e-3 of the double rotation (single precision at coordinates ~2000).
            vCRRect fr { static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                static_cast<float>(r.bottom) };
            vCRRect fgot;
            RotatedRRectBounds(fgot, fr, angle);
            // The float version keeps the exact middle, without the rounding down of the integer
            // one, so it needs its own reference centre.
            double cx = static_cast<double>(fr.left + fr.right) * 0.5,
                   cy = static_cast<double>(fr.top + fr.bottom) * 0.5;
            double s = std::sin(angle), c = std::cos(angle);
            // Index 0 holds the x extremes and index 1 the y extremes. Nothing is rounded here,
            // which is why the tolerance can be so much tighter than 1.
            double lo[2] = { 1e30, 1e30 }, hi[2] = { -1e30, -1e30 };
            for (double y : { fr.top, fr.bottom })
                for (double x : { fr.left, fr.right }) {
                    double px = c * (x - cx) - s * (y - cy) + cx, py = s * (x - cx) + c * (y - cy) + cy;
                    lo[0] = std::min(lo[0], px), hi[0] = std::max(hi[0], px);
                    lo[1] = std::min(lo[1], py), hi[1] = std::max(hi[1], py);
                }
            EXPECT_NEAR(fgot.left, lo[0], 2e-3);
            EXPECT_NEAR(fgot.top, lo[1], 2e-3);
            EXPECT_NEAR(fgot.right, hi[0], 2e-3);
            EXPECT_NEAR(fgot.bottom, hi[1], 2e-3);
        }
}

TEST(Geometry, RotatedBoundsExactCases)
{
    vCRect out;
    RotatedRectBounds(out, { 0, 0, 100, 50 }, 0);
    EXPECT_TRUE(RectIs(out, { 0, 0, 100, 50 }));
    RotatedRectBounds(out, { 0, 0, 100, 50 }, kPi / 2);
    // The centre is 50,25. A quarter turn swaps the half sizes 50 and 25, so x runs 50 - 25 to 50
    // + 25 and y runs 25 - 50 to 25 + 50.
    EXPECT_TRUE(RectIs(out, { 25, -25, 75, 75 }));
    // An odd size: the centre rounds down, so the turned rectangle is not symmetric about it.
    RotatedRectBounds(out, { 0, 0, 3, 3 }, kPi);
    // The centre is 3 >> 1 = 1, so the sides lie at offsets -1 and 2. Half a turn negates them to
    // 1 and -2, giving 1 - 2 = -1 and 1 + 1 = 2.
    EXPECT_TRUE(RectIs(out, { -1, -1, 2, 2 }));
    // Coordinates far past the search extents are held at them instead of overflowing.
    RotatedRectBounds(out, { -2000000000, -2000000000, 2000000000, 2000000000 }, 0.5);
    // The input is 4000000000 wide, more than int32_t can hold. The check asks only that the
    // result still reaches the extents, not for exact sides.
    EXPECT_LE(out.left, -0x1FFFFFFF);
    EXPECT_GE(out.right, 0x1FFFFFFF);

    vCRPoint quad[4];
    RotateQuadAbout({ 0, 0, 10, 20 }, kPi / 2, { 0, 0 }, quad);
    // A quarter turn about the origin maps x,y to -y,x. The expected points therefore also fix the
    // corner order: left top, right top, right bottom, left bottom.
    const vCRPoint expected[4] = { { 0, 0 }, { 0, 10 }, { -20, 10 }, { -20, 0 } };
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad[i].x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR(quad[i].y, expected[i].y, 1e-4) << i;
    }
    RotateQuadAbout({ 0, 0, 10, 20 }, 0, { 3, 4 }, quad);
    // Exact equality is fair here because the table holds exactly 0 and 1 for angle 0, and these
    // small whole numbers are exact in float.
    EXPECT_EQ(quad[2], (vCRPoint { 10, 20 }));

    vCRRect fout;
    RotatedRRectBoundsAbout(fout, { 0, 0, 10, 20 }, kPi, { 0, 0 });
    // Half a turn negates both coordinates, so the old right edge at 10 becomes the new left edge
    // at -10.
    EXPECT_NEAR(fout.left, -10, 1e-4);
    EXPECT_NEAR(fout.top, -20, 1e-4);
    EXPECT_NEAR(fout.right, 0, 1e-4);
    EXPECT_NEAR(fout.bottom, 0, 1e-4);
}

TEST(Geometry, SegmentIntersectionCases)
{
    struct Case {
        const char* what;
        vCRPoint p1, p2, p3, p4, expected;
    };
    // End points count as part of a segment. Parallel and collinear pairs give no point, since
    // overlapping collinear segments have no single one. In the eighth case the coordinate ranges
    // overlap, yet the lines meet only at x = -18, so a range check alone is not enough. In the
    // last one they meet at 5,5, past the first's end at 4,4.
    const Case cases[] = {
        { "crossing diagonals", { 0, 0 }, { 10, 10 }, { 0, 10 }, { 10, 0 }, { 5, 5 } },
        { "T junction at the second's end", { 0, 0 }, { 10, 0 }, { 5, 5 }, { 5, 0 }, { 5, 0 } },
        { "shared end point", { 0, 0 }, { 10, 10 }, { 10, 10 }, { 20, 0 }, { 10, 10 } },
        { "reversed directions", { 10, 10 }, { 0, 0 }, { 10, 0 }, { 0, 10 }, { 5, 5 } },
        { "parallel", { 0, 0 }, { 10, 0 }, { 0, 1 }, { 10, 1 }, { kNoPoint, kNoPoint } },
        { "collinear overlapping", { 0, 0 }, { 10, 0 }, { 5, 0 }, { 15, 0 }, { kNoPoint, kNoPoint } },
        { "disjoint ranges", { 0, 0 }, { 1, 1 }, { 5, 0 }, { 6, 1 }, { kNoPoint, kNoPoint } },
        { "ranges overlap, lines cross outside", { 0, 0 }, { 10, 10 }, { 6, 0 }, { 10, 3 }, { kNoPoint, kNoPoint } },
        { "would cross past the first's end", { 0, 0 }, { 4, 4 }, { 0, 10 }, { 10, 0 }, { kNoPoint, kNoPoint } },
    };
    for (const Case& c : cases) {
        // The result comes back only through out, so a miss must be written there as well, as
        // kNoPoint in both coordinates.
        vCRPoint out;
        SegmentIntersection(out, c.p1, c.p2, c.p3, c.p4);
        EXPECT_NEAR(out.x, c.expected.x, 1e-4) << c.what;
        EXPECT_NEAR(out.y, c.expected.y, 1e-4) << c.what;
    }
}

TEST(Geometry, SegmentAndLineXAtY)
{
    struct Case {
        vCRPoint p0, p1;
        float y;
        float segment, line;
    };
    // The segment version gives kNoPoint outside the segment's y range, where the line version
    // extrapolates. For 4,0 to 0,8 at y = 2 both give 4 - 4 * 2 / 8 = 3. A horizontal line has no
    // single x, so both give kNoPoint even at its own y.
    const Case cases[] = {
        { { 0, 0 }, { 10, 10 }, 5, 5, 5 }, { { 0, 0 }, { 10, 10 }, 11, kNoPoint, 11 },
        { { 0, 0 }, { 10, 10 }, -1, kNoPoint, -1 }, { { 0, 0 }, { 10, 10 }, 10, 10, 10 }, // an end on the line counts
        { { 10, 10 }, { 0, 0 }, 2.5f, 2.5f, 2.5f }, { { 4, 0 }, { 0, 8 }, 2, 3, 3 },
        { { 0, 3 }, { 10, 3 }, 3, kNoPoint, kNoPoint }, // horizontal
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(SegmentXAtY(c.p0, c.p1, c.y), c.segment) << c.y;
        EXPECT_FLOAT_EQ(LineXAtY(c.p0, c.p1, c.y), c.line) << c.y;
    }
}

TEST(Geometry, PointSegmentDistanceSigns)
{
    struct Case {
        vCRPoint a, b, p;
        float expected;
    };
    // The sign follows the cross product of b - a and p - a: 10 * 1 is positive for 5,1 and
    // negative for 5,-1. Past an end the distance is measured to that end but keeps the sign of
    // its side, so 13,4 is 3,4 away from b and yields 5. A zero-length segment has no sides and
    // gives a plain positive distance.
    const Case cases[] = {
        { { 0, 0 }, { 10, 0 }, { 5, 1 }, 1 }, { { 0, 0 }, { 10, 0 }, { 5, -1 }, -1 },
        { { 0, 0 }, { 10, 0 }, { 13, 4 }, 5 }, // past b, to the end
        { { 0, 0 }, { 10, 0 }, { 13, -4 }, -5 }, { { 0, 0 }, { 10, 0 }, { -3, -4 }, -5 }, // before a
        { { 0, 0 }, { 10, 0 }, { 7, 0 }, 0 },
        { { 10, 0 }, { 0, 0 }, { 5, 1 }, -1 }, // reversing the segment flips the sign
        { { 2, 2 }, { 2, 2 }, { 5, 6 }, 5 }, // zero length: plain distance
        { { 0, 0 }, { 3, 4 }, { -4, 3 }, 5 }, // perpendicular at a
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PointSegmentDistance(c.a, c.b, c.p), c.expected, 1e-5) << c.p.x << "," << c.p.y;
}

namespace {

// Orders elements by a signed 32-bit key in their first four bytes; ctx1 is the direction (1 or
// -1) and ctx2 points at a call counter, so the test sees both contexts arrive intact.
int32_t CompareKeys(const void* element, const void* pivot, intptr_t direction, intptr_t counter)
{
    ++*reinterpret_cast<int64_t*>(counter);
    int32_t a, b;
    // Copied instead of read through a pointer because 7-byte records put keys at unaligned
    // addresses, the second one at offset 7.
    std::memcpy(&a, element, 4);
    std::memcpy(&b, pivot, 4);
    // Compared rather than subtracted: the random keys span the whole 32-bit range, so a
    // difference could overflow.
    int32_t order = a < b ? -1 : (a > b ? 1 : 0);
    return static_cast<int32_t>(direction) * order;
}

std::vector<int32_t> KeysFor(const char* kind, int32_t n)
{
    std::vector<int32_t> keys(n);
    // The fixed seed makes each run sort the same keys, so a failure can be repeated. The unsigned
    // arithmetic below wraps by definition.
    uint32_t seed = 12345;
    for (int32_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // A kind that matches none of the names falls through to full-range keys. "few keys"
        // yields only -1, 0 and 1, because the shifted seed is never negative and its remainder by
        // 3 is 0 to 2.
        if (std::strcmp(kind, "sorted") == 0)
            keys[i] = i - n / 2;
        else if (std::strcmp(kind, "reversed") == 0)
            keys[i] = n - i;
        else if (std::strcmp(kind, "equal") == 0)
            keys[i] = 7;
        else if (std::strcmp(kind, "few keys") == 0)
            keys[i] = static_cast<int32_t>(seed >> 16) % 3 - 1;
        else
            keys[i] = static_cast<int32_t>(seed);
    }
    return keys;
}

} // namespace

// Every kind of input, for 4-byte elements and records of 7 and 12 bytes whose trailing bytes tag
// where each record started: the keys come out ordered, and the records come out whole (the same
// multiset of byte strings as went in).
TEST(QuickSort, SortsEveryInputKindAndElementSize)
{
    const char* kinds[] = { "sorted", "reversed", "equal", "few keys", "random" };
    const int32_t counts[] = { 0, 1, 2, 3, 17, 500 };
    const size_t sizes[] = { 4, 7, 12 };
    for (size_t size : sizes)
        for (const char* kind : kinds)
            for (int32_t n : counts)
                for (intptr_t direction : { intptr_t { 1 }, intptr_t { -1 } }) {
                    std::vector<int32_t> keys = KeysFor(kind, n);
                    std::vector<unsigned char> data(size * n);
                    for (int32_t i = 0; i < n; ++i) {
                        std::memcpy(&data[i * size], &keys[i], 4);
                        // Each trailing byte depends on the record's starting index, so record 1
                        // of size 7 carries 11, 12, 13. The values are cut to a byte and repeat
                        // after 256 records.
                        for (size_t k = 4; k < size; ++k)
                            data[i * size + k] = static_cast<unsigned char>(i * 7 + k);
                    }
                    // Records with equal keys may end up in any order here, so both sides are
                    // sorted as byte strings before comparing. The explicit length keeps zero
                    // bytes from ending a string early.
                    auto records = [&](const std::vector<unsigned char>& bytes) {
                        std::vector<std::string> out;
                        for (int32_t i = 0; i < n; ++i)
                            out.emplace_back(reinterpret_cast<const char*>(bytes.data()) + i * size, size);
                        std::sort(out.begin(), out.end());
                        return out;
                    };
                    auto before = records(data);
                    int64_t calls = 0;
                    SortElements(data.data(), n, size, CompareKeys, direction, reinterpret_cast<intptr_t>(&calls));
                    EXPECT_EQ(records(data), before) << kind << " n=" << n << " size=" << size;
                    for (int32_t i = 1; i < n; ++i) {
                        int32_t prev, cur;
                        std::memcpy(&prev, &data[(i - 1) * size], 4);
                        std::memcpy(&cur, &data[i * size], 4);
                        // Multiplying by the direction lets one check serve both orders. The
                        // product has the pointer-sized type, so on a 64-bit build negating the
                        // smallest 32-bit key does not overflow.
                        ASSERT_LE(direction * prev, direction * cur) << kind << " n=" << n << " size=" << size;
                    }
                    // Zero or one element needs no comparison, so the counter is checked only from
                    // two elements up.
                    if (n > 1) {
                        EXPECT_GT(calls, 0);
                    }
                }
}

TEST(QuickSort, WordSortAndSubranges)
{
    std::vector<int32_t> words { 9, -3, 5, 5, 0, 12, -8, 1 };
    int64_t calls = 0;
    SortWords(words.data(), static_cast<int32_t>(words.size()), CompareKeys, 1, reinterpret_cast<intptr_t>(&calls));
    EXPECT_EQ(words, (std::vector<int32_t> { -8, -3, 0, 1, 5, 5, 9, 12 }));

    // Only indexes lo..hi move.
    std::vector<int32_t> part { 100, 4, 3, 2, 1, -100 };
    // Both bounds are inclusive. The outer values 100 and -100 are out of order on purpose: a sort
    // that ignored the bounds would move them.
    QuickSort4(part.data(), 1, 4, CompareKeys, 1, reinterpret_cast<intptr_t>(&calls));
    EXPECT_EQ(part, (std::vector<int32_t> { 100, 1, 2, 3, 4, -100 }));
    unsigned char bytes[5 * 3] = { 5, 'e', 'e', 1, 'a', 'a', 4, 'd', 'd', 2, 'b', 'b', 3, 'c', 'c' };
    auto compareFirstByte = [](const void* e, const void* p, intptr_t, intptr_t) -> int32_t {
        return *static_cast<const unsigned char*>(e) - *static_cast<const unsigned char*>(p);
    };
    // Five 3-byte records at indexes 0 to 4. The element size comes after the comparer, ahead of
    // the two contexts.
    QuickSortN(bytes, 0, 4, compareFirstByte, 3, 0, 0);
    EXPECT_EQ(std::memcmp(bytes, "\1aa\2bb\3cc\4dd\5ee", 15), 0);
}

// In a version 4 identifier the high half of byte 6 is 4 and the top two bits of byte 8 are binary
// 10. The other 122 bits are random, so two equal results in a row are not a realistic outcome.
TEST(Geometry, GenerateUUIDIsRandomVersion4)
{
    uint8_t first[16], second[16];
    ASSERT_EQ(GenerateUUID(first), 0);
    ASSERT_EQ(GenerateUUID(second), 0);
    EXPECT_NE(std::memcmp(first, second, 16), 0);
    for (const uint8_t* id : { first, second }) {
        EXPECT_EQ(id[6] >> 4, 4);
        EXPECT_EQ(id[8] >> 6, 2);
    }
}

// Equal keys end in an order the partition scheme fixes (middle pivot, elements comparing 0 or less
// gathered before it); results that other code stores must not change with the implementation.
TEST(QuickSort, EqualKeysFollowThePartitionOrder)
{
    const int32_t keys[] = { 2, 1, 2, 1, 2, 1, 2, 1, 3, 1 };
    // Tags are starting indexes: the five 1s, then the four 2s, then the 3. A stable sort would
    // give 1, 3, 5, 7, 9, 0, 2, 4, 6, 8, so replacing the algorithm with one would fail here.
    const int32_t expectedTags[] = { 5, 9, 7, 1, 3, 2, 0, 6, 4, 8 };
    struct Record {
        int32_t key;
        int32_t tag;
    };
    Record records[10];
    uint32_t words[10];
    for (int32_t i = 0; i < 10; ++i) {
        records[i] = { keys[i], i };
        // Packs the key above an 8-bit tag, so key 2 at index 4 becomes 0x204. The word sort can
        // then be held to the same order as the 8-byte records.
        words[i] = static_cast<uint32_t>(keys[i]) << 8 | static_cast<uint32_t>(i);
    }
    int64_t calls = 0;
    SortElements(records, 10, sizeof(Record), CompareKeys, 1, reinterpret_cast<intptr_t>(&calls));
    auto compareHighBits = [](const void* e, const void* p, intptr_t, intptr_t) -> int32_t {
        uint32_t a, b;
        std::memcpy(&a, e, 4);
        std::memcpy(&b, p, 4);
        // The shift drops the tags, so equal keys really compare as 0. Comparing whole words would
        // break ties by tag and hide the partition order.
        return static_cast<int32_t>(a >> 8) - static_cast<int32_t>(b >> 8);
    };
    SortWords(words, 10, compareHighBits, 0, 0);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(records[i].tag, expectedTags[i]) << i;
        EXPECT_EQ(static_cast<int32_t>(words[i] & 0xFF), expectedTags[i]) << i;
    }
}
