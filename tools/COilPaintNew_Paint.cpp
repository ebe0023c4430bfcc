// The oil brush's paint: what each head cell takes up from the canvas and gives off at a dab
// (PickUpIntoHeadCell), and what every canvas cell under a dab receives (RenderDab).
//
// Notation of the formulas: nearest() rounds halves away from zero; th is the step's thinning, L the
// loading, pr the current head's pressure (limited to 0..1); noise() is the tools' value noise seeded
// with the generator's z word; "x moved toward y by s" is x + ((|y - x| s + 127) >> 8) toward y.
// A head cell's thickness word holds its deposit in the low 16 bits and its paint load (in units of
// 20 thickness steps) in the high 16 bits.

#include <tools/COilPaintNew.h>

#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <imaging/ValueNoise.h>
#include <tools/BrushMath.h>
#include <tools/HeadGrainRange.h>
#include <tools/HeadPaint.h>
#include <tools/HeadPickUp.h>
#include <tools/HeadStretch.h>
#include <tools/OilLayRows.h>
#include <tools/ToolNoiseRun.h>

#include <bit>
#include <cmath>
#include <cstdlib>

using namespace brushmath;

using headpaint::Gauss35;
using headpaint::LoadOf;
using headpaint::WithAlpha;

namespace {

void SetDepositAndLoad(CHeadRecord* head, int64_t deposit, int64_t load)
{
    // Both are 16-bit words of the record; a head that takes up more than a word holds stays full.
    head->thickness = (Word16(load) << 16) | Word16(deposit);
}

// Whether TakeUpColour changes the record at all: paint under the head (SA above 0) that is wet (W of 3
// or more) or under a dry head (loading 0); its two cases together. Elsewhere it leaves the record.
template<typename SA, typename W> bool TakesUpColour(SA sa, W w, float loading)
{
    return sa > 0 && (w >= 3 || loading == 0);
}

template<typename Values> bool TakesUpColour(const Values& p, float loading)
{
    return TakesUpColour(p.sa, p.w, loading);
}

// Record k's own six values of the whole head's pick-up, over the cell under it.
template<typename Values>
void TakeRecordValues(Values* p, const headpickup::Given& given, const PaintCell* cell, int32_t k)
{
    p->l20 = given.l20[k];
    p->ka = cell->Alpha();
    p->w = given.w[k];
    p->cw = given.cw[k];
    p->sa = given.sa[k];
    p->pa = given.pa[k];
}

} // namespace

void COilPaintNew::PickUpFromCanvas(CPaintCellNav* nav)
{
    const float pr = Unit(m_CurHead.sample.pressure);
    m_rPickupScale = (m_rSize + 1.0f) * 10650.0f + pr * 21300.0f;
    m_nHeadColour = GetCurrentColour();
    // The noise's inputs stay the same while the head cells take up paint, so its key is checked once
    // and every head cell's values are made in one pass.
    (void)PickUpNoise(0);
    FillPickUpTable();
    m_fPickUpNoiseChecked = true;
    CToolBase::PickUpFromCanvas(nav);
    m_fPickUpNoiseChecked = false;
}

namespace {

// What a head cell's values take from its noise n and metal, at thinning th and pressure pr, with E the
// ridge factor's scale (0 without ridges): g = metal / 510 + q (1 - metal / 510), q = n + 0.8 th (1 - n),
// and of g the outflow factor, the strengths and the ridge factor. The same single-precision steps for
// one head cell or a whole head.
struct SHeadCellTerms {
    float outFactor;
    float strengthO;
    float strengthC;
    float ridge;
};

inline SHeadCellTerms HeadCellTerms(float n, uint32_t metal, float c, float o, float th, float pr, float bigE)
{
    const float q = n + 0.8f * th * (1.0f - n);
    const float m = static_cast<float>(metal) / 510.0f;
    const float g = m + q * (1.0f - m);
    const float strength = 0.8f * g + 0.2f;
    return { (pr * g + 0.5f) * g, strength * o, strength * c, bigE * (n * n * n * n - 1.0f) };
}

} // namespace

