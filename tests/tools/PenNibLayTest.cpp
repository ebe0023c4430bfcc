// The pen's lay of a run of cells: the AVX2 form against the baseline, cell for cell, over every cell
// alpha at every channel value (the colour over white through both tables, white and opaque cells) with
// the wear, the bare cells' thinning and the laid colour drawn across their ranges, for each kind of ink;
// over a table of edge inputs (thicknesses the wear just takes or leaves, alphas either side of each
// rounding and NaN); and the chosen form on every run length, the cells past the run untouched.

#include <imaging/SimdForms.h>
#include <tests/support/FirstMismatch.h>
#include <tools/PenNibLay.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

uint32_t Next(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

float Unit(uint32_t* state)
{
    return static_cast<float>(Next(state) & 0xFFFF) / 65535.0f;
}

// The cells of one run and their inputs.
struct LayRun {
    std::vector<PaintCell> cells;
    std::vector<uint32_t> colour;
    std::vector<float> amount, pressure, alpha;

    void Add(const PaintCell& cell, uint32_t nib, float a, float pp, float al)
    {
        cells.push_back(cell);
        colour.push_back(nib);
        amount.push_back(a);
        pressure.push_back(pp);
        alpha.push_back(al);
    }
    int32_t Size() const { return static_cast<int32_t>(cells.size()); }
    pennib::LayInputs Inputs() const { return { colour.data(), amount.data(), pressure.data(), alpha.data() }; }
};

// The kinds of ink the run is laid with: translucent and opaque, the wetness at its ends and middle (the
// tone nearest(128 wet)), metal and none.
std::vector<pennib::LayTerms> Inks()
{
    std::vector<pennib::LayTerms> inks;
    for (bool opaque : { false, true })
        for (float wet : { 0.0f, 0.5f, 1.0f })
            inks.push_back({ &GetGammaTables(), wet, opaque, static_cast<int32_t>(std::lround(128 * wet)),
                static_cast<uint8_t>(opaque ? 200 : 0) });
    return inks;
}

// The cells the wide form leaves against the baseline's; the number that differ (the first reported).
int64_t WideAgainstBaseline(const pennib::LayTerms& ink, const LayRun& run)
{
#if defined(PX_PEN_LAY_AVX2)
    std::vector<PaintCell> wide = run.cells, base = run.cells;
    const int32_t done = pennib::LayAVX2(ink, run.Inputs(), wide.data(), run.Size());
    EXPECT_EQ(done, run.Size() & ~7);
    pennib::LayBaseline(ink, run.Inputs(), base.data(), 0, done);
    return CountMismatches(
        static_cast<size_t>(done), [&](size_t i) { return wide[i] == base[i]; },
        [&](std::ostream& out, size_t i) {
            out << "cell " << i << std::hex << " colour " << run.cells[i].colour << " thickness "
                << run.cells[i].thickness << " sheen " << int { run.cells[i].sheen } << " nib " << run.colour[i]
                << std::dec << " a " << run.amount[i] << " P " << run.pressure[i] << " alpha " << run.alpha[i]
                << std::hex << ": wide " << wide[i].colour << "/" << wide[i].thickness << "/" << int { wide[i].sheen }
                << ", baseline " << base[i].colour << "/" << base[i].thickness << "/" << int { base[i].sheen };
        });
#else
    (void)ink;
    (void)run;
    return 0;
#endif
}

TEST(PenNibLay, WideFormLaysEveryCellAlphaAndChannelAsTheBaseline)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
    const uint16_t thicknesses[] = { 0, 0, 1, 2, 3, 7, 40, 300, 65535 };
    const float pressures[] = { 0.0f, 0.2f, 0.5f, 0.6f, 1.0f };
    for (const pennib::LayTerms& ink : Inks()) {
        uint32_t r = 4904u + static_cast<uint32_t>(ink.tone) + (ink.opaque ? 1000u : 0u);
        LayRun run;
        for (uint32_t alpha = 0; alpha < 256; ++alpha)
            for (uint32_t v = 0; v < 256; ++v) {
                PaintCell cell {};
                // Every channel value in red, its mirror in green; one cell in sixteen white.
                const uint32_t rgb
                    = Next(&r) % 16 == 0 ? 0x00FFFFFFu : (v << 16) | ((255 - v) << 8) | (Next(&r) & 0xFF);
                cell.colour = rgb | (alpha << 24);
                cell.thickness = Next(&r) % 2 ? thicknesses[Next(&r) % 9] : static_cast<uint16_t>(Next(&r));
                cell.sheen = static_cast<uint8_t>(Next(&r));
                cell.metal = static_cast<uint8_t>(Next(&r));
                run.Add(cell, Next(&r) | (Next(&r) << 24), Next(&r) % 8 == 0 ? 1.0f : Unit(&r), pressures[Next(&r) % 5],
                    300.0f * Unit(&r) - 20.0f);
            }
        EXPECT_EQ(WideAgainstBaseline(ink, run), 0) << "wet " << ink.wet << " opaque " << ink.opaque;
    }
}

