// The gloop pen's dab: the footprint, the grain range, and the coverage rows.
//
// Notation: nearest() rounds halves away from zero (NaN gives 0); (px, py) is the dab's point, hs its
// half size, T the step's mean tilt (held to kMinTilt..1), (c, s) the direction's cosine and sine;
// coverage values are 16-bit, 65535 full; grain positions are 16.16 with 8-bit fractions.

#include <tools/CGloopPen.h>

#include <canvas/CCanvas.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTileRows.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <imaging/CImNav8.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>
#include <tools/GloopRowWeights.h>
#include <tools/HeadGrainRange.h>
#include <tools/ToolJobs.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using namespace brushmath;

namespace {

// Dabs of at most this many rows render on the calling thread.
constexpr int32_t kInlineRows = 11;

CPaintCellMap* MapOf(SStrokeTarget* target)
{
    return (target && target->cells) ? target->cells->Map() : nullptr;
}

float Distance(vCRPoint a, vCRPoint b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A column's two grain columns and the fraction between them.
struct GrainColumn {
    int32_t c0, c1, fx;
};

// v mod side for a 64-bit v, made non-negative.
int64_t Wrap(int64_t v, int64_t side)
{
    const int64_t r = v % side;
    return r < 0 ? r + side : r;
}

// The paper grain under one band of a dab as the coverage reads it: the grain g at each pixel (bilinear,
// each mix e0 + ((|e1 - e0| h + 127) >> 8) toward e1) gives the term ((g - 255 for gs < 0, else g) gs -
// mid) / 150000 taken off v; mid = lo + (hi - lo) / 2 of the dab's range, gs the strength; the grain's
// origin (ox, oy) = nearest((grain size - canvas size) / 2 - paper offset). g is a byte, so the terms of
// its 256 values are worked out once and each pixel looks its term up.
class GloopGrainRows {
public:
    // rows: the stroke's kept samples, mixed as the coverage mixes them (null: each row sampled here).
    GloopGrainRows(
        const SStrokeTarget* target, const CPaintCellMap* map, const vCRect& r, int32_t mid, CGrainRowCache* rows)
        : m_grain(target->grainStrength != 0 ? target->grain : nullptr)
        , m_rows(rows)
        , m_left(r.left)
        , m_top(r.top)
        , m_step(target->grainStep)
    {
        if (!m_grain)
            return;
        const int32_t ox = Nearest(
            static_cast<float>(m_grain->Width() - map->Width()) * 0.5f - static_cast<float>(target->grainOriginX));
        m_oy = Nearest(
            static_cast<float>(m_grain->Height() - map->Height()) * 0.5f - static_cast<float>(target->grainOriginY));
        const int32_t strength = target->grainStrength;
        for (int32_t g = 0; g < 256; ++g) {
            const int64_t gv = static_cast<int64_t>(strength < 0 ? g - 255 : g) * strength - mid;
            m_terms[g] = static_cast<float>(gv) / 150000.0f;
        }
        if (m_rows)
            return;
        const int64_t grainWidth = m_grain->Width();
        m_height = m_grain->Height();
        // Each column's grain columns c0, c1 (wrapping) and fraction fx of cp = step (left + ox + x) mod
        // (gw 65536), the same for every row.
        m_columns.resize(static_cast<size_t>(r.right - r.left));
        for (int32_t x = 0; x < r.right - r.left; ++x) {
            const int64_t cp = Wrap(m_step * (r.left + ox + x), grainWidth * 65536);
            const int32_t c0 = static_cast<int32_t>(cp >> 16);
            m_columns[static_cast<size_t>(x)]
                = { c0, c0 + 1 < grainWidth ? c0 + 1 : 0, static_cast<int32_t>((cp >> 8) & 255) };
        }
    }

    bool Active() const { return m_grain != nullptr; }

    // The terms of band row y (from the band's top) at columns [from, end) into terms[from, end).
    void Terms(int32_t y, int32_t from, int32_t end, float* terms) const
    {
        if (m_rows) {
            const uint8_t* row = m_rows->Row(m_top + y, m_left + from, m_left + end) + m_left;
            for (int32_t x = from; x < end; ++x)
                terms[x] = m_terms[row[x]];
            return;
        }
        // The row's grain rows r0, r1 (wrapping) and fraction fy of rp = step (top + oy + y) mod (gh 65536).
        const int64_t rp = Wrap(m_step * (m_top + m_oy + y), m_height * 65536);
        const int32_t r0 = static_cast<int32_t>(rp >> 16);
        const uint8_t* row0 = m_grain->PixelRow(r0);
        const uint8_t* row1 = m_grain->PixelRow(r0 + 1 < m_height ? r0 + 1 : 0);
        const int32_t fy = static_cast<int32_t>((rp >> 8) & 255);
        for (int32_t x = from; x < end; ++x) {
            const GrainColumn& column = m_columns[static_cast<size_t>(x)];
            const int32_t top = MoveToward(row0[column.c0], row0[column.c1], column.fx);
            const int32_t bottom = MoveToward(row1[column.c0], row1[column.c1], column.fx);
            terms[x] = m_terms[MoveToward(top, bottom, fy)];
        }
    }

private:
    const CImNav8* m_grain;
    CGrainRowCache* m_rows;
    int32_t m_left;
    int32_t m_top;
    int64_t m_step;
    int32_t m_oy { 0 };
    int64_t m_height { 1 };
    std::vector<GrainColumn> m_columns;
    float m_terms[256] {};
};

// The columns of a row whose coverage reached the commit curve's start (none: last < 0).
struct SRowSpan {
    int32_t first { INT32_MAX };
    int32_t last { -1 };
};

// Lays the weights w[from, to) of map row y, whose column 0 is map column left, into the transit values,
// a tile's stretch at a time. A transit tile is made at the first pixel that needs it; a tile that
// cannot be made leaves its pixels alone.
SRowSpan CoverRow(
    CPaintCellMap* map, int32_t left, int32_t y, const int32_t* w, int32_t from, int32_t to, int32_t threshold)
{
    SRowSpan span;
    for (int32_t x = from; x < to;) {
        const int32_t end = x + celltilerows::StretchLength(left + x, left + to);
        uint16_t* values = celltilerows::TransitAt(map, left + x, y, false);
        if (!values) {
            int32_t laid = x;
            while (laid < end && w[laid] <= 0)
                ++laid;
            values = laid < end ? celltilerows::TransitAt(map, left + x, y, true) : nullptr;
        }
        int32_t first = 0, last = -1;
        if (values)
            gloop::CoverValues(values, w + x, end - x, threshold, &first, &last);
        if (last >= 0) {
            span.first = std::min(span.first, x + first);
            span.last = x + last;
        }
        x = end;
    }
    return span;
}

} // namespace

int32_t CGloopPen::ScanDabGrain(SStrokeTarget* target, const vCRect& rect, float halfSize)
{
    // The previous dab's range is kept (the stroke's first dab takes its own), then this dab's range is
    // scanned over the disc of radius hs by the base's grain job (values unscaled).
    CHeadState& a = m_PrevHead;
    CHeadState& b = m_CurHead;
    const bool firstDab = headgrain::PassOn(a, b);
    if (target->grainStrength != 0 && target->grain) {
        CPaintCellMap* map = MapOf(target);
        m_DabWork.swept.grainOffsetX = Nearest(static_cast<float>(target->grain->Width() - map->Width()) * 0.5f
            - static_cast<float>(target->grainOriginX));
        m_DabWork.swept.grainOffsetY = Nearest(static_cast<float>(target->grain->Height() - map->Height()) * 0.5f
            - static_cast<float>(target->grainOriginY));
        m_DabWork.grainCentreX = m_CurHead.sample.x;
        m_DabWork.grainCentreY = m_CurHead.sample.y;
        const int32_t rows = rect.bottom - rect.top;
        const SBandSplit split = SplitRows(rows, 0, rect.right - rect.left, GrainCellsPerJob());
        if (m_DabWork.grainJobs.SetSize(split.jobs))
            return kResultOutOfMemory;
        // The next dab covers most of this one's disc: the grain rows sampled are kept from the stroke's
        // first dab on, as the round dabs keep them (the same samples, so the same range).
        CGrainRowCache* cache
            = m_DabWork.grainRows.Prepare(target->grain, target->grainStep, m_DabWork.swept.grainOffsetX,
                  m_DabWork.swept.grainOffsetY, map->Width(), rows, firstDab ? 1 : 0)
            ? &m_DabWork.grainRows
            : nullptr;
        for (int32_t j = 0; j < split.jobs; ++j) {
            const int32_t first = rect.top + j * split.rowsPerJob;
            const int32_t count = std::min(split.rowsPerJob, rect.bottom - first);
            m_DabWork.grainJobs[j]
                = { this, target, rect.left, rect.right, first, count, halfSize, 0, kResultOK, cache };
        }
        if (int32_t result = RunJobs(m_DabWork.grainJobs, split.jobs, &CToolBase::RunGrainJob))
            return result;
    }
    headgrain::CloseMeasure(a, b, firstDab);
    return kResultOK;
}

CGloopPen::SFootprint CGloopPen::MakeFootprint(const CPaintCellMap* map)
{
    const CStrokePoint& point = m_CurHead.sample;
    const CStrokePoint& previous = m_PrevHead.sample;
    SFootprint print;

    // 2. The size at the step's mean pressure; the mean tilt T, held to kMinTilt..1 (hs / sqrt(T) is
    //    the footprint's reach along the tilt, and T = 0 would make it infinite).
    CStrokePoint mean = point;
    mean.pressure = drymedia::StepPressure(previous.pressure, point.pressure);
    const float hs = GetEffectiveSize(mean) / 2.0f;
    float tilt = (previous.tilt + point.tilt) / 2.0f;
    tilt = !(tilt > kMinTilt) ? kMinTilt : (tilt > 1.0f ? 1.0f : tilt);
    if (point.cornerFlag)
        m_fHeadFlipped = m_fHeadFlipped ? 0 : 1;

    // 3. The direction: upright (T > 0.95) along the stroke, r = atan2(b, a) / 2 pi (+ 0.5 when the
    //    head is flipped), else the stylus's rotation r; angle = (1.5 - r) 2 pi.
    float r = point.rotation;
    if (static_cast<double>(tilt) > 0.95) {
        const double along = std::atan2(m_CurHead.direction[1], m_CurHead.direction[0]);
        r = static_cast<float>(along / 6.2831854820251465) + (m_fHeadFlipped ? 0.5f : 0.0f);
    }
    const float angle = (1.5f - r) * kTwoPiF;
    const float c = std::cos(angle), s = std::sin(angle);

    // 4. amount = 20000 flow, times raw / 3 for a nib thinner than 3.
    float amount = m_rFlow * 20000.0f;
    if (m_rRawSize < 3.0f)
        amount *= (m_rRawSize > 0 ? m_rRawSize : 0.0f) / 3.0f;

    // 5. The footprint: R = hs / sqrt(T) along the tilt, E hs on the other side with E = 0.9 T^2 / (1 -
    //    0.7654321 (1 - T^2)) + 0.1 (the divisor is at least 0.234); the rectangle of the four corners.
    const float reach = hs / std::sqrt(tilt);
    const float t2 = tilt * tilt;
    const float e = 0.9f * t2 / (1.0f - 0.7654321f * (1.0f - t2)) + 0.1f;
    const float xs[4] = { -hs * c - reach * s, hs * c - reach * s, hs * c + e * hs * s, -hs * c + e * hs * s };
    const float ys[4] = { -hs * s - reach * c, hs * s - reach * c, -hs * s + e * hs * c, hs * s + e * hs * c };
    vCRect& rect = print.rect;
    rect = { Nearest(point.x + *std::min_element(xs, xs + 4)), Nearest(point.y + *std::min_element(ys, ys + 4)),
        Nearest(point.x + *std::max_element(xs, xs + 4)), Nearest(point.y + *std::max_element(ys, ys + 4)) };
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, map->Width());
    rect.bottom = std::min(rect.bottom, map->Height());
    print.halfSize = hs;
    print.sine = s;
    print.cosine = c;
    print.tilt = tilt;
    print.amount = amount;
    return print;
}

