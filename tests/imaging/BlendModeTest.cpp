/*
 * Checks the blend procedures, which read a top and a bottom ARGB word and write one result word,
 * against two separate descriptions of the same modes. SweepPair builds input words, Sweep runs a
 * procedure over them, and each result is compared with an integer rule (RuleWord or RuleSpanMode)
 * where the mode has one here, and with the floating-point Ideal within the limits of kAllowances.
 * Further tests pin the lookup table, hand-picked words, stray writes and Dissolve. Dissolve draws
 * from a generator whose state outlives a call, so the tests that depend on particular draws set
 * that state first with SetDissolveState.
 */
#include <imaging/BlendModes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

// Read before main: the generator Dissolve draws from must start at zero in every process.
const RandomState gDissolveStateAtStart = DissolveState();

// The enumerators are the mode numbers passed to GetBlendProc, counted up from 0 to 27, so their
// order is part of the test. IsChannelMode and IsSpanMode also test ranges of them: an enumerator
// inserted or moved would shift the modes after it and change which rule they are checked against.
enum Mode : uint32_t {
    kNormal,
    kBehind,
    kAtop,
    kReplace,
    kDissolve,
    kMultiply,
    kMultiplyDouble,
    kScreen,
    kScreenDouble,
    kLighten,
    kDarken,
    kColourDodge,
    kColourBurn,
    kSoftLight,
    kHardLight,
    kOverlay,
    kHardLightAlt,
    kInverseNormal,
    kNormalDouble,
    kOverlayAlt,
    kDifference,
    kInverseDifference,
    kDifferenceOfInverse,
    kInverseDifferenceOfInverse,
    kHue,
    kSaturation,
    kValue,
    kColour,
};

// Nothing is masked, so each argument must already lie in 0..255; a larger value would spill into
// the next channel up. Alpha is the top byte, then red, green and blue.
constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr int AlphaOf(uint32_t p)
{
    return static_cast<int>(p >> 24);
}
// Index 0, 1 and 2 mean red, green and blue, giving shifts of 16, 8 and 0. The result is signed so
// that the rules can subtract channels without wrapping around.
constexpr int ChannelOf(uint32_t p, int index)
{
    return static_cast<int>((p >> (16 - 8 * index)) & 0xFFu);
}

// Runs one pixel through the table. The mode must be below kBlendModeCount, since GetBlendProc
// returns null beyond it. For Dissolve each call uses up one random draw, so the number and order
// of calls matter there.
uint32_t Blend(uint32_t mode, uint32_t top, uint32_t bottom)
{
    // A recognisable starting value, so that a procedure that failed to write its output would not
    // pass by returning a plausible 0.
    uint32_t out = 0xDEADBEEFu;
    GetBlendProc(mode)(&out, &top, &bottom);
    return out;
}

// ---------------------------------------------------------------------------------------------------
// The integer rules of the modes, written out again with true floor divisions (no shifts), so that a
// wrong shift, a lost sign or a swapped operand in the procedures shows up as a mismatch.

int FloorDiv(int n, int d)
{
    // Integer division in C++ rounds toward zero, while these rules round down: -1 over 256 must
    // give -1, not 0. The operands here are small enough for a double to hold exactly. The divisor
    // must not be 0, which callers dividing by a channel have to rule out first.
    return static_cast<int>(std::floor(static_cast<double>(n) / d));
}

// Moves b toward v by ta/256. Full strength needs its own case, because 255/256 falls short: from
// 0 to 255 it would give floor(65025 / 256) = 254. Rounding down also makes the two directions
// differ: at ta = 1, going from 0 toward 255 stays at 0, but going from 255 toward 0 already gives
// 254.
int MixByStrength(int b, int v, int ta)
{
    return ta == 255 ? v : b + FloorDiv(ta * (v - b), 256);
}

