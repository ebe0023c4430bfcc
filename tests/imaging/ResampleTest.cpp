/*
 * Checks image copying and resampling by filling small images with known patterns, running one
 * function and comparing the pixels with values worked by hand or recomputed in the test. Data
 * goes from an image through a navigator into the function, and comes back through PixelRow, At8
 * or At32. The expected bilinear values rest on one rule: the step is source size over destination
 * size in 16.16 fixed point, and sampling starts at step - 1 when the step is at least 0.5,
 * otherwise at -0.5. Later tests put the same content through Compress and the run-length readers,
 * and call Decompress before looking at a destination that was compressed again. Tests share no
 * images, and their random generators have fixed seeds, so a failure repeats.
 */
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCopy.h>
#include <imaging/Resample.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>

#include <tests/support/ImagePixels.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace {

// Pixels are written as 0xAARRGGBB, with alpha in the top byte.
constexpr uint32_t kOpaqueRed = 0xFFFF0000;
constexpr uint32_t kClearGreen = 0x0000FF00; // fully transparent, but with vivid colour bits

// Must return void, because ASSERT_TRUE leaves the function with a plain return. A failed lock
// therefore ends only this helper: the failure is recorded, but the calling test carries on with
// an unfilled image.
void Fill8(CImage8& image, const std::function<uint8_t(int32_t, int32_t)>& value)
{
    CImNav8 nav(&image);
    ASSERT_TRUE(nav.IsLocked());
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            nav.PixelRow(y)[x] = value(x, y);
}

// Opens a navigator for each read, which is slow but leaves none open between calls. The
// coordinates are not checked, so the caller must keep them inside the image.
uint8_t At8(CImage8& image, int32_t x, int32_t y)
{
    CImNav8 nav(&image);
    return nav.PixelRow(y)[x];
}

// All 32 bits are random, so alpha varies too and fully transparent pixels may carry colour. The
// standard fixes the output of mt19937 for a given seed, so the pictures are the same on each
// platform.
uint32_t RandomPixel(std::mt19937& random)
{
    return static_cast<uint32_t>(random());
}

} // namespace

TEST(ResampleTest, CopyNavConvertsBetweenPixelSizes)
{
    // Both pixel values sit in the low bytes of a uint32_t, whatever the pixel size; the byte
    // counts say how many of those bytes are real.
    struct Case {
        const char* name;
        int32_t fromBytes;
        uint32_t from;
        int32_t toBytes;
        uint32_t expected;
    };
    // White in 16 bits is 65535 = 255 * 257, so 257 links the two grey scales. 1000 / 257 = 3.9
    // becomes 3 and 513 / 257 = 1.996 becomes 1, which shows truncation rather than rounding.
    // Colour to 16 bits multiplies before dividing by 3: 96 * 257 / 3 = 8224. Grey to 32 bits
    // comes out opaque.
    const Case cases[] = {
        { "white 32 -> 16", 4, 0xFFFFFFFF, 2, 65535 },
        { "white 32 -> 8", 4, 0xFFFFFFFF, 1, 255 },
        { "grey 8 -> 32", 1, 128, 4, 0xFF808080 },
        { "full 16 -> 8", 2, 65535, 1, 255 },
        { "colour 32 -> 8 ignores alpha", 4, 0x00102030, 1, (0x10 + 0x20 + 0x30) / 3 },
        { "colour 32 -> 16", 4, 0x00102030, 2, (0x10 + 0x20 + 0x30) * 257 / 3 },
        { "16 -> 32 through 8-bit grey", 2, 1000, 4, 0xFF030303 },
        { "8 -> 16", 1, 200, 2, 200 * 257 },
        { "16 -> 8 truncates", 2, 513, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The return type is spelled out because the three branches build different unique_ptr
        // types, which a lambda could not deduce to one.
        auto make = [](int32_t bytes) -> std::unique_ptr<CImageBase> {
            if (bytes == 4)
                return std::make_unique<CImage>(2, 2);
            if (bytes == 2)
                return std::make_unique<CImage16>(2, 2);
            return std::make_unique<CImage8>(2, 2);
        };
        auto source = make(c.fromBytes);
        auto destination = make(c.toBytes);
        CImNavBase from(source.get(), nullptr);
        // Copies the low bytes of the value into each pixel, which relies on little-endian byte
        // order: for a 2-byte pixel, 1000 (0x03E8) is stored as E8 03.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
                std::memcpy(from.RowAddress(y) + x * c.fromBytes, &c.from, static_cast<size_t>(c.fromBytes));
        CImNavBase to(destination.get(), nullptr);
        ASSERT_EQ(CopyNav(&to, &from), kResultOK);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 2; ++x) {
                // Starts at zero on each pass because memcpy fills only toBytes bytes; the others
                // must be 0 for the comparison with expected to hold.
                uint32_t value = 0;
                std::memcpy(&value, to.RowAddress(y) + x * c.toBytes, static_cast<size_t>(c.toBytes));
                EXPECT_EQ(value, c.expected);
            }
        }
    }
}

