// The airbrush's spray step, its tables and its two renderers: the continuous spray (RenderSprayRows,
// banded on the thread pool) and the droplets (StampDroplets).
//
// Notation: round() is the nearest integer, halves away from zero (NaN gives 0); (x0, y0) is the current
// point, r the spray radius, (s, c) the sine and cosine of the spray direction, t the tilt factor
// (1 upright, smaller stretches the footprint), F the flow 0..65535, h the step's hardness and p its
// spatter. Transit values are 16-bit coverage; a cell's coverage only builds up.

#include <tools/CAirBrushNew.h>

#include <app/CPenInput.h>
#include <canvas/CCanvas.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTileRows.h>
#include <foundation/CThreadPool.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/SinCosTable.h>
#include <imaging/CImNav16.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>
#include <tools/SprayRowWeights.h>
#include <tools/SprayShaping.h>
#include <tools/ToolJobs.h>

#include <cmath>
#include <mutex>
#include <vector>

using namespace brushmath;
using spray::Bias;
using spray::Gain;
using spray::LayCoverage;

namespace {

// sqrt(39999): the scale that puts the ellipse's edge at profile index 39999.
constexpr float kEdgeScale = 199.9975f;
constexpr int32_t kProfileLast = CAirBrushNew::kProfileEntries - 1;
// Words mixed into the droplets' hash, so their draws differ from any other hashed use of the seed.
constexpr int32_t kDropletWordZ = 0x4452;
constexpr int32_t kDropletWordW = 0x4453;

CPaintCellMap* MapOf(SStrokeTarget* target)
{
    return (target && target->cells) ? target->cells->Map() : nullptr;
}

// The changed columns of one row, widened into the canvas's dirty spans at the row's end.
struct RowSpan {
    int32_t first { INT32_MAX };
    int32_t last { -1 };
    void Add(int32_t x)
    {
        first = x < first ? x : first;
        last = x > last ? x : last;
    }
};

// Lays coverage w on the cell's transit value at (x, y), making the value's tile when it is missing, and
// widens the row's span where the value changed. False when a transit tile cannot be made.
[[gnu::always_inline]] inline bool LayTransit(
    CPaintCellNav& nav, uint16_t* stored, int32_t x, int32_t y, int32_t w, RowSpan& span)
{
    if (!stored) {
        stored = spray::MakeTransitAt(nav, x, y);
        if (!stored)
            return false;
    }
    const uint16_t value = LayCoverage(*stored, w);
    if (value != *stored) {
        *stored = value;
        span.Add(x);
    }
    return true;
}

void MarkRow(CCanvas* canvas, int32_t y, const RowSpan& span)
{
    if (!canvas || span.last < 0)
        return;
    const int32_t lastColumn = canvas->GetWidth() - 1;
    canvas->AddDirtySpan(y, span.first, span.last < lastColumn ? span.last : lastColumn);
}

// A rectangle cut to width x height (an inverted result is empty).
vCRect ClipToCanvas(vCRect rect, int32_t width, int32_t height)
{
    rect.left = rect.left < 0 ? 0 : rect.left;
    rect.top = rect.top < 0 ? 0 : rect.top;
    rect.right = rect.right > width ? width : rect.right;
    rect.bottom = rect.bottom > height ? height : rect.bottom;
    return rect;
}

bool IsEmpty(const vCRect& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// 7. The footprint at (bx, by): reach L = r / sqrt(t) along the tilt, e r on the other side with
//    e = 0.9 t^2 / ((1 - t^2)(-0.7654321) + 1) + 0.1, turned by (c, s); the corners' bounding box, cut to
//    the canvas. t >= kMinTiltFactor keeps L finite and the denominator at least 0.23.
vCRect SprayFootprint(float bx, float by, float r, float t, float c, float s, int32_t width, int32_t height)
{
    const double rr = r, dt = t, dc = c, ds = s;
    const double reach = rr / std::sqrt(dt);
    const double e = 0.9 * dt * dt / ((1.0 - dt * dt) * -0.7654321 + 1.0) + 0.1;
    const double xs[4] = { -rr * dc - reach * ds, rr * dc - reach * ds, rr * dc + e * rr * ds, -rr * dc + e * rr * ds };
    const double ys[4] = { -rr * ds - reach * dc, rr * ds - reach * dc, -rr * ds + e * rr * dc, rr * ds + e * rr * dc };
    double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int32_t i = 1; i < 4; ++i) {
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    return ClipToCanvas(
        { RoundHalfAway(static_cast<double>(bx) + minX), RoundHalfAway(static_cast<double>(by) + minY),
            RoundHalfAway(static_cast<double>(bx) + maxX), RoundHalfAway(static_cast<double>(by) + maxY) },
        width, height);
}

} // namespace

void CAirBrushNew::UpdateSprayTables()
{
    const float h = m_rStepHardness;
    const float p = m_rStepSpatter;
    if (h == m_rLastStepHardness && p == m_rLastStepSpatter && GetToolID() == m_nLastSprayToolID)
        return;
    if (h != m_rLastStepHardness) {
        // A stamp that cannot be made lays no droplets; the new hardness is still recorded, so the stamps
        // are redrawn only at its next change.
        (void)BuildDropletStamps();
    }
    if (p != m_rLastStepSpatter) {
        // g = exp(-0.5 (0.0175002 sqrt(i))^2) falls to exp(-6.125) at the edge (3.5 deviations);
        // entry i = (1 - 0.8 p) bias(g, 0.5 - 0.5 p), all 0 at p = 1. The edge E is the last entry.
        for (int32_t i = 0; i < kProfileEntries; ++i) {
            if (p >= 1.0f) {
                m_aSprayProfile[i] = 0;
                continue;
            }
            const double x = 0.0175002 * std::sqrt(static_cast<double>(i));
            const double g = std::exp(-0.5 * x * x);
            const double b = 0.5 - 0.5 * static_cast<double>(p);
            const double biased = g / ((1.0 / b - 2.0) * (1.0 - g) + 1.0);
            m_aSprayProfile[i] = static_cast<float>((1.0 - 0.8 * static_cast<double>(p)) * biased);
        }
        m_rSprayProfileEdge = m_aSprayProfile[kProfileLast];
    }
    if (h != m_rLastStepHardness) {
        // 1 up to b1 = 0.8 h 199.9975, then a Gaussian that reaches 3.5 deviations at b1 + b2.
        const double b1 = 0.8 * static_cast<double>(h) * static_cast<double>(kEdgeScale);
        const double b2 = (1.0 - 0.8 * static_cast<double>(h)) * static_cast<double>(kEdgeScale);
        for (int32_t i = 0; i < kAcceptanceEntries; ++i) {
            const double d = (static_cast<double>(i) - b1) * (3.5 / b2);
            m_aDropletAcceptance[i] = static_cast<double>(i) <= b1 ? 1.0f : static_cast<float>(std::exp(-0.5 * d * d));
        }
    }
    m_rLastStepHardness = h;
    m_rLastStepSpatter = p;
    m_nLastSprayToolID = GetToolID();
}

int32_t CAirBrushNew::BuildDropletStamps()
{
    const float* falloff = GetBrushFalloffTable();
    const float h = m_rStepHardness;
    for (CImage16& stamp : m_aDropletStamps) {
        if (int32_t result = stamp.SetSize(kStampSide, kStampSide))
            return result;
        CImNav16 nav(&stamp);
        if (!nav.IsLocked())
            return kResultOutOfMemory;
        for (int32_t y = 0; y < kStampSide; ++y)
            for (int32_t x = 0; x < kStampSide; ++x)
                nav.PixelRow(y)[x] = 0;

        // 4 to 7 discs: a central one of radius (0.2 u + 0.8) 18 x 0.35, the others round it at angle
        // j 2 pi / n + u1 / n, radius 18 u2 / 6 + 4, pulled in by (0.6 + 0.4 u) of the room left.
        const int32_t n = Nearest(3.0f * m_Random.NextUnitFloat() + 4.0f);
        for (int32_t j = 0; j < n; ++j) {
            double rho = 0, row = 8.5, column = 8.5;
            if (j == 0) {
                rho = (0.2 * static_cast<double>(m_Random.NextUnitFloat()) + 0.8) * 18.0 * 0.35;
            } else {
                const double u1 = m_Random.NextUnitFloat();
                const double u2 = m_Random.NextUnitFloat();
                const double u3 = m_Random.NextUnitFloat();
                const double u4 = m_Random.NextUnitFloat();
                const double phi = j * (kTwoPi / n) + u1 / n;
                rho = 18.0 * u2 / 6.0 + 4.0;
                row = 8.5 + std::cos(phi) * (9.0 - rho) * (0.6 + 0.4 * u4);
                column = 8.5 + std::sin(phi) * (9.0 - rho) * (0.6 + 0.4 * u3);
            }
            // Each pixel inside the disc (d2 < 1) grows by round(falloff[round(9999 d2)] x 20000).
            const int32_t y0 = std::max(0, TruncateToInt32(row - rho - 1.0));
            const int32_t y1 = std::min(kStampSide, TruncateToInt32(row + rho + 2.0));
            const int32_t x0 = std::max(0, TruncateToInt32(column - rho - 1.0));
            const int32_t x1 = std::min(kStampSide, TruncateToInt32(column + rho + 2.0));
            for (int32_t y = y0; y < y1; ++y) {
                uint16_t* pixels = nav.PixelRow(y);
                for (int32_t x = x0; x < x1; ++x) {
                    const double dy = (row - y) / rho, dx = (column - x) / rho;
                    const double d2 = dy * dy + dx * dx;
                    if (!(d2 < 1.0))
                        continue;
                    const int32_t grow = RoundHalfAway(falloff[RoundHalfAway(d2 * 9999.0)] * 20000.0f);
                    pixels[x] = static_cast<uint16_t>(std::min(65535, pixels[x] + grow));
                }
            }
        }
        // v = round(65535 gain(v / M, 0.5 - 0.25 h)) for every non-zero v, M the largest value.
        int32_t m = 0;
        for (int32_t y = 0; y < kStampSide; ++y)
            for (int32_t x = 0; x < kStampSide; ++x)
                m = std::max<int32_t>(m, nav.PixelRow(y)[x]);
        for (int32_t y = 0; m > 0 && y < kStampSide; ++y) {
            uint16_t* pixels = nav.PixelRow(y);
            for (int32_t x = 0; x < kStampSide; ++x) {
                if (pixels[x] == 0)
                    continue;
                const float v = static_cast<float>(pixels[x]) / static_cast<float>(m);
                pixels[x] = static_cast<uint16_t>(Word16(Nearest(65535.0f * Gain(v, 0.5f - 0.25f * h))));
            }
        }
    }
    return kResultOK;
}

int32_t CAirBrushNew::BeginToolStroke(SStrokeTarget*, vCRect* changed)
{
    // The first dab lays nothing: it only places the dab positions.
    *changed = { 0, 0, 0, 0 };
    m_CurDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    m_PrevDabPos = m_CurDabPos;
    return kResultOK;
}

int32_t CAirBrushNew::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    return StrokeStep(target, changed);
}