// The channel a per-channel mode (5 to 23) gives for top channel t and bottom channel b.
int RuleChannel(uint32_t mode, int t, int b, int ta)
{
    // Half strength runs from 0 to 127 and is used in steps of 1/128, so even an opaque top
    // reaches only 127/128 in the modes that have no separate case for ta = 255.
    int h = ta / 2;
    switch (mode) {
    case kMultiply:
        return MixByStrength(b, FloorDiv(b * t, 256), ta);
    // The product is left unclamped until after the mix, and that order shows. For b = t = 200 and
    // ta = 128, m is 312 and the result 200 + 64 * 112 / 128 = 256, clamped to 255; clamping m to
    // 255 first would give 227.
    case kMultiplyDouble: {
        int m = FloorDiv(b * t, 128);
        return ta == 255 ? std::min(m, 255) : std::min(255, b + FloorDiv(h * (m - b), 128));
    }
    case kScreen:
        return MixByStrength(b, 255 - FloorDiv((255 - b) * (255 - t), 256), ta);
    // Here d is already the distance from b to the target, with b subtracted inside it. Only the
    // lower end needs a clamp: d is at most 256 - b and h at most 127, so the sum cannot pass 255.
    // White over black gives d = 256 and 127 * 256 / 128 = 254.
    case kScreenDouble: {
        int d = 256 - b - FloorDiv((255 - b) * (255 - t), 128);
        return std::max(0, b + FloorDiv(h * d, 128));
    }
    case kLighten:
        return MixByStrength(b, std::max(b, t), ta);
    case kDarken:
        return MixByStrength(b, std::min(b, t), ta);
    case kColourDodge:
        // The test for t = 255 keeps the divisor 255 - t from being 0. The quotient can be far
        // above 255, for instance 256 * 200 / 55 = 930, so it is capped before the mix, unlike the
        // product in the doubled multiply.
        return ta == 0 ? b : MixByStrength(b, t == 255 ? 255 : std::min(255, FloorDiv(256 * b, 255 - t)), ta);
    case kColourBurn:
        // The mirror image of the dodge: t is the divisor here, so t = 0 is taken out first, and
        // the quotient is limited at 0 before the mix.
        return ta == 0 ? b : MixByStrength(b, t == 0 ? 0 : std::max(0, 255 - FloorDiv(256 * (255 - b), t)), ta);
    // q approximates b(1 - b) on the byte scale, and the sign of k decides the direction: tops
    // above the middle make k negative and lighten. Because floor takes any small negative
    // quotient to -1, a transparent top can still act: with b = 127, q is 64; t = 130 gives k = -1
    // and a result of 128, while t = 129 gives k = 0 and leaves 127.
    case kSoftLight: {
        int q = b - FloorDiv(b * (b + 1), 256);
        int k = (128 - t) * (ta + 1) + 1;
        return b - FloorDiv(q * k, 32768);
    }
    // The + 1 and the 256 make the two halves meet: t = 127 gives b * 128 / 128 = b, and t = 128
    // gives 255 - (255 - b) = b. The Alt form below uses plain t and 255 - t, so there both values
    // miss b slightly.
    case kHardLight:
        return MixByStrength(b, t <= 127 ? FloorDiv(b * (t + 1), 128) : 255 - FloorDiv((255 - b) * (256 - t), 128), ta);
    // The switch looks at the bottom channel, not the top, which is what separates this from the
    // hard light forms. OverlayAlt differs from it by the same + 1 and 256 as the two hard lights
    // differ.
    case kOverlay:
        return MixByStrength(b, b <= 127 ? FloorDiv(b * t, 128) : 255 - FloorDiv((255 - b) * (255 - t), 128), ta);
    case kHardLightAlt:
        return MixByStrength(b, t <= 127 ? FloorDiv(b * t, 128) : 255 - FloorDiv((255 - b) * (255 - t), 128), ta);
    // Steps away from the top at half strength, with no exact case for an opaque one. For t = 255,
    // b = 128 and ta = 255 the step is floor(127 * 127 / 128) = 126, leaving 2.
    case kInverseNormal:
        return std::clamp(b - FloorDiv((t - b) * h, 128), 0, 255);
    // The clamp is to 0..255 and not to t, so above half strength the result runs past the top: b
    // = 64, t = 128 and ta = 255 give 64 + 127 = 191.
    case kNormalDouble:
        return std::clamp(b + FloorDiv(2 * (t - b) * ta, 256), 0, 255);
    case kOverlayAlt:
        return MixByStrength(b, b <= 127 ? FloorDiv(b * (t + 1), 128) : 255 - FloorDiv((255 - b) * (256 - t), 128), ta);
    case kDifference:
        return MixByStrength(b, std::abs(b - t), ta);
    case kInverseDifference:
        return MixByStrength(b, 255 - std::abs(b - t), ta);
    case kDifferenceOfInverse:
        return MixByStrength(b, std::abs(b - (255 - t)), ta);
    case kInverseDifferenceOfInverse:
        return MixByStrength(b, 255 - std::abs(b - (255 - t)), ta);
    }
    // Reached only for a mode outside the per-channel range. The -1 makes RuleWord report the word
    // as out of range as well, instead of comparing against an invented value.
    ADD_FAILURE() << "no channel rule for mode " << mode;
    return -1;
}

// The word the hue, saturation and value modes (24 to 26) give.
uint32_t RuleSpanMode(uint32_t mode, uint32_t top, uint32_t bottom)
{
    int ta = AlphaOf(top);
    std::array<int, 3> t { ChannelOf(top, 0), ChannelOf(top, 1), ChannelOf(top, 2) };
    std::array<int, 3> b { ChannelOf(bottom, 0), ChannelOf(bottom, 1), ChannelOf(bottom, 2) };
    int tMax = *std::max_element(t.begin(), t.end()), tMin = *std::min_element(t.begin(), t.end());
    int bMax = *std::max_element(b.begin(), b.end()), bMin = *std::min_element(b.begin(), b.end());
    // Besides keeping the bottom word, alpha included, this return protects the divisions below:
    // hue divides by tMax - tMin and saturation by bMax - bMin, either of which is 0 for a grey.
    // Value divides by neither, so only a transparent top stops it.
    if (ta == 0 || (mode == kHue && tMax == tMin) || (mode == kSaturation && bMax == bMin))
        return bottom;
    // Value adds one shared shift to all three channels, so the strength is applied to the shift
    // and not through MixByStrength. A top maximum of 16 over 255 gives d = -239; at ta = 128 that
    // becomes floor(-119.5) = -120, and 255 drops to 135.
    int d = tMax - bMax;
    if (ta < 255)
        d = FloorDiv(d * ta, 256);
    std::array<int, 3> out {};
    // Hue maps each top channel's place within the top's span onto the bottom's span; saturation
    // rescales the bottom's own distances from its maximum to the top's span. The factors are not
    // negative, so plain integer division equals floor here. A top span of 255 over the bottom 40
    // 60 80 (hex) gives 128 - 255 = -127, held at 0, then 128 - 127 = 1, then 128.
    for (int i = 0; i < 3; ++i) {
        if (mode == kHue)
            out[i] = MixByStrength(b[i], bMax - (bMax - bMin) * (tMax - t[i]) / (tMax - tMin), ta);
        else if (mode == kSaturation)
            out[i] = MixByStrength(b[i], std::max(0, bMax - (tMax - tMin) * (bMax - b[i]) / (bMax - bMin)), ta);
        else
            out[i] = std::clamp(b[i] + d, 0, 255);
    }
    // Once the early return is passed the result is opaque, whatever the bottom's alpha was.
    return Pack(255, static_cast<uint32_t>(out[0]), static_cast<uint32_t>(out[1]), static_cast<uint32_t>(out[2]));
}

bool IsChannelMode(uint32_t mode)
{
    // Depends on the enumerators from kMultiply to kInverseDifferenceOfInverse being contiguous;
    // RuleChannel needs a case for each mode in this range.
    return mode >= kMultiply && mode <= kInverseDifferenceOfInverse;
}
bool IsSpanMode(uint32_t mode)
{
    // kColour is left out on purpose: it has no integer rule here and is compared with Ideal
    // alone, so SweepPair has to name it separately.
    return mode >= kHue && mode <= kValue;
}

