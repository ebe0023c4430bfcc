// The sticker renderer's wide forms against their baselines: the surface normals of lit pixels and the
// bilinear walk over 8-bit maps, bit for bit over every slope and every fraction they meet.

#include <stickers/StickerRender.h>

#include <imaging/SimdForms.h>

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

} // namespace