float CAirBrushNew::StepFlow(float p) const
{
    // m = the pressure's effect on the second setting. m exactly 0: the pen curve's k = A / ((1 - A)
    // (1 / B - 2) + 1) shaped to 1.2 k + 0.05 below 0.5, else min(1, 0.35 (2 k - 1) + 0.65); not mapped:
    // 1; otherwise factor(m, p). F = min(65535, flow^2 66000).
    const float m = GetInputEffect(kInputPressure, ResourceIds::kPropSecondSetting);
    float flow = 1.0f;
    if (m == 0) {
        const float a = GetPressureCurveA();
        const float k = Bias(a, GetPressureCurveB());
        flow = k < 0.5f ? 1.2f * k + 0.05f : std::min(1.0f, 0.35f * (2.0f * k - 1.0f) + 0.65f);
    } else if (m > kNoEffect) {
        flow = Factor(m, p);
    }
    const float f = flow * flow * 66000.0f;
    return f < 65535.0f ? f : 65535.0f;
}

int32_t CAirBrushNew::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    CPaintCellMap* map = MapOf(target);
    if (!map)
        return kResultOutOfMemory;
    const CStrokePoint& a = m_PrevHead.sample;
    const CStrokePoint& b = m_CurHead.sample;

    // 1-2. Tables; the dab position and step length.
    UpdateSprayTables();
    m_CurDabPos = { b.x, b.y };
    const float dx = m_CurDabPos.x - m_PrevDabPos.x, dy = m_CurDabPos.y - m_PrevDabPos.y;
    m_rStepLength = std::sqrt(dx * dx + dy * dy);
    m_nDabPhase = -1;

    // 3. r from the size at the mean pressure; T the mean tilt; a corner flips the head.
    const float p = drymedia::StepPressure(a.pressure, b.pressure);
    CStrokePoint mean = b;
    mean.pressure = p;
    const float r = GetEffectiveSize(mean) / 2.0f;
    const float tilt = (a.tilt + b.tilt) / 2.0f;
    if (b.cornerFlag)
        m_fHeadFlipped = m_fHeadFlipped ? 0 : 1;

    // 4. Direction: an upright pen sprays along the stroke, a tilted one along its rotation.
    double q = b.rotation;
    if (static_cast<double>(tilt) > 0.95) {
        q = std::atan2(static_cast<double>(m_CurHead.direction[1]), static_cast<double>(m_CurHead.direction[0]))
                / 6.2831854820251465
            + (m_fHeadFlipped ? 0.5 : 0.0);
    }
    const double angle = (1.5 - q) * kTwoPi;
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));

    // 5-6. Flow, scaled down for a spray narrower than 3; the tilt factor.
    float flow = StepFlow(p);
    if (m_rRawSprayDiameter < 3.0f)
        flow = flow * std::max(0.0f, m_rRawSprayDiameter) / 3.0f;
    const float t = TiltFactor(tilt);

    const vCRect rect = SprayFootprint(b.x, b.y, r, t, c, s, map->Width(), map->Height());
    m_nDropletsLaid = 0;
    if (!IsEmpty(rect) && r > 0) {
        *changed = rect;
        // 8. The undo blocks first.
        if (m_pCanvas)
            m_pCanvas->UndoStoreRegion(target, &rect);

        if (int32_t result = SprayRect(target, rect, r, s, c, t, flow)) {
            // Nothing half-laid is committed: the stroke's coverage goes with the failed step.
            map->FreeTransitTiles();
            return result;
        }
    }

    // 11. The travelled length.
    m_rStrokeDistance += m_rStepLength;
    m_PrevDabPos = m_CurDabPos;
    return 2;
}

