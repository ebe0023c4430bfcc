#include <imaging/BlendModes.h>

#include <tests/imaging/BlendModesReference.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

// The blend modes against their first, formula-by-formula forms (tests/imaging/BlendModesReference.h),
// bit for bit: every (top, bottom) channel pair at the alphas where the rules switch, random words, and
// a painting-like pair of pictures. Dissolve draws random numbers and is pinned by BlendModeTest.

namespace {

struct ModeCase {
    uint32_t mode;
    BlendProc reference;
};

const ModeCase kModes[] = {
    { 0, reference::BlendNormal },
    { 1, reference::BlendBehind },
    { 2, reference::BlendAtop },
    { 3, reference::BlendReplace },
    { 5, reference::BlendMultiply },
    { 6, reference::BlendMultiplyDouble },
    { 7, reference::BlendScreen },
    { 8, reference::BlendScreenDouble },
    { 9, reference::BlendLighten },
    { 10, reference::BlendDarken },
    { 11, reference::BlendColourDodge },
    { 12, reference::BlendColourBurn },
    { 13, reference::BlendSoftLight },
    { 14, reference::BlendHardLight },
    { 15, reference::BlendOverlay },
    { 16, reference::BlendHardLightAlt },
    { 17, reference::BlendInverseNormal },
    { 18, reference::BlendNormalDouble },
    { 19, reference::BlendOverlayAlt },
    { 20, reference::BlendDifference },
    { 21, reference::BlendInverseDifference },
    { 22, reference::BlendDifferenceOfInverse },
    { 23, reference::BlendInverseDifferenceOfInverse },
    { 24, reference::BlendHue },
    { 25, reference::BlendSaturation },
    { 26, reference::BlendValue },
    { 27, reference::BlendColour },
};

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Counts mismatches and keeps the first, so one failure line tells the whole story.
struct Mismatches {
    uint64_t count { 0 };
    uint32_t top { 0 };
    uint32_t bottom { 0 };
    uint32_t expected { 0 };
    uint32_t actual { 0 };

    void Check(BlendProc fast, BlendProc slow, uint32_t top, uint32_t bottom)
    {
        uint32_t expected = 0, actual = 0;
        slow(&expected, &top, &bottom);
        fast(&actual, &top, &bottom);
        if (expected != actual && count++ == 0) {
            this->top = top;
            this->bottom = bottom;
            this->expected = expected;
            this->actual = actual;
        }
    }
};

void ExpectNone(const Mismatches& m, uint32_t mode, const char* inputs)
{
    EXPECT_EQ(m.count, 0u) << "mode " << mode << ", " << inputs << ": first top " << Hex(m.top) << " bottom "
                           << Hex(m.bottom) << " gave " << Hex(m.actual) << ", reference " << Hex(m.expected);
}

uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// The row forms to compare: the baseline always, AVX2 where this processor runs it. GetBlendRowProcIn
// gives the baseline row for a mode without an AVX2 form, so forms beyond the first are only run on
// the modes where they differ (DifferentRow).
struct RowForm {
    const char* name;
    SimdForms forms;
};

std::vector<RowForm> RowFormsHere()
{
    std::vector<RowForm> forms { { "baseline", SimdForms::Baseline } };
    if (ProcessorRunsAVX2())
        forms.push_back({ "AVX2", SimdForms::AVX2 });
    return forms;
}

bool DifferentRow(uint32_t mode, SimdForms forms)
{
    return forms == SimdForms::Baseline
        || GetBlendRowProcIn(mode, forms) != GetBlendRowProcIn(mode, SimdForms::Baseline);
}

} // namespace

TEST(BlendEquivalence, EveryChannelPairAtTheSwitchingAlphasMatchesTheReference)
{
    // Red runs over every (t, b) pair; green and blue over other pairs of the same sweep, so hue-based
    // modes see varied spans. Alphas: transparent, the smallest, both sides of half, nearly and fully
    // opaque.
    const uint32_t topAlphas[] = { 0, 1, 127, 128, 254, 255 };
    const uint32_t bottomAlphas[] = { 0, 1, 128, 255 };
    for (const ModeCase& c : kModes) {
        BlendProc fast = GetBlendProc(c.mode);
        Mismatches m;
        for (uint32_t ta : topAlphas) {
            for (uint32_t ba : bottomAlphas) {
                for (uint32_t t = 0; t < 256; ++t) {
                    for (uint32_t b = 0; b < 256; ++b) {
                        uint32_t top = (ta << 24) | (t << 16) | (((t * 7) & 255) << 8) | (255 - t);
                        uint32_t bottom = (ba << 24) | (b << 16) | (((b * 13 + 5) & 255) << 8) | (b ^ 0x5Au);
                        m.Check(fast, c.reference, top, bottom);
                    }
                }
            }
        }
        ExpectNone(m, c.mode, "channel sweep");
    }
}