float COilPaintNew::RidgeScale() const
{
    // E = e / (1 - 0.924731 (1 - e)), e = 2 (mix - 0.5), where the streaks are ridge-shaped.
    if (!(m_rStreakMix > 0.5f))
        return 0;
    const float e = 2.0f * (m_rStreakMix - 0.5f);
    return e / (1.0f - 0.924731f * (1.0f - e));
}

void COilPaintNew::FillPickUpTable()
{
    const float th = m_rStepThinning;
    const float pr = Unit(m_CurHead.sample.pressure);
    const float bigE = RidgeScale();
    SPickUpTable& t = m_PickUpTable;
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const SHeadCellTerms terms = HeadCellTerms(
            m_aPickUpNoise[i], m_CurHead.m_aHeadCells[i].metal, m_aHeadProfile[i].a, m_aHeadProfile[i].b, th, pr, bigE);
        t.outFactor[i] = terms.outFactor;
        t.strengthO[i] = terms.strengthO;
        t.strengthC[i] = terms.strengthC;
        t.ridge[i] = terms.ridge;
    }
}

COilPaintNew::SOilPickUp COilPaintNew::PickUpValues(int32_t index, uint32_t metal) const
{
    SOilPickUp p;
    p.th = m_rStepThinning;
    p.pr = Unit(m_CurHead.sample.pressure);
    p.c = m_aHeadProfile[index].a;
    p.o = m_aHeadProfile[index].b;
    p.n = m_aPickUpNoise[index];
    // P = 2000 pr (1.3 - min(1, 2 th)).
    const float m2 = 2.0f * p.th < 1.0f ? 2.0f * p.th : 1.0f;
    p.p = p.pr * 2000.0f * (1.3f - m2);
    SHeadCellTerms terms {};
    if (m_fPickUpNoiseChecked) {
        const SPickUpTable& t = m_PickUpTable;
        terms = { t.outFactor[index], t.strengthO[index], t.strengthC[index], t.ridge[index] };
    } else {
        terms = HeadCellTerms(p.n, metal, p.c, p.o, p.th, p.pr, RidgeScale());
    }
    p.outFactor = terms.outFactor;
    p.strengthO = terms.strengthO;
    p.strengthC = terms.strengthC;
    p.ridge = terms.ridge;
    p.kt = p.th > 0.5f ? Nearest((2.0f * p.th - 1.0f) * p.n * p.pr * 500.0f) : 0;
    return p;
}

float COilPaintNew::PickUpNoise(int32_t index)
{
    // n = noise(nearest((1 - streak mix) 512) x pattern offset, nearest(i x pick-up scale)) / 65535;
    // the product wraps as the 32-bit lattice coordinate does. The seed, the offset and (at a steady
    // pressure) the scale stay for a stroke's dabs, so the head's 120 values are kept while they do.
    const uint32_t along
        = static_cast<uint32_t>(Nearest((1.0f - m_rStreakMix) * 512.0f)) * static_cast<uint32_t>(m_nPatternOffset);
    const SPickUpNoiseKey key { m_Random.z, along, std::bit_cast<uint32_t>(m_rPickupScale), true };
    if (!(key == m_PickUpNoiseKey)) {
        // One lattice column for every head cell: the values are taken as one run.
        if (!key.SameColumns(m_PickUpNoiseKey)) {
            int32_t ys[kHeadCells];
            for (int32_t i = 0; i < kHeadCells; ++i)
                ys[i] = Nearest(static_cast<float>(i) * m_rPickupScale);
            ToolValueNoiseColumns(key.seed, key.along >> 16, ys, kHeadCells, m_aPickUpColumns[0], m_aPickUpColumns[1]);
        }
        uint32_t values[kHeadCells];
        ToolValueNoiseAcross(static_cast<int32_t>(along), m_aPickUpColumns[0], m_aPickUpColumns[1], kHeadCells, values);
        for (int32_t i = 0; i < kHeadCells; ++i)
            m_aPickUpNoise[i] = static_cast<float>(values[i]) / 65535.0f;
        m_PickUpNoiseKey = key;
    }
    return m_aPickUpNoise[index];
}

