#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCopy.h>
#include <imaging/RotatedDraw.h>
#include <imaging/SliceScale.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>

#include <tests/support/ImagePixels.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numbers>
#include <random>

namespace {

constexpr uint32_t kMarker = 0x12345678;

// An opaque pixel that names its position, so every copied or tiled pixel shows where it came from.
uint32_t Tag(int32_t x, int32_t y)
{
    return 0xFF000000u | static_cast<uint32_t>(y << 8 | x);
}

// The nine regions of a 30 x 30 frame picture, each one opaque colour: index (column third, row third).
uint32_t RegionColour(int32_t column, int32_t row)
{
    return 0xFF000000u | static_cast<uint32_t>(0x10 * (row * 3 + column + 1));
}

int32_t Third(int32_t v, int32_t size, int32_t corner)
{
    return v < corner ? 0 : v >= size - corner ? 2 : 1;
}

} // namespace

TEST(SliceTest, TileFillRepeatsTheSourceFromTheTopLeft)
{
    CImage source(3, 2);
    Fill32(source, Tag);
    CImage destination(10, 8);
    const vCRect area { 2, 1, 9, 6 }; // 7 x 5
    {
        CImNav from(&source);
        CImNav to(&destination, &area);
        ASSERT_EQ(TileFillNav(&to, &from, 0), kResultOK);
    }
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 9 && y >= 1 && y < 6;
            EXPECT_EQ(At32(destination, x, y), inside ? Tag((x - 2) % 3, (y - 1) % 2) : 0u) << x << "," << y;
        }
    }
    // Column 6 of the area shows source column 0, row 4 source row 0.
    EXPECT_EQ(At32(destination, 2 + 6, 1 + 4), Tag(0, 0));
}

TEST(SliceTest, TileFillConvertsPixelSizes)
{
    CImage8 grey(2, 1);
    {
        CImNav8 nav(&grey);
        nav.PixelRow(0)[0] = 10;
        nav.PixelRow(0)[1] = 200;
    }
    CImage colour(3, 1);
    {
        CImNav to(&colour);
        CImNav8 from(&grey);
        ASSERT_EQ(TileFillNav(&to, &from, 0), kResultOK);
        EXPECT_EQ(to.PixelRow(0)[0], 0xFF0A0A0Au);
        EXPECT_EQ(to.PixelRow(0)[1], 0xFFC8C8C8u);
        EXPECT_EQ(to.PixelRow(0)[2], 0xFF0A0A0Au);
        to.PixelRow(0)[0] = 0x00102030;
    }
    CImNav from(&colour);
    CImNav8 to(&grey);
    ASSERT_EQ(TileFillNav(&to, &from, 0), kResultOK);
    EXPECT_EQ(to.PixelRow(0)[0], (0x10 + 0x20 + 0x30) / 3);
    EXPECT_EQ(to.PixelRow(0)[1], 200);
}

TEST(SliceTest, TileFillRefusesUnusableNavigatorsAndIgnoresEmptySources)
{
    CImage image(4, 4);
    CImage empty;
    CImNav locked(&image);
    CImNav unlocked(&empty);
    EXPECT_EQ(TileFillNav(nullptr, &locked, 0), kResultBadArgument);
    EXPECT_EQ(TileFillNav(&locked, &unlocked, 0), kResultBadArgument);
    // A source area of zero width has nothing to repeat (and must not be divided by).
    const vCRect none { 1, 0, 1, 4 };
    CImNav nothing(&image, &none);
    locked.Fill(&kMarker);
    EXPECT_EQ(TileFillNav(&locked, &nothing, 0), kResultOK);
    EXPECT_EQ(locked.PixelRow(3)[3], kMarker);
}

// A 30 x 30 frame whose nine regions have nine colours: scaled to any size, with the edges stretched
// or tiled, every destination region shows exactly its region's colour.
TEST(SliceTest, NineSliceKeepsEachRegionsColour)
{
    CImage source(30, 30);
    Fill32(source, [](int32_t x, int32_t y) { return RegionColour(x / 10, y / 10); });
    struct Case {
        int32_t width, height;
    };
    const Case cases[] = { { 100, 70 }, { 40, 40 }, { 21, 90 }, { 100, 20 } };
    for (const Case& c : cases) {
        for (SliceFill fill : { SliceFill::Stretch, SliceFill::Tile }) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fill " << static_cast<int>(fill));
            CImage destination(c.width, c.height);
            ASSERT_EQ(ScaleImageNineSlice(&destination, &source, fill), kResultOK);
            const int32_t cw = std::min(c.width / 2, 10);
            const int32_t ch = std::min(c.height / 2, 10);
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x)
                    ASSERT_EQ(At32(destination, x, y), RegionColour(Third(x, c.width, cw), Third(y, c.height, ch)))
                        << x << "," << y;
        }
    }
}

