#include <imaging/RandomState.h>
#include <imaging/ValueNoise.h>

#include <host/HostTime.h>

#include <gtest/gtest.h>

#include <array>

namespace {

// Zero-initialised before main, as the process-wide generator states are.
RandomState gZeroedState;

// The step written out in 64-bit arithmetic and reduced by hand, as an independent reference.
void ReferenceStep(uint64_t& z, uint64_t& w, uint32_t& out)
{
    z = (36969 * (z % 65536) + z / 65536 + 214013) % 4294967296ull;
    w = (18000 * (w % 65536) + w / 65536 + 0x9E3779B9ull) % 4294967296ull;
    out = static_cast<uint32_t>(z ^ w);
}

} // namespace

TEST(RandomState, KnownSequences)
{
    struct Case {
        uint32_t z, w;
        std::array<uint32_t, 5> outputs;
    };
    const Case cases[] = {
        { 0, 0, { 0x9E343A44, 0x99FBC105, 0x93B2D478, 0x2077ADE7, 0xD69CAB33 } },
        { 10000, 0, { 0x883B3034, 0x9626631E, 0xA8A7B9D4, 0xF029D30E, 0xF218BEBA } },
        { 12345, 67890, { 0xBB891E04, 0x90C31A55, 0xFD6DC99B, 0x21864325, 0x8E3CE16E } },
    };
    for (const Case& c : cases) {
        RandomState state { c.z, c.w };
        for (uint32_t expected : c.outputs)
            EXPECT_EQ(state.Next(), expected) << "seed " << c.z << ", " << c.w;
    }

    RandomState fromZero { 0, 0 };
    fromZero.Next();
    EXPECT_EQ(fromZero.z, 0x000343FDu);
    EXPECT_EQ(fromZero.w, 0x9E3779B9u);

    RandomState zeroed = gZeroedState;
    EXPECT_EQ(zeroed.Next(), 0x9E343A44u);
}

TEST(RandomState, MatchesReferenceStepOverLongRuns)
{
    const uint32_t seeds[][2] = { { 0, 0 }, { 0xFFFFFFFF, 0xFFFFFFFF }, { 0x0000FFFF, 0xFFFF0000 }, { 1, 2 } };
    for (const auto& seed : seeds) {
        RandomState state { seed[0], seed[1] };
        uint64_t z = seed[0], w = seed[1];
        for (int step = 0; step < 10000; ++step) {
            uint32_t expected;
            ReferenceStep(z, w, expected);
            ASSERT_EQ(state.Next(), expected) << "step " << step;
            ASSERT_EQ(state.z, z);
            ASSERT_EQ(state.w, w);
        }
    }
}

TEST(RandomState, ByteAndBelowMappings)
{
    EXPECT_EQ(RandomState::ToByte(0x12345678), 0x78);
    EXPECT_EQ(RandomState::ToByte(0xFFFFFF00), 0x00);

    struct Case {
        uint32_t v, n, expected;
    };
    const Case cases[] = {
        { 0x00000000, 38, 0 },
        { 0xFFFF0000, 38, 0 }, // only the low 16 bits count
        { 0x00008000, 38, 19 },
        { 0x0000FFFF, 38, 37 },
        { 0x0000FFFF, 1, 0 },
        { 0x0000FFFF, 0, 0 },
        { 0x0000FFFF, 65536, 65535 },
        { 0x0000FFFF, 100000, 99998 }, // a 32-bit product would wrap here
        { 0x0000FFFF, 0xFFFFFFFF, 0xFFFEFFFF },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RandomState::ToBelow(c.v, c.n), c.expected) << std::hex << c.v << " below " << std::dec << c.n;

    RandomState state { 42, 7 };
    for (int i = 0; i < 100000; ++i)
        ASSERT_LT(state.NextBelow(38), 38u);
}

