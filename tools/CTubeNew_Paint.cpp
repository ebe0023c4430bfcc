// The paint tube's bead: what every canvas cell under a dab receives (RenderDab), the hashed noises
// its ridges and frills come from, and the stroke-length bookkeeping the ridges run along.
//
// Notation of the formulas: nearest() rounds halves away from zero (NaN gives 0, beyond the int32
// range saturates); trunc() truncates toward zero; u runs along the segment 0..1, v across the stroke
// 0..1; w is the strip's width in pixels at the cell and c the renderer's coverage 0..256; a and b the
// head profile's edge ramp and height, t the bead profile; A the paint amount; p the pressure at u;
// Bias() is BiasCurve.h's. "x moved toward y by U" is x + (((y - x) U + 127) >> 8) on the magnitude.
// Single precision throughout except where double is said.

#include <tools/CTubeNew.h>

#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/MathConstants.h>
#include <foundation/SinCosTable.h>
#include <imaging/ValueNoise.h>
#include <tools/BiasCurve.h>
#include <tools/BrushMath.h>
#include <tools/CellDepositRows.h>
#include <tools/HeadGrainRange.h>
#include <tools/TubeBeadRows.h>
#include <tools/TubeRidges.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

using namespace brushmath;

namespace {

// cos(phi) from the shared table: linear between the entries at trunc(phi 7999 / 2 pi) and the next.
float TableCos(float phi)
{
    const SinCosEntry* table = SinCosTable();
    const float position = phi * static_cast<float>(kSinCosStepsPerTurn) / kTwoPiF;
    int32_t i = static_cast<int32_t>(position);
    i = i < 0 ? 0 : (i > kSinCosStepsPerTurn ? kSinCosStepsPerTurn : i);
    const float f = position - static_cast<float>(i);
    return table[i].cos + (table[i + 1].cos - table[i].cos) * f;
}

// The cap's edge shaping of the profile value a by the bell G: G <= 0.1 clears it, 0.1 .. 0.3 ramps it.
float CapRamp(float a, double g)
{
    if (g <= 0.1)
        return 0;
    if (g < 0.3)
        return a * static_cast<float>((g - 0.1) / 0.2);
    return a;
}

// Every tube's profiles take serials from one count, so that a thread's kept samples never pass from one
// tube, or one change of its profiles, to another.
std::atomic<uint64_t> s_nextProfileSerial { 0 };

// A run's terms worked out on a thread for a place across the stroke, a strip width and a head flipped or
// not, from the profiles with that serial (0: none). The rows of a stroke along one direction meet the
// same places dab after dab, so a thread keeps one per slot of a small table.
struct SProfileMemo {
    uint64_t serial { 0 };
    uint32_t across { 0 };
    uint32_t width { 0 };
    bool flipped { false };
    CTubeNew::SRunTerms terms {};
};
// A dab at radius 32 meets some 64 places across: 1024 slots keep all but a few of them from sharing a
// slot (and taking each other's place dab after dab).
constexpr uint32_t kProfileSlots = 1024;

// The slot of a place across, a width and a flip (their bits mixed, the top ten kept).
uint32_t ProfileSlot(uint32_t across, uint32_t width, bool flipped)
{
    return ((across * 0x9E3779B1u) ^ (width * 0x85EBCA77u) ^ (flipped ? 0x27D4EB2Fu : 0u)) >> 22;
}

// cos(1.4 (v - 0.5)), the angle taken into 0..2 pi.
float RidgeCosine(float v)
{
    float phi = 1.4f * (v - 0.5f);
    if (phi < 0)
        phi += kTwoPiF;
    return TableCos(phi);
}

// One cell under a cap or tap dab while its scrape and cap are worked out: where it lies, the profiles
// there and what the steps below make of its paint.
struct SBeadCell {
    float u { 0 }; // along the segment
    float v { 0 }; // across the stroke
    float w { 0 }; // the strip's width
    int32_t c { 0 }; // the coverage
    float a { 0 }; // the head profile's edge ramp
    float b { 0 }; // the head profile's height
    float p { 0 }; // the pressure at u
    float wPrime { 0 }; // min(w, max size)
    int32_t amount { 0 }; // A
    int32_t thickness { 0 };
};

// The values of a stretch's cells between the steps, one array each (cell i at index i); filled by the
// steps, not initialised.
struct SBeadRow {
    static constexpr int32_t kMax = CToolBase::SDabStretch::kMaxCells;
    float a[kMax]; // the head profile's edge ramp
    float b[kMax]; // the head profile's height
    float cosine[kMax]; // cos(1.4 (v - 0.5))
    float p[kMax]; // the pressure at u
    float height[kMax]; // the bead height T
    int32_t thickness[kMax];
    int32_t amount[kMax]; // A
    int32_t alpha[kMax]; // the deposit alpha
};

// Calls run(from, to) for each longest run [from, to) of the count cells whose values in first and in
// second have the same bits. A row's cells mostly lie at one cross-section and strip width, so a stretch
// (of one row or of several) holds a few such runs, and what depends on those values alone is worked out
// once a run.
template<typename Run> void ForEachRun(const float* first, const float* second, int32_t count, const Run& run)
{
    int32_t from = 0;
    for (int32_t i = 1; i <= count; ++i) {
        if (i == count || std::bit_cast<uint32_t>(first[i]) != std::bit_cast<uint32_t>(first[from])
            || std::bit_cast<uint32_t>(second[i]) != std::bit_cast<uint32_t>(second[from])) {
            run(from, i);
            from = i;
        }
    }
}

// The frill noise N of the caps at (nearest(u w 10000 + 200 counter), nearest(v w 10000)), as the radius
// offset (N - 32768) / 196608.
float Frill(const SBeadCell& s, uint32_t seed, int32_t counter)
{
    const RandomState state { seed, 0 };
    const int32_t n = static_cast<int32_t>(ValueNoiseSmooth(
        &state, Nearest(s.u * s.w * 10000.0f + 200.0f * static_cast<float>(counter)), Nearest(s.v * s.w * 10000.0f)));
    return static_cast<float>(n - 32768) / 196608.0f;
}

// The round end cap (kind 1): r' = r + the frill; inside 0.9 more paint, beyond it on the far half
// (q > 0) the edge fades out by 1 - 10 (r' - 0.9) and is gone beyond 1.
void RoundEndCap(SBeadCell& s, float q, float r, uint32_t seed, int32_t counter)
{
    const float rPrime = r + Frill(s, seed, counter);
    if (rPrime <= 0.9f)
        s.amount += Nearest(4.0f * static_cast<float>(s.amount) * (1.0f - Bias(rPrime / 0.9f, 0.75f)));
    else if (rPrime <= 1.0f && q > 0)
        s.a = 1.0f - 10.0f * (rPrime - 0.9f);
    else if (q > 0)
        s.a = 0;
    s.thickness = tubebead::Scraped(s.thickness, static_cast<float>(s.c) * Bias(s.a, 0.8f) / 255.0f);
}

// A tap (kind 4): a frilled round blob. theta = atan2(q, s) in double; F = (100 - w') 50000 + 500000;
// N' = Noise1(nearest(200 counter + theta F)); r' = r + (N - 32768) / 196608 + r (N' - 32768) / 1572864.
void TapBlob(SBeadCell& s, float q, float across, float r, uint32_t seed, int32_t counter)
{
    const double theta = std::atan2(static_cast<double>(q), static_cast<double>(across));
    const double f = (100.0 - static_cast<double>(s.wPrime)) * 50000.0 + 500000.0;
    const int32_t x = RoundHalfAway(200.0 * static_cast<double>(counter) + theta * f);
    const float nPrime = static_cast<float>(static_cast<int32_t>(CTubeNew::Noise1(seed, x)) - 32768);
    const float rPrime = r + Frill(s, seed, counter) + r * nPrime / 1572864.0f;
    int32_t a4 = 0;
    if (rPrime <= 0.9f) {
        const float tau = rPrime / 0.9f;
        const float big = 4.0f * static_cast<float>(s.amount);
        a4 = Nearest(big * (1.0f - Bias(tau, 0.75f)));
        if (s.p > 0.5f)
            a4 += Nearest(big * Bias(tau, 0.12f) * (1.0f - Bias(tau, 0.08f)) * (2.0f * s.p - 1.0f));
    } else if (rPrime <= 1.0f) {
        s.a = 1.0f - 10.0f * (rPrime - 0.9f);
    } else {
        s.a = 0;
    }
    // h = (cos(pi min(r', 1)) + 1) / 2.000001 in double (the divisor the single-precision 2.000001).
    const double h
        = (std::cos(kPi * static_cast<double>(rPrime < 1.0f ? rPrime : 1.0f)) + 1.0) / static_cast<double>(2.000001f);
    s.thickness = tubebead::Scraped(s.thickness, static_cast<float>(s.c) * Bias(static_cast<float>(h), 0.8f) / 255.0f);
    s.amount = a4;
    s.b = 1.0f;
}

// Scraping and caps by the dab kind; true for a tap.
bool ScrapeAndCap(SBeadCell& s, int32_t kind, uint32_t seed, int32_t counter)
{
    const float q = 2.0f * (s.u - 0.5f);
    const float across = 2.0f * (s.v - 0.5f);
    if (kind == -1) {
        // A bare cell stays bare whatever the strength (0 min(1, s) is 0 or NaN, which nearest() makes 0).
        if (s.thickness != 0)
            s.thickness = tubebead::Scraped(s.thickness, static_cast<float>(s.c) * Bias(s.b, 0.45f) / 285.0f);
    } else if (kind == 0 || kind == 2 || kind == 3) {
        // G = exp(-0.5 (3.5 (v - 0.5))^2) exp(-0.5 (7 x)^2), x = 1 - u for kinds 0 and 3, u for kind 2.
        const double across35 = 3.5 * (static_cast<double>(s.v) - 0.5);
        const double x = kind == 2 ? static_cast<double>(s.u) : 1.0 - static_cast<double>(s.u);
        const double g = std::exp(-0.5 * across35 * across35) * std::exp(-0.5 * (7.0 * x) * (7.0 * x));
        s.a = CapRamp(s.a, g);
        s.thickness = tubebead::Scraped(s.thickness, static_cast<float>(s.c) * Bias(s.a, 0.8f) / 255.0f);
    } else if (kind == 1) {
        RoundEndCap(s, q, std::sqrt(q * q + across * across), seed, counter);
    } else if (kind == 4) {
        TapBlob(s, q, across, std::sqrt(q * q + across * across), seed, counter);
        return true;
    }
    return false;
}

} // namespace

