// The lit lanes' rounding of the shade terms (RoundNonNegative16: the sum with a half rounded toward minus
// infinity, then converted toward minus infinity) against the whole part and remainder the one-pixel
// terms take, value for value: the floats just below and at each half, where rounding the sum to nearest
// would carry it past the next whole number (0.49999997 and its kin), the binades where the halves stop
// being floats, whole values up to 2^31, and a sweep of every binade between; lanes left out give 0.

// Before the lanes' code: GCC reports what their intrinsics expand to where the header defines them.
#include <foundation/WideLaneWarnings.h>

#include <canvas/ReliefLanes.h>

#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

#if defined(PX_RELIEF_LANES)

// The one-pixel rounding of a non-negative term: its whole part, one more where the remainder is at
// least a half.
int32_t RoundedTerm(float v)
{
    const auto whole = static_cast<int32_t>(v);
    return whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0);
}

// RoundNonNegative16 of count values (a multiple of 16) with every third lane left out.
PX_RELIEF_LANES_F void RoundedLanes(const float* values, int32_t* out, size_t count)
{
    const relieflanes::LitConstants k = relieflanes::MakeLitConstants();
    for (size_t i = 0; i + 16 <= count; i += 16)
        _mm512_storeu_si512(out + i, relieflanes::RoundNonNegative16(0xB6DB, _mm512_loadu_ps(values + i), k));
}

TEST(ReliefLanes, TermsRoundHalfUpAsTheOnePixelTermsForValuesUpTo2To31)
{
    if (!ChosenAVX512Extras())
        GTEST_SKIP() << "the AVX-512 extras are not chosen on this processor: the lit rows have no lanes";
    std::vector<float> values;
    auto around = [&](float v) {
        values.push_back(std::nextafter(v, 0.0f));
        values.push_back(v);
        values.push_back(std::nextafter(v, 3e9f));
    };
    for (float half : { 0.5f, 1.5f, 2.5f, 1000.5f, 4194303.5f, 8388607.5f })
        around(half);
    for (int32_t e = 0; e <= 30; ++e)
        around(std::ldexp(1.0f, e));
    values.push_back(0.0f);
    values.push_back(2147483520.0f); // the largest float below 2^31
    // Every 4099th float from 0 up to 2^31: each binade's fractions and wholes.
    for (uint32_t bits = 0; bits < 0x4F000000u; bits += 4099u)
        values.push_back(std::bit_cast<float>(bits));
    while (values.size() % 16 != 0)
        values.push_back(0.75f);
    std::vector<int32_t> rounded(values.size());
    RoundedLanes(values.data(), rounded.data(), values.size());
    int32_t mismatches = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const int32_t expected = (0xB6DBu >> (i % 16)) & 1u ? RoundedTerm(values[i]) : 0;
        if (rounded[i] != expected && mismatches++ < 3)
            ADD_FAILURE() << "value " << values[i] << " (lane " << i % 16 << ") rounded to " << rounded[i] << ", not "
                          << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

#endif

} // namespace