TEST(BlendEquivalence, RandomWordsAndAPaintingLikePairMatchTheReference)
{
    for (const ModeCase& c : kModes) {
        BlendProc fast = GetBlendProc(c.mode);
        Mismatches random;
        uint32_t state = 99 + c.mode;
        for (int i = 0; i < 400000; ++i) {
            uint32_t top = Next(state), bottom = Next(state);
            // A quarter each with an opaque or a transparent top or an opaque bottom: the fast paths.
            switch (i & 7) {
            case 0:
                top |= 0xFF000000u;
                break;
            case 1:
                top &= 0x00FFFFFFu;
                break;
            case 2:
                bottom |= 0xFF000000u;
                break;
            default:
                break;
            }
            random.Check(fast, c.reference, top, bottom);
        }
        ExpectNone(random, c.mode, "random words");

        // Soft-edged strokes of flat colour over a smooth gradient with a translucent band.
        Mismatches painting;
        for (uint32_t y = 0; y < 96; ++y) {
            for (uint32_t x = 0; x < 256; ++x) {
                uint32_t bottom
                    = ((y < 80 ? 255u : 255u - (y - 80) * 15u) << 24) | (x << 16) | ((y * 2) << 8) | (255 - x);
                uint32_t d = (x % 40) < 20 ? (x % 40) : 40 - (x % 40);
                uint32_t alpha = std::min(255u, d * 40u);
                uint32_t top = (alpha << 24) | ((y * 37u) & 0x00FFFFFFu) * 0x010101u % 0x01000000u;
                painting.Check(fast, c.reference, top, bottom);
            }
        }
        ExpectNone(painting, c.mode, "painting-like pair");
    }
}

