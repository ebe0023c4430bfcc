#include <imaging/BilinearRows.h>

#include <foundation/CPixel.h>
#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The row steps of bilinear resampling: the portable, SSE2 and (where the processor runs it) AVX2 forms against the
// per-pixel definitions (CPixel::LerpChannel, CPixel::Bilinear), over every channel pair at every weight, and with
// tails and offsets that the wide loops leave to their scalar ends.

namespace {

uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// Every (d, s) pair of channel values, four to a pixel: pixel 2i holds the d values and pixel 2i + 1
// the s values of pairs 4i .. 4i + 3 (blue first).
std::vector<uint32_t> EveryChannelPair()
{
    std::vector<uint32_t> row;
    for (uint32_t first = 0; first < 65536; first += 4) {
        uint32_t left = 0, right = 0;
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t pair = first + c;
            left |= (pair >> 8) << (8 * c);
            right |= (pair & 255) << (8 * c);
        }
        row.push_back(left);
        row.push_back(right);
    }
    return row;
}

using HorizontalForm = void (*)(const uint32_t*, bilinear::Columns, size_t, size_t, uint16_t*, uint16_t*);
using VerticalForm = void (*)(uint8_t*, const uint16_t*, const uint16_t*, size_t, uint32_t);
using RowForm = void (*)(
    uint32_t*, const uint32_t*, const uint32_t*, bilinear::Columns, size_t, size_t, uint32_t, bilinear::RowSteps);
using AlphaFixForm = void (*)(uint32_t*, const uint32_t*, const uint32_t*, bilinear::Columns, const uint16_t*,
    const uint16_t*, size_t, size_t, uint32_t);

struct Forms {
    const char* name;
    HorizontalForm horizontal;
    VerticalForm vertical;
    RowForm row;
    AlphaFixForm alphaFix;
};

std::vector<Forms> AllForms()
{
    std::vector<Forms> forms { { "portable", bilinear::HorizontalPortable, bilinear::VerticalPortable,
        bilinear::RowPortable, bilinear::AlphaFixPortable } };
#if defined(PX_BILINEAR_SSE2)
    forms.push_back(
        { "SSE2", bilinear::HorizontalSSE2, bilinear::VerticalSSE2, bilinear::RowSSE2, bilinear::AlphaFixSSE2 });
#endif
#if defined(PX_BILINEAR_AVX2)
    if (ProcessorRunsAVX2())
        forms.push_back(
            { "AVX2", bilinear::HorizontalAVX2, bilinear::VerticalAVX2, bilinear::RowAVX2, bilinear::AlphaFixAVX2 });
#endif
    return forms;
}

} // namespace

// h = LerpChannel (left, right, fraction) on every channel pair at every fraction, and the pair alpha;
// each column has its own fraction (so a column given its neighbour's weight shows), the columns start
// at an odd offset and the end moves by 0..3, so both ends of the wide loop are used. Odd weights give
// the fractions already spread as well.
TEST(BilinearRows, HorizontalStepIsLerpChannelOnEveryPairAndWeight)
{
    const std::vector<uint32_t> row = EveryChannelPair();
    const size_t columns = row.size() / 2 + 1;
    std::vector<int32_t> index(columns);
    std::vector<uint32_t> fraction(columns);
    for (size_t x = 1; x < columns; ++x)
        index[x] = static_cast<int32_t>(2 * (x - 1));
    std::vector<uint16_t> lanes(4 * columns), rests(4 * columns);
    for (const Forms& form : AllForms()) {
        std::vector<uint16_t> h(4 * columns), pair(columns);
        for (uint32_t w = 0; w < 256; ++w) {
            for (size_t x = 0; x < columns; ++x)
                fraction[x] = (w + 7 * static_cast<uint32_t>(x)) & 255;
            const size_t end = columns - w % 4;
            bilinear::Columns described { index.data(), fraction.data() };
            if (w % 2) {
                bilinear::SpreadColumnWeights(fraction.data(), columns, lanes.data(), rests.data());
                described.lanes = lanes.data();
                described.rests = rests.data();
            }
            form.horizontal(row.data(), described, 1, end, h.data(), pair.data());
            int mismatches = 0;
            for (size_t x = 1; x < end; ++x) {
                const uint32_t left = row[2 * (x - 1)], right = row[2 * (x - 1) + 1];
                for (uint32_t c = 0; c < 4; ++c) {
                    const uint32_t d = (left >> (8 * c)) & 255, s = (right >> (8 * c)) & 255;
                    if (h[4 * x + c] != CPixel::LerpChannel(d, s, fraction[x]) && mismatches++ < 3)
                        ADD_FAILURE() << form.name << ": lerp " << d << " -> " << s << " by " << fraction[x] << " gave "
                                      << h[4 * x + c];
                }
                const uint32_t expectedPair = CPixel::A(left) == CPixel::A(right) ? CPixel::A(left) : 256;
                if (pair[x] != expectedPair && mismatches++ < 3)
                    ADD_FAILURE() << form.name << ": pair alpha at column " << x;
            }
            ASSERT_EQ(mismatches, 0) << form.name << " at weight " << w;
        }
        // Without a pair array only h is written.
        form.horizontal(row.data(), { index.data(), fraction.data() }, 1, 4, h.data(), nullptr);
    }
}