int32_t CGloopPen::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    CPaintCellMap* map = MapOf(target);
    if (!map)
        return kResultBadArgument;
    // The mask path (a second navigator with a mask holder) is not built: such a target is refused
    // before anything changes.
    if (target->maskHolder && target->secondCells)
        return kResultBadFormat;

    // 1. The dab position and the step length.
    m_CurDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    m_rStepLength = Distance(m_PrevDabPos, m_CurDabPos);
    m_nDabPhase = -1;

    // 2-5. The footprint.
    const SFootprint print = MakeFootprint(map);
    const vCRect& rect = print.rect;
    if (rect.left < rect.right && rect.top < rect.bottom) {
        // 6. The grain range under the dab.
        const bool firstDab = m_PrevHead.grainMax == -1;
        if (int32_t result = ScanDabGrain(target, rect, print.halfSize))
            return result;
        *changed = rect;
        // The grain under the dab as the coverage reads it: the next dab covers most of this one's rows, so
        // they are kept from the stroke's first dab on (forgotten there: the paper may have changed since).
        m_pPaintGrainRows = target->grainStrength != 0 && target->grain
                && m_PaintGrainRows.Prepare(target->grain, target->grainStep, m_DabWork.swept.grainOffsetX,
                    m_DabWork.swept.grainOffsetY, map->Width(), rect.bottom - rect.top, firstDab ? 1 : 0)
            ? &m_PaintGrainRows
            : nullptr;
        // 7. The undo blocks.
        if (m_pCanvas)
            m_pCanvas->UndoStoreRegion(target, &rect);
        // 8. The rows, in bands on the thread pool when the dab is tall.
        const int32_t rows = rect.bottom - rect.top;
        const SBandSplit split = SplitRows(rows, kInlineRows, rect.right - rect.left, PaintCellsPerJob());
        if (m_aJobs.SetSize(split.jobs))
            return kResultOutOfMemory;
        for (int32_t j = 0; j < split.jobs; ++j) {
            const int32_t first = j * split.rowsPerJob;
            m_aJobs[j] = { this, target, rect, first, std::min(rows, first + split.rowsPerJob), print.halfSize,
                print.sine, print.cosine, print.tilt, print.amount, kResultOK };
        }
        if (int32_t result = RunJobs(m_aJobs, split.jobs, &CGloopPen::BandJobProc))
            return result;
    }

    // 9. The travelled length.
    m_rStrokeDistance += Distance(m_PrevDabPos, m_CurDabPos);
    m_PrevDabPos = m_CurDabPos;
    return 2;
}

