// The paint tube's ridge terms for runs of cells: the noise runs against the plain noises along walks
// that stay in a lattice cell, step to either neighbour, jump, and cross the ends of the coordinate
// range; the wide ridge sine against the library's, its distance within the stated bound over a dense
// sweep, and its shapes against the baseline's bit for bit over dense and edge arguments (near the
// sine's zeros and tops, where it must fall back, and beyond its reach) and every run length.

#include <imaging/SimdForms.h>
#include <tools/CTubeNew.h>
#include <tools/TubeRidges.h>

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// A walk of coordinates: count of them from start, step apart (wrapping).
struct Walk {
    const char* name;
    int32_t start;
    int32_t step;
    int32_t count;
};

const Walk kWalks[] = {
    { "inside a cell", 1000, 7, 200 },
    { "forward across cells", -300000, 8192, 200 },
    { "backward across cells", 300000, -8192, 200 },
    { "whole cells", 5, 65536, 50 },
    { "a cell less", 5, 65535, 50 },
    { "back whole cells", 5, -65536, 50 },
    { "jumps", 17, 1234567, 100 },
    { "through zero", -40000, 997, 100 },
    { "top of the range", INT_MAX - 300000, 9000, 60 },
    { "bottom of the range", INT_MIN + 5, 7000, 60 },
};

int32_t At(const Walk& w, int32_t k)
{
    return static_cast<int32_t>(
        static_cast<uint32_t>(w.start) + static_cast<uint32_t>(k) * static_cast<uint32_t>(w.step));
}

bool SameFloat(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

} // namespace

TEST(TubeRidges, NoiseRunsGiveThePlainNoisesAlongEveryWalk)
{
    for (uint32_t seed : { 0u, 7u, 0xDEADBEEFu }) {
        for (const Walk& w : kWalks) {
            SCOPED_TRACE(w.name);
            tuberidge::Noise1Run run(seed);
            for (int32_t k = 0; k < w.count; ++k)
                ASSERT_EQ(run.At(At(w, k)), CTubeNew::Noise1(seed, At(w, k))) << k;
        }
        // Two dimensions: one walk along x against each walk along y (and the point alternating between
        // two rows, as two stretches' cells would not, but a run must still take it).
        constexpr size_t kCount = sizeof(kWalks) / sizeof(kWalks[0]);
        for (size_t w = 0; w < kCount; ++w) {
            const Walk& wy = kWalks[w];
            const Walk& wx = kWalks[(w + 3) % kCount];
            SCOPED_TRACE(wy.name);
            tuberidge::Noise2Run run(seed);
            for (int32_t k = 0; k < wy.count && k < wx.count; ++k) {
                const int32_t x = At(wx, k), y = At(wy, k);
                ASSERT_EQ(run.At(x, y), CTubeNew::Noise2(seed, x, y)) << k;
                const int32_t other = At(wy, k / 2);
                ASSERT_EQ(run.At(x, other), CTubeNew::Noise2(seed, x, other)) << k;
            }
        }
    }
}

#if defined(PX_TUBE_RIDGES_AVX2)

TEST(TubeRidges, WideRidgeInputsGiveTheBaseline)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2";
    // Rows as the tube's stretches hand them (u stepping along, v and w steady or drifting) for dabs of
    // every size, seeds and travelled lengths from below 0 to far beyond the int32 range of the noise
    // coordinates; every eighth dab random cells with NaN and infinite entries among them.
    std::mt19937 random(78);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float travelled[] = { 0.0f, 12.5f, 3000.0f, 123456.0f, 5.0e6f, -40.0f, 3.0e9f };
    constexpr int32_t kCells = 64;
    int64_t differ = 0, cells = 0;
    for (int32_t d = 0; d < 700; ++d) {
        const float z = unit(random);
        const tuberidge::RidgeDab dab { static_cast<uint32_t>(random()), travelled[d % 7] + 50.0f * unit(random),
            40.0f * unit(random), 5000.0f - 3500.0f * z, 3000.0f * z };
        std::vector<float> u(kCells), v(kCells), w(kCells), cosine(kCells);
        const float u0 = unit(random), du = 0.05f * unit(random), v0 = unit(random), dv = 0.01f * (unit(random) - 0.5f);
        const float w0 = 1.0f + 299.0f * unit(random), c0 = 2.0f * unit(random) - 1.0f;
        for (int32_t k = 0; k < kCells; ++k) {
            const size_t i = static_cast<size_t>(k);
            u[i] = u0 + du * static_cast<float>(k);
            v[i] = d % 2 ? v0 : v0 + dv * static_cast<float>(k);
            w[i] = d % 3 ? w0 : w0 + 0.1f * static_cast<float>(k);
            cosine[i] = c0;
            if (d % 8 == 7) {
                const float odd[] = { nan, inf, -inf, 1e30f, -1e30f, 0.0f };
                u[i] = unit(random) < 0.2f ? odd[random() % 6] : 4.0f * unit(random) - 2.0f;
                v[i] = unit(random) < 0.2f ? odd[random() % 6] : 4.0f * unit(random) - 2.0f;
                w[i] = unit(random) < 0.2f ? odd[random() % 6] : 1000.0f * unit(random);
                cosine[i] = unit(random) < 0.1f ? nan : 2.0f * unit(random) - 1.0f;
            }
        }
        std::vector<float> wide[3], base[3];
        for (int32_t k = 0; k < 3; ++k) {
            wide[k].assign(kCells, -7.0f);
            base[k].assign(kCells, -7.0f);
        }
        const tuberidge::RidgeCells in { u.data(), v.data(), w.data(), cosine.data() };
        ASSERT_EQ(tuberidge::RidgeInputsAVX2(dab, in, kCells, wide[0].data(), wide[1].data(), wide[2].data()), kCells);
        tuberidge::RidgeInputsBaseline(dab, in, kCells, base[0].data(), base[1].data(), base[2].data());
        for (int32_t k = 0; k < 3; ++k)
            for (size_t i = 0; i < kCells; ++i)
                differ += SameFloat(wide[k][i], base[k][i]) ? 0 : 1;
        cells += kCells;
    }
    EXPECT_EQ(differ, 0) << "of " << cells << " cells";
}

