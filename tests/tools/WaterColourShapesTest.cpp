// The watercolour deposit's rows: the wide shapes against the baseline, bit for bit, over every row of
// dabs across a table of radii, centres (with their fractions) and rim parameters, every wetness from
// below the painted half to full wetness on each row, wet and flat; the wide wetness against the
// baseline over every row fraction and grain sample across a table of mask pairs, depletions, paper
// strengths and ranges; and the chosen forms against the baseline on odd row lengths (the tail after
// the last group of eight).

#include <imaging/SimdForms.h>
#include <tools/WaterColourShapes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A row's shapes as bits: every float of the runs, so that a wrong sign of zero shows too, and the weights.
struct RowBits {
    std::vector<float> f, v, rimW, tint, scale;
    std::vector<int32_t> weight;
    explicit RowBits(int32_t count)
        : f(static_cast<size_t>(count), -7.0f)
        , v(f)
        , rimW(f)
        , tint(f)
        , scale(f)
        , weight(static_cast<size_t>(count), -7)
    {
    }
    watershape::RowOutputs Out()
    {
        return { f.data(), v.data(), rimW.data(), tint.data(), scale.data(), weight.data() };
    }
    bool Same(const RowBits& other, int32_t count) const
    {
        const size_t bytes = static_cast<size_t>(count) * sizeof(float);
        auto same = [bytes](const std::vector<float>& a, const std::vector<float>& b) {
            return std::memcmp(a.data(), b.data(), bytes) == 0;
        };
        return same(f, other.f) && same(v, other.v) && same(rimW, other.rimW) && same(tint, other.tint)
            && same(scale, other.scale)
            && std::memcmp(weight.data(), other.weight.data(), static_cast<size_t>(count) * sizeof(int32_t)) == 0;
    }
};

// The rim parameters of a dilution, as a dab takes them.
void RimOf(float d, watershape::RowInputs* in)
{
    if (d < 0.5f) {
        in->rim2 = 0.35f + 0.15f * (1.0f - 2.0f * d);
        in->rim3 = 0.5f;
    } else {
        in->rim2 = 0.35f;
        in->rim3 = 0.5f * (2.0f - 2.0f * d);
    }
}

} // namespace

TEST(WaterColourShapes, WideFormGivesTheBaselineShapes)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_WATER_SHAPES_AVX2)
    const float radii[] = { 1.5f, 5.0f, 10.5f, 32.0f, 64.7f, 128.0f, 161.3f };
    const float fractions[] = { 0.0f, 0.5f, 0.3f, 0.999f };
    const float dilutions[] = { 0.0f, 0.25f, 0.5f, 0.8f, 1.0f };
    int64_t lanes = 0, rims = 0;
    for (float r : radii) {
        for (float fraction : fractions) {
            for (float d : dilutions) {
                for (bool flat : { false, true }) {
                    watershape::RowInputs in;
                    in.cx = 500.0f + fraction;
                    in.r = r;
                    in.flat = flat;
                    RimOf(d, &in);
                    const int32_t reach = static_cast<int32_t>(r) + 2;
                    in.left = 500 - reach;
                    const int32_t count = 2 * reach + 1;
                    for (int32_t y = -reach; y <= reach; ++y) {
                        in.dy = static_cast<float>(y) - fraction * 0.7f;
                        // Every wetness from just below the painted half to full on some cell of some row.
                        std::vector<int32_t> wet(static_cast<size_t>(count));
                        for (int32_t i = 0; i < count; ++i)
                            wet[static_cast<size_t>(i)] = 32700 + ((y + reach) * count + i) * 7 % 32836;
                        RowBits wide(count), base(count);
                        const int32_t done = watershape::RowShapesAVX2(in, wet.data(), wide.Out(), count);
                        ASSERT_EQ(done, count & ~7);
                        watershape::RowShapesBaseline(in, wet.data(), base.Out(), done);
                        ASSERT_TRUE(wide.Same(base, done)) << "radius " << r << " dilution " << d << " row " << y;
                        for (int32_t i = 0; i < done; ++i)
                            rims += base.rimW[static_cast<size_t>(i)] > 0 ? 1 : 0;
                        lanes += done;
                    }
                }
            }
        }
    }
    // The table reaches the rim, not only the plain inside.
    EXPECT_GT(lanes, 1000000);
    EXPECT_GT(rims, lanes / 10);
