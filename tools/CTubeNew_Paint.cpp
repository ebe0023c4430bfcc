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
#include <tools/HeadGrainRange.h>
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

// The thickness T less nearest(T min(1, s)): what a scrape of strength s leaves.
int32_t Scraped(int32_t thickness, float s)
{
    const float f = s < 1.0f ? s : 1.0f;
    const int32_t removed = Nearest(static_cast<float>(thickness) * f);
    const int32_t left = thickness - removed;
    return left < 0 ? 0 : (left > 65535 ? 65535 : left);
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

// Every tube's dabs take serials from one count, so that a thread's kept profiles never pass from one dab
// (or tube) to another.
std::atomic<uint64_t> s_nextDabSerial { 0 };

// The head profile's a and b and the bead profile t last sampled on a thread, at a cross-section and
// width in the dab with that serial (0: none).
struct SProfileMemo {
    uint64_t dab { 0 };
    float across { 0 };
    float width { 0 };
    float a { 0 };
    float b { 0 };
    float t { 0 };
};

// One cell under a dab while the bead is laid on it: where it lies, the profiles there and what the
// steps below make of its paint.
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
    s.thickness = Scraped(s.thickness, static_cast<float>(s.c) * Bias(s.a, 0.8f) / 255.0f);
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
    s.thickness = Scraped(s.thickness, static_cast<float>(s.c) * Bias(static_cast<float>(h), 0.8f) / 255.0f);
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
            s.thickness = Scraped(s.thickness, static_cast<float>(s.c) * Bias(s.b, 0.45f) / 285.0f);
    } else if (kind == 0 || kind == 2 || kind == 3) {
        // G = exp(-0.5 (3.5 (v - 0.5))^2) exp(-0.5 (7 x)^2), x = 1 - u for kinds 0 and 3, u for kind 2.
        const double across35 = 3.5 * (static_cast<double>(s.v) - 0.5);
        const double x = kind == 2 ? static_cast<double>(s.u) : 1.0 - static_cast<double>(s.u);
        const double g = std::exp(-0.5 * across35 * across35) * std::exp(-0.5 * (7.0 * x) * (7.0 * x));
        s.a = CapRamp(s.a, g);
        s.thickness = Scraped(s.thickness, static_cast<float>(s.c) * Bias(s.a, 0.8f) / 255.0f);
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
// The cells of a run are taken together: their noises and sines are worked out side by side
// (TubeRidges.h).
void RidgedAmounts(const CTubeNew::SBeadDab& dab, SBeadCell* s, int32_t count)
{
    constexpr int32_t kMax = CToolBase::SDabStretch::kMaxCells;
    float u[kMax], v[kMax], w[kMax], cosines[kMax], p[kMax];
    int32_t amounts[kMax];
    float y[kMax], n3[kMax], f[kMax], shape[kMax];
    const float z = dab.z;
    bool pressed = false;
    // cos(1.4 (v - 0.5)) depends on v alone, which the cells of a row mostly share.
    float cosineV = 0, cosine = 0;
    bool cosineKept = false;
    for (int32_t i = 0; i < count; ++i) {
        const SBeadCell& c = s[i];
        if (!cosineKept || std::bit_cast<uint32_t>(c.v) != std::bit_cast<uint32_t>(cosineV)) {
            float phi = 1.4f * (c.v - 0.5f);
            if (phi < 0)
                phi += kTwoPiF;
            cosine = TableCos(phi);
            cosineV = c.v;
            cosineKept = true;
        }
        u[i] = c.u;
        v[i] = c.v;
        w[i] = c.w;
        cosines[i] = cosine;
        p[i] = c.p;
        amounts[i] = c.amount;
        pressed = pressed || c.p > 0.5f;
    }
    const tuberidge::RidgeDab terms { dab.seed, dab.travelled, dab.segment, 5000.0f - 3500.0f * z, 3000.0f * z };
    tuberidge::RidgeInputs(terms, { u, v, w, cosines }, count, y, n3, f);
    if (pressed)
        tuberidge::SineShapes(y, 3.5f * z + 0.5f, count, shape);
    else
        std::fill_n(shape, count, 0.0f);
    tuberidge::RidgedAmounts(f, p, shape, n3, count, amounts);
    for (int32_t i = 0; i < count; ++i)
        s[i].amount = amounts[i];
}

// The thickness the bead leaves on the cell (g the grain within lo..hi) and its wet flag; answers B.
// W = T0 on wet paint, else 0; B = g + (wet ? 0 : T0 / 2); T0 -= trunc(T W alpha / 255) (not for a tap);
// target = nearest(alpha A b / 1760) + W + lo - B within 0..65535; thickness = T0 + floor((target - W)
// alpha / 256) within 0..65535.
int64_t LayThickness(PaintCell* cell, const SBeadCell& s, int32_t g, int32_t lo, float bigT, int32_t alpha, bool tap)
{
    const bool wet = cell->Flag() != 0;
    const int64_t wetT = wet ? s.thickness : 0;
    const int64_t base = g + (wet ? 0 : s.thickness / 2);
    int64_t t0 = s.thickness;
    // On dry paper W is 0 and so is what it takes away, for a finite T.
    if (!tap && (wetT != 0 || !std::isfinite(bigT)))
        t0 -= static_cast<int64_t>(bigT * static_cast<float>(wetT) * static_cast<float>(alpha) / 255.0f);
    const int64_t target
        = Word16(static_cast<int64_t>(Nearest(static_cast<float>(alpha) * static_cast<float>(s.amount) * s.b / 1760.0f))
            + wetT + lo - base);
    const int64_t moved = (target - wetT) * alpha;
    cell->thickness = static_cast<uint16_t>(Word16(t0 + (moved >= 0 ? moved / 256 : -((-moved + 255) / 256))));
    if (alpha * s.c != 0)
        cell->SetFlag(1);
    return base;
}

// Thin paint catches on the grain's tops: with f = A / 32, A2 = alpha + (256 - alpha) f and
// r = (B - lo) / (max(hi, B) - lo) (over 1 when that span is 1 or less),
// alpha = nearest(alpha (f A2 + (1 - f) A2 r)) >> 8, within 0..255.
int32_t CaughtAlpha(int32_t alpha, int32_t amount, int64_t base, int32_t lo, int32_t hi)
{
    const int64_t top = hi > base ? hi : base;
    const float span = top - lo > 1 ? static_cast<float>(top - lo) : 1.0f;
    const float ratio = static_cast<float>(base - lo) / span;
    const float f = static_cast<float>(amount) / 32.0f;
    const float a2 = static_cast<float>(alpha) + static_cast<float>(256 - alpha) * f;
    alpha = Nearest(static_cast<float>(alpha) * (f * a2 + (1.0f - f) * a2 * ratio)) >> 8;
    return alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
}

} // namespace