TEST(TubeRidges, WideRidgedAmountsGiveTheBaseline)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2";
    // f densely over 0..1 and at its edges (the bias's divisor is 0 near f = -1/3), the pressure either
    // side of one half and NaN, the shapes, noises and amounts across their ranges.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> fs;
    for (int32_t i = 0; i <= 65535; ++i)
        fs.push_back(static_cast<float>(i) / 65535.0f);
    for (float edge : { -0.33333334f, -0.3333333f, -0.33333337f, -1.0f, 1.5f, nan })
        fs.push_back(edge);
    const float pressures[] = { 0.0f, 0.5f, std::nextafter(0.5f, 1.0f), 0.75f, 1.0f, -2.0f, nan };
    const int32_t amounts[] = { 0, 32, 200, 20000, 100000, -5 };
    std::mt19937 random(75);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int64_t differ = 0;
    for (float pressure : pressures) {
        for (int32_t amount : amounts) {
            const size_t count = fs.size() & ~size_t { 7 };
            std::vector<float> p(count, pressure), shape(count), n3(count);
            std::vector<int32_t> wide(count, amount), base(count, amount);
            for (size_t i = 0; i < count; ++i) {
                shape[i] = unit(random);
                n3[i] = static_cast<float>(random() % 65536);
            }
            const int32_t n = static_cast<int32_t>(count);
            ASSERT_EQ(tuberidge::RidgedAmountsAVX2(fs.data(), p.data(), shape.data(), n3.data(), n, wide.data()), n);
            tuberidge::RidgedAmountsBaseline(fs.data(), p.data(), shape.data(), n3.data(), n, base.data());
            for (size_t i = 0; i < count; ++i)
                differ += wide[i] == base[i] ? 0 : 1;
        }
    }
    EXPECT_EQ(differ, 0);
}

#endif

#if defined(PX_TUBE_SINES_AVX2)

TEST(TubeRidges, WideSineStaysWithinItsBoundOfTheLibrarys)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2";
    // Dense steps near zero and through the first turns, then random arguments out to the reach; beyond
    // it and for NaN the wide form answers NaN (its callers fall back).
    std::vector<double> x;
    for (int32_t i = -200000; i < 200000; ++i)
        x.push_back(static_cast<double>(i) * 1e-4);
    std::mt19937_64 random(75);
    std::uniform_real_distribution<double> anywhere(-0x1p20, 0x1p20);
    for (int32_t i = 0; i < 400000; ++i)
        x.push_back(anywhere(random));
    std::vector<double> wide(x.size());
    ASSERT_EQ(
        tuberidge::AbsSinesAVX2(x.data(), static_cast<int32_t>(x.size()), wide.data()), static_cast<int32_t>(x.size()));
    double most = 0;
    for (size_t i = 0; i < x.size(); ++i)
        most = std::max(most, std::fabs(wide[i] - std::fabs(std::sin(x[i]))));
    EXPECT_LE(most, tuberidge::kAbsSineError);
    // The argument's own estimate (2^-50) holds with room to spare.
    EXPECT_LE(most, 0x1p-50) << most;

    const double beyond[]
        = { 0x1p20 + 1.0, -3.0e7, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    double answers[4];
    ASSERT_EQ(tuberidge::AbsSinesAVX2(beyond, 4, answers), 4);
    for (double a : answers)
        EXPECT_TRUE(std::isnan(a));
}