// The word a per-channel mode gives, from RuleChannel on each channel; -1 marks a channel outside 0..255.
int64_t RuleWord(uint32_t mode, uint32_t top, uint32_t bottom)
{
    int ta = AlphaOf(top);
    // Dodge and burn make the result opaque as soon as the top has any alpha; the other
    // per-channel modes carry the bottom's alpha through unchanged.
    bool opaqueResult = (mode == kColourDodge || mode == kColourBurn) && ta != 0;
    uint32_t word = Pack(opaqueResult ? 255u : static_cast<uint32_t>(AlphaOf(bottom)), 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        int c = RuleChannel(mode, ChannelOf(top, i), ChannelOf(bottom, i), ta);
        // A channel outside the byte range would corrupt its neighbours when shifted and combined.
        // The return type is 64 bits wide so that -1 cannot be mistaken for the valid word
        // 0xFFFFFFFF.
        if (c < 0 || c > 255)
            return -1;
        word |= static_cast<uint32_t>(c) << (16 - 8 * i);
    }
    return word;
}

// ---------------------------------------------------------------------------------------------------
// What each mode means, in double precision on channels and alphas in 0..1, written from the usual
// definitions of the modes rather than from their integer rules.

struct Colour {
    // Red, green and blue, not multiplied by alpha. Values may leave 0..1 while Ideal is mixing
    // and are clamped only at its end.
    double c[3];
    double a;
};

Colour ToColour(uint32_t p)
{
    return { { ChannelOf(p, 0) / 255.0, ChannelOf(p, 1) / 255.0, ChannelOf(p, 2) / 255.0 }, AlphaOf(p) / 255.0 };
}

double Clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

// Straight-alpha "over": the top at coverage cover over the bottom.
Colour Over(const Colour& top, double cover, const Colour& bottom)
{
    Colour out {};
    // The sum in the loop is premultiplied, so it is divided by the new alpha to return to
    // straight colour. When both layers contribute nothing that alpha is 0, and the colour is set
    // to 0 instead of dividing.
    out.a = cover + bottom.a * (1.0 - cover);
    for (int i = 0; i < 3; ++i)
        out.c[i] = out.a > 0.0 ? (top.c[i] * cover + bottom.c[i] * bottom.a * (1.0 - cover)) / out.a : 0.0;
    return out;
}

// Hue in sextants 0..6 of an RGB colour (0 for a grey).
double HueOf(const double c[3])
{
    double mx = std::max({ c[0], c[1], c[2] }), mn = std::min({ c[0], c[1], c[2] });
    double chroma = mx - mn;
    if (chroma <= 0.0)
        return 0.0;
    // Exact comparison is sound because mx is a copy of one of the channels. On a tie the earlier
    // channel wins, and both formulas agree there: yellow gives 1 from either the red or the green
    // branch.
    double h;
    if (mx == c[0])
        h = (c[1] - c[2]) / chroma;
    else if (mx == c[1])
        h = (c[2] - c[0]) / chroma + 2.0;
    else
        h = (c[0] - c[1]) / chroma + 4.0;
    // Hues between magenta and red come out negative in the red branch: (1, 0, 0.5) gives -0.5,
    // which becomes 5.5.
    return h < 0.0 ? h + 6.0 : h;
}

// The hexcone colour of hue h (sextants), chroma and value; channels below 0 are clamped to 0.
void FromHueChromaValue(double h, double chroma, double value, double out[3])
{
    // x is the middle channel, rising and falling across each pair of sextants: at h = 0.5 or 1.5
    // it is half the chroma, at h = 1 the whole of it.
    double x = chroma * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    // Adding 6 to a tiny negative hue can round to exactly 6. The limit keeps that in the last
    // sextant, where x is 0 and the colour is pure red, as it is for hue 0.
    switch (std::min(static_cast<int>(h), 5)) {
    case 0:
        r = chroma, g = x;
        break;
    case 1:
        r = x, g = chroma;
        break;
    case 2:
        g = chroma, b = x;
        break;
    case 3:
        g = x, b = chroma;
        break;
    case 4:
        r = x, b = chroma;
        break;
    default:
        r = chroma, b = x;
        break;
    }
    // Lifts the three channels so that the largest equals value. It goes negative when the chroma
    // exceeds the value, which happens when saturation takes a wide span from the top over a dark
    // bottom; the lower channels are then cut at 0.
    double m = value - chroma;
    out[0] = std::max(0.0, r + m);
    out[1] = std::max(0.0, g + m);
    out[2] = std::max(0.0, b + m);
}

// CIE Lab (D65 white) from sRGB and back, in double precision from the standard definitions.
double SrgbToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double LinearToSrgb(double c)
{
    // A Lab colour may have no sRGB equivalent, so the linear input can be negative or above 1.
    // Negative input takes the straight branch, so pow never sees it, and the clamp handles both
    // ends.
    return Clamp01(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055);
}
// Must agree with the matrix in SrgbToLab, whose rows add up to these numbers: white then divides
// to 1 in each component and gets L = 100 with a and b at about 0.
constexpr double kWhite[3] = { 0.95047, 1.0, 1.08883 };
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;
double LabF(double u)
{
    // The two branches meet at kEpsilon: its cube root is 6/29, and (8 + 16) / 116 is the same
    // value. LabFInverse switches at the same point by testing the cube of f.
    return u > kEpsilon ? std::cbrt(u) : (kKappa * u + 16.0) / 116.0;
}
double LabFInverse(double f)
{
    return f * f * f > kEpsilon ? f * f * f : (116.0 * f - 16.0) / kKappa;
}

void SrgbToLab(const double c[3], double lab[3])
{
    double lin[3] = { SrgbToLinear(c[0]), SrgbToLinear(c[1]), SrgbToLinear(c[2]) };
    double xyz[3] = { 0.4124564 * lin[0] + 0.3575761 * lin[1] + 0.1804375 * lin[2],
        0.2126729 * lin[0] + 0.7151522 * lin[1] + 0.0721750 * lin[2],
        0.0193339 * lin[0] + 0.1191920 * lin[1] + 0.9503041 * lin[2] };
    double f[3] = { LabF(xyz[0] / kWhite[0]), LabF(xyz[1] / kWhite[1]), LabF(xyz[2] / kWhite[2]) };
    lab[0] = 116.0 * f[1] - 16.0;
    lab[1] = 500.0 * (f[0] - f[1]);
    lab[2] = 200.0 * (f[1] - f[2]);
}