uint64_t CTubeNew::NextDabSerial()
{
    return s_nextDabSerial.fetch_add(1, std::memory_order_relaxed) + 1;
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
    m_nDabSerial = NextDabSerial();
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

void CTubeNew::SampleProfiles(float across, float width, float* a, float* b, float* t)
{
    // The profiles depend on the cross-section and the width alone, which most cells share with the cell
    // before them on their row: each thread keeps the last ones it sampled in this dab.
    thread_local SProfileMemo memo;
    if (memo.dab != m_nDabSerial || memo.across != across || memo.width != width) {
        memo.a = 0;
        memo.b = 0;
        SampleHeadProfile(&memo.a, &memo.b, across, width);
        memo.t = SampleCurve(m_aBead, across, width);
        memo.dab = m_nDabSerial;
        memo.across = across;
        memo.width = width;
    }
    *a = memo.a;
    *b = memo.b;
    *t = memo.t;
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
    constexpr int32_t kMax = SDabStretch::kMaxCells;
    const SBeadDab dab = MakeBeadDab();
    const int32_t count = stretch.count < kMax ? stretch.count : kMax;
    const uint32_t colour = dab.colour;
    SBeadCell cells[kMax];
    float heights[kMax];
    int32_t alphas[kMax];
    bool tap = false;
    // The profiles depend on the cross-section and the width alone, and T on t and w' alone, which the
    // cells of a row mostly share.
    float profileAcross = 0, profileWidth = 0, profileA = 0, profileB = 0, profileT = 0;
    bool profileKept = false;
    float heightT = 0, heightW = 0, height = 0;
    bool heightKept = false;
    for (int32_t i = 0; i < count; ++i) {
        SBeadCell& s = cells[i];
        s.u = stretch.along[i];
        s.v = stretch.across[i];
        s.w = stretch.width[i];
        s.c = stretch.coverage[i];

        // 1. Preparation: the cross-section mirrored with the head, the profiles there, the pressure at u
        //    (held to 0..1), the amount A = nearest(20000 min(size, 1)), w' = min(w, max size) and the
        //    bead height T = Bias(t, 0.95 + 0.045 w' / max size).
        const float across = dab.flipped ? 1.0f - s.v : s.v;
        if (!profileKept || std::bit_cast<uint32_t>(across) != std::bit_cast<uint32_t>(profileAcross)
            || std::bit_cast<uint32_t>(s.w) != std::bit_cast<uint32_t>(profileWidth)) {
            SampleProfiles(across, s.w, &profileA, &profileB, &profileT);
            profileAcross = across;
            profileWidth = s.w;
            profileKept = true;
        }
        s.a = profileA;
        s.b = profileB;
        const float t = profileT;
        s.p = Unit(dab.pressure + dab.pressureRise * s.u);
        s.amount = dab.amount;
        s.wPrime = s.w < dab.maxSize ? s.w : dab.maxSize;
        if (!heightKept || std::bit_cast<uint32_t>(t) != std::bit_cast<uint32_t>(heightT)
            || std::bit_cast<uint32_t>(s.wPrime) != std::bit_cast<uint32_t>(heightW)) {
            height = Bias(t, 0.95f + 0.045f * s.wPrime / dab.maxSize);
            heightT = t;
            heightW = s.wPrime;
            heightKept = true;
        }
        heights[i] = height;
        s.thickness = stretch.cells[i].thickness;

        // 2. Scraping and caps by the dab kind.
        tap = ScrapeAndCap(s, dab.phase, dab.seed, dab.counter);

        // 3. The deposit alpha: nearest(a x colour alpha x c) >> 8, within 0..255.
        const int32_t alpha = Nearest(s.a * static_cast<float>(CPixel::A(colour)) * static_cast<float>(s.c)) >> 8;
        alphas[i] = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    }

    // 4. Ridges along the bead (not for a tap).
    if (!tap)
        RidgedAmounts(dab, cells, count);

    for (int32_t i = 0; i < count; ++i) {
        const SBeadCell& s = cells[i];
        PaintCell* cell = stretch.cells + i;
        // 5. Thickness, on the paper range lo..hi at u (each end moved from the previous dab's toward this
        //    one's by U = nearest(256 u)).
        const int32_t bigU = Nearest(256.0f * s.u);
        const int32_t hi = MoveToward(dab.prevMax, dab.curMax, bigU);
        const int32_t lo = MoveToward(dab.prevMin, dab.curMin, bigU);
        const int64_t base = LayThickness(cell, s, Between(stretch.grain[i], lo, hi), lo, heights[i], alphas[i], tap);

        // 6. Thin paint catches on the grain's tops.
        int32_t alpha = alphas[i];
        if (s.amount <= 32)
            alpha = CaughtAlpha(alpha, s.amount, base, lo, hi);

        // 7. The colour at that alpha, the sheen moved toward 252 and the metal toward k.
        if (alpha != 0)
            PaintCellDeposit(cell, (colour & CPixel::kColourMask) | (static_cast<uint32_t>(alpha) << 24), 252,
                dab.metal, dab.tables);
    }
}