void COilPaintNew::PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index)
{
    if (!m_fPickUpNoiseChecked)
        (void)PickUpNoise(index);
    SOilPickUp p = PickUpValues(index, head->metal);
    p.l20 = static_cast<int64_t>(LoadOf(*head)) * 20;
    const bool keepsLoad = m_rLoading == 1.0f;

    if (!cell) {
        // Outside the canvas the head only gives paint off.
        const int64_t given = p.Out(p.l20);
        const int64_t load = keepsLoad ? LoadOf(*head) : (p.l20 - given > 0 ? (p.l20 - given) / 20 : 0);
        SetDepositAndLoad(head, given, load);
        return;
    }

    // W: the wet paint under the head (none when wet paint is ignored); CW = W / 3.
    p.ka = cell->Alpha();
    p.w = (cell->Flag() && !m_fIgnoreWet) ? static_cast<int64_t>(cell->thickness) * 256 : 0;
    p.cw = p.w / 3;
    p.sa = Nearest(p.strengthO * static_cast<float>(p.ka));
    p.pa = Nearest(p.strengthC * static_cast<float>(p.ka));
    const int64_t given = GivenByHead(p, head, keepsLoad);
    const uint32_t ha = CPixel::A(head->colour);
    TakeUpColour(p, cell, head);
    SetHeadOpacity(p, cell, head, given, ha);
}

void COilPaintNew::PickUpIntoHead(const SHeadPickUp& pickUp)
{
    // The give-off of the whole head in lanes where the processor has them; the colour and opacity
    // steps then record by record, as PickUpIntoHeadCell takes them.
    if (!m_fPickUpNoiseChecked) {
        CToolBase::PickUpIntoHead(pickUp);
        return;
    }
    headpickup::Given given;
    const SOilPickUp values = PickUpValues(0, m_CurHead.m_aHeadCells[0].metal);
    const headpickup::OilDab dab { values.p, values.th, values.pr, m_rLoading == 1.0f, m_rStreakMix > 0.5f,
        m_fIgnoreWet != 0 };
    const headpickup::OilTerms terms { m_PickUpTable.outFactor, m_PickUpTable.strengthO, m_PickUpTable.strengthC,
        m_PickUpTable.ridge, m_aPickUpNoise, m_aHeadProfile };
    if (!headpickup::OilGiveOff(m_CurHead.m_aHeadCells, pickUp.cells, pickUp.over, dab, terms, &given)) {
        CToolBase::PickUpIntoHead(pickUp);
        return;
    }
    // The dab's values once; each record then sets the six that are its own.
    SOilPickUp p = values;
    // A record's steps read and change that record alone, so the colour step may take every record before
    // the opacity step takes any: then the opacity step of the whole head at once where lanes run.
    if (headpickup::OilOpacityRuns()) {
        // Every record's new thickness word and its alpha before the colour step, then the colour step for
        // the records that take colour up alone, found first as bits: which records those are follows the
        // paint under the head, so a test per record would often be mispredicted.
        uint32_t before[kHeadCells];
        uint64_t takes[2] = { 0, 0 };
        for (int32_t k = 0; k < kHeadCells; ++k) {
            CHeadRecord* head = &m_CurHead.m_aHeadCells[k];
            head->thickness = given.thickness[k];
            before[k] = CPixel::A(head->colour);
            const bool take = pickUp.over[k] && TakesUpColour(given.sa[k], given.w[k], m_rLoading);
            takes[k >> 6] |= static_cast<uint64_t>(take) << (k & 63);
        }
        for (int32_t word = 0; word < 2; ++word) {
            for (uint64_t bits = takes[word]; bits != 0; bits &= bits - 1) {
                const int32_t k = 64 * word + std::countr_zero(bits);
                const PaintCell* cell = &pickUp.cells[k];
                TakeRecordValues(&p, given, cell, k);
                TakeUpColour(p, cell, &m_CurHead.m_aHeadCells[k]);
            }
        }
        headpickup::OilOpacity(m_CurHead.m_aHeadCells, pickUp.cells, pickUp.over, before, given,
            { values.th, m_rLoading > 0, m_nHeadColour });
        return;
    }
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const int32_t index = pickUp.flipped ? kHeadCells - 1 - i : i;
        CHeadRecord* head = &m_CurHead.m_aHeadCells[index];
        head->thickness = given.thickness[index];
        if (!pickUp.over[index])
            continue;
        const PaintCell* cell = &pickUp.cells[index];
        TakeRecordValues(&p, given, cell, index);
        const uint32_t ha = CPixel::A(head->colour);
        // A record that takes no colour up skips the call.
        if (TakesUpColour(p, m_rLoading))
            TakeUpColour(p, cell, head);
        SetHeadOpacity(p, cell, head, given.given[index], ha);
    }
}

