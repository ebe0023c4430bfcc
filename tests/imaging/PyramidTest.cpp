/*
 * Compares the levels that CGaussianPyramid builds with a plain, slow computation of the same
 * filter. Test images are filled and read through navigators, and their pixels are copied into
 * packed vectors so that whole levels can be compared at once. Other tests fix the level sizes,
 * the filter weights, the refused arguments and the level chosen for a zoom. The last ones cover
 * image edges, colour beside transparent pixels, and whether updating a rectangle equals a full
 * rebuild.
 */
#include <imaging/CGaussianPyramid.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>

#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Pixels are visited row by row from one seeded generator, so the same rule and seed give the same
// picture on each run.
void Fill32(CImage& image, uint32_t (*value)(int32_t, int32_t, std::mt19937&), uint32_t seed)
{
    std::mt19937 random(seed);
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            nav.PixelRow(y)[x] = value(x, y, random);
}

// Copies row by row and takes only Width pixels of each, so any padding at the row ends stays out
// of the comparison.
std::vector<uint32_t> Pixels32(CImageBase* image)
{
    CImNav nav(image);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < nav.Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return out;
}

std::vector<uint8_t> Pixels8(CImageBase* image)
{
    CImNav8 nav(image);
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < nav.Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return out;
}

// Alpha is fixed at 255 because ReferenceReduce filters each channel on its own and does not model
// how colour is borrowed around transparent pixels.
uint32_t OpaqueRandom(int32_t, int32_t, std::mt19937& random)
{
    return 0xFF000000u | (static_cast<uint32_t>(random()) & 0xFFFFFFu);
}

// One halving of an opaque 32-bit or an 8-bit plane written straight from the formulas, in doubles of
// exact integers: horizontal taps 64, 129, 64 with the edge rules, vertical taps 64, 128, 64 over rows
// clamped into the image, then >> 16.
std::vector<uint32_t> ReferenceReduce(const std::vector<uint32_t>& in, int32_t w, int32_t h, int32_t channels)
{
    // Halving rounds up, so 13 becomes 7 and a side of 1 stays 1.
    const int32_t dw = (w + 1) / 2;
    const int32_t dh = (h + 1) / 2;
    // For 32-bit pixels channel 0 is the alpha and 3 the blue, by shifts of 24, 16, 8 and 0.
    auto channel = [channels](uint32_t v, int32_t c) { return channels == 1 ? v : (v >> (24 - 8 * c)) & 255u; };
    auto sample = [&](int32_t x, int32_t y, int32_t c, int32_t centre) -> uint32_t {
        const uint32_t* row = &in[static_cast<size_t>(y) * w];
        if (channels == 1)
            return x >= 0 && x < w ? row[x] : 0u;
        // 32-bit: the first pixel repeats on the left; past the end, mirror about the centre.
        if (x < 0)
            return channel(row[0], c);
        // With width 9 the last centre is 8, and its right tap at 9 is read from 7. With width 1
        // the mirror lands on -1, which is why the index is clamped to 0 below.
        if (x >= w)
            x = 2 * centre - x;
        return channel(row[std::max(x, 0)], c);
    };
    std::vector<uint32_t> out;
    for (int32_t yd = 0; yd < dh; ++yd)
        for (int32_t xd = 0; xd < dw; ++xd) {
            uint32_t pixel = 0;
            for (int32_t c = 0; c < channels; ++c) {
                uint64_t sum = 0;
                // The outer taps are 0, so only three rows count, although the loop runs over all
                // five positions.
                const int32_t vertical[5] = { 0, 64, 128, 64, 0 };
                for (int32_t k = -2; k <= 2; ++k) {
                    // At the top the row above repeats row 0, which then carries 64 + 128 = 192 of
                    // the 256 parts.
                    const int32_t y = std::clamp(2 * yd + k, 0, h - 1);
                    const uint32_t row = 64 * (sample(2 * xd - 1, y, c, 2 * xd) + sample(2 * xd + 1, y, c, 2 * xd))
                        + 129 * sample(2 * xd, y, c, 2 * xd);
                    sum += static_cast<uint64_t>(vertical[k + 2]) * row;
                }
                // Full scale is kept: 255 x 257 x 256 = 16776960, and shifted right by 16 that is
                // 255. The fraction is cut off, not rounded.
                const uint32_t v = static_cast<uint32_t>(sum >> 16);
                pixel = channels == 1 ? v : pixel | (v << (24 - 8 * c));
            }
            out.push_back(pixel);
        }
    return out;
}

} // namespace

