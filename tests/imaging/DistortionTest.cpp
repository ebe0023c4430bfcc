/*
 * Checks the perspective and bilinear maps between a source rectangle and a four-cornered
 * destination shape, along with the 2 x 2 matrix inversion. Make builds either map behind the
 * common base, so the shared checks send points forward through MapToDest and back through
 * MapToSource for both kinds. IsFar recognises the marker that the inverse gives for a point
 * outside the shape. Degenerate shapes and empty rectangles must still give finite numbers. The
 * last test holds the perspective map's row form to the single-point form, byte for byte.
 */
#include <imaging/CDistortion.h>

#include <foundation/ResultCode.h>
#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace CDistortion;

namespace {

bool IsFar(const vCRPoint& p)
{
    // Exact comparison is right here: the marker is a fixed constant, not a computed value, so a
    // tolerance would only blur it.
    return p.x == 1e20f && p.y == 1e20f;
}

// Corner i is the image of the source rectangle's corner i, in the order (left, top), (right,
// top), (right, bottom), (left, bottom). Reordering a row changes the map, not just its
// description.
struct Quad {
    const char* name;
    vCRPoint corners[4];
};

const vCRRect kSource { 10.0f, 20.0f, 110.0f, 70.0f };

// The kite and the trapezoid are the shapes here that are not parallelograms: for the kite P0 + P2
// is (12, 9) but P1 + P3 is (9, 9). The mirrored entry runs its corners round the other way.
const Quad kQuads[] = {
    { "the source itself", { { 10, 20 }, { 110, 20 }, { 110, 70 }, { 10, 70 } } },
    { "parallelogram", { { 0, 0 }, { 100, 10 }, { 130, 60 }, { 30, 50 } } },
    { "kite", { { 0, 0 }, { 10, 1 }, { 12, 9 }, { -1, 8 } } },
    { "trapezoid", { { 20, 0 }, { 80, 0 }, { 100, 50 }, { 0, 50 } } },
    { "rotated", { { 50, 0 }, { 100, 50 }, { 50, 100 }, { 0, 50 } } },
    { "mirrored", { { 100, 0 }, { 0, 0 }, { 0, 60 }, { 100, 60 } } },
};

std::unique_ptr<CDistortionBase> Make(int32_t kind, const vCRPoint* corners, const vCRRect& source)
{
    if (kind == 0)
        return std::make_unique<CPerspective>(corners, source);
    return std::make_unique<CBilinear>(corners, source);
}

TEST(DistortionTest, Invert2x2)
{
    // The determinant is 2 * 1 - 1 * 1 = 1, so the inverse, written over the input, is { 1, -1,
    // -1, 2 }.
    float m[4] = { 2, 1, 1, 1 };
    EXPECT_EQ(Invert2x2(m), kResultOK);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    EXPECT_FLOAT_EQ(m[1], -1.0f);
    EXPECT_FLOAT_EQ(m[2], -1.0f);
    EXPECT_FLOAT_EQ(m[3], 2.0f);
    // 1 * 4 - 2 * 2 = 0, so there is no inverse; the call must report that and leave the last
    // element as it was.
    float singular[4] = { 1, 2, 2, 4 };
    EXPECT_EQ(Invert2x2(singular), kResultBadArgument);
    EXPECT_EQ(singular[3], 4.0f);
}

// Corners map onto corners in both directions, inner points round-trip, outer points give the marker.
TEST(DistortionTest, BothMapsRoundTrip)
{
    const vCRPoint sourceCorners[4] = { { 10, 20 }, { 110, 20 }, { 110, 70 }, { 10, 70 } };
    // The fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937 random(4);
    // Staying 2% away from the edges gives x in 12..108 and y in 21..69. Nearer the edge, rounding
    // could put the mapped point just outside and turn the answer into the marker.
    std::uniform_real_distribution<float> unit(0.02f, 0.98f);
    for (int32_t kind = 0; kind < 2; ++kind)
        for (const Quad& quad : kQuads) {
            auto map = Make(kind, quad.corners, kSource);
            for (int32_t i = 0; i < 4; ++i) {
                const vCRPoint dest = map->MapToDest(sourceCorners[i]);
                EXPECT_NEAR(dest.x, quad.corners[i].x, 1e-3f) << quad.name << " " << kind << " corner " << i;
                EXPECT_NEAR(dest.y, quad.corners[i].y, 1e-3f) << quad.name << " " << kind << " corner " << i;
            }
            for (int32_t n = 0; n < 200; ++n) {
                const vCRPoint point { 10.0f + 100.0f * unit(random), 20.0f + 50.0f * unit(random) };
                const vCRPoint back = map->MapToSource(map->MapToDest(point));
                ASSERT_NEAR(back.x, point.x, 2e-3f) << quad.name << " " << kind;
                ASSERT_NEAR(back.y, point.y, 2e-3f) << quad.name << " " << kind;
            }
            // A source point outside the rectangle lands outside the quadrilateral.
            EXPECT_TRUE(IsFar(map->MapToSource(map->MapToDest({ 5.0f, 40.0f })))) << quad.name;
            // 10 units past the bottom edge at 70, while the point before it is 5 units left of
            // the edge at 10. Both rely on MapToDest extending beyond the rectangle.
            EXPECT_TRUE(IsFar(map->MapToSource(map->MapToDest({ 60.0f, 80.0f })))) << quad.name;
            EXPECT_TRUE(IsFar(map->MapToSource({ -1000.0f, -1000.0f }))) << quad.name;
        }
}

TEST(DistortionTest, IdentityAndTheBilinearExample)
{
    // Destination equals source, so the four coefficients below must be exactly 0, not merely
    // small.
    const vCRPoint same[4] = { { 10, 20 }, { 110, 20 }, { 110, 70 }, { 10, 70 } };
    CPerspective identity(same, kSource);
    EXPECT_FALSE(identity.IsDegenerate());
    EXPECT_EQ(identity.CoefficientA(), 0.0f);
    EXPECT_EQ(identity.CoefficientB(), 0.0f);
    EXPECT_EQ(identity.CoefficientG(), 0.0f);
    EXPECT_EQ(identity.CoefficientH(), 0.0f);
    const vCRPoint p = identity.MapToSource({ 37.5f, 44.25f });
    EXPECT_FLOAT_EQ(p.x, 37.5f);
    EXPECT_FLOAT_EQ(p.y, 44.25f);

    const vCRPoint kite[4] = { { 0, 0 }, { 10, 1 }, { 12, 9 }, { -1, 8 } };
    const vCRRect unit { 0, 0, 1, 1 };
    CBilinear bilinear(kite, unit);
    // Only the return trip is checked, not dest itself. The source is one unit wide instead of
    // 100, hence the tighter tolerance.
    const vCRPoint dest = bilinear.MapToDest({ 0.3f, 0.7f });
    const vCRPoint back = bilinear.MapToSource(dest);
    EXPECT_NEAR(back.x, 0.3f, 1e-5f);
    EXPECT_NEAR(back.y, 0.7f, 1e-5f);
}

// Collinear or coincident corners and a source of zero size never produce a value that is not a
// number: inverse maps answer the marker, forward maps stay finite.
TEST(DistortionTest, DegenerateInputStaysFinite)
{
    const Quad degenerate[] = {
        { "all corners equal", { { 5, 5 }, { 5, 5 }, { 5, 5 }, { 5, 5 } } },
        { "collinear corners", { { 0, 0 }, { 10, 0 }, { 20, 0 }, { 30, 0 } } },
        { "P0 P1 P3 on a line", { { 0, 0 }, { 10, 10 }, { 50, 7 }, { 20, 20 } } },
        { "P2 on P1 P3", { { 0, 0 }, { 10, 0 }, { 5, 5 }, { 0, 10 } } },
        { "P2 equals P0", { { 0, 0 }, { 10, 0 }, { 0, 0 }, { 0, 10 } } },
        { "P2 on the edge line", { { 0, 0 }, { 10, 0 }, { 20, 0 }, { 0, 10 } } },
    };
    // A sound rectangle, one of zero width (left = right = 3) and one with no extent at all, so
    // each bad shape also meets a bad source.
    const vCRRect sources[] = { kSource, { 3.0f, 3.0f, 3.0f, 9.0f }, { 0.0f, 0.0f, 0.0f, 0.0f } };
    for (int32_t kind = 0; kind < 2; ++kind)
        for (const Quad& quad : degenerate)
            for (const vCRRect& source : sources) {
                auto map = Make(kind, quad.corners, source);
                // Steps of 2.5 are exact in single precision, so the grid lands precisely on
                // corners such as (5, 5) and (10, 0), where a zero divisor is likeliest.
                for (float x = -5.0f; x <= 35.0f; x += 2.5f)
                    for (float y = -5.0f; y <= 25.0f; y += 2.5f) {
                        const vCRPoint back = map->MapToSource({ x, y });
                        // The marker passes too, since 1e20 is finite in single precision; this
                        // rules out infinities and NaN without fixing which answer is given.
                        ASSERT_TRUE(std::isfinite(back.x) && std::isfinite(back.y)) << quad.name << " " << kind;
                        const vCRPoint dest = map->MapToDest({ x, y });
                        ASSERT_TRUE(std::isfinite(dest.x) && std::isfinite(dest.y)) << quad.name << " " << kind;
                    }
            }
    const vCRPoint line[4] = { { 0, 0 }, { 10, 0 }, { 20, 0 }, { 30, 0 } };
    CPerspective flat(line, kSource);
    EXPECT_TRUE(flat.IsDegenerate());
    // (5, 0) lies on the collapsed shape itself, between P0 and P1, and still gets the marker.
    EXPECT_TRUE(IsFar(flat.MapToSource({ 5.0f, 0.0f })));
}

// The perspective map's row form gives MapToSource's bits for every point of a row, in both forms:
// rows across the quadrilaterals and outside them, first points left of 0, counts that leave a tail,
// a flipped source and a degenerate map (every point the marker).
TEST(DistortionTest, TheRowFormGivesEachPointsBitsInEveryForm)
{
    const vCRRect sources[] = { kSource, { 300.0f, 0.0f, 0.0f, 270.0f } };
    const vCRPoint flat[4] = { { 0, 0 }, { 10, 0 }, { 20, 0 }, { 30, 0 } };
    std::vector<const vCRPoint*> corners;
    // The loop must take a reference: the stored pointers lead into kQuads, and a copied Quad
    // would leave them dangling.
    for (const Quad& quad : kQuads)
        corners.push_back(quad.corners);
    corners.push_back(flat);
    for (const vCRPoint* quad : corners)
        for (const vCRRect& source : sources) {
            const CPerspective map(quad, source);
            for (float y : { -3.0f, 0.0f, 17.0f, 49.5f, 99.0f, 140.0f })
                for (SimdForms forms : { SimdForms::Baseline, SimdForms::AVX2 }) {
                    // Skips only the AVX2 pass, whose instructions would fault on a processor
                    // without them; the baseline is still compared.
                    if (forms == SimdForms::AVX2 && !ProcessorRunsAVX2())
                        continue;
                    // 157 = 19 * 8 + 5, so groups of 2, 4 or 8 points all leave a remainder.
                    // Starting at -11, the row covers x from -11 to 145.
                    constexpr int32_t kCount = 157;
                    std::vector<vCRPoint> row(kCount);
                    map.MapRowToSource(forms, -11, y, kCount, row.data());
                    for (int32_t i = 0; i < kCount; ++i) {
                        const vCRPoint one = map.MapToSource({ static_cast<float>(i - 11), y });
                        // Comparing bytes is stricter than ==, which would accept 0 against -0.
                        ASSERT_EQ(std::memcmp(&row[static_cast<size_t>(i)], &one, sizeof one), 0)
                            << "y " << y << " point " << i << " (" << row[static_cast<size_t>(i)].x << ", "
                            << row[static_cast<size_t>(i)].y << ") against (" << one.x << ", " << one.y << ")";
                    }
                }
        }
}

} // namespace