int64_t COilPaintNew::GivenByHead(const SOilPickUp& p, CHeadRecord* head, bool keepsLoad) const
{
    const int64_t kt = p.kt;
    int64_t given = 0;
    int64_t newL20 = 0;
    if (p.l20 > p.cw) {
        given = p.Out(p.l20 - p.cw);
        newL20 = p.l20 - given - kt > 0 ? p.l20 - given - kt : 0;
    } else {
        // A head drier than the wet paint under it takes paint up.
        given = p.Out(p.cw + p.l20);
        newL20 = p.l20 + (p.cw - given - kt > 0 ? p.cw - given - kt : 0);
    }
    if (m_rStreakMix > 0.5f) {
        // Ridge-shaped streaks: OUT + E (n^4 - 1) OUT.
        const float g0 = static_cast<float>(given);
        given = Nearest(g0 + p.ridge * g0);
    }
    SetDepositAndLoad(head, given, keepsLoad ? LoadOf(*head) : newL20 / 20);
    return given;
}

void COilPaintNew::TakeUpColour(const SOilPickUp& p, const PaintCell* cell, CHeadRecord* head) const
{
    // The colour taken up, blended over the head's in linear light.
    const uint32_t ha = CPixel::A(head->colour);
    // The process's tables, looked up once: every record of every dab takes this step.
    static const GammaTables* const tables = &GetGammaTables();
    int32_t s = -1;
    if (m_rLoading == 0 && p.w <= 2 && p.sa > 0) {
        // A dry head over paint that is not wet.
        s = Nearest(static_cast<float>(p.sa) * p.th);
        const uint32_t alpha = (p.ka * static_cast<uint32_t>(256 - (s > 256 ? 256 : s))) >> 8;
        CPixel::BlendOverGamma(head->colour, WithAlpha(cell->colour, alpha), tables);
    } else if (p.w >= 3 && p.sa > 0) {
        // Wet paint: s = SA - (SA CW / (CW + L20)) / 2, or SA - (SA L20 / CW) / 2 when CW > L20.
        const int64_t share = p.cw > p.l20 ? (p.sa * p.l20) / p.cw : (p.sa * p.cw) / (p.cw + p.l20);
        s = static_cast<int32_t>(p.sa - share / 2);
        if (s > 255)
            s = 255;
        CPixel::BlendOverGamma(head->colour, WithAlpha(cell->colour, static_cast<uint32_t>(s)), tables);
    }
    if (s < 0)
        return;
    if (ha == 0) {
        head->metal = cell->metal;
        head->sheen = cell->Sheen();
    } else {
        head->metal = static_cast<uint32_t>(MoveToward(static_cast<int32_t>(head->metal), cell->metal, s));
        head->sheen = static_cast<uint32_t>(
            MoveToward(static_cast<int32_t>(head->sheen), static_cast<int32_t>(cell->Sheen()), s));
    }
}

