// The pen's nib alphas: the AVX2 form against the baseline, alpha for alpha, over every ink alpha at
// every coverage with the other inputs drawn across their ranges, for each kind of ink (translucent,
// opaque, a line narrower than 2.5, the wetness at its ends and middle), and over a table of edge inputs
// (amount and pressure factor at 0 and 1 and NaN, empty and full paper ranges, light and dark nibs);
// and the chosen form against the baseline on every run length. The paper rises likewise: the AVX2 form
// against the baseline over every step k along the step and the floats either side of each rounding,
// for ranges that widen, narrow, cross and lie far apart; u outside 0..1 left to the baseline.

#include <imaging/SimdForms.h>
#include <tests/support/FirstMismatch.h>
#include <tools/PenNibAlpha.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// A run of cells' inputs, one vector per input.
struct NibCells {
    std::vector<int32_t> inkAlpha, rgbSum, coverage, rise;
    std::vector<float> amount, pressure, den;

    void Add(int32_t ink, int32_t sum, int32_t cover, float a, float pp, int32_t up, float divisor)
    {
        inkAlpha.push_back(ink);
        rgbSum.push_back(sum);
        coverage.push_back(cover);
        amount.push_back(a);
        pressure.push_back(pp);
        rise.push_back(up);
        den.push_back(divisor);
    }
    int32_t Size() const { return static_cast<int32_t>(inkAlpha.size()); }
    pennib::AlphaInputs Inputs() const
    {
        return { inkAlpha.data(), rgbSum.data(), coverage.data(), amount.data(), pressure.data(), rise.data(),
            den.data() };
    }
};

// The kinds of ink the alphas are taken for.
std::vector<pennib::AlphaTerms> Inks()
{
    std::vector<pennib::AlphaTerms> inks;
    for (bool opaque : { false, true })
        for (bool narrow : { false, true })
            for (float wet : { 0.0f, 0.5f, 1.0f })
                inks.push_back({ wet, opaque, narrow, narrow ? 0.6f : 1.0f });
    return inks;
}

