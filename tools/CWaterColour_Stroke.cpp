// The watercolour's wet stroke step: one dab per step, in this order: the pigment buffer blurred, the
// wet mask built (a core, spread through wet paint, softened, normalised), the dab's rectangle stored
// for undo, the paper range measured, the brush's pick-up of wet paint into its buffer, and the
// deposit of the pigment into the cells (or the stroke's coverage) with a darker rim.
//
// Notation: nearest() rounds halves away from zero (NaN gives 0); (x, y) is the stroke point and
// (ix, iy) its rounding; r the dab's radius, R = max(nearest(r) + 2, 10) half the dab square's side,
// Rc = min(R, 58) the same in buffer cells; a canvas cell (cx, cy) lies in the buffers at
// (30 + Rc (cx - ix) / 2R, 30 + Rc (cy - iy) / 2R), kept in 16.16 (its truncation is "the buffer
// cell"); D the depletion (65536 unless the pigment runs out); m' = (mask x D) >> 16; A1, A2, A3 the
// rim parameters of the step's dilution d; Q = 1 - the pick-up resistance after its effect. "x moved
// toward y by s" is x + ((|y - x| s + 127) >> 8) toward y. Single precision throughout.
//
// Every pass splits into at most J = min(2 x workers + 1, 8) jobs over disjoint lines of the buffers
// or rows of the painting, and every cell is computed by one job from values no other job of the pass
// writes, so the cells never depend on the worker count. A dab scaled into the buffers (R > 58) maps
// several canvas rows onto one pigment row: its pick-up bands are cut only between pigment rows.
//
// The deposit works a row at a time over the row's chord of the disc (found once, no cell outside it
// visited): each column's two buffer rows are mixed across once for all the canvas rows that share them,
// then the row's wetness and its falloff and rim are worked out for the whole chord (eight cells a step
// where the processor runs AVX2, WaterColourShapes.h), and only then are the wet cells laid.

#include <tools/CWaterColour.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTileRows.h>
#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <imaging/Blur.h>
#include <imaging/CImNav16.h>
#include <imaging/CImNav8.h>
#include <tools/BrushMath.h>
#include <tools/CGrainRowCache.h>
#include <tools/HeadGrainRange.h>
#include <tools/ToolJobs.h>
#include <tools/WaterColourShapes.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using namespace brushmath;

namespace {

constexpr int32_t kCentre = CWaterColour::kBufferCentre;
// The pick-up and deposit bands hold at least this many rows.
constexpr int32_t kBandRows = 8;

bool Inside(const vCRect& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The colour with its alpha replaced.
uint32_t WithAlpha(uint32_t colour, int32_t alpha)
{
    return (colour & CPixel::kColourMask) | (static_cast<uint32_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha)) << 24);
}

// The row range [0, rows) cut into jobs of at least minimum rows each (one job when not parallel).
struct SSplit {
    int32_t jobs;
    int32_t perJob;
};
SSplit Split(int32_t rows, int32_t minimum)
{
    const int32_t workers = g_nWorkerCount.load(std::memory_order_relaxed);
    if (rows <= 0)
        return { 0, 0 };
    if (!g_fThreading.load(std::memory_order_relaxed) || workers < 2)
        return { 1, rows };
    const int32_t n = std::min(2 * workers + 1, 8);
    const int32_t perJob = std::max(rows / (n - 1) + 1, minimum);
    return { (rows + perJob - 1) / perJob, perJob };
}

// The cells of row y a tile's stretch at a time (null where the tile is missing), not sought per cell.
struct RowStretches {
    CPaintCellMap* map;
    int32_t y;
    int32_t first { 0 }, end { 0 };
    PaintCell* stretch { nullptr };

    [[gnu::always_inline]] PaintCell* At(int32_t x)
    {
        if (x < first || x >= end) {
            first = x;
            end = x + celltilerows::StretchLength(x, map->Width());
            stretch = celltilerows::CellsAt(map, x, y, false);
        }
        return stretch ? stretch + (x - first) : nullptr;
    }
    // The stretch is sought again at the next cell.
    void Forget() { end = first; }
};

} // namespace

int32_t CWaterColour::BufferPosition(int32_t canvas, int32_t centre, int32_t rc, int32_t bigR)
{
    const int64_t offset = static_cast<int64_t>(rc) * (canvas - centre) * 65536 / (2 * bigR);
    return static_cast<int32_t>(kCentre * 65536 + offset);
}

int32_t CWaterColour::BufferPosition(int32_t canvas, int32_t centre) const
{
    return BufferPosition(canvas, centre, m_Step.rc, m_Step.bigR);
}

int32_t CWaterColour::ColumnPosition(int32_t x) const
{
    return m_aColumnPositions[x - m_Step.clipped.left];
}

CWaterColour::MaskRow::MaskRow(const CImNav16* mask, int32_t py, bool bilinear, int32_t depletion)
    : m_width(mask->Width())
    , m_depletion(depletion)
    , m_bilinear(bilinear)
    , m_fy((py >> 8) & 255)
{
    const int32_t row = py >> 16;
    if (!m_bilinear) {
        m_top = mask->PixelRow(row);
        return;
    }
    // Beyond the rows a sample reads nothing; a row just above the mask or its last row has one
    // neighbour row missing, which reads as 0.
    const int32_t height = mask->Height();
    if (row < -1 || row >= height)
        return;
    m_top = row >= 0 ? mask->PixelRow(row) : nullptr;
    m_bottom = row + 1 < height ? mask->PixelRow(row + 1) : nullptr;
}

CWaterColour::MaskRow::Pair CWaterColour::MaskRow::Across(int32_t px) const
{
    const int32_t column = px >> 16;
    if (!m_bilinear)
        return { m_top[column], m_top[column] };
    if (column < -1 || column >= m_width)
        return { 0, 0 };
    auto at = [this](const uint16_t* row, int32_t c) -> int32_t { return row && c >= 0 && c < m_width ? row[c] : 0; };
    const int32_t fx = (px >> 8) & 255;
    return { MoveToward(at(m_top, column), at(m_top, column + 1), fx),
        MoveToward(at(m_bottom, column), at(m_bottom, column + 1), fx) };
}

