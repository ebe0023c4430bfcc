#include <foundation/CPixel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

// The pixel operations are checked two ways: the worked values that pin their exact rounding, and
// sweeps over every (source byte, destination byte) pair against a double-precision statement of
// what the operation means, with the allowed error written next to each sweep.

namespace {

std::string Hex(uint32_t p)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", p);
    return text;
}

uint32_t Channel(uint32_t p, int shift)
{
    return (p >> shift) & 0xFFu;
}

// Distance from an integer channel to the nearest integer of an exact value.
double ErrorToRounded(uint32_t got, double exact)
{
    return std::fabs(static_cast<double>(got) - std::round(exact));
}

constexpr uint32_t kBlue = 0x33;

// A source and destination pair carrying the byte pair (s, d) in red and (d, s) in green, with equal
// blue, so the colours are the same exactly when s == d.
uint32_t SourceOf(uint32_t alpha, uint32_t s, uint32_t d)
{
    return CPixel::Pack(alpha, s, d, kBlue);
}
uint32_t DestOf(uint32_t alpha, uint32_t s, uint32_t d)
{
    return CPixel::Pack(alpha, d, s, kBlue);
}

} // namespace

TEST(Pixel, ChannelsAndWeights)
{
    constexpr uint32_t p = 0x80FF4001;
    static_assert(CPixel::A(p) == 0x80 && CPixel::R(p) == 0xFF && CPixel::G(p) == 0x40 && CPixel::B(p) == 0x01);
    static_assert(CPixel::Pack(0x80, 0xFF, 0x40, 0x01) == p);
    EXPECT_TRUE(CPixel::SameColour(0x00123456, 0xFF123456));
    EXPECT_FALSE(CPixel::SameColour(0x00123456, 0x00123457));
    EXPECT_EQ(CPixel::AlphaToWeight(0), 0u);
    EXPECT_EQ(CPixel::AlphaToWeight(1), 1u);
    EXPECT_EQ(CPixel::AlphaToWeight(128), 129u);
    EXPECT_EQ(CPixel::AlphaToWeight(255), 256u);
    // The weight never falls behind the alpha and never reaches it plus 2: the mapping is monotone.
    for (uint32_t a = 1; a < 256; ++a) {
        EXPECT_GE(CPixel::AlphaToWeight(a), CPixel::AlphaToWeight(a - 1));
        EXPECT_LE(CPixel::AlphaToWeight(a), a + 1);
    }
}

TEST(Pixel, WorkedValues)
{
    struct Case {
        const char* what;
        uint32_t got;
        uint32_t expected;
    };
    auto blendOver = [](uint32_t dst, uint32_t a, uint32_t src) {
        CPixel::BlendOver(dst, a, src);
        return dst;
    };
    auto mix = [](uint32_t dst, uint32_t a, uint32_t src) {
        CPixel::MixColour(dst, a, src);
        return dst;
    };
    auto keepAlpha = [](uint32_t dst, uint32_t src) {
        CPixel::BlendOverKeepAlpha(dst, src);
        return dst;
    };
    auto lerp = [](uint32_t p0, uint32_t p1, uint32_t f) {
        uint32_t out = 0xDEADBEEF;
        CPixel::Lerp(out, p0, p1, f);
        return out;
    };
    const Case cases[] = {
        { "opaque blue at 128 over zero", blendOver(0, 128, 0xFF0000FF), 0x800000FF },
        { "blend at 255 copies the word", blendOver(0x80112233, 255, 0x01ABCDEF), 0x01ABCDEF },
        { "blend at 0 keeps the word", blendOver(0x80112233, 0, 0xFFABCDEF), 0x80112233 },
        { "blend over transparent takes coverage as alpha", blendOver(0x00FFFFFF, 77, 0x12345678), 0x4D345678 },
        { "blend over opaque is a mix", blendOver(0xFF000000, 128, 0x00FFFFFF), 0xFF808080 },
        { "blend of the same colour moves only alpha", blendOver(0x40123456, 128, 0xFF123456), 0xA0123456 },
        { "blue over half red", blendOver(0x80FF0000, 128, 0xFF0000FF), 0xC05400AA },
        { "blend, general case", blendOver(0x40204060, 200, 0x12C08010), 0xD6B67C15 },
        { "mix 128 from black to white", mix(0xFF000000, 128, 0x00FFFFFF), 0xFF808080 },
        { "mix 255 copies the word", mix(0x10000000, 255, 0x20FFFFFF), 0x20FFFFFF },
        { "mix of the same colour keeps the word", mix(0x10ABCDEF, 200, 0xFFABCDEF), 0x10ABCDEF },
        { "keep-alpha with source alpha 0", keepAlpha(0x80112233, 0x00FFFFFF), 0x80112233 },
        { "keep-alpha with source alpha 255", keepAlpha(0x80112233, 0xFFFFFFFF), 0xFFFFFFFF },
        { "keep-alpha with source alpha 128", keepAlpha(0x40000000, 0x80FFFFFF), 0x40808080 },
        { "lerp at 1 has no rounding term", lerp(0xFF000000, 0xFFFF0000, 1), 0xFF000000 },
        { "lerp downward truncates toward the start", lerp(0xFFFF0000, 0xFF000000, 1), 0xFFFF0000 },
        { "lerp of one colour rounds the alpha", lerp(0x00123456, 0xFF123456, 1), 0x01123456 },
        { "lerp at 128", lerp(0x00000000, 0xFFFFFFFF, 128), 0x7F7F7F7F },
        { "bilerp corners", CPixel::Bilerp(0x10203040, 0x50607080, 0x90A0B0C0, 0xD0E0F000, 0, 0), 0x10203040 },
        { "bilerp centre", CPixel::Bilerp(0xFF000000, 0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF, 128, 128), 0xFF7F3F7F },
        { "bilinear of transparent pixels", CPixel::Bilinear(0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 77, 200),
            0 },
        { "bilinear toward a transparent row", CPixel::Bilinear(0xFFFF0000, 0xFFFF0000, 0, 0, 100, 255), 0 },
        { "bilinear keeps colour beside a transparent pixel", CPixel::Bilinear(0xFFFF0000, 0, 0xFFFF0000, 0, 128, 0),
            0x7FFF0000 },
        { "bilinear mixes by alpha", CPixel::Bilinear(0xFFFF0000, 0x400000FF, 0xFFFF0000, 0x400000FF, 255, 255),
            0x400000FF },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.got), Hex(c.expected)) << c.what;
}

