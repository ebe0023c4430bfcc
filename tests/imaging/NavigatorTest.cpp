/*
 * Checks how navigators lock an image, clip a rectangle to it, and fill or sample the pixels
 * inside. Sampling coordinates are 16.16 fixed point, and the fraction becomes a blend weight out
 * of 256, so half a pixel weighs 128. Plain sampling counts neighbours beyond the edge as 0, while
 * wrapped sampling repeats the navigator's area. Where a sample is expected to be 0, the variable
 * starts at 1, so the check also proves that the call wrote to it.
 */
#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>

#include <foundation/vCMemory.h>

#include <tests/imaging/CompressedStandIn.h>

#include <gtest/gtest.h>

#include <array>
#include <climits>

namespace {

constexpr int32_t kHalf = 1 << 15; // 0.5 in 16.16
// Multiplying instead of shifting keeps negative values well defined. The argument must lie within
// -32768..32767, or the product overflows int32_t.
constexpr int32_t Fixed(int32_t whole)
{
    return whole * 65536;
}

// A failed lock is recorded as a test failure but does not stop the test, so the null set here may
// be what the caller receives.
uint8_t* FirstPixel(CImageBase& image)
{
    void* pixels = nullptr;
    EXPECT_EQ(kResultOK, image.LockPixels(&pixels));
    return static_cast<uint8_t*>(pixels);
}

// Passing no rectangle makes the navigator cover the whole image, so each pixel receives the
// value.
void FillImage(CImage& image, uint32_t value)
{
    CImNav nav(&image);
    nav.Fill(&value);
}

} // namespace

TEST(NavigatorTest, RectanglesAreMovedByTheOriginAndClamped)
{
    struct Case {
        const char* name;
        vCPoint origin;
        bool whole; // no rectangle
        vCRect rect;
        vCRect area;
    };
    // The origin is added to the rectangle before clipping: with origin (-30, -40), the rectangle
    // 30, 40, 60, 80 becomes 0, 0, 30, 40. Without a rectangle the origin has no effect. An empty
    // or inverted result collapses to 0, 0, 0, 0 instead of keeping a negative size. In the
    // extreme case INT32_MAX + 5 does not fit 32 bits, so the addition must not wrap.
    const Case cases[] = {
        { "sticking out", { 0, 0 }, false, { -10, -10, 20, 200 }, { 0, 0, 20, 50 } },
        { "inside", { 0, 0 }, false, { 10, 20, 30, 40 }, { 10, 20, 30, 40 } },
        { "right of the image", { 0, 0 }, false, { 150, 0, 160, 10 }, { 0, 0, 0, 0 } },
        { "below the image", { 0, 0 }, false, { 10, 50, 20, 60 }, { 0, 0, 0, 0 } },
        { "inverted", { 0, 0 }, false, { 30, 10, 20, 20 }, { 0, 0, 0, 0 } },
        { "origin", { -30, -40 }, false, { 30, 40, 60, 80 }, { 0, 0, 30, 40 } },
        { "origin, whole image", { -30, -40 }, true, {}, { 0, 0, 100, 50 } },
        { "extreme rectangle", { 5, 5 }, false, { INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX }, { 0, 0, 100, 50 } },
    };
    CImage image(100, 50);
    uint8_t* first = FirstPixel(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image.SetOrigin(c.origin);
        CImNav nav(&image, c.whole ? nullptr : &c.rect);
        // The lock succeeds even when the clipped area is empty; only images without pixels leave
        // a navigator unlocked.
        EXPECT_TRUE(nav.IsLocked());
        EXPECT_EQ(nav.Image(), &image);
        EXPECT_EQ(nav.Area(), c.area);
        EXPECT_EQ(nav.Width(), c.area.right - c.area.left);
        EXPECT_EQ(nav.Height(), c.area.bottom - c.area.top);
        // Pixels() points at the top-left of the area, not of the image: for area 10, 20 the
        // offset is 20 * 400 + 10 * 4 = 8040 bytes. The row stride stays that of the full image.
        EXPECT_EQ(nav.Pixels(), first + c.area.top * 400 + c.area.left * 4);
        EXPECT_EQ(nav.RowBytes(), 400);
        EXPECT_EQ(nav.RowPixels(), 100);
        EXPECT_EQ(nav.BytesPerPixel(), 4);
    }
}

