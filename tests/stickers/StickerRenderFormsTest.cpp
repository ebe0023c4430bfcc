// The sticker renderer's wide forms against their baselines: the surface normals of lit pixels and the
// bilinear walk over 8-bit maps, bit for bit over every slope and every fraction they meet; the shadow's
// blur over the spans it is given against the blur of the whole mask.

#include <stickers/StickerRender.h>
#include <stickers/StickerShadowBlur.h>

#include <imaging/Blur.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <imaging/SimdForms.h>

#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Every pair of height differences (-255..255 each way) at slope scales from the smallest sticker's to
// far past the largest, with and without dome terms (which make the slopes fractional): the normals in
// the AVX2 form have the baseline's bits, flat slopes included. Runs of 511 x 511 pixels, so the one-pixel
// tail runs too.
TEST(StickerRenderForms, NormalsGiveTheBaselineBitsForEverySlope)
{
    constexpr int32_t kSide = 511;
    constexpr int32_t kCount = kSide * kSide;
    std::vector<float> dx(kCount), dy(kCount);
    std::vector<float> wide[3], base[3];
    for (int32_t k = 0; k < 3; ++k) {
        wide[k].resize(kCount);
        base[k].resize(kCount);
    }
    for (int32_t scale : { 1, 72, 1794, 20000 }) {
        for (float dome : { 0.0f, 1234.5678f }) {
            for (int32_t i = 0; i < kCount; ++i) {
                dx[static_cast<size_t>(i)] = static_cast<float>(scale * (i % kSide - 255)) + dome;
                dy[static_cast<size_t>(i)] = static_cast<float>(scale * (i / kSide - 255)) - dome / 3.0f;
            }
            StickerNormals(
                SimdForms::AVX2, wide[0].data(), wide[1].data(), wide[2].data(), dx.data(), dy.data(), kCount);
            StickerNormals(
                SimdForms::Baseline, base[0].data(), base[1].data(), base[2].data(), dx.data(), dy.data(), kCount);
            for (int32_t k = 0; k < 3; ++k) {
                EXPECT_EQ(std::memcmp(wide[k].data(), base[k].data(), sizeof(float) * kCount), 0)
                    << "scale " << scale << ", dome " << dome << ", part " << k;
            }
        }
    }
    // Flat pixels face the viewer.
    const float flat = 0.0f;
    float n[3] = { 1.0f, 1.0f, 1.0f };
    StickerNormals(SimdForms::Baseline, &n[0], &n[1], &n[2], &flat, &flat, 1);
    EXPECT_EQ(n[0], 0.0f);
    EXPECT_EQ(n[1], 0.0f);
    EXPECT_EQ(n[2], -1.0f);
}

// Walks across a map of packed rows with an odd width (bytes of every value, edges of 0 and 255): steps
// that visit every 8-bit fraction both ways, whole and fractional steps, steep and backward ones, each
// from starts in every row, run for as long as every neighbour stays inside the map (so walks reach the
// last row and column, where the wide form leaves the rest to the baseline). The AVX2 form writes the
// baseline's bytes.
TEST(StickerRenderForms, MapWalksGiveTheBaselineBytes)
{
    constexpr int32_t kW = 37, kH = 23;
    std::vector<uint8_t> map(static_cast<size_t>(kW * kH));
    uint32_t seed = 12345;
    for (size_t i = 0; i < map.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        map[i] = static_cast<uint8_t>(seed >> 16);
    }
    for (int32_t x = 0; x < kW; ++x) {
        map[static_cast<size_t>(x)] = 255;
        map[static_cast<size_t>((kH - 1) * kW + x)] = 0;
    }
    const int64_t mapBytes = static_cast<int64_t>(kW) * kH;
    const int64_t kSteps[][2] = { { 257, 3 }, { 3, 257 }, { -257, 131 }, { 65536, 0 }, { 0, 65536 }, { 40000, -30000 },
        { -131071, 4099 }, { 1, 1 }, { 65535, 65535 }, { -300, -211 } };
    auto inside = [&](int64_t u, int64_t v) { return u >= 0 && v >= 0 && (u >> 16) < kW - 1 && (v >> 16) < kH - 1; };
    int32_t walks = 0, longest = 0;
    for (const auto& step : kSteps) {
        for (int32_t row = 0; row < kH - 1; ++row) {
            for (int32_t column : { 0, kW / 2, kW - 2 }) {
                const int64_t u = (int64_t { column } << 16) + ((row * 4099 + column * 77) & 0xFFFF);
                const int64_t v = (int64_t { row } << 16) + ((row * 131 + column * 5003) & 0xFFFF);
                int32_t count = 0;
                while (count < 4096 && inside(u + count * step[0], v + count * step[1]))
                    ++count;
                std::vector<uint8_t> wide(static_cast<size_t>(count) + 1, 0xAA), base(wide);
                const StickerMapSteps walk { u, v, step[0], step[1] };
                StickerMapWalk(SimdForms::AVX2, wide.data(), map.data(), kW, mapBytes, walk, count);
                StickerMapWalk(SimdForms::Baseline, base.data(), map.data(), kW, mapBytes, walk, count);
                ASSERT_EQ(wide, base) << "step " << step[0] << ", " << step[1] << " from " << u << ", " << v;
                ++walks;
                longest = std::max(longest, count);
            }
        }
    }
    EXPECT_EQ(walks, 10 * (kH - 1) * 3);
    EXPECT_GT(longest, 4000); // the slow steps walk thousands of pixels
}