int32_t CWaterColour::MaskRow::Down(Pair pair) const
{
    // A pair of equal values (every unscaled read) moves nowhere.
    const int64_t m = MoveToward(pair.top, pair.bottom, m_fy);
    return static_cast<int32_t>((m * m_depletion) >> 16);
}

bool CWaterColour::IsWet(CPaintCellNav* nav, int32_t x, int32_t y, int32_t coverageMode)
{
    if (coverageMode) {
        nav->SeekCellAndTransit(x - nav->Left(), y - nav->Top());
        PaintCell* cell = nullptr;
        const uint16_t* value = nav->NextTransit(&cell, 1);
        return value && *value != 0;
    }
    const PaintCell* cell = nav->SeekCell(x - nav->Left(), y - nav->Top());
    return cell && cell->Flag();
}

int32_t CWaterColour::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    CStrokePoint& point = m_CurHead.sample;
    CPaintCellMap* map = (target && target->cells) ? target->cells->Map() : nullptr;
    if (!map)
        return kResultOutOfMemory;

    // 1. Entry: a corner turns the head; the segment runs from the previous step point.
    if (point.cornerFlag)
        m_fHeadFlipped = m_fHeadFlipped ? 0 : 1;
    m_nDabPhase = -1;
    const vCRPoint here { point.x, point.y };
    const vCRPoint from = m_nStepCount == 0 ? here : m_PrevDabPos;
    m_rStepLength = std::sqrt((here.x - from.x) * (here.x - from.x) + (here.y - from.y) * (here.y - from.y));

    // A brush without its buffers cannot paint: the step ends, and the stroke's coverage so far goes
    // with it so that nothing half-painted is committed.
    if (!m_Pigment.HasBuffer() || !m_WetMask.HasBuffer()) {
        map->FreeTransitTiles();
        return kResultOutOfMemory;
    }
    SetStepGeometry(target, map);
    *changed = m_Step.dab;
    if (!IsEmptyRect(m_Step.clipped)) {
        if (int32_t result = PaintDab(target)) {
            map->FreeTransitTiles();
            return result;
        }
    }

    // 12. Bookkeeping.
    m_rStrokeDistance += m_rStepLength;
    m_PrevDabPos = here;
    return 2;
}

void CWaterColour::SetStepGeometry(SStrokeTarget* target, const CPaintCellMap* map)
{
    // 2. Geometry: r at the mean pressure (held to 0..1), R, Rc, the dab square and the buffer window.
    const CStrokePoint& point = m_CurHead.sample;
    SStep& s = m_Step;
    s = SStep {};
    s.target = target;
    s.x = point.x;
    s.y = point.y;
    s.ix = Nearest(point.x);
    s.iy = Nearest(point.y);
    s.meanPressure = (m_PrevHead.sample.pressure + point.pressure) / 2.0f;
    CStrokePoint atMean = point;
    atMean.pressure = Unit(s.meanPressure);
    s.r = GetEffectiveSize(atMean) / 2.0f;
    s.r = s.r > 0 ? s.r : 0.0f;
    s.bigR = std::max(Nearest(s.r) + 2, 10);
    s.rc = std::min(s.bigR, kLargestUnscaled);
    s.dab = { s.ix - s.bigR, s.iy - s.bigR, s.ix + s.bigR, s.iy + s.bigR };
    s.clipped = { std::max(s.dab.left, 0), std::max(s.dab.top, 0), std::min(s.dab.right, map->Width()),
        std::min(s.dab.bottom, map->Height()) };
}

int32_t CWaterColour::PaintDab(SStrokeTarget* target)
{
    SStep& s = m_Step;
    const int32_t start = kCentre - (s.rc + 2) / 2;
    s.window = { start, start, start + s.rc + 2, start + s.rc + 2 };
    s.depletion = GetDepletion();
    // The rim: with d below 0.5 and t = 1 - 2d, A1 = 0.6 + 0.4t, A2 = 0.35 + 0.15t, A3 = 0.5;
    // otherwise with t = 2 - 2d, A1 = 0.6t, A2 = 0.35, A3 = 0.5t.
    const float d = m_rStepDilution;
    if (d < 0.5f) {
        const float t = 1.0f - 2.0f * d;
        s.rim1 = 0.6f + 0.4f * t;
        s.rim2 = 0.35f + 0.15f * t;
        s.rim3 = 0.5f;
    } else {
        const float t = 2.0f - 2.0f * d;
        s.rim1 = 0.6f * t;
        s.rim2 = 0.35f;
        s.rim3 = 0.5f * t;
    }
    s.colour = GetCurrentColour();
    s.metal = Nearest(255.0f * Unit(GetColourParameter()));
    s.locked = target->layer ? target->layer->IsLocked() : target->keepAlpha;
    s.paperColour = m_pCanvas ? m_pCanvas->GetLayerManager()->GetPaperColour() : 0xFFFFFFFFu;
    CPaintCellMap::CPaintCellTileNav pigment(&m_Pigment);
    CImNav16 mask(&m_WetMask);
    if (!pigment.IsLocked() || !mask.IsLocked())
        return kResultOutOfMemory;
    s.pigment = &pigment;
    s.mask = &mask;
    // The columns' buffer positions, shared by every row of the passes.
    const int32_t columns = s.clipped.right - s.clipped.left;
    int32_t result = m_aColumnPositions.SetSize(columns) == 0 ? kResultOK : kResultOutOfMemory;
    for (int32_t i = 0; result == kResultOK && i < columns; ++i)
        m_aColumnPositions[i] = BufferPosition(s.clipped.left + i, s.ix);
    if (result == kResultOK)
        result = RunPasses(target);
    s.pigment = nullptr;
    s.mask = nullptr;
    return result;
}