TEST(NavigatorTest, ImagesWithoutPixelsLeaveTheNavigatorUnlocked)
{
    CImage never;
    CImage freed(4, 4);
    freed.FreePixels();
    CompressedStandIn compressed(4, 4);
    compressed.DropBuffer();
    // Four ways to have no pixels: no image at all, one never created, one whose pixels were
    // freed, and one whose buffer was dropped.
    CImageBase* images[] = { nullptr, &never, &freed, &compressed };
    vCRect rect { 0, 0, 2, 2 };
    for (CImageBase* image : images) {
        CImNav nav(image, &rect);
        EXPECT_FALSE(nav.IsLocked());
        EXPECT_EQ(nav.Image(), nullptr);
        EXPECT_EQ(nav.Width(), 0);
        EXPECT_EQ(nav.Height(), 0);
        EXPECT_EQ(nav.Pixels(), nullptr);
        uint32_t value = 0xFFFFFFFF;
        // Must return without touching memory, since Pixels() is null here.
        nav.Fill(&value);
        uint32_t sample = 1;
        nav.SampleBilinear(&sample, -kHalf, -kHalf);
        EXPECT_EQ(sample, 0u);
        EXPECT_EQ(nav.SampleBilinearWrapped(&sample, 0, 0), 0u);
    }
}

TEST(NavigatorTest, ReleaseUnlocksEarly)
{
    CImage image(3, 3);
    CImNav nav(&image);
    ASSERT_TRUE(nav.IsLocked());
    nav.Release();
    EXPECT_FALSE(nav.IsLocked());
    EXPECT_EQ(nav.Image(), nullptr);
    EXPECT_EQ(nav.Pixels(), nullptr);
    // A second Release on an unlocked navigator has to be harmless.
    nav.Release();
}

TEST(NavigatorTest, FillWritesOnlyTheArea)
{
    CImage image(6, 4);
    // Right and bottom are exclusive, so this covers columns 1 to 3 and rows 1 to 2, six pixels in
    // all.
    vCRect rect { 1, 1, 4, 3 };
    {
        // The inner scope ends this navigator before the next one opens the same image.
        CImNav nav(&image, &rect);
        uint32_t red = 0xFFFF0000;
        nav.Fill(&red);
    }
    CImNav all(&image);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(all.PixelRow(y)[x], inside ? 0xFFFF0000u : 0u) << x << "," << y;
        }

    // An 8-bit fill leaves the padding of aligned rows alone.
    CImage8 mask;
    EXPECT_EQ(kResultOK, mask.CreateAligned(5, 3));
    uint8_t* bytes = FirstPixel(mask);
    CImNav8 nav8(&mask);
    nav8.Fill(0x7F);
    // Rows of 5 pixels are aligned to 8 bytes, so bytes 5 to 7 of each row are padding and must
    // still be 0.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(bytes[y * 8 + i], i < 5 ? 0x7F : 0) << i << "," << y;
}

// A navigator class locks any image, but its helpers must not read or write past rows of smaller pixels.
TEST(NavigatorTest, HelpersIgnoreImagesOfAnotherPixelSize)
{
    CImage8 mask(4, 2);
    CImNav nav(&mask);
    ASSERT_TRUE(nav.IsLocked());
    EXPECT_EQ(nav.BytesPerPixel(), 1);
    uint32_t white = 0xFFFFFFFF;
    nav.Fill(&white); // ASan reports a write past the 8-byte buffer if this fills
    EXPECT_EQ(FirstPixel(mask)[0], 0);
    uint32_t sample = 1;
    nav.SampleBilinear(&sample, 0, 0);
    EXPECT_EQ(sample, 0u);

    CImage picture(2, 2);
    CImNav16 nav16(&picture);
    EXPECT_EQ(nav16.SampleBilinear(kHalf, kHalf), 0);
    CImNav8 nav8(&picture);
    // The 8-bit fill is refused on 4-byte pixels too, so the helpers need an exact size match, not
    // merely enough room.
    nav8.Fill(3);
    EXPECT_EQ(FirstPixel(picture)[0], 0);
}