// out = LerpChannel (upper, lower, w) on every channel pair at every weight, over counts that leave a
// tail of 1 to 15 channels after the wide loop.
TEST(BilinearRows, VerticalStepIsLerpChannelOnEveryPairAndWeight)
{
    std::vector<uint16_t> upper(65536 + 15), lower(65536 + 15);
    for (uint32_t pair = 0; pair < upper.size(); ++pair) {
        upper[pair] = static_cast<uint16_t>((pair >> 8) & 255);
        lower[pair] = static_cast<uint16_t>(pair & 255);
    }
    for (const Forms& form : AllForms()) {
        std::vector<uint8_t> out(upper.size());
        for (uint32_t w = 0; w < 256; ++w) {
            const size_t count = upper.size() - w % 16;
            form.vertical(out.data(), upper.data(), lower.data(), count, w);
            int mismatches = 0;
            for (size_t i = 0; i < count; ++i) {
                if (out[i] != CPixel::LerpChannel(upper[i], lower[i], w) && mismatches++ < 3)
                    ADD_FAILURE() << form.name << ": lerp " << upper[i] << " -> " << lower[i] << " by " << w << " gave "
                                  << int { out[i] };
            }
            ASSERT_EQ(mismatches, 0) << form.name << " at weight " << w;
        }
    }
}

