// Relief lighting: the shading of one pixel, the surface normal, the slopes at the canvas's edges, the
// colour grain, and a lit scene kept as a golden image.

#include "CompositorSupport.h"
#include <canvas/CCanvas.h>
#include <canvas/ReliefNormals.h>
#include <canvas/ReliefPaperRows.h>
#include <canvas/ReliefShadeTerms.h>

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCProgress.h>
#include <host/HostFolders.h>
#include <imaging/CImNav8.h>
#include <imaging/SimdForms.h>
#include <tests/support/BundleApp.h>
#include <tests/support/CompositorBackbone.h>
#include <tests/support/FirstMismatch.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using comptest::Scene;

const float kFlat[3] = { 0.0f, 0.0f, -1.0f };

std::unique_ptr<CImage8> UniformMap(int32_t w, int32_t h, uint8_t value)
{
    auto map = std::make_unique<CImage8>(w, h);
    CImNav8 nav(map.get());
    nav.Fill(value);
    return map;
}

TEST(ShadePixelTest, FlatDiffuseReflectionAndTheClearPixel)
{
    auto neutral = UniformMap(4, 4, 128);
    CImNav8 neutralNav(neutral.get());
    struct Case {
        const char* name;
        uint32_t colour;
        const CImNav8* map;
        int32_t shine, mapWeight;
        uint32_t expected;
    };
    const Case cases[] = {
        // d = round(255 x 251.28) = 64077; channel = (64077 c) >> 16.
        { "white, flat, reflect 0", 0xFFFFFFFFu, nullptr, 0, 1, 0xFFF9F9F9u },
        { "half alpha keeps its alpha", 0x80406080u, nullptr, 0, 1, 0x803E5D7Du },
        { "alpha 0 stays 0", 0x00FFFFFFu, &neutralNav, 200, 256, 0 },
        // Reflect 255 without a map: no diffuse weight left and no reflection: black.
        { "reflect 255 without a map", 0xFFFFFFFFu, nullptr, 0, 256, 0xFF000000u },
        // The neutral map value 32768 at weight 256: T = 256 c^2, channel = c^2 / 256.
        { "neutral map, full reflect", 0xFFFF8040u, &neutralNav, 0, 256, 0xFFFE4010u },
        // A map weight of 1 turns the map off.
        { "map at weight 1", 0xFFFFFFFFu, &neutralNav, 0, 1, 0xFFF9F9F9u },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPX3Renderer::ShadePixel(kFlat, c.colour, c.map, c.shine, c.mapWeight), c.expected) << c.name;
}

TEST(ShadePixelTest, RedBeyondFullIntensitySpillsHalfIntoGreenAndBlue)
{
    // A normal facing the first light straight on, full shine: the specular term alone passes full red.
    float normal[3] = { -0.2842741f, -0.2842741f, -0.9156290f };
    const uint32_t black = CPX3Renderer::ShadePixel(normal, 0xFF000000u, nullptr, 255, 1);
    const uint32_t red = CPX3Renderer::ShadePixel(normal, 0xFFFF0000u, nullptr, 255, 1);
    EXPECT_EQ(CPixel::R(red), 255u);
    EXPECT_EQ(CPixel::G(red), CPixel::B(red));
    EXPECT_GT(CPixel::G(red), CPixel::G(black));
    EXPECT_EQ(CPixel::G(black), CPixel::B(black));
}

TEST(ShadePixelTest, MapsOfOneTexelAcrossAreReadWithoutLeavingTheMap)
{
    // One texel across (or down) has no neighbour to interpolate with: it reads like a uniform map.
    float tilted[3] = { 0.6f, -0.3f, -0.7416198f };
    auto reference = UniformMap(3, 3, 200);
    CImNav8 referenceNav(reference.get());
    const uint32_t expected = CPX3Renderer::ShadePixel(tilted, 0xFF8090A0u, &referenceNav, 40, 200);
    for (auto [w, h] : { std::pair { 1, 1 }, std::pair { 1, 5 }, std::pair { 5, 1 } }) {
        auto map = UniformMap(w, h, 200);
        CImNav8 nav(map.get());
        EXPECT_EQ(CPX3Renderer::ShadePixel(tilted, 0xFF8090A0u, &nav, 40, 200), expected) << w << " x " << h;
        EXPECT_EQ(CPX3Renderer::ShadePixel(kFlat, 0xFF8090A0u, &nav, 40, 200),
            CPX3Renderer::ShadePixel(kFlat, 0xFF8090A0u, &referenceNav, 40, 200))
            << w << " x " << h;
    }
}

// Rows of pixels for the shading's forms: every channel value in each of red, green and blue (the others
// varied) at every alpha class, against map values on both sides of neutral and none and map weights at
// and around the reflection's threshold, each with every pair of specular and diffuse terms given (the
// pairs vary fastest, so that every group of lanes mixes them).
struct ShadeRowCases {
    std::vector<uint32_t> colours, light;
    std::vector<int32_t> values;
    std::vector<int64_t> specular, diffuse;
};

ShadeRowCases MakeShadeRowCases(const std::vector<std::array<int64_t, 2>>& terms)
{
    const int32_t kMapValues[] = { -1, 0, 1, 12345, 32767, 32768, 32769, 50000, 65280, 65535 };
    const uint32_t kWeights[] = { 0, 1, 2, 127, 254, 255 }; // map weight - 1, as the light word holds it
    ShadeRowCases cases;
    for (uint32_t alpha : { 0u, 1u, 255u }) {
        for (uint32_t c = 0; c < 256; ++c) {
            for (uint32_t place = 0; place < 3; ++place) {
                const uint32_t other = (c * 7 + 13 + place * 85) & 255;
                const uint32_t rgb = place == 0 ? (c << 16) | (other << 8) | (255 - c)
                    : place == 1                ? (other << 16) | (c << 8) | (c ^ 0x5A)
                                                : ((255 - other) << 16) | (other << 8) | c;
                for (int32_t value : kMapValues) {
                    for (uint32_t weight : kWeights) {
                        for (const auto& pair : terms) {
                            cases.colours.push_back((alpha << 24) | rgb);
                            cases.light.push_back(((c * 3) & 255) << 16 | weight);
                            cases.values.push_back(value);
                            cases.specular.push_back(pair[0] + c);
                            cases.diffuse.push_back(pair[1]);
                        }
                    }
                }
            }
        }
    }
    return cases;
}

// ShadeRow in every form over the first count pixels of the cases against the one-pixel shading.
void ExpectShadeRowsGiveThePixelBits(const ShadeRowCases& cases, size_t count)
{
    std::vector<uint32_t> expected(count);
    for (size_t i = 0; i < count; ++i) {
        expected[i] = CPX3Renderer::ShadeWithMapValue(cases.colours[i], cases.values[i],
            static_cast<int32_t>(cases.light[i] & 0xFF) + 1, cases.specular[i], cases.diffuse[i]);
    }
    for (SimdForms forms : { SimdForms::Baseline, SimdForms::AVX2 }) {
        std::vector<uint32_t> row(cases.colours.begin(), cases.colours.begin() + static_cast<std::ptrdiff_t>(count));
        CPX3Renderer::ShadeRow(forms, row.data(), cases.values.data(), cases.light.data(), cases.specular.data(),
            cases.diffuse.data(), static_cast<int32_t>(count));
        size_t mismatches = 0, first = 0;
        for (size_t i = 0; i < count; ++i) {
            if (row[i] != expected[i] && mismatches++ == 0)
                first = i;
        }
        EXPECT_EQ(mismatches, 0u) << "forms " << static_cast<int>(forms) << std::hex << ": colour "
                                  << cases.colours[first] << " light " << cases.light[first] << std::dec
                                  << " map value " << cases.values[first] << " terms " << cases.specular[first] << ", "
                                  << cases.diffuse[first] << std::hex << " gave " << row[first] << ", the pixel "
                                  << expected[first];
    }
}