// Equal bits, or both NaN (the operand order of a NaN's payload is the compiler's; nearest() makes any
// NaN 0).
bool SameAlpha(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The wide form's alphas of the run against the baseline's; the number of lanes that differ (the first
// reported).
int64_t WideAgainstBaseline(const pennib::AlphaTerms& ink, const NibCells& run)
{
#if defined(PX_PEN_ALPHAS_AVX2)
    std::vector<float> wide(static_cast<size_t>(run.Size())), base(wide.size());
    const int32_t done = pennib::AlphasAVX2(ink, run.Inputs(), run.Size(), wide.data());
    EXPECT_EQ(done, run.Size() & ~7);
    pennib::AlphasBaseline(ink, run.Inputs(), done, base.data());
    return CountMismatches(
        static_cast<size_t>(done), [&](size_t i) { return SameAlpha(wide[i], base[i]); },
        [&](std::ostream& out, size_t i) {
            out << "cell " << i << " ink alpha " << run.inkAlpha[i] << " rgb sum " << run.rgbSum[i] << " coverage "
                << run.coverage[i] << " a " << run.amount[i] << " P " << run.pressure[i] << " rise " << run.rise[i]
                << " / " << run.den[i] << ": wide " << wide[i] << ", baseline " << base[i];
        });
#else
    (void)ink;
    (void)run;
    return 0;
#endif
}

TEST(PenNibAlpha, WideFormGivesTheBaselineForEveryInkAlphaAndCoverage)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
    std::mt19937 random(4904u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int32_t> span(0, 300), sum(0, 765);
    for (const pennib::AlphaTerms& ink : Inks()) {
        NibCells run;
        for (int32_t alpha = 0; alpha < 256; ++alpha)
            for (int32_t coverage = 0; coverage <= 256; ++coverage) {
                const int32_t divisor = span(random);
                run.Add(alpha, sum(random), coverage, unit(random), unit(random),
                    std::uniform_int_distribution<int32_t>(0, divisor)(random),
                    static_cast<float>(divisor > 1 ? divisor : 1));
            }
        EXPECT_EQ(WideAgainstBaseline(ink, run), 0) << "wet " << ink.wet << " opaque " << ink.opaque;
    }
}

TEST(PenNibAlpha, WideFormGivesTheBaselineOnEdgeInputs)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float amounts[] = { 0.0f, 1e-30f, 0.25f, 0.999f, 1.0f, nan };
    const float pressures[] = { 0.0f, 0.2f, 0.2000001f, 0.5f, 1.0f, nan };
    // Heights on the range: empty, at its low and high ends, beyond it on a one-step range.
    const int32_t rises[][2] = { { 0, 1 }, { 0, 200 }, { 200, 200 }, { 1, 1 }, { 77, 255 } };
    const int32_t sums[] = { 0, 384, 385, 600, 765 };
    for (const pennib::AlphaTerms& ink : Inks()) {
        NibCells run;
        for (float a : amounts)
            for (float pp : pressures)
                for (const auto& rise : rises)
                    for (int32_t rgb : sums)
                        for (int32_t coverage : { 0, 1, 255, 256 })
                            run.Add(255, rgb, coverage, a, pp, rise[0], static_cast<float>(rise[1]));
        EXPECT_EQ(WideAgainstBaseline(ink, run), 0) << "wet " << ink.wet << " opaque " << ink.opaque;
    }
}

TEST(PenNibAlpha, ChosenFormGivesTheBaselineOnEveryRunLength)
{
    std::mt19937 random(4905u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const pennib::AlphaTerms ink { 0.5f, false, false, 1.0f };
    for (int32_t count = 0; count <= 40; ++count) {
        NibCells run;
        for (int32_t i = 0; i < count; ++i)
            run.Add(static_cast<int32_t>(255 * unit(random)), 500, 256, unit(random), unit(random), 3, 9.0f);
        std::vector<float> chosen(static_cast<size_t>(count) + 1, -1.0f), base(chosen);
        pennib::Alphas(ink, run.Inputs(), count, chosen.data());
        pennib::AlphasBaseline(ink, run.Inputs(), count, base.data());
        for (size_t i = 0; i < chosen.size(); ++i)
            EXPECT_TRUE(SameAlpha(chosen[i], base[i])) << count << " cells, cell " << i;
    }
}

// The ranges the rises are taken over: empty, steady, widening, narrowing, crossing (lo above hi), below
// zero and far apart (just inside the AVX2 form's reach).
const pennib::PaperTerms kPapers[] = {
    { { 0, 0 }, { 0, 0 } },
    { { 0, 0 }, { 255, 255 } },
    { { 10, 200 }, { 50, 255 } },
    { { 200, 10 }, { 255, 20 } },
    { { 90, 40 }, { 30, 60 } },
    { { -300, 300 }, { -5, 4000 } },
    { { -(1 << 22) + 1, 0 }, { (1 << 22) - 1, 0 } },
};

// Where u lands: every 256th and the floats either side of every half step, then the grain heights
// swept below, across and above the ranges.
struct RiseCells {
    std::vector<float> u;
    std::vector<int32_t> grain;

    RiseCells()
    {
        for (int32_t k = 0; k <= 512; ++k) {
            const float at = static_cast<float>(k) / 512.0f;
            for (float x : { std::nextafter(at, -1.0f), at, std::nextafter(at, 2.0f) })
                if (x >= 0.0f && x <= 1.0f)
                    u.push_back(x);
        }
        for (size_t i = 0; i < u.size(); ++i)
            grain.push_back(static_cast<int32_t>(i * 37 % 900) - 400);
    }
    int32_t Size() const { return static_cast<int32_t>(u.size()); }
};

TEST(PenNibAlpha, WidePaperRisesGiveTheBaseline)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
#if defined(PX_PEN_ALPHAS_AVX2)
    const RiseCells cells;
    for (const pennib::PaperTerms& paper : kPapers) {
        SCOPED_TRACE(
            testing::Message() << paper.lo[0] << ".." << paper.hi[0] << " to " << paper.lo[1] << ".." << paper.hi[1]);
        ASSERT_TRUE(paper.Near());
        const size_t n = static_cast<size_t>(cells.Size());
        std::vector<int32_t> rise(n), baseRise(n);
        std::vector<float> den(n), baseDen(n);
        const int32_t done
            = pennib::RisesAVX2(paper, cells.u.data(), cells.grain.data(), cells.Size(), rise.data(), den.data());
        ASSERT_EQ(done, cells.Size() & ~7);
        pennib::RisesBaseline(paper, cells.u.data(), cells.grain.data(), 0, done, baseRise.data(), baseDen.data());
        int64_t differ = 0;
        for (size_t i = 0; i < static_cast<size_t>(done); ++i)
            differ += rise[i] != baseRise[i] || std::bit_cast<uint32_t>(den[i]) != std::bit_cast<uint32_t>(baseDen[i]);
        EXPECT_EQ(differ, 0);
    }
#endif
}

TEST(PenNibAlpha, ChosenPaperRisesGiveTheBaselineOnEveryRunLengthAndEveryU)
{
    // Run lengths 0..40 (a sentinel past the end), u outside 0..1 and NaN in the wide form's groups, and
    // ranges too far apart for its 32-bit steps.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = { -0.01f, 1.01f, nan, std::numeric_limits<float>::infinity(), -1e30f };
    const pennib::PaperTerms far { { -(1 << 22), 0 }, { 1 << 30, -5 } };
    std::mt19937 random(4906u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t count = 0; count <= 40; ++count)
        for (const pennib::PaperTerms& paper : { kPapers[2], kPapers[3], far }) {
            std::vector<float> u(static_cast<size_t>(count) + 1);
            std::vector<int32_t> grain(u.size());
            for (size_t i = 0; i < u.size(); ++i) {
                u[i] = i % 11 == 10 ? odd[i % 5] : unit(random);
                grain[i] = static_cast<int32_t>(600 * unit(random)) - 100;
            }
            std::vector<int32_t> rise(u.size(), -7), baseRise(rise);
            std::vector<float> den(u.size(), -7.0f), baseDen(den);
            pennib::Rises(paper, u.data(), grain.data(), count, rise.data(), den.data());
            pennib::RisesBaseline(paper, u.data(), grain.data(), 0, count, baseRise.data(), baseDen.data());
            EXPECT_EQ(rise, baseRise) << count << " cells";
            EXPECT_EQ(den, baseDen) << count << " cells";
        }
}

} // namespace
