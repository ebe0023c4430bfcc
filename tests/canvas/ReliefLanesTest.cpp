// The lit lanes' rounding of the shade terms (RoundNonNegative16: the sum with a half rounded toward minus
// infinity, then converted toward minus infinity) against the whole part and remainder the one-pixel
// terms take, value for value: the floats just below and at each half, where rounding the sum to nearest
// would carry it past the next whole number (0.49999997 and its kin), the binades where the halves stop
// being floats, whole values up to 2^31, and a sweep of every binade between; lanes left out give 0.
// The reflection map's positions in integer lanes against the one-pixel positions.

// Before the lanes' code: GCC reports what their intrinsics expand to where the header defines them.
#include <foundation/WideLaneWarnings.h>

#include <canvas/ReliefLanes.h>

#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// The one-pixel form's position of a normal's part on a side (ReliefMapValue's u).
int32_t OnePixelPosition(float n, int32_t side)
{
    const double v = std::max((static_cast<double>(n) + 1.0) * 32768.0 * (side - 1), 0.0);
    const auto whole = static_cast<int32_t>(v);
    return whole + (v - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

// WholePositions and Positions of count parts (a multiple of 16).
PX_RELIEF_LANES_F void PositionLanes(const float* parts, int32_t side, int32_t* whole, int32_t* wide, size_t count)
{
    const relieflanes::LitConstants k = relieflanes::MakeLitConstants();
    const relieflanes::WholeSide sideLanes = relieflanes::WholeSideOf(side);
    const __m512d span = relieflanes::SpanOf(side);
    for (size_t i = 0; i + 16 <= count; i += 16) {
        const __m512 n = _mm512_loadu_ps(parts + i);
        _mm512_storeu_si512(whole + i, relieflanes::WholePositions(n, sideLanes));
        _mm512_storeu_si512(wide + i, relieflanes::Positions(n, span, k));
    }
}

// The integer positions against the one-pixel form and the double lanes, part for part, on the sides of
// two texels up to the largest they take: the floats around every half step of 16.16 the side reaches
// (all of them on a side of two, a stride of them on the others, and the sixteen nearest the middle,
// whose parts are tiny), where the rounding turns; parts of
// either sign around the powers of two from 2^-30 (where n + 1 and its product with the side start to
// round) up to 1, zeros, the ends -1 and 1, and every 131071st float of -1..1.
TEST(ReliefLanes, WholePositionsAreTheOnePixelPositionsOnSidesUpTo130)
{
    if (!ChosenAVX512Extras())
        GTEST_SKIP() << "the AVX-512 extras are not chosen on this processor: the lit rows have no lanes";
    for (const int32_t side : { 2, 3, 4, 64, 100, 128, 129, relieflanes::kWholeSide }) {
        std::vector<float> parts;
        auto around = [&](float v) {
            for (float p : { std::nextafter(v, -2.0f), v, std::nextafter(v, 2.0f) }) {
                if (p >= -1.0f && p <= 1.0f)
                    parts.push_back(p);
            }
        };
        const double span = 32768.0 * (side - 1);
        const int64_t steps = static_cast<int64_t>(2.0 * span);
        const int64_t stride = side == 2 ? 1 : (side <= 4 ? 3 : 1021);
        auto half = [&](int64_t j) { around(static_cast<float>((static_cast<double>(j) + 0.5) / span - 1.0)); };
        for (int64_t j = 0; j < steps; j += stride)
            half(j);
        // The halves nearest the middle, whose parts are tiny: there n + 1 and its product round.
        for (int64_t j = steps / 2 - 8; j < steps / 2 + 8; ++j)
            half(j);
        for (int32_t e = -30; e <= 0; ++e) {
            around(std::ldexp(1.0f, e));
            around(-std::ldexp(1.0f, e));
            around(std::ldexp(1.5f, e - 1));
            around(-std::ldexp(1.5f, e - 1));
        }
        for (float p : { 0.0f, -0.0f, 1.0f, -1.0f, 1e-38f, -1e-38f, 1e-45f, -1e-45f })
            parts.push_back(p);
        for (uint32_t bits = 0; bits <= 0x3F800000u; bits += 131071u) {
            parts.push_back(std::bit_cast<float>(bits));
            parts.push_back(-std::bit_cast<float>(bits));
        }
        while (parts.size() % 16 != 0)
            parts.push_back(0.25f);
        std::vector<int32_t> whole(parts.size()), wide(parts.size());
        PositionLanes(parts.data(), side, whole.data(), wide.data(), parts.size());
        int32_t mismatches = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            const int32_t expected = OnePixelPosition(parts[i], side);
            if ((whole[i] != expected || wide[i] != expected) && mismatches++ < 3)
                ADD_FAILURE() << "side " << side << ", part " << std::hexfloat << parts[i] << std::defaultfloat
                              << ": integer lanes " << whole[i] << ", double lanes " << wide[i] << ", not " << expected;
        }
        EXPECT_EQ(mismatches, 0) << "side " << side;
    }
}

#endif

} // namespace