TEST(NavigatorTest, SampleBilinearBlendsIntoTransparentMargin)
{
    CImage image(4, 2);
    FillImage(image, 0xFFFFFFFF);
    CImNav nav(&image);
    struct Case {
        const char* name;
        int32_t x;
        int32_t y;
        uint32_t expected;
    };
    // Colour is weighted by alpha, so blending white with the empty margin lowers alpha but leaves
    // the colour at FFFFFF. At x = -1.5 the two columns are -2 and -1, both outside, which gives
    // 0. At column 3 with fraction 0 the outside neighbour has no weight.
    const Case cases[] = {
        { "half a pixel left", -kHalf, 0, 0x80FFFFFF },
        { "half a pixel above", 0, -kHalf, 0x80FFFFFF },
        { "one and a half left", -Fixed(1) - kHalf, 0, 0 },
        { "last column, fraction 0", Fixed(3), 0, 0xFFFFFFFF },
        // Alpha 255 * (1 - 128 / 255) = 127 on this side, 255 * 128 / 255 = 128 on the other.
        { "half past the last column", Fixed(3) + kHalf, 0, 0x7FFFFFFF },
        { "past the last row", 0, Fixed(2), 0 },
        { "past the last column", Fixed(4), 0, 0 },
        { "inside", Fixed(1) + kHalf, kHalf, 0xFFFFFFFF },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t sample = 1;
        nav.SampleBilinear(&sample, c.x, c.y);
        EXPECT_EQ(sample, c.expected);
    }

    // Between opaque black and opaque white at fx = 128: the integer mix, (255 * 128 + 127) / 256.
    nav.PixelRow(0)[0] = 0xFF000000;
    uint32_t sample = 0;
    // 32767 / 256 truncates to 127, which is 0x7F. Both pixels are opaque, so alpha stays 0xFF.
    nav.SampleBilinear(&sample, kHalf, 0);
    EXPECT_EQ(sample, 0xFF7F7F7Fu);
}

TEST(NavigatorTest, SampleBilinearWrappedRepeatsTheArea)
{
    CImage image(8, 5);
    vCRect rect { 2, 1, 5, 4 }; // a 3 x 3 area
    CImNav nav(&image, &rect);
    ASSERT_EQ(nav.Width(), 3);
    // Each column has its own colour, and row 2 also has one green bit flipped, so a wrong column
    // or a wrong last row shows up in the result.
    const uint32_t columns[3] = { 0xFF0000FF, 0xFF00FF00, 0xFFFF0000 };
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            nav.PixelRow(y)[x] = columns[x] ^ (y == 2 ? 0x00000100u : 0u);
    struct Case {
        const char* name;
        int32_t x;
        int32_t y;
        uint32_t expected;
    };
    // Wrapping uses the 3 x 3 area, not the 8 x 5 image, and must fold negatives upward: -1
    // becomes 2, and -30, a multiple of 3, becomes 0. Across the seam red falls from 255 by 127 to
    // 0x80, while blue rises from 0 to 0x7F.
    const Case cases[] = {
        { "x = -1 is the last column", -Fixed(1), 0, columns[2] },
        { "x = width is column 0", Fixed(3), 0, columns[0] },
        { "far to the left", -Fixed(30), 0, columns[0] },
        { "y = -1 is the last row", 0, -Fixed(1), columns[0] ^ 0x100 },
        { "y = height is row 0", Fixed(1), Fixed(3), columns[1] },
        // Half way from the last column to the first: red and blue mixed by the integer step.
        { "across the seam", Fixed(2) + kHalf, 0, 0xFF80007F },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t sample = 1;
        // The result is both returned and stored, and the two must agree.
        EXPECT_EQ(nav.SampleBilinearWrapped(&sample, c.x, c.y), c.expected);
        EXPECT_EQ(sample, c.expected);
    }

    // An area without pixels gives 0 rather than dividing by zero.
    vCRect outside { 50, 0, 60, 5 };
    CImNav empty(&image, &outside);
    ASSERT_TRUE(empty.IsLocked());
    uint32_t sample = 1;
    EXPECT_EQ(empty.SampleBilinearWrapped(&sample, Fixed(1), Fixed(1)), 0u);
}