TEST(RandomState, UnitFloatStaysBelowOne)
{
    EXPECT_EQ(RandomState::ToUnitFloat(0), 0.0f);
    // (v XOR (v << 16)) AND 0x0FFFFFFF = 0x00010001 for v = 1.
    EXPECT_EQ(RandomState::ToUnitFloat(1), 65537.0f * 0x1p-28f);
    EXPECT_EQ(RandomState::ToUnitFloat(0x08000000), 0.5f);

    // Every 28-bit value near the top: the conversion to float rounds the last few up to 2^28.
    float previous = 0.0f;
    for (uint32_t bits = 0x0FFF0000; bits <= 0x0FFFFFFF; ++bits) {
        // The v whose mixed 28 bits are exactly `bits`: bits 16..27 are XORed with bits 0..11.
        uint32_t v = (bits & 0xFFFF) | ((bits ^ (bits << 16)) & 0x0FFF0000);
        float f = RandomState::ToUnitFloat(v);
        ASSERT_LT(f, 1.0f) << std::hex << v;
        ASSERT_GE(f, previous) << std::hex << v;
        previous = f;
    }
    EXPECT_EQ(RandomState::ToUnitFloat(0x0000FFFF), 0x1.fffffep-1f);

    RandomState state { 1, 1 };
    for (int i = 0; i < 100000; ++i) {
        float f = state.NextUnitFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
}

namespace {

int gClockReads = 0;
int64_t gFakeSeconds = 0;

int64_t FakeClock()
{
    ++gClockReads;
    return gFakeSeconds;
}

// Installs the counting clock for one test and restores the previous source afterwards.
class FakeClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gClockReads = 0;
        m_previous = host::SetWallClockSource(&FakeClock);
    }
    void TearDown() override { host::SetWallClockSource(m_previous); }

private:
    host::WallClockSource m_previous { nullptr };
};

} // namespace

TEST_F(FakeClockTest, SeedingFromTheClockDerivesBothWordsFromTheSeconds)
{
    struct Case {
        int64_t seconds;
        uint32_t z, w;
    };
    const Case cases[] = {
        { 0, 0xC105, 0x3A44 }, { 1700000000, 0x8903, 0xFBE9 },
        { 1700000000 + (int64_t(1) << 32), 0x8903, 0xFBE9 }, // only the low 32 bits count
    };
    for (const Case& c : cases) {
        gFakeSeconds = c.seconds;
        RandomState state { 0xDEADBEEF, 0xDEADBEEF };
        SeedRandomState(&state);
        EXPECT_EQ(state.z, c.z) << c.seconds;
        EXPECT_EQ(state.w, c.w) << c.seconds;
    }
    EXPECT_EQ(gClockReads, 3);
}

TEST_F(FakeClockTest, ExplicitSeedsNeverReadTheClock)
{
    RandomState state { 0, 0 };
    SeedRandomStateFromTime(&state, 0);
    EXPECT_EQ(state.z, 0xC105u);
    EXPECT_EQ(state.w, 0x3A44u);
    for (uint32_t t = 0; t < 100000; t += 7) {
        SeedRandomStateFromTime(&state, t * 43);
        ASSERT_LT(state.z, 65536u);
        ASSERT_LT(state.w, 65536u);
    }

    RandomState fixed { 10000, 0 };
    fixed.Next();
    fixed.NextByte();
    fixed.NextBelow(10);
    fixed.NextUnitFloat();
    ValueNoiseLinear(&fixed, 1, 2);
    ValueNoiseSmooth(&fixed, 1, 2);
    ValueNoiseCurve(&fixed, 1, 2);
    SeedRandomState(nullptr);
    EXPECT_EQ(gClockReads, 0);
}

TEST(ValueNoise, HashAndSmoothStep)
{
    EXPECT_EQ(LatticeHash(0, 0, 0), 17236u);
    EXPECT_EQ(LatticeHash(12345, 0, 0), 43362u);

    EXPECT_EQ(SmoothStep16(0), 0u);
    EXPECT_EQ(SmoothStep16(32768), 32768u);
    EXPECT_EQ(SmoothStep16(65535), 65535u);
    // The truncations keep it within 4 of 3u^2 - 2u^3 everywhere (it is not strictly monotonic).
    for (uint32_t f = 0; f <= 65535; ++f) {
        double u = f / 65536.0;
        ASSERT_NEAR(SmoothStep16(f), (3 * u * u - 2 * u * u * u) * 65536.0, 4.0) << f;
    }
}