void COilPaintNew::SetHeadOpacity(
    const SOilPickUp& p, const PaintCell* cell, CHeadRecord* head, int64_t given, uint32_t ha) const
{
    const float th = p.th;
    const uint32_t alpha = CPixel::A(head->colour);
    if (given < 1 || alpha == 0) {
        if (static_cast<int32_t>(ha) > p.sa) {
            head->colour = WithAlpha(head->colour,
                static_cast<uint32_t>(Nearest(0.07f * static_cast<float>(p.sa) + 0.93f * static_cast<float>(ha))));
        } else if (static_cast<int32_t>(alpha) <= p.pa) {
            if (alpha == 0)
                head->colour = WithAlpha(cell->colour, 0);
            const int32_t grown = Nearest(th * static_cast<float>(p.pa - static_cast<int32_t>(alpha)));
            head->colour = WithAlpha(head->colour, alpha + static_cast<uint32_t>(grown > 0 ? grown : 0));
        }
        return;
    }
    if (p.w > 0 && LoadOf(*head) == 0) {
        head->colour = WithAlpha(head->colour, static_cast<uint32_t>(p.pa));
        return;
    }
    if (!(th > 0.5f && static_cast<int32_t>(alpha) <= p.pa))
        return;
    // Thinned paint takes on the canvas's colour: j = nearest(PA (2 th - 1) / 5).
    const int32_t j = Nearest(static_cast<float>(p.pa) * (2.0f * th - 1.0f) / 5.0f);
    const uint32_t step = static_cast<uint32_t>(j > 256 ? 256 : j);
    if (p.ka != 0)
        CPixel::Lerp(head->colour, head->colour, cell->colour, step > 255 ? 255 : step);
    else
        head->colour = WithAlpha(head->colour, (alpha * (256 - step)) >> 8);
    if (m_rLoading > 0) {
        // ... and is pulled back toward the loaded colour, thinned: alpha (k + 1) / 256 with
        // k = nearest((1 - 0.9 (2 th - 1)) 255).
        const uint32_t k = static_cast<uint32_t>(Nearest((1.0f - 0.9f * (2.0f * th - 1.0f)) * 255.0f));
        const uint32_t loaded = m_nHeadColour;
        const uint32_t thinned = WithAlpha(loaded, (CPixel::A(loaded) * (k + 1)) >> 8);
        if (CPixel::A(head->colour) == 0)
            head->colour = WithAlpha(thinned, (CPixel::A(thinned) * 5) / 32);
        else if (CPixel::A(thinned) != 0)
            CPixel::Lerp(head->colour, head->colour, thinned, 40);
        else
            head->colour = WithAlpha(head->colour, (CPixel::A(head->colour) * 216) >> 8);
    }
}