void LabToSrgb(const double lab[3], double c[3])
{
    // Undoes SrgbToLab step by step, starting from the Y term because the other two are stored as
    // differences from it. The matrix below is the inverse of the one there, so neither can be
    // changed alone.
    double fy = (lab[0] + 16.0) / 116.0;
    double xyz[3] = { kWhite[0] * LabFInverse(fy + lab[1] / 500.0), kWhite[1] * LabFInverse(fy),
        kWhite[2] * LabFInverse(fy - lab[2] / 200.0) };
    c[0] = LinearToSrgb(3.2404542 * xyz[0] - 1.5371385 * xyz[1] - 0.4985314 * xyz[2]);
    c[1] = LinearToSrgb(-0.9692660 * xyz[0] + 1.8760108 * xyz[1] + 0.0415560 * xyz[2]);
    c[2] = LinearToSrgb(0.0556434 * xyz[0] - 0.2040259 * xyz[1] + 1.0572252 * xyz[2]);
}

// The ideal result of a mode; alpha is the strength of the top throughout.
Colour Ideal(uint32_t mode, uint32_t topWord, uint32_t bottomWord)
{
    // The result starts as a copy of the bottom, so a mode that sets no alpha keeps the bottom's,
    // and a case whose condition fails returns the bottom unchanged.
    Colour top = ToColour(topWord), bottom = ToColour(bottomWord), out = bottom;
    double s = top.a;
    // Mixes every channel from the bottom toward target(top, bottom) by s. It captures s by
    // reference, so a case may change the strength before calling it. The channels are visited in
    // the order red, green, blue, which the counting lambdas of the hue, saturation and colour
    // cases rely on.
    auto mixAll = [&](auto target) {
        for (int i = 0; i < 3; ++i)
            out.c[i] = bottom.c[i] + s * (target(top.c[i], bottom.c[i]) - bottom.c[i]);
    };
    auto tMax = std::max({ top.c[0], top.c[1], top.c[2] }), tMin = std::min({ top.c[0], top.c[1], top.c[2] });
    auto bMax = std::max({ bottom.c[0], bottom.c[1], bottom.c[2] });
    auto bMin = std::min({ bottom.c[0], bottom.c[1], bottom.c[2] });
    auto hardLight = [](double t, double b) { return t <= 0.5 ? 2.0 * t * b : 1.0 - 2.0 * (1.0 - t) * (1.0 - b); };
    switch (mode) {
    case kNormal:
        return Over(top, top.a, bottom);
    case kBehind:
        // The same compositing with the layers exchanged: the bottom covers the top with its own
        // alpha.
        return Over(bottom, bottom.a, top);
    case kAtop:
        // Only the coverage is scaled by the bottom's alpha, so an opaque top over a
        // half-transparent bottom has coverage 0.5 and a result alpha of 0.75.
        return Over(top, top.a * bottom.a, bottom);
    case kReplace:
        return top;
    case kMultiply:
        mixAll([](double t, double b) { return t * b; });
        break;
    case kMultiplyDouble:
        mixAll([](double t, double b) { return 2.0 * t * b; });
        break;
    case kScreen:
        mixAll([](double t, double b) { return 1.0 - (1.0 - t) * (1.0 - b); });
        break;
    case kScreenDouble:
        mixAll([](double t, double b) { return 1.0 - 2.0 * (1.0 - t) * (1.0 - b); });
        break;
    case kLighten:
        mixAll([](double t, double b) { return std::max(t, b); });
        break;
    case kDarken:
        mixAll([](double t, double b) { return std::min(t, b); });
        break;
    case kColourDodge:
        mixAll([](double t, double b) { return t >= 1.0 ? 1.0 : std::min(1.0, b / (1.0 - t)); });
        out.a = s > 0.0 ? 1.0 : bottom.a;
        break;
    case kColourBurn:
        mixAll([](double t, double b) { return t <= 0.0 ? 0.0 : std::max(0.0, 1.0 - (1.0 - b) / t); });
        out.a = s > 0.0 ? 1.0 : bottom.a;
        break;
    case kSoftLight:
        mixAll([](double t, double b) { return b + (2.0 * t - 1.0) * b * (1.0 - b); });
        break;
    case kHardLight:
    case kHardLightAlt:
        mixAll(hardLight);
        break;
    case kOverlay:
    case kOverlayAlt:
        // Overlay is hard light with the roles exchanged, so the bottom decides which half
        // applies.
        mixAll([&](double t, double b) { return hardLight(b, t); });
        break;
    case kInverseNormal:
        mixAll([](double t, double b) { return 2.0 * b - t; });
        break;
    case kNormalDouble:
        // The strength may now reach 2, which carries the mix beyond the top colour just as the
        // integer rule does; the clamp at the end cuts off the excess.
        s *= 2.0;
        mixAll([](double t, double) { return t; });
        break;
    case kDifference:
        mixAll([](double t, double b) { return std::fabs(b - t); });
        break;
    case kInverseDifference:
        mixAll([](double t, double b) { return 1.0 - std::fabs(b - t); });
        break;
    case kDifferenceOfInverse:
        mixAll([](double t, double b) { return std::fabs(b - (1.0 - t)); });
        break;
    case kInverseDifferenceOfInverse:
        mixAll([](double t, double b) { return 1.0 - std::fabs(b - (1.0 - t)); });
        break;
    case kHue:
        if (s > 0.0 && tMax > tMin) {
            double target[3];
            FromHueChromaValue(HueOf(top.c), bMax - bMin, bMax, target);
            // The target is a complete colour worked out beforehand, so the lambda ignores its
            // arguments and hands out the next channel on each call. The counter starts at 0 in
            // the copy passed to mixAll.
            mixAll([&, i = 0](double, double) mutable { return target[i++]; });
            out.a = 1.0;
        }
        break;
    case kSaturation:
        if (s > 0.0 && bMax > bMin) {
            double target[3];
            FromHueChromaValue(HueOf(bottom.c), tMax - tMin, bMax, target);
            mixAll([&, i = 0](double, double) mutable { return target[i++]; });
            out.a = 1.0;
        }
        break;
    case kValue:
        if (s > 0.0) {
            mixAll([&](double, double b) { return b + tMax - bMax; });
            out.a = 1.0;
        }
        break;
    case kColour:
        if (s > 0.0) {
            double topLab[3], bottomLab[3], target[3];
            SrgbToLab(top.c, topLab);
            SrgbToLab(bottom.c, bottomLab);
            // Lightness comes from the bottom, the two colour axes from the top. The mix with the
            // bottom afterwards is done on the sRGB channels, not in Lab.
            double lab[3] = { bottomLab[0], topLab[1], topLab[2] };
            LabToSrgb(lab, target);
            mixAll([&, i = 0](double, double) mutable { return target[i++]; });
            // Unlike the hue, saturation and value modes, only a fully opaque top makes the result
            // opaque; a partial one keeps the bottom's alpha.
            out.a = s >= 1.0 ? 1.0 : bottom.a;
        }
        break;
    }
    // Clamping comes after the mix, not on the target, to match the integer rules for the doubled
    // modes. Clamping earlier would change results at partial strength.
    for (double& c : out.c)
        c = Clamp01(c);
    return out;
}