// The shading of a row in its AVX-512 form against the one-pixel shading, bit for bit, over the cases
// above with specular and diffuse terms from nothing to past full intensity in one, two and three
// channels (every spill path) and past what the lights give. Rows of 8 x n + 5 pixels so that the
// one-pixel tail runs after the wide part.
TEST(ShadePixelTest, RowsOfPixelsGiveTheOnePixelBitsInEveryForm)
{
    const ShadeRowCases cases = MakeShadeRowCases({ { 0, 0 }, { 1, 1 }, { 100, 1000 }, { 5000, 20000 },
        { 11264, 65000 }, { 21000, 0 }, { 30000, 110000 }, { 2900000, 110000 } });
    const size_t count = cases.colours.size() / 8 * 8 - 3; // 8 x n + 5
    ExpectShadeRowsGiveThePixelBits(cases, count);
    // No map: the reflection is left out.
    std::vector<uint32_t> row(cases.colours.begin(), cases.colours.begin() + 21);
    CPX3Renderer::ShadeRow(
        SimdForms::AVX2, row.data(), nullptr, cases.light.data(), cases.specular.data(), cases.diffuse.data(), 21);
    for (size_t i = 0; i < 21; ++i) {
        EXPECT_EQ(row[i],
            CPX3Renderer::ShadeWithMapValue(cases.colours[i], -1, static_cast<int32_t>(cases.light[i] & 0xFF) + 1,
                cases.specular[i], cases.diffuse[i]));
    }
}

// The same where every group of sixteen lanes keeps within the bounds the 32-bit lanes take (specular
// terms below 2^15, diffuse below 2^18, the largest map value): the corners of those bounds with the
// channel added to the specular term, and the lights' largest terms. Rows of 16 x n + 13 pixels.
TEST(ShadePixelTest, RowsWithinTheNarrowBoundsGiveTheOnePixelBits)
{
    const ShadeRowCases cases = MakeShadeRowCases({ { 0, 0 }, { 32767 - 255, 0 }, { 0, 262143 },
        { 32767 - 255, 262143 }, { 11264, 110000 }, { 5000, 20000 }, { 1, 1 }, { 100, 1000 } });
    ExpectShadeRowsGiveThePixelBits(cases, cases.colours.size() / 16 * 16 - 3);
}

