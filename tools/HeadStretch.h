#pragma once

#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <imaging/SimdForms.h>
#include <tools/CHeadState.h>
#include <tools/CToolBase.h>
#include <tools/CellDepositRows.h>
#include <tools/HeadPaint.h>
#include <tools/OilLayRows.h>

#include <cstdint>

// The first half of painting a stretch of a dab's cells for the tools that lay paint from their head
// samples a stretch at a time (the oil brush and the paint roller): each cell's head sample and profile
// value, taken at its place across the head, the sample's alpha and deposit, and the cell's own thickness
// and wet flag, as the tools' lay rows take them. A step's dab takes each cell's place across the head
// as the stretch gives it (mirrored when the head is flipped); the streaks of a stroke's first, turning
// and last dabs and a tap's jitter are worked out by the tool from each cell's own place (Streaks), the
// places before the sampling and the streaks' cut of the samples after it.
// Threads: a plain value, filled and read by the rendering job that paints the stretch.
namespace headstretch {

// Whether a dab of this kind (the tool's dab phase: 0 first, 1 last, 2 and 3 a reversal, 4 a tap, -1 a
// step) cuts its cells' profiles by streaks (and a tap jitters their places across the head).
inline bool Streaks(int32_t dabPhase)
{
    return dabPhase >= 0 && dabPhase <= 4;
}

struct Samples {
    static constexpr int32_t kMax = CToolBase::SDabStretch::kMaxCells;
    // Storage only: every record the stretch uses is written by the sampling.
    alignas(CHeadRecord) unsigned char storage[sizeof(CHeadRecord) * kMax];
    float f[kMax];
    uint32_t sa[kMax];
    int32_t deposit[kMax];
    uint32_t thickness[kMax];
    uint32_t flag[kMax];

    CHeadRecord* Records() { return reinterpret_cast<CHeadRecord*>(storage); }
    const CHeadRecord* Records() const { return reinterpret_cast<const CHeadRecord*>(storage); }
    // The lay rows' inputs for the stretch these samples were taken for.
    oillay::RowIn In(const CToolBase::SDabStretch& stretch) const
    {
        return { f, sa, deposit, stretch.coverage, stretch.along, stretch.grain, thickness, flag };
    }
};

// The tool's head sampling (CToolBase::SampleHeadRecords), named by the tool that may call it.
using SampleRecords = void (CToolBase::*)(
    CHeadRecord* out, float* a, const float* t, const float* position, const float* width, int32_t count) const;

// The colours the stretch's cells take once their thickness and flag are set: cell i the head sample's
// colour at alpha fp (0 lays nothing), moving its sheen and metal toward the sample's, laid as
// PaintCellDeposit lays each.
struct Deposits {
    uint32_t colour[Samples::kMax];
    uint8_t sheen[Samples::kMax];
    uint8_t metal[Samples::kMax];

    // Every cell's alpha: fp held to 0..255.
    void Alphas(const int32_t* fp, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t alpha = fp[i] < 0 ? 0 : (fp[i] > 255 ? 255 : fp[i]);
            colour[i] |= static_cast<uint32_t>(alpha) << 24;
        }
    }
    void Lay(PaintCell* cells, int32_t count, const GammaTables* tables) const
    {
        depositrows::Row(cells, { colour, sheen, metal }, count, tables);
    }
};

// Where a stretch's cells are taken into: the head samples' alphas and deposits (the thickness word's low 16
// bits) and the cells' own thicknesses and wet flags as the lay rows take them (Samples), and the samples'
// colours (the alpha left for Deposits::Alphas), sheens and metals as the deposit lays them (Deposits).
struct Taken {
    uint32_t* sa;
    int32_t* deposit;
    uint32_t* thickness;
    uint32_t* flag;
    uint32_t* colour;
    uint8_t* sheen;
    uint8_t* metal;
};