int32_t CWaterColour::RunPasses(SStrokeTarget* target)
{
    int32_t result = kResultOK;
    // 3. The pigment blur (the coverage mode carries no pigment).
    if (!m_fCoverageMode)
        result = BlurPigment();
    // 4. The wet mask (a flat wash paints the whole dab evenly).
    if (result == kResultOK && !m_fFlatWash)
        BuildWetMask(target);
    // 5. The undo blocks of the dab before any cell changes.
    if (result == kResultOK && m_pCanvas)
        m_pCanvas->UndoStoreRegion(target, &m_Step.clipped);
    // 6. The paper range; 7-9. the pick-up, then the deposit.
    if (result == kResultOK)
        result = MeasureGrain(target);
    if (result == kResultOK && !m_fCoverageMode)
        result = RunBands(1);
    if (result == kResultOK)
        result = RunBands(0);
    return result;
}

int32_t CWaterColour::BlurPigment()
{
    // Rows first, then columns; each pass reads the values from before it.
    const vCRect& w = m_Step.window;
    for (int32_t alongRows = 1; alongRows >= 0; --alongRows) {
        const int32_t lines = alongRows ? w.bottom - w.top : w.right - w.left;
        const SSplit split = Split(lines, 4);
        if (m_aBlurJobs.SetSize(split.jobs))
            return kResultOutOfMemory;
        for (int32_t j = 0; j < split.jobs; ++j) {
            const int32_t first = j * split.perJob;
            m_aBlurJobs[j] = { this, first, std::min(split.perJob, lines - first), alongRows, kResultOK };
        }
        if (int32_t result = RunJobs(m_aBlurJobs, split.jobs, &CWaterColour::RunBlurJob))
            return result;
    }
    return kResultOK;
}

void CWaterColour::RunBlurJob(void* context, uintptr_t)
{
    SBlurJob& job = *static_cast<SBlurJob*>(context);
    for (int32_t line = job.first; line < job.first + job.count; ++line)
        job.tool->BlurLine(line, job.alongRows);
    job.result = kResultOK;
}

void CWaterColour::BlurLine(int32_t line, int32_t alongRows)
{
    // [1 2 1] / 4 on alpha, red, green, blue and metal: inner cells (l + 2c + r + 2) / 4 (metal + 1
    // instead of + 2 along rows), the two end cells the truncated mean of themselves and their one
    // neighbour. Thickness stays; the column pass clears the picked-up marks (the seventh byte).
    const vCRect& w = m_Step.window;
    CPaintCellMap::CPaintCellTileNav* nav = m_Step.pigment;
    const int32_t count = alongRows ? w.right - w.left : w.bottom - w.top;
    PaintCell* cells[kBufferSide];
    PaintCell before[kBufferSide];
    for (int32_t k = 0; k < count; ++k) {
        cells[k] = alongRows ? &nav->CellRow(w.top + line)[w.left + k] : &nav->CellRow(w.top + k)[w.left + line];
        before[k] = *cells[k];
    }
    auto channel = [](uint32_t word, int32_t shift) { return (word >> shift) & 0xFFu; };
    const uint32_t metalRounding = alongRows ? 1 : 2;
    for (int32_t k = 0; k < count; ++k) {
        PaintCell& out = *cells[k];
        uint32_t colour = 0;
        if (k == 0 || k == count - 1) {
            const PaintCell& self = before[k];
            const PaintCell& other = before[k == 0 ? std::min(1, count - 1) : k - 1];
            for (int32_t shift = 0; shift < 32; shift += 8)
                colour |= ((channel(self.colour, shift) + channel(other.colour, shift)) / 2) << shift;
            out.metal = static_cast<uint8_t>((self.metal + other.metal) / 2);
        } else {
            const PaintCell& l = before[k - 1];
            const PaintCell& c = before[k];
            const PaintCell& r = before[k + 1];
            for (int32_t shift = 0; shift < 32; shift += 8)
                colour |= ((channel(l.colour, shift) + 2 * channel(c.colour, shift) + channel(r.colour, shift) + 2) / 4)
                    << shift;
            out.metal = static_cast<uint8_t>((l.metal + 2u * c.metal + r.metal + metalRounding) / 4);
        }
        out.colour = colour;
        if (!alongRows)
            out.sheen = 0;
    }
}

void CWaterColour::BuildWetMask(const SStrokeTarget* target)
{
    SStep& s = m_Step;
    const vCRect& w = s.window;
    // 1. The core: 65535 within rc = min(r / 4, 15) of (30 + x - ix, 30 + y - iy), else 0. Cells
    //    outside the window are cleared too, so that no earlier dab's mask reaches a bilinear sample.
    const float coreRadius = std::min(s.r / 4.0f, 15.0f);
    const float cx = static_cast<float>(kCentre) + (s.x - static_cast<float>(s.ix));
    const float cy = static_cast<float>(kCentre) + (s.y - static_cast<float>(s.iy));
    for (int32_t my = 0; my < kBufferSide; ++my) {
        uint16_t* row = s.mask->PixelRow(my);
        for (int32_t mx = 0; mx < kBufferSide; ++mx) {
            const float dx = static_cast<float>(mx) - cx, dy = static_cast<float>(my) - cy;
            row[mx] = (Inside(w, mx, my) && dx * dx + dy * dy < coreRadius * coreRadius) ? 65535 : 0;
        }
    }
    // 2. The spread through wet paint.
    SpreadWetMask(target);
    // 3. Softening by (r / 9 + min(6, 20 P size)) x 0.5 x Rc / R.
    {
        CImNav16 window(&m_WetMask, &w);
        const float amount = (s.r / 9.0f + std::min(6.0f, 20.0f * s.meanPressure * m_rSize)) * 0.5f
            * static_cast<float>(s.rc) / static_cast<float>(s.bigR);
        // A blur that finds no memory for its lines leaves the mask unsoftened: the dab still paints.
        (void)BlurNav16(&window, amount > 0 ? amount : 0.0f);
    }
    // 4. Normalising: every value times 65535 / the largest, unless that is 0 or 65535 already.
    int32_t largest = 0;
    for (int32_t my = w.top; my < w.bottom; ++my)
        for (int32_t mx = w.left; mx < w.right; ++mx)
            largest = std::max<int32_t>(largest, s.mask->PixelRow(my)[mx]);
    if (largest == 0 || largest == 65535)
        return;
    for (int32_t my = w.top; my < w.bottom; ++my) {
        uint16_t* row = s.mask->PixelRow(my);
        for (int32_t mx = w.left; mx < w.right; ++mx)
            row[mx] = static_cast<uint16_t>(static_cast<int64_t>(row[mx]) * 65535 / largest);
    }
}