// The paper relief's heights in their AVX-512 form against one column at a time, bit for bit: maps from
// the narrowest the form takes to wide ones, steps from a fraction of a texel to two texels (and one
// past a sixteenth of the map, which the form leaves), positions near the wrap, row fractions, depths of
// both signs up to and past the form's bound, paper weights from 0 to 256 and paper heights already
// there (small and near the 32-bit ends). Rows of 16 x n + 5 columns.
TEST(ReliefPaperRowsTest, HeightsGiveTheOneColumnBitsInEveryForm)
{
    std::mt19937 random(31);
    // Maps narrower than a group, and wider than the rows the wide form continues by their first texels.
    const int32_t kWidths[] = { 4, 7, 64, 300, 2100 };
    const int32_t kSteps[] = { 65536, 32768, 96376, 131072, 4000, 1 };
    const int32_t kDepths[] = { -300, -1, 0, 1, 307, 1 << 22, -(1 << 22), 5000000 };
    const int32_t kWeights[] = { 0, 1, 128, 255, 256 };
    constexpr int32_t kCount = 16 * 9 + 5;
    size_t mismatches = 0;
    for (int32_t width : kWidths) {
        std::vector<uint8_t> rows(static_cast<size_t>(width) * 2);
        for (uint8_t& texel : rows)
            texel = static_cast<uint8_t>(random());
        for (int32_t step : kSteps) {
            for (int32_t depth : kDepths) {
                for (int32_t k : kWeights) {
                    // Fractions of 0 down (weights 0 and 1) and across (1 and 255, at whole texels), which the
                    // wide form takes without mixing; the last position of the row, which wraps at once.
                    const uint32_t fy = k <= 1 ? 0u : static_cast<uint32_t>(random() & 0xFF);
                    const int64_t span = static_cast<int64_t>(width) * 65536;
                    const int64_t u = k == 128 ? span - 1
                        : k == 1 || k == 255   ? static_cast<int64_t>(random() % static_cast<uint32_t>(width)) * 65536
                                               : static_cast<int64_t>(random() % span);
                    const ReliefSampling sampling { rows.data(), rows.data() + width, width, step, fy, depth, k };
                    std::vector<int32_t> start(kCount);
                    for (int32_t& height : start) {
                        const uint32_t kind = random() % 4;
                        height = kind == 0 ? 0
                            : kind == 1    ? static_cast<int32_t>(random() % 2001) - 1000
                            : kind == 2    ? static_cast<int32_t>(random())
                                           : (random() & 1 ? 0x7FFFFFF0 : -0x7FFFFFF0);
                    }
                    std::vector<int32_t> wide = start, narrow = start;
                    PaperReliefHeights(SimdForms::AVX2, sampling, wide.data(), kCount, u);
                    PaperReliefHeights(SimdForms::Baseline, sampling, narrow.data(), kCount, u);
                    if (wide != narrow && mismatches++ < 3)
                        ADD_FAILURE() << "width " << width << " step " << step << " depth " << depth << " k " << k
                                      << " fy " << fy << " u " << u;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(SurfaceNormalTest, FlatAndFortyFiveDegrees)
{
    struct Case {
        double gx, gy;
        float x, y, z;
    };
    const float d = 0.70710678f;
    const Case cases[] = {
        { 0, 0, 0, 0, -1 },
        { 112680, 0, d, 0, -d },
        { 0, -112680, 0, -d, -d },
    };
    for (const Case& c : cases) {
        float n[3];
        CPX3Renderer::SurfaceNormal(n, c.gx, c.gy);
        EXPECT_NEAR(n[0], c.x, 1e-6f);
        EXPECT_NEAR(n[1], c.y, 1e-6f);
        EXPECT_NEAR(n[2], c.z, 1e-6f);
    }
    // The curvature constant: -240000 / (side / 2) / 87; none for a side of 0 or 1.
    EXPECT_DOUBLE_EQ(CPX3Renderer::CurvatureConstant(200), static_cast<double>(-240000.0f / 100.0f / 87.0f));
    EXPECT_EQ(CPX3Renderer::CurvatureConstant(1), 0.0);
    EXPECT_EQ(CPX3Renderer::CurvatureConstant(0), 0.0);
}

// Runs of normals in every form against the one-pixel form, bit for bit: runs of one slope and slopes
// changing every pixel, zero slopes of either sign, flat pixels among steep, shallow, huge and tiny slopes,
// with counts that leave the wide loop's tail.
TEST(SurfaceNormalTest, RunsOfNormalsMatchThePixelFormInEveryForm)
{
    struct Form {
        const char* name;
        void (*normals)(float*, float*, float*, const double*, const double*, int32_t);
    };
    std::vector<Form> forms { { "baseline", ReliefNormalsBaseline } };
#if defined(PX_RELIEF_NORMALS_AVX2)
    if (ProcessorRunsAVX2())
        forms.push_back({ "AVX2", ReliefNormalsAVX2 });
#endif
#if defined(PX_RELIEF_NORMALS_AVX512)
    if (ProcessorRunsAVX512())
        forms.push_back({ "AVX-512", ReliefNormalsAVX512 });
#endif
    constexpr int32_t kCount = 4003;
    std::vector<double> gx(kCount), gy(kCount);
    uint32_t state = 3;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    const double scales[] = { 0.0, 1e-3, 1.0, 300.0, 60000.0, 2e6, 1e12 };
    for (int32_t i = 0; i < kCount; ++i) {
        if (i % 9 == 3 || i % 9 == 4) {
            // A slope along y alone, its zero x slope positive then negative: two normals.
            gx[i] = i % 9 == 3 ? 0.0 : -0.0;
            gy[i] = 5000.0;
        } else if (i % 9 == 5) {
            gx[i] = i % 2 ? -0.0 : 0.0; // flat
            gy[i] = i % 4 == 1 ? -0.0 : 0.0;
        } else if (i % 5 == 1 && i > 0) {
            gx[i] = gx[i - 1]; // a run of one slope
            gy[i] = gy[i - 1];
        } else {
            gx[i] = (static_cast<double>(next()) / 4294967296.0 - 0.5) * scales[next() % 7];
            gy[i] = (static_cast<double>(next()) / 4294967296.0 - 0.5) * scales[next() % 7];
        }
    }
    auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (const Form& form : forms) {
        for (int32_t count : { kCount, 7, 1 }) {
            std::vector<float> nx(kCount), ny(kCount), nz(kCount);
            form.normals(nx.data(), ny.data(), nz.data(), gx.data(), gy.data(), count);
            int32_t mismatches = 0;
            for (int32_t i = 0; i < count; ++i) {
                float n[3];
                CPX3Renderer::SurfaceNormal(n, gx[i], gy[i]);
                if ((bits(nx[i]) != bits(n[0]) || bits(ny[i]) != bits(n[1]) || bits(nz[i]) != bits(n[2]))
                    && mismatches++ < 3)
                    ADD_FAILURE() << form.name << " at " << i << ": slope " << gx[i] << ", " << gy[i];
            }
            EXPECT_EQ(mismatches, 0) << form.name;
        }
    }
}

// The AVX-512 normals round products with 1 / length, not quotients: slopes whose parts fall within a
// few units of the last double place of a single-precision rounding boundary (a midpoint between two
// floats, for x, y and z in turn) must still give the quotients' bits, which only the division settles.
TEST(SurfaceNormalTest, NormalsNearASinglePrecisionRoundingBoundaryMatchThePixelForm)
{
#if defined(PX_RELIEF_NORMALS_AVX512)
    if (!ProcessorRunsAVX512())
        GTEST_SKIP() << "this processor does not run AVX-512: the extra form does not exist here";
    constexpr double kFlat = 112680.0 * 112680.0;
    std::vector<double> gx, gy;
    uint32_t state = 11;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    while (gx.size() < 6000) {
        // A part m halfway between two floats, from 0.001 to 0.999 either sign, and the other slope.
        const float f = static_cast<float>(next() % 998000 + 1000) / 1e6f;
        const double m
            = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 1.0f))) / 2.0 * (next() & 1 ? 1.0 : -1.0);
        const double other = (static_cast<double>(next()) / 4294967296.0 - 0.5) * 4e5;
        const size_t kind = gx.size() % 3;
        if (kind == 2) {
            // z: -112680 / length = m for a slope length of 112680 sqrt(1 / m^2 - 1), split over x and y.
            const double slope = 112680.0 * std::sqrt(1.0 / (m * m) - 1.0);
            gx.push_back(slope * 0.6);
            gy.push_back(slope * 0.8);
            continue;
        }
        // x (or y) / length = m with the other slope fixed: s = m sqrt((o^2 + K) / (1 - m^2)).
        const double s = m * std::sqrt((other * other + kFlat) / (1.0 - m * m));
        gx.push_back(kind == 0 ? s : other);
        gy.push_back(kind == 0 ? other : s);
    }
    const auto count = static_cast<int32_t>(gx.size());
    std::vector<float> nx(gx.size()), ny(gx.size()), nz(gx.size());
    ReliefNormalsAVX512(nx.data(), ny.data(), nz.data(), gx.data(), gy.data(), count);
    int32_t mismatches = 0;
    for (int32_t i = 0; i < count; ++i) {
        float n[3];
        CPX3Renderer::SurfaceNormal(n, gx[static_cast<size_t>(i)], gy[static_cast<size_t>(i)]);
        const size_t k = static_cast<size_t>(i);
        if ((std::bit_cast<uint32_t>(nx[k]) != std::bit_cast<uint32_t>(n[0])
                || std::bit_cast<uint32_t>(ny[k]) != std::bit_cast<uint32_t>(n[1])
                || std::bit_cast<uint32_t>(nz[k]) != std::bit_cast<uint32_t>(n[2]))
            && mismatches++ < 3)
            ADD_FAILURE() << "slope " << gx[k] << ", " << gy[k] << " gave " << nx[k] << ", " << ny[k] << ", " << nz[k];
    }
    EXPECT_EQ(mismatches, 0);
#else
    GTEST_SKIP() << "no AVX-512 form on this target";
#endif
}

// Runs of specular and diffuse terms in every form against the one-pixel terms, value for value: normals
// of random slopes from flat to steep (so both lights' D and E fall on either side of 0), the flat
// normal, light words with no shine, the most shine, map weights 1 and 256 and between, with counts
// that leave the wide loop's tail.
TEST(ReliefShadeTermsTest, RunsOfTermsMatchThePixelTermsInEveryForm)
{
    struct Form {
        const char* name;
        void (*terms)(int64_t*, int64_t*, const float*, const float*, const float*, const uint32_t*, int32_t);
    };
    std::vector<Form> forms { { "baseline", ReliefShadeTermsBaseline } };
#if defined(PX_RELIEF_SHADE_TERMS_AVX2)
    if (ProcessorRunsAVX2())
        forms.push_back({ "AVX2", ReliefShadeTermsAVX2 });
    if (ProcessorRunsAVX512())
        forms.push_back({ "AVX-512", ReliefShadeTermsAVX512 });
#endif
    constexpr int32_t kCount = 20003;
    std::vector<float> nx(kCount), ny(kCount), nz(kCount);
    std::vector<uint32_t> light(kCount);
    uint32_t state = 7;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    const double scales[] = { 0.0, 10.0, 3000.0, 60000.0, 300000.0, 1e7 };
    const uint32_t shines[] = { 0, 1, 65535 };
    const uint32_t weights[] = { 0, 255 };
    for (int32_t i = 0; i < kCount; ++i) {
        float n[3];
        CPX3Renderer::SurfaceNormal(n, (static_cast<double>(next()) / 4294967296.0 - 0.5) * scales[next() % 6],
            (static_cast<double>(next()) / 4294967296.0 - 0.5) * scales[next() % 6]);
        nx[i] = n[0];
        ny[i] = n[1];
        nz[i] = n[2];
        const uint32_t shine = i % 4 == 0 ? shines[next() % 3] : (next() >> 16);
        const uint32_t weight = i % 5 == 0 ? weights[next() % 2] : (next() >> 24);
        light[i] = (shine << 16) | ((next() & 0xFF) << 8) | weight;
    }
    for (const Form& form : forms) {
        for (int32_t count : { kCount, 7, 1 }) {
            std::vector<int64_t> specular(kCount, -1), diffuse(kCount, -1);
            form.terms(specular.data(), diffuse.data(), nx.data(), ny.data(), nz.data(), light.data(), count);
            int32_t mismatches = 0;
            for (int32_t i = 0; i < count; ++i) {
                const int64_t s = ReliefSpecularTerm(nx[i], ny[i], nz[i], static_cast<int32_t>(light[i] >> 16));
                const int64_t d = ReliefDiffuseTerm(nx[i], ny[i], nz[i], static_cast<int32_t>(light[i] & 0xFF) + 1);
                if ((specular[i] != s || diffuse[i] != d) && mismatches++ < 3)
                    ADD_FAILURE() << form.name << " at " << i << ": " << specular[i] << " / " << s << ", " << diffuse[i]
                                  << " / " << d;
            }
            EXPECT_EQ(mismatches, 0) << form.name;
        }
    }
}

// The tests set the application's pool themselves; it is taken away at the end.
class LitCompositeTest : public comptest::BackboneTest {
protected:
    void TearDown() override
    {
        CThreadPool::SetAppPool(nullptr);
        BackboneTest::TearDown();
    }
};

TEST_F(LitCompositeTest, SlopesAreTwoSidedInsideAndOneSidedAtTheEdges)
{
    // Paint rising along x (left picture) or y: H = 100 x 255 per step. Inside, the slope spans two
    // pixels; on the first and last columns and rows only one. No map: no curvature.
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    for (bool alongX : { true, false }) {
        for (int32_t workers : { 1, 4 }) {
            SCOPED_TRACE(testing::Message() << (alongX ? "x" : "y") << " " << workers);
            g_fThreading = workers > 1;
            g_nWorkerCount = workers;
            Scene scene(12, 30);
            scene.renderer.SetLighting(1);
            scene.renderer.paper.fShine = 0.0f;
            scene.renderer.paper.fReflect = 0.0f;
            scene.AddPaint(0, 1.0f, [alongX](int32_t x, int32_t y, PaintCell* c) {
                c->colour = 0xFF907050u;
                c->thickness = static_cast<uint16_t>((alongX ? x : y) * 100);
                return true;
            });
            ASSERT_EQ(scene.Composite(), kResultOK);
            const int32_t last = alongX ? scene.width - 1 : scene.height - 1;
            for (int32_t y = 0; y < scene.height; ++y) {
                for (int32_t x = 0; x < scene.width; ++x) {
                    const int32_t at = alongX ? x : y;
                    const double slope = (at == 0 || at == last) ? -25500.0 : -51000.0;
                    float n[3];
                    CPX3Renderer::SurfaceNormal(n, alongX ? slope : 0.0, alongX ? 0.0 : slope);
                    ASSERT_EQ(scene.At(x, y), CPX3Renderer::ShadePixel(n, 0xFF907050u, nullptr, 0, 1))
                        << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(LitCompositeTest, ColourGrainTilesOneToOneAndSamplesWhenScaled)
{
    CImage grain(4, 3);
    {
        CImNav nav(&grain);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                nav.PixelRow(y)[x] = CPixel::Pack(static_cast<uint32_t>(60 + 60 * x), static_cast<uint32_t>(x * 70),
                    static_cast<uint32_t>(y * 100), 30);
    }
    struct Case {
        float scale, opacity;
    };
    for (const Case& c : { Case { 0.5f, 1.0f }, Case { 0.5f, 0.6f }, Case { 0.8f, 1.0f } }) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.opacity);
        Scene scene(10, 7);
        scene.renderer.paper.fOpacity = c.opacity;
        scene.renderer.paper.pGrain = &grain;
        scene.renderer.paper.fGrainScale = c.scale;
        scene.renderer.paper.ptGrainOffset = vCRPoint { 1.0f, 2.0f };
        scene.renderer.paper.fGrainStrength = 0.5f;
        ASSERT_EQ(scene.Composite(), kResultOK);
        const uint32_t k = static_cast<uint32_t>(RoundHalfAway(c.opacity * 255.0f));
        const float curve = c.scale < 0.5f ? 2 * c.scale * c.scale + 0.5f : 4 * (c.scale * c.scale - 0.25f) + 1;
        const bool scaled = curve != 1.0f;
        const float e = scaled ? curve : 1.0f;
        const int32_t gx0 = RoundHalfAway(1.0f / e), gy0 = RoundHalfAway(2.0f / e);
        CImNav nav(&grain);
        for (int32_t y = 0; y < scene.height; ++y) {
            for (int32_t x = 0; x < scene.width; ++x) {
                uint32_t texel;
                if (scaled) {
                    const float step = 65536.0f / curve;
                    nav.SampleBilinearWrapped(&texel,
                        RoundHalfAway(static_cast<double>(step) * ((4 - 10) / 2 - gx0 + x)),
                        RoundHalfAway(static_cast<double>(step) * ((3 - 7) / 2 - gy0 + y)));
                } else {
                    texel = nav.PixelRow((((3 - 7) / 2 - gy0 + y) % 3 + 3) % 3)[(((4 - 10) / 2 - gx0 + x) % 4 + 4) % 4];
                }
                uint32_t t = scene.renderer.paper.nColour;
                CPixel::BlendOver(t, ((texel >> 8) * 128u) >> 24, texel);
                t = ((((t >> 8) * (k + 1)) >> 24) << 24) | (t & 0xFFFFFFu);
                ASSERT_EQ(scene.At(x, y), t) << x << ", " << y;
            }
        }
    }
}

TEST_F(LitCompositeTest, FlatPaperIsLitByTheDiffuseLightsAlone)
{
    Scene scene(9, 5);
    scene.renderer.SetLighting(1);
    scene.renderer.paper.fShine = 0.0f;
    scene.renderer.paper.fReflect = 0.0f;
    ASSERT_EQ(scene.Composite(), kResultOK);
    for (uint32_t pixel : scene.Pixels())
        EXPECT_EQ(pixel, CPX3Renderer::ShadePixel(kFlat, 0xFFF0E8D0u, nullptr, 0, 1));
}

// The reflection map Init takes from the application's bundle: a 128 x 128 grey picture, bright above,
// dark below and a light grey about its centre. Through it a flat glossy canvas is domed: its top
// mirrors the brighter part and its bottom the darker part, while without the map the same paper is
// one flat colour.
TEST_F(LitCompositeTest, TheBundlesReflectionMapDomesAFlatGlossyCanvas)
{
    const char* bundle = std::getenv("PINXORA_BUNDLE");
    ASSERT_TRUE(bundle && *bundle) << "PINXORA_BUNDLE is not set";
    TempDir home;
    host::SetHomeOverride(home.Path());
    // The home goes back however the test ends (a failed assertion returns early).
    struct HomeBack {
        ~HomeBack() { host::SetHomeOverride(""); }
    } homeBack;
    {
        // The application (and its image pool, which owns the map) outlives the scene.
        testsupport::BundleApp app(bundle);
        ASSERT_EQ(app.InitResources(), kResultOK);
        Scene scene(64, 48);
        ASSERT_EQ(scene.renderer.Init(), kResultOK);
        CImage8* map = scene.renderer.GetLightMap();
        ASSERT_NE(map, nullptr) << "the bundle has no 8-bit image " << ResourceIds::kImageLightMap;
        ASSERT_EQ(map->Width(), 128);
        ASSERT_EQ(map->Height(), 128);
        {
            CImNav8 nav(map);
            ASSERT_TRUE(nav.IsLocked());
            // Light where a flat canvas looks (white keeps a colour, 128 squares it), lighter above
            // than below: a map upside down would light paint facing down.
            const int32_t centre = nav.PixelRow(64)[64];
            EXPECT_GE(centre, 190);
            EXPECT_LE(centre, 235);
            EXPECT_GT(nav.PixelRow(8)[64], centre + 20);
            EXPECT_LT(nav.PixelRow(120)[64], centre - 60);
        }

        // Paper that reflects fully, without shine: the map alone decides its brightness.
        scene.renderer.SetLighting(1);
        scene.renderer.paper.nColour = 0xFF7A6A5Au;
        scene.renderer.paper.fShine = 0.0f;
        scene.renderer.paper.fReflect = 1.0f;
        ASSERT_EQ(scene.Composite(), kResultOK);
        const std::vector<uint32_t> domed = scene.Pixels();
        scene.renderer.SetLightMap(nullptr);
        ASSERT_EQ(scene.Composite(), kResultOK);
        const std::vector<uint32_t> flat = scene.Pixels();

        for (uint32_t pixel : flat)
            ASSERT_EQ(pixel, flat[0]) << "without a map flat paper is one colour";
        auto red = [&](int32_t x, int32_t y) { return (domed[static_cast<size_t>(y * scene.width + x)] >> 16) & 0xFF; };
        const uint32_t top = red(32, 0), middle = red(32, 24), bottom = red(32, 47);
        EXPECT_GT(top, bottom) << top << " " << middle << " " << bottom;
        EXPECT_GE(top, middle);
        EXPECT_GE(middle, bottom);
        // The centre mirrors light grey: a little deeper than the paper's own red (0x7A).
        EXPECT_GE(middle, 0x5Au);
        EXPECT_LT(middle, 0x7Au);
    }
}

// The lit tests' paper: an 8 x 8 relief of varied heights and a 5 x 5 colour grain.
void PaintRelief(CImage8& relief)
{
    CImNav8 nav(&relief);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            nav.PixelRow(y)[x] = static_cast<uint8_t>((x * 37 + y * 53) % 256);
}

// A 16 x 16 reflection map rising to the right and down.
void PaintLightMap(CImage8& map)
{
    CImNav8 nav(&map);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            nav.PixelRow(y)[x] = static_cast<uint8_t>(x * 12 + y * 4);
}

void PaintGrain(CImage& grain)
{
    CImNav nav(&grain);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            nav.PixelRow(y)[x]
                = CPixel::Pack(static_cast<uint32_t>(40 * x + 20), 120, 80, static_cast<uint32_t>(50 * y));
}

TEST_F(LitCompositeTest, ALitSceneWithReliefGrainGroupsAndAReflectionMap)
{
    // Paper relief 8 x 8, colour grain, a paint layer with thickness, sheen and metal inside a group,
    // a second layer adding its thickness, and a 16 x 16 reflection map.
    CImage8 relief(8, 8);
    PaintRelief(relief);
    CImage grain(5, 5);
    PaintGrain(grain);
    CImage8 lightMap(16, 16);
    PaintLightMap(lightMap);
    Scene scene(32, 24);
    scene.renderer.SetLighting(1);
    scene.renderer.SetLightMap(&lightMap);
    scene.renderer.paper.fShine = 0.4f;
    scene.renderer.paper.fReflect = 0.3f;
    scene.renderer.paper.fDepth = 0.6f;
    scene.renderer.paper.fScale = 0.3f;
    scene.renderer.paper.pRelief = &relief;
    scene.renderer.paper.ptReliefOffset = vCRPoint { 2.0f, -1.0f };
    scene.renderer.paper.pGrain = &grain;
    scene.renderer.paper.fGrainScale = 0.5f;
    scene.renderer.paper.fGrainStrength = 0.7f;
    scene.AddGroupEnd(3);
    scene.AddPaint(
        0, 0.9f,
        [](int32_t x, int32_t y, PaintCell* c) {
            const int32_t dx = x - 12, dy = y - 10;
            if (dx * dx + dy * dy > 64)
                return false;
            c->colour = 0xFFB04020u;
            c->thickness = static_cast<uint16_t>(4000 - 50 * (dx * dx + dy * dy));
            c->sheen = 180;
            c->metal = 60;
            return true;
        },
        3);
    scene.AddPaint(
        7, 1.0f,
        [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = 0xC02060E0u;
            c->thickness = static_cast<uint16_t>(x * 90);
            c->sheen = 40;
            return y > 12 && x > 8;
        },
        3);
    scene.AddGroupStart(0, 0.8f);
    ASSERT_EQ(scene.Composite(), kResultOK);
    EXPECT_TRUE(comptest::MatchesGolden(scene.Pixels(), scene.width, scene.height, "relief"));
    // The same picture on the pool in bands.
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    g_nWorkerCount = 2;
    const std::vector<uint32_t> inline_ = scene.Pixels();
    ASSERT_EQ(scene.Composite(), kResultOK);
    EXPECT_EQ(scene.Pixels(), inline_);
    scene.renderer.SetLightMap(nullptr);
}

// A stack of plain paint layers is laid by one pass that takes the light words and heights from the
// cells it lays: lit, it gives the bits of the same stack laid layer by layer (forced here by an empty
// layer in another mode on top, which changes no pixel). Layers at full and part weight, opaque and
// partly covering cells, metal, sheen and thickness varying under a reflection map, a width whose last
// columns lie past the last sixteen, paper relief; on one thread and in bands.
TEST_F(LitCompositeTest, AStackLaidWholeIsLitAsTheStackLaidLayerByLayer)
{
    CImage8 relief(8, 8);
    PaintRelief(relief);
    CImage8 lightMap(16, 16);
    PaintLightMap(lightMap);
    constexpr int32_t kW = 301;
    constexpr int32_t kH = 40;
    const auto build = [&](Scene& scene, bool layerByLayer) {
        scene.renderer.SetLighting(1);
        scene.renderer.SetLightMap(&lightMap);
        scene.renderer.paper.fShine = 0.4f;
        scene.renderer.paper.fReflect = 0.3f;
        scene.renderer.paper.fDepth = 0.6f;
        scene.renderer.paper.pRelief = &relief;
        scene.AddPaint(0, 1.0f, [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = 0xFF000000u | static_cast<uint32_t>(x * 7919 + y * 104729) % 0xFFFFFFu;
            c->thickness = static_cast<uint16_t>((x * x + 3 * y * y) % 5000);
            c->sheen = static_cast<uint8_t>(x + y);
            c->metal = static_cast<uint8_t>(y * 5);
            return (x / 23 + y / 7) % 4 != 0;
        });
        scene.AddPaint(0, 0.6f, [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = (static_cast<uint32_t>(40 + (x * 13 + y) % 216) << 24) | 0x2060E0u;
            c->thickness = static_cast<uint16_t>(x * 90 + y);
            c->sheen = static_cast<uint8_t>(200 - y);
            c->metal = static_cast<uint8_t>(x);
            return (x + y) % 7 < 4;
        });
        scene.AddPaint(0, 1.0f, [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = ((x + 2 * y) % 3 ? 0x80000000u : 0xFF000000u) | 0xC08040u;
            c->thickness = static_cast<uint16_t>(3000 - x * 7);
            c->sheen = static_cast<uint8_t>(3 * x);
            c->metal = static_cast<uint8_t>(250 - x / 2);
            return (x * 3 + y) % 11 < 5;
        });
        if (layerByLayer)
            scene.AddPaint(7, 1.0f, [](int32_t, int32_t, PaintCell*) { return false; });
    };
    Scene stack(kW, kH), layers(kW, kH);
    build(stack, false);
    build(layers, true);
    CThreadPool pool(8);
    for (const bool bands : { false, true }) {
        SCOPED_TRACE(bands ? "in bands" : "one thread");
        CThreadPool::SetAppPool(bands ? &pool : nullptr);
        g_fThreading = bands ? 1 : 0;
        g_nWorkerCount = bands ? 3 : 1;
        ASSERT_EQ(stack.Composite(), kResultOK);
        ASSERT_EQ(layers.Composite(), kResultOK);
        const std::vector<uint32_t> whole = stack.Pixels();
        const std::vector<uint32_t> byLayer = layers.Pixels();
        for (int32_t i = 0; i < kW * kH; ++i)
            ASSERT_EQ(whole[static_cast<size_t>(i)], byLayer[static_cast<size_t>(i)]) << i % kW << "," << i / kW;
    }
    CThreadPool::SetAppPool(nullptr);
    stack.renderer.SetLightMap(nullptr);
    layers.renderer.SetLightMap(nullptr);
}

// What a view shows is composited alone, at full size (level 1) or only in a level of rows: the shown
// rectangle's rows of the level are lit exactly as a whole composite lights them (relief, grain, a
// group, thickness everywhere), on one thread and in bands, and nothing is composited more than 64
// columns beyond the shown ones, nor in rows outside the level. The whole composite completed strip by
// strip for a save's progress bar is the whole composite too.
TEST_F(LitCompositeTest, AShownRectangleCompositedAloneIsLitAsInTheWholeComposite)
{
    CImage8 relief(8, 8);
    PaintRelief(relief);
    CImage grain(5, 5);
    PaintGrain(grain);
    constexpr int32_t kW = 333;
    constexpr int32_t kH = 290;
    Scene scene(kW, kH);
    CompositorBackbone backbone;
    backbone.compositor = &scene.renderer;
    scene.canvas.SetHosts({ .compositor = &backbone });
    scene.renderer.SetLighting(1);
    scene.renderer.paper.fShine = 0.4f;
    scene.renderer.paper.fReflect = 0.3f;
    scene.renderer.paper.fDepth = 0.6f;
    scene.renderer.paper.fScale = 0.3f;
    scene.renderer.paper.pRelief = &relief;
    scene.renderer.paper.pGrain = &grain;
    scene.renderer.paper.fGrainStrength = 0.7f;
    scene.AddGroupEnd(3);
    scene.AddPaint(
        0, 0.9f,
        [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = 0xFF000000u | static_cast<uint32_t>(x * 7919 + y * 104729) % 0xFFFFFFu;
            c->thickness = static_cast<uint16_t>((x * x + 3 * y * y) % 5000);
            c->sheen = static_cast<uint8_t>(x + y);
            c->metal = static_cast<uint8_t>(y);
            return (x / 23 + y / 17) % 4 != 0;
        },
        3);
    scene.AddPaint(
        7, 1.0f,
        [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = 0xC02060E0u;
            c->thickness = static_cast<uint16_t>(x * 90 + y);
            return (x + y) % 7 < 4;
        },
        3);
    scene.AddGroupStart(0, 0.8f);
    ASSERT_EQ(scene.Composite(), kResultOK);
    const std::vector<uint32_t> whole = scene.Pixels();

    struct Case {
        int32_t level;
        vCRect shown;
    };
    const Case cases[] = {
        { 1, { 150, 100, 220, 170 } },
        { 1, { 0, 0, kW, kH } },
        { 2, { 131, 0, 333, 61 } },
        { 8, { 70, 33, 300, 250 } },
        { 4, { 200, 281, kW, kH } },
        { 64, { 0, 0, kW, kH } },
    };
    constexpr uint32_t kUnmade = 0x12345678u;
    constexpr int32_t kBeyond = 64;
    // Every composite pixel marked unmade and every block stale; false when the composite cannot be read.
    const auto unmake = [&scene, kUnmade]() {
        CImNav nav(scene.canvas.GetCompositeImage());
        if (!nav.IsLocked())
            return false;
        for (int32_t y = 0; y < kH; ++y)
            std::fill(nav.PixelRow(y), nav.PixelRow(y) + kW, kUnmade);
        scene.canvas.MarkCompositeStale();
        return true;
    };
    CThreadPool pool(8);
    for (const bool bands : { false, true }) {
        CThreadPool::SetAppPool(bands ? &pool : nullptr);
        g_fThreading = bands ? 1 : 0;
        g_nWorkerCount = bands ? 3 : 1;
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message()
                << "level " << k.level << " at " << k.shown.left << "," << k.shown.top << (bands ? ", in bands" : ""));
            ASSERT_TRUE(unmake());
            ASSERT_EQ(scene.canvas.CompositeLevelIn(k.shown, k.level), kResultOK);
            const std::vector<uint32_t> made = scene.Pixels();
            for (int32_t y = 0; y < kH; ++y) {
                for (int32_t x = 0; x < kW; ++x) {
                    const size_t i = static_cast<size_t>(y) * kW + static_cast<size_t>(x);
                    const bool levelRow = y % k.level == 0;
                    if (levelRow && y >= k.shown.top && y < k.shown.bottom && x >= k.shown.left && x < k.shown.right)
                        ASSERT_EQ(made[i], whole[i]) << x << "," << y;
                    else if (!levelRow || x < k.shown.left - kBeyond || x >= k.shown.right + kBeyond)
                        ASSERT_EQ(made[i], kUnmade) << x << "," << y;
                    else
                        ASSERT_TRUE(made[i] == kUnmade || made[i] == whole[i]) << x << "," << y;
                }
            }
        }
        // A save completes the composite strip by strip to move its bar: five rows of blocks over
        // sixteen strips, eleven of them empty, and a reporter stepped once for each strip.
        SCOPED_TRACE(bands ? "completed for a save, in bands" : "completed for a save");
        ASSERT_TRUE(unmake());
        vCProgress progress(CCanvas::kCompleteSteps, vCString(), vCProgress::kModeSilent);
        ASSERT_EQ(scene.canvas.CompleteComposite(&progress), kResultOK);
        EXPECT_EQ(progress.GetCurrent(), CCanvas::kCompleteSteps);
        EXPECT_EQ(scene.canvas.StaleCompositePixels(), 0);
        EXPECT_TRUE(scene.Pixels() == whole);
    }
    CThreadPool::SetAppPool(nullptr);
    scene.canvas.SetHosts({});
}

} // namespace

namespace {

TEST_F(LitCompositeTest, ADeferredRecompositeLeavesThePictureAndLaterMakesTheWholeComposite)
{
    // Thicker paint in x 40..63, y 30..63 ends at the first block's right and bottom edges: the lit
    // pixels just across them (column 64, row 64) shade from its heights, so they must be composited
    // again although they lie in the next blocks and outside the changed cells.
    constexpr int32_t kW = 150;
    constexpr int32_t kH = 100;
    const vCRect changed { 40, 30, 64, 64 };
    struct Case {
        const char* name;
        bool byRect; // the area handed over as a rectangle, else only marked as dirty rows
    };
    const Case cases[] = { { "a rectangle", true }, { "dirty rows alone", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImage8 relief(8, 8);
        PaintRelief(relief);
        Scene scene(kW, kH);
        CompositorBackbone backbone;
        backbone.compositor = &scene.renderer;
        scene.canvas.SetHosts({ .compositor = &backbone });
        scene.renderer.SetLighting(1);
        scene.renderer.paper.fDepth = 0.6f;
        scene.renderer.paper.pRelief = &relief;
        const int32_t layer = scene.AddPaint(0, 1.0f, [](int32_t x, int32_t y, PaintCell* cell) {
            cell->colour = 0xFF3060A0u;
            cell->thickness = static_cast<uint16_t>(300 + (x * 37 + y * 11) % 400);
            return true;
        });
        ASSERT_EQ(scene.canvas.CompleteComposite(), kResultOK);
        const std::vector<uint32_t> before = scene.Pixels();
        {
            CPaintCellNav nav(scene.Paint(layer)->GetCellMap(), nullptr);
            for (int32_t y = changed.top; y < changed.bottom; ++y) {
                for (int32_t x = changed.left; x < changed.right; ++x) {
                    PaintCell cell {};
                    cell.colour = 0xFFC04020u;
                    cell.thickness = 4000;
                    nav.WriteCellAt(x, y, &cell);
                }
            }
        }
        scene.canvas.AddDirtyRect(changed);
        const vCRect inclusive { changed.left, changed.top, changed.right - 1, changed.bottom - 1 };
        ASSERT_EQ(scene.canvas.DeferRecomposite(c.byRect ? &inclusive : nullptr), kResultOK);
        EXPECT_TRUE(scene.Pixels() == before) << "the deferred area was composited at once";
        EXPECT_GT(scene.canvas.StaleCompositePixels(), 0);
        ASSERT_EQ(scene.canvas.CompositeDeferred(), kResultOK);
        EXPECT_EQ(scene.canvas.StaleCompositePixels(), 0);
        const std::vector<uint32_t> made = scene.Pixels();
        ASSERT_EQ(scene.Composite(), kResultOK);
        const std::vector<uint32_t> whole = scene.Pixels();
        for (const size_t rim : { size_t { 40 * kW + 64 }, size_t { 64 * kW + 50 } })
            ASSERT_NE(whole[rim], before[rim]) << "a rim pixel does not show the change";
        for (int32_t i = 0; i < kW * kH; ++i)
            ASSERT_EQ(made[static_cast<size_t>(i)], whole[static_cast<size_t>(i)]) << i % kW << "," << i / kW;
        scene.canvas.SetHosts({});
    }
}

TEST(CompositorLightsTest, InitMakesTheTwoLightsAndTheStickerShaderUsesThem)
{
    CPX3Renderer renderer;
    ASSERT_EQ(renderer.Init(), kResultOK);
    const vCArray<CPX3Renderer::SLight>& lights = renderer.GetLights();
    ASSERT_EQ(lights.GetCount(), 2);
    EXPECT_EQ(lights[0].nColour, 0xFFFFFFFFu);
    EXPECT_EQ(lights[1].nColour, 0xB0FFFFFFu);
    EXPECT_EQ(lights[0].nExponent, 208);
    EXPECT_EQ(lights[1].nSpecularEnable, 88);
    EXPECT_EQ(lights[0].fSpecularScale, 36.0f);
    EXPECT_EQ(lights[1].aReflected[0], 0.8944272f);
    // Without resources there is no light map; lighting runs without it.
    EXPECT_EQ(renderer.GetLightMap(), nullptr);
    // Without shine the sticker shader's diffuse sum is the pixel shader's: the same lit colours.
    for (uint32_t colour : { 0xFFFFFFFFu, 0xFF102030u, 0xFF80FF00u, 0x40C0A080u })
        EXPECT_EQ(ShadeStickerPixel(&renderer, kFlat, colour, nullptr, 0, 1, 0),
            CPX3Renderer::ShadePixel(kFlat, colour, nullptr, 0, 1))
            << std::hex << colour;
    // A clear sticker pixel has no colour to light.
    EXPECT_EQ(ShadeStickerPixel(&renderer, kFlat, 0x00FFFFFFu, nullptr, 0, 1, 0) & 0x00FFFFFFu, 0u);
}

// Sticker pixels for the row shading: every alpha (clear, partly covering and opaque, each way the
// highlight is laid over) with every channel value in each of red, green and blue, under normals from
// flat to steep toward and away from each light, shine from none to full and map weights at and around
// the reflection's threshold up to 256, mixed so that every group of lanes holds several of each.
struct StickerRowCases {
    std::vector<uint32_t> colours;
    std::vector<float> nx, ny, nz;
    std::vector<int32_t> shine, weight;
};

StickerRowCases MakeStickerRowCases()
{
    std::vector<std::array<float, 3>> normals;
    const float kSlopes[] = { 0.0f, 1.0f, -37.0f, 900.0f, -4000.0f, 60000.0f, -250000.0f, 2.0e6f };
    for (float dx : kSlopes) {
        for (float dy : kSlopes) {
            const float length = std::sqrt(dx * dx + dy * dy + 112680.0f * 112680.0f);
            normals.push_back({ dx / length, dy / length, -112680.0f / length });
        }
    }
    const int32_t kShines[] = { 0, 1, 17, 128, 200, 255 };
    const int32_t kWeights[] = { 1, 2, 3, 100, 255, 256 };
    StickerRowCases cases;
    uint32_t i = 0;
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (uint32_t c = 0; c < 256; ++c) {
            for (uint32_t place = 0; place < 3; ++place, ++i) {
                const uint32_t other = (c * 7 + 13 + place * 85) & 255;
                const uint32_t rgb = place == 0 ? (c << 16) | (other << 8) | (255 - c)
                    : place == 1                ? (other << 16) | (c << 8) | (c ^ 0x5A)
                                                : ((255 - other) << 16) | (other << 8) | c;
                const std::array<float, 3>& n = normals[(i * 7 + i / 64) % normals.size()];
                cases.colours.push_back(alpha << 24 | rgb);
                cases.nx.push_back(n[0]);
                cases.ny.push_back(n[1]);
                cases.nz.push_back(n[2]);
                cases.shine.push_back(kShines[(i / 3 + i) % 6]);
                cases.weight.push_back(kWeights[(i / 5 + i / 2) % 6]);
            }
        }
    }
    return cases;
}

// A 16 x 16 light map whose value is at00 + x perX + y perY.
std::unique_ptr<CImage8> RampMap(int32_t at00, int32_t perX, int32_t perY)
{
    auto map = std::make_unique<CImage8>(16, 16);
    CImNav8 nav(map.get());
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            nav.PixelRow(y)[x] = static_cast<uint8_t>(at00 + x * perX + y * perY);
    return map;
}

// The one-pixel sticker shading of the first count cases over the map (none: no map).
std::vector<uint32_t> ShadeEachPixel(
    const CPX3Renderer& renderer, const StickerRowCases& cases, size_t count, const CImNav8* map)
{
    std::vector<uint32_t> shaded(count);
    for (size_t i = 0; i < count; ++i) {
        const float normal[3] = { cases.nx[i], cases.ny[i], cases.nz[i] };
        shaded[i] = ShadeStickerPixel(&renderer, normal, cases.colours[i], map, cases.shine[i], cases.weight[i], 0);
    }
    return shaded;
}

// The first count cases shaded as one row in every form give the expected pixels, bit for bit (the first
// pixel that differs is reported, with its case).
void ExpectRowsShadeAs(const CPX3Renderer& renderer, const StickerRowCases& cases, size_t count, const CImNav8* map,
    const std::vector<uint32_t>& expected)
{
    for (SimdForms forms : { SimdForms::Baseline, SimdForms::AVX2 }) {
        std::vector<uint32_t> row(cases.colours.begin(), cases.colours.begin() + static_cast<std::ptrdiff_t>(count));
        ShadeStickerRow(forms, &renderer, row.data(), cases.nx.data(), cases.ny.data(), cases.nz.data(),
            cases.shine.data(), cases.weight.data(), map, static_cast<int32_t>(count));
        const int64_t mismatches = CountMismatches(
            count, [&](size_t i) { return row[i] == expected[i]; },
            [&](std::ostream& out, size_t i) {
                out << "forms " << static_cast<int>(forms) << (map ? ", map" : ", no map") << ", pixel " << i
                    << std::hex << ": colour " << cases.colours[i] << std::dec << " shine " << cases.shine[i]
                    << " weight " << cases.weight[i] << " normal " << cases.nx[i] << ", " << cases.ny[i] << std::hex
                    << " gave " << row[i] << ", the pixel " << expected[i];
            });
        EXPECT_EQ(mismatches, 0);
    }
}

// The sticker shading of rows in every form against the one-pixel shading, bit for bit, over the cases
// above with a light map and without. Rows of 16 x n + 13 pixels, so that the one-pixel tail runs after
// the wide part.
TEST(CompositorLightsTest, StickerRowsGiveTheOnePixelBitsInEveryForm)
{
    CPX3Renderer renderer;
    ASSERT_EQ(renderer.Init(), kResultOK);
    const auto lightMap = RampMap(0, 14, 3);
    const CImNav8 mapNav(lightMap.get());
    const StickerRowCases cases = MakeStickerRowCases();
    const size_t count = cases.colours.size() / 16 * 16 - 3;
    for (const CImNav8* map : { &mapNav, static_cast<const CImNav8*>(nullptr) })
        ExpectRowsShadeAs(renderer, cases, count, map, ShadeEachPixel(renderer, cases, count, map));
}

// The map is reflected only where a pixel's map weight is 2 or more, and rows where few pixels reflect
// skip the map's values where none does: a row whose weights are 1 but for one pixel at the end of one
// run of pixels, one at the start of another and a table of lone ones, the rest reflecting nowhere; in
// every form each pixel is shaded as by the one-pixel shader.
TEST(CompositorLightsTest, StickerRowsReflectTheMapWhereverALonePixelAsks)
{
    CPX3Renderer renderer;
    ASSERT_EQ(renderer.Init(), kResultOK);
    const auto lightMap = RampMap(200, -9, 3);
    const CImNav8 mapNav(lightMap.get());
    const StickerRowCases all = MakeStickerRowCases();
    constexpr int32_t kCount = 4 * 256 + 16 + 5;
    StickerRowCases cases;
    for (int32_t i = 0; i < kCount; ++i) {
        const auto k = static_cast<size_t>(i * 37 + 40000);
        cases.colours.push_back(all.colours[k] | 0xFF000000u);
        cases.nx.push_back(all.nx[k]);
        cases.ny.push_back(all.ny[k]);
        cases.nz.push_back(all.nz[k]);
        cases.shine.push_back(all.shine[k]);
        cases.weight.push_back(1);
    }
    // Pixel index and its weight: the last of a run of 256, the first of the next, lone ones in a run and
    // in the last sixteen.
    const int32_t kLone[][2] = { { 255, 200 }, { 512, 2 }, { 700, 256 }, { 1030, 3 } };
    for (const auto& lone : kLone)
        cases.weight[static_cast<size_t>(lone[0])] = lone[1];
    const std::vector<uint32_t> expected = ShadeEachPixel(renderer, cases, cases.colours.size(), &mapNav);
    // The lone pixels do reflect: without the map they shade otherwise.
    for (const auto& lone : kLone) {
        const auto k = static_cast<size_t>(lone[0]);
        const float normal[3] = { cases.nx[k], cases.ny[k], cases.nz[k] };
        EXPECT_NE(
            expected[k], ShadeStickerPixel(&renderer, normal, cases.colours[k], nullptr, cases.shine[k], lone[1], 0))
            << lone[0];
    }
    ExpectRowsShadeAs(renderer, cases, cases.colours.size(), &mapNav, expected);
}

TEST(SmoothImageKeepingDarkTest, SmoothsRowsThenColumnsAndBlackensDarkPairs)
{
    struct Case {
        const char* name;
        uint32_t source[3];
        int32_t keepDark;
        int32_t result;
        uint32_t expected[3];
    };
    const Case cases[] = {
        // [1 2 1] / 4 with the edge pixel repeated: (3 a + b) / 4 at the ends.
        { "smoothing", { 0xFF000000u, 0xFF804000u, 0xFFFFFFFFu }, 0, 1, { 0xFF201000u, 0xFF7F5F3Fu, 0xFFDFCFBFu } },
        { "dark pairs become black", { 0xFF101010u, 0xFF101010u, 0xFFFFFFFFu }, 1, 1,
            { 0xFF000000u, 0xFF4B4B4Bu, 0xFFC3C3C3u } },
        { "all dark: nothing bright", { 0xFF101010u, 0xFF202020u, 0xFF000000u }, 1, 0,
            { 0xFF000000u, 0xFF000000u, 0xFF000000u } },
    };
    for (const Case& c : cases) {
        CImage source(3, 1);
        CImNav in(&source);
        for (int32_t x = 0; x < 3; ++x)
            in.PixelRow(0)[x] = c.source[x];
        CImage destination(3, 1);
        EXPECT_EQ(SmoothImageKeepingDark(&destination, &in, c.keepDark), c.result) << c.name;
        CImNav out(&destination);
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(out.PixelRow(0)[x], c.expected[x]) << c.name << " " << x;
    }
}

} // namespace