TEST(PenNibLay, WideFormLaysEdgeInputsAsTheBaseline)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "the processor runs no AVX2";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Amounts with no, a whole and the largest wear, a negative one and the one that divides by 1.
    const float amounts[] = { 0.0f, 1e-30f, 0.25f, 0.5f, 1.0f, -0.5f, -inf };
    const float pressures[] = { 0.0f, 0.5f, 0.50000006f, 1.0f };
    // Alphas either side of nothing and of 255 and at the halves, and beyond.
    const float alphas[] = { nan, -1.0f, 0.49999997f, 0.5f, 1.0f, 254.49998f, 254.5f, 255.5f, 1e9f, inf };
    const uint16_t thicknesses[] = { 0, 1, 2, 5, 65535 };
    const uint32_t colours[]
        = { 0x00000000u, 0x00FFFFFFu, 0x01FFFFFFu, 0x80FFFFFFu, 0xFEFFFFFEu, 0xFF123456u, 0x7F000000u, 0x01010101u };
    for (const pennib::LayTerms& ink : Inks()) {
        LayRun run;
        uint32_t r = 75u;
        for (float a : amounts)
            for (float pp : pressures)
                for (float alpha : alphas)
                    for (uint16_t thickness : thicknesses)
                        for (uint32_t colour : colours) {
                            const PaintCell cell { colour, thickness, static_cast<uint8_t>(Next(&r)), 9 };
                            run.Add(cell, Next(&r) | (Next(&r) << 24), a, pp, alpha);
                        }
        EXPECT_EQ(WideAgainstBaseline(ink, run), 0) << "wet " << ink.wet << " opaque " << ink.opaque;
    }
}

TEST(PenNibLay, ChosenFormLaysEveryRunLengthAndNothingPastIt)
{
    const pennib::LayTerms ink = Inks()[1];
    for (int32_t count = 0; count <= 28; ++count) {
        SCOPED_TRACE(count);
        uint32_t r = 31u + static_cast<uint32_t>(count);
        LayRun run;
        // Three cells past the run, which must be left as they are.
        for (int32_t i = 0; i < count + 3; ++i) {
            const PaintCell cell { Next(&r) | (Next(&r) << 24), static_cast<uint16_t>(Next(&r) % 4),
                static_cast<uint8_t>(Next(&r)), static_cast<uint8_t>(Next(&r)) };
            run.Add(cell, Next(&r) | (Next(&r) << 24), Unit(&r), 1.0f, 260.0f * Unit(&r));
        }
        std::vector<PaintCell> chosen = run.cells, base = run.cells;
        pennib::Lay(ink, run.Inputs(), chosen.data(), count);
        pennib::LayBaseline(ink, run.Inputs(), base.data(), 0, count);
        for (size_t i = 0; i < chosen.size(); ++i)
            EXPECT_EQ(chosen[i], base[i]) << "cell " << i;
    }
}

} // namespace