TEST(PyramidTest, LevelSizes)
{
    struct Case {
        int32_t width;
        int32_t height;
        std::vector<std::pair<int32_t, int32_t>> levels;
    };
    // The source is not counted as a level, so level 0 is already half size. Halving ends once a
    // side is 1, yet a source that starts with such a side still gets one level: 1 x 5 gives 1 x
    // 3. Only 1 x 1 gives none.
    const Case cases[] = {
        { 8, 8, { { 4, 4 }, { 2, 2 }, { 1, 1 } } },
        { 3, 3, { { 2, 2 }, { 1, 1 } } },
        { 2, 2, { { 1, 1 } } },
        { 1, 5, { { 1, 3 } } },
        { 1, 1, {} },
        { 13, 7, { { 7, 4 }, { 4, 2 }, { 2, 1 } } },
        { 32767, 2, { { 16384, 1 } } }, // stops as soon as a side is 1
        { 2000, 3, { { 1000, 2 }, { 500, 1 } } },
    };
    for (const Case& c : cases) {
        CImage8 source(c.width, c.height);
        CGaussianPyramid pyramid;
        EXPECT_EQ(pyramid.Build(&source), kResultOK) << c.width << "x" << c.height;
        // The count has to match before the loop, since GetLevel returns null for an index without
        // a level.
        ASSERT_EQ(pyramid.LevelCount(), static_cast<int32_t>(c.levels.size())) << c.width << "x" << c.height;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_EQ(pyramid.GetLevel(static_cast<int32_t>(i))->Width(), c.levels[i].first);
            EXPECT_EQ(pyramid.GetLevel(static_cast<int32_t>(i))->Height(), c.levels[i].second);
            EXPECT_EQ(pyramid.GetLevel(static_cast<int32_t>(i))->BitsPerPixel(), 8);
        }
    }
}

TEST(PyramidTest, WeightsAndErrors)
{
    CGaussianPyramid pyramid;
    // Horizontally the weights add up to 64 + 129 + 64 = 257, vertically to 256. ReferenceReduce
    // uses the same numbers, so a change of weights must be made in both places.
    EXPECT_EQ(pyramid.HorizontalOuter(), 0);
    EXPECT_EQ(pyramid.HorizontalSide(), 64);
    EXPECT_EQ(pyramid.HorizontalCentre(), 129);
    EXPECT_EQ(pyramid.VerticalOuter(), 0);
    EXPECT_EQ(pyramid.VerticalSide(), 64);
    EXPECT_EQ(pyramid.VerticalCentre(), 128);

    // A null source is accepted, while an image without pixels is an error; after both the pyramid
    // has no levels.
    EXPECT_EQ(pyramid.Build(nullptr), kResultOK);
    CImage empty;
    EXPECT_EQ(pyramid.Build(&empty), kResultNoPixels);
    EXPECT_EQ(pyramid.LevelCount(), 0);
    EXPECT_EQ(pyramid.GetLevel(0), nullptr);
    EXPECT_EQ(pyramid.GetLevel(-1), nullptr);
    EXPECT_EQ(pyramid.GetImageForZoom(0.25f), nullptr);

    CImage8 mask(4, 4);
    // The destination has the right half size, 2 x 2, but is 32-bit while the source is 8-bit.
    CImage colour(2, 2);
    CImage8 scratch(6, 5);
    const vCRect whole { 0, 0, 4, 4 };
    EXPECT_EQ(pyramid.ReduceRect(&mask, &colour, &scratch, whole), kResultBadArgument);
    // A scratch too narrow for the destination columns is refused rather than overrun.
    CImage8 wide(8, 8);
    // Reducing 8 columns gives 4, and this scratch has room for 1.
    CImage8 narrow(1, 5);
    ASSERT_EQ(narrow.CreateAligned(1, 5), kResultOK);
    CImage8 half(4, 4);
    const vCRect wholeWide { 0, 0, 8, 8 };
    EXPECT_EQ(pyramid.ReduceRect(&wide, &half, &narrow, wholeWide), kResultBadArgument);
    // A pyramid built from another size does not take an update.
    ASSERT_EQ(pyramid.Build(&mask), kResultOK);
    CImage8 other(6, 6);
    vCRect rect { 0, 0, 6, 6 };
    EXPECT_EQ(pyramid.UpdateRect(&other, rect), kResultBadArgument);
}