void CWaterColour::SpreadWetMask(const SStrokeTarget* target)
{
    // Square rings one ring unit (two canvas cells) apart grow from just inside the core to h - 1;
    // each side (top, bottom, left, right) walks its positions while it is active. A wet canvas cell
    // whose mask cell is 0 becomes wet in the mask when two of the three cells beside it on the next
    // inner line are; a side that found neither a wet cell nor a position beyond the dab's circle or
    // already wet stops. A side whose line or inner line lies outside the dab or the window keeps its
    // state for that ring.
    SStep& s = m_Step;
    const vCRect& w = s.window;
    CPaintCellNav nav(target->cells->Map(), nullptr);
    const int32_t h = s.bigR / 2;
    int32_t first = TruncateToInt32(s.r * 0.7071068f / 4.0f) - 1;
    first = first < 0 ? 0 : first;
    const float reach = (s.r / 2.0f) * (s.r / 2.0f);
    const float fx = s.x - static_cast<float>(s.ix), fy = s.y - static_cast<float>(s.iy);
    bool active[4] = { true, true, true, true };
    auto scaled = [&](int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(v) * s.rc / s.bigR); };
    for (int32_t i = first; i < h; ++i) {
        if (!active[0] && !active[1] && !active[2] && !active[3])
            break;
        for (int32_t side = 0; side < 4; ++side) {
            if (!active[side])
                continue;
            // sign: -1 for the top and left sides, +1 for the bottom and right; horizontal: top and bottom.
            const int32_t sign = (side == 0 || side == 2) ? -1 : 1;
            const bool horizontal = side < 2;
            const int32_t canvasLine = (horizontal ? s.iy : s.ix) + sign * 2 * i;
            const int32_t bufferLine = kCentre + sign * scaled(i);
            const int32_t innerLine = kCentre + sign * scaled(i > 0 ? i - 1 : 0);
            const bool lineInside = horizontal
                ? (canvasLine >= s.clipped.top && canvasLine < s.clipped.bottom && bufferLine >= w.top
                    && bufferLine < w.bottom && innerLine >= w.top && innerLine < w.bottom)
                : (canvasLine >= s.clipped.left && canvasLine < s.clipped.right && bufferLine >= w.left
                    && bufferLine < w.right && innerLine >= w.left && innerLine < w.right);
            if (!lineInside)
                continue;
            bool kept = false;
            for (int32_t d = -i; d <= i; ++d) {
                const int32_t canvasAlong = (horizontal ? s.ix : s.iy) + 2 * d;
                const int32_t bufferAlong = kCentre + scaled(d);
                const int32_t cx = horizontal ? canvasAlong : canvasLine;
                const int32_t cy = horizontal ? canvasLine : canvasAlong;
                const int32_t bx = horizontal ? bufferAlong : bufferLine;
                const int32_t by = horizontal ? bufferLine : bufferAlong;
                if (!Inside(s.clipped, cx, cy) || !Inside(w, bx, by))
                    continue;
                // The ring offset (d, e) of the position, in ring units.
                const float rx = static_cast<float>(horizontal ? d : sign * i) + fx;
                const float ry = static_cast<float>(horizontal ? sign * i : d) + fy;
                uint16_t& cell = s.mask->PixelRow(by)[bx];
                if (rx * rx + ry * ry >= reach || cell != 0) {
                    kept = true;
                    continue;
                }
                if (!IsWet(&nav, cx, cy, m_fCoverageMode))
                    continue;
                kept = true;
                int32_t wetBeside = 0;
                for (int32_t k = bufferAlong - 1; k <= bufferAlong + 1; ++k) {
                    const int32_t ix = horizontal ? k : innerLine;
                    const int32_t iy = horizontal ? innerLine : k;
                    if (Inside(w, ix, iy) && s.mask->PixelRow(iy)[ix] != 0)
                        ++wetBeside;
                }
                if (wetBeside >= 2)
                    cell = 65535;
            }
            if (!kept)
                active[side] = false;
        }
    }
}