// What every cell of a dab takes from the tool, read once before its cells.
struct CTubeNew::SBeadDab {
    uint32_t seed { 0 };
    int32_t counter { 0 };
    int32_t phase { -1 };
    bool flipped { false };
    float maxSize { 0 };
    uint32_t colour { 0 };
    uint8_t metal { 0 };
    const GammaTables* tables { nullptr };
    // The pressure at u is p0 + (p1 - p0) u.
    float pressure { 0 };
    float pressureRise { 0 };
    // z = min(size, 1) and A = nearest(20000 z).
    float z { 0 };
    int32_t amount { 0 };
    // L = travelled + u segment.
    float travelled { 0 };
    float segment { 0 };
    int32_t prevMin { 0 }, prevMax { 0 }, curMin { 0 }, curMax { 0 };
};

namespace {

// Ridges along the bead, with L the length travelled to u and z = min(size, 1):
// N2 = Noise1(nearest(L (5000 - 3500 z))); Y = L + w (cos(1.4 (v - 0.5)) + N2 / 300000);
// N3 = Noise1(nearest(8000 Y - 3000 z)); S = |sin(Y / (3.5 z + 0.5))| (double), S' = S^2 (3 - 2S);
// f = Noise2(nearest(300 L), nearest(20000 (v - 0.5) w)) / 65535; R = 512 Bias(f, 0.8)
// + (p - 0.5) 0.25 A S' N3 / 65536 above half pressure; A = max(A + nearest(R), 0).
// A run's cells are taken together: their noises and sines are worked out side by side (TubeRidges.h).
void RidgedAmounts(const CTubeNew::SBeadDab& dab, const CToolBase::SDabStretch& stretch, int32_t count, SBeadRow* row)
{
    constexpr int32_t kMax = CToolBase::SDabStretch::kMaxCells;
    float y[kMax], n3[kMax], f[kMax], shape[kMax];
    const float z = dab.z;
    // A count rather than a flag, so that the compiler takes the cells several at a time.
    int32_t pressed = 0;
    for (int32_t i = 0; i < count; ++i)
        pressed += row->p[i] > 0.5f ? 1 : 0;
    const tuberidge::RidgeDab terms { dab.seed, dab.travelled, dab.segment, 5000.0f - 3500.0f * z, 3000.0f * z };
    tuberidge::RidgeInputs(terms, { stretch.along, stretch.across, stretch.width, row->cosine }, count, y, n3, f);
    if (pressed > 0)
        tuberidge::SineShapes(y, 3.5f * z + 0.5f, count, shape);
    else
        std::fill_n(shape, count, 0.0f);
    tuberidge::RidgedAmounts(f, row->p, shape, n3, count, row->amount);
}

// Scraping and caps of a cap or tap dab (steps 2 and 3) for every cell of the stretch, one at a time, with
// the pressure at u held to 0..1 and the deposit alpha nearest(a x colour alpha x c) >> 8 within 0..255.
// True when the dab is a tap.
bool PrepareCappedCells(
    const CTubeNew::SBeadDab& dab, const CToolBase::SDabStretch& stretch, int32_t count, SBeadRow* row)
{
    bool tap = false;
    for (int32_t i = 0; i < count; ++i) {
        SBeadCell s;
        s.u = stretch.along[i];
        s.v = stretch.across[i];
        s.w = stretch.width[i];
        s.c = stretch.coverage[i];
        s.a = row->a[i];
        s.b = row->b[i];
        s.p = Unit(dab.pressure + dab.pressureRise * s.u);
        s.wPrime = s.w < dab.maxSize ? s.w : dab.maxSize;
        s.amount = row->amount[i];
        s.thickness = row->thickness[i];
        tap = ScrapeAndCap(s, dab.phase, dab.seed, dab.counter);
        const int32_t alpha = Nearest(s.a * static_cast<float>(CPixel::A(dab.colour)) * static_cast<float>(s.c)) >> 8;
        row->alpha[i] = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
        row->b[i] = s.b;
        row->p[i] = s.p;
        row->amount[i] = s.amount;
        row->thickness[i] = s.thickness;
    }
    return tap;
}

// Steps 1 to 3 for every cell of the stretch: where it lies, its profiles, height and pressure, the
// scrape and caps of the dab kind, and the deposit alpha; with the ridge cosine of step 4. True when the
// dab is a tap.
template<typename Terms>
bool PrepareBeadCells(const CTubeNew::SBeadDab& dab, const CToolBase::SDabStretch& stretch, int32_t count,
    const Terms& runTerms, SBeadRow* row)
{
    // 1. Preparation: the cross-section mirrored with the head, the profiles there, the amount
    //    A = nearest(20000 min(size, 1)), w' = min(w, max size) and the bead height
    //    T = Bias(t, 0.95 + 0.045 w' / max size), each once for a run of cells at one cross-section and width.
    ForEachRun(stretch.across, stretch.width, count, [&](int32_t from, int32_t to) {
        const float w = stretch.width[from];
        const CTubeNew::SRunTerms terms = runTerms(stretch.across[from], w);
        const float wPrime = w < dab.maxSize ? w : dab.maxSize;
        std::fill(row->a + from, row->a + to, terms.a);
        std::fill(row->b + from, row->b + to, terms.b);
        std::fill(row->cosine + from, row->cosine + to, terms.cosine);
        std::fill(row->height + from, row->height + to, Bias(terms.t, 0.95f + 0.045f * wPrime / dab.maxSize));
    });
    for (int32_t i = 0; i < count; ++i)
        row->thickness[i] = stretch.cells[i].thickness;
    std::fill_n(row->amount, count, dab.amount);
    if (dab.phase != -1)
        return PrepareCappedCells(dab, stretch, count, row);
    // The plain dab: the pressure at u held to 0..1, the scrape and the deposit alpha (steps 2 and 3), cells
    // side by side.
    const tubebead::PlainDab plain { dab.pressure, dab.pressureRise, static_cast<float>(CPixel::A(dab.colour)) };
    tubebead::PreparePlain(
        plain, { stretch.along, row->a, row->b, stretch.coverage }, count, { row->p, row->thickness, row->alpha });
    return false;
}

// Steps 5 to 7 for every cell of the stretch: the thickness on the paper range lo..hi at u (each end moved
// from the previous dab's toward this one's by U = nearest(256 u)), the catch of thin paint on the grain's
// tops, and the colour at that alpha with the sheen moved toward 252 and the metal toward k.
void LayBeadCells(
    const CTubeNew::SBeadDab& dab, const CToolBase::SDabStretch& stretch, int32_t count, const SBeadRow& row, bool tap)
{
    constexpr int32_t kMax = SBeadRow::kMax;
    int32_t alphas[kMax];
    const tubebead::LayDab lay { dab.prevMin, dab.prevMax, dab.curMin, dab.curMax, tap };
    tubebead::Lay(lay,
        { stretch.along, stretch.grain, row.thickness, row.amount, row.b, stretch.coverage, row.height, row.alpha },
        count, stretch.cells, alphas);
    uint32_t colours[kMax];
    uint8_t sheens[kMax], metals[kMax];
    for (int32_t i = 0; i < count; ++i)
        colours[i] = (dab.colour & CPixel::kColourMask) | (static_cast<uint32_t>(alphas[i]) << 24);
    std::fill_n(sheens, count, uint8_t { 252 });
    std::fill_n(metals, count, dab.metal);
    depositrows::Row(stretch.cells, { colours, sheens, metals }, count, dab.tables);
}

} // namespace