TEST(PyramidTest, LevelIndexForZoom)
{
    // Level i is drawn at 1 / 2^(i + 1) of the source size, so index 0 stands for zoom 0.5 and
    // index 5 for 1/64.
    CImage8 source(64, 64); // levels 32, 16, 8, 4, 2, 1
    CGaussianPyramid pyramid;
    ASSERT_EQ(pyramid.Build(&source), kResultOK);
    ASSERT_EQ(pyramid.LevelCount(), 6);
    struct Case {
        float zoom;
        int32_t level;
    };
    // The smallest level that is still at least as large as the drawing is chosen, so 0.3 uses
    // level 0 and is reduced from there, while 0.25 fits level 1 exactly. Zooms below the last
    // level's scale stay at index 5.
    const Case cases[] = {
        { 0.5f, 0 },
        { 0.3f, 0 },
        { 0.25f, 1 },
        { 0.125f, 2 },
        { 1e-9f, 5 },
        { 1e-45f, 5 }, // 1 / zoom is infinite
        { 0.75f, -1 }, // no level draws larger than half size
        { 0.0f, -1 },
        { -0.25f, -1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pyramid.GetLevelIndexForZoom(c.zoom), c.level) << c.zoom;
        // For index -1 both sides are null, so this also covers the zooms that no level serves.
        EXPECT_EQ(pyramid.GetImageForZoom(c.zoom), pyramid.GetLevel(c.level)) << c.zoom;
    }
}

TEST(PyramidTest, LevelsFollowTheFormulas)
{
    struct Case {
        int32_t width;
        int32_t height;
    };
    // The sizes mix odd and even sides and include a single column and a single row, where the
    // edge rules decide much of the result.
    const Case cases[] = { { 9, 7 }, { 16, 16 }, { 1, 6 }, { 6, 1 }, { 5, 2 } };
    for (const Case& c : cases) {
        CImage source(c.width, c.height);
        Fill32(source, OpaqueRandom, static_cast<uint32_t>(c.width * 100 + c.height));
        CGaussianPyramid pyramid;
        ASSERT_EQ(pyramid.Build(&source), kResultOK);
        std::vector<uint32_t> expected = Pixels32(&source);
        int32_t w = c.width;
        int32_t h = c.height;
        for (int32_t level = 0; level < pyramid.LevelCount(); ++level) {
            // Each level is computed from the previous reference and not from the pyramid's own
            // level, so an error in one level is not carried into the expected values of the next.
            expected = ReferenceReduce(expected, w, h, 4);
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            EXPECT_EQ(Pixels32(pyramid.GetLevel(level)), expected) << c.width << "x" << c.height << " level " << level;
        }

        CImage8 mask(c.width, c.height);
        {
            std::mt19937 random(7);
            CImNav8 nav(&mask);
            for (int32_t y = 0; y < nav.Height(); ++y)
                for (int32_t x = 0; x < nav.Width(); ++x)
                    nav.PixelRow(y)[x] = static_cast<uint8_t>(random());
        }
        // The same pyramid object is built again from an image of another depth, so the 32-bit
        // levels must give way to 8-bit ones.
        ASSERT_EQ(pyramid.Build(&mask), kResultOK);
        std::vector<uint8_t> bytes = Pixels8(&mask);
        // The bytes are widened so that one reference function serves both depths.
        std::vector<uint32_t> plane(bytes.begin(), bytes.end());
        plane = ReferenceReduce(plane, c.width, c.height, 1);
        std::vector<uint8_t> level0 = Pixels8(pyramid.GetLevel(0));
        EXPECT_EQ(std::vector<uint32_t>(level0.begin(), level0.end()), plane) << c.width << "x" << c.height;
    }
}

// Full-scale values survive: 64 + 129 + 64 = 257 and 64 + 128 + 64 = 256. An opaque 32-bit image keeps
// its colour up to the edges, while an 8-bit mask darkens at its left edge (the samples left of the row
// count as 0): (129 + 64) x 255 x 256 >> 16 = 192.
TEST(PyramidTest, ConstantImagesAndEdges)
{
    // Both sides are odd, so the last column takes the mirrored tap and the last row the clamped
    // one.
    CImage source(13, 7);
    Fill32(
        source, [](int32_t, int32_t, std::mt19937&) { return 0xFF336699u; }, 0);
    CGaussianPyramid pyramid;
    ASSERT_EQ(pyramid.Build(&source), kResultOK);
    for (int32_t level = 0; level < pyramid.LevelCount(); ++level)
        for (uint32_t pixel : Pixels32(pyramid.GetLevel(level)))
            ASSERT_EQ(pixel, 0xFF336699u) << level;

    CImage8 mask(8, 8);
    {
        CImNav8 nav(&mask);
        for (int32_t y = 0; y < 8; ++y)
            std::fill(nav.PixelRow(y), nav.PixelRow(y) + 8, 255);
    }
    ASSERT_EQ(pyramid.Build(&mask), kResultOK);
    const std::vector<uint8_t> level0 = Pixels8(pyramid.GetLevel(0));
    // Only the left column darkens: with width 8 the last centre is 6, and its right tap at 7 is
    // still inside the row.
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(level0[static_cast<size_t>(y) * 4], 192);
        EXPECT_EQ(level0[static_cast<size_t>(y) * 4 + 1], 255);
    }

    // The 16-bit levels must keep the value exactly, the left edge included. Weights of 257 x 256
    // with a shift by 16 would turn 40000 into 40156, so this depth cannot share the 8-bit
    // scaling.
    CImage16 words(9, 5);
    {
        CImNav16 nav(&words);
        for (int32_t y = 0; y < 5; ++y)
            std::fill(nav.PixelRow(y), nav.PixelRow(y) + 9, 40000);
    }
    ASSERT_EQ(pyramid.Build(&words), kResultOK);
    ASSERT_EQ(pyramid.GetLevel(0)->BitsPerPixel(), 16);
    CImNav16 nav(pyramid.GetLevel(0));
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            EXPECT_EQ(nav.PixelRow(y)[x], 40000);
}