// A shadow mask's rows: per row a span of non-zero values in a mask of w x h; the shapes below.
struct ShadowShape {
    const char* name;
    int32_t w, h;
    // Row y's span [first, end), or first >= end for none.
    void (*span)(int32_t w, int32_t h, int32_t y, int32_t* first, int32_t* end);
};

void Disc(int32_t w, int32_t h, int32_t y, int32_t* first, int32_t* end)
{
    const int32_t r = std::min(w, h) / 3, cy = h / 2, dy = y - cy;
    int32_t half = -1;
    while ((half + 1) * (half + 1) + dy * dy <= r * r)
        ++half;
    *first = w / 2 - half;
    *end = w / 2 + half + 1;
}

void Whole(int32_t w, int32_t, int32_t, int32_t* first, int32_t* end)
{
    *first = 0;
    *end = w;
}

// Against the top-left corner, ragged, with empty rows among the full ones.
void TopLeft(int32_t w, int32_t, int32_t y, int32_t* first, int32_t* end)
{
    *first = 0;
    *end = y % 4 == 2 ? 0 : std::min(w, 1 + (y * 7) % 11);
}

// Against the bottom-right corner.
void BottomRight(int32_t w, int32_t h, int32_t y, int32_t* first, int32_t* end)
{
    *first = y < h / 2 ? w : std::max(0, w - 1 - (y * 5) % 9);
    *end = w;
}

void OnePixel(int32_t w, int32_t h, int32_t y, int32_t* first, int32_t* end)
{
    *first = y == h / 2 ? w / 2 : 0;
    *end = y == h / 2 ? w / 2 + 1 : 0;
}

void Nothing(int32_t, int32_t, int32_t, int32_t* first, int32_t* end)
{
    *first = 0;
    *end = 0;
}

