// A swept row's steps against their plain forms, bit for bit: the branch-free nearest against
// RoundHalfAwayByAdding over a sweep of every float's bit patterns and every float near the halves of
// small numbers; a run of columns' strip parameters, four columns at a time, against the per-column
// formula for runs of every length a stretch takes, with slopes that clamp at both ends and values
// (NaN, -0) that show the clamp's order.

#include <tools/SweptRowSteps.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

uint32_t Bits(float v)
{
    uint32_t u = 0;
    std::memcpy(&u, &v, sizeof(u));
    return u;
}

float FromBits(uint32_t u)
{
    float v = 0;
    std::memcpy(&v, &u, sizeof(v));
    return v;
}

TEST(SweptRowSteps, NearestIsRoundHalfAwayByAddingForEveryFloat)
{
    // One bit pattern in 4099 of all of them (every exponent and sign, NaNs and infinities among them).
    for (uint64_t b = 0; b <= 0xFFFFFFFFu; b += 4099) {
        const float v = FromBits(static_cast<uint32_t>(b));
        ASSERT_EQ(sweptrows::NearestByAdding(v), RoundHalfAwayByAdding(v)) << "bits " << std::hex << b;
    }
    // Every float within 64 steps of each half from -200.5 to 200.5, where adding the half rounds.
    for (int32_t k = -401; k <= 401; k += 2) {
        float v = static_cast<float>(k) * 0.5f;
        for (int32_t i = 0; i < 64; ++i)
            v = std::nextafter(v, -1e9f);
        for (int32_t i = 0; i < 129; ++i, v = std::nextafter(v, 1e9f))
            ASSERT_EQ(sweptrows::NearestByAdding(v), RoundHalfAwayByAdding(v)) << v;
    }
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float v;
        int32_t expected;
    };
    // 0.49999997 plus the half rounds up to 1 in single precision; 2147483520 is the greatest float
    // below 2^31 and -2147483904 the float below -2^31; 0x7F800001 is a signalling NaN and 0x00000001
    // the least subnormal.
    const Case cases[] = {
        { 0.49999997f, 1 },
        { -0.49999997f, -1 },
        { 0.5f, 1 },
        { -0.5f, -1 },
        { 0.0f, 0 },
        { -0.0f, 0 },
        { 1.5f, 2 },
        { -2.5f, -3 },
        { 8388607.5f, 8388608 },
        { 2147483520.0f, 2147483520 },
        { 2147483648.0f, INT32_MAX },
        { 3e9f, INT32_MAX },
        { kInf, INT32_MAX },
        { -2147483648.0f, INT32_MIN },
        { -2147483904.0f, INT32_MIN },
        { -kInf, INT32_MIN },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { -std::numeric_limits<float>::quiet_NaN(), 0 },
        { FromBits(0x7F800001u), 0 },
        { FromBits(0x00000001u), 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sweptrows::NearestByAdding(c.v), c.expected) << c.v;
        EXPECT_EQ(RoundHalfAwayByAdding(c.v), c.expected) << c.v;
    }
}

TEST(SweptRowSteps, ARunsColumnsEqualTheColumnFormulaBitForBit)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // along climbs past 1 within a run; along falls below 0 as across climbs past 1; columns left of the
    // canvas; flat; -0 and NaN, which the clamp keeps as they are; steps beyond float's range (infinities
    // clamped).
    const sweptrows::Strip strips[] = {
        { 0.0f, 0.3f, 10.25f, 0.125f, -0.01f, 64.0f },
        { 1.0f, 0.0f, 99.7f, -0.3f, 0.3f, 3.5f },
        { 0.5f, 0.5f, -3.5f, 1e-7f, -1e-7f, 0.0f },
        { 0.0f, 1.0f, 2000.9f, 0.0f, 0.0f, 256.0f },
        { -0.0f, -0.0f, 5.0f, 0.0f, 0.0f, 1.0f },
        { kNaN, 0.2f, 1.0f, 0.1f, kNaN, 2.0f },
        { 0.1f, 0.9f, 7.0f, 3e38f, -3e38f, 9.0f },
    };
    const int32_t xs[] = { 10, 100, -7, 2001, 5, 1, 3 };
    for (size_t s = 0; s < std::size(strips); ++s) {
        const sweptrows::Strip& strip = strips[s];
        const int32_t x = xs[s];
        for (int32_t count : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 31, 127, 128 }) {
            const size_t n = static_cast<size_t>(count) + 1;
            std::vector<float> along(n, 7.0f), across(n, 7.0f), width(n, 7.0f);
            std::vector<int32_t> coverage(n, 7);
            sweptrows::StripColumns(strip, x, count, along.data(), across.data(), width.data(), coverage.data());
            for (int32_t i = 0; i < count; ++i) {
                const size_t at = static_cast<size_t>(i);
                const float fx = static_cast<float>(x + i) - strip.lx;
                const float a = std::clamp(strip.along0 + fx * strip.dAlong, 0.0f, 1.0f);
                const float c = std::clamp(strip.across0 + fx * strip.dAcross, 0.0f, 1.0f);
                ASSERT_EQ(Bits(along[at]), Bits(a)) << "strip " << s << " count " << count << " at " << i;
                ASSERT_EQ(Bits(across[at]), Bits(c)) << "strip " << s << " count " << count << " at " << i;
                ASSERT_EQ(Bits(width[at]), Bits(strip.width)) << "strip " << s << " count " << count << " at " << i;
                ASSERT_EQ(coverage[at], 256) << "strip " << s << " count " << count << " at " << i;
            }
            // Nothing past the run is written.
            const size_t past = static_cast<size_t>(count);
            EXPECT_EQ(along[past], 7.0f);
            EXPECT_EQ(across[past], 7.0f);
            EXPECT_EQ(width[past], 7.0f);
            EXPECT_EQ(coverage[past], 7);
        }
    }
}

} // namespace