int32_t CAirBrushNew::SprayRect(
    SStrokeTarget* target, const vCRect& rect, float r, float s, float c, float t, float flow)
{
    // 9. The continuous spray, in bands of rows when the footprint is taller than 11 rows.
    const int32_t rows = rect.bottom - rect.top;
    const SBandSplit split = SplitRows(rows, 11, rect.right - rect.left, PaintCellsPerJob());
    if (SizeJobs(split.jobs))
        return kResultOutOfMemory;
    for (int32_t j = 0; j < split.jobs; ++j) {
        const int32_t first = j * split.rowsPerJob;
        m_aJobs[j]
            = { this, target, rect, first, std::min(rows, first + split.rowsPerJob), r, s, c, t, flow, kResultOK };
    }
    int32_t result = RunJobs(m_aJobs, split.jobs, &CAirBrushNew::BandJobProc);
    for (int32_t j = 0; j < split.jobs && result == kResultOK; ++j)
        result = m_aJobs[j].result;

    // 10. The droplets, after every band is done.
    if (result == kResultOK && m_rStepSpatter > 0)
        result = StampDroplets(target, r, s, c, t, flow);
    return result;
}

void CAirBrushNew::BandJobProc(void* record, uintptr_t)
{
    SBandJob* job = static_cast<SBandJob*>(record);
    job->result = job->tool->RenderSprayRows(
        job->target, job->rect, job->firstRow, job->endRow, job->r, job->s, job->c, job->t, job->F);
}

