// A lit row shaded in one call against the one-pixel shading, bit for bit: the slopes from the height
// rows (one-sided at the row's ends), the surface normal and ShadePixel with the pixel's light word, in
// every form. Rows narrower and wider than a group of sixteen, spans at and away from the row's ends,
// heights from flat to near the 32-bit ends, light words at and around the reflection's threshold and
// past the lights' shine, and maps the grouped form reads and ones it leaves to the chunks.

#include <canvas/CPX3Renderer.h>
#include <canvas/ReliefLightRow.h>

#include <foundation/ResultCode.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

// A row's inputs: heights of the three rows (paint and paper each), colours and light words.
struct LitRowInputs {
    std::vector<int32_t> paint[3], paper[3];
    std::vector<uint32_t> colours, light;
};

enum class Heights { Flat, Small, Large, Extreme };
enum class Light { Usual, Threshold, BrightShine };

LitRowInputs MakeRow(int32_t width, Heights heights, Light light, std::mt19937& random)
{
    LitRowInputs row;
    auto height = [&]() -> int32_t {
        switch (heights) {
        case Heights::Flat:
            return 1000;
        case Heights::Small:
            return static_cast<int32_t>(random() % 2001u) - 1000;
        case Heights::Large:
            return static_cast<int32_t>(random() % (1u << 25)) - (1 << 24);
        case Heights::Extreme:
            return static_cast<int32_t>(random());
        }
        return 0;
    };
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t x = 0; x < width; ++x) {
            row.paint[r].push_back(height());
            row.paper[r].push_back(heights == Heights::Flat ? 0 : height() / 4);
        }
    }
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t word = static_cast<uint32_t>(random());
        // A quarter clear, a quarter opaque, the rest partly covering.
        const uint32_t alpha = (word & 3u) == 0 ? 0u : ((word & 3u) == 1 ? 255u : (word >> 24));
        row.colours.push_back((alpha << 24) | (static_cast<uint32_t>(random()) & 0xFFFFFFu));
        // Past the lights' shine in every third run of sixteen columns, so that neighbouring groups of
        // the row differ in whether their terms fit the narrow lanes.
        const bool bright = light == Light::BrightShine && (x / 16) % 3 == 1;
        const uint32_t shine = bright ? 0xFFFFu - (word & 0xFu) : (word >> 8) & 0xFFu;
        // At the threshold: map weights 1 (no reflection) and 2 (the least).
        const uint32_t reflect = light == Light::Threshold ? (word >> 4) & 1u : (word >> 16) & 0xFFu;
        row.light.push_back((shine << 16) | reflect);
    }
    return row;
}

// The one-pixel shading of column x: the slopes as the row defines them, the surface normal, ShadePixel.
uint32_t OnePixel(const ReliefRowFrame& frame, const LitRowInputs& row, int32_t x)
{
    const ReliefHeightRows& h = frame.heights;
    auto here = [&](int32_t c) { return static_cast<int64_t>(h.paintHere[c]) + h.paperHere[c]; };
    int64_t dx = 0;
    if (frame.width > 1) {
        const int32_t left = x == 0 ? 0 : (x == frame.width - 1 ? frame.width - 2 : x - 1);
        const int32_t right = x == 0 ? 1 : (x == frame.width - 1 ? frame.width - 1 : x + 1);
        dx = here(left) - here(right);
    }
    const int64_t dy = (static_cast<int64_t>(h.paintAbove[x]) + h.paperAbove[x])
        - (static_cast<int64_t>(h.paintBelow[x]) + h.paperBelow[x]);
    float normal[3];
    CPX3Renderer::SurfaceNormal(normal, static_cast<double>(dx) - frame.kx * static_cast<double>(x - frame.cw / 2),
        static_cast<double>(dy) - frame.gyBase);
    const uint32_t word = row.light[static_cast<size_t>(x)];
    return CPX3Renderer::ShadePixel(normal, row.colours[static_cast<size_t>(x)], frame.map,
        static_cast<int32_t>(word >> 16), static_cast<int32_t>(word & 0xFF) + 1);
}

std::unique_ptr<CImage8> MakeMap(int32_t w, int32_t h)
{
    if (w == 0)
        return nullptr;
    auto map = std::make_unique<CImage8>(w, h);
    CImNav8 nav(map.get());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = static_cast<uint8_t>((x * 37 + y * 101 + 7) ^ (x * y));
    return map;
}