// ---------------------------------------------------------------------------------------------------
// The sweep: all 256 x 256 (top byte, bottom byte) pairs at a few top alphas.

constexpr int kTopAlphas[] = { 0, 1, 127, 128, 254, 255 };
// Sweep cycles through these by (t * 7 + b) % 6, so neighbouring values of b meet different bottom
// alphas without multiplying the sweep by six. A given (t, b) pair therefore sees one bottom alpha
// only, the same at each top alpha.
constexpr int kBottomAlphas[] = { 255, 0, 1, 40, 128, 254 };

// Per-channel modes see the pair (t, b) in red and two other pairs in green and blue; the modes that
// look at all three channels get colours from a palette of greys, primaries and mixtures.
uint32_t PaletteColour(int i)
{
    // The alpha is left at 0 for SweepPair to fill in. Multiples of 16 give sixteen greys, needed
    // for the cases where a span is 0.
    if (i % 16 == 0)
        return Pack(0, static_cast<uint32_t>(i), static_cast<uint32_t>(i), static_cast<uint32_t>(i));
    // Bits 7, 6 and 5 switch red, green and blue fully on or off: 0x81 is red, 0x01 black, 0xE1
    // white. Bit 4 is not looked at, so each of the eight corners appears twice.
    if (i % 16 == 1)
        return Pack(0, i & 0x80 ? 255u : 0u, i & 0x40 ? 255u : 0u, i & 0x20 ? 255u : 0u);
    // The multipliers are odd, so green and blue also change with each step of i, without
    // following red.
    return Pack(0, static_cast<uint32_t>(i), static_cast<uint32_t>((i * 73 + 41) & 255),
        static_cast<uint32_t>((i * 151 + 97) & 255));
}

// In the per-channel layout only red covers all 65536 pairs. Green sees (255 - t, t) and blue (b,
// 255 - b), pairs that always add up to 255.
void SweepPair(uint32_t mode, int t, int b, int ta, int ba, uint32_t* top, uint32_t* bottom)
{
    if (IsSpanMode(mode) || mode == kColour) {
        *top = PaletteColour(t) | (static_cast<uint32_t>(ta) << 24);
        *bottom = PaletteColour(b) | (static_cast<uint32_t>(ba) << 24);
    } else {
        *top = Pack(static_cast<uint32_t>(ta), static_cast<uint32_t>(t), static_cast<uint32_t>(255 - t),
            static_cast<uint32_t>(b));
        *bottom = Pack(static_cast<uint32_t>(ba), static_cast<uint32_t>(b), static_cast<uint32_t>(t),
            static_cast<uint32_t>(255 - b));
    }
}

// The largest error each mode may show against Ideal over the sweep, in steps of 1/255 of a channel
// (premultiplied by the result's alpha for the compositing modes 0 to 2). Most of it is the integer
// arithmetic itself: strength and products in steps of 1/256 or 1/128 where the ideal scale is 1/255,
// and floors where the ideal rounds, each worth up to one step. Where a mode's integer rule departs from
// the textbook definition on purpose, the note says how and the ideal follows the rule's meaning; those
// rules are kept exactly because paintings made with them must look the same.
struct Allowance {
    uint32_t mode;
    double colourError;
    double alphaError;
    const char* note;
};