// BlendOver means straight-alpha "over" at coverage a: alpha out = a + da (1 - a), and each channel
// (a s + da (1 - a) d) / alpha out. The alpha byte is a truncated 16-bit value, less than 1 from
// the exact one; each colour channel is at most 1 from the rounded exact value (two truncating 16-bit steps).
TEST(Pixel, BlendOverSweepsAgainstStraightAlphaOver)
{
    const uint32_t coverages[] = { 1, 2, 64, 127, 128, 191, 254 };
    const uint32_t dstAlphas[] = { 1, 2, 60, 128, 200, 254 };
    double worst = 0;
    for (uint32_t cover : coverages) {
        for (uint32_t da : dstAlphas) {
            double ac = cover / 255.0;
            double ad = da / 255.0;
            double alphaOut = ac + ad * (1 - ac);
            for (uint32_t s = 0; s < 256; ++s) {
                for (uint32_t d = 0; d < 256; ++d) {
                    uint32_t src = SourceOf(0x5A, s, d);
                    uint32_t dst = DestOf(da, s, d);
                    uint32_t got = dst;
                    CPixel::BlendOver(got, cover, src);
                    double exactAlpha = alphaOut * 255;
                    ASSERT_LT(std::fabs(CPixel::A(got) - exactAlpha), 1.0) << Hex(dst) << " " << cover;
                    if (s == d) {
                        ASSERT_EQ(got & CPixel::kColourMask, dst & CPixel::kColourMask) << Hex(dst);
                        continue;
                    }
                    for (int shift : { 16, 8, 0 }) {
                        double exact = (ac * Channel(src, shift) + ad * (1 - ac) * Channel(dst, shift)) / alphaOut;
                        double error = ErrorToRounded(Channel(got, shift), exact);
                        worst = std::fmax(worst, error);
                        ASSERT_LE(error, 1.0) << Hex(dst) << " over by " << Hex(src) << " at " << cover;
                    }
                }
            }
        }
    }
    EXPECT_LE(worst, 1.0);
}

// The early outs decide which word is written, so they are checked exactly over every pair.
TEST(Pixel, BlendOverEarlyOutsAreExact)
{
    for (uint32_t s = 0; s < 256; ++s) {
        for (uint32_t d = 0; d < 256; ++d) {
            uint32_t src = SourceOf(0x5A, s, d);
            for (uint32_t da : { 0u, 77u, 255u }) {
                uint32_t dst = DestOf(da, s, d);
                uint32_t got = dst;
                CPixel::BlendOver(got, 0, src);
                ASSERT_EQ(got, dst);
                got = dst;
                CPixel::BlendOver(got, 255, src);
                ASSERT_EQ(got, src);
            }
            // Transparent destination: the source colour at the coverage.
            uint32_t got = DestOf(0, s, d);
            CPixel::BlendOver(got, 99, src);
            ASSERT_EQ(got, (src & CPixel::kColourMask) | (99u << 24));
            // Opaque destination: exactly MixColour.
            uint32_t viaBlend = DestOf(255, s, d);
            uint32_t viaMix = viaBlend;
            CPixel::BlendOver(viaBlend, 99, src);
            CPixel::MixColour(viaMix, 99, src);
            ASSERT_EQ(viaBlend, viaMix);
        }
    }
}