void CGloopPen::BandJobProc(void* context, uintptr_t)
{
    SBandJob& job = *static_cast<SBandJob*>(context);
    job.tool->RenderGloopRows(job);
    job.result = kResultOK;
}

void CGloopPen::RenderGloopRows(const SBandJob& job)
{
    SStrokeTarget* target = job.target;
    CPaintCellMap* map = MapOf(target);
    const vCRect& r = job.rect;
    const int32_t threshold = Nearest(m_aCommitCurve[0] * 65535.0f);
    const int32_t width = map->Width();
    CCanvas* canvas = (m_pCanvas && m_pCanvas->GetRowSpanStarts()) ? m_pCanvas : nullptr;
    // Held while the rows are written, so that a paged-out map stays paged in.
    const CPaintCellNav pagedIn(map, &r);
    const int32_t columns = r.right - r.left;
    const GloopGrainRows grain(
        target, map, r, m_CurHead.grainMin + (m_CurHead.grainMax - m_CurHead.grainMin) / 2, m_pPaintGrainRows);
    // Kept per thread from dab to dab: each row writes the cells it reads.
    thread_local std::vector<int32_t> weights;
    thread_local std::vector<float> grainTerms;
    weights.resize(static_cast<size_t>(columns));
    grainTerms.resize(grain.Active() ? static_cast<size_t>(columns) : 0);
    gloop::RowWeightInputs in;
    in.px = m_CurHead.sample.x;
    in.left = r.left;
    in.k = 100.0f / std::max(1.0f, job.halfSize);
    in.sine = job.sine;
    in.cosine = job.cosine;
    in.tilt = job.tilt;
    in.amount = job.amount;
    in.falloff = GetBrushFalloffTable();
    for (int32_t y = job.firstRow; y < job.endRow; ++y) {
        in.dyp = m_CurHead.sample.y - static_cast<float>(r.top + y);
        // Only the columns of the footprint's chord can take coverage: the rest of the row stays 0.
        int32_t from = 0, to = columns;
        gloop::RowReach(in, columns, &from, &to);
        if (from >= to)
            continue;
        if (grain.Active())
            grain.Terms(y, from, to, grainTerms.data());
        gloop::RowWeightInputs chord = in;
        chord.left = r.left + from;
        chord.grain = grain.Active() ? grainTerms.data() + from : nullptr;
        gloop::RowWeights(chord, weights.data() + from, to - from);
        const SRowSpan span = CoverRow(map, r.left, r.top + y, weights.data(), from, to, threshold);
        if (span.last >= 0 && canvas) {
            const int32_t last = r.left + span.last < width - 1 ? r.left + span.last : width - 1;
            std::lock_guard<std::mutex> lock(m_mutex);
            canvas->AddDirtySpan(r.top + y, r.left + span.first, last);
        }
    }
}