float COilPaintNew::TapStreak(float u, float t, float width, float m2, float* f, int32_t* deposit, float* low) const
{
    const uint32_t seed = m_Random.z;
    const float loading = m_rLoading;
    const float l2 = loading * loading;
    const float n
        = static_cast<float>(ToolValueNoise(seed, WrapAdd(Nearest((0.8f * width + 40.0f) * u), m_nPatternOffset),
              Nearest((2.0f - 1.5f * m2 * l2) * m_rPickupScale * t * width)))
        / 65535.0f;
    const float e1 = Gauss35(u - 0.5f);
    float x = t - 0.5f;
    if (m_fNoTaper) {
        // 1 + y >= 0.25 and y - 1 <= -0.25: neither division reaches 0.
        const float y = -0.75f * (1.0f - 2.0f * t);
        x = t < 0.5f ? t / (1.0f + y) - 0.5f : (y - t) / (y - 1.0f) - 0.5f;
    }
    const float e2 = Gauss35(x);
    const float lo = 0.3f * (1.0f - l2) + 0.1f;
    *low = lo;
    float m = lo * std::fmin(1.0f, 0.5f * m2 + n) + e1 * e2 - 0.2f;
    // Ridges from two smooth noises A and B at scales 1.5 / 4 and 5 / 10 of the pick-up scale.
    const float sc = m_rPickupScale;
    const int32_t a = static_cast<int32_t>(
        ValueNoiseSmooth(&m_Random, Nearest(1.5f * sc * u * width), Nearest(4.0f * sc * t * width)));
    const int32_t b = static_cast<int32_t>(
        ValueNoiseSmooth(&m_Random, Nearest(5.0f * sc * u * width), Nearest(10.0f * sc * t * width)));
    int32_t r = 0;
    if (m_rStreakMix > 0.5f) {
        const int32_t k = Nearest(2.0f * (m_rStreakMix - 0.5f) * 65535.0f);
        const int64_t step = (static_cast<int64_t>(std::abs(b - a)) * k + 0x7FFF) >> 16;
        const int32_t mixed = static_cast<int32_t>(b > a ? a + step : a - step);
        r = (0x8000 - std::abs(mixed - 0x8000)) / 2;
        if (m > lo)
            m += (lo - m) * static_cast<float>(r) / 8192.0f * (m_rStreakMix - 0.5f);
    } else {
        r = (0x8000 - std::abs(a - 0x8000)) / 2;
    }
    const uint32_t r2 = (static_cast<uint32_t>(r) * static_cast<uint32_t>(r)) >> 15;
    const float ridge = static_cast<float>(r2) - 512.0f;
    const float d4 = (1.0f - 0.8f * m2) * l2 * (ridge > 0 ? ridge : 0.0f) + 60.0f - static_cast<float>(b) / 256.0f;
    if (d4 < 0)
        *f = std::fmax(0.0f, *f + d4 / 100.0f);
    const int32_t d = Nearest(d4);
    *deposit = d > 0 ? d : 0;
    return m;
}

void COilPaintNew::StreakProfile(
    float u, float t, float across, float width, float m2, float* f, int32_t* deposit) const
{
    const int32_t phase = m_nDabPhase;
    float m = 0, lo = 0.5f, hi = 0.73f;
    if (phase != 4) {
        m = headpaint::EdgeStreak(phase, u, t, across, width, 3.0f * m_rPickupScale, m_Random.z, m_nPatternOffset);
    } else {
        m = TapStreak(u, t, width, m2, f, deposit, &lo);
        hi = lo + 0.23f;
    }
    // hi - lo is 0.23 in every phase.
    headpaint::CutProfile(m, lo, hi, f);
}

void COilPaintNew::RenderDab(
    PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt)
{
    const float u = position.x;
    const float t = position.y;
    // 1. Across the head, mirrored when flipped; a tap's dab jitters across the head.
    const float across
        = headpaint::Across(u, t, m_fHeadFlipped != 0, m_nDabPhase == 4, m_Random.z, m_nPatternOffset, 1000000.0f);
    // 2. The head sample S and the coverage profile f there.
    SOilDab dab;
    SampleHeadRecord(&dab.sample, &dab.f, u, across, width);
    const float th = m_rStepThinning;
    dab.m2 = 2.0f * th < 1.0f ? 2.0f * th : 1.0f;
    dab.deposit = static_cast<int32_t>(dab.sample.thickness & 0xFFFF);

    // 3. Streaks at the stroke's first, turning and last dabs.
    if (m_nDabPhase >= 0 && m_nDabPhase <= 4)
        StreakProfile(u, t, across, width, dab.m2, &dab.f, &dab.deposit);
    LayOilPaint(cell, dab, grain, u, coverage);
}

oillay::Dab COilPaintNew::LayDab() const
{
    const float th = m_rStepThinning;
    const float m2 = 2.0f * th < 1.0f ? 2.0f * th : 1.0f;
    oillay::Dab dab;
    dab.depositFactor = 1.0f - 0.8f * m2;
    headgrain::Take(dab, m_PrevHead, m_CurHead);
    dab.ignoreWet = m_fIgnoreWet != 0;
    return dab;
}