// The one-pass row is CPixel::Bilerp in every column, with the upper row's horizontal step worked out
// or read from a cache (filled with Horizontal's output), the lower row's step kept or not, the pair
// alphas stored or not, and the fractions given spread or not; what it stores is Horizontal's. Random
// pixels whose alphas often agree, a fraction per column, every fy, ends moved by 0..3.
TEST(BilinearRows, OnePassRowIsBilerpWithAndWithoutTheStoredSteps)
{
    constexpr size_t kColumns = 131;
    constexpr size_t kSourceWidth = 2 * kColumns + 2;
    uint32_t state = 5;
    std::vector<uint32_t> upper(kSourceWidth), lower(kSourceWidth);
    for (size_t x = 0; x < kSourceWidth; ++x) {
        upper[x] = Next(state) | (x % 3 == 0 ? 0xFF000000u : 0u);
        lower[x] = Next(state) & (x % 5 == 0 ? 0x00FFFFFFu : 0xFFFFFFFFu);
    }
    std::vector<int32_t> index(kColumns);
    std::vector<uint32_t> fraction(kColumns);
    for (size_t x = 0; x < kColumns; ++x) {
        index[x] = static_cast<int32_t>(2 * x + (Next(state) >> 31));
        fraction[x] = Next(state) >> 24;
    }
    const bilinear::Columns columns { index.data(), fraction.data() };
    std::vector<uint16_t> lanes(4 * kColumns), rests(4 * kColumns);
    bilinear::SpreadColumnWeights(fraction.data(), kColumns, lanes.data(), rests.data());
    const bilinear::Columns spread { index.data(), fraction.data(), lanes.data(), rests.data() };
    std::vector<uint16_t> hUpper(4 * kColumns), hLowerExpected(4 * kColumns);
    std::vector<uint16_t> pairUpperExpected(kColumns), pairLowerExpected(kColumns);
    bilinear::HorizontalPortable(upper.data(), columns, 0, kColumns, hUpper.data(), pairUpperExpected.data());
    bilinear::HorizontalPortable(lower.data(), columns, 0, kColumns, hLowerExpected.data(), pairLowerExpected.data());
    const uint32_t untouched = 0x5A5A5A5Au;
    const uint16_t unwritten = 0xBEEF;
    for (const Forms& form : AllForms()) {
        for (int options = 0; options < 16; ++options) {
            const bool cached = options & 1, keep = options & 2, pairs = options & 4, spreadGiven = options & 8;
            int mismatches = 0;
            auto expectStored = [&](const std::vector<uint16_t>& got, const std::vector<uint16_t>& expected,
                                    bool stored, size_t x, size_t lanes, const char* what) {
                for (size_t c = 0; c < lanes; ++c) {
                    const uint16_t want = stored ? expected[lanes * x + c] : unwritten;
                    if (got[lanes * x + c] != want && mismatches++ < 3)
                        ADD_FAILURE() << form.name << " options " << options << ": " << what << " at column " << x;
                }
            };
            for (uint32_t fy = 0; fy < 256; ++fy) {
                const size_t begin = 1, end = kColumns - fy % 4;
                std::vector<uint32_t> out(kColumns, untouched);
                std::vector<uint16_t> hLower(4 * kColumns, unwritten);
                std::vector<uint16_t> pairUpper(kColumns, unwritten), pairLower(kColumns, unwritten);
                form.row(out.data(), upper.data(), lower.data(), spreadGiven ? spread : columns, begin, end, fy,
                    { cached ? hUpper.data() : nullptr, keep ? hLower.data() : nullptr,
                        pairs ? pairUpper.data() : nullptr, pairs ? pairLower.data() : nullptr });
                for (size_t x = 0; x < kColumns; ++x) {
                    const size_t ix = static_cast<size_t>(index[x]);
                    const bool inside = x >= begin && x < end;
                    const uint32_t expected = inside
                        ? CPixel::Bilerp(upper[ix], upper[ix + 1], lower[ix], lower[ix + 1], fraction[x], fy)
                        : untouched;
                    if (out[x] != expected && mismatches++ < 3)
                        ADD_FAILURE() << form.name << " options " << options << " fy " << fy << " column " << x
                                      << std::hex << ": " << out[x] << " expected " << expected;
                    expectStored(hLower, hLowerExpected, inside && keep, x, 4, "kept step");
                    expectStored(pairUpper, pairUpperExpected, inside && pairs && !cached, x, 1, "upper pair");
                    expectStored(pairLower, pairLowerExpected, inside && pairs, x, 1, "lower pair");
                }
            }
            EXPECT_EQ(mismatches, 0) << form.name << " options " << options;
        }
    }
}