#endif
}

TEST(WaterColourShapes, ChosenFormGivesTheBaselineOnEveryRowLength)
{
    watershape::RowInputs in;
    in.cx = 20.25f;
    in.dy = 3.5f;
    in.r = 17.0f;
    RimOf(0.3f, &in);
    for (int32_t count = 1; count <= 40; ++count) {
        in.left = 21 - count;
        std::vector<int32_t> wet(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            wet[static_cast<size_t>(i)] = 30000 + 997 * i;
        RowBits chosen(count), base(count);
        watershape::RowShapes(in, wet.data(), chosen.Out(), count);
        watershape::RowShapesBaseline(in, wet.data(), base.Out(), count);
        ASSERT_TRUE(chosen.Same(base, count)) << count;
    }
}

TEST(WaterColourShapes, WideWetnessGivesTheBaselineWetness)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_WATER_SHAPES_AVX2)
    // Mask pairs: the ends of the range, equal values, neighbours and random ones, both ways round; every
    // grain byte along the row (with and without paper).
    constexpr int32_t count = 256 + 8;
    std::vector<int32_t> top(count), bottom(count);
    std::vector<uint8_t> grain(count);
    uint32_t random = 5;
    for (int32_t i = 0; i < count; ++i) {
        random = random * 1664525u + 1013904223u;
        const int32_t ends[] = { 0, 65535, 1, 65534, 32768, static_cast<int32_t>(random >> 16) };
        top[static_cast<size_t>(i)] = ends[i % 6];
        bottom[static_cast<size_t>(i)] = ends[(i / 6 + i) % 6];
        grain[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    }
    struct Paper {
        int32_t strength, lo, hi;
    };
    const Paper papers[] = { { 0, 0, 0 }, { 200, 0, 199 }, { 512, 30, 400 }, { -255, -200, 0 }, { -512, -30, -400 },
        { 1, 0, 0 }, { 300, 250, 40 } };
    for (int32_t fy = 0; fy < 256; ++fy) {
        for (int32_t depletion : { 65536, 65535, 40000, 1, 0 }) {
            for (const Paper& paper : papers) {
                for (bool withGrain : { true, false }) {
                    watershape::WetInputs in { top.data(), bottom.data(), fy, depletion,
                        withGrain ? grain.data() : nullptr, paper.strength, paper.lo, paper.hi };
                    std::vector<int32_t> wide(count, -7), base(count, -7);
                    ASSERT_EQ(watershape::WetRowAVX2(in, wide.data(), count), count);
                    watershape::WetRowBaseline(in, base.data(), count);
                    ASSERT_EQ(wide, base)
                        << "fy " << fy << " depletion " << depletion << " strength " << paper.strength;
                }
            }
        }
    }
#endif
}

TEST(WaterColourShapes, ChosenWetnessGivesTheBaselineOnEveryRowLength)
{
    for (int32_t count = 1; count <= 40; ++count) {
        std::vector<int32_t> top(static_cast<size_t>(count)), bottom(static_cast<size_t>(count));
        std::vector<uint8_t> grain(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            top[static_cast<size_t>(i)] = 1000 * i;
            bottom[static_cast<size_t>(i)] = 65535 - 1500 * i;
            grain[static_cast<size_t>(i)] = static_cast<uint8_t>(40 * i);
        }
        const watershape::WetInputs in { top.data(), bottom.data(), 77, 50000, grain.data(), 300, 10, 200 };
        std::vector<int32_t> chosen(static_cast<size_t>(count)), base(static_cast<size_t>(count));
        watershape::WetRow(in, chosen.data(), count);
        watershape::WetRowBaseline(in, base.data(), count);
        ASSERT_EQ(chosen, base) << count;
    }
}