TEST(NavigatorTest, EightBitSampling)
{
    CImage8 mask(2, 2);
    CImNav8 nav(&mask);
    nav.PixelRow(0)[0] = 0;
    nav.PixelRow(0)[1] = 255;
    nav.PixelRow(1)[0] = 255;
    nav.PixelRow(1)[1] = 255;
    struct Case {
        const char* name;
        int32_t x;
        int32_t y;
        int expected;
    };
    // The second case starts in the last column, so its right neighbour is the margin's 0. The
    // two-step case blends along x in both rows first, then along y: 127 + 64 = 191.
    const Case cases[] = {
        // The shared step rounds by +127 before dividing by 256: (255 * 128 + 127) / 256 = 127 upward,
        // 255 - 127 = 128 downward.
        { "0 toward 255 at 128", kHalf, 0, 127 },
        { "255 toward 0 at 128", Fixed(1) + kHalf, Fixed(1), 128 },
        { "exact pixel", Fixed(1), 0, 255 },
        { "two steps", kHalf, kHalf, 191 }, // top 127, bottom 255: 127 + (128 * 128 + 127) / 256
        { "beyond the margin", -Fixed(2), 0, 0 },
        { "below", 0, Fixed(2), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nav.SampleBilinear(c.x, c.y), c.expected);
    }
}

TEST(NavigatorTest, SixteenBitNeighboursAndSampling)
{
    CImage16 amounts(3, 2);
    CImNav16 nav(&amounts);
    nav.PixelRow(0)[0] = 0x0000;
    nav.PixelRow(0)[1] = 0xFFFF;
    nav.PixelRow(0)[2] = 0x12F0;
    nav.PixelRow(1)[2] = 0x3410;

    uint16_t tl, tr, bl, br;
    // The position given is the top-left of a 2 x 2 block; neighbours outside the image come back
    // as 0. Pixels (0, 1) and (1, 1) were never written and still hold 0.
    nav.GetNeighbours(&tl, &tr, &bl, &br, 1, 0);
    EXPECT_EQ((std::array<uint16_t, 4> { tl, tr, bl, br }), (std::array<uint16_t, 4> { 0xFFFF, 0x12F0, 0, 0x3410 }));
    nav.GetNeighbours(&tl, &tr, &bl, &br, 2, 1); // only the top-left is inside
    EXPECT_EQ((std::array<uint16_t, 4> { tl, tr, bl, br }), (std::array<uint16_t, 4> { 0x3410, 0, 0, 0 }));
    nav.GetNeighbours(&tl, &tr, &bl, &br, -1, -1); // only the bottom-right is inside
    EXPECT_EQ((std::array<uint16_t, 4> { tl, tr, bl, br }), (std::array<uint16_t, 4> { 0, 0, 0, 0 }));
    nav.GetNeighbours(&tl, &tr, &bl, &br, -2, 0);
    EXPECT_EQ((std::array<uint16_t, 4> { tl, tr, bl, br }), (std::array<uint16_t, 4> { 0, 0, 0, 0 }));

    EXPECT_EQ(nav.SampleBilinear(-kHalf, Fixed(1)), 0); // all four neighbours 0
    // 0 toward 65535 at fx = 128: (65535 * 128 + 127) / 256 = 32767.
    EXPECT_EQ(nav.SampleBilinear(kHalf, 0), 32767);
    EXPECT_EQ(nav.SampleBilinear(Fixed(2), 0), 0x12F0);
    // Bytes: high bytes 0x12 and 0x34 down the last column, low bytes 0xF0 and 0x10.
    EXPECT_EQ(nav.SampleBilinearByte(Fixed(2), kHalf, ByteHalf::High), 0x12 + ((0x34 - 0x12) * 128 + 127) / 256);
    // Each half of the 16-bit value is blended as a separate byte, with no carry between them: the
    // low half gives 240 - 112 = 128, the high half 18 + 17 = 35.
    EXPECT_EQ(nav.SampleBilinearByte(Fixed(2), kHalf, ByteHalf::Low), 0xF0 - ((0xF0 - 0x10) * 128 + 127) / 256);
}