// This table decides what is swept: a mode without a row is not tested by BlendModeSweep. Dissolve
// has none because its result depends on a random draw, not on the two words alone.
constexpr Allowance kAllowances[] = {
    { kNormal, 2.0, 1.0, "16-bit compositing" },
    { kBehind, 2.0, 1.0, "16-bit compositing" },
    { kAtop, 2.0, 1.5,
        "coverage is ta * (ba + 1) / 256, and the result is composited over, so the alpha grows "
        "(Porter-Duff atop would keep the bottom's alpha: up to 64 steps more at ba = 128)" },
    { kReplace, 0.0, 0.0, "exact" },
    { kMultiply, 2.0, 0.0, "product / 256: white over 255 gives 254" },
    { kMultiplyDouble, 3.0, 0.0,
        "half strength ta >> 1 in 1/128 steps; the doubled product is mixed before it is clamped, so a "
        "half-strength top can reach white" },
    { kScreen, 2.0, 0.0, "255 - product / 256: black over 0 gives 1" },
    { kScreenDouble, 3.0, 0.0,
        "no full-strength case (at most 127/128 of the effect: white over black gives 254); the target is "
        "mixed before it is clamped at 0" },
    { kLighten, 1.5, 0.0, "strength in 1/256 steps" },
    { kDarken, 1.5, 0.0, "strength in 1/256 steps" },
    { kColourDodge, 2.0, 0.0,
        "256 b / (255 - t); t = 255 gives 255 even over black (the textbook rule keeps black); the "
        "result is opaque for any ta > 0" },
    { kColourBurn, 1.5, 0.0,
        "256 (255 - b) / t; t = 0 gives 0 even over white (the textbook rule keeps white); the result is "
        "opaque for any ta > 0" },
    { kSoftLight, 2.0, 0.0,
        "the quadratic soft light b + (2t - 1) b (1 - b) for both halves; a transparent top still moves "
        "a channel by one step" },
    { kHardLight, 3.0, 0.0, "1/128 steps" },
    { kOverlay, 2.5, 0.0, "1/128 steps" },
    { kHardLightAlt, 2.0, 0.0, "1/128 steps" },
    { kInverseNormal, 2.0, 0.0, "half strength ta >> 1 in 1/128 steps" },
    { kNormalDouble, 1.5, 0.0, "1/256 steps" },
    { kOverlayAlt, 2.0, 0.0, "1/128 steps" },
    { kDifference, 1.5, 0.0, "strength in 1/256 steps" },
    { kInverseDifference, 1.5, 0.0, "strength in 1/256 steps" },
    { kDifferenceOfInverse, 1.5, 0.0, "strength in 1/256 steps" },
    { kInverseDifferenceOfInverse, 1.5, 0.0, "strength in 1/256 steps" },
    { kHue, 1.5, 0.0, "integer quotients; opaque for any ta > 0" },
    { kSaturation, 1.5, 0.0,
        "takes the top's spread Tmax - Tmin, not its saturation; channels below 0 clamp; opaque for any "
        "ta > 0" },
    { kValue, 1.5, 0.0, "shift floor(d * ta / 256); opaque for any ta > 0" },
    { kColour, 1.5, 0.0, "single-precision Lab with rounded matrix constants" },
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Allowance. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Allowance& allowance, std::ostream* os)
{
    *os << "mode " << allowance.mode;
}

// An empty string means that the check passed or does not apply to the mode. The errors are the
// largest seen, in steps of 1/255.
struct SweepResult {
    double worstColour = 0.0;
    double worstAlpha = 0.0;
    std::string firstRuleMismatch;
    std::string firstIdentityFailure;
};

std::string Hex(uint32_t v)
{
    // Room for the prefix, eight digits and the terminator, 11 characters in all.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Makes 6 * 65536 = 393216 calls for one mode and collects the findings without asserting, so that
// a broken mode gives a few readable failures instead of thousands.
SweepResult Sweep(uint32_t mode)
{
    SweepResult result;
    BlendProc proc = GetBlendProc(mode);
    int ruleChecks = IsChannelMode(mode) || IsSpanMode(mode);
    // Transparent tops leave the bottom exactly, except in the modes whose rule says otherwise.
    bool transparentKeepsBottom = mode != kBehind && mode != kReplace && mode != kSoftLight;
    // The compositing modes change the alpha, and the colour of a nearly transparent result shows
    // little: their colour is compared premultiplied.
    bool compositing = mode == kNormal || mode == kBehind || mode == kAtop;
    for (int ta : kTopAlphas) {
        for (int t = 0; t < 256; ++t) {
            for (int b = 0; b < 256; ++b) {
                int ba = kBottomAlphas[(t * 7 + b) % std::size(kBottomAlphas)];
                uint32_t top, bottom, out = 0;
                SweepPair(mode, t, b, ta, ba, &top, &bottom);
                proc(&out, &top, &bottom);

                // Only the first mismatch is kept, and the rule is not worked out again after it.
                // The error measurements below still cover the whole sweep.
                if (ruleChecks && result.firstRuleMismatch.empty()) {
                    int64_t expected
                        = IsChannelMode(mode) ? RuleWord(mode, top, bottom) : RuleSpanMode(mode, top, bottom);
                    // The output widens to 64 bits for this comparison, so an expected -1 differs
                    // from any word, 0xFFFFFFFF included.
                    if (expected != out)
                        result.firstRuleMismatch = "top " + Hex(top) + " bottom " + Hex(bottom) + " gave " + Hex(out)
                            + (expected < 0 ? " (rule leaves 0..255)"
                                            : " instead of " + Hex(static_cast<uint32_t>(expected)));
                }
                if (ta == 0 && transparentKeepsBottom && out != bottom && result.firstIdentityFailure.empty())
                    result.firstIdentityFailure = "top " + Hex(top) + " bottom " + Hex(bottom) + " gave " + Hex(out);

                Colour ideal = Ideal(mode, top, bottom);
                double outAlpha = AlphaOf(out) / 255.0;
                result.worstAlpha = std::max(result.worstAlpha, std::fabs(outAlpha - ideal.a) * 255.0);
                for (int i = 0; i < 3; ++i) {
                    // Weighting both colours by their alphas keeps a nearly transparent result
                    // from counting as a large error: at alpha 1 a channel wrong by 100 adds only
                    // about 0.4 of a step.
                    double error = compositing ? ChannelOf(out, i) / 255.0 * outAlpha - ideal.c[i] * ideal.a
                                               : ChannelOf(out, i) / 255.0 - ideal.c[i];
                    result.worstColour = std::max(result.worstColour, std::fabs(error) * 255.0);
                }
            }
        }
    }
    return result;
}

} // namespace

TEST(BlendModes, TableHoldsTheProceduresInModeOrder)
{
    const BlendProc expected[] = { BlendNormal, BlendBehind, BlendAtop, BlendReplace, BlendDissolve, BlendMultiply,
        BlendMultiplyDouble, BlendScreen, BlendScreenDouble, BlendLighten, BlendDarken, BlendColourDodge,
        BlendColourBurn, BlendSoftLight, BlendHardLight, BlendOverlay, BlendHardLightAlt, BlendInverseNormal,
        BlendNormalDouble, BlendOverlayAlt, BlendDifference, BlendInverseDifference, BlendDifferenceOfInverse,
        BlendInverseDifferenceOfInverse, BlendHue, BlendSaturation, BlendValue, BlendColour };
    // Ties the list to the library's mode count, so adding a mode stops the build until its
    // procedure is listed here.
    static_assert(std::size(expected) == kBlendModeCount);
    for (uint32_t mode = 0; mode < kBlendModeCount; ++mode)
        EXPECT_EQ(GetBlendProc(mode), expected[mode]) << "mode " << mode;
    // 28 is the first number past the end. The last two would be negative if the bound were tested
    // on a signed value, and would then pass an upper limit.
    for (uint32_t mode : { 28u, 1000u, static_cast<uint32_t>(-1), 0x80000000u })
        EXPECT_EQ(GetBlendProc(mode), nullptr) << "mode " << mode;
}