TEST(SliceTest, NineSliceCopiesCornersAndTilesTheMiddleThird)
{
    CImage source(30, 30);
    Fill32(source, Tag);
    // 100 x 20: corners 10 x 10, the side edges have no height.
    CImage flat(100, 20);
    ASSERT_EQ(ScaleImageNineSlice(&flat, &source, SliceFill::Tile), kResultOK);
    EXPECT_EQ(At32(flat, 0, 0), Tag(0, 0));
    EXPECT_EQ(At32(flat, 99, 19), Tag(29, 29));
    EXPECT_EQ(At32(flat, 90, 10), Tag(20, 20));
    EXPECT_EQ(At32(flat, 10 + 13, 4), Tag(10 + 3, 4)); // top edge tiled from source columns 10..19
    // Smaller than the source: corners of 8 x 8.
    CImage small(16, 16);
    ASSERT_EQ(ScaleImageNineSlice(&small, &source, SliceFill::Stretch), kResultOK);
    EXPECT_EQ(At32(small, 7, 7), Tag(7, 7));
    EXPECT_EQ(At32(small, 8, 0), Tag(22, 0));
    EXPECT_EQ(At32(small, 15, 15), Tag(29, 29));
    // The centre repeats the source's middle 10 x 10.
    CImage large(45, 45);
    ASSERT_EQ(ScaleImageNineSlice(&large, &source, SliceFill::Tile), kResultOK);
    for (int32_t y = 10; y < 35; ++y)
        for (int32_t x = 10; x < 35; ++x)
            ASSERT_EQ(At32(large, x, y), Tag(10 + (x - 10) % 10, 10 + (y - 10) % 10)) << x << "," << y;

    EXPECT_EQ(ScaleImageNineSlice(nullptr, &source, SliceFill::Tile), kResultBadArgument);
    CImage empty;
    EXPECT_EQ(ScaleImageNineSlice(&empty, &source, SliceFill::Tile), kResultBadArgument);
}

TEST(SliceTest, ThreeSliceKeepsBothEndsAndTakesTheSourcesFirstRows)
{
    CImage source(30, 40);
    Fill32(source, Tag);
    CImage destination(100, 20);
    ASSERT_EQ(ScaleImageThreeSlice(&destination, &source, SliceAxis::Horizontal, SliceFill::Tile), kResultOK);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 100; ++x) {
            const uint32_t expected = x < 10 ? Tag(x, y) : x >= 90 ? Tag(x - 70, y) : Tag(10 + (x - 10) % 10, y);
            ASSERT_EQ(At32(destination, x, y), expected) << x << "," << y;
        }
    }
    // Vertically, stretched: the ends keep their 10 rows, the middle of one colour stays that colour.
    CImage bands(40, 30);
    Fill32(bands, [](int32_t x, int32_t y) { return y < 10 || y >= 20 ? Tag(x, y) : 0xFF00FF00u; });
    CImage tall(20, 100);
    ASSERT_EQ(ScaleImageThreeSlice(&tall, &bands, SliceAxis::Vertical, SliceFill::Stretch), kResultOK);
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            const uint32_t expected = y < 10 ? Tag(x, y) : y >= 90 ? Tag(x, y - 70) : 0xFF00FF00u;
            ASSERT_EQ(At32(tall, x, y), expected) << x << "," << y;
        }
    }
}

TEST(SliceTest, ThreeSliceReportsUnlockableImages)
{
    CImage source(30, 30);
    CImage empty;
    EXPECT_EQ(ScaleImageThreeSlice(&empty, &source, SliceAxis::Horizontal, SliceFill::Stretch), kResultCreateFailure);
    EXPECT_EQ(ScaleImageThreeSlice(nullptr, &source, SliceAxis::Horizontal, SliceFill::Stretch), kResultBadArgument);
}

// 100 x 50 at angle 0 and scale 1 centred in 200 x 200: the touched area is the picture plus two pixels,
// and destination (X, Y) samples source (X - 50.5, Y - 75.5).
TEST(SliceTest, DrawImageTransformedWorkedExample)
{
    std::mt19937 random(3);
    CImage source(100, 50);
    Fill32(source, [&](int32_t, int32_t) { return static_cast<uint32_t>(random()); });
    CImage destination(200, 200);
    vCRect touched;
    ASSERT_EQ(
        DrawImageTransformed(&destination, &source, 0.0f, 1.0f, 0.5f, 0.5f, touched, DrawBlend::Replace), kResultOK);
    EXPECT_EQ(touched, (vCRect { 48, 73, 152, 127 }));
    EXPECT_EQ(At32(destination, 51, 76),
        CPixel::Bilinear(At32(source, 0, 0), At32(source, 1, 0), At32(source, 0, 1), At32(source, 1, 1), 128, 128));

    // A centre so far out that nothing is touched.
    touched = { 1, 2, 3, 4 };
    EXPECT_EQ(
        DrawImageTransformed(&destination, &source, 0.0f, 1.0f, 10.0f, 0.5f, touched, DrawBlend::Replace), kResultOK);
    EXPECT_EQ(touched, vCRect {});
    // A picture scaled to nothing touches nothing either; values that are not numbers are refused.
    EXPECT_EQ(
        DrawImageTransformed(&destination, &source, 0.0f, 0.0f, 0.5f, 0.5f, touched, DrawBlend::Replace), kResultOK);
    EXPECT_EQ(touched, vCRect {});
    EXPECT_EQ(DrawImageTransformedBlended(&destination, &source, std::nanf(""), 1.0f, 0.5f, 0.5f, touched),
        kResultBadArgument);
    // A tiny scale visits a few pixels around the centre, which sample far outside the source.
    EXPECT_EQ(
        DrawImageTransformed(&destination, &source, 0.3f, 1e-30f, 0.5f, 0.5f, touched, DrawBlend::Replace), kResultOK);
    EXPECT_EQ(At32(destination, 100, 100), 0u);
}

