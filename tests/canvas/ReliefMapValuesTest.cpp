// The reflection map values under runs of normals in the extra AVX-512 form against one normal at a
// time, bit for bit: a dense grid of normals over -1..1 with the ends and their neighbouring floats, and
// positions halfway between two steps, over maps of several shapes (one texel, one row, one column, odd
// sides, the light map's 64 x 64) with varied texels. Runs of 8 x n + 5 so that the baseline tail runs
// after the wide part.

#include <canvas/ReliefMapValues.h>

#include <foundation/ResultCode.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TEST(ReliefMapValues, WideFormGivesTheValuesOfOneNormalAtATime)
{
    if (!ChosenAVX512Extras())
        GTEST_SKIP() << "the AVX-512 extras are not chosen on this processor: only the baseline runs";
    std::vector<float> axis;
    for (int32_t i = -256; i <= 256; ++i)
        axis.push_back(static_cast<float>(i) / 256.0f);
    for (float end : { -1.0f, 1.0f, 0.0f, 0.5f, -0.5f }) {
        axis.push_back(std::nextafter(end, 2.0f));
        axis.push_back(std::nextafter(end, -2.0f));
    }
    axis.push_back(0.3333333f);
    axis.push_back(-0.7071068f);
    // Positions halfway between two 16.16 steps where the map's side less one is 1, 2 or 4 (there the
    // halves are floats), and their neighbouring floats: the rounding half up and either side of it.
    for (int32_t k : { 0, 1, 2, 1000, 32767, 32768, 65535 }) {
        for (float step : { 0x1p-16f, 0x1p-17f, 0x1p-18f }) {
            const float n = -1.0f + static_cast<float>(2 * k + 1) * step;
            axis.push_back(n);
            axis.push_back(std::nextafter(n, 2.0f));
            axis.push_back(std::nextafter(n, -2.0f));
        }
    }
    std::vector<float> nx, ny;
    for (float x : axis) {
        for (float y : axis) {
            nx.push_back(x);
            ny.push_back(y);
        }
    }
    nx.resize((nx.size() - 5) / 8 * 8 + 5); // 8 x n + 5
    ny.resize(nx.size());
    const auto count = static_cast<int32_t>(nx.size());
    const int32_t shapes[][2] = { { 1, 1 }, { 7, 1 }, { 1, 9 }, { 2, 2 }, { 3, 5 }, { 64, 64 }, { 255, 17 } };
    for (const auto& shape : shapes) {
        CImage8 map;
        ASSERT_EQ(map.SetSize(shape[0], shape[1]), kResultOK);
        CImNav8 nav(&map);
        ASSERT_TRUE(nav.IsLocked());
        for (int32_t y = 0; y < shape[1]; ++y)
            for (int32_t x = 0; x < shape[0]; ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>((x * 37 + y * 101 + 7) ^ (x * y));
        std::vector<int32_t> wide(nx.size(), -1), narrow(nx.size(), -2);
        ReliefMapValues(SimdForms::AVX2, wide.data(), &nav, nx.data(), ny.data(), count);
        ReliefMapValues(SimdForms::Baseline, narrow.data(), &nav, nx.data(), ny.data(), count);
        for (size_t i = 0; i < nx.size(); ++i) {
            ASSERT_EQ(wide[i], narrow[i])
                << shape[0] << " x " << shape[1] << " map, normal (" << nx[i] << ", " << ny[i] << ")";
            ASSERT_EQ(narrow[i], ReliefMapValue(&nav, nx[i], ny[i]));
        }
    }
}

} // namespace