TEST(ReliefLightRow, RowsGiveTheOnePixelBitsInEveryForm)
{
    struct Case {
        int32_t width, sx, ex; // ex < 0: width + ex
        Heights heights;
        Light light;
        int32_t mapW, mapH; // 0: no map
        bool curved; // kx and gyBase of a canvas, else 0 (flat pixels where the heights are flat)
    };
    const Case cases[] = {
        { 1, 0, 0, Heights::Small, Light::Usual, 64, 64, true },
        { 2, 0, -1, Heights::Small, Light::Threshold, 64, 64, true },
        // Rows whose edge columns fall in the first or last lanes of a group, or both in one group.
        { 16, 0, -1, Heights::Large, Light::Usual, 64, 64, true },
        { 16, 0, 14, Heights::Large, Light::Usual, 64, 64, true },
        { 32, 0, -1, Heights::Large, Light::Usual, 64, 64, true },
        { 48, 0, -2, Heights::Large, Light::Usual, 64, 64, true },
        { 48, 1, -1, Heights::Large, Light::Usual, 0, 0, true },
        { 17, 0, -1, Heights::Small, Light::Usual, 64, 64, true },
        { 18, 0, -1, Heights::Large, Light::Threshold, 64, 64, true },
        { 19, 0, -1, Heights::Large, Light::Usual, 3, 2, true },
        { 77, 0, -1, Heights::Small, Light::Threshold, 64, 64, true },
        { 77, 1, -2, Heights::Large, Light::Usual, 64, 64, true },
        { 77, 5, 60, Heights::Small, Light::Usual, 0, 0, true },
        { 77, 76, 76, Heights::Small, Light::Usual, 64, 64, true },
        // The last inner group (columns 20..35) past the lights' shine, as is the whole one before it.
        { 37, 0, -1, Heights::Small, Light::BrightShine, 64, 64, true },
        { 301, 0, -1, Heights::Flat, Light::Usual, 64, 64, false },
        { 301, 0, -1, Heights::Flat, Light::Threshold, 64, 64, true },
        { 301, 3, -1, Heights::Extreme, Light::Usual, 64, 64, true },
        { 301, 0, -1, Heights::Small, Light::BrightShine, 64, 64, true },
        { 301, 0, -1, Heights::Large, Light::BrightShine, 64, 64, true },
        { 301, 0, -1, Heights::Small, Light::Threshold, 1, 1, true },
        { 301, 0, -1, Heights::Small, Light::Threshold, 5, 1, true },
        { 301, 0, -1, Heights::Small, Light::Threshold, 1, 7, true },
        { 301, 2, -3, Heights::Large, Light::Usual, 255, 17, true },
        // The largest map whose positions the groups take in integer lanes, and maps just past it.
        { 301, 0, -1, Heights::Large, Light::Usual, 130, 130, true },
        { 301, 0, -1, Heights::Small, Light::Usual, 131, 40, true },
        { 301, 0, -1, Heights::Large, Light::Usual, 40, 300, true },
        { 2048, 0, -1, Heights::Large, Light::Usual, 64, 64, true },
    };
    std::mt19937 random(2024);
    for (const Case& c : cases) {
        const LitRowInputs row = MakeRow(c.width, c.heights, c.light, random);
        const std::unique_ptr<CImage8> map = MakeMap(c.mapW, c.mapH);
        std::unique_ptr<CImNav8> nav = map ? std::make_unique<CImNav8>(map.get()) : nullptr;
        ReliefMapPairs pairs;
        ASSERT_EQ(pairs.Build(nav.get(), int64_t { 1 } << 40), kResultOK);
        const int32_t cw = c.width + 40;
        ReliefRowFrame frame { ReliefHeightRows { row.paint[0].data(), row.paper[0].data(), row.paint[1].data(),
                                   row.paper[1].data(), row.paint[2].data(), row.paper[2].data() },
            c.width, cw, c.curved ? CPX3Renderer::CurvatureConstant(cw) : 0.0,
            c.curved ? CPX3Renderer::CurvatureConstant(700) * -123.0 : 0.0, nav.get(), nullptr };
        const int32_t ex = c.ex < 0 ? c.width + c.ex : c.ex;
        // The baseline forms, the AVX2 forms reading the map itself and (where it is built) reading the
        // paired texels.
        for (int32_t way = 0; way < 3; ++way) {
            const SimdForms forms = way == 0 ? SimdForms::Baseline : SimdForms::AVX2;
            frame.pairs = way == 2 ? &pairs : nullptr;
            std::vector<uint32_t> dest = row.colours;
            ShadeReliefRow(forms, frame, dest.data(), row.light.data(), c.sx, ex);
            for (int32_t x = 0; x < c.width; ++x) {
                const uint32_t expected
                    = x < c.sx || x > ex ? row.colours[static_cast<size_t>(x)] : OnePixel(frame, row, x);
                ASSERT_EQ(dest[static_cast<size_t>(x)], expected)
                    << "way " << way << ", width " << c.width << " columns " << c.sx << ".." << ex << ", map " << c.mapW
                    << " x " << c.mapH << ", column " << x << std::hex << ": colour "
                    << row.colours[static_cast<size_t>(x)] << " light " << row.light[static_cast<size_t>(x)];
            }
        }
    }
}

} // namespace