// Rotating by 0 with the centre on a half pixel lands every sample on a source pixel: a copy, with
// transparency around it inside the touched area (1, 1, 9, 9) and nothing changed outside it.
TEST(SliceTest, RotatingByZeroIsACopy)
{
    std::mt19937 random(5);
    CImage source(4, 4);
    Fill32(source, [&](int32_t, int32_t) { return static_cast<uint32_t>(random()) | 0xFF000000u; });
    for (int32_t method = 0; method < 2; ++method) {
        SCOPED_TRACE(method == 0 ? "DrawImageTransformed" : "RotateImage");
        CImage destination(9, 9);
        Fill32(destination, [](int32_t, int32_t) { return kMarker; });
        if (method == 0) {
            vCRect touched;
            ASSERT_EQ(DrawImageTransformed(&destination, &source, 0.0f, 1.0f, 0.5f, 0.5f, touched, DrawBlend::Replace),
                kResultOK);
        } else {
            ASSERT_EQ(RotateImage(&destination, &source, 0.0f, { 4.5f, 4.5f }, { 0, 0, 9, 9 }, DrawBlend::Replace),
                kResultOK);
        }
        for (int32_t y = 0; y < 9; ++y) {
            for (int32_t x = 0; x < 9; ++x) {
                const bool inside = x >= 3 && x < 7 && y >= 3 && y < 7;
                const bool touched = x >= 1 && y >= 1;
                const uint32_t expected = inside ? At32(source, x - 3, y - 3) : touched ? 0u : kMarker;
                ASSERT_EQ(At32(destination, x, y), expected) << x << "," << y;
            }
        }
    }
}

// By pi/2 about (100.5, 100.5), a 40 x 20 source stands upright: destination (X, Y) takes source
// (120 - Y, X - 91), transparency around it within the touched area, and nothing changes elsewhere.
TEST(SliceTest, RotatingByAQuarterTurnStandsThePictureUpright)
{
    CImage source(40, 20);
    Fill32(source, Tag);
    const float quarter = static_cast<float>(std::numbers::pi / 2);
    for (DrawBlend blend : { DrawBlend::Replace, DrawBlend::Blend }) {
        SCOPED_TRACE(static_cast<int>(blend));
        CImage destination(200, 200);
        Fill32(destination, [](int32_t, int32_t) { return kMarker; });
        ASSERT_EQ(
            RotateImage(&destination, &source, quarter, { 100.5f, 100.5f }, { 0, 0, 200, 200 }, blend), kResultOK);
        int32_t touched = 0;
        for (int32_t y = 0; y < 200; ++y) {
            for (int32_t x = 0; x < 200; ++x) {
                const int32_t sx = 120 - y;
                const int32_t sy = x - 91;
                const uint32_t out = At32(destination, x, y);
                if (sx >= 0 && sx < 40 && sy >= 0 && sy < 20) {
                    ASSERT_EQ(out, Tag(sx, sy)) << x << "," << y;
                } else if (out != kMarker) {
                    // Overwritten with transparency, only near the picture and only when replacing.
                    ASSERT_EQ(blend, DrawBlend::Replace);
                    ASSERT_EQ(out, 0u) << x << "," << y;
                    ASSERT_TRUE(x >= 88 && x < 113 && y >= 78 && y < 123) << x << "," << y;
                    ++touched;
                }
            }
        }
        EXPECT_EQ(touched > 0, blend == DrawBlend::Replace);
    }
    // A clip rectangle that misses the picture draws nothing.
    CImage destination(200, 200);
    Fill32(destination, [](int32_t, int32_t) { return kMarker; });
    ASSERT_EQ(RotateImage(&destination, &source, quarter, { 100.5f, 100.5f }, { 0, 0, 50, 50 }, DrawBlend::Replace),
        kResultOK);
    for (int32_t y = 0; y < 200; y += 7)
        for (int32_t x = 0; x < 200; x += 7)
            ASSERT_EQ(At32(destination, x, y), kMarker);
}