// MixColour means the linear mix d + (s - d) a / 255 of each colour channel, alpha kept. Allowed
// error: at most 1 from the rounded exact value; the result never passes the source.
TEST(Pixel, MixColourSweepsAgainstLinearMix)
{
    for (uint32_t a : { 1u, 2u, 64u, 127u, 128u, 200u, 254u }) {
        for (uint32_t s = 0; s < 256; ++s) {
            for (uint32_t d = 0; d < 256; ++d) {
                uint32_t src = SourceOf(0x11, s, d);
                uint32_t dst = DestOf(0xC3, s, d);
                uint32_t got = dst;
                CPixel::MixColour(got, a, src);
                if (s == d) {
                    ASSERT_EQ(got, dst);
                    continue;
                }
                ASSERT_EQ(CPixel::A(got), 0xC3u);
                for (int shift : { 16, 8, 0 }) {
                    double from = Channel(dst, shift), to = Channel(src, shift);
                    double exact = from + (to - from) * a / 255.0;
                    ASSERT_LE(ErrorToRounded(Channel(got, shift), exact), 1.0) << Hex(dst) << " " << a;
                    ASSERT_LE(std::fabs(Channel(got, shift) - from), std::fabs(to - from));
                }
            }
        }
    }
}

TEST(Pixel, BlendOverKeepAlphaIsMixBySourceAlpha)
{
    for (uint32_t sa : { 0u, 1u, 128u, 254u, 255u }) {
        for (uint32_t s = 0; s < 256; ++s) {
            for (uint32_t d = 0; d < 256; d += 3) {
                uint32_t src = SourceOf(sa, s, d);
                uint32_t viaKeep = DestOf(0x42, s, d);
                uint32_t viaMix = viaKeep;
                CPixel::BlendOverKeepAlpha(viaKeep, src);
                CPixel::MixColour(viaMix, sa, src);
                ASSERT_EQ(viaKeep, viaMix);
            }
        }
    }
}

// Lerp of different colours moves each channel, alpha included, by f (c1 - c0) / 256 truncated
// toward zero: never more than the exact amount and less than 1 short of it. Equal colours keep the
// colour and move only the alpha, rounded, so it is at most 1/2 + 1/256 from exact.
TEST(Pixel, LerpSweepsAgainstExactFraction)
{
    for (uint32_t f : { 0u, 1u, 64u, 128u, 200u, 255u }) {
        for (uint32_t c0 = 0; c0 < 256; ++c0) {
            for (uint32_t c1 = 0; c1 < 256; ++c1) {
                uint32_t p0 = CPixel::Pack(c0, c0, c1, 7);
                uint32_t p1 = CPixel::Pack(c1, c1, c0, 7);
                uint32_t got = 0;
                CPixel::Lerp(got, p0, p1, f);
                if (c0 == c1) {
                    ASSERT_EQ(got, p0);
                    continue;
                }
                for (int shift : { 24, 16, 8, 0 }) {
                    double from = Channel(p0, shift), to = Channel(p1, shift);
                    double moved = static_cast<double>(Channel(got, shift)) - from;
                    double exact = (to - from) * f / 256.0;
                    ASSERT_LE(std::fabs(moved), std::fabs(exact) + 1e-9) << Hex(p0) << " " << Hex(p1) << " " << f;
                    ASSERT_LT(std::fabs(exact) - std::fabs(moved), 1.0) << Hex(p0) << " " << Hex(p1) << " " << f;
                }
                uint32_t q0 = CPixel::Pack(c0, 1, 2, 3);
                uint32_t q1 = CPixel::Pack(c1, 1, 2, 3);
                CPixel::Lerp(got, q0, q1, f);
                ASSERT_EQ(got & CPixel::kColourMask, q0 & CPixel::kColourMask);
                double exactAlpha = c0 + (static_cast<double>(c1) - c0) * f / 256.0;
                ASSERT_LE(std::fabs(CPixel::A(got) - exactAlpha), 0.5 + 1.0 / 256) << c0 << " " << c1 << " " << f;
            }
        }
    }
}