// Transparent samples borrow the colour of their visible neighbours, so one red pixel on a transparent
// image reduces to red of lower alpha, never to a darker red.
TEST(PyramidTest, TransparentNeighboursBorrowColour)
{
    CImage row(3, 1);
    {
        CImNav nav(&row);
        nav.PixelRow(0)[0] = 0;
        nav.PixelRow(0)[1] = 0xFFFF0000u;
        nav.PixelRow(0)[2] = 0;
    }
    CGaussianPyramid pyramid;
    ASSERT_EQ(pyramid.Build(&row), kResultOK);
    // Column 0: alpha 64 x 255 = 16320 -> 63; red 257 x 255 -> 255. Column 1 mirrors the red pixel
    // into both side taps: alpha 32640 -> 127.
    EXPECT_EQ(Pixels32(pyramid.GetLevel(0)), (std::vector<uint32_t> { 0x3FFF0000u, 0x7FFF0000u }));

    // One red pixel in the middle spreads through several levels, so the colour is checked again
    // on pixels that were themselves made from partly transparent ones.
    CImage square(9, 9);
    Fill32(
        square, [](int32_t x, int32_t y, std::mt19937&) { return x == 4 && y == 4 ? 0xFFFF0000u : 0u; }, 0);
    ASSERT_EQ(pyramid.Build(&square), kResultOK);
    for (int32_t level = 0; level < pyramid.LevelCount(); ++level)
        for (uint32_t pixel : Pixels32(pyramid.GetLevel(level))) {
            // Pixels the red never reached are 0 and have no colour to compare. For the others the
            // alpha may be anything, but the colour must be pure red.
            if (pixel != 0) {
                EXPECT_EQ(pixel & 0xFFFFFFu, 0xFF0000u) << std::hex << pixel << " level " << level;
            }
        }
}

// Changing a rectangle of the source and updating it gives the same levels as building them anew.
TEST(PyramidTest, UpdateRectEqualsRebuild)
{
    struct Case {
        vCRect changed;
    };
    // Right and bottom are exclusive, so the first rectangle covers columns 10 to 12. Those fall
    // under the taps of level 0 columns 5 (9 to 11) and 6 (11 to 13), and both must be recomputed.
    const Case cases[] = {
        { { 10, 7, 13, 9 } }, { { 0, 0, 1, 1 } }, { { 36, 20, 37, 29 } }, // the last column
        { { -5, -5, 100, 100 } }, // clamped to the image
    };
    for (const Case& c : cases) {
        CImage source(37, 29);
        Fill32(source, OpaqueRandom, 3);
        CGaussianPyramid pyramid;
        ASSERT_EQ(pyramid.Build(&source), kResultOK);
        {
            CImNav nav(&source);
            // The test clamps its own loop because one rectangle reaches outside the image, while
            // UpdateRect is given the rectangle unclamped.
            for (int32_t y = std::max(c.changed.top, 0); y < std::min(c.changed.bottom, 29); ++y)
                for (int32_t x = std::max(c.changed.left, 0); x < std::min(c.changed.right, 37); ++x)
                    nav.PixelRow(y)[x] = (x * 7 + y) % 3 == 0 ? 0u : 0x80FFFFFFu;
        }
        vCRect rect = c.changed;
        ASSERT_EQ(pyramid.UpdateRect(&source, rect), kResultOK);
        // Built only from the changed source, this pyramid holds no earlier state. Comparing all
        // levels shows that the change was carried down to the smallest one and that nothing
        // outside it was disturbed.
        CGaussianPyramid fresh;
        ASSERT_EQ(fresh.Build(&source), kResultOK);
        ASSERT_EQ(pyramid.LevelCount(), fresh.LevelCount());
        for (int32_t level = 0; level < fresh.LevelCount(); ++level)
            EXPECT_EQ(Pixels32(pyramid.GetLevel(level)), Pixels32(fresh.GetLevel(level))) << level;
    }
}