int32_t CWaterColour::MeasureGrain(SStrokeTarget* target)
{
    // 6. The previous range takes the current one, which is measured afresh over the dab (the stroke's
    //    first step gives both the same range).
    const bool firstStep = headgrain::PassOn(m_PrevHead, m_CurHead);
    SStep& s = m_Step;
    if (target->grainStrength != 0) {
        if (!target->grain || !target->grain->IsLocked())
            return kResultOutOfMemory;
        const int32_t width = target->cells->Map()->Width(), height = target->cells->Map()->Height();
        m_DabWork.swept.grainOffsetX = Nearest(
            static_cast<float>(target->grain->Width() - width) * 0.5f - static_cast<float>(target->grainOriginX));
        m_DabWork.swept.grainOffsetY = Nearest(
            static_cast<float>(target->grain->Height() - height) * 0.5f - static_cast<float>(target->grainOriginY));
        s.grainOffsetX = m_DabWork.swept.grainOffsetX;
        s.grainOffsetY = m_DabWork.swept.grainOffsetY;
        m_DabWork.grainCentreX = s.x;
        m_DabWork.grainCentreY = s.y;
        const int32_t rows = s.clipped.bottom - s.clipped.top;
        const SBandSplit split = SplitRows(rows, 0, s.clipped.right - s.clipped.left, GrainCellsPerJob());
        if (m_DabWork.grainJobs.SetSize(split.jobs))
            return kResultOutOfMemory;
        // The next step's disc covers most of this one's: the grain rows are kept from the stroke's first
        // step on.
        CGrainRowCache* kept = m_DabWork.grainRows.Prepare(target->grain, target->grainStep, s.grainOffsetX,
                                   s.grainOffsetY, width, rows, firstStep ? 1 : 0)
            ? &m_DabWork.grainRows
            : nullptr;
        s.grainRows = kept;
        for (int32_t j = 0; j < split.jobs; ++j) {
            const int32_t firstRow = s.clipped.top + j * split.rowsPerJob;
            m_DabWork.grainJobs[j] = { this, target, s.clipped.left, s.clipped.right, firstRow,
                std::min(split.rowsPerJob, s.clipped.bottom - firstRow), s.r, 1, kResultOK, kept };
        }
        if (int32_t result = RunJobs(m_DabWork.grainJobs, split.jobs, &CToolBase::RunGrainJob))
            return result;
    }
    headgrain::CloseMeasure(m_PrevHead, m_CurHead, firstStep);
    return kResultOK;
}

int32_t CWaterColour::PigmentRowStart(int32_t y, int32_t end, int32_t centre, int32_t rc, int32_t bigR)
{
    const int32_t above = BufferPosition(y - 1, centre, rc, bigR) >> 16;
    while (y < end && (BufferPosition(y, centre, rc, bigR) >> 16) == above)
        ++y;
    return y;
}

namespace {

bool WithinReach(float cx, float dy, float reach, int32_t x)
{
    const float dx = static_cast<float>(x) - cx;
    return std::sqrt(dx * dx + dy * dy) < reach;
}

// x held to [lo, hi] in double precision (NaN gives lo), then made whole.
int32_t HeldColumn(double x, int32_t lo, int32_t hi)
{
    return !(x > lo) ? lo : (x >= hi ? hi : static_cast<int32_t>(x));
}

} // namespace

CWaterColour::Chord CWaterColour::RowChord(float cx, float dy, float reach, int32_t left, int32_t right)
{
    if (left >= right)
        return { left, left };
    // The column nearest the point is floor(cx) or the one after (held to the row): the run holds one of
    // them or is empty.
    const int32_t last = right - 1;
    int32_t at = HeldColumn(std::floor(static_cast<double>(cx)), left, last);
    if (!WithinReach(cx, dy, reach, at)) {
        if (at == last || !WithinReach(cx, dy, reach, at + 1))
            return { left, left };
        ++at;
    }
    const double centre = cx, r = reach, d = dy;
    const double reach2 = r * r - d * d;
    const double half = std::sqrt(reach2 > 0 ? reach2 : 0.0);
    int32_t first = HeldColumn(std::ceil(centre - half), left, at);
    while (first > left && WithinReach(cx, dy, reach, first - 1))
        --first;
    while (!WithinReach(cx, dy, reach, first))
        ++first;
    int32_t final = HeldColumn(std::floor(centre + half), at, last);
    while (final < last && WithinReach(cx, dy, reach, final + 1))
        ++final;
    while (!WithinReach(cx, dy, reach, final))
        --final;
    return { first, final + 1 };
}

CWaterColour::ColumnMixes::ColumnMixes(const int32_t* positions, int32_t count, bool scaled)
    : m_positions(positions)
    , m_scaled(scaled)
    , m_row(INT_MIN)
{
    // Kept per thread from job to job: a job fills the columns its rows read.
    thread_local std::vector<int32_t> masks;
    thread_local std::vector<CPixel::BilinearRows> pigments;
    masks.resize(2 * static_cast<size_t>(count));
    pigments.resize(scaled ? static_cast<size_t>(count) : 0);
    m_top = masks.data();
    m_bottom = masks.data() + count;
    m_pigment = pigments.data();
}

void CWaterColour::ColumnMixes::Cover(
    const MaskRow* row, CPaintCellMap::CPaintCellTileNav* pigment, int32_t py, int32_t first, int32_t end)
{
    if (first >= end)
        return;
    if ((py >> 16) != m_row || m_first >= m_end) {
        m_row = py >> 16;
        m_first = m_end = first;
    }
    // The columns filled stay one run: the new ones either side of it, and any gap between.
    const int32_t from = std::min(first, m_first), to = std::max(end, m_end);
    Fill(row, pigment, from, m_first);
    Fill(row, pigment, m_end, to);
    m_first = from;
    m_end = to;
}

void CWaterColour::ColumnMixes::Fill(
    const MaskRow* row, CPaintCellMap::CPaintCellTileNav* pigment, int32_t first, int32_t end)
{
    if (row) {
        for (int32_t i = first; i < end; ++i) {
            const MaskRow::Pair pair = row->Across(m_positions[i]);
            m_top[i] = pair.top;
            m_bottom[i] = pair.bottom;
        }
    }
    if (!pigment || !m_scaled)
        return;
    // The corners SamplePaintCellImage reads: cells outside the buffer are transparent black.
    const int32_t width = pigment->Width(), height = pigment->Height(), by = m_row;
    const PaintCell* top = by >= 0 && by < height ? pigment->CellRow(by) : nullptr;
    const PaintCell* bottom = by + 1 >= 0 && by + 1 < height ? pigment->CellRow(by + 1) : nullptr;
    auto at
        = [width](const PaintCell* cells, int32_t x) { return cells && x >= 0 && x < width ? cells[x].colour : 0u; };
    for (int32_t i = first; i < end; ++i) {
        const int32_t bx = m_positions[i] >> 16;
        const uint32_t fx = static_cast<uint32_t>(m_positions[i] >> 8) & 255u;
        m_pigment[i] = CPixel::BilinearAlong(at(top, bx), at(top, bx + 1), at(bottom, bx), at(bottom, bx + 1), fx);
    }
}

