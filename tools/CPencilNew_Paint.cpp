// The pencil's marks: the textured dab (RenderDab), the clean-line disc (RenderTiles), and the
// clean line's replay with smoothing when the stroke finishes (FinishStroke, SmoothRecordedStroke).
//
// Notation: nearest() rounds halves away from zero (NaN gives 0); u runs along the step 0..1, v across
// the head 0..1; h is the cell's paper height, lo..hi the paper range under the dab at u; p the pressure
// at u; soft the step's softness (pressure-mapped).

#include <tools/CPencilNew.h>

#include <canvas/CCanvas.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <cmath>
#include <cstring>

using namespace brushmath;

namespace {

CPaintCellMap* MapOf(SStrokeTarget* target)
{
    return (target && target->cells) ? target->cells->Map() : nullptr;
}

float Distance(vCRPoint a, vCRPoint b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// 5. Per cell of r inside the disc of radius rho round b (d^2 < rho^2): f = falloff[nearest(9999 d^2 /
//    rho^2)], v = min(65535, nearest(scale f)), q = v^2 >> 16, K = nearest(65535 soft) (held to
//    0..65535, given as k), value = q + ((K (v - q) + 32767) >> 16): softness 0 gives the squared
//    profile, 1 the plain one. The stored coverage only ever rises (markOnly: only the spans are
//    marked). 6. Each row's span widens the canvas's dirty spans (canvas null: none). 2, or 5 when a
//    coverage tile cannot be made.
int32_t CoverDisc(CPaintCellMap* map, const vCRect& r, const CStrokePoint& b, float rho, float scale, int32_t k,
    const float* falloff, int32_t markOnly, CCanvas* canvas)
{
    const int32_t width = map->Width();
    const float rho2 = rho * rho;
    CPaintCellNav nav(map, &r);
    int32_t result = 2;
    for (int32_t y = r.top; y < r.bottom && result == 2; ++y) {
        const float dy = static_cast<float>(y) - b.y;
        int32_t rowMin = INT32_MAX, rowMax = -1;
        nav.SeekCellAndTransit(0, y - r.top);
        for (int32_t x = r.left; x < r.right; ++x) {
            PaintCell* cell = nullptr;
            uint16_t* stored = nav.NextTransit(&cell, 1);
            const float dx = static_cast<float>(x) - b.x;
            const float d2 = dx * dx + dy * dy;
            if (!(d2 < rho2))
                continue;
            int32_t index = Nearest(9999.0f * d2 / rho2);
            index = index < 0 ? 0 : (index > 9999 ? 9999 : index);
            int32_t value = Nearest(scale * falloff[index]);
            value = value < 0 ? 0 : (value > 65535 ? 65535 : value);
            const int32_t q = static_cast<int32_t>((static_cast<int64_t>(value) * value) >> 16);
            value = q + static_cast<int32_t>((static_cast<int64_t>(k) * (value - q) + 32767) >> 16);
            if (value == 0)
                continue;
            if (!markOnly) {
                if (!stored) {
                    // The coverage tile is made at the first cell that needs it, then the row is taken
                    // up again at this cell.
                    const int32_t tile
                        = (y >> CPaintCellMap::kTileShift) * map->TilesAcross() + (x >> CPaintCellMap::kTileShift);
                    if (!map->GetTransitTile(tile, 0)) {
                        result = kResultOutOfMemory;
                        break;
                    }
                    nav.SeekCellAndTransit(x - r.left, y - r.top);
                    stored = nav.NextTransit(&cell, 1);
                    if (!stored) {
                        result = kResultOutOfMemory;
                        break;
                    }
                }
                if (value <= *stored)
                    continue;
                *stored = static_cast<uint16_t>(value);
            }
            rowMin = x < rowMin ? x : rowMin;
            rowMax = x;
        }
        // 6. The row's span widens the canvas's dirty spans.
        if (rowMax >= 0 && canvas)
            canvas->AddDirtySpan(y, rowMin, rowMax < width - 1 ? rowMax : width - 1);
    }
    return result;
}

} // namespace

void CPencilNew::RenderDab(PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt)
{
    if (m_fCleanLine)
        return;
    const float u = position.x;
    const float v = position.y;
    const float soft = m_rEffSoftness;
    const int32_t phase = m_nDabPhase;

    // 1-3. The lead's profile a across the head, shaped by the end caps; a tap's dab (phase 4) first
    //      takes the profile at 0.4 - r, r the distance of (u, v) from the dab's middle.
    float a = 0, unused = 0;
    SampleHeadProfile(&a, &unused, m_fHeadFlipped ? 1.0f - v : v, width);
    if (phase == 4) {
        const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
        // The sampler adds its window to what the outputs hold: they start again from 0.
        a = 0;
        unused = 0;
        SampleHeadProfile(&a, &unused, 0.4f - r, width);
    }
    a = drymedia::ApplyDabEndCap(u, v, phase, a);

    // 4. iA = nearest(strength a alpha) >> 8.
    const uint32_t colour = m_nDabColour;
    const int32_t iA = Nearest(static_cast<float>(coverage) * a * static_cast<float>(CPixel::A(colour))) >> 8;

    // 5. The paper range at u; h held inside it.
    const drymedia::PaperRange range = drymedia::GetDabPaperRange(m_PrevHead, m_CurHead, u);
    const int32_t h = Between(grain, range.lo, range.hi);

    // 6. p at u (held to 0..1: "no pressure" and NaN draw as none); p' = min(1, p (1 + soft / 2)).
    const float p = Unit(m_PrevHead.sample.pressure + (m_CurHead.sample.pressure - m_PrevHead.sample.pressure) * u);
    float pp = p * (1.0f + soft / 2.0f);
    pp = pp < 1.0f ? pp : 1.0f;

    // 7. g = 0.75 + 0.25 p' - (h - lo + 3) / (hi - lo); an empty range (hi = lo) gives g = 0 instead of
    //    a division by 0.
    const float g = range.hi != range.lo
        ? 0.75f + 0.25f * pp - static_cast<float>(h - range.lo + 3) / static_cast<float>(range.hi - range.lo)
        : 0.0f;

    // 8. The lead wears the paint down: T loses min(T, nearest(strength p'^2 a / 240 (T + 280))).
    const int32_t t0 = cell->thickness;
    const int32_t wear = Nearest(static_cast<float>(coverage) * pp * pp * a / 240.0f * static_cast<float>(t0 + 280));
    cell->thickness = static_cast<uint16_t>(t0 - (wear < t0 ? (wear > 0 ? wear : 0) : t0));

    // 9. A = iA (p' a)^2, times g p' a where p' a < g; a very small pencil (size <= 0.1) is fainter.
    const float pa = pp * a;
    float alpha = static_cast<float>(iA) * pa * pa;
    if (pa < g)
        alpha *= g * pa;
    if (m_rSize <= 0.1f)
        alpha *= 8.0f * m_rSize + 0.2f;

    // 10. Softness: D = 0.2 p' + 0.2 (at least 0.2), F = D - (g - 0.9 p' a) / D, A += soft A (F - 1).
    const float d = 0.2f * pp + 0.2f;
    const float f = d - (g - 0.9f * pa) / d;
    alpha += soft * alpha * (f - 1.0f);

    // 11. The colour laid with alpha nearest(A) held to 0..255; sheen 150 + (M 105 >> 8), metal M.
    int32_t a8 = Nearest(alpha);
    a8 = a8 < 0 ? 0 : (a8 > 255 ? 255 : a8);
    if (a8 == 0)
        return;
    const int32_t metal = Nearest(255.0f * m_rDabMetal);
    PaintCellDeposit(cell, (colour & CPixel::kColourMask) | (static_cast<uint32_t>(a8) << 24),
        static_cast<uint8_t>(150 + ((metal * 105) >> 8)), static_cast<uint8_t>(metal), &GetGammaTables());
    cell->SetFlag(0);
}

int32_t CPencilNew::RecordSample(const SRecordedSample& sample)
{
    return m_aSamples.Add(sample);
}

int32_t CPencilNew::RenderTiles(SStrokeTarget* target, vCRect* rect, int32_t markOnly, int32_t saveUndo)
{
    *rect = { 0, 0, 0, 0 };
    CPaintCellMap* map = MapOf(target);
    if (!map)
        return kResultOutOfMemory;
    const CStrokePoint& b = m_CurHead.sample;
    const CStrokePoint& a = m_PrevHead.sample;

    // 1. The dab position, the step length, the sample recorded, the head flipped at a corner.
    if (!markOnly) {
        m_CurDabPos = { b.x, b.y };
        m_rStepLength = Distance(m_PrevDabPos, m_CurDabPos);
        if (!m_fReplaying && RecordSample(RecordedOf(b)) != kResultOK) {
            // The replay would need every sample: the stroke ends here, and neither its coverage nor its
            // samples wait for a later commit.
            map->FreeTransitTiles();
            m_aSamples.Truncate(0);
            return kResultOutOfMemory;
        }
        if (b.cornerFlag)
            m_fHeadFlipped = m_fHeadFlipped ? 0 : 1;
    }

    // 2. The disc: radius rho = width / 2 at the mean pressure (min(1, mean), 0 when not positive);
    //    coverage scale 65536 x the mean pressure itself, times width / 3 for a disc narrower than 3.
    m_nDabPhase = -1;
    CStrokePoint mean = b;
    mean.pressure = drymedia::StepPressure(a.pressure, b.pressure);
    const float rho = GetEffectiveSize(mean) / 2.0f;
    float scale = 65536.0f * ((a.pressure + b.pressure) / 2.0f);
    if (m_rCleanWidth < 3.0f)
        scale *= (m_rCleanWidth > 0 ? m_rCleanWidth : 0.0f) / 3.0f;

    // 3. The rectangle round(B - rho - 1) .. round(B + rho + 1), cut to the canvas.
    const int32_t width = map->Width(), height = map->Height();
    vCRect r { Nearest(b.x - rho - 1.0f), Nearest(b.y - rho - 1.0f), Nearest(b.x + rho + 1.0f),
        Nearest(b.y + rho + 1.0f) };
    r.left = r.left < 0 ? 0 : r.left;
    r.top = r.top < 0 ? 0 : r.top;
    r.right = r.right > width ? width : r.right;
    r.bottom = r.bottom > height ? height : r.bottom;
    if (IsEmptyRect(r) || !(rho > 0)) {
        // Nothing to draw (a disc of no radius is guarded here too: rho^2 divides below).
        if (!markOnly) {
            m_rStrokeDistance += m_rStepLength;
            m_PrevDabPos = m_CurDabPos;
        }
        return kResultOK;
    }
    *rect = r;

    // 4. The undo blocks first.
    if (saveUndo && m_pCanvas)
        m_pCanvas->UndoStoreRegion(target, &r);

    // 5. The coverage of the disc's cells.
    int32_t k = Nearest(65535.0f * m_rEffSoftness);
    k = k < 0 ? 0 : (k > 65535 ? 65535 : k);
    CCanvas* canvas = (m_pCanvas && m_pCanvas->GetRowSpanStarts()) ? m_pCanvas : nullptr;
    const int32_t result = CoverDisc(map, r, b, rho, scale, k, GetBrushFalloffTable(), markOnly, canvas);
    if (result != 2) {
        map->FreeTransitTiles();
        m_aSamples.Truncate(0);
        return result;
    }

    // 7. The travelled length.
    if (!markOnly) {
        m_rStrokeDistance += Distance(m_PrevDabPos, m_CurDabPos);
        m_PrevDabPos = m_CurDabPos;
    }
    return 2;
}

int32_t CPencilNew::FinishStroke(CCanvas* canvas, SStrokeTarget* target)
{
    CPaintCellMap* map = MapOf(target);
    if (!map)
        return kResultOK;
    if (map->HasTransit() && m_rLineSmoothing >= kReplayThreshold && m_aSamples.GetCount() > 0) {
        if (int32_t result = ReplaySmoothed(canvas, target)) {
            // A replay that fails commits nothing (its tiles are freed), so the cells and the undo blocks
            // stored for them agree; the stroke is still counted.
            m_aSamples.Truncate(0);
            (void)CToolBase::FinishStroke(canvas, target); // no coverage left to commit: it answers 0
            return result;
        }
    }
    m_aSamples.Truncate(0);
    return CToolBase::FinishStroke(canvas, target);
}

int32_t CPencilNew::ReplaySmoothed(CCanvas* canvas, SStrokeTarget* target)
{
    CPaintCellMap* map = MapOf(target);
    const int32_t count = m_aSamples.GetCount();
    vCArray<SRecordedSample> live(-1);
    if (live.SetSize(count)) {
        map->FreeTransitTiles();
        return kResultOutOfMemory;
    }
    std::memcpy(static_cast<void*>(live.GetData()), m_aSamples.GetData(), sizeof(SRecordedSample) * count);
    m_fReplaying = 1;
    SmoothRecordedStroke(m_aSamples.GetData(), count, m_rLineSmoothing);
    map->FreeTransitTiles();

    RestartStrokeAtHead();
    CTimer refresh;
    vCRect dirty { 0, 0, 0, 0 };
    if (canvas)
        canvas->ResetDirtySpans();

    int32_t result = kResultOK;
    for (int32_t i = 0; i < count && result == kResultOK; ++i) {
        m_nStepCount = i;
        vCRect rect { 0, 0, 0, 0 };
        // The line as it was drawn live: its area is marked for the redraw (it disappears).
        m_PrevHead.sample = PointOf(live[i > 0 ? i - 1 : 0]);
        m_CurHead.sample = PointOf(live[i]);
        PrepareForStroke();
        int32_t step = RenderTiles(target, &rect, 1, 0);
        UniteRect(&dirty, rect);
        // The smoothed line, drawn with its undo blocks.
        m_PrevHead.sample = PointOf(m_aSamples[i > 0 ? i - 1 : 0]);
        m_CurHead.sample = PointOf(m_aSamples[i]);
        PrepareForStroke();
        if (step == 0 || step == 2)
            step = RenderTiles(target, &rect, 0, 1);
        if (step != 0 && step != 2) {
            result = step;
            break;
        }
        UniteRect(&dirty, rect);
        // The screen follows every 200 ms and at the last sample.
        if (refresh.GetElapsedMs() > kReplayRefreshMs || i == count - 1) {
            result = RecompositeUnion(canvas, dirty);
            dirty = { 0, 0, 0, 0 };
            refresh.Restart();
        }
    }
    m_fReplaying = 0;
    if (result != kResultOK)
        map->FreeTransitTiles();
    return result;
}

void CPencilNew::SmoothRecordedStroke(SRecordedSample* samples, int32_t n, float lineSmoothing)
{
    // The smoothing strength is 20 x Line Smoothing.
    SmoothRecordedSamples(samples, n, 20.0f * lineSmoothing);
}
