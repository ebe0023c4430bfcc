// The named roundings against the library's own: RoundHalfAway gives std::round's result, saturated,
// for every input, including the values next to a half and the ends of the int32 range.

#include <foundation/Rounding.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

int32_t Reference(double v)
{
    return SaturateToInt32(std::round(v));
}

// v in single precision; beyond its range the infinity of v's sign (a narrowing that overflows is not
// defined).
float Narrowed(double v)
{
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

TEST(Rounding, HalfAwayMatchesTheLibraryAtTheEdges)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double edges[] = { 0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
        std::nextafter(0.5, 1.0), std::nextafter(-0.5, -1.0), 0.49999997f, -0.49999997f, 4503599627370495.5,
        2147483646.5, 2147483647.0, 2147483647.4999998, 2147483647.5, 2147483648.0, -2147483647.5, -2147483648.0,
        -2147483648.4999998, -2147483648.5, -2147483649.0, 1e300, -1e300, inf, -inf,
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::quiet_NaN() };
    for (double v : edges) {
        EXPECT_EQ(RoundHalfAway(v), Reference(v)) << v;
        EXPECT_EQ(RoundHalfAway(Narrowed(v)), Reference(Narrowed(v))) << v;
    }
}

TEST(Rounding, HalfAwayMatchesTheLibraryOverRandomValues)
{
    std::mt19937_64 random(20261216);
    for (int32_t i = 0; i < 200000; ++i) {
        // Values of every scale, whole and half values among them, and random bit patterns.
        const double scaled
            = std::ldexp(static_cast<double>(random() % 2000001) - 1000000.0, static_cast<int32_t>(random() % 40) - 20);
        const double half = static_cast<double>(static_cast<int64_t>(random() % 8000000001) - 4000000000) + 0.5;
        uint64_t bits = random();
        double pattern = 0.0;
        std::memcpy(&pattern, &bits, sizeof pattern);
        for (double v : { scaled, half, pattern, std::nextafter(half, 0.0), std::nextafter(half, 1e10) }) {
            ASSERT_EQ(RoundHalfAway(v), Reference(v)) << v;
            ASSERT_EQ(RoundHalfAway(Narrowed(v)), Reference(Narrowed(v))) << v;
        }
    }
}

} // namespace