// Cell i's terms from its head sample records[i] and from cells[i], for i from from on.
inline void TakeCellsBaseline(
    const CHeadRecord* records, const PaintCell* cells, const Taken& to, int32_t from, int32_t count)
{
    for (int32_t i = from; i < count; ++i) {
        const CHeadRecord& sample = records[i];
        to.sa[i] = CPixel::A(sample.colour);
        to.deposit[i] = static_cast<int32_t>(sample.thickness & 0xFFFF);
        to.thickness[i] = cells[i].thickness;
        to.flag[i] = cells[i].Flag();
        to.colour[i] = sample.colour & CPixel::kColourMask;
        to.sheen[i] = static_cast<uint8_t>(sample.sheen & PaintCell::kSheenMask);
        to.metal[i] = static_cast<uint8_t>(sample.metal & 0xFF);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_HEAD_STRETCH_AVX2 1
// The AVX2 form of TakeCellsBaseline over the leading whole groups of eight cells (the records turned from
// one record a cell into one array a term, the cells' second words picked out), the same values; returns
// how many cells that is. Call only where ProcessorRunsAVX2.
int32_t TakeCellsAVX2(const CHeadRecord* records, const PaintCell* cells, const Taken& to, int32_t count);
#endif

// Every cell's terms as TakeCellsBaseline gives them, in the form chosen for the process.
inline void TakeCells(const CHeadRecord* records, const PaintCell* cells, const Taken& to, int32_t count)
{
    int32_t done = 0;
#if defined(PX_HEAD_STRETCH_AVX2)
    if (count >= 8 && ChosenSimdForms() == SimdForms::AVX2)
        done = TakeCellsAVX2(records, cells, to, count);
#endif
    TakeCellsBaseline(records, cells, to, done, count);
}

// The places across the head of a step's dab's cells: the stretch's own, or, when the head is flipped,
// mirrored into mirrored (kMax values).
inline const float* Places(const CToolBase::SDabStretch& stretch, bool flipped, float* mirrored)
{
    if (!flipped)
        return stretch.across;
    for (int32_t i = 0; i < stretch.count; ++i)
        mirrored[i] = 1.0f - stretch.across[i];
    return mirrored;
}

// The places across the head of a dab's cells for the tool's dab phase: a step's as Places gives them;
// a streaked dab's (and a tap's, jittered) each from its cell's own place (headpaint::Across, with the
// tool's seed, pattern offset and jitter scale), written into places (kMax values).
inline const float* DabPlaces(const CToolBase::SDabStretch& stretch, bool flipped, int32_t dabPhase, uint32_t seed,
    int32_t offset, float jitterScale, float* places)
{
    if (!Streaks(dabPhase))
        return Places(stretch, flipped, places);
    for (int32_t i = 0; i < stretch.count; ++i)
        places[i]
            = headpaint::Across(stretch.along[i], stretch.across[i], flipped, dabPhase == 4, seed, offset, jitterScale);
    return places;
}

// Fills *out for stretch, sampling tool's head by sample at the places across (one a cell), and each cell's
// sample into *deposits.
inline void Take(const CToolBase::SDabStretch& stretch, const float* across, const CToolBase& tool,
    SampleRecords sample, Samples* out, Deposits* deposits)
{
    const int32_t count = stretch.count;
    CHeadRecord* records = out->Records();
    (tool.*sample)(records, out->f, stretch.along, across, stretch.width, count);
    TakeCells(records, stretch.cells,
        { out->sa, out->deposit, out->thickness, out->flag, deposits->colour, deposits->sheen, deposits->metal },
        count);
}

// Paints stretch from tool's head samples (taken by sample at the places across, one a cell):
// layRow(in, fp) lays the tool's paint on every cell of the stretch from the samples in (a streaked dab
// first cuts their profiles and deposits), all but the colour, and writes each cell's deposit alpha to
// fp[i]; then the colours, every cell at once.
template<typename LayRow>
void Paint(const CToolBase::SDabStretch& stretch, const float* across, const CToolBase& tool, SampleRecords sample,
    const GammaTables* tables, LayRow&& layRow)
{
    Samples in;
    Deposits deposits;
    Take(stretch, across, tool, sample, &in, &deposits);
    int32_t fp[Samples::kMax];
    layRow(in, fp);
    deposits.Alphas(fp, stretch.count);
    // A deposit of alpha 0 lays nothing.
    deposits.Lay(stretch.cells, stretch.count, tables);
}

} // namespace headstretch
