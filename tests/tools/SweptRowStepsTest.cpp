// A swept row's steps against their plain forms, bit for bit: the branch-free nearest against
// RoundHalfAwayByAdding over a sweep of every float's bit patterns and every float near the halves of
// small numbers; the strip parameters along a run of columns, four at a time, against the per-column
// formula for runs of every length a stretch takes, with slopes that clamp at both ends and values
// (NaN, -0) that show the clamp's order.

#include <tools/SweptRowSteps.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

TEST(SweptRowSteps, AlongAndAcrossEqualTheColumnFormulaBitForBit)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float along0, across0, lx, dAlong, dAcross;
        int32_t x;
    };
    const Row rows[] = {
        { 0.0f, 0.3f, 10.25f, 0.125f, -0.01f, 10 }, // along climbs past 1 within a run
        { 1.0f, 0.0f, 99.7f, -0.3f, 0.3f, 100 }, // along falls below 0, across climbs past 1
        { 0.5f, 0.5f, -3.5f, 1e-7f, -1e-7f, -7 }, // columns left of the canvas
        { 0.0f, 1.0f, 2000.9f, 0.0f, 0.0f, 2001 }, // flat
        { -0.0f, -0.0f, 5.0f, 0.0f, 0.0f, 5 }, // -0 stays -0 (clamp keeps it)
        { kNaN, 0.2f, 1.0f, 0.1f, kNaN, 1 }, // NaN stays NaN (clamp keeps it)
        { 0.1f, 0.9f, 7.0f, 3e38f, -3e38f, 3 }, // steps beyond float's range: infinities clamped
    };
    for (const Row& r : rows) {
        for (int32_t count : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 31, 127, 128 }) {
            std::vector<float> along(static_cast<size_t>(count) + 1, 7.0f), across(along);
            sweptrows::AlongAcross(
                r.along0, r.across0, r.lx, r.dAlong, r.dAcross, r.x, count, along.data(), across.data());
            for (int32_t i = 0; i < count; ++i) {
                const float fx = static_cast<float>(r.x + i) - r.lx;
                const float a = std::clamp(r.along0 + fx * r.dAlong, 0.0f, 1.0f);
                const float c = std::clamp(r.across0 + fx * r.dAcross, 0.0f, 1.0f);
                ASSERT_EQ(Bits(along[static_cast<size_t>(i)]), Bits(a))
                    << "x " << r.x << " count " << count << " at " << i;
                ASSERT_EQ(Bits(across[static_cast<size_t>(i)]), Bits(c))
                    << "x " << r.x << " count " << count << " at " << i;
            }
            // Nothing past the run is written.
            EXPECT_EQ(along[static_cast<size_t>(count)], 7.0f);
            EXPECT_EQ(across[static_cast<size_t>(count)], 7.0f);
        }
    }
}

} // namespace