// The four-lane float mix (and the eight-lane one, where the processor runs AVX2) gives CPixel::Bilinear's
// bits in every lane: corners of mixed, equal, transparent and nearly transparent alphas (a mixed alpha
// below one half gives 0), at fractions across 0..255.
TEST(BilinearRows, AlphaWeightedMixMatchesThePixelOperation)
{
#if defined(PX_BILINEAR_SSE2)
    struct Case {
        const char* name;
        uint32_t alphaMask; // ANDed into random alphas
        uint32_t alphaOr;
    };
    const Case cases[] = {
        { "any alpha", 0xFF, 0 },
        { "alphas 0 or 255", 0x00, 0 }, // replaced below by a random choice of 0 and 255
        { "low alphas", 0x03, 0 }, // mixes below one half, and equal alphas
        { "opaque-ish", 0x0F, 0xF0 },
    };
    struct Form {
        const char* name;
        void (*mix)(
            const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, uint32_t, uint32_t*);
        int lanes;
    };
    std::vector<Form> forms { { "SSE2", bilinear::AlphaWeightedFourSSE2, 4 } };
#if defined(PX_BILINEAR_AVX2)
    if (ProcessorRunsAVX2())
        forms.push_back({ "AVX2", bilinear::AlphaWeightedEightAVX2, 8 });
#endif
    uint32_t state = 11;
    for (const Case& c : cases) {
        int mismatches = 0;
        for (int group = 0; group < 1000; ++group) {
            // Eight quads, one per lane, each with its own fx.
            uint32_t corners[4][8];
            uint32_t fx[8];
            for (int lane = 0; lane < 8; ++lane) {
                for (int k = 0; k < 4; ++k) {
                    uint32_t alpha = ((Next(state) >> 24) & c.alphaMask) | c.alphaOr;
                    if (c.alphaMask == 0)
                        alpha = (Next(state) >> 31) ? 255 : 0;
                    corners[k][lane] = (alpha << 24) | (Next(state) >> 8);
                }
                fx[lane] = Next(state) >> 24;
            }
            fx[group % 8] = group % 2 ? 255 : 0;
            for (uint32_t fy = 0; fy < 256; fy += 5) {
                for (const Form& form : forms) {
                    uint32_t got[8];
                    for (int first = 0; first < 8; first += form.lanes)
                        form.mix(corners[0] + first, corners[1] + first, corners[2] + first, corners[3] + first,
                            fx + first, fy, got + first);
                    for (int lane = 0; lane < 8; ++lane) {
                        const uint32_t expected = CPixel::Bilinear(
                            corners[0][lane], corners[1][lane], corners[2][lane], corners[3][lane], fx[lane], fy);
                        if (got[lane] != expected && mismatches++ < 3)
                            ADD_FAILURE() << form.name << " " << c.name << std::hex << ": " << corners[0][lane] << " "
                                          << corners[1][lane] << " " << corners[2][lane] << " " << corners[3][lane]
                                          << std::dec << " at " << fx[lane] << "," << fy << std::hex << " gave "
                                          << got[lane] << " expected " << expected;
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << c.name;
    }
#else
    GTEST_SKIP() << "no SSE2 form on this target";
#endif
}

// Says in the test log when this processor cannot run the AVX2 forms, whose comparisons the other
// tests then leave out.
TEST(BilinearRows, AVX2FormsRunOnThisProcessor)
{
#if defined(PX_BILINEAR_AVX2)
    if (ProcessorRunsAVX2())
        return;
#endif
    GTEST_SKIP() << "this processor does not run AVX2: only the portable and SSE2 forms were compared";
}

// The correction pass changes exactly the columns whose alphas are not one common value in 1..255 on
// both rows, to CPixel::Bilinear (0 for four transparent pixels), and leaves every other word.
TEST(BilinearRows, AlphaFixTouchesOnlyColumnsOfMixedAlpha)
{
    constexpr size_t kColumns = 203;
    constexpr int32_t kSourceWidth = 150;
    const uint32_t alphas[8] = { 0, 255, 128, 1, 0, 0, 255, 255 };
    uint32_t state = 3;
    std::vector<uint32_t> upper(kSourceWidth), lower(kSourceWidth);
    // Alphas in runs (of 6 pixels above, 9 below), so column pairs of one common alpha are frequent.
    uint32_t upperAlpha = 0, lowerAlpha = 0;
    for (int32_t x = 0; x < kSourceWidth; ++x) {
        upperAlpha = x % 6 == 0 ? alphas[Next(state) >> 29] : upperAlpha;
        lowerAlpha = x % 9 == 0 ? alphas[Next(state) >> 29] : lowerAlpha;
        upper[static_cast<size_t>(x)] = (upperAlpha << 24) | (Next(state) >> 8);
        lower[static_cast<size_t>(x)] = (lowerAlpha << 24) | (Next(state) >> 8);
    }
    std::vector<int32_t> index(kColumns);
    std::vector<uint32_t> fraction(kColumns);
    std::vector<uint16_t> pairUpper(kColumns), pairLower(kColumns);
    for (size_t x = 0; x < kColumns; ++x) {
        index[x] = static_cast<int32_t>(x * (kSourceWidth - 1) / kColumns);
        fraction[x] = Next(state) >> 24;
        auto pairOf = [&](const std::vector<uint32_t>& row) {
            const uint32_t a = CPixel::A(row[static_cast<size_t>(index[x])]);
            return static_cast<uint16_t>(a == CPixel::A(row[static_cast<size_t>(index[x]) + 1]) ? a : 256);
        };
        pairUpper[x] = pairOf(upper);
        pairLower[x] = pairOf(lower);
    }
    const uint32_t fy = 77;
    const uint32_t untouched = 0x12345678u;
    for (const Forms& form : AllForms()) {
        std::vector<uint32_t> out(kColumns, untouched);
        form.alphaFix(out.data(), upper.data(), lower.data(), { index.data(), fraction.data() }, pairUpper.data(),
            pairLower.data(), 2, kColumns - 1, fy);
        int fixed = 0;
        for (size_t x = 0; x < kColumns; ++x) {
            const bool keeps = x < 2 || x >= kColumns - 1
                || (pairUpper[x] == pairLower[x] && pairUpper[x] >= 1 && pairUpper[x] <= 255);
            const size_t ix = static_cast<size_t>(index[x]);
            const uint32_t expected = keeps
                ? untouched
                : CPixel::Bilinear(upper[ix], upper[ix + 1], lower[ix], lower[ix + 1], fraction[x], fy);
            EXPECT_EQ(out[x], expected) << form.name << " column " << x;
            fixed += keeps ? 0 : 1;
        }
        EXPECT_GT(fixed, 20) << "the fixture should mix kept and corrected columns";
        EXPECT_LT(fixed, static_cast<int>(kColumns) - 20);
    }
}

// A walk samples CPixel::Bilinear at every position in every form, over walks in every direction (level,
// turned, backwards, standing still, steps wider than a pixel) through an image whose regions have
// opaque, one common partial alpha, random alphas and transparent pixels, with counts that leave each
// wide loop's tail; the rows lie further apart than the image is wide.
TEST(BilinearRows, WalkSamplesBilinearAlongEveryDirection)
{
    constexpr int32_t kWidth = 45, kHeight = 31, kRowPixels = 52;
    std::vector<uint32_t> image(static_cast<size_t>(kRowPixels) * kHeight, 0xDEADBEEFu);
    uint32_t state = 5;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t colour = Next(state) >> 8;
            const int32_t region = (x / 9 + y / 8) % 4;
            const uint32_t alpha = region == 0 ? 255u : region == 1 ? 90u : region == 2 ? (Next(state) >> 24) : 0u;
            image[static_cast<size_t>(y) * kRowPixels + x] = (alpha << 24) | (region == 3 ? 0u : colour);
        }
    }
    struct Form {
        const char* name;
        void (*walk)(uint32_t*, const uint32_t*, int64_t, int64_t, int64_t, int64_t, int64_t, size_t);
    };
    std::vector<Form> forms { { "portable", bilinear::WalkPortable } };
#if defined(PX_BILINEAR_AVX2)
    if (ProcessorRunsAVX2())
        forms.push_back({ "AVX2", bilinear::WalkAVX2 });
#endif
    const int64_t kOne = 65536;
    auto inside
        = [&](int64_t u, int64_t v) { return u >= 0 && v >= 0 && (u >> 16) + 1 < kWidth && (v >> 16) + 1 < kHeight; };
    int mismatches = 0;
    for (int walk = 0; walk < 3000; ++walk) {
        const int64_t u = static_cast<int64_t>(Next(state) % static_cast<uint32_t>((kWidth - 1) * kOne));
        const int64_t v = static_cast<int64_t>(Next(state) % static_cast<uint32_t>((kHeight - 1) * kOne));
        // Steps of up to about two pixels either way; every eighth walk level, every sixteenth still.
        int64_t du = static_cast<int64_t>(Next(state) % (4 * kOne)) - 2 * kOne;
        int64_t dv = walk % 8 == 0 ? 0 : static_cast<int64_t>(Next(state) % (4 * kOne)) - 2 * kOne;
        if (walk % 16 == 0)
            du = 0;
        if (walk % 8 == 1)
            du /= 64; // short steps: long walks with many fractions
        size_t count = 0;
        while (count < 200 && inside(u + static_cast<int64_t>(count) * du, v + static_cast<int64_t>(count) * dv))
            ++count;
        count -= static_cast<size_t>(walk % 3) % (count + 1);
        std::vector<uint32_t> expected(count);
        for (size_t i = 0; i < count; ++i) {
            const int64_t pu = u + static_cast<int64_t>(i) * du, pv = v + static_cast<int64_t>(i) * dv;
            const size_t at = static_cast<size_t>((pv >> 16) * kRowPixels + (pu >> 16));
            expected[i] = CPixel::Bilinear(image[at], image[at + 1], image[at + kRowPixels], image[at + kRowPixels + 1],
                static_cast<uint32_t>((pu >> 8) & 255), static_cast<uint32_t>((pv >> 8) & 255));
        }
        for (const Form& form : forms) {
            std::vector<uint32_t> got(count + 1, 0x5A5A5A5Au);
            form.walk(got.data(), image.data(), kRowPixels, u, v, du, dv, count);
            for (size_t i = 0; i < count; ++i) {
                if (got[i] != expected[i] && mismatches++ < 5)
                    ADD_FAILURE() << form.name << " walk " << walk << " pixel " << i << std::hex << " gave " << got[i]
                                  << " expected " << expected[i];
            }
            EXPECT_EQ(got[count], 0x5A5A5A5Au) << form.name << " wrote past the walk " << walk;
        }
    }
    EXPECT_EQ(mismatches, 0);
}
