// The paint roller's paint: what each sleeve cell takes up and gives off at a dab
// (PickUpIntoHeadCell) and what every canvas cell under a dab receives (RenderDab): paint laid with
// a grain, and paint squeezed out of the cell in proportion to the pressure.
//
// Notation as the oil brush's: nearest() rounds halves away from zero; x53 is the step's thinning, L
// the loading, pr the current head's pressure and pu the pressure along the step (both limited to
// 0..1); noise() is the tools' value noise seeded with the generator's z word; "x moved toward y by
// s" is x + ((|y - x| s + 127) >> 8) toward y.

#include <tools/CPaintRoller.h>

#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <tools/BrushMath.h>
#include <tools/HeadGrainRange.h>
#include <tools/HeadPaint.h>
#include <tools/HeadPickUp.h>
#include <tools/HeadStretch.h>
#include <tools/RollerLayRows.h>

#include <cmath>

using namespace brushmath;

using headpaint::Gauss35;
using headpaint::LoadOf;
using headpaint::WithAlpha;

float CPaintRoller::OutMax() const
{
    // OUTMAX = max(0, (1.5 - x53) (60 - 60 pr^3)) + 10.
    const float pr = Unit(m_CurHead.sample.pressure);
    const float squeeze = (1.5f - m_rStepThinning) * (60.0f - 60.0f * pr * pr * pr);
    return (squeeze > 0 ? squeeze : 0.0f) + 10.0f;
}

void CPaintRoller::PickUpIntoHead(const SHeadPickUp& pickUp)
{
    // The give-off of the whole sleeve in lanes where the processor has them; the colour steps then
    // record by record, as PickUpIntoHeadCell takes them.
    headpickup::Given given;
    if (!headpickup::RollerGiveOff(m_CurHead.m_aHeadCells, pickUp.cells, pickUp.over, { OutMax(), m_nDabPhase == 4 },
            m_aHeadProfile, &given)) {
        CToolBase::PickUpIntoHead(pickUp);
        return;
    }
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const int32_t index = pickUp.flipped ? kHeadCells - 1 - i : i;
        CHeadRecord* head = &m_CurHead.m_aHeadCells[index];
        head->thickness = given.thickness[index];
        if (!pickUp.over[index]) {
            if (given.l20[index] - given.given[index] >= 1 && CPixel::A(head->colour) != 0)
                head->colour = WithAlpha(head->colour, 255);
            continue;
        }
        TakeUpColour(&pickUp.cells[index], head, given.l20[index], given.w[index], given.cw[index], given.pa[index],
            given.given[index]);
    }
}

void CPaintRoller::PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index)
{
    const float o = m_aHeadProfile[index].b;
    const int64_t l20 = static_cast<int64_t>(LoadOf(*head)) * 20;
    const float outMax = OutMax();

    if (!cell) {
        // Off the canvas the sleeve gives paint off: OUT = nearest(min(OUTMAX, 30 o L20)).
        const int64_t given = Nearest(std::fmin(outMax, 30.0f * o * static_cast<float>(l20)));
        const int64_t rest = l20 - given;
        head->thickness = (Word16(rest > 0 ? rest / 20 : 0) << 16) | Word16(given);
        if (rest >= 1 && CPixel::A(head->colour) != 0)
            head->colour = WithAlpha(head->colour, 255);
        return;
    }

    // The sleeve takes up all wet paint under it: W = thickness x 256 of a wet cell, CW = W / 3.
    const int64_t w = cell->Flag() ? static_cast<int64_t>(cell->thickness) * 256 : 0;
    const int64_t cw = w / 3;
    float flow = o * static_cast<float>(l20);
    if (m_nDabPhase == 4)
        flow *= 30.0f;
    const int64_t given = Nearest(std::fmin(outMax, flow));
    const int64_t rest = l20 + cw - given;
    head->thickness = (Word16(rest > 0 ? rest / 20 : 0) << 16) | Word16(given);
    TakeUpColour(cell, head, l20, w, cw, Nearest(o * static_cast<float>(cell->Alpha())), given);
}

void CPaintRoller::TakeUpColour(
    const PaintCell* cell, CHeadRecord* head, int64_t l20, int64_t w, int64_t cw, int32_t pa, int64_t given) const
{
    // The cell's colour composited over the sleeve's in linear light by s.
    const uint32_t ha = CPixel::A(head->colour);
    if (w > 2 && pa > 0) {
        // cw >= 85 here, so l20 + cw never reaches 0.
        int64_t s = 0;
        if (l20 < cw) {
            s = pa + (cw * (255 - pa) / (l20 + cw)) / 2;
            s = s > 255 ? 255 : s;
            const int32_t s256 = static_cast<int32_t>((static_cast<uint32_t>(s) * 0x810101u) >> 23);
            head->metal = static_cast<uint32_t>(MoveToward(cell->metal, static_cast<int32_t>(head->metal), s256));
            head->sheen = static_cast<uint32_t>(
                MoveToward(static_cast<int32_t>(cell->Sheen()), static_cast<int32_t>(head->sheen), s256));
        } else {
            s = pa - (pa * cw / (l20 + cw)) / 2;
            s = s > 255 ? 255 : s;
        }
        CPixel::BlendOverGamma(head->colour, WithAlpha(cell->colour, static_cast<uint32_t>(s)), &GetGammaTables());
    }
    if (given >= 1) {
        head->colour = WithAlpha(head->colour, 255);
    } else if (pa < static_cast<int32_t>(ha)) {
        head->colour = WithAlpha(head->colour,
            static_cast<uint32_t>(Nearest(0.9f * static_cast<float>(ha) + 0.1f * static_cast<float>(pa))));
    }
}