// The shadow's blur over spans, in both forms, on one worker and on eight, against BlurNav16 over the whole
// mask with zeros outside the spans: shapes in the middle, against every edge, a single pixel, nothing,
// lines of one value; radii with no pass, a fractional pass alone, passes of every stride, and strides
// past the lines. The values are of the whole 16-bit range, and the memory outside the spans holds a
// stale pattern, which must never be read. Inside the rectangle it answers the values are the whole
// mask's; outside it the whole mask's are zero.
TEST(StickerRenderForms, TheShadowBlurOverSpansGivesTheWholeMasksValues)
{
    const ShadowShape shapes[] = { { "disc", 61, 47, Disc }, { "whole", 40, 33, Whole },
        { "top left", 37, 29, TopLeft }, { "bottom right", 35, 41, BottomRight }, { "one pixel", 45, 39, OnePixel },
        { "nothing", 20, 20, Nothing }, { "one column", 1, 50, Whole }, { "one row", 70, 1, Whole },
        { "two by two", 2, 2, Whole } };
    const float radii[] = { 0.0f, 1e-7f, 0.3f, 0.5f, 1.0f, 1.7f, 3.0f, 6.0f, 12.5f, 50.0f, 1000.0f };
    for (const ShadowShape& shape : shapes) {
        const int32_t w = shape.w, h = shape.h;
        std::vector<int32_t> first(static_cast<size_t>(h)), end(static_cast<size_t>(h));
        CImage16 whole(w, h), kept(w, h);
        // The same values each time: the whole mask with zeros, the kept one with the stale pattern.
        auto fill = [&] {
            uint32_t seed = 99;
            CImNav16 reference(&whole), mask(&kept);
            for (int32_t y = 0; y < h; ++y) {
                shape.span(w, h, y, &first[static_cast<size_t>(y)], &end[static_cast<size_t>(y)]);
                for (int32_t x = 0; x < w; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    const bool in = x >= first[static_cast<size_t>(y)] && x < end[static_cast<size_t>(y)];
                    const auto value = static_cast<uint16_t>(x % 5 == 0 ? 65535u : seed >> 15);
                    reference.PixelRow(y)[x] = in ? value : 0;
                    mask.PixelRow(y)[x] = in ? value : static_cast<uint16_t>(0xBEEF);
                }
            }
        };
        for (float radius : radii) {
            fill();
            std::vector<uint16_t> expected(static_cast<size_t>(w * h));
            {
                CImNav16 reference(&whole);
                ASSERT_EQ(BlurNav16(&reference, radius), 1u);
                for (int32_t y = 0; y < h; ++y)
                    std::memcpy(&expected[static_cast<size_t>(y * w)], reference.PixelRow(y), sizeof(uint16_t) * w);
            }
            for (SimdForms forms : { SimdForms::Baseline, SimdForms::AVX2 }) {
                for (int32_t workers : { 1, 8 }) {
                    SCOPED_TRACE(testing::Message() << shape.name << ", radius " << radius << ", forms "
                                                    << static_cast<int>(forms) << ", " << workers << " workers");
                    WorkerPoolScope pool(8, workers);
                    fill();
                    CImNav16 mask(&kept);
                    const StickerShadowMask rows { mask.PixelRow(0), kept.RowBytes() / 2, w, h, first.data(),
                        end.data() };
                    vCRect support { -1, -1, -1, -1 };
                    ASSERT_TRUE(BlurStickerShadow(forms, rows, radius, &support));
                    int32_t wrong = 0;
                    for (int32_t y = 0; y < h; ++y) {
                        for (int32_t x = 0; x < w; ++x) {
                            const bool in
                                = x >= support.left && x < support.right && y >= support.top && y < support.bottom;
                            const uint16_t value = expected[static_cast<size_t>(y * w + x)];
                            if ((in && mask.PixelRow(y)[x] != value) || (!in && value != 0))
                                ++wrong;
                        }
                    }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
}

// The shadow laid under rendered rows, in the AVX2 form against the baseline: every mask value under
// pixels of every alpha (clear ones with colour bits left in them, partly covering and opaque), at full,
// half, faint and no opacity, with shadow colours opaque, translucent, nearly clear and clear. Rows of
// 8 x n + 5 pixels, so the one-pixel tail runs too.
TEST(StickerRenderForms, ShadowRowsGiveTheBaselineWordsForEveryMaskValue)
{
    constexpr int32_t kCount = 65536 * 4 + 5;
    std::vector<uint16_t> mask(kCount);
    std::vector<uint32_t> below(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        const auto k = static_cast<uint32_t>(i);
        mask[k] = static_cast<uint16_t>(k % 65536u);
        const uint32_t alpha = (k * 7u + k / 65536u) & 255u;
        below[k] = alpha << 24 | ((k * 2654435761u) >> 8 & 0x00FFFFFFu);
    }
    const uint32_t opacities[] = { 65536, 32768, 197, 0 };
    const uint32_t colours[] = { 0xFF000000u, 0xA0102030u, 0x01FFFFFFu, 0x00ABCDEFu };
    for (uint32_t opacity : opacities) {
        for (uint32_t colour : colours) {
            std::vector<uint32_t> wide(below), base(below);
            StickerShadowRow(SimdForms::AVX2, wide.data(), mask.data(), kCount, opacity, colour);
            StickerShadowRow(SimdForms::Baseline, base.data(), mask.data(), kCount, opacity, colour);
            int32_t wrong = 0, first = -1;
            for (int32_t i = 0; i < kCount; ++i) {
                if (wide[static_cast<size_t>(i)] != base[static_cast<size_t>(i)] && wrong++ == 0)
                    first = i;
            }
            EXPECT_EQ(wrong, 0) << "opacity " << opacity << std::hex << ", colour " << colour << ", first at mask "
                                << (first < 0 ? 0 : mask[static_cast<size_t>(first)]) << " under "
                                << (first < 0 ? 0 : below[static_cast<size_t>(first)]);
        }
    }
    // The baseline is the blend of the pixel over its shadow: a clear pixel over a full mask at full
    // opacity takes the shadow colour, an opaque one stays.
    uint32_t row[2] = { 0x00123456u, 0xFF654321u };
    const uint16_t full[2] = { 65535, 65535 };
    StickerShadowRow(SimdForms::Baseline, row, full, 2, 65536, 0xA0102030u);
    EXPECT_EQ(row[0], 0x9F102030u);
    EXPECT_EQ(row[1], 0xFF654321u);
}

} // namespace