TEST(ValueNoise, KnownValues)
{
    // At the origin every octave is H(0, 0), so linear and smooth give (31 * H * 17) >> 9.
    for (uint32_t seed : { 0u, 12345u }) {
        RandomState state { seed, 0 };
        uint32_t expected = (31 * LatticeHash(seed, 0, 0) * 17) >> 9;
        EXPECT_EQ(ValueNoiseLinear(&state, 0, 0), expected);
        EXPECT_EQ(ValueNoiseSmooth(&state, 0, 0), expected);
    }

    struct Case {
        uint32_t seed;
        int32_t x, y;
        uint32_t linear, smooth, curve;
    };
    const Case cases[] = {
        { 0, 0, 0, 17740, 17740, 32733 },
        { 0, 65536, 0, 25227, 22455, 30859 },
        { 0, 100000, -200000, 19317, 26209, 32779 },
        { 0, -65536, 0, 13599, 20789, 30980 },
        { 0, -1, -1, 4333, 17740, 32733 },
        { 0, INT32_MAX, INT32_MIN, 34968, 25522, 32665 },
        { 0, 123456789, -987654321, 28565, 32164, 49197 },
        { 0, -3000000, 5000000, 50015, 30456, 40959 },
        { 12345, 0, 0, 44632, 44632, 25297 },
        { 12345, 65536, 0, 42320, 43176, 30194 },
        { 12345, 100000, -200000, 23850, 34808, 65279 },
        { 12345, -65536, 0, 12590, 46529, 6848 },
        { 12345, -1, -1, 23506, 44631, 25305 },
        { 12345, INT32_MAX, INT32_MIN, 44025, 44562, 25836 },
        { 12345, 123456789, -987654321, 43624, 26370, 32851 },
        { 12345, -3000000, 5000000, 24488, 27897, 35771 },
    };
    for (const Case& c : cases) {
        // The w word plays no part in noise.
        RandomState state { c.seed, 0xABCDEF01 };
        EXPECT_EQ(ValueNoiseLinear(&state, c.x, c.y), c.linear) << c.seed << " at " << c.x << ", " << c.y;
        EXPECT_EQ(ValueNoiseSmooth(&state, c.x, c.y), c.smooth) << c.seed << " at " << c.x << ", " << c.y;
        EXPECT_EQ(ValueNoiseCurve(&state, c.x, c.y), c.curve) << c.seed << " at " << c.x << ", " << c.y;
        EXPECT_EQ(state.z, c.seed);
        EXPECT_EQ(state.w, 0xABCDEF01u);
    }
}

TEST(ValueNoise, RangeEnds)
{
    // Seed 27 hashes cell (0, 0) to 64237, so T = 31 * 64237 lies above 1,973,790 and the linear and
    // smooth results pass 65535 unclamped.
    RandomState high { 27, 0 };
    ASSERT_EQ(LatticeHash(27, 0, 0), 64237u);
    EXPECT_EQ(ValueNoiseLinear(&high, 0, 0), 66118u);
    EXPECT_EQ(ValueNoiseSmooth(&high, 0, 0), 66118u);

    // Seed 64557 hashes cell (0, 0) to 0: T = 0 puts the curve at its first point, 255 * 256.
    RandomState low { 64557, 0 };
    ASSERT_EQ(LatticeHash(64557, 0, 0), 0u);
    EXPECT_EQ(ValueNoiseLinear(&low, 0, 0), 0u);
    EXPECT_EQ(ValueNoiseCurve(&low, 0, 0), 65280u);

    // A walk across many cells and all octaves stays within the stated ranges.
    RandomState seed { 99, 0 };
    for (int32_t y = -(1 << 22); y < (1 << 22); y += 40961) {
        for (int32_t x = -(1 << 22); x < (1 << 22); x += 52223) {
            ASSERT_LE(ValueNoiseLinear(&seed, x, y), 67454u);
            ASSERT_LE(ValueNoiseSmooth(&seed, x, y), 67454u);
            ASSERT_LE(ValueNoiseCurve(&seed, x, y), 65280u);
        }
    }
}