// Shifting an area within one image in each direction must read every row before overwriting it.
TEST(ResampleTest, CopyNavShiftsWithinOneImageInAnyDirection)
{
    struct Case {
        const char* name;
        int32_t dx;
        int32_t dy;
    };
    // The 4 x 4 area starts at (2, 2) in an 8 x 8 image, so shifts of up to 2 stay inside while
    // source and destination still overlap. Moving down with the top row first would write row 2
    // over row 3 before row 3 was read, and row 2 would then spread downwards.
    const Case cases[] = { { "down", 0, 1 }, { "up", 0, -1 }, { "right", 1, 0 }, { "left", -1, 0 },
        { "down right", 2, 2 }, { "up left", -2, -1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImage image(8, 8);
        // Each pixel encodes its own position, y * 16 + x with x below 16, so a pixel taken from
        // the wrong place cannot match by chance.
        Fill32(image, [](int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(y * 16 + x); });
        // The snapshot has to be taken before the move, since the image is both source and
        // destination.
        CImage before(8, 8);
        ASSERT_EQ(CopyImage(&before, &image), kResultOK);
        const vCRect from { 2, 2, 6, 6 };
        const vCRect to { 2 + c.dx, 2 + c.dy, 6 + c.dx, 6 + c.dy };
        {
            CImNav source(&image, &from);
            CImNav destination(&image, &to);
            ASSERT_EQ(CopyNav(&destination, &source), kResultOK);
        }
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
                // Inside the target area the old pixel at (x - dx, y - dy) is expected: for "down
                // right", (4, 4) must hold what (2, 2) held. Outside it nothing may change, which
                // also catches a copy that writes too far.
                const uint32_t expected = inside ? At32(before, x - c.dx, y - c.dy) : At32(before, x, y);
                ASSERT_EQ(At32(image, x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(ResampleTest, NavigatorFunctionsRefuseNullAndUnlockedNavigators)
{
    CImage image(4, 4);
    CImage empty; // never created: its navigators stay unlocked
    CImNav locked(&image);
    CImNav unlocked(&empty);
    using NavFunction = std::function<int32_t(CImNavBase*, CImNavBase*)>;
    // ScaleNav takes a filter as a third argument, so a lambda binds it to fit the common
    // two-argument signature.
    const NavFunction functions[] = {
        CopyNav,
        [](CImNavBase* d, CImNavBase* s) { return ScaleNav(d, s, ResampleFilter::Bilinear); },
        BoxReduceNav,
        ScaleNavBilinear32,
    };
    for (const NavFunction& function : functions) {
        EXPECT_EQ(function(nullptr, &locked), kResultBadArgument);
        EXPECT_EQ(function(&locked, nullptr), kResultBadArgument);
        EXPECT_EQ(function(&unlocked, &locked), kResultBadArgument);
        EXPECT_EQ(function(&locked, &unlocked), kResultBadArgument);
    }
    // An empty destination area is no error.
    const vCRect none { 1, 1, 1, 3 };
    // Right equals left, so the area is 0 wide and 2 high. It differs in size from the 4 x 4
    // source, yet CopyNav returns success: emptiness takes precedence over the size mismatch
    // refused below.
    CImNav emptyArea(&image, &none);
    EXPECT_EQ(CopyNav(&emptyArea, &locked), kResultOK);
    EXPECT_EQ(ScaleNav(&emptyArea, &locked, ResampleFilter::Box), kResultOK);
    // Areas of different sizes cannot be copied.
    const vCRect smaller { 0, 0, 3, 3 };
    CImNav part(&image, &smaller);
    EXPECT_EQ(CopyNav(&part, &locked), kResultBadArgument);
}

TEST(ResampleTest, ScaleNavRefusesSourcesWiderOrTallerThan32766)
{
    CImage8 destination(2, 1);
    CImNav8 to(&destination);
    {
        CImage8 wide(32767, 1);
        CImNav8 from(&wide);
        EXPECT_EQ(ScaleNav(&to, &from, ResampleFilter::Bilinear), kResultBadArgument);
    }
    // One column fewer than the refused width is accepted. The step is 32766 / 2 = 16383 and the
    // start 16382, so the two samples fall on columns 16382 and 32765, the last of the dark half
    // and the last of the image.
    CImage8 widest(32766, 2);
    Fill8(widest, [](int32_t x, int32_t) { return static_cast<uint8_t>(x < 16383 ? 10 : 200); });
    CImNav8 from(&widest);
    ASSERT_EQ(ScaleNav(&to, &from, ResampleFilter::Bilinear), kResultOK);
    EXPECT_EQ(to.PixelRow(0)[0], 10);
    EXPECT_EQ(to.PixelRow(0)[1], 200);
}

// 100 -> 50: step 2.0 and start 1.0 sample columns 1, 3, 5 ... exactly; the box averages pairs.
TEST(ResampleTest, ScaleNavHalvingSamplesOddColumnsOrAveragesPairs)
{
    CImage8 source(100, 4);
    // The largest value is 2 * 99 = 198, so the cast to a byte loses nothing.
    Fill8(source, [](int32_t x, int32_t) { return static_cast<uint8_t>(2 * x); });
    CImage8 destination(50, 2);
    CImNav8 from(&source);
    CImNav8 to(&destination);
    ASSERT_EQ(ScaleNav(&to, &from, ResampleFilter::Bilinear), kResultOK);
    for (int32_t x = 0; x < 50; ++x)
        ASSERT_EQ(to.PixelRow(1)[x], 2 * (2 * x + 1)) << x;
    ASSERT_EQ(ScaleNav(&to, &from, ResampleFilter::Box), kResultOK);
    // Columns 2x and 2x + 1 hold 4x and 4x + 2, whose mean is 4x + 1. The bilinear result above is
    // 4x + 2, so the two filters differ by one in each column and cannot be mistaken for each
    // other.
    for (int32_t x = 0; x < 50; ++x)
        ASSERT_EQ(to.PixelRow(1)[x], (4 * x + 4 * x + 2) / 2) << x;
}

// 10 -> 40: step 0.25 starts half a pixel before column 0, so the first columns repeat it.
TEST(ResampleTest, ScaleNavEnlargingRepeatsTheFirstColumn)
{
    CImage source(10, 1);
    Fill32(source, [](int32_t x, int32_t) { return 0xFF000000u | static_cast<uint32_t>(x * 20); });
    CImage destination(40, 1);
    CImNav from(&source);
    CImNav to(&destination);
    ASSERT_EQ(ScaleNav(&to, &from, ResampleFilter::Box), kResultOK); // the box is for reductions only
    const uint32_t* out = to.PixelRow(0);
    EXPECT_EQ(out[0], 0xFF000000u); // -0.5
    EXPECT_EQ(out[1], 0xFF000000u); // -0.25
    EXPECT_EQ(out[2], 0xFF000000u); // 0.0
    // The fraction 0.25 is 64 of 256, and (1280 + 127) / 256 gives 5. Adding 127 rather than 128
    // makes an exact half round down.
    EXPECT_EQ(out[3], 0xFF000000u | (20 * 64 + 127) / 256); // 0.25: a quarter toward column 1
    EXPECT_EQ(out[39], 0xFF000000u | 180); // 9.25: the last column repeats
}

// Hand-worked 2 x 2 -> 4 x 4 enlargement of bytes: step 0.5 starts at -0.5, so source positions
// are -0.5, 0, 0.5, 1.0 on both axes.
TEST(ResampleTest, ScaleNavEnlargesATwoByTwoFixture)
{
    CImage8 source(2, 2);
    Fill8(source, [](int32_t x, int32_t y) { return static_cast<uint8_t>(x == y ? 0 : 255); });
    CImage8 destination(4, 4);
    CImNav8 from(&source);
    CImNav8 to(&destination);
    ASSERT_EQ(ScaleNav(&to, &from, ResampleFilter::Bilinear), kResultOK);
    // A value halfway between 0 and 255 stays on the side of the left or upper sample: 0 toward
    // 255 gives 127, 255 toward 0 gives 128. The centre at (0.5, 0.5) lies between 127 above and
    // 128 below, and so is 127. A changed rounding rule shows up here first.
    const uint8_t expected[4][4] = {
        { 0, 0, 127, 255 },
        { 0, 0, 127, 255 },
        { 127, 127, 127, 128 },
        { 255, 255, 128, 0 },
    };
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(to.PixelRow(y)[x], expected[y][x]) << x << "," << y;
}

// With equal sizes the step is 1.0 and the start 0, so each bilinear sample has fraction 0 and
// each box holds one pixel. The random source includes translucent pixels, so the alpha-weighted
// function must also give colour back unchanged after weighting it.
TEST(ResampleTest, EqualSizesResampleExactly)
{
    std::mt19937 random(7);
    CImage source(5, 3);
    Fill32(source, [&](int32_t, int32_t) { return RandomPixel(random); });
    CImNav from(&source);
    using Resampler = std::function<int32_t(CImNavBase*, CImNavBase*)>;
    const Resampler resamplers[] = {
        [](CImNavBase* d, CImNavBase* s) { return ScaleNav(d, s, ResampleFilter::Bilinear); },
        [](CImNavBase* d, CImNavBase* s) { return ScaleNav(d, s, ResampleFilter::Box); },
        BoxReduceNav,
        ScaleNavBilinear32,
    };
    for (const Resampler& resample : resamplers) {
        // A fresh destination for each function keeps one that writes nothing from passing on the
        // pixels of the one before.
        CImage destination(5, 3);
        CImNav to(&destination);
        ASSERT_EQ(resample(&to, &from), kResultOK);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                ASSERT_EQ(to.PixelRow(y)[x], from.PixelRow(y)[x]);
    }
}

// Halving with the box gives the floor of the mean of each 2 x 2 block, channel by channel.
TEST(ResampleTest, BoxHalvingIsTheMeanOfTwoByTwoBlocks)
{
    std::mt19937 random(11);
    CImage source(8, 6);
    Fill32(source, [&](int32_t, int32_t) { return RandomPixel(random); });
    CImage destination(4, 3);
    CImNav from(&source);
    CImNav to(&destination);
    ASSERT_EQ(ScaleNav(&to, &from, ResampleFilter::Box), kResultOK);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            // Takes the four bytes of the pixel in turn, alpha included, so the plain box is
            // expected to average alpha like any colour channel.
            for (uint32_t shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (int32_t j = 0; j < 2; ++j)
                    for (int32_t i = 0; i < 2; ++i)
                        sum += (from.PixelRow(2 * y + j)[2 * x + i] >> shift) & 0xFF;
                ASSERT_EQ((to.PixelRow(y)[x] >> shift) & 0xFF, sum / 4) << x << "," << y << " shift " << shift;
            }
        }
    }
    // 8-bit from 32-bit: the mean of the colour channels over the block.
    CImage8 grey(4, 3);
    CImNav8 toGrey(&grey);
    ASSERT_EQ(BoxReduceNav(&toGrey, &from), kResultOK);
    // Four pixels with three channels each make 12 samples, divided once at the end. Dividing per
    // pixel first would lose more: channel sums of 2, 2, 2 and 6 give 12 / 12 = 1, but 0, 0, 0 and
    // 2 would average to 0. The random alpha must not affect the result.
    uint32_t sum = 0;
    for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 2; ++i) {
            const uint32_t p = from.PixelRow(j)[i];
            sum += CPixel::R(p) + CPixel::G(p) + CPixel::B(p);
        }
    EXPECT_EQ(toGrey.PixelRow(0)[0], sum / 12);
}

// Half opaque red, half transparent black, reduced to one pixel: the alpha-weighted box keeps pure
// red, the plain box darkens it.
TEST(ResampleTest, AlphaWeightedBoxKeepsTheColourOfVisiblePixels)
{
    CImage source(4, 4);
    Fill32(source, [](int32_t x, int32_t) { return x < 2 ? kOpaqueRed : 0u; });
    CImage destination(1, 1);
    CImNav from(&source);
    CImNav to(&destination);
    ASSERT_EQ(ScaleNavBilinear32(&to, &from), kResultOK);
    // Eight of 16 pixels are opaque, so alpha is 8 * 255 / 16 = 127 (0x7F). Red is divided by the
    // summed alpha instead of the pixel count: 8 * 255 * 255 / (8 * 255) = 255.
    EXPECT_EQ(to.PixelRow(0)[0], 0x7FFF0000u);
    ASSERT_EQ(BoxReduceNav(&to, &from), kResultOK);
    // Here red is divided by all 16 pixels, as alpha is, and falls to 127.
    EXPECT_EQ(to.PixelRow(0)[0], 0x7F7F0000u);
}

// Transparent pixels with vivid colour bits beside opaque red, resampled up and down on either axis:
// no visible output pixel may show any of the transparent pixels' green.
TEST(ResampleTest, AlphaWeightedResamplingNeverBleedsTransparentColour)
{
    struct Case {
        int32_t sourceWidth, sourceHeight, width, height;
    };
    // The last two cases shrink one axis while enlarging the other: 4 x 2 becomes 2 x 4 and 3 x 4
    // becomes 5 x 2.
    const Case cases[] = { { 2, 2, 3, 3 }, { 2, 2, 4, 4 }, { 3, 3, 7, 5 }, { 4, 4, 3, 3 }, { 4, 4, 2, 2 },
        { 4, 4, 1, 1 }, { 4, 2, 2, 4 }, { 3, 4, 5, 2 } };
    // Checkerboard, rows, columns and a diagonal corner put the red and green neighbours in
    // different sample positions. The last pattern uses half-transparent red, so weights other
    // than 0 and 255 take part.
    const std::function<uint32_t(int32_t, int32_t)> patterns[] = {
        [](int32_t x, int32_t y) { return (x + y) % 2 ? kClearGreen : kOpaqueRed; },
        [](int32_t, int32_t y) { return y == 0 ? kOpaqueRed : kClearGreen; },
        [](int32_t x, int32_t) { return x == 0 ? kClearGreen : kOpaqueRed; },
        [](int32_t x, int32_t y) { return x + y >= 3 ? kClearGreen : 0x80FF0000u; },
    };
    for (const Case& c : cases) {
        for (size_t p = 0; p < std::size(patterns); ++p) {
            SCOPED_TRACE(testing::Message()
                << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.width << "x" << c.height << " pattern " << p);
            CImage source(c.sourceWidth, c.sourceHeight);
            Fill32(source, patterns[p]);
            CImage destination(c.width, c.height);
            CImNav from(&source);
            CImNav to(&destination);
            ASSERT_EQ(ScaleNavBilinear32(&to, &from), kResultOK);
            for (int32_t y = 0; y < c.height; ++y) {
                for (int32_t x = 0; x < c.width; ++x) {
                    const uint32_t out = to.PixelRow(y)[x];
                    // A fully transparent result shows no colour, so its colour bits are left
                    // unchecked. Any other pixel must be exactly red: losing a single level to
                    // rounding in the weighting fails as well.
                    if (CPixel::A(out) != 0) {
                        EXPECT_EQ(out & 0x00FFFFFFu, 0x00FF0000u) << x << "," << y;
                    }
                }
            }
        }
    }
}

// Box sums over large sources exceed 32 bits: 300 x 300 opaque white gives alpha-weighted channel sums
// of 90000 x 255 x 255, and a 32766 x 200 source summed into one grey byte 765 x 6.5 million.
TEST(ResampleTest, LargeBoxSumsDoNotOverflow)
{
    const uint32_t white = 0xFFFFFFFF;
    CImage square(300, 300);
    // The navigator is a temporary that ends with the statement, so it is gone before the next one
    // opens on the same image.
    CImNav(&square).Fill(&white);
    CImage one(1, 1);
    {
        CImNav from(&square);
        CImNav to(&one);
        // 90000 * 255 * 255 is 5,852,250,000, above the 32-bit limit of 4,294,967,295; a wrapped
        // sum would not divide back to 255.
        ASSERT_EQ(ScaleNavBilinear32(&to, &from), kResultOK);
        EXPECT_EQ(to.PixelRow(0)[0], white);
    }
    CImage wide(kMaxScaleSource, 200);
    CImNav(&wide).Fill(&white);
    CImNav from(&wide);
    CImage8 grey(1, 1);
    CImNav8 toGrey(&grey);
    // 32766 * 200 * 765 is 5,013,198,000, again past 32 bits, this time in the unweighted sum that
    // adds three channels per pixel.
    ASSERT_EQ(ScaleNav(&toGrey, &from, ResampleFilter::Box), kResultOK);
    EXPECT_EQ(toGrey.PixelRow(0)[0], 255);
    CImNav to(&one);
    ASSERT_EQ(ScaleNavBilinear32(&to, &from), kResultOK);
    EXPECT_EQ(to.PixelRow(0)[0], white);
}

// An empty source area has nothing to sample: the destination is left alone and no row is read.
TEST(ResampleTest, EmptySourceAreasChangeNothing)
{
    CImage source(4, 4);
    const vCRect none { 2, 0, 2, 4 };
    CImNav from(&source, &none);
    CImage destination(3, 3);
    // A value that no resampler could produce from this source, so a write to the checked pixel
    // would be noticed.
    const uint32_t marker = 0x12345678;
    CImNav to(&destination);
    to.Fill(&marker);
    EXPECT_EQ(ScaleNav(&to, &from, ResampleFilter::Bilinear), kResultOK);
    EXPECT_EQ(BoxReduceNav(&to, &from), kResultOK);
    EXPECT_EQ(ScaleNavBilinear32(&to, &from), kResultOK);
    EXPECT_EQ(to.PixelRow(2)[2], marker);
}

TEST(ResampleTest, CopyImageCopiesTheSharedTopLeftArea)
{
    CImage source(200, 100);
    // The column fits in the low byte (199 at most) and the row in the next, so each pixel names
    // its position.
    Fill32(source, [](int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(y << 8 | x); });
    CImage destination(50, 300);
    ASSERT_EQ(CopyImage(&destination, &source), kResultOK);
    // The shared area is 50 x 100, making (49, 99) its last pixel. Row 100 just below must keep
    // the zero of a new image.
    EXPECT_EQ(At32(destination, 49, 99), 0xFF000000u | (99 << 8 | 49));
    EXPECT_EQ(At32(destination, 0, 100), 0u);
    // Between pixel sizes the shared area is converted.
    CImage8 grey(300, 50);
    ASSERT_EQ(CopyImage(&grey, &source), kResultOK);
    // The pixel has red 0, green 49 and blue 199, so the grey is 248 / 3 = 82. Column 200 is the
    // first one past the source.
    EXPECT_EQ(At8(grey, 199, 49), (49 + 199) / 3);
    EXPECT_EQ(At8(grey, 200, 0), 0);
    // Nothing to copy is no error.
    CImage empty;
    EXPECT_EQ(CopyImage(&destination, &empty), kResultOK);
    // CopyImage treats a null image as nothing to copy, unlike CopyNav, which refuses a null
    // navigator.
    EXPECT_EQ(CopyImage(nullptr, &source), kResultOK);
}

TEST(ResampleTest, ScaleImageResamplesWholeImages)
{
    CImage source(8, 8);
    // Red fills the top left and bottom right 4 x 4 quarters. Reducing to 2 x 2 makes each box
    // cover exactly one quarter, so the results are pure colours without mixing.
    Fill32(source, [](int32_t x, int32_t y) { return (x < 4) == (y < 4) ? kOpaqueRed : 0u; });
    CImage destination(2, 2);
    ASSERT_EQ(ScaleImage(&destination, &source, ResampleFilter::Box), kResultOK);
    EXPECT_EQ(At32(destination, 0, 0), kOpaqueRed);
    EXPECT_EQ(At32(destination, 1, 0), 0u);
    CImage8 grey(2, 2);
    ASSERT_EQ(ScaleImage(&grey, &source, ResampleFilter::Box), kResultOK);
    EXPECT_EQ(At8(grey, 1, 1), 255 / 3);
    ASSERT_EQ(ScaleImage32(&destination, &source), kResultOK);
    EXPECT_EQ(At32(destination, 1, 1), kOpaqueRed);
    // 16-bit pixels are not resampled.
    CImage16 amounts(2, 2);
    EXPECT_EQ(ScaleImage(&amounts, &source, ResampleFilter::Bilinear), kResultBadArgument);
}

namespace {

// A compressible 32-bit picture: horizontal bands of one colour with a few literal stretches, no
// transparent pixels (their colour bits would not survive compression).
void FillBanded(CImage& image)
{
    // On rows 2, 7, 12 and so on, three of each seven pixels differ from one another and break the
    // runs. The band colour changes every third row; for 18 rows it reaches 5 * 0x203040 =
    // 0xA0F140, which stays below the alpha byte.
    Fill32(image, [](int32_t x, int32_t y) {
        if (y % 5 == 2 && x % 7 < 3)
            return 0xFF000000u | static_cast<uint32_t>(x * 37 + y * 11);
        return 0xFF000000u | static_cast<uint32_t>((y / 3) * 0x203040);
    });
}

} // namespace

// The run-length readers sample exactly as the navigator resamplers wherever a destination column has
// a right neighbour in the source; the box reads the same boxes everywhere.
TEST(ResampleTest, CompressedSourcesResampleLikeTheirPixels)
{
    CImage source(24, 18);
    FillBanded(source);
    ASSERT_EQ(source.Compress(), kResultOK);
    ASSERT_TRUE(source.IsCompressed());
    // The twin has been through compression and the original has not. Comparing them first shows
    // the round trip is lossless, so a later difference must come from the sampling.
    CImage twin(24, 18);
    ASSERT_EQ(CopyImage(&twin, &source), kResultOK); // expands the run-length form
    CImage original(24, 18);
    FillBanded(original);
    {
        CImNav a(&twin);
        CImNav b(&original);
        for (int32_t y = 0; y < 18; ++y)
            for (int32_t x = 0; x < 24; ++x)
                ASSERT_EQ(a.PixelRow(y)[x], b.PixelRow(y)[x]);
    }

    struct Case {
        int32_t width, height;
        ResampleFilter filter;
    };
    // Equal size, reduction and enlargement for the bilinear filter. For the box, 8 x 6 gives
    // whole boxes of 3 x 3 pixels, while 5 x 4 gives uneven ones of 4.8 x 4.5.
    const Case cases[] = { { 24, 18, ResampleFilter::Bilinear }, { 10, 7, ResampleFilter::Bilinear },
        { 50, 40, ResampleFilter::Bilinear }, { 8, 6, ResampleFilter::Box }, { 5, 4, ResampleFilter::Box } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " filter " << static_cast<int>(c.filter));
        CImage fromMask(c.width, c.height);
        CImage fromPixels(c.width, c.height);
        CImNav to(&fromMask);
        CImNav reference(&fromPixels);
        CImNav pixels(&twin);
        ASSERT_EQ(ScaleRLEToNav(&to, &source, c.filter), kResultOK);
        ASSERT_EQ(ScaleNav(&reference, &pixels, c.filter), kResultOK);
        // Repeats the position rule to find which source column each destination column samples.
        // At width 50 the step is 31457, below 0x8000, so sampling starts at -32768.
        const int64_t step = int64_t { 24 } * 65536 / c.width;
        const int64_t x0 = step >= 0x8000 ? step - 0x10000 : -0x8000;
        const bool box = c.filter == ResampleFilter::Box;
        for (int32_t x = 0; x < c.width; ++x) {
            const int64_t sx = x0 + x * step;
            // 23 is the last source column, which has no right neighbour. At width 50, columns 0
            // and 1 fall at -32768 and -1311 and are skipped; column 2, at 30146, is the first one
            // compared.
            if (!box && (sx < 0 || (sx >> 16) >= 23))
                continue; // the repeated edge column rounds differently through the reader
            for (int32_t y = 0; y < c.height; ++y)
                ASSERT_EQ(to.PixelRow(y)[x], reference.PixelRow(y)[x]) << x << "," << y;
        }
    }
    // Equal sizes through the reader land on every pixel with fractions 0: exact.
    CImage same(24, 18);
    {
        CImNav to(&same);
        ASSERT_EQ(ScaleRLEToNav(&to, &source, ResampleFilter::Bilinear), kResultOK);
        CImNav b(&original);
        for (int32_t y = 0; y < 18; ++y)
            for (int32_t x = 0; x < 24; ++x)
                ASSERT_EQ(to.PixelRow(y)[x], b.PixelRow(y)[x]);
    }
    // The alpha-weighted whole-image resampler does not read compressed sources.
    EXPECT_EQ(ScaleImage32(&same, &source), kResultBadArgument);
}

TEST(ResampleTest, CompressedGreySourcesConvertToTheDestination)
{
    CImage8 source(20, 20);
    Fill8(source, [](int32_t x, int32_t) { return static_cast<uint8_t>(x < 10 ? 30 : 210); });
    ASSERT_EQ(source.Compress(), kResultOK);
    ASSERT_TRUE(source.IsCompressed());
    CImage colour(2, 2);
    ASSERT_EQ(ScaleImage(&colour, &source, ResampleFilter::Box), kResultOK);
    // Each box covers 10 x 10 pixels of a single grey, so 30 (0x1E) and 210 (0xD2) arrive unmixed,
    // repeated in the three colour channels with full alpha.
    EXPECT_EQ(At32(colour, 0, 1), 0xFF1E1E1Eu);
    EXPECT_EQ(At32(colour, 1, 0), 0xFFD2D2D2u);
    CImage8 grey(20, 20);
    ASSERT_EQ(CopyImage(&grey, &source), kResultOK);
    // Columns 9 and 10 lie on either side of the edge between the greys, so a run that is one
    // pixel too long or short is caught.
    EXPECT_EQ(At8(grey, 9, 19), 30);
    EXPECT_EQ(At8(grey, 10, 0), 210);
    // A compressed 32-bit image does not expand into bytes: nothing is written.
    CImage banded(24, 18);
    FillBanded(banded);
    ASSERT_EQ(banded.Compress(), kResultOK);
    CImNav8 bytes(&grey);
    // The mismatch in pixel size is reported as success, so the return value alone does not tell a
    // caller that pixels were written. The 210 left by the previous copy shows that they were not.
    EXPECT_EQ(DecodeRLEToNav(&bytes, &banded), kResultOK);
    EXPECT_EQ(bytes.PixelRow(0)[10], 210);
    EXPECT_EQ(DecodeRLEToNav(&bytes, nullptr), kResultBadArgument);
}

// A compressed destination is expanded for the copy or the resampling and compressed again after.
TEST(ResampleTest, CompressedDestinationsAreCompressedAgain)
{
    CImage destination(30, 30);
    const uint32_t blue = 0xFF0000FF;
    CImNav(&destination).Fill(&blue);
    ASSERT_EQ(destination.Compress(), kResultOK);
    ASSERT_TRUE(destination.IsCompressed());
    CImage source(10, 10);
    const uint32_t red = kOpaqueRed;
    CImNav(&source).Fill(&red);
    // Only the top left 10 x 10 pixels turn red. The blue around them exists only in compressed
    // form, so it must be expanded before the copy or it would be lost.
    ASSERT_EQ(CopyImage(&destination, &source), kResultOK);
    EXPECT_TRUE(destination.IsCompressed());
    // Expands the image so that At32 can read its pixels.
    ASSERT_EQ(destination.Decompress(), kResultOK);
    EXPECT_EQ(At32(destination, 9, 9), red);
    EXPECT_EQ(At32(destination, 10, 9), blue);
    ASSERT_EQ(destination.Compress(), kResultOK);
    ASSERT_EQ(ScaleImage(&destination, &source, ResampleFilter::Bilinear), kResultOK);
    EXPECT_TRUE(destination.IsCompressed());
    ASSERT_EQ(destination.Decompress(), kResultOK);
    EXPECT_EQ(At32(destination, 29, 29), red);

    // New content that does not compress leaves the destination expanded, holding that content.
    ASSERT_EQ(destination.Compress(), kResultOK);
    ASSERT_TRUE(destination.IsCompressed());
    CImage noise(30, 30);
    // Neighbours in a row differ by 7919, so there are no runs to shorten. The largest sum is
    // 3,266,792, which stays clear of the alpha byte.
    Fill32(noise, [](int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(x * 7919 + y * 104729); });
    ASSERT_EQ(CopyImage(&destination, &noise), kResultOK);
    EXPECT_FALSE(destination.IsCompressed());
    EXPECT_EQ(destination.Mask(), nullptr);
    EXPECT_EQ(At32(destination, 29, 29), At32(noise, 29, 29));
    EXPECT_EQ(At32(destination, 3, 17), At32(noise, 3, 17));
}

// The widest compressed source: positions of 32767 x 65536 and box sums of 765 x 5.9 million pixels
// need 64-bit arithmetic.
TEST(ResampleTest, WideCompressedSourcesDoNotOverflow)
{
    // One column wider than ScaleNav accepts; the run-length readers do not share its limit.
    constexpr int32_t kWidth = CImageBase::kMaxSide;
    constexpr uint32_t kLeft = 0xFF102030;
    constexpr uint32_t kRight = 0xFFFFFFFF;
    CImage source(kWidth, 180);
    // Two long runs per row, so the image compresses, and the change at column 16000 lies between
    // the first and second sample.
    Fill32(source, [](int32_t x, int32_t) { return x < 16000 ? kLeft : kRight; });
    ASSERT_EQ(source.Compress(), kResultOK);
    ASSERT_TRUE(source.IsCompressed());

    CImage row(3, 1);
    {
        CImNav to(&row);
        ASSERT_EQ(ScaleRLEToNav(&to, &source, ResampleFilter::Bilinear), kResultOK);
        // The step is 32767 / 3 = 10922.33 and the start one less, which puts the first two
        // samples at 10921.33 and 21843.67, well away from the change of colour.
        EXPECT_EQ(to.PixelRow(0)[0], kLeft); // column 10921
        EXPECT_EQ(to.PixelRow(0)[1], kRight); // column 21843
        EXPECT_EQ(to.PixelRow(0)[2], kRight); // the last column
    }
    CImage8 one(1, 1);
    CImNav8 to(&one);
    ASSERT_EQ(BoxReduceRLEToNav(&to, &source), kResultOK);
    // The operands are widened before multiplying. The two sums add up to 2,585,295,900, too large
    // for a signed 32-bit integer, and dividing by 3 * 5,898,060 gives 146.
    const uint64_t n = uint64_t { kWidth } * 180;
    const uint64_t leftSum = (0x10 + 0x20 + 0x30) * uint64_t { 16000 } * 180;
    const uint64_t rightSum = 765 * (n - uint64_t { 16000 } * 180);
    EXPECT_EQ(to.PixelRow(0)[0], (leftSum + rightSum) / (3 * n));
}
