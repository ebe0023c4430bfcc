#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/Resample.h>

#include <tests/foundation/PixelReference.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

// 32-bit bilinear resampling against a pixel-by-pixel walk written from the formulas with the first
// forms of the pixel operations, bit for bit, over enlargements, reductions and thin pictures with
// random words and with soft-edged translucent strokes (the alpha-weighted kernel's every path).

namespace {

using reference::RefPixel;

int64_t StartFor(int64_t step)
{
    return step >= 0x8000 ? step - 0x10000 : -0x8000;
}

// Destination (x, y) sampled as the walk first did it: 16.16 positions from StartFor, rows clamped,
// a column without a right neighbour (or before column 0) repeating with the row-only rule.
uint32_t ReferenceSample(const std::vector<uint32_t>& src, int32_t sw, int32_t sh, int64_t sx, int64_t sy, bool alpha)
{
    int32_t upperRow = 0, lowerRow = 0;
    if (sy >= 0) {
        int64_t iy = sy >> 16;
        if (iy >= sh - 1)
            upperRow = lowerRow = static_cast<int32_t>(std::min<int64_t>(iy, sh - 1));
        else
            upperRow = static_cast<int32_t>(iy), lowerRow = upperRow + 1;
    }
    const uint32_t fy = static_cast<uint32_t>((sy >> 8) & 255);
    const uint32_t fx = static_cast<uint32_t>((sx >> 8) & 255);
    int32_t ix = 0;
    bool inside = false;
    if (sx >= 0) {
        int64_t i = sx >> 16;
        inside = i < sw - 1;
        ix = static_cast<int32_t>(std::min<int64_t>(i, sw - 1));
    }
    const uint32_t* upper = &src[static_cast<size_t>(upperRow) * sw];
    const uint32_t* lower = &src[static_cast<size_t>(lowerRow) * sw];
    const uint32_t weight = (fy * 0x810101u) >> 23;
    uint32_t out = 0;
    if (inside) {
        return alpha ? RefPixel::Bilinear(upper[ix], upper[ix + 1], lower[ix], lower[ix + 1], fx, fy)
                     : RefPixel::Bilerp(upper[ix], upper[ix + 1], lower[ix], lower[ix + 1], fx, fy);
    }
    if (alpha && RefPixel::A(upper[ix]) != RefPixel::A(lower[ix]))
        return RefPixel::Bilinear(upper[ix], upper[ix], lower[ix], lower[ix], 0, fy);
    RefPixel::Lerp(out, upper[ix], lower[ix], weight);
    return out;
}

uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

} // namespace

TEST(ResampleEquivalence, BilinearMatchesThePixelByPixelWalkBitForBit)
{
    struct Case {
        int32_t sw, sh, dw, dh;
    };
    const Case cases[] = {
        { 64, 48, 128, 96 }, // 2x
        { 64, 48, 200, 170 }, // beyond 2x: the first row and column repeat
        { 100, 80, 70, 57 }, // mild reduction
        { 33, 17, 65, 33 },
        { 1, 20, 9, 41 }, // one column: every column repeats
        { 20, 1, 41, 9 }, // one row
        { 2, 2, 7, 7 },
        // Reductions in y take rows in one pass, keeping a lower row's step for the next row only when
        // that row starts on it.
        { 100, 80, 130, 57 }, // wider but shorter
        { 90, 60, 47, 31 }, // nearly 2x: rows mostly not kept
        { 50, 40, 80, 40 }, // the same height: a step of one row, every row kept
        { 37, 29, 19, 23 },
    };
    for (const Case& c : cases) {
        for (int content = 0; content < 2; ++content) {
            // content 0: random words; 1: soft translucent strokes over transparency.
            std::vector<uint32_t> src(static_cast<size_t>(c.sw) * c.sh);
            uint32_t state = 5u + static_cast<uint32_t>(c.sw * 131 + c.dw);
            for (int32_t y = 0; y < c.sh; ++y) {
                for (int32_t x = 0; x < c.sw; ++x) {
                    uint32_t& p = src[static_cast<size_t>(y) * c.sw + x];
                    if (content == 0) {
                        p = Next(state);
                    } else {
                        int32_t d = std::abs((x * 3 + y * 2) % 23 - 11);
                        uint32_t a = static_cast<uint32_t>(std::clamp(255 - d * 40, 0, 255));
                        p = (a << 24) | ((Next(state) >> 8) & 0x00FFFFFFu);
                    }
                }
            }
            CImage source(c.sw, c.sh);
            {
                CImNav nav(&source);
                for (int32_t y = 0; y < c.sh; ++y)
                    std::copy(
                        &src[static_cast<size_t>(y) * c.sw], &src[static_cast<size_t>(y + 1) * c.sw], nav.PixelRow(y));
            }
            for (int alpha = 0; alpha < 2; ++alpha) {
                CImage destination(c.dw, c.dh);
                CImNav from(&source);
                CImNav to(&destination);
                ASSERT_EQ(alpha ? ScaleNavBilinear32(&to, &from) : ScaleNav(&to, &from, ResampleFilter::Bilinear), 0);
                const int64_t stepX = static_cast<int64_t>(c.sw) * 0x10000 / c.dw;
                const int64_t stepY = static_cast<int64_t>(c.sh) * 0x10000 / c.dh;
                int mismatches = 0;
                for (int32_t y = 0; y < c.dh; ++y) {
                    for (int32_t x = 0; x < c.dw; ++x) {
                        uint32_t expected = ReferenceSample(
                            src, c.sw, c.sh, StartFor(stepX) + x * stepX, StartFor(stepY) + y * stepY, alpha != 0);
                        uint32_t got = to.PixelRow(y)[x];
                        if (got != expected && mismatches++ == 0)
                            ADD_FAILURE() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " content "
                                          << content << " alpha " << alpha << " at " << x << "," << y << ": got "
                                          << std::hex << got << " expected " << expected;
                    }
                }
                EXPECT_EQ(mismatches, 0);
            }
        }
    }
}