int32_t CWaterColour::RunBands(int32_t pickUp)
{
    const SStep& s = m_Step;
    const vCRect& c = s.clipped;
    const int32_t rows = c.bottom - c.top;
    const SSplit split = Split(rows, kBandRows);
    if (m_aBandJobs.SetSize(split.jobs))
        return kResultOutOfMemory;
    // A scaled dab's pick-up maps several canvas rows onto one pigment row: each band then ends where
    // a new pigment row begins, so that no two bands write one pigment cell and each cell still meets
    // the canvas rows in their order. The cuts only move down, so there are at most split.jobs bands.
    const bool shared = pickUp && s.bigR != s.rc;
    int32_t jobs = 0;
    for (int32_t first = c.top; first < c.bottom; ++jobs) {
        int32_t end = std::min(first + split.perJob, c.bottom);
        if (shared)
            end = PigmentRowStart(end, c.bottom, s.iy, s.rc, s.bigR);
        m_aBandJobs[jobs] = { this, first, end - first, pickUp, kResultOK };
        first = end;
    }
    int32_t result = RunJobs(m_aBandJobs, jobs, &CWaterColour::RunBandJob);
    for (int32_t j = 0; j < jobs && result == kResultOK; ++j)
        result = m_aBandJobs[j].result;
    return result;
}

void CWaterColour::RunBandJob(void* context, uintptr_t)
{
    SBandJob& job = *static_cast<SBandJob*>(context);
    CWaterColour* tool = job.tool;
    job.result = kResultOK;
    if (job.pickUp) {
        for (int32_t y = job.first; y < job.first + job.count; ++y)
            tool->PickUpRow(y);
        return;
    }
    const SStep& s = tool->m_Step;
    CPaintCellNav nav(s.target->cells->Map(), nullptr);
    ColumnMixes mixes(tool->m_aColumnPositions.GetData(), s.clipped.right - s.clipped.left, s.bigR != s.rc);
    for (int32_t y = job.first; y < job.first + job.count && job.result == kResultOK; ++y)
        job.result = tool->DepositRow(&nav, &mixes, y);
}

void CWaterColour::PickUpRow(int32_t y)
{
    // 8. Every second row and column of the dab, within r of the point: wet paint under the brush
    //    moves the pigment cell toward it, once per pigment cell and step.
    const SStep& s = m_Step;
    if ((y - s.dab.top) & 1)
        return;
    const float q = m_rStepPickup;
    float phi = 10.0f * (1.0f - q) / 255.0f;
    float sigma = (160.0f * q * q + 20.0f) / 65535.0f;
    if (m_fFlatWash) {
        const float ramp = std::min(1.0f, static_cast<float>(m_nStepCount) * (1.0f - m_rStepLoad) / 10.0f);
        phi *= ramp;
        sigma *= ramp;
    }
    const GammaTables* tables = &GetGammaTables();
    // Held while the row is read, so that a paged-out map stays paged in.
    const CPaintCellNav pagedIn(s.target->cells->Map(), nullptr);
    RowStretches cells { s.target->cells->Map(), y };
    const float dy = static_cast<float>(y) - s.y;
    const int32_t py16 = BufferPosition(y, s.iy);
    const int32_t py = py16 >> 16;
    const MaskRow maskRow(s.mask, py16, s.bigR != s.rc, s.depletion);
    int32_t x0 = s.clipped.left;
    if ((x0 - s.dab.left) & 1)
        ++x0;
    for (int32_t x = x0; x < s.clipped.right; x += 2) {
        const float dx = static_cast<float>(x) - s.x;
        if (!(dx * dx + dy * dy < s.r * s.r))
            continue;
        // 1. m' (65536 in a flat wash); nothing where the brush is dry.
        const int32_t px16 = ColumnPosition(x);
        const int32_t m = m_fFlatWash ? 65536 : maskRow.At(px16);
        if (m == 0)
            continue;
        // 2. Only wet paint is picked up.
        const PaintCell* canvas = cells.At(x);
        if (!canvas || canvas->Alpha() == 0 || !canvas->Flag())
            continue;
        // 3. One pick-up per pigment cell and step.
        PaintCell& p = s.pigment->CellRow(py)[px16 >> 16];
        if (p.sheen != 0)
            continue;
        // 5. Colour: the pigment made opaque and mixed toward the canvas colour by 2 A_C / 3 in linear
        //    light, then toward the current colour by nearest(256 phi) (truncated toward the mix);
        //    a resistant brush (phi >= 1) or thin paint keeps the current colour.
        const int32_t ac = static_cast<int32_t>(canvas->Alpha());
        uint32_t k = s.colour | 0xFF000000u;
        if (phi < 1.0f && ac >= 2) {
            k = p.colour | 0xFF000000u;
            CPixel::MixColourGamma(k, WithAlpha(canvas->colour, 2 * ac / 3), tables);
            if ((k & CPixel::kColourMask) != (s.colour & CPixel::kColourMask)) {
                const int32_t t = Nearest(256.0f * phi);
                uint32_t mixed = 0xFF000000u;
                for (int32_t shift = 0; shift < 24; shift += 8) {
                    const int32_t from = static_cast<int32_t>((k >> shift) & 0xFFu);
                    const int32_t to = static_cast<int32_t>((s.colour >> shift) & 0xFFu);
                    mixed |= static_cast<uint32_t>(from + (to - from) * t / 256) << shift;
                }
                k = mixed;
            }
        }
        // 6. The pigment's alpha moves toward the canvas's by nearest(sigma m').
        const int32_t ap = static_cast<int32_t>(p.Alpha());
        const int32_t alpha = MoveToward(ap, ac, Nearest(sigma * static_cast<float>(m)));
        // 7. Metal: M = (P metal A_P + canvas metal A_C) / (A_P + A_C), then M + floor((k - M) / 32).
        const int32_t mean = (p.metal * ap + canvas->metal * ac) / (ap + ac);
        const int32_t diff = s.metal - mean;
        p.colour = WithAlpha(k, alpha);
        p.metal = static_cast<uint8_t>(mean + (diff >= 0 ? diff / 32 : -((-diff + 31) / 32)));
        p.sheen = 1;
    }
}