// Every mode but Dissolve over the full sweep: bit-exact against the integer rules where the mode has
// one of its own, within its allowance of the ideal, and a transparent top leaves the bottom. One test
// per mode, so that they run side by side.
class BlendModeSweep : public testing::TestWithParam<Allowance> { };

TEST_P(BlendModeSweep, MatchesRuleAndIdeal)
{
    // The checks below are all EXPECT, so one run reports a rule mismatch and the error sizes
    // together, with the note as context.
    const Allowance& allowance = GetParam();
    SCOPED_TRACE(allowance.note);
    SweepResult result = Sweep(allowance.mode);
    EXPECT_EQ(result.firstRuleMismatch, "");
    EXPECT_EQ(result.firstIdentityFailure, "");
    EXPECT_LE(result.worstColour, allowance.colourError);
    EXPECT_LE(result.worstAlpha, allowance.alphaError);
    // Stores the measured errors in the test report even when the test passes, which shows how
    // close a mode is to its limit.
    RecordProperty("worst_colour_error", std::to_string(result.worstColour));
    RecordProperty("worst_alpha_error", std::to_string(result.worstAlpha));
}

// The suffix becomes part of the test name, so it must be unique and alphanumeric; the mode number
// ensures this as long as no mode has two rows.
INSTANTIATE_TEST_SUITE_P(AllModes, BlendModeSweep, testing::ValuesIn(kAllowances),
    [](const testing::TestParamInfo<Allowance>& info) { return "Mode" + std::to_string(info.param.mode); });

TEST(BlendModes, WorkedExamples)
{
    struct Case {
        uint32_t mode;
        uint32_t top;
        uint32_t bottom;
        uint32_t expected;
        const char* what;
    };
    const Case cases[] = {
        { kNormal, 0x800000FF, 0x00000000, 0x800000FF, "half-covered blue over nothing" },
        { kNormal, 0xFF123456, 0x80ABCDEF, 0xFF123456, "an opaque top replaces the word" },
        { kNormal, 0x00123456, 0x80ABCDEF, 0x80ABCDEF, "a transparent top changes nothing" },
        { kNormal, 0x80FFFFFF, 0xFF000000, 0xFF808080, "half white over opaque black stays opaque" },
        { kBehind, 0x80FF0000, 0xFF00FF00, 0xFF00FF00, "an opaque bottom hides the top" },
        { kBehind, 0x80FF0000, 0x0000FF00, 0x80FF0000, "a transparent bottom shows the top" },
        { kAtop, 0xFFFF0000, 0x00123456, 0x00123456, "nothing lands on a transparent bottom" },
        { kAtop, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, "an opaque top over an opaque bottom" },
        { kAtop, 0x80FF0000, 0xFF000000, 0xFF800000, "half coverage over opaque black stays opaque" },
        { kReplace, 0x12345678, 0xFFFFFFFF, 0x12345678, "the top word as it is" },
        { kMultiply, 0xFFFFFFFF, 0x80FF6400, 0x80FE6300, "white multiplies by 255/256" },
        { kMultiplyDouble, 0xFFFFFFFF, 0xFFC8C8C8, 0xFFFFFFFF, "398 clamps to 255" },
        { kScreen, 0xFF000000, 0xFF000000, 0xFF010101, "black screens 0 to 1" },
        { kScreenDouble, 0xFFFFFFFF, 0xFF000000, 0xFFFEFEFE, "no full-strength case" },
        { kLighten, 0x80FF0000, 0x40008000, 0x407F8000, "half strength toward the larger channel" },
        { kColourDodge, 0xFFFF0000, 0x00000000, 0xFFFF0000, "t = 255 over black, made opaque" },
        { kColourDodge, 0xFF808080, 0xFF404040, 0xFF818181, "256 * 64 / 127 = 129 at full strength" },
        { kColourBurn, 0xFF00FFFF, 0x00FFFFFF, 0xFF00FFFF, "t = 0 over white, made opaque" },
        { kSoftLight, 0x00FF8182, 0x407F7F7F, 0x40807F80, "a transparent top moves a channel one step above 129" },
        { kSoftLight, 0xFF00FF80, 0xFF808080, 0xFF40C080, "full strength, dark, light and middle tops" },
        { kHardLight, 0xFF7F8000, 0xFF808080, 0xFF808001, "t = 127 and 128 both keep 128; t = 0 gives (b * 1) >> 7" },
        { kOverlay, 0xFFFF0080, 0xFF7F8080, 0xFFFD0281, "b = 127 and 128 on either side of the switch" },
        { kInverseNormal, 0xFFFF0000, 0xFF808080, 0xFF02FFFF, "pushed away from the top at 127/128, clamped" },
        { kNormalDouble, 0x80FF0000, 0xFF008040, 0xFFFF0000, "half strength doubled reaches the top" },
        { kDifference, 0xFFFF8000, 0xFF0080FF, 0xFFFF00FF, "|b - t|" },
        { kInverseDifferenceOfInverse, 0xFFFF8000, 0xFF0080FF, 0xFFFFFEFF, "255 - |b - (255 - t)|" },
        { kHue, 0xFFFF0000, 0xFF204060, 0xFF602020, "red hue with the bottom's value and spread" },
        { kHue, 0xFF808080, 0x10204060, 0x10204060, "a grey top leaves the bottom" },
        { kSaturation, 0xFF00FF80, 0xFF406080, 0xFF000180, "the top's full spread clamps at 0" },
        { kSaturation, 0xFFFF0000, 0x20777777, 0x20777777, "a grey bottom stays" },
        { kValue, 0xFF804020, 0xFF102030, 0xFF607080, "shifted by Tmax - Bmax = 80" },
        { kValue, 0x80804020, 0x00102030, 0xFF384858, "half strength: 80 * 128 / 256, made opaque" },
        { kValue, 0x80101010, 0x20FF0000, 0xFF870000, "a negative shift rounds toward minus infinity" },
        { kColour, 0xFF808080, 0xFF808080, 0xFF808080, "grey on grey stays" },
        { kColour, 0x00FF0000, 0x40123456, 0x40123456, "a transparent top leaves the bottom" },
    };
    // Both sides are compared as hex text so that a failure shows the channels directly.
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Blend(c.mode, c.top, c.bottom)), Hex(c.expected)) << "mode " << c.mode << ": " << c.what;
}