void CPaintRoller::SleeveStreak(float u, float t, float across, float width, float* f) const
{
    const int32_t phase = m_nDabPhase;
    const uint32_t seed = m_Random.z;
    float m = 0, lo = 0.5f, hi = 0.73f;
    if (phase != 4) {
        m = headpaint::EdgeStreak(phase, u, t, across, width, m_rPickupScale, seed, m_nPatternOffset);
    } else {
        const float n
            = static_cast<float>(ToolValueNoise(seed, WrapAdd(Nearest((0.8f * width + 40.0f) * u), m_nPatternOffset),
                  Nearest(2.0f * m_rPickupScale * t * width)))
            / 65535.0f;
        const float e = Gauss35(u - 0.5f);
        lo = 0.3f * (1.0f - m_rLoading) + 0.1f;
        hi = lo + 0.23f;
        m = n * lo + std::fmin(e, 0.7f * m_rStepThinning + 0.3f) - 0.2f;
    }
    headpaint::CutProfile(m, lo, hi, f);
}

void CPaintRoller::RenderDab(
    PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt)
{
    const float u = position.x;
    const float t = position.y;
    // 1. Across the sleeve, mirrored when flipped; a tap jitters across it.
    const float across
        = headpaint::Across(u, t, m_fHeadFlipped != 0, m_nDabPhase == 4, m_Random.z, m_nPatternOffset, 100000.0f);
    // 2. The sleeve sample S and its coverage profile f.
    CHeadRecord sample;
    float f = 0;
    SampleHeadRecord(&sample, &f, u, across, width);

    // 3. The grain at the stroke's first, turning and last dabs.
    if (m_nDabPhase >= 0 && m_nDabPhase <= 4)
        SleeveStreak(u, t, across, width, &f);
    LayRollerPaint(cell, sample, f, grain, u, coverage);
}

rollerlay::Dab CPaintRoller::LayDab() const
{
    rollerlay::Dab dab;
    dab.depositFactor = 1.0f - 0.5f * m_rStepThinning;
    dab.prevPressure = Unit(m_PrevHead.sample.pressure);
    dab.curPressure = Unit(m_CurHead.sample.pressure);
    headgrain::Take(dab, m_PrevHead, m_CurHead);
    return dab;
}

void CPaintRoller::LayRollerPaint(
    PaintCell* cell, const CHeadRecord& sample, float f, int32_t grain, float u, int32_t coverage)
{
    // 4.-10. The coverage, the paint squeezed out, the thickness gained, the wet flag and the thin
    // deposit's coverage.
    const rollerlay::CellOut out = rollerlay::Cell(LayDab(),
        { f, CPixel::A(sample.colour), static_cast<int32_t>(sample.thickness & 0xFFFF), coverage, u, grain,
            cell->thickness, cell->Flag() });
    FinishRollerCell(cell, out);
    // 11. The colour.
    headpaint::LaySample(cell, sample, out.fp, &GetGammaTables());
}

void CPaintRoller::FinishRollerCell(PaintCell* cell, const rollerlay::CellOut& out) const
{
    rollerlay::Finish(cell, out.removed, out.gain, out.wets);
}

void CPaintRoller::RenderDabStretch(const SDabStretch& stretch)
{
    constexpr int32_t kMax = SDabStretch::kMaxCells;
    const bool flipped = m_fHeadFlipped != 0;
    // The grain of the first, turning and last dabs and a tap's jitter take each cell's own place, as
    // RenderDab's steps 1 and 3.
    const bool streaks = headstretch::Streaks(m_nDabPhase);
    float places[kMax];
    const float* across
        = headstretch::DabPlaces(stretch, flipped, m_nDabPhase, m_Random.z, m_nPatternOffset, 100000.0f, places);
    auto layRow = [this, &stretch, streaks, across](headstretch::Samples& in, int32_t* fp) {
        if (streaks) {
            for (int32_t i = 0; i < stretch.count; ++i)
                SleeveStreak(stretch.along[i], stretch.across[i], across[i], stretch.width[i], &in.f[i]);
        }
        int32_t removed[kMax];
        int64_t gain[kMax];
        uint32_t wets[kMax];
        const rollerlay::RowOut out { fp, removed, gain, wets };
        rollerlay::Row(LayDab(), in.In(stretch), out, stretch.count);
        rollerlay::FinishRow(stretch.cells, out, stretch.count);
    };
    headstretch::Paint(stretch, across, *this, &CPaintRoller::SampleHeadRecords, &GetGammaTables(), layRow);
}