namespace {

// The sRGB encoding of a linear channel with its power, then the byte, as Colour first computed them.
uint32_t EncodeWithPow(float c)
{
    constexpr float kInverseGamma = static_cast<float>(1.0 / 2.4);
    float encoded;
    if (c > 0.0031308f) {
        double curve = std::pow(static_cast<double>(c), static_cast<double>(kInverseGamma));
        encoded = static_cast<float>(static_cast<double>(1.055f) * curve - static_cast<double>(0.055f));
    } else {
        encoded = 12.92f * c;
    }
    if (std::isnan(encoded))
        encoded = 1.0f;
    encoded = std::clamp(encoded, 0.0f, 1.0f);
    float scaled = encoded * 255.0f + 0.5f;
    if (!(scaled >= 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

} // namespace

TEST(BlendEquivalence, ColourEncodingWithoutThePowerMatchesItForEveryFloat)
{
    // Every float from 0.001 to 1.01, where every byte from 3 to 255 begins; every 64th float from 0 to
    // 2.0 (below 0.001 the encoding is a single multiplication, which keeps order, and from 1.0 on it
    // is 255); every 4096th float up to infinity, every 4096th negative float, and the specials.
    uint64_t mismatches = 0;
    uint32_t first = 0;
    auto check = [&](uint32_t bits) {
        float c = std::bit_cast<float>(bits);
        if (ColourEncodedByte(c) != EncodeWithPow(c) && mismatches++ == 0)
            first = bits;
    };
    for (uint32_t bits = std::bit_cast<uint32_t>(0.001f); bits <= std::bit_cast<uint32_t>(1.01f); ++bits)
        check(bits);
    for (uint32_t bits = 0; bits <= std::bit_cast<uint32_t>(2.0f); bits += 64)
        check(bits);
    for (uint64_t bits = std::bit_cast<uint32_t>(2.0f); bits <= 0x7F800000u; bits += 4096)
        check(static_cast<uint32_t>(bits));
    for (uint64_t bits = 0x80000000u; bits <= 0xFF800000u; bits += 4096)
        check(static_cast<uint32_t>(bits));
    check(0x7F800000u); // +inf
    check(0xFF800000u); // -inf
    check(0x7FC00000u); // NaN
    check(0xFFC00000u); // negative NaN
    EXPECT_EQ(mismatches, 0u) << "first at float bits " << Hex(first);
}

TEST(BlendEquivalence, ColourLabFromTheDecodingTableMatchesRGBToLabForEveryColour)
{
    uint64_t mismatches = 0;
    uint32_t first = 0;
    constexpr float kByteToUnit = 1.0f / 255.0f;
    for (uint32_t colour = 0; colour < 0x01000000u; ++colour) {
        float l, a, b, expectedL, expectedA, expectedB;
        ColourLabOf(colour, &l, &a, &b);
        RGBToLab(static_cast<float>(colour >> 16) * kByteToUnit, static_cast<float>((colour >> 8) & 255) * kByteToUnit,
            static_cast<float>(colour & 255) * kByteToUnit, &expectedL, &expectedA, &expectedB);
        bool same = std::bit_cast<uint32_t>(l) == std::bit_cast<uint32_t>(expectedL)
            && std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(expectedA)
            && std::bit_cast<uint32_t>(b) == std::bit_cast<uint32_t>(expectedB);
        if (!same && mismatches++ == 0)
            first = colour;
    }
    EXPECT_EQ(mismatches, 0u) << "first at colour " << Hex(first);
}

TEST(BlendEquivalence, RowProceduresGiveThePixelProceduresResultsAlsoInPlace)
{
    // Groups of four that the rows may copy whole or work out without the pixel procedure (transparent
    // tops; opaque tops; opaque tops over opaque bottoms; any top over opaque or transparent bottoms;
    // equal colours), groups mixing those pixel by pixel, and random ones, with random colour bits throughout; an odd
    // count leaves a tail.
    constexpr int32_t kCount = 200001;
    std::vector<uint32_t> top(kCount), bottom(kCount);
    uint32_t state = 4242;
    for (int32_t i = 0; i < kCount; ++i) {
        top[i] = Next(state);
        bottom[i] = Next(state);
        const uint32_t kind = (i / 4) % 9 == 8 ? Next(state) % 8 : (i / 4) % 9;
        switch (kind) {
        case 6:
            bottom[i] = (top[i] & 0x00FFFFFFu) | (bottom[i] & 0xFF000000u); // equal colours
            break;
        case 3:
            bottom[i] |= 0xFF000000u;
            break;
        case 4:
            bottom[i] &= 0x00FFFFFFu;
            break;
        case 5:
            top[i] = (top[i] & 0x00FFFFFFu) | (Next(state) % 2 ? 0xFF000000u : 0u);
            bottom[i] = (bottom[i] & 0x00FFFFFFu) | (Next(state) % 2 ? 0xFF000000u : 0u);
            break;
        case 0:
            top[i] &= 0x00FFFFFFu;
            break;
        case 1:
            top[i] |= 0xFF000000u;
            break;
        case 2:
            top[i] |= 0xFF000000u;
            bottom[i] |= 0xFF000000u;
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(GetBlendRowProc(kBlendModeCount), nullptr);
    for (const RowForm& form : RowFormsHere()) {
        EXPECT_EQ(GetBlendRowProcIn(kBlendModeCount, form.forms), nullptr);
        for (uint32_t mode = 0; mode < kBlendModeCount; ++mode) {
            if (!DifferentRow(mode, form.forms))
                continue;
            SCOPED_TRACE(form.name);
            BlendProc pixel = GetBlendProc(mode);
            BlendRowProc row = GetBlendRowProcIn(mode, form.forms);
            ASSERT_NE(row, nullptr);
            // Dissolve draws once per pixel in order: both runs start from the same state.
            std::vector<uint32_t> expected(kCount);
            SetDissolveState({ 1, 2 });
            for (int32_t i = 0; i < kCount; ++i)
                pixel(&expected[i], &top[i], &bottom[i]);
            std::vector<uint32_t> out(kCount, 0xDEADBEEF), onBottom = bottom, onTop = top;
            SetDissolveState({ 1, 2 });
            row(out.data(), top.data(), bottom.data(), kCount);
            SetDissolveState({ 1, 2 });
            row(onBottom.data(), top.data(), onBottom.data(), kCount);
            SetDissolveState({ 1, 2 });
            row(onTop.data(), onTop.data(), bottom.data(), kCount);
            EXPECT_EQ(out, expected) << "mode " << mode;
            EXPECT_EQ(onBottom, expected) << "mode " << mode << " in place over the bottom";
            EXPECT_EQ(onTop, expected) << "mode " << mode << " in place over the top";
        }
    }
    SetDissolveState({ 0, 0 });
}

namespace {

// A row's output against the pixel procedure's, the first three differences named.
void ExpectRowsEqual(const char* form, uint32_t mode, const std::vector<uint32_t>& top,
    const std::vector<uint32_t>& bottom, const std::vector<uint32_t>& out, const std::vector<uint32_t>& expected)
{
    size_t mismatches = 0;
    for (size_t i = 0; i < top.size(); ++i) {
        if (out[i] != expected[i] && mismatches++ < 3)
            ADD_FAILURE() << form << " mode " << mode << ": " << Hex(top[i]) << " over " << Hex(bottom[i]) << " gave "
                          << Hex(out[i]) << ", expected " << Hex(expected[i]);
    }
    EXPECT_EQ(mismatches, 0u) << form << " mode " << mode;
}

} // namespace

// The modes whose rows work out groups of pixels in closed forms, at every pair of alphas: equal
// colours (which keep their colour), colours one step apart, and far apart; every alpha pair lies
// in groups of four, so every case meets every other in a group.
TEST(BlendEquivalence, OverRowsMatchThePixelProceduresAtEveryPairOfAlphas)
{
    const uint32_t colourPairs[][2] = {
        { 0x000000u, 0x000000u },
        { 0xFFFFFFu, 0xFFFFFFu },
        { 0x80407Fu, 0x80407Fu },
        { 0x80407Fu, 0x81417Eu },
        { 0x0000FFu, 0xFFFF00u },
    };
    std::vector<uint32_t> top, bottom;
    for (const auto& colours : colourPairs) {
        for (uint32_t ta = 0; ta < 256; ++ta) {
            for (uint32_t ba = 0; ba < 256; ++ba) {
                top.push_back((ta << 24) | colours[0]);
                bottom.push_back((ba << 24) | colours[1]);
            }
        }
    }
    const int32_t count = static_cast<int32_t>(top.size());
    for (uint32_t mode : { 0u, 1u, 2u }) {
        BlendProc pixel = GetBlendProc(mode);
        std::vector<uint32_t> expected(top.size());
        for (size_t i = 0; i < top.size(); ++i)
            pixel(&expected[i], &top[i], &bottom[i]);
        for (const RowForm& form : RowFormsHere()) {
            std::vector<uint32_t> out(top.size());
            GetBlendRowProcIn(mode, form.forms)(out.data(), top.data(), bottom.data(), count);
            ExpectRowsEqual(form.name, mode, top, bottom, out, expected);
        }
    }
}

// The rows that mix or move colour channels in 16-bit lanes (Normal, Behind and Atop over opaque
// bottoms; Inverse normal and Normal double over any) give the pixel procedures' bits for every
// (top, bottom) channel pair at every top alpha. Three of every four bottoms are opaque, the fourth
// has an alpha of its own, so groups of four also take the mixed paths.
TEST(BlendEquivalence, LaneRowsMatchThePixelProceduresOnEveryChannelPairAtEveryAlpha)
{
    std::vector<uint32_t> top, bottom;
    for (uint32_t ta = 0; ta < 256; ++ta) {
        for (uint32_t first = 0; first < 65536; first += 3) {
            uint32_t t = ta << 24, b = 0;
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t pair = (first + c) & 0xFFFFu;
                t |= (pair >> 8) << (8 * c);
                b |= (pair & 255) << (8 * c);
            }
            const uint32_t ba = top.size() % 4 == 3 ? (first * 7 + ta) & 255 : 255;
            top.push_back(t);
            bottom.push_back(b | (ba << 24));
        }
    }
    const int32_t count = static_cast<int32_t>(top.size());
    for (uint32_t mode : { 0u, 1u, 2u, 17u, 18u }) {
        BlendProc pixel = GetBlendProc(mode);
        std::vector<uint32_t> expected(top.size());
        for (size_t i = 0; i < top.size(); ++i)
            pixel(&expected[i], &top[i], &bottom[i]);
        for (const RowForm& form : RowFormsHere()) {
            if (!DifferentRow(mode, form.forms))
                continue;
            std::vector<uint32_t> out = bottom;
            GetBlendRowProcIn(mode, form.forms)(out.data(), top.data(), out.data(), count);
            ExpectRowsEqual(form.name, mode, top, bottom, out, expected);
        }
    }
}

// Says in the test log when this processor cannot run the AVX2 rows, whose comparisons the tests above
// then leave out.
TEST(BlendEquivalence, AVX2RowsRunOnThisProcessor)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "this processor does not run AVX2: only the baseline rows were compared";
    EXPECT_NE(GetBlendRowProcIn(0, SimdForms::AVX2), GetBlendRowProcIn(0, SimdForms::Baseline));
}
