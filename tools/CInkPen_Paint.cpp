// The ink pen's marks: the nib stamp (RenderStrokeJobs, RenderNibRows), and the stroke-end redraw
// with its smoothing, taper and re-spacing (FinishStroke, SmoothStrokeSamples).
//
// Notation: nearest() rounds halves away from zero (NaN gives 0); (px, py) is the stamp's point, hs
// its half size, a the nib's current aspect, b the nib's half height and f the full coverage
// (65535, less for a soft nib thinner than 2 pixels); coverage values are 16-bit, 65535 full.

#include <tools/CInkPen.h>

#include <canvas/CCanvas.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTileRows.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/SinCosTable.h>
#include <foundation/vCProgress.h>
#include <tools/BrushMath.h>
#include <tools/ToolJobs.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

using namespace brushmath;

namespace {

// The nib's fixed direction: cosine 1 and the sine of a hair above 0, and the ellipse's phase 3 pi.
constexpr float kNibCosine = 1.0f;
constexpr float kNibSine = 1.3907092e-07f;
constexpr float kNibPhase = 9.424778f;
// Stamps of at most this many rows render on the calling thread.
constexpr int32_t kInlineRows = 11;
// The re-spacing inserts no samples when the stroke would grow beyond this many.
constexpr int64_t kMaxRespacedSamples = 1 << 22;

CPaintCellMap* MapOf(SStrokeTarget* target)
{
    return (target && target->cells) ? target->cells->Map() : nullptr;
}

float Distance(vCRPoint a, vCRPoint b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

float Clamp01(float v)
{
    return !(v > 0) ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// A soft-edge value, or without the soft edge 0 below a half and 1 from it.
float Edge(float v, int32_t soft)
{
    return soft ? v : (v < 0.5f ? 0.0f : 1.0f);
}

} // namespace

float CInkPen::NibHalfHeight(float hs) const
{
    const float a = m_rCurAspect;
    return m_fSquareNib ? std::fmax(a * hs, std::fmin(2.0f, hs)) : std::fmax(1.0f, a * hs);
}

int32_t CInkPen::RecordSample(const SRecordedSample& sample)
{
    return m_aSamples.Add(sample);
}

int32_t CInkPen::RenderStrokeJobs(SStrokeTarget* target, vCRect* rect, int32_t markOnly, int32_t saveUndo)
{
    *rect = { 0, 0, 0, 0 };
    CPaintCellMap* map = MapOf(target);
    if (!map)
        return kResultBadArgument;
    const CStrokePoint& point = m_CurHead.sample;
    // A failure ends the stroke: neither its coverage nor its samples wait for a later commit.
    auto fail = [&](int32_t result) {
        map->FreeTransitTiles();
        m_aSamples.Truncate(0);
        return result;
    };

    // 1. The dab position, the step length, the sample recorded, the head flipped at a corner.
    if (!markOnly) {
        m_CurDabPos = { point.x, point.y };
        m_rStepLength = Distance(m_PrevDabPos, m_CurDabPos);
        if (!m_fReplaying && RecordSample(RecordedOf(point)) != kResultOK)
            return fail(kResultOutOfMemory);
        if (point.cornerFlag)
            m_fHeadFlipped = m_fHeadFlipped ? 0 : 1;
    }

    // 2-4. The size at the step's mean pressure min(1, (previous + current) / 2), 0 when the current
    //      pressure is not above 0; f = 65535, or raw x 0.5 x 65535 for a soft nib thinner than 2.
    m_nDabPhase = -1;
    CStrokePoint mean = point;
    mean.pressure = point.pressure > 0 ? Clamp01((m_PrevHead.sample.pressure + point.pressure) / 2.0f) : 0.0f;
    const float hs = GetEffectiveSize(mean) / 2.0f;
    float full = 65535.0f;
    if (m_fSoftEdge && m_rRawSize < 2.0f)
        full = (m_rRawSize > 0 ? m_rRawSize : 0.0f) * 0.5f * 65535.0f;

    // 5. The rectangle of the nib's four corners +-hs (c, s) +- hs a (s, -c), widened by 1, cut to the
    //    canvas.
    // The rows reach at least the nib's half height b (see RenderNibRows): a square nib flatter than
    // 2 / hs keeps a half height of min(2, hs), which the corners alone would cut off.
    const float a = m_rCurAspect;
    const float across = hs * (1.0f + a * kNibSine);
    const float down = std::fmax(hs * (a + kNibSine), NibHalfHeight(hs));
    vCRect r { Nearest(point.x - across - 1.0f), Nearest(point.y - down - 1.0f), Nearest(point.x + across + 1.0f),
        Nearest(point.y + down + 1.0f) };
    r.left = r.left < 0 ? 0 : r.left;
    r.top = r.top < 0 ? 0 : r.top;
    r.right = r.right > map->Width() ? map->Width() : r.right;
    r.bottom = r.bottom > map->Height() ? map->Height() : r.bottom;
    if (!IsEmptyRect(r)) {
        *rect = r;
        // 6. The undo blocks first.
        if (saveUndo && m_pCanvas)
            m_pCanvas->UndoStoreRegion(target, &r);
        // 7. The rows, in bands on the thread pool when the stamp is tall.
        const SBandSplit split = SplitRows(r.bottom - r.top, kInlineRows, r.right - r.left, PaintCellsPerJob());
        if (m_aJobs.SetSize(split.jobs))
            return fail(kResultOutOfMemory);
        for (int32_t j = 0; j < split.jobs; ++j) {
            const int32_t first = j * split.rowsPerJob;
            const int32_t end
                = first + split.rowsPerJob < r.bottom - r.top ? first + split.rowsPerJob : r.bottom - r.top;
            m_aJobs[j] = { this, target, r, first, end, hs, kNibCosine, kNibSine, full, kNibPhase, markOnly, 0 };
        }
        if (int32_t result = RunJobs(m_aJobs, split.jobs, &CInkPen::BandJobProc))
            return fail(result);
    }

    // 8. The travelled length.
    if (!markOnly) {
        m_rStrokeDistance += Distance(m_PrevDabPos, m_CurDabPos);
        m_PrevDabPos = m_CurDabPos;
    }
    return 2;
}

void CInkPen::BandJobProc(void* context, uintptr_t)
{
    SBandJob& job = *static_cast<SBandJob*>(context);
    job.tool->RenderNibRows(job);
    job.result = kResultOK;
}

namespace {

// One stamp's nib: its half size hs, half height b, full coverage f and direction.
struct SNib {
    float hs { 0 };
    float hs2 { 0 };
    float b { 0 };
    float core { 0 }; // inside this squared radius the round nib is full without any angle
    float f { 0 };
    int32_t fullValue { 0 };
    int32_t soft { 0 };
    int32_t square { 0 };
    float cosine { 0 };
    float sine { 0 };
    float phase { 0 };
    const SinCosEntry* table { nullptr };
};

// The coverage q at offset (dx, dy) from the point.
//   Round: d2 = dx^2 + dy^2; 0 beyond hs^2; f inside core; else the ellipse's squared radius in that
//   direction R2 = hs^2 b^2 / ((b S)^2 + (hs C)^2), (S, C) from the table at theta = atan2(-dx, dy) +
//   phase - 2 pi (plus 2 pi when negative), index theta x 7999 / 2 pi; 0 beyond R2, else
//   nearest(f clamp(sqrt(R2) - sqrt(d2))). R2's divisor is at least min(b, hs)^2 >= 1 (b >= 1, hs >= 1).
//   Square: u = dx c + dy s, w = dx s - dy c; eu = min(1, hs - |u|), ew = min(1, b - |w|), each 0 when
//   not above 0; q = nearest(ew f eu).
//   Without the soft edge every edge value becomes 0 below a half and 1 from it.
int32_t NibCoverage(const SNib& n, float dx, float dy)
{
    if (n.square) {
        const float u = dx * n.cosine + dy * n.sine;
        const float w = dx * n.sine - dy * n.cosine;
        const float eu = Edge(Clamp01(n.hs - std::fabs(u)), n.soft);
        const float ew = Edge(Clamp01(n.b - std::fabs(w)), n.soft);
        return Nearest(ew * n.f * eu);
    }
    const float d2 = dx * dx + dy * dy;
    if (d2 > n.hs2)
        return 0;
    if (d2 < n.core)
        return n.fullValue;
    float theta = std::atan2(-dx, dy) + n.phase - kTwoPiF;
    if (theta < 0)
        theta += kTwoPiF;
    const float position = theta * 63992.0f / 50.265484f;
    int32_t k = static_cast<int32_t>(position);
    k = k < 0 ? 0 : (k > kSinCosStepsPerTurn ? kSinCosStepsPerTurn : k);
    const float fraction = position - static_cast<float>(k);
    const float sine = n.table[k].sin + (n.table[k + 1].sin - n.table[k].sin) * fraction;
    const float cosine = n.table[k].cos + (n.table[k + 1].cos - n.table[k].cos) * fraction;
    const float r2 = n.hs2 * n.b * n.b / ((n.b * sine) * (n.b * sine) + (n.hs * cosine) * (n.hs * cosine));
    if (d2 > r2)
        return 0;
    const float v = Clamp01(Edge(std::sqrt(r2) - std::sqrt(d2), n.soft));
    return Nearest(v * n.f);
}

// The columns of a stamp's row that its nib covered (none: last < 0).
struct SNibSpan {
    int32_t first { INT32_MAX };
    int32_t last { -1 };
};

// Stamps map row y over the columns [left, right), the nib's point at (px, py); the row is walked a
// tile's stretch at a time. The larger coverage stays: overlapping stamps never darken each other, and
// as no stamp value passes the full value (v <= 1 everywhere) a pixel already covered that far is passed
// over. A coverage tile is made at the first pixel that needs it; a tile that cannot be made leaves its
// pixels alone. markOnly: nothing is written, the span is that of the pixels the nib covers.
SNibSpan StampRow(
    CPaintCellMap* map, const SNib& nib, int32_t y, int32_t left, int32_t right, float px, float py, int32_t markOnly)
{
    const int32_t ceiling = nib.fullValue < 65535 ? nib.fullValue : 65535;
    const float dy = static_cast<float>(y) - py;
    SNibSpan span;
    for (int32_t x = left; x < right;) {
        const int32_t start = x;
        const int32_t end = x + celltilerows::StretchLength(x, right);
        uint16_t* values = markOnly ? nullptr : celltilerows::TransitAt(map, x, y, false);
        for (; x < end; ++x) {
            if (values && values[x - start] >= ceiling)
                continue;
            const int32_t q = NibCoverage(nib, static_cast<float>(x) - px, dy);
            if (q <= 0)
                continue;
            if (!markOnly) {
                if (!values && !(values = celltilerows::TransitAt(map, start, y, true)))
                    continue;
                const int32_t value = q > 65535 ? 65535 : q;
                if (value <= values[x - start])
                    continue;
                values[x - start] = static_cast<uint16_t>(value);
            }
            span.first = x < span.first ? x : span.first;
            span.last = x;
        }
    }
    return span;
}

} // namespace

void CInkPen::RenderNibRows(const SBandJob& job)
{
    CPaintCellMap* map = MapOf(job.target);
    const vCRect& r = job.rect;
    SNib nib;
    nib.hs = job.halfSize;
    nib.hs2 = nib.hs * nib.hs;
    nib.b = NibHalfHeight(nib.hs);
    nib.core = nib.b > 2.0f ? (nib.b - 2.0f) * (nib.b - 2.0f) : 0.0f;
    nib.f = job.fullCoverage;
    nib.fullValue = Nearest(nib.f);
    nib.soft = m_fSoftEdge;
    nib.square = m_fSquareNib;
    nib.cosine = job.cosine;
    nib.sine = job.sine;
    nib.phase = job.phase;
    nib.table = SinCosTable();
    CCanvas* canvas = (m_pCanvas && m_pCanvas->GetRowSpanStarts()) ? m_pCanvas : nullptr;
    const int32_t width = map->Width();
    // Held while the rows are written, so that a paged-out map stays paged in.
    const CPaintCellNav pagedIn(map, &r);
    for (int32_t y = r.top + job.firstRow; y < r.top + job.endRow; ++y) {
        const SNibSpan span
            = StampRow(map, nib, y, r.left, r.right, m_CurHead.sample.x, m_CurHead.sample.y, job.markOnly);
        // The row's changed span widens the canvas's dirty spans (and its dirty row range).
        if (span.last >= 0 && canvas) {
            const int32_t last = span.last < width - 1 ? span.last : width - 1;
            std::lock_guard<std::mutex> lock(m_mutex);
            canvas->AddDirtySpan(y, span.first, last);
        }
    }
}

int32_t CInkPen::FinishStroke(CCanvas* canvas, SStrokeTarget* target)
{
    CPaintCellMap* map = MapOf(target);
    if (!map)
        return kResultOK;
    const bool redraw = map->HasTransit() && m_aSamples.GetCount() > 0
        && (m_rLineSmoothing >= kActiveFrom || m_rTaper >= kActiveFrom);
    if (redraw) {
        // The line as it was drawn live, kept while the samples are smoothed.
        vCArray<SRecordedSample> live(-1);
        int32_t result = live.SetSize(m_aSamples.GetCount());
        if (result == kResultOK) {
            std::memcpy(static_cast<void*>(live.GetData()), m_aSamples.GetData(),
                sizeof(SRecordedSample) * static_cast<size_t>(m_aSamples.GetCount()));
            m_fReplaying = 1;
            SmoothStrokeSamples();
            map->FreeTransitTiles();
            RestartStrokeAtHead();
            if (canvas)
                canvas->ResetDirtySpans();
            result = RedrawStroke(canvas, target, live);
            m_fReplaying = 0;
        }
        if (result != kResultOK) {
            // A redraw that cannot be made or fails part-way commits nothing (its tiles are freed), so
            // the cells and the undo blocks stored for them agree; the stroke is still counted.
            map->FreeTransitTiles();
            m_aSamples.Truncate(0);
            (void)CToolBase::FinishStroke(canvas, target); // no coverage left to commit: it answers 0
            return result;
        }
    }
    m_aSamples.Truncate(0);
    return CToolBase::FinishStroke(canvas, target);
}

int32_t CInkPen::RedrawStamp(
    SStrokeTarget* target, const vCArray<SRecordedSample>& samples, int32_t i, int32_t markOnly, vCRect* area)
{
    m_PrevHead.sample = PointOf(samples[i > 0 ? i - 1 : 0]);
    m_CurHead.sample = PointOf(samples[i]);
    PrepareForStroke();
    vCRect rect { 0, 0, 0, 0 };
    const int32_t result = RenderStrokeJobs(target, &rect, markOnly, markOnly ? 0 : 1);
    UniteRect(area, rect);
    return result;
}

int32_t CInkPen::RedrawStroke(CCanvas* canvas, SStrokeTarget* target, const vCArray<SRecordedSample>& live)
{
    // Stamp by stamp: the live line's area is marked (it disappears) and the smoothed line is drawn with
    // its undo blocks. The screen follows every 300 ms and at the last stamp; a redraw still in its
    // first third at its first refresh shows its progress. The timing changes only what is shown when,
    // never the coverage.
    const int32_t liveCount = live.GetCount();
    const int32_t total = liveCount > m_aSamples.GetCount() ? liveCount : m_aSamples.GetCount();
    const int32_t third = total / 3;
    CTimer timer;
    vCRect area { 0, 0, 0, 0 };
    std::optional<vCProgress> progress;
    for (int32_t i = 0; i < total; ++i) {
        m_nStepCount = i;
        if (i < liveCount) {
            const int32_t result = RedrawStamp(target, live, i, 1, &area);
            if (result != 2)
                return result;
        }
        if (i < m_aSamples.GetCount()) {
            const int32_t result = RedrawStamp(target, m_aSamples, i, 0, &area);
            if (result != 2)
                return result;
        }
        if (timer.GetElapsedMs() > kRedrawRefreshMs || i == total - 1) {
            if (int32_t result = RecompositeUnion(canvas, area))
                return result;
            area = { 0, 0, 0, 0 };
            timer.Restart();
            if (!progress && i < third)
                progress.emplace(total, vCString(), 0);
            // The redraw is not stopped by a cancel: a stroke half drawn again would be worse than the
            // wait; the answer is left.
            if (progress)
                (void)progress->SetPosition(i, -1);
        }
    }
    return kResultOK;
}

void CInkPen::SmoothStrokeSamples()
{
    const int32_t n = m_aSamples.GetCount();
    if (n < 3)
        return;
    // 1. Positions: strength t = 50 x smoothing x k, k = 1 for the square nib, else 2 - a (flatter round
    //    nibs smooth more).
    if (m_rLineSmoothing >= kActiveFrom) {
        const float k = m_fSquareNib ? 1.0f : 2.0f - m_rCurAspect;
        SmoothRecordedSamples(m_aSamples.GetData(), n, m_rLineSmoothing * 50.0f * k);
    }
    if (m_rTaper >= kActiveFrom) {
        TaperSamples();
        RespaceSamples();
    }
}

void CInkPen::TaperSamples()
{
    // 2. e = max(0, 1 - taper); with t = i / (n - 1) (n >= 3) and the peak pk: u = t for pk < 0.01,
    //    1 - t for pk > 0.99, else |t / pk - 1| up to the peak and |(1 - t) / (1 - pk) - 1| after it
    //    (pk within 0.01..0.99 here, so neither divides by 0); v = 1 - u; pressure = e + (1 - e) v^2 (3 - 2 v).
    const int32_t n = m_aSamples.GetCount();
    float e = 1.0f - m_rTaper;
    e = e > 0 ? e : 0.0f;
    const float pk = m_rTaperPeak;
    for (int32_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        float u = 0;
        if (!(pk >= 0.01f))
            u = t;
        else if (pk > 0.99f)
            u = 1.0f - t;
        else if (t / pk - 1.0f <= 0)
            u = std::fabs(t / pk - 1.0f);
        else
            u = std::fabs((1.0f - t) / (1.0f - pk) - 1.0f);
        const float v = 1.0f - u;
        m_aSamples[i].pressure = e + (1.0f - e) * v * v * (3.0f - 2.0f * v);
    }
}

void CInkPen::RespaceSamples()
{
    // 3. Between each pair A, B of neighbours, k = nearest(|AB| / spacing - 0.5) with the spacing of the
    //    nib at B's position and min(A, B)'s pressure; k >= 2 inserts k - 1 samples at j / k of the way
    //    (x, y, pressure, tilt, finger wheel interpolated; rotation and barrel twist A's; the flag set
    //    when either has it). The spacing is at least 0.2, so the count is finite; a stroke that would
    //    grow beyond kMaxRespacedSamples, or whose new array cannot be made, keeps its samples.
    const int32_t n = m_aSamples.GetCount();
    vCArray<int32_t> gaps(-1);
    if (gaps.SetSize(n))
        return;
    int64_t total = n;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const SRecordedSample& a = m_aSamples[i];
        const SRecordedSample& b = m_aSamples[i + 1];
        SRecordedSample probe = b;
        probe.pressure = a.pressure < b.pressure ? a.pressure : b.pressure;
        const float spacing = GetDabSpacing(GetEffectiveSize(PointOf(probe)));
        const float dx = b.x - a.x, dy = b.y - a.y;
        const int32_t k = Nearest(std::sqrt(dx * dx + dy * dy) / spacing - 0.5f);
        gaps[i] = k >= 2 ? k : 1;
        total += gaps[i] - 1;
        if (total > kMaxRespacedSamples)
            return;
    }
    if (total == n)
        return;
    vCArray<SRecordedSample> spaced(-1);
    if (spaced.SetSize(static_cast<int32_t>(total)))
        return;
    int32_t at = 0;
    for (int32_t i = 0; i < n; ++i) {
        const SRecordedSample a = m_aSamples[i];
        spaced[at++] = a;
        if (i + 1 >= n)
            break;
        const SRecordedSample& b = m_aSamples[i + 1];
        const int32_t k = gaps[i];
        for (int32_t j = 1; j < k; ++j) {
            auto lerp = [&](float from, float to) {
                return from + (to - from) * static_cast<float>(j) / static_cast<float>(k);
            };
            SRecordedSample s = a;
            s.x = lerp(a.x, b.x);
            s.y = lerp(a.y, b.y);
            s.pressure = lerp(a.pressure, b.pressure);
            s.tilt = lerp(a.tilt, b.tilt);
            s.fingerWheel = lerp(a.fingerWheel, b.fingerWheel);
            s.breakFlag = (a.breakFlag || b.breakFlag) ? 1 : 0;
            spaced[at++] = s;
        }
    }
    m_aSamples = std::move(spaced);
}