namespace {

// Lays one row's weights [from, to) (columns rect.left + from ...) on the row's transit values a tile's
// stretch at a time; a missing transit tile is made for a stretch that lays some weight. False when it
// cannot be made.
bool LaySprayRow(CPaintCellMap* map, int32_t left, int32_t y, const int32_t* weights, int32_t from, int32_t to,
    spray::LaidSpan* span)
{
    for (int32_t i = from; i < to;) {
        const int32_t x = left + i;
        const int32_t n = celltilerows::StretchLength(x, left + to);
        uint16_t* values = celltilerows::TransitAt(map, x, y, false);
        if (!values && spray::AnyWeight(weights + i, n)) {
            values = celltilerows::TransitAt(map, x, y, true);
            if (!values)
                return false;
        }
        if (values)
            spray::LayCoverageRow(values, weights + i, n, x, span);
        i += n;
    }
    return true;
}

} // namespace

int32_t CAirBrushNew::RenderSprayRows(
    SStrokeTarget* target, const vCRect& rect, int32_t first, int32_t end, float r, float s, float c, float t, float F)
{
    if (m_rStepSpatter >= 1.0f || first >= end || !(r > 0))
        return kResultOK;
    CPaintCellMap* map = MapOf(target);
    CCanvas* canvas = (m_pCanvas && m_pCanvas->GetRowSpanStarts()) ? m_pCanvas : nullptr;
    // The navigator keeps the map paged in while the rows are reached through its tiles.
    CPaintCellNav nav(map, &rect);
    if (nav.Failed())
        return kResultOutOfMemory;
    const int32_t columns = rect.right - rect.left;
    std::vector<int32_t> weights(static_cast<size_t>(columns));
    const spray::RowWeightInputs in = SprayRowInputs(rect.left, r, s, c, t, F);
    for (int32_t j = first; j < end; ++j) {
        const int32_t y = rect.top + j;
        spray::RowWeightInputs row = in;
        row.dy = m_CurHead.sample.y - static_cast<float>(y);
        // The row's weights over the chord of the footprint alone (eight cells a step where the processor
        // allows); every cell past it takes none. Then only the cells from the first weight above 0 to
        // the last are laid.
        int32_t from = 0, to = 0;
        spray::SprayRowChord(row, columns, &from, &to);
        row.left = rect.left + from;
        spray::SprayRowWeights(row, weights.data() + from, to - from);
        while (from < to && weights[static_cast<size_t>(from)] <= 0)
            ++from;
        while (to > from && weights[static_cast<size_t>(to - 1)] <= 0)
            --to;
        if (from == to)
            continue;
        spray::LaidSpan span;
        if (!LaySprayRow(map, rect.left, y, weights.data(), from, to, &span))
            return kResultOutOfMemory;
        // The row's span widens the canvas's dirty span and bounds (rows and columns) under the tool
        // mutex, which the bands share.
        if (span.last >= 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            MarkRow(canvas, y, RowSpan { span.first, span.last });
        }
    }
    return kResultOK;
}