// Bilerp is the bilinear mix with fractions fx / 256 and fy / 256 per channel; its three rounded
// steps keep it within 1 of the rounded exact value.
TEST(Pixel, BilerpSweepsEveryFractionPair)
{
    const uint32_t quads[][4] = {
        { 0xFF000000, 0xFFFFFFFF, 0x00FF00FF, 0x8000FF00 },
        { 0x10203040, 0xF0E0D0C0, 0x7F807F80, 0x01FE01FE },
    };
    for (const auto& q : quads) {
        for (uint32_t fx = 0; fx < 256; ++fx) {
            for (uint32_t fy = 0; fy < 256; ++fy) {
                uint32_t got = CPixel::Bilerp(q[0], q[1], q[2], q[3], fx, fy);
                double u = fx / 256.0, v = fy / 256.0;
                for (int shift : { 24, 16, 8, 0 }) {
                    double top = Channel(q[0], shift) + (Channel(q[1], shift) - double(Channel(q[0], shift))) * u;
                    double bottom = Channel(q[2], shift) + (Channel(q[3], shift) - double(Channel(q[2], shift))) * u;
                    double exact = top + (bottom - top) * v;
                    ASSERT_LE(ErrorToRounded(Channel(got, shift), exact), 1.0) << fx << "," << fy;
                }
            }
        }
    }
}

namespace {

// The alpha-weighted bilinear mix in double precision: alpha is the bilinear of the alphas, each
// colour channel the bilinear of channel x alpha divided by it; below alpha 0.5 the result is 0.
void CheckBilinear(const uint32_t q[4], uint32_t fx, uint32_t fy)
{
    uint32_t got = CPixel::Bilinear(q[0], q[1], q[2], q[3], fx, fy);
    double u = fx / 255.0, v = fy / 255.0;
    auto bilinear = [u, v](double tl, double tr, double bl, double br) {
        double top = tl + (tr - tl) * u;
        double bottom = bl + (br - bl) * u;
        return top + v * (bottom - top);
    };
    double alpha = bilinear(CPixel::A(q[0]), CPixel::A(q[1]), CPixel::A(q[2]), CPixel::A(q[3]));
    // Float and double may disagree about the cut-off only right at it.
    if (std::fabs(alpha - 0.5) < 1e-3)
        return;
    bool equalAlphas = CPixel::A(q[0]) == CPixel::A(q[1]) && CPixel::A(q[0]) == CPixel::A(q[2])
        && CPixel::A(q[0]) == CPixel::A(q[3]);
    if (alpha < 0.5) {
        ASSERT_EQ(got, 0u) << fx << "," << fy;
        return;
    }
    if (equalAlphas) {
        ASSERT_EQ(got, CPixel::Bilerp(q[0], q[1], q[2], q[3], fx, fy));
        return;
    }
    ASSERT_LE(ErrorToRounded(CPixel::A(got), alpha), 1.0);
    for (int shift : { 16, 8, 0 }) {
        auto weighted = [shift](uint32_t p) { return double(Channel(p, shift)) * CPixel::A(p); };
        double exact = bilinear(weighted(q[0]), weighted(q[1]), weighted(q[2]), weighted(q[3])) / alpha;
        // Float rounding can only change the result where the exact value sits at a half.
        ASSERT_LE(ErrorToRounded(Channel(got, shift), exact), 1.0) << Hex(got) << " at " << fx << "," << fy;
    }
}

} // namespace

// Bilinear over every fraction pair for quads with mixed alphas, then over every pair of corner
// alphas: within 1 of the rounded exact value, exactly 0 below alpha 0.5, exactly Bilerp when the
// alphas agree.
TEST(Pixel, BilinearSweepsAgainstAlphaWeightedMix)
{
    const uint32_t quads[][4] = {
        { 0xFFFF0000, 0x00000000, 0x80008000, 0x010000FF },
        { 0x01FFFFFF, 0xFE102030, 0x00FFFFFF, 0x7F7F7F7F },
        { 0x80FF0000, 0x8000FF00, 0x800000FF, 0x80FFFFFF },
        { 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF },
    };
    for (const auto& q : quads) {
        for (uint32_t fx = 0; fx < 256; ++fx) {
            for (uint32_t fy = 0; fy < 256; ++fy) {
                CheckBilinear(q, fx, fy);
                if (HasFatalFailure())
                    return;
            }
        }
    }
    for (uint32_t a0 = 0; a0 < 256; ++a0) {
        for (uint32_t a1 = 0; a1 < 256; ++a1) {
            const uint32_t q[4]
                = { (a0 << 24) | 0xFF2000, (a1 << 24) | 0x00C0FF, (a1 << 24) | 0x7F7F7F, (a0 << 24) | 0x000001 };
            for (uint32_t f : { 1u, 128u, 254u }) {
                CheckBilinear(q, f, 255 - f);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}