namespace {

// The stroke's coverage value of cell (x, y), its transit tile made when missing; null when memory
// runs out.
[[gnu::always_inline]] inline uint16_t* CoverageAt(CPaintCellNav* nav, CPaintCellMap* map, int32_t x, int32_t y)
{
    nav->SeekCellAndTransit(x - nav->Left(), y - nav->Top());
    PaintCell* cell = nullptr;
    uint16_t* value = nav->NextTransit(&cell, 1);
    if (value)
        return value;
    const int32_t tile = (y >> CPaintCellMap::kTileShift) * map->TilesAcross() + (x >> CPaintCellMap::kTileShift);
    if (!map->GetTransitTile(tile, 0))
        return nullptr;
    nav->SeekCellAndTransit(x - nav->Left(), y - nav->Top());
    return nav->NextTransit(&cell, 1);
}

// 6. The coverage value T moves toward X, which lies between the target and T:
//    target = nearest(65535 max(A1, min(1, F^4 W + F^2 A1 V))), s = F V,
//    X = target moved toward T by nearest(256 (1 - s)), T moved toward X by nearest(256 s).
[[gnu::always_inline]] inline uint32_t NextCoverage(int32_t t, const watershape::Shape& shape, float rim1)
{
    const float f2 = shape.f * shape.f;
    const float f4 = f2 * f2;
    const float target16 = std::max(rim1, std::min(1.0f, f4 * shape.rimW + f2 * rim1 * shape.v));
    const int32_t aim = Nearest(65535.0f * target16);
    const float share = shape.f * shape.v;
    const int32_t mid = MoveToward(aim, t, Nearest(256.0f * (1.0f - share)));
    return Word16(MoveToward(t, mid, Nearest(256.0f * share)));
}

// 5. The pigment (the buffer cell's colour, or the bilinear sample for a scaled dab) at alpha
//    nearest(255 F^4 W + F^2 V A_P) (tint + scale A_P), within A_P .. 255, and the metal of its buffer
//    cell in both last bytes.
[[gnu::always_inline]] inline PaintCell PigmentDeposit(uint32_t pigment, uint8_t metal, float tint, float scale)
{
    const int32_t ap = static_cast<int32_t>(CPixel::A(pigment));
    int32_t alpha = Nearest(tint + scale * static_cast<float>(ap));
    alpha = std::clamp(alpha, ap, 255);
    PaintCell deposit {};
    deposit.colour = WithAlpha(pigment, alpha);
    deposit.sheen = metal;
    deposit.metal = metal;
    return deposit;
}

// 5. The cell before, moved toward the deposit by weight = nearest(255 (F V)^2) held to 0..256, and wet. Under the
//    transparency lock the cell keeps its alpha A0; paint that lost alpha is laid over the paper colour
//    instead.
[[gnu::always_inline]] inline PaintCell Deposited(
    const PaintCell& before, const PaintCell& deposit, int32_t weight, int32_t locked, uint32_t paperColour)
{
    PaintCell after = before;
    PaintCellLerp256(&after, &deposit, static_cast<uint32_t>(weight));
    after.SetFlag(1);
    if (locked) {
        const uint32_t a0 = before.Alpha(), a1 = after.Alpha();
        if (a1 < a0) {
            uint32_t colour = (paperColour & CPixel::kColourMask) | (((a0 - a1) * 255 / (255 - a1)) << 24);
            CPixel::BlendOver(colour, a1, after.colour);
            after.colour = colour;
        }
        after.colour = (after.colour & CPixel::kColourMask) | (a0 << 24);
    }
    return after;
}

// What laying one cell did.
enum class Laid { kNothing, kChanged, kNoMemory };

// 6. The coverage of cell (x, y) moved toward the deposit's.
[[gnu::always_inline]] inline Laid LayCoverage(
    CPaintCellNav* nav, CPaintCellMap* map, int32_t x, int32_t y, const watershape::Shape& shape, float rim1)
{
    uint16_t* value = CoverageAt(nav, map, x, y);
    if (!value)
        return Laid::kNoMemory;
    const uint32_t next = NextCoverage(*value, shape, rim1);
    if (next == static_cast<uint32_t>(*value))
        return Laid::kNothing;
    *value = static_cast<uint16_t>(next);
    return Laid::kChanged;
}

// 5. Cell (x, y) moved toward the deposit, written through the row's stretches (or the navigator where
//    the tile is missing).
[[gnu::always_inline]] inline Laid LayPigment(CPaintCellNav* nav, RowStretches* cells, int32_t x,
    const PaintCell& deposit, int32_t weight, int32_t locked, uint32_t paperColour)
{
    PaintCell* cell = cells->At(x);
    const PaintCell before = cell ? *cell : PaintCell {};
    if (before == deposit)
        return Laid::kNothing;
    const PaintCell after = Deposited(before, deposit, weight, locked, paperColour);
    if (after == before)
        return Laid::kNothing;
    if (cell) {
        *cell = after;
    } else {
        nav->WriteCellAt(x - nav->Left(), cells->y - nav->Top(), &after);
        cells->Forget(); // the tile may exist now
    }
    return Laid::kChanged;
}

} // namespace

// One row of the deposit: its chord of the disc, the buffers' row and the changed span so far.
struct CWaterColour::SDepositRow {
    int32_t y;
    float dy;
    Chord chord;
    int32_t py16;
    int32_t changedMin { INT_MAX }, changedMax { -1 };
};