TEST(BlendModes, ColourKeepsBottomLightnessAndTakesTopColour)
{
    // Pure red over middle grey. Lab conversion is checked only by direction here, with a margin
    // of 64 steps between red and the other channels; the size of the error is left to the sweep.
    uint32_t opaque = Blend(kColour, 0xFFFF0000, 0xFF808080);
    EXPECT_EQ(AlphaOf(opaque), 255);
    EXPECT_GT(ChannelOf(opaque, 0), ChannelOf(opaque, 1) + 0x40);
    EXPECT_GT(ChannelOf(opaque, 0), ChannelOf(opaque, 2) + 0x40);

    // About half strength must land red between the bottom's 0x80 and the opaque result, and the
    // bottom's alpha of 0x28 = 40 must survive.
    uint32_t partial = Blend(kColour, 0x80FF0000, 0x28808080);
    EXPECT_EQ(AlphaOf(partial), 40);
    EXPECT_GT(ChannelOf(partial, 0), 0x80);
    EXPECT_LT(ChannelOf(partial, 0), ChannelOf(opaque, 0));
}

TEST(BlendModes, ProceduresWriteOnlyTheirOutput)
{
    for (uint32_t mode = 0; mode < kBlendModeCount; ++mode) {
        const uint32_t top = 0x80C04020, bottom = 0xC0205080;
        uint32_t inputs[2] = { top, bottom };
        // The output sits between two guard words, so a procedure that writes more than one pixel,
        // before or after its target, changes one of them.
        uint32_t out[3] = { 0x11111111, 0x22222222, 0x33333333 };
        GetBlendProc(mode)(&out[1], &inputs[0], &inputs[1]);
        EXPECT_EQ(inputs[0], top) << "mode " << mode;
        EXPECT_EQ(inputs[1], bottom) << "mode " << mode;
        EXPECT_EQ(out[0], 0x11111111u) << "mode " << mode;
        EXPECT_EQ(out[2], 0x33333333u) << "mode " << mode;
    }
}

TEST(BlendModes, DissolveStartsFromZeroAndReplaysAFixedSequence)
{
    // Uses the captured copy because other tests in the same process may already have drawn from
    // the generator.
    EXPECT_EQ(gDissolveStateAtStart.z, 0u);
    EXPECT_EQ(gDissolveStateAtStart.w, 0u);

    // Draws 68, 5, 120, 231, 51 from the start; with ta = 100 the first, second and fifth take the top.
    // Draws 4, 85, 155, 37, 110 from {12345, 67890}.
    struct Case {
        RandomState seed;
        std::array<bool, 5> takesTop;
    };
    const Case cases[] = {
        { { 0, 0 }, { true, true, false, false, true } },
        { { 12345, 67890 }, { true, true, false, true, false } },
    };
    // The top's alpha 0x64 is 100, so a draw of 68 takes the top and 120 does not. A pixel that
    // takes the top gets its colour but keeps the bottom's alpha, hence 0x80ABCDEF.
    const uint32_t top = 0x64ABCDEF, bottom = 0x80102030;
    for (const Case& c : cases) {
        SetDissolveState(c.seed);
        for (bool takesTop : c.takesTop)
            EXPECT_EQ(Hex(Blend(kDissolve, top, bottom)), Hex(takesTop ? 0x80ABCDEF : bottom));
    }
    // Checks the state left by the last case, so the seed here must repeat that case's seed and
    // the five steps its five calls. A procedure drawing twice, or skipping a draw, would fail
    // here.
    RandomState after = DissolveState();
    RandomState expected { 12345, 67890 };
    for (int i = 0; i < 5; ++i)
        expected.Next();
    EXPECT_EQ(after.z, expected.z);
    EXPECT_EQ(after.w, expected.w);
}

TEST(BlendModes, DissolveCoverageFollowsTheTopAlpha)
{
    // r <= ta takes the top, so a share of (ta + 1) / 256 of the pixels; a transparent top never
    // shows but still uses up one draw per call.
    const uint32_t bottom = 0xFF000000;
    for (int ta : { 0, 1, 64, 128, 254, 255 }) {
        // A fixed seed makes the count the same on each run, so the tolerance below cannot fail by
        // chance.
        SetDissolveState({ 0, 0 });
        uint32_t top = Pack(static_cast<uint32_t>(ta), 255, 255, 255);
        int shown = 0;
        constexpr int kCalls = 65536;
        for (int i = 0; i < kCalls; ++i) {
            uint32_t out = Blend(kDissolve, top, bottom);
            ASSERT_TRUE(out == bottom || out == 0xFFFFFFFFu) << Hex(out);
            shown += out != bottom;
        }
        // For ta = 64 the share is 65 / 256, about 0.254. At ta = 0 the formula would still give
        // 1/256, so the transparent case is set to 0 separately.
        double expectedShare = ta == 0 ? 0.0 : (ta + 1) / 256.0;
        EXPECT_NEAR(static_cast<double>(shown) / kCalls, expectedShare, 0.01) << "ta " << ta;
        // The tolerance alone would let an opaque top miss some 650 pixels, so full coverage is
        // required exactly.
        if (ta == 255) {
            EXPECT_EQ(shown, kCalls);
        }

        // Steps a second generator once per call and compares the states, which also shows that
        // the transparent top used up its draws.
        RandomState stepped { 0, 0 };
        for (int i = 0; i < kCalls; ++i)
            stepped.Next();
        EXPECT_EQ(DissolveState().z, stepped.z) << "ta " << ta;
        EXPECT_EQ(DissolveState().w, stepped.w) << "ta " << ta;
    }
}
