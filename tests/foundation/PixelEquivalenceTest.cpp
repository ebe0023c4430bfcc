#include <foundation/CPixel.h>

#include <tests/foundation/PixelReference.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

// The single-pixel operations against their first, branch-per-channel forms
// (tests/foundation/PixelReference.h), bit for bit: every input of the channel step, every lane of the
// four-channel step, and the pixel operations over exhaustive sweeps and random words.

namespace {

std::string Hex(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
    return text;
}

uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

} // namespace

TEST(PixelEquivalence, ChannelAndLaneStepsMatchTheReferenceForEveryInput)
{
    // Every d, s in 0..255 and every weight 0..256; the lanes carry (d, s), (s, d), (255 - d, s) and
    // (d, 255 - s), so each lane sees every pair next to varied neighbours.
    uint64_t channelMismatches = 0, laneMismatches = 0;
    for (uint32_t w = 0; w <= 256; ++w) {
        for (uint32_t d = 0; d < 256; ++d) {
            for (uint32_t s = 0; s < 256; ++s) {
                channelMismatches += CPixel::LerpChannel(d, s, w) != reference::RefPixel::LerpChannel(d, s, w);
                const uint32_t dw = d | (s << 8) | ((255 - d) << 16) | (d << 24);
                const uint32_t sw = s | (d << 8) | (s << 16) | ((255 - s) << 24);
                uint32_t expected = 0;
                for (uint32_t shift = 0; shift < 32; shift += 8)
                    expected |= reference::RefPixel::LerpChannel((dw >> shift) & 255, (sw >> shift) & 255, w) << shift;
                const uint32_t got = CPixel::Gather(CPixel::LerpLanes(CPixel::Spread(dw), CPixel::Spread(sw), w));
                laneMismatches += got != expected;
            }
        }
    }
    EXPECT_EQ(channelMismatches, 0u);
    EXPECT_EQ(laneMismatches, 0u);
    for (uint32_t p : { 0u, 0xFFFFFFFFu, 0x12345678u, 0x80FF0001u })
        EXPECT_EQ(CPixel::Gather(CPixel::Spread(p)), p) << Hex(p);
}

TEST(PixelEquivalence, PixelOperationsMatchTheReferenceOnRandomWordsAndEdgeAlphas)
{
    uint32_t state = 7;
    uint64_t mismatches = 0;
    uint64_t first = 0;
    auto note = [&](bool same, uint32_t a, uint32_t b) {
        if (!same && mismatches++ == 0)
            first = (static_cast<uint64_t>(a) << 32) | b;
    };
    const uint32_t alphas[] = { 0, 1, 127, 128, 254, 255 };
    for (int i = 0; i < 1000000; ++i) {
        uint32_t q[4] = { Next(state), Next(state), Next(state), Next(state) };
        // Some quads with equal alphas (the integer path of Bilinear), some with edge alphas.
        if (i & 1) {
            uint32_t a = alphas[(i >> 1) % 6] << 24;
            for (uint32_t& p : q)
                p = (p & 0x00FFFFFFu) | a;
        }
        uint32_t fx = Next(state) & 255, fy = Next(state) & 255;
        note(CPixel::Bilerp(q[0], q[1], q[2], q[3], fx, fy)
                == reference::RefPixel::Bilerp(q[0], q[1], q[2], q[3], fx, fy),
            q[0], q[1]);
        note(CPixel::Bilinear(q[0], q[1], q[2], q[3], fx, fy)
                == reference::RefPixel::Bilinear(q[0], q[1], q[2], q[3], fx, fy),
            q[0], q[1]);
        uint32_t a = i & 2 ? alphas[(i >> 2) % 6] : (Next(state) & 255);
        uint32_t d1 = q[0], d2 = q[0];
        CPixel::BlendOver(d1, a, q[1]);
        reference::RefPixel::BlendOver(d2, a, q[1]);
        note(d1 == d2, q[0], q[1]);
        d1 = d2 = q[2];
        CPixel::MixColour(d1, a, q[3]);
        reference::RefPixel::MixColour(d2, a, q[3]);
        note(d1 == d2, q[2], q[3]);
        uint32_t l1 = 0, l2 = 0;
        CPixel::Lerp(l1, q[0], q[3], a);
        reference::RefPixel::Lerp(l2, q[0], q[3], a);
        note(l1 == l2, q[0], q[3]);
    }
    EXPECT_EQ(mismatches, 0u) << "first inputs " << Hex(first);
}

// Bilinear taken as rows mixed once and then each fy: every fx and fy over quads of random words whose
// alphas are all equal (the lane path), all zero, mixed with a transparent corner, or all different.
TEST(PixelEquivalence, BilinearRowsGiveBilinearAtEveryFraction)
{
    uint32_t state = 11;
    uint64_t mismatches = 0;
    uint32_t firstBad[3] = { 0, 0, 0 };
    for (uint32_t i = 0; i < 48; ++i) {
        uint32_t q[4] = { Next(state), Next(state), Next(state), Next(state) };
        const uint32_t shape = i % 4;
        if (shape == 0) {
            for (uint32_t& p : q)
                p = (p & 0x00FFFFFFu) | ((i * 37u) % 256u << 24);
        } else if (shape == 1) {
            for (uint32_t& p : q)
                p &= 0x00FFFFFFu;
        } else if (shape == 2) {
            q[i % 3] &= 0x00FFFFFFu;
        }
        for (uint32_t fx = 0; fx < 256; ++fx) {
            const CPixel::BilinearRows rows = CPixel::BilinearAlong(q[0], q[1], q[2], q[3], fx);
            for (uint32_t fy = 0; fy < 256; ++fy) {
                if (rows.At(fy) == CPixel::Bilinear(q[0], q[1], q[2], q[3], fx, fy))
                    continue;
                if (mismatches++ == 0) {
                    firstBad[0] = i;
                    firstBad[1] = fx;
                    firstBad[2] = fy;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << "quad " << firstBad[0] << " fx " << firstBad[1] << " fy " << firstBad[2];
}