void CWaterColour::WetnessAlong(const ColumnMixes& mixes, const MaskRow& maskRow, const SDepositRow& row, int32_t* wet)
{
    // 1-2. m' less the paper above the range's floor g: the wetness is (m' - g) / 65535. The grain is read
    //      along the chord, one sample per column whether or not the cell is painted.
    const SStep& s = m_Step;
    const SStrokeTarget* target = s.target;
    const int32_t count = row.chord.end - row.chord.first, skipped = row.chord.first - s.clipped.left;
    watershape::WetInputs in;
    in.top = mixes.Tops() + skipped;
    in.bottom = mixes.Bottoms() + skipped;
    in.fy = maskRow.Fraction();
    in.depletion = maskRow.Depletion();
    in.strength = target->grainStrength;
    in.lo = m_CurHead.grainMin;
    in.hi = m_CurHead.grainMax;
    if (in.strength != 0 && in.lo != in.hi) {
        // The samples the paper range was measured from where they are kept for the dab's rows.
        thread_local std::vector<uint8_t> sampled;
        if (s.grainRows) {
            in.grain = s.grainRows->Row(row.y, row.chord.first, row.chord.end) + row.chord.first;
        } else {
            sampled.resize(static_cast<size_t>(count));
            GrainRowCursor cursor(
                target->grain, target->grainStep, row.chord.first, row.y, s.grainOffsetX, s.grainOffsetY);
            for (int32_t k = 0; k < count; ++k)
                sampled[static_cast<size_t>(k)] = static_cast<uint8_t>(cursor.Next());
            in.grain = sampled.data();
        }
    }
    watershape::WetRow(in, wet, count);
}

int32_t CWaterColour::WalkDepositRow(
    CPaintCellNav* nav, const ColumnMixes& mixes, const MaskRow& maskRow, SDepositRow* row)
{
    const SStep& s = m_Step;
    const int32_t count = row->chord.end - row->chord.first;
    // Kept per thread from row to row.
    thread_local std::vector<int32_t> wet;
    thread_local std::vector<float> shapes;
    thread_local std::vector<int32_t> weights;
    wet.resize(static_cast<size_t>(count));
    shapes.resize(5 * static_cast<size_t>(count));
    weights.resize(static_cast<size_t>(count));
    if (!m_fFlatWash)
        WetnessAlong(mixes, maskRow, *row, wet.data());
    // 3-4. The falloff and the rim of the whole chord at once.
    const watershape::RowInputs in { s.x, row->dy, s.r, s.rim2, s.rim3, row->chord.first, m_fFlatWash != 0 };
    float* runs = shapes.data();
    const watershape::RowOutputs shape { runs, runs + count, runs + 2 * count, runs + 3 * count, runs + 4 * count,
        weights.data() };
    watershape::RowShapes(in, wet.data(), shape, count);
    return LayDepositRow(nav, mixes, wet.data(), shape, row);
}

int32_t CWaterColour::LayDepositRow(
    CPaintCellNav* nav, const ColumnMixes& mixes, const int32_t* wet, watershape::RowOutputs shapes, SDepositRow* row)
{
    const SStep& s = m_Step;
    CPaintCellMap* map = s.target->cells->Map();
    const uint32_t fy = static_cast<uint32_t>(row->py16 >> 8) & 255u;
    const PaintCell* pigments = m_fCoverageMode ? nullptr : s.pigment->CellRow(row->py16 >> 16);
    RowStretches cells { map, row->y };
    for (int32_t x = row->chord.first, k = 0; x < row->chord.end; ++x, ++k) {
        // A wetness above one half (in a flat wash every cell): (m' - g) / 65535 rounds above one half
        // exactly when m' - g >= 32768 (32767 / 65535 and 32768 / 65535 lie far more than a rounding step
        // either side of it), so the cell is passed over before the division.
        if (!m_fFlatWash && wet[k] < 32768)
            continue;
        Laid laid = Laid::kNothing;
        if (m_fCoverageMode) {
            const watershape::Shape shape { shapes.f[k], shapes.v[k], shapes.rimW[k] };
            laid = LayCoverage(nav, map, x, row->y, shape, s.rim1);
        } else {
            const int32_t i = x - s.clipped.left;
            const PaintCell& under = pigments[m_aColumnPositions[i] >> 16];
            const uint32_t pigment = s.bigR != s.rc ? mixes.Pigment(i, fy) : under.colour;
            const PaintCell deposit = PigmentDeposit(pigment, under.metal, shapes.tint[k], shapes.scale[k]);
            laid = LayPigment(nav, &cells, x, deposit, shapes.weight[k], s.locked, s.paperColour);
        }
        if (laid == Laid::kNoMemory)
            return kResultOutOfMemory;
        if (laid == Laid::kChanged) {
            row->changedMin = std::min(row->changedMin, x);
            row->changedMax = std::max(row->changedMax, x);
        }
    }
    return kResultOK;
}

int32_t CWaterColour::DepositRow(CPaintCellNav* nav, ColumnMixes* mixes, int32_t y)
{
    // 9. Every cell within r of the point: the row's chord, found once.
    const SStep& s = m_Step;
    SDepositRow row { y, static_cast<float>(y) - s.y, {}, BufferPosition(y, s.iy) };
    row.chord = RowChord(s.x, row.dy, s.r, s.clipped.left, s.clipped.right);
    if (row.chord.first >= row.chord.end)
        return kResultOK;
    const MaskRow maskRow(s.mask, row.py16, s.bigR != s.rc, s.depletion);
    mixes->Cover(m_fFlatWash ? nullptr : &maskRow, m_fCoverageMode ? nullptr : s.pigment, row.py16,
        row.chord.first - s.clipped.left, row.chord.end - s.clipped.left);
    if (int32_t result = WalkDepositRow(nav, *mixes, maskRow, &row))
        return result;
    // 10. The row's changed span joins the canvas's dirty spans, under the tool mutex (the spans are
    //     shared with every other band).
    if (row.changedMax >= 0 && m_pCanvas && m_pCanvas->GetRowSpanStarts()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pCanvas->AddDirtySpan(y, row.changedMin, row.changedMax);
    }
    return kResultOK;
}