TEST(TubeRidges, WideShapesGiveTheBaselineOverDenseAndEdgeArguments)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2";
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The divisors 3.5 z + 0.5 of the tube's sizes (z = 0 .. 1) and a few ys of each kind.
    for (float divisor : { 0.5f, 0.92f, 2.25f, 4.0f }) {
        SCOPED_TRACE(divisor);
        std::vector<float> y;
        for (int32_t i = 0; i < 400000; ++i)
            y.push_back(static_cast<float>(i) / 64.0f);
        // Around the sine's zeros and tops (k pi / 2 divisor), where the shape's float is least sure.
        for (int32_t k = -40; k <= 4000; ++k) {
            const float at
                = static_cast<float>(static_cast<double>(k) * 1.5707963267948966 * static_cast<double>(divisor));
            float below = at, above = at;
            for (int32_t step = 0; step < 24; ++step) {
                below = std::nextafter(below, -inf);
                above = std::nextafter(above, inf);
                y.push_back(below);
                y.push_back(above);
            }
            y.push_back(at);
        }
        std::mt19937 random(2026);
        std::uniform_real_distribution<float> far(-5.0e6f, 5.0e6f);
        for (int32_t i = 0; i < 100000; ++i)
            y.push_back(far(random));
        for (float edge : { 0.0f, -0.0f, 1e-30f, -1e-30f, 1e-8f, 524288.0f * divisor, 1048576.0f * divisor,
                 1048577.0f * divisor, 3.0e38f, -3.0e38f, inf, -inf, nan })
            y.push_back(edge);
        while (y.size() % 4 != 0)
            y.push_back(1.0f);
        std::vector<float> wide(y.size()), base(y.size());
        const int32_t count = static_cast<int32_t>(y.size());
        ASSERT_EQ(tuberidge::SineShapesAVX2(y.data(), divisor, count, wide.data()), count);
        tuberidge::SineShapesBaseline(y.data(), divisor, count, base.data());
        int64_t differ = 0;
        for (size_t i = 0; i < y.size(); ++i)
            differ += SameFloat(wide[i], base[i]) ? 0 : 1;
        EXPECT_EQ(differ, 0);
    }
}

#endif

TEST(TubeRidges, ChosenFormsGiveTheBaselineOnEveryRunLength)
{
    std::vector<float> y;
    for (int32_t i = 0; i < 40; ++i)
        y.push_back(37.0f * static_cast<float>(i) + 0.25f);
    std::vector<float> v(40, 0.3f), w(40, 64.0f), cosine(40, 0.9f);
    const tuberidge::RidgeDab dab { 7u, 900.0f, 9.6f, 1500.0f, 3000.0f };
    for (int32_t count = 0; count <= 40; ++count) {
        std::vector<float> chosen(static_cast<size_t>(count) + 1, -1.0f), base(chosen);
        tuberidge::SineShapes(y.data(), 1.2f, count, chosen.data());
        tuberidge::SineShapesBaseline(y.data(), 1.2f, count, base.data());
        for (int32_t i = 0; i <= count; ++i)
            ASSERT_TRUE(SameFloat(chosen[static_cast<size_t>(i)], base[static_cast<size_t>(i)])) << count << " " << i;
        // The ridge inputs along a row (u the ys scaled into 0..1).
        std::vector<float> u(40);
        for (size_t i = 0; i < u.size(); ++i)
            u[i] = y[i] / 1500.0f;
        const tuberidge::RidgeCells in { u.data(), v.data(), w.data(), cosine.data() };
        std::vector<float> got[3], want[3];
        for (int32_t k = 0; k < 3; ++k) {
            got[k].assign(static_cast<size_t>(count) + 1, -1.0f);
            want[k] = got[k];
        }
        tuberidge::RidgeInputs(dab, in, count, got[0].data(), got[1].data(), got[2].data());
        tuberidge::RidgeInputsBaseline(dab, in, count, want[0].data(), want[1].data(), want[2].data());
        for (int32_t k = 0; k < 3; ++k)
            for (int32_t i = 0; i <= count; ++i)
                ASSERT_TRUE(SameFloat(got[k][static_cast<size_t>(i)], want[k][static_cast<size_t>(i)])) << count;
        // The ridged amounts of those cells at a pressure above one half.
        std::vector<float> p(40, 0.8f);
        std::vector<int32_t> ridged(static_cast<size_t>(count) + 1, 20000), plain(ridged);
        tuberidge::RidgedAmounts(want[2].data(), p.data(), base.data(), want[1].data(), count, ridged.data());
        tuberidge::RidgedAmountsBaseline(want[2].data(), p.data(), base.data(), want[1].data(), count, plain.data());
        ASSERT_EQ(ridged, plain) << count;
    }
}