void COilPaintNew::LayOilPaint(PaintCell* cell, const SOilDab& dab, int32_t grain, float u, int32_t coverage)
{
    // 4.-8. The coverage, the thickness over the paper, the wet flag and the thin deposit's coverage.
    oillay::Dab lay = LayDab();
    lay.depositFactor = 1.0f - 0.8f * dab.m2;
    const oillay::CellOut out = oillay::Cell(
        lay, { dab.f, CPixel::A(dab.sample.colour), dab.deposit, coverage, u, grain, cell->thickness, cell->Flag() });
    FinishOilCell(cell, dab.sample, dab.f, coverage, out);
    // 10. The colour.
    headpaint::LaySample(cell, dab.sample, out.fp, &GetGammaTables());
}

void COilPaintNew::FinishOilCell(
    PaintCell* cell, const CHeadRecord& sample, float f, int32_t coverage, const oillay::CellOut& out) const
{
    cell->thickness = static_cast<uint16_t>(out.thickness);
    cell->SetFlag(out.flag);
    TintOilCell(cell, sample, f, coverage, out);
}

bool COilPaintNew::Tints() const
{
    return m_rStepThinning > 0.5f && !m_fIgnoreWet;
}

void COilPaintNew::TintOilCell(
    PaintCell* cell, const CHeadRecord& sample, float f, int32_t coverage, const oillay::CellOut& out) const
{
    // 9. Thinned paint on a cell without thickness tints it: its alpha moves toward Sa by z.
    const float th = m_rStepThinning;
    const uint32_t sa = CPixel::A(sample.colour);
    const int32_t dPrime = out.dPrime;
    if (cell->thickness == 0 && Tints()) {
        const int32_t z = Nearest((th - 0.5f) * static_cast<float>(coverage) * f * (dPrime <= 32 ? out.kd : 1.0f));
        if (dPrime > 32 && cell->Alpha() == 0)
            cell->colour = WithAlpha(sample.colour, 0);
        const int32_t alpha = MoveToward(static_cast<int32_t>(cell->Alpha()), static_cast<int32_t>(sa), z);
        cell->colour = WithAlpha(cell->colour, static_cast<uint32_t>(alpha < 0 ? 0 : alpha));
    }
}

void COilPaintNew::RenderDabStretch(const SDabStretch& stretch)
{
    constexpr int32_t kMax = SDabStretch::kMaxCells;
    const bool flipped = m_fHeadFlipped != 0;
    // The streaks and a tap's jitter take each cell's own place, as RenderDab's steps 1 and 3.
    const bool streaks = headstretch::Streaks(m_nDabPhase);
    float places[kMax];
    const float* across
        = headstretch::DabPlaces(stretch, flipped, m_nDabPhase, m_Random.z, m_nPatternOffset, 1000000.0f, places);
    auto layRow = [this, &stretch, streaks, across](headstretch::Samples& in, int32_t* fp) {
        if (streaks) {
            const float th = m_rStepThinning;
            const float m2 = 2.0f * th < 1.0f ? 2.0f * th : 1.0f;
            for (int32_t i = 0; i < stretch.count; ++i)
                StreakProfile(
                    stretch.along[i], stretch.across[i], across[i], stretch.width[i], m2, &in.f[i], &in.deposit[i]);
        }
        int32_t dPrime[kMax];
        uint32_t outThickness[kMax], outFlag[kMax];
        float kd[kMax];
        oillay::Row(LayDab(), in.In(stretch), { fp, dPrime, kd, outThickness, outFlag }, stretch.count);
        oillay::StoreRow(stretch.cells, outThickness, outFlag, stretch.count);
        if (!Tints())
            return;
        const CHeadRecord* samples = in.Records();
        for (int32_t i = 0; i < stretch.count; ++i)
            TintOilCell(stretch.cells + i, samples[i], in.f[i], stretch.coverage[i],
                { fp[i], dPrime[i], kd[i], outThickness[i], outFlag[i] });
    };
    headstretch::Paint(stretch, across, *this, &COilPaintNew::SampleHeadRecords, &GetGammaTables(), layRow);
}