spray::RowWeightInputs CAirBrushNew::SprayRowInputs(int32_t left, float r, float s, float c, float t, float F) const
{
    spray::RowWeightInputs in;
    in.x0 = m_CurHead.sample.x;
    in.left = left;
    in.k = kEdgeScale / r;
    in.s = s;
    in.c = c;
    in.t = t;
    in.edge = m_rSprayProfileEdge;
    in.hardness = m_rStepHardness;
    in.flow = F;
    in.profile = m_aSprayProfile;
    in.profileLast = kProfileLast;
    return in;
}

namespace {

// One droplet's cells: those of rect within Rd of its centre (cx, cy) take the stamp turned by A at
// 16.16 position C + C R(A) (dxr, dyr), C = 8.5 x 65536 (hardness 1 makes it two-valued), as coverage
// w = round(v F / 65535), at most 65536; each row's changed span widens the canvas's (canvas null:
// none). The droplets never run beside a band: no lock. 0, or 5 when a transit tile cannot be made.
int32_t StampDropletCells(CPaintCellMap* map, CCanvas* canvas, const vCRect& rect, CImNav16& stamp, float cx, float cy,
    float rd, float sinA, float cosA, float h, float F)
{
    const float cc = static_cast<float>(CAirBrushNew::kStampSide - 1) / 2.0f * 65536.0f;
    CPaintCellNav nav(map, &rect);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const float dyr = (static_cast<float>(y) - cy) / rd;
        RowSpan span;
        nav.SeekCellAndTransit(0, y - rect.top);
        for (int32_t x = rect.left; x < rect.right; ++x) {
            PaintCell* cell = nullptr;
            uint16_t* stored = nav.NextTransit(&cell, 1);
            const float dxr = (static_cast<float>(x) - cx) / rd;
            if (!(dxr * dxr + dyr * dyr < 1.0f))
                continue;
            const int32_t sx = Nearest(cc + cc * cosA * dxr - cc * sinA * dyr);
            const int32_t sy = Nearest(cc + cc * sinA * dxr + cc * cosA * dyr);
            int32_t v = stamp.SampleBilinear(sx, sy);
            if (v == 0)
                continue;
            if (h == 1.0f)
                v = v >= 32768 ? 65536 : 0;
            const int32_t w = std::min(65536, Nearest(static_cast<float>(v) * F / 65535.0f));
            if (w <= 0)
                continue;
            if (!LayTransit(nav, stored, x, y, w, span))
                return kResultOutOfMemory;
        }
        MarkRow(canvas, y, span);
    }
    return kResultOK;
}

} // namespace