uint64_t CTubeNew::NextProfileSerial()
{
    return s_nextProfileSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t CTubeNew::Noise1(uint32_t s, int32_t x)
{
    return tuberidge::Noise1(s, x);
}

uint32_t CTubeNew::Noise2(uint32_t s, int32_t x, int32_t y)
{
    // V(i, j) = Fold(Hx(i) Hy(j) XOR Hx(i)) is the lattice hash the tools' value noise interpolates
    // the same way (along j by Smooth(fy), then along i by Smooth(fx)).
    return ToolValueNoise(s, x, y);
}

int32_t CTubeNew::RenderStrokeParallel(SStrokeTarget* target, vCRect* changed)
{
    // The dab's colour and metallic byte k = nearest(255 metallic), asked on this thread once.
    m_nDabColour = GetCurrentColour();
    m_nDabMetal = static_cast<uint8_t>(Nearest(255.0f * Unit(GetColourParameter())));
    // The segment runs from the previous edge midpoint to this one (none at the stroke's first dab):
    // its length is known while the cells render, and the travelled length takes it in afterwards, so
    // the ridges at u run along L = travelled length + u x segment length.
    const vCRPoint mid { (m_CurHead.edge[0] + m_CurHead.edge[2]) * 0.5f,
        (m_CurHead.edge[1] + m_CurHead.edge[3]) * 0.5f };
    const vCRPoint from = m_nStepCount == 0 ? mid : m_PrevDabPos;
    const float dx = mid.x - from.x, dy = mid.y - from.y;
    m_rStepLength = std::sqrt(dx * dx + dy * dy);
    const int32_t result = CToolBase::RenderStrokeParallel(target, changed);
    m_rStrokeDistance += m_rStepLength;
    m_PrevDabPos = mid;
    m_CurDabPos = mid;
    return result;
}

CTubeNew::SRunTerms CTubeNew::RunTerms(float v, float width, bool flipped)
{
    // The terms depend on the place across, the width and the flip alone, which the rows of a stroke along
    // one direction meet again dab after dab: each thread keeps the terms it worked out from these profiles.
    thread_local SProfileMemo memo[kProfileSlots];
    const uint32_t acrossBits = std::bit_cast<uint32_t>(v), widthBits = std::bit_cast<uint32_t>(width);
    SProfileMemo& kept = memo[ProfileSlot(acrossBits, widthBits, flipped)];
    if (kept.serial != m_nProfileSerial || kept.across != acrossBits || kept.width != widthBits
        || kept.flipped != flipped) {
        const float across = flipped ? 1.0f - v : v;
        SRunTerms& terms = kept.terms;
        terms.a = 0;
        terms.b = 0;
        SampleHeadProfile(&terms.a, &terms.b, across, width);
        terms.t = SampleCurve(m_aBead, across, width);
        terms.cosine = RidgeCosine(v);
        kept.serial = m_nProfileSerial;
        kept.across = acrossBits;
        kept.width = widthBits;
        kept.flipped = flipped;
    }
    return kept.terms;
}

CTubeNew::SBeadDab CTubeNew::MakeBeadDab()
{
    SBeadDab dab;
    dab.seed = static_cast<uint32_t>(m_nStrokeSeed);
    dab.counter = m_nStrokeCounter;
    dab.phase = m_nDabPhase;
    dab.flipped = m_fHeadFlipped != 0;
    dab.maxSize = GetMaxSize();
    dab.colour = m_nDabColour;
    dab.metal = m_nDabMetal;
    dab.tables = &GetGammaTables();
    dab.pressure = m_PrevHead.sample.pressure;
    dab.pressureRise = m_CurHead.sample.pressure - m_PrevHead.sample.pressure;
    dab.z = m_rSize < 1.0f ? m_rSize : 1.0f;
    dab.amount = Nearest(20000.0f * dab.z);
    dab.travelled = m_rStrokeDistance;
    dab.segment = m_rStepLength;
    headgrain::Take(dab, m_PrevHead, m_CurHead);
    return dab;
}

void CTubeNew::RenderDab(
    PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt cellAt)
{
    SDabStretch one;
    one.cells = cell;
    one.x = cellAt.x;
    one.y = cellAt.y;
    one.count = 1;
    one.grain[0] = grain;
    one.coverage[0] = coverage;
    one.along[0] = position.x;
    one.across[0] = position.y;
    one.width[0] = width;
    PaintBead(one);
}

void CTubeNew::RenderDabStretch(const SDabStretch& stretch)
{
    PaintBead(stretch);
}

void CTubeNew::PaintBead(const SDabStretch& stretch)
{
    const SBeadDab dab = MakeBeadDab();
    const int32_t count = stretch.count < SBeadRow::kMax ? stretch.count : SBeadRow::kMax;
    SBeadRow row;
    const auto runTerms = [this, &dab](float v, float width) { return RunTerms(v, width, dab.flipped); };
    const bool tap = PrepareBeadCells(dab, stretch, count, runTerms, &row);
    // 4. Ridges along the bead (not for a tap).
    if (!tap)
        RidgedAmounts(dab, stretch, count, &row);
    LayBeadCells(dab, stretch, count, row, tap);
}