int32_t CAirBrushNew::StampDroplets(SStrokeTarget* target, float r, float s, float c, float t, float F)
{
    // Rd = max(1, r / 30); N = round(r^2 / Rd^2) droplets tried, each from its own generator: two hash
    // words of the stroke seed, the step and the droplet's index, drawn u1..u5 in order.
    const float rd = std::max(1.0f, r / 30.0f);
    const int32_t n = Nearest(r * r / (rd * rd));
    CPaintCellMap* map = MapOf(target);
    CCanvas* canvas = (m_pCanvas && m_pCanvas->GetRowSpanStarts()) ? m_pCanvas : nullptr;
    const float h = m_rStepHardness;
    const float x0 = m_CurHead.sample.x, y0 = m_CurHead.sample.y;
    const uint32_t seed = static_cast<uint32_t>(m_nStrokeSeed);
    for (int32_t droplet = 0; droplet < n; ++droplet) {
        RandomState random { drymedia::CellHash(seed, m_nStepCount, droplet, kDropletWordZ),
            drymedia::CellHash(seed, m_nStepCount, droplet, kDropletWordW) };
        // u1: the stamp.
        const int32_t k = std::min(kStampCount - 1, Nearest(random.NextUnitFloat() * (kStampCount - 1)));
        CImNav16 stamp(&m_aDropletStamps[k]);
        if (!stamp.IsLocked() || stamp.Width() < kStampSide || stamp.Height() < kStampSide)
            return kResultOK;
        // u2, u3: an offset uniform over the disc of radius r - Rd.
        const float d
            = static_cast<float>(static_cast<double>(r - rd) * std::sqrt(static_cast<double>(random.NextUnitFloat())));
        float sinPhi = 0, cosPhi = 0;
        LookupSinCos(kTwoPi * static_cast<double>(random.NextUnitFloat()), sinPhi, cosPhi);
        const float ox = d * sinPhi, oy = d * cosPhi;
        // u4: kept with the acceptance of its shaped distance i = round(sqrt(39601 bias(D, 1 - G))).
        const float alpha = -(ox * s + oy * c) * 199.0f / r;
        const float beta = (ox * c - oy * s) * 199.0f / r;
        const float g = std::max(0.0f, alpha / 398.0f + t * t * (0.5f - alpha / 398.0f));
        const float dd = (beta * beta + t * alpha * alpha) / 39601.0f;
        const float shaped = Bias(dd, 1.0f - g);
        const int32_t index = std::min(
            kAcceptanceEntries - 1, std::max(0, RoundHalfAway(std::sqrt(39601.0 * static_cast<double>(shaped)))));
        if (m_aDropletAcceptance[index] < random.NextUnitFloat())
            continue;
        // The droplet's square of side e round its centre, cut to the canvas.
        const float cx = x0 + ox, cy = y0 + oy;
        const int32_t e = Nearest(rd + 1.0f) - Nearest(-1.0f - rd);
        const int32_t left = Nearest(cx) - (e >> 1), top = Nearest(cy) - (e >> 1);
        const vCRect rect = ClipToCanvas({ left, top, left + e, top + e }, map->Width(), map->Height());
        if (IsEmpty(rect))
            continue;
        // u5: the stamp's angle A. Stamp position (16.16) = C + C R(A) (dxr, dyr), C = 8.5 x 65536.
        float sinA = 0, cosA = 0;
        LookupSinCos(kTwoPi * static_cast<double>(random.NextUnitFloat()), sinA, cosA);
        ++m_nDropletsLaid;
        if (int32_t result = StampDropletCells(map, canvas, rect, stamp, cx, cy, rd, sinA, cosA, h, F))
            return result;
    }
    return kResultOK;
}
