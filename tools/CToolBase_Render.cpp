// Parallel dab rendering: each dab is the strip swept between the previous and the current dab edge,
// measured for its paper-grain range and painted cell by cell in bands of rows on the thread pool.
// Results never depend on the number of workers: every cell is painted by exactly one job with the
// same inputs, and the shared values (grain range, dirty spans) are merged under the tool mutex with
// order-independent operations (minimum and maximum).

#include <tools/CToolBase.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/CJobCounter.h>
#include <foundation/CPixel.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav8.h>
#include <resources/ResourceIds.h>
#include <tools/CGrainRowCache.h>
#include <tools/GrainSoftRange.h>
#include <tools/HeadGrainRange.h>
#include <tools/SweptRowSteps.h>
#include <tools/ToolJobs.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

// Swept strips of this many rows or fewer are painted on the calling thread.
constexpr int32_t kInlineSweptRows = 11;

// RoundHalfAwayByAdding, without branches (the same for every float).
int32_t Nearest(float v)
{
    return sweptrows::NearestByAdding(v);
}

// One end of a row's painted span: where it lies, its strip parameters, and the side edge it lies on
// (-1: on a dab edge).
struct SSpanEnd {
    float x { 0 };
    float along { 0 };
    float across { 0 };
    int32_t sideEdge { -1 };
};

std::atomic<int64_t> s_paintCellsPerJob { CToolBase::kPaintCellsPerJob };
std::atomic<int64_t> s_grainCellsPerJob { CToolBase::kGrainCellsPerJob };

} // namespace

int64_t CToolBase::PaintCellsPerJob()
{
    return s_paintCellsPerJob.load(std::memory_order_relaxed);
}

int64_t CToolBase::GrainCellsPerJob()
{
    return s_grainCellsPerJob.load(std::memory_order_relaxed);
}

void CToolBase::SetCellsPerJob(int64_t paint, int64_t grain)
{
    s_paintCellsPerJob.store(paint, std::memory_order_relaxed);
    s_grainCellsPerJob.store(grain, std::memory_order_relaxed);
}

CToolBase::SBandSplit CToolBase::SplitRows(int32_t rows, int32_t inlineRows, int32_t columns, int64_t cellsPerJob)
{
    const int32_t workers = g_nWorkerCount.load(std::memory_order_relaxed);
    if (rows <= 0)
        return { 0, 0 };
    if (!g_fThreading.load(std::memory_order_relaxed) || workers < 2 || rows <= inlineRows)
        return { 1, rows };
    int32_t n = std::min(2 * workers + 1, 8);
    if (columns > 0 && cellsPerJob > 0) {
        // Most dabs are far too small to share: their hand-over would cost more than their cells.
        const int64_t byCells = static_cast<int64_t>(rows) * columns / cellsPerJob;
        if (byCells < 2)
            return { 1, rows };
        n = static_cast<int32_t>(std::min<int64_t>(n, byCells));
    }
    const int32_t perJob = std::max((rows + n - 1) / n, 4);
    return { (rows + perJob - 1) / perJob, perJob };
}

int32_t CToolBase::SampleGrain(
    const CImNav8* grain, int32_t step, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY)
{
    // 16.16 texel positions (x + offset) x step; texel = position >> 16 wrapped, fraction = bits 8..15.
    // Each axis mixes as a + ((b - a) f + 127) / 256.
    const int32_t w = grain->Width();
    const int32_t h = grain->Height();
    const int64_t px = static_cast<int64_t>(x + offsetX) * step;
    const int64_t py = static_cast<int64_t>(y + offsetY) * step;
    auto wrap = [](int64_t v, int32_t side) { return static_cast<int32_t>(((v % side) + side) % side); };
    const int32_t tx0 = wrap(px >> 16, w);
    const int32_t ty0 = wrap(py >> 16, h);
    const int32_t tx1 = tx0 + 1 < w ? tx0 + 1 : 0;
    const int32_t ty1 = ty0 + 1 < h ? ty0 + 1 : 0;
    const int32_t fx = static_cast<int32_t>((px >> 8) & 255);
    const int32_t fy = static_cast<int32_t>((py >> 8) & 255);
    const uint8_t* row0 = grain->PixelRow(ty0);
    const uint8_t* row1 = grain->PixelRow(ty1);
    auto mix = [](int32_t a, int32_t b, int32_t f) { return a + ((b - a) * f + 127) / 256; };
    const int32_t top = mix(row0[tx0], row0[tx1], fx);
    const int32_t bottom = mix(row1[tx0], row1[tx1], fx);
    return mix(top, bottom, fy);
}

namespace {

// The falloff weights nearest(falloff x 256) and the greatest of them at or past each index, taken once.
struct FalloffWeightTables {
    int32_t w[CToolBase::kFalloffEntries];
    int32_t bounds[CToolBase::kFalloffEntries + 1];
    FalloffWeightTables()
    {
        const float* falloff = CToolBase::GetBrushFalloffTable();
        for (int32_t i = 0; i < CToolBase::kFalloffEntries; ++i)
            w[i] = Nearest(falloff[i] * 256.0f);
        grainrange::BoundWeights(w, bounds);
    }
};

const FalloffWeightTables& FalloffTables()
{
    static const FalloffWeightTables tables;
    return tables;
}

const int32_t* FalloffWeights()
{
    return FalloffTables().w;
}

static_assert(CToolBase::kFalloffEntries == 10000, "grainrange::Disc counts 10000 falloff entries");

// Scale's values of the 256 grain samples, kept per thread for the scale they were taken for: a stroke's
// dabs share one strength, so the table is made again only when the strength changes.
const int32_t* ScaledSamples(const grainrange::Scale& scale)
{
    struct Table {
        bool made { false };
        grainrange::Scale scale;
        int32_t values[256];
    };
    thread_local Table table;
    if (!table.made || table.scale.strength != scale.strength || table.scale.shifted != scale.shifted) {
        for (int32_t g = 0; g < 256; ++g)
            table.values[g] = scale(g);
        table.scale = scale;
        table.made = true;
    }
    return table.values;
}

// The soft range of row y's cells (a row of the disc), sampled one after another where the stroke keeps
// no grain rows.
grainrange::SoftRange SampledRowRange(const grainrange::Disc& disc, const grainrange::Row& row, const int32_t* scaled,
    const SStrokeTarget& target, const int32_t offsets[2], int32_t y)
{
    const int32_t* weights = FalloffWeights();
    GrainRowCursor cursor(target.grain, target.grainStep, row.left, y, offsets[0], offsets[1]);
    const int32_t first = scaled[cursor.Next()];
    grainrange::SoftRange range { first, first };
    for (int32_t x = row.left + 1; x < row.right; ++x) {
        const int32_t value = scaled[cursor.Next()];
        if (value > range.most || value < range.least)
            range.Take(value, weights[grainrange::FalloffIndex(disc.columns, row.dy2, x)]);
    }
    return range;
}

// Merges the range of the job's rows of the disc into the dab's range, by minimum and maximum, and notes
// in the stroke's grain rows (where kept) the canvas rows where it reached its least and its greatest.
void MergeGrainRange(const grainrange::DiscRange& range, std::mutex* mutex, CHeadState* head,
    CGrainRowCache* rows = nullptr, int32_t firstRow = 0)
{
    if (!range.any)
        return;
    std::lock_guard<std::mutex> lock(*mutex);
    head->grainMax = std::max(head->grainMax, range.most);
    head->grainMin = std::min(head->grainMin, range.least);
    if (rows) {
        rows->NoteLeads(range.least, range.leastRow >= 0 ? firstRow + range.leastRow : -1, range.most,
            range.mostRow >= 0 ? firstRow + range.mostRow : -1);
    }
}

} // namespace

void CToolBase::RunGrainJob(void* context, uintptr_t)
{
    SGrainJob& job = *static_cast<SGrainJob*>(context);
    const CToolBase* tool = job.tool;
    const SStrokeTarget* target = job.target;
    grainrange::Disc disc { tool->m_DabWork.grainCentreX, tool->m_DabWork.grainCentreY,
        100.0f / std::max(1.0f, job.dabSize), job.dabSize <= 1000.0f, job.left, job.right, {} };
    thread_local std::vector<float> columns;
    columns.resize(static_cast<size_t>(std::max(job.right - job.left, 0)));
    for (int32_t x = job.left; x < job.right; ++x) {
        const float dx = (static_cast<float>(x) - disc.cx) * disc.k;
        columns[static_cast<size_t>(x - job.left)] = dx * dx;
    }
    disc.columns = { columns.data(), job.left };
    const grainrange::Scale scale { target->grainStrength, job.scaled != 0 };
    const int32_t* scaled = ScaledSamples(scale);
    // Each row keeps its own soft range, merged by minimum and maximum, so that the range does not depend
    // on how the rows are cut into jobs (nor on which rows are passed over for lying inside it).
    thread_local std::vector<grainrange::Row> rows;
    rows.resize(static_cast<size_t>(job.rowCount));
    disc.Rows(job.firstRow, job.rowCount, rows.data());
    if (job.rows) {
        for (int32_t i = 0; i < job.rowCount; ++i) {
            grainrange::Row& row = rows[static_cast<size_t>(i)];
            if (row.right > row.left)
                row.samples = job.rows->Row(job.firstRow + i, row.left, row.right);
        }
    }
    job.result = kResultOK;
    if (job.rows) {
        // The rows where the last dab's range was reached are measured first (any rows give the same range).
        const CGrainRowCache::Leads leads = job.rows->LeadRows();
        auto index
            = [&](int32_t y) { return y >= job.firstRow && y < job.firstRow + job.rowCount ? y - job.firstRow : -1; };
        MergeGrainRange(grainrange::MeasureDisc(rows.data(), job.rowCount, disc.columns, scale, scaled,
                            FalloffTables().w, FalloffTables().bounds, { index(leads.least), index(leads.most) }),
            &job.tool->m_mutex, &job.tool->m_CurHead, job.rows, job.firstRow);
        return;
    }
    const int32_t offsets[2] = { tool->m_DabWork.swept.grainOffsetX, tool->m_DabWork.swept.grainOffsetY };
    grainrange::DiscRange range { INT32_MAX, INT32_MIN, false, -1, -1 };
    for (int32_t i = 0; i < job.rowCount; ++i) {
        const grainrange::Row& row = rows[static_cast<size_t>(i)];
        if (row.right <= row.left)
            continue;
        const grainrange::SoftRange rowRange = SampledRowRange(disc, row, scaled, *target, offsets, job.firstRow + i);
        range = { std::min(range.least, rowRange.least), std::max(range.most, rowRange.most), true };
    }
    MergeGrainRange(range, &job.tool->m_mutex, &job.tool->m_CurHead);
}

namespace {

// Where the two dab edges cross (kNoPoint when they do not) and, for a sharp turn where they cross,
// the side that swept forward and alone is painted (5 or 6; -1 for the whole strip).
int32_t ForwardSide(const CHeadState& a, const CHeadState& b, vCRPoint* crossing)
{
    SegmentIntersection(*crossing, { a.edge[0], a.edge[1] }, { a.edge[2], a.edge[3] }, { b.edge[0], b.edge[1] },
        { b.edge[2], b.edge[3] });
    if (crossing->x == kNoPoint)
        return -1;
    const float prevX = a.edge[2] - a.edge[0], prevY = a.edge[3] - a.edge[1];
    const float curX = b.edge[2] - b.edge[0], curY = b.edge[3] - b.edge[1];
    float cross = curX * prevY - curY * prevX;
    const float turn = std::atan2(b.direction[1], b.direction[0]) - std::atan2(b.normal[1], b.normal[0]);
    if (turn > 0 && turn < 3.14159265f)
        cross = -cross;
    return cross > 0 ? 5 : 6;
}

} // namespace

int32_t CToolBase::MeasureDabGrain(SStrokeTarget* target, const vCRect& disc, float r, bool firstDab)
{
    CHeadState& b = m_CurHead;
    const SSweptGeometry& g = m_DabWork.swept;
    m_DabWork.grainRowsHeld = false;
    if (target->grainStrength == 0) {
        b.grainMin = 0;
        b.grainMax = 0;
        return kResultOK;
    }
    if (disc.bottom <= disc.top || disc.right <= disc.left)
        return kResultOK;
    m_DabWork.grainCentreX = b.sample.x;
    m_DabWork.grainCentreY = b.sample.y;
    const int32_t rows = disc.bottom - disc.top;
    const SBandSplit split = SplitRows(rows, 0, disc.right - disc.left, GrainCellsPerJob());
    if (m_DabWork.grainJobs.SetSize(split.jobs))
        return kResultOutOfMemory;
    // A stroke's next dab covers most of the last one's disc: its grain rows are kept from its first
    // dab on (forgotten at a first dab, as the grain may have changed between strokes).
    CGrainRowCache* cache = m_DabWork.grainRows.Prepare(target->grain, target->grainStep, g.grainOffsetX,
                                g.grainOffsetY, g.width, rows, firstDab ? 1 : 0)
        ? &m_DabWork.grainRows
        : nullptr;
    for (int32_t j = 0; j < split.jobs; ++j) {
        const int32_t first = disc.top + j * split.rowsPerJob;
        m_DabWork.grainJobs[j] = { this, target, disc.left, disc.right, first,
            std::min(split.rowsPerJob, disc.bottom - first), r, 1, kResultOK, cache };
    }
    const int32_t result = RunJobs(m_DabWork.grainJobs, split.jobs, &CToolBase::RunGrainJob);
    m_DabWork.grainRowsHeld = result == kResultOK && cache;
    return result;
}

int32_t CToolBase::RenderStrokeParallel(SStrokeTarget* target, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    if (!target || !target->cells || !target->cells->Map() || !target->grain || !target->grain->IsLocked())
        return kResultOutOfMemory;
    CPaintCellMap* map = target->cells->Map();
    const int32_t width = map->Width();
    const int32_t height = map->Height();
    CHeadState& a = m_PrevHead;
    CHeadState& b = m_CurHead;

    // The round footprint: the centre plus or minus r (normal + last direction) and r (normal - last
    // direction).
    const float r = ClampedSize(b.sample) * 0.5f;
    const float cx = b.sample.x, cy = b.sample.y;
    const float ux = b.normal[0] + a.direction[0], uy = b.normal[1] + a.direction[1];
    const float vx = b.normal[0] - a.direction[0], vy = b.normal[1] - a.direction[1];
    const float xs[4] = { cx + r * ux, cx - r * ux, cx + r * vx, cx - r * vx };
    const float ys[4] = { cy + r * uy, cy - r * uy, cy + r * vy, cy - r * vy };
    const vCRect disc { std::max(Nearest(*std::min_element(xs, xs + 4) - 1), 0),
        std::max(Nearest(*std::min_element(ys, ys + 4) - 1), 0),
        std::min(Nearest(*std::max_element(xs, xs + 4) + 1), width),
        std::min(Nearest(*std::max_element(ys, ys + 4) + 1), height) };

    // The previous dab's grain range (unset at the stroke's first dab) and a fresh one for this dab.
    const bool firstDab = a.grainMin == -1;
    if (!firstDab) {
        a.grainMin = b.grainMin;
        a.grainMax = b.grainMax;
    }
    headgrain::OpenMeasure(b);
    if (r == 0)
        return kResultOK;

    SSweptGeometry& g = m_DabWork.swept;
    g.width = width;
    g.height = height;
    g.grainOffsetX
        = Nearest(static_cast<float>(target->grain->Width() - width) * 0.5f - static_cast<float>(target->grainOriginX));
    g.grainOffsetY = Nearest(
        static_cast<float>(target->grain->Height() - height) * 0.5f - static_cast<float>(target->grainOriginY));
    if (int32_t result = MeasureDabGrain(target, disc, r, firstDab))
        return result;
    headgrain::CloseMeasure(a, b, firstDab);
    TravelAlongEdges();
    const int32_t result = RenderDabRectangle(target, changed);
    m_DabWork.grainRowsHeld = false;
    return result;
}

void CToolBase::TravelAlongEdges()
{
    // The travelled length along the edge midpoints (the paint tube keeps its own).
    if (GetToolID() == ResourceIds::kToolPaintTube)
        return;
    const CHeadState& b = m_CurHead;
    const vCRPoint mid { (b.edge[0] + b.edge[2]) * 0.5f, (b.edge[1] + b.edge[3]) * 0.5f };
    const vCRPoint from = m_nStepCount == 0 ? mid : m_PrevDabPos;
    const float dx = mid.x - from.x, dy = mid.y - from.y;
    m_rStepLength = std::sqrt(dx * dx + dy * dy);
    m_rStrokeDistance += m_rStepLength;
    m_PrevDabPos = mid;
    m_CurDabPos = mid;
}

int32_t CToolBase::RenderDabRectangle(SStrokeTarget* target, vCRect* changed)
{
    CHeadState& a = m_PrevHead;
    const CHeadState& b = m_CurHead;
    // The painted rectangle: both dab edges' ends, widened by 2.
    const float ex[4] = { a.edge[0], a.edge[2], b.edge[0], b.edge[2] };
    const float ey[4] = { a.edge[1], a.edge[3], b.edge[1], b.edge[3] };
    changed->left = Nearest(*std::min_element(ex, ex + 4) - 2);
    changed->top = Nearest(*std::min_element(ey, ey + 4) - 2);
    changed->right = Nearest(*std::max_element(ex, ex + 4) + 2);
    changed->bottom = Nearest(*std::max_element(ey, ey + 4) + 2);
    const vCRect onCanvas { std::max(changed->left, 0), std::max(changed->top, 0),
        std::min(changed->right, m_DabWork.swept.width), std::min(changed->bottom, m_DabWork.swept.height) };
    int32_t result = kResultOK;
    if (!IsEmptyRect(onCanvas)) {
        // The undo blocks of the rectangle are stored before anything in it changes.
        if (m_pCanvas)
            m_pCanvas->UndoStoreRegionCells(target, &onCanvas);
        // Edges that cross (a sharp turn) paint only the side that swept forward.
        vCRPoint crossing;
        const int32_t side = ForwardSide(a, b, &crossing);
        result = RenderSweptSegment(target, side, crossing);
    }
    // The current dab edge becomes the previous one.
    std::memcpy(a.edge, b.edge, sizeof(a.edge));
    return result;
}

int32_t CToolBase::RenderSweptSegment(SStrokeTarget* target, int32_t side, vCRPoint crossing)
{
    if (!target || !target->cells || !target->cells->Map() || !target->grain || !target->grain->IsLocked())
        return kResultOutOfMemory;
    SSweptGeometry& g = m_DabWork.swept;
    g.width = target->cells->Map()->Width();
    g.height = target->cells->Map()->Height();
    g.p0 = { m_PrevHead.edge[0], m_PrevHead.edge[1] };
    g.p1 = { m_PrevHead.edge[2], m_PrevHead.edge[3] };
    g.c0 = { m_CurHead.edge[0], m_CurHead.edge[1] };
    g.c1 = { m_CurHead.edge[2], m_CurHead.edge[3] };
    g.prevA = g.p0;
    g.prevB = g.p1;
    g.curA = g.c0;
    g.curB = g.c1;
    g.useSide0 = side != 5;
    g.useSide1 = side != 6;
    if (side == 5) {
        g.prevA = crossing;
        g.curA = crossing;
    } else if (side == 6) {
        g.prevB = crossing;
        g.curB = crossing;
    }
    g.paperColour = m_pCanvas ? m_pCanvas->GetLayerManager()->GetPaperColour() : 0xFFFFFFFFu;
    g.canvas = (m_pCanvas && m_pCanvas->GetRowSpanStarts()) ? m_pCanvas : nullptr;

    float ys[4] = { g.p0.y, g.p1.y, g.c0.y, g.c1.y };
    std::sort(ys, ys + 4);
    g.middleY0 = Nearest(ys[1]);
    g.middleY1 = Nearest(ys[2]);
    int32_t first = Nearest(ys[0] + 0.5f);
    int32_t end = Nearest(ys[3] + 0.5f);
    g.skipRowA = INT_MIN;
    g.skipRowB = INT_MIN;
    // A horizontal side edge on the strip's upper side: the rows start one higher and that row is
    // left out; on its lower side the rows end one lower and the last row is left out.
    const bool flat0 = g.p0.y == g.c0.y, flat1 = g.p1.y == g.c1.y;
    if ((flat0 && g.c0.y < g.c1.y) || (flat1 && g.c1.y < g.c0.y)) {
        first = Nearest(ys[0]);
        g.skipRowA = first;
    }
    if ((flat0 && g.c0.y > g.c1.y) || (flat1 && g.c1.y > g.c0.y)) {
        end = Nearest(ys[3] + 1);
        g.skipRowB = end - 1;
    }
    first = std::max(first, 0);
    end = std::min(end, g.height);
    if (end <= first)
        return kResultOK;

    // The strip's columns: between its leftmost and rightmost corner.
    const float xs[4] = { g.p0.x, g.p1.x, g.c0.x, g.c1.x };
    const float spanX = *std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4);
    const int32_t columns = spanX < static_cast<float>(g.width) ? Nearest(spanX) + 2 : g.width;
    const SBandSplit split = SplitRows(end - first, kInlineSweptRows, columns, PaintCellsPerJob());
    if (m_DabWork.sweptJobs.SetSize(split.jobs))
        return kResultOutOfMemory;
    // The head tables stay as they are until the jobs end: their running sums serve every cell.
    BuildHeadSums();
    for (int32_t j = 0; j < split.jobs; ++j) {
        const int32_t rowFirst = first + j * split.rowsPerJob;
        m_DabWork.sweptJobs[j]
            = { this, target, side, crossing, rowFirst, std::min(split.rowsPerJob, end - rowFirst), kResultOK };
    }
    int32_t result = RunJobs(m_DabWork.sweptJobs, split.jobs, &CToolBase::RunSweptJob);
    m_DabWork.headSumsReady = false;
    for (int32_t j = 0; j < split.jobs && result == kResultOK; ++j)
        result = m_DabWork.sweptJobs[j].result;
    return result;
}

void CToolBase::RunSweptJob(void* context, uintptr_t)
{
    SSweptJob& job = *static_cast<SSweptJob*>(context);
    CToolBase* tool = job.tool;
    SStrokeTarget* target = job.target;
    CPaintCellNav nav(target->cells->Map(), nullptr);
    const int32_t locked = target->layer ? target->layer->IsLocked() : 0;
    const SSweptGeometry& g = tool->m_DabWork.swept;
    int32_t firstChanged = INT_MAX, lastChanged = -1;
    job.result = kResultOK;
    if (tool->PaintsDabStretches() && tool->PaintsPackedStretches()) {
        tool->PaintSweptRowsPacked(target, &nav, job.firstRow, job.rowCount, locked, &firstChanged, &lastChanged);
    } else {
        tool->PaintSweptRows(target, &nav, job.firstRow, job.rowCount, locked, &firstChanged, &lastChanged);
    }
    if (lastChanged < 0)
        return;
    CCanvas* canvas = g.canvas;
    if (!canvas)
        return;
    // Each changed row's span grows to cover its neighbours' (as they were before), the rows beside
    // the band's changed rows grow to the outer rows' spans, and the dirty bounds take them in.
    std::lock_guard<std::mutex> lock(tool->m_mutex);
    const int32_t* rowMin = canvas->GetRowSpanStarts();
    const int32_t* rowMax = canvas->GetRowSpanEnds();
    const int32_t above = firstChanged > 0 ? firstChanged - 1 : firstChanged;
    const int32_t below = lastChanged < g.height - 1 ? lastChanged + 1 : lastChanged;
    int32_t beforeMin[3] = { 0, 0, 0 }, beforeMax[3] = { 0, 0, 0 };
    // A rolling window of the previous, current and next rows' spans before this pass.
    for (int32_t y = firstChanged; y <= lastChanged; ++y) {
        const int32_t up = y > 0 ? y - 1 : y;
        const int32_t down = y < g.height - 1 ? y + 1 : y;
        if (y == firstChanged) {
            beforeMin[0] = rowMin[up];
            beforeMax[0] = rowMax[up];
            beforeMin[1] = rowMin[y];
            beforeMax[1] = rowMax[y];
        }
        beforeMin[2] = rowMin[down];
        beforeMax[2] = rowMax[down];
        canvas->AddDirtySpan(y, std::min({ beforeMin[0], beforeMin[1], beforeMin[2] }),
            std::max({ beforeMax[0], beforeMax[1], beforeMax[2] }));
        beforeMin[0] = beforeMin[1];
        beforeMax[0] = beforeMax[1];
        beforeMin[1] = beforeMin[2];
        beforeMax[1] = beforeMax[2];
    }
    if (above < firstChanged)
        canvas->AddDirtySpan(above, rowMin[firstChanged], rowMax[firstChanged]);
    if (below > lastChanged)
        canvas->AddDirtySpan(below, rowMin[lastChanged], rowMax[lastChanged]);
}

namespace {

// One row of a swept strip: the columns [xStart, xEnd) it paints, the strip parameters at its left
// end and their steps per column, and the coverage ramps at both ends: below fullLeft the coverage is
// nearest((x - rampLeft) 256 fLeft), at or beyond fullRight nearest((rampRight - x) 256 fRight), 256
// between; each clamped to 0..256.
struct SweptRow {
    int32_t xStart { 0 };
    int32_t xEnd { 0 };
    float lx { 0 };
    float along { 0 };
    float across { 0 };
    float dAlong { 0 };
    float dAcross { 0 };
    float rampLeft { 0 };
    float rampRight { 0 };
    float fLeft { 1 };
    float fRight { 1 };
    int32_t fullLeft { 0 };
    int32_t fullRight { 0 };

    int32_t Coverage(int32_t x) const
    {
        const float fx = static_cast<float>(x);
        if (x < fullLeft)
            return std::clamp(Nearest((fx - rampLeft) * 256.0f * fLeft), 0, 256);
        if (x >= fullRight)
            return std::clamp(Nearest((rampRight - fx) * 256.0f * fRight), 0, 256);
        return 256;
    }
};

// Where the strip's four edges meet a block of its rows, worked out for the whole block: edge 0 the previous
// dab edge (as cut at a crossing), 1 the current one, 2 and 3 the side edges from p0 to c0 and from p1 to c1.
// x[e][i] is SegmentXAtY's value for edge e at row first + i (kNoPoint where it misses the row) and t[e][i]
// the row's place along it (the dab edge's ratio across, the side edge's along), with the same
// single-precision steps, one output at a time, so that each loop takes several rows a step.
struct StripRowEnds {
    static constexpr int32_t kRows = 32;
    int32_t first { 0 };
    float x[4][kRows];
    float t[4][kRows];

    // Rows [first, first + count), count <= kRows.
    template<typename Geometry> void Take(const Geometry& g, int32_t firstRow, int32_t count)
    {
        first = firstRow;
        Edge(g.prevA, g.prevB, g.p0.y, g.p1.y - g.p0.y, count, x[0], t[0]);
        Edge(g.curA, g.curB, g.c0.y, g.c1.y - g.c0.y, count, x[1], t[1]);
        Edge(g.p0, g.c0, g.p0.y, g.c0.y - g.p0.y, count, x[2], t[2]);
        Edge(g.p1, g.c1, g.p1.y, g.c1.y - g.p1.y, count, x[3], t[3]);
    }

private:
    // Segment a-b's x at each row (SegmentXAtY: none where both ends lie strictly on one side of the row or
    // the segment is flat, else a.x + ((y - a.y) / (b.y - a.y)) (b.x - a.x)), and (y - from) / over (over
    // taken as 1 where it is 0).
    void Edge(vCRPoint a, vCRPoint b, float from, float over, int32_t count, float* xs, float* ts) const
    {
        const float dy = b.y - a.y, dx = b.x - a.x;
        for (int32_t i = 0; i < count; ++i) {
            const float fy = static_cast<float>(first + i);
            const bool miss = (a.y < fy && b.y < fy) || (a.y > fy && b.y > fy) || a.y == b.y;
            const float at = a.x + ((fy - a.y) / dy) * dx;
            xs[i] = miss ? kNoPoint : at;
        }
        const float by = over == 0 ? 1.0f : over;
        for (int32_t i = 0; i < count; ++i)
            ts[i] = (static_cast<float>(first + i) - from) / by;
    }
};

// The row's span ends (row y of ends' block): the dab edges first, then the side edges while fewer than two
// ends are found. The number of ends found (0: the row misses the strip).
template<typename Geometry>
int32_t FindSpanEnds(const Geometry& g, const StripRowEnds& edges, int32_t y, SSpanEnd ends[2])
{
    const int32_t i = y - edges.first;
    // The hits in the order they are found (the edge each lies on, -1 for none), and the leftmost and the
    // other one kept: a later hit at or left of the kept left end takes its place, any other the right end's.
    int32_t hit[4];
    int32_t hits = 0;
    for (int32_t e = 0; e < 4; ++e) {
        if (e >= 2 && (hits >= 2 || !(e == 2 ? g.useSide0 : g.useSide1)))
            continue;
        if (edges.x[e][i] != kNoPoint)
            hit[hits++] = e;
    }
    if (hits == 0)
        return 0;
    int32_t left = hit[0], right = hit[0];
    for (int32_t h = 1; h < hits; ++h)
        (edges.x[hit[h]][i] <= edges.x[left][i] ? left : right) = hit[h];
    // Field by field: a dab edge is at 0 or 1 along and its ratio across; a side edge at its ratio along and
    // 0 or 1 across.
    auto set = [&](int32_t e, SSpanEnd* end) {
        end->x = edges.x[e][i];
        end->along = e < 2 ? static_cast<float>(e) : edges.t[e][i];
        end->across = e < 2 ? edges.t[e][i] : static_cast<float>(e - 2);
        end->sideEdge = e < 2 ? -1 : e - 2;
    };
    set(left, &ends[0]);
    set(right, &ends[1]);
    return hits;
}

// Beside a corner of the strip a dab-edge end takes the ramp of the side edge that passes it.
template<typename Geometry>
void TakeCornerRamps(
    const Geometry& g, float fy, const SSpanEnd ends[2], const float runs[2], const float factors[2], SweptRow* row)
{
    const vCRPoint sideP[2] = { g.p0, g.p1 };
    const vCRPoint sideC[2] = { g.c0, g.c1 };
    const float lx = ends[0].x, rx = ends[1].x;
    if (ends[0].sideEdge < 0) {
        for (int32_t e = 0; e < 2; ++e) {
            const float x0 = LineXAtY(sideP[e], sideC[e], fy);
            if (x0 != kNoPoint && x0 < lx && x0 + runs[e] + 0.5f >= lx) {
                row->rampLeft = x0;
                row->fLeft = factors[e];
                row->fullLeft = Nearest(x0 + runs[e] + 1.5f);
                break;
            }
        }
    }
    if (ends[1].sideEdge < 0) {
        for (int32_t e = 0; e < 2; ++e) {
            const float x0 = LineXAtY(sideP[e], sideC[e], fy);
            if (x0 != kNoPoint && x0 > rx && x0 - runs[e] - 0.5f <= rx) {
                row->rampRight = x0;
                row->fRight = factors[e];
                row->fullRight = Nearest(x0 - runs[e] - 1);
                break;
            }
        }
    }
}

// The strip's width between the previous dab edge and the current one: the previous edge and the current
// one's difference from it, the width at a place along the strip the length of their mix (steady between
// dab edges of one length and direction, where along x 0 adds nothing, so its square root is taken once).
struct StripWidth {
    float prevEdgeX { 0 };
    float prevEdgeY { 0 };
    float edgeDX { 0 };
    float edgeDY { 0 };
    bool steadyWidth { true };
    float steadyStripWidth { 0 };

    // The width at along (0..1) where it is not steady.
    float Changing(float along) const
    {
        const float wx = prevEdgeX + along * edgeDX, wy = prevEdgeY + along * edgeDY;
        return std::sqrt(wx * wx + wy * wy);
    }
};

// What every row of a strip shares, taken once for a band of rows: each side edge's horizontal run per row
// w and ramp factor f = min(1, 1 / w), and the strip's width.
struct StripShared : StripWidth {
    float runs[2] { 0, 0 };
    float factors[2] { 1, 1 };

    template<typename Geometry> explicit StripShared(const Geometry& g)
    {
        auto run = [](vCRPoint p, vCRPoint q) {
            const float dx = q.x - p.x, dy = q.y - p.y;
            return dy == 0 ? std::fabs(dx) : std::fabs(dx / dy);
        };
        runs[0] = run(g.p0, g.c0);
        runs[1] = run(g.p1, g.c1);
        factors[0] = std::min(1.0f, 1.0f / runs[0]);
        factors[1] = std::min(1.0f, 1.0f / runs[1]);
        prevEdgeX = g.p1.x - g.p0.x;
        prevEdgeY = g.p1.y - g.p0.y;
        edgeDX = (g.c1.x - g.c0.x) - prevEdgeX;
        edgeDY = (g.c1.y - g.c0.y) - prevEdgeY;
        steadyWidth = edgeDX == 0 && edgeDY == 0;
        steadyStripWidth = std::sqrt(prevEdgeX * prevEdgeX + prevEdgeY * prevEdgeY);
    }
};

// Row y of the strip (a row of edges' block); false when it paints no column.
template<typename Geometry>
bool FindSweptRow(const Geometry& g, const StripShared& shared, const StripRowEnds& edges, int32_t y, SweptRow* row)
{
    const float fy = static_cast<float>(y);
    SSpanEnd ends[2];
    if (FindSpanEnds(g, edges, y, ends) == 0)
        return false;
    const SSpanEnd& left = ends[0];
    const SSpanEnd& right = ends[1];
    const float lx = left.x, rx = right.x;
    row->xStart = std::max(left.sideEdge >= 0 ? Nearest(lx - 0.5f) : Nearest(lx), 0);
    row->xEnd = std::min(right.sideEdge >= 0 ? Nearest(rx + 0.5f) : Nearest(rx), g.width);
    if (row->xEnd <= row->xStart)
        return false;
    const float* runs = shared.runs;
    const float* factors = shared.factors;
    row->rampLeft = lx;
    row->rampRight = rx;
    row->fLeft = row->fRight = 1;
    row->fullLeft = Nearest(lx);
    row->fullRight = Nearest(rx);
    if (left.sideEdge >= 0) {
        row->fLeft = factors[left.sideEdge];
        row->fullLeft = Nearest(lx + runs[left.sideEdge] + 1.5f);
    }
    if (right.sideEdge >= 0) {
        row->fRight = factors[right.sideEdge];
        row->fullRight = Nearest(rx - runs[right.sideEdge] - 1);
    }
    if (std::abs(y - g.middleY0) <= 1 || std::abs(y - g.middleY1) <= 1)
        TakeCornerRamps(g, fy, ends, runs, factors, row);
    row->fullLeft = std::min(std::min(row->fullLeft, row->fullRight), g.width);
    row->fullRight = std::min(row->fullRight, g.width);
    const float span = rx - lx;
    row->lx = lx;
    row->along = left.along;
    row->across = left.across;
    row->dAlong = span == 0 ? 0 : (right.along - left.along) / span;
    row->dAcross = span == 0 ? 0 : (right.across - left.across) / span;
    return true;
}

// The transparency lock: the cell keeps its alpha A0; its thickness moves by a / 256 of the change
// (a = A0 + (A0 >> 7), rounded on the magnitude); paint that lost alpha is laid over the paper colour
// instead.
void KeepAlpha(const PaintCell& before, PaintCell* cell, uint32_t paper)
{
    const uint32_t a0 = before.Alpha();
    const uint32_t a1 = cell->Alpha();
    const int32_t weight = static_cast<int32_t>(a0 + (a0 >> 7));
    const int32_t t0 = before.thickness, t1 = cell->thickness;
    const int32_t moved = (std::abs(t1 - t0) * weight + 127) >> 8;
    cell->thickness = static_cast<uint16_t>(t1 >= t0 ? t0 + moved : t0 - moved);
    if (a1 < a0) {
        uint32_t colour = (paper & 0x00FFFFFFu) | (((a0 - a1) * 255 / (255 - a1)) << 24);
        CPixel::BlendOver(colour, a1, cell->colour);
        cell->colour = colour;
    }
    cell->colour = (cell->colour & 0x00FFFFFFu) | (a0 << 24);
}

} // namespace

namespace {

// What the cells of one swept row take from the strip: the row, the strip's width (see StripWidth) and
// the grain strength.
struct SweptRowCells : StripWidth {
    SweptRow row;
    int32_t strength { 0 };

    template<typename Geometry>
    bool Find(const Geometry& g, const StripShared& shared, const StripRowEnds& edges, int32_t y, int32_t grainStrength)
    {
        if (!FindSweptRow(g, shared, edges, y, &row))
            return false;
        static_cast<StripWidth&>(*this) = shared;
        strength = grainStrength;
        return true;
    }
    // Column x's place along and across the strip and the strip's width there.
    void At(int32_t x, float* along, float* across, float* width) const
    {
        const float fx = static_cast<float>(x);
        *along = std::clamp(row.along + (fx - row.lx) * row.dAlong, 0.0f, 1.0f);
        *across = std::clamp(row.across + (fx - row.lx) * row.dAcross, 0.0f, 1.0f);
        *width = steadyWidth ? steadyStripWidth : Changing(*along);
    }
    // What At and the row's Coverage give for the count columns from x on, into index 0.. of each array.
    void Columns(int32_t x, int32_t count, int32_t* coverage, float* along, float* across, float* width) const
    {
        // At's steps, several columns a step, with the steady width and full coverage; then a changing width
        // and the ramps, which lie left of fullLeft and from fullRight on (fullLeft <= fullRight).
        sweptrows::StripColumns({ row.along, row.across, row.lx, row.dAlong, row.dAcross, steadyStripWidth }, x, count,
            along, across, width, coverage);
        if (!steadyWidth) {
            for (int32_t i = 0; i < count; ++i)
                width[i] = Changing(along[i]);
        }
        const int32_t end = x + count;
        const int32_t leftEnd = std::clamp(row.fullLeft, x, end);
        const int32_t rightStart = std::clamp(row.fullRight, leftEnd, end);
        for (int32_t c = x; c < leftEnd; ++c)
            coverage[c - x] = row.Coverage(c);
        for (int32_t c = rightStart; c < end; ++c)
            coverage[c - x] = row.Coverage(c);
    }
    // A grain sample scaled by the strength.
    int32_t Grain(int32_t value) const
    {
        if (strength == 0)
            return 0;
        return ((strength < 0 ? value - 255 : value) * strength) >> 8;
    }
};

// The columns of a row whose cells a pass changed; under the transparency lock each painted cell is
// first put back to its alpha.
struct ChangedColumns {
    int32_t least { INT_MAX };
    int32_t most { -1 };
    bool locked { false };
    uint32_t paper { 0 };

    void Note(const PaintCell& before, PaintCell* cell, int32_t x)
    {
        if (locked)
            KeepAlpha(before, cell, paper);
        if (!(before == *cell)) {
            least = std::min(least, x);
            most = std::max(most, x);
        }
    }
    // Note for count cells side by side from column x on: without the lock only the first and the last
    // changed cell count, so the stretch is searched from both ends.
    void NoteStretch(const PaintCell* before, PaintCell* cells, int32_t x, int32_t count)
    {
        if (locked) {
            for (int32_t i = 0; i < count; ++i)
                Note(before[i], cells + i, x + i);
            return;
        }
        int32_t first = 0;
        while (first < count && before[first] == cells[first])
            ++first;
        if (first == count)
            return;
        int32_t last = count - 1;
        while (before[last] == cells[last])
            --last;
        least = std::min(least, x + first);
        most = std::max(most, x + last);
    }
};

// The row's cells one at a time through RenderDab.
void PaintRowCells(CToolBase* tool, const SweptRowCells& r, CPaintCellNav* nav, GrainRowCursor* grainRow, int32_t y,
    ChangedColumns* changed)
{
    for (int32_t x = r.row.xStart; x < r.row.xEnd; ++x) {
        PaintCell* cell = nav->NextCell(0);
        const int32_t grainValue = grainRow ? grainRow->Next() : 0;
        if (!cell)
            continue;
        float along = 0, across = 0, width = 0;
        r.At(x, &along, &across, &width);
        const PaintCell before = *cell;
        tool->RenderDab(cell, r.Grain(grainValue), { along, across }, width, r.row.Coverage(x), { x, y });
        changed->Note(before, cell, x);
    }
}

// The cells of the tile's row two rows below this stretch (at cell, count cells on in its tile, in row y), asked
// for ahead: the rows of a swept strip are painted downward, each a few cache lines of its tile a
// tile's row apart, a stride the processor does not foresee; the stretch's painting gives the cells
// time to arrive. Rows past the tile's last are left alone.
void PrefetchLaterRow(const PaintCell* cell, int32_t y, int32_t count)
{
    constexpr int32_t kRowsAhead = 2;
    constexpr int32_t kLine = 64;
    if ((y & (CPaintCellMap::kTileSize - 1)) >= CPaintCellMap::kTileSize - kRowsAhead)
        return;
    const char* ahead = reinterpret_cast<const char*>(cell + kRowsAhead * CPaintCellMap::kTileSize);
    const int32_t bytes = count * static_cast<int32_t>(sizeof(PaintCell));
    for (int32_t b = 0; b < bytes; b += kLine)
        __builtin_prefetch(ahead + b, 1);
}

// Copies count values (4 or 8 bytes each) from from to to, which do not overlap. A row's stretch is a few
// dozen bytes, where the library's copy costs more in its call than in its moves: up to 64 bytes are
// copied here as two moves of a fixed size from each end (overlapping in the middle), longer runs by the
// library.
template<typename T> void CopyShort(const T* from, int32_t count, T* to)
{
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
    const size_t bytes = static_cast<size_t>(count) * sizeof(T);
    auto* d = reinterpret_cast<unsigned char*>(to);
    const auto* s = reinterpret_cast<const unsigned char*>(from);
    auto ends = [&](auto size) {
        std::memcpy(d, s, size);
        std::memcpy(d + bytes - size, s + bytes - size, size);
    };
    if (bytes > 64)
        std::memcpy(d, s, bytes);
    else if (bytes >= 32)
        ends(std::integral_constant<size_t, 32> {});
    else if (bytes >= 16)
        ends(std::integral_constant<size_t, 16> {});
    else if (bytes >= 8)
        ends(std::integral_constant<size_t, 8> {});
    else if (bytes >= 4)
        ends(std::integral_constant<size_t, 4> {});
}

// A swept row's grain, read ahead a stretch's length at a time in column order (every column takes its
// sample, as the cursor walks them all): from heldGrain (the dab's grain rows, indexed by column) where it
// is given, else from grainRow.
class RowGrainAhead {
public:
    RowGrainAhead(const SweptRowCells& r, GrainRowCursor* grainRow, const uint8_t* heldGrain)
        : m_r(r)
        , m_grainRow(grainRow)
        , m_held(heldGrain)
        , m_from(r.row.xStart)
        , m_end(r.row.xStart)
    {
    }

    // Reads the next window once the walk reaches its first column x.
    void Reach(int32_t x)
    {
        if (x != m_end)
            return;
        m_from = x;
        m_end = std::min(x + kAhead, m_r.row.xEnd);
        const int32_t ahead = m_end - m_from;
        if (m_held) {
            for (int32_t c = 0; c < ahead; ++c)
                m_grains[c] = m_r.Grain(m_held[m_from + c]);
        } else {
            if (m_grainRow)
                m_grainRow->Take(m_grains, ahead);
            else
                std::fill_n(m_grains, ahead, 0);
            for (int32_t c = 0; c < ahead; ++c)
                m_grains[c] = m_r.Grain(m_grains[c]);
        }
    }

    // The grain of the n columns from x on into out, across the windows they span.
    void Copy(int32_t x, int32_t n, int32_t* out)
    {
        for (int32_t done = 0; done < n;) {
            Reach(x + done);
            const int32_t k = std::min(n - done, m_end - (x + done));
            CopyShort(m_grains + (x + done - m_from), k, out + done);
            done += k;
        }
    }

private:
    static constexpr int32_t kAhead = CToolBase::SDabStretch::kMaxCells;
    const SweptRowCells& m_r;
    GrainRowCursor* m_grainRow;
    const uint8_t* m_held;
    int32_t m_grains[kAhead];
    int32_t m_from, m_end;
};

// The row's stretches, each handed to paint with its cells, x, count and grain set (y is the caller's, set before): the
// cells in column order, a stretch ending at a tile's edge (where the cells stop lying side by side) and at
// a cell that cannot be had. The row's grain comes from heldGrain (the dab's grain rows, indexed by column)
// where it is given, else from grainRow.
template<typename Paint>
void WalkRowStretches(const SweptRowCells& r, CPaintCellNav* nav, GrainRowCursor* grainRow, const uint8_t* heldGrain,
    CToolBase::SDabStretch& stretch, Paint&& paint)
{
    RowGrainAhead grain(r, grainRow, heldGrain);
    // The cells of the tile row the navigator holds lie side by side: once it hands out one, the rest of
    // that row up to the tile's edge (or the row's end) are taken from here in one block, with no step
    // through the navigator per cell; past them the navigator is positioned at the next column.
    PaintCell* runCell = nullptr;
    int32_t runLeft = 0;
    for (int32_t x = r.row.xStart; x < r.row.xEnd;) {
        stretch.count = 0;
        while (x < r.row.xEnd && stretch.count < CToolBase::SDabStretch::kMaxCells) {
            // The next block: n cells from cell on, side by side, in columns x on.
            PaintCell* cell;
            int32_t n = 1;
            if (runLeft > 0) {
                cell = runCell;
                n = std::min(runLeft, CToolBase::SDabStretch::kMaxCells - stretch.count);
                runCell += n;
                runLeft -= n;
            } else {
                if (runCell) {
                    // Past a run: the navigator still stands at the run's second cell.
                    nav->Position(x - nav->Left(), stretch.y - nav->Top());
                    runCell = nullptr;
                }
                cell = nav->NextCell(0);
                if (cell) {
                    runLeft = std::min(
                        CPaintCellMap::kTileSize - 1 - (x & (CPaintCellMap::kTileSize - 1)), r.row.xEnd - 1 - x);
                    runCell = runLeft > 0 ? cell + 1 : nullptr;
                }
            }
            if (!cell) {
                grain.Reach(x);
                ++x;
                if (stretch.count > 0)
                    break;
                continue;
            }
            if (stretch.count > 0 && cell != stretch.cells + stretch.count) {
                // The next tile: the cell starts the next stretch.
                paint();
                stretch.count = 0;
            }
            if (stretch.count == 0) {
                stretch.cells = cell;
                stretch.x = x;
                PrefetchLaterRow(cell, stretch.y,
                    std::min(r.row.xEnd - x, CPaintCellMap::kTileSize - (x & (CPaintCellMap::kTileSize - 1))));
            }
            grain.Copy(x, n, stretch.grain + stretch.count);
            stretch.count += n;
            x += n;
        }
        if (stretch.count > 0)
            paint();
    }
}

// The row's cells a stretch at a time through RenderDabStretch: the same cells with the same inputs in
// the same order, each cell read and changed only by its own painting.
void PaintRowStretches(CToolBase* tool, const SweptRowCells& r, CPaintCellNav* nav, GrainRowCursor* grainRow,
    const uint8_t* heldGrain, int32_t y, ChangedColumns* changed)
{
    CToolBase::SDabStretch stretch;
    PaintCell before[CToolBase::SDabStretch::kMaxCells];
    stretch.y = y;
    WalkRowStretches(r, nav, grainRow, heldGrain, stretch, [&] {
        r.Columns(stretch.x, stretch.count, stretch.coverage, stretch.along, stretch.across, stretch.width);
        std::copy_n(stretch.cells, stretch.count, before);
        tool->RenderDabStretch(stretch);
        changed->NoteStretch(before, stretch.cells, stretch.x, stretch.count);
    });
}

// Where a row's grain comes from: the dab's grain rows where they hold the row's columns (the same samples
// a cursor gives), else a cursor along the row; neither without grain.
struct RowGrain {
    const uint8_t* held { nullptr };
    std::optional<GrainRowCursor> cursor;

    template<typename Geometry>
    RowGrain(const Geometry& g, const SStrokeTarget& target, const SweptRowCells& cells, const CGrainRowCache* rows,
        int32_t y)
    {
        if (cells.strength == 0)
            return;
        if (rows)
            held = rows->Held(y, cells.row.xStart, cells.row.xEnd);
        if (!held)
            cursor.emplace(target.grain, target.grainStep, cells.row.xStart, y, g.grainOffsetX, g.grainOffsetY);
    }
    GrainRowCursor* Cursor() { return cursor ? &*cursor : nullptr; }
};

// Row y's dirty span widened to one column past its first and last changed cell (the caller holds the
// tool's mutex), and *first and *last widened to the row; nothing when no cell of it changed.
void NoteChangedRow(
    CCanvas* canvas, int32_t width, int32_t y, const ChangedColumns& changed, int32_t* first, int32_t* last)
{
    if (changed.most < 0)
        return;
    *first = std::min(*first, y);
    *last = std::max(*last, y);
    if (canvas)
        canvas->AddDirtySpan(y, std::max(changed.least - 1, 0), std::min(changed.most + 1, width - 1));
}

// The stretches of several rows handed to the tool together: copies of their cells side by side in one
// stretch, painted once it is full (or the rows end), then each part noted in its row's changed columns
// against the cells it was copied from and put back over them. A row's dirty span is widened once its
// last part is painted. Each cell is painted from the same inputs as in its own row's stretch; the rows'
// spans grow by minimum and maximum, so the cells and the spans are those of painting row by row.
// Lives on one job's thread for the rows of that job. A part's cells are written back after the navigator
// has moved on to other tiles; they stay where they are, as the job's navigator keeps the map paged in and
// no tile is freed while a dab is painted (the row-by-row road, too, paints a stretch once the navigator
// has stepped into the next tile).
class PackedStretches {
public:
    static constexpr int32_t kMaxCells = CToolBase::SDabStretch::kMaxCells;

    // Rows that changed a cell widen *first and *last.
    PackedStretches(CToolBase* tool, std::mutex* mutex, CCanvas* canvas, int32_t width, const ChangedColumns& blank,
        int32_t* first, int32_t* last)
        : m_tool(tool)
        , m_mutex(mutex)
        , m_canvas(canvas)
        , m_width(width)
        , m_blank(blank)
        , m_first(first)
        , m_last(last)
    {
        m_packed.cells = m_copies;
        m_packed.count = 0;
    }
    // Starts row y: the parts added from now on are its cells.
    void OpenRow(int32_t y)
    {
        if (m_rowCount == kMaxRows)
            Paint();
        m_rows[m_rowCount++] = { y, m_blank };
        m_rowOpen = true;
    }
    // The open row's walk is done: its span may be widened once its parts are painted.
    void CloseRow() { m_rowOpen = false; }
    // One stretch of the open row (its cells, x, count and grain set), with the inputs its cells take from
    // the row.
    void Add(const SweptRowCells& r, const CToolBase::SDabStretch& stretch)
    {
        const int32_t at = Put(r, stretch.cells, stretch.x, stretch.count);
        CopyShort(stretch.grain, stretch.count, m_packed.grain + at);
    }
    // The whole open row as one stretch, its cells side by side from cells on (one tile's row holds them
    // all) and its grain read from held (the dab's grain rows, indexed by column; null without grain):
    // what Add gives for the row's one stretch, taken straight from the tile and the grain rows.
    void AddRow(const SweptRowCells& r, PaintCell* cells, const uint8_t* held)
    {
        static_assert(CPaintCellMap::kTileSize <= kMaxCells, "a tile's row fits one stretch");
        const int32_t count = r.row.xEnd - r.row.xStart;
        int32_t* grain = m_packed.grain + Put(r, cells, r.row.xStart, count);
        if (!held) {
            std::fill_n(grain, count, 0);
            return;
        }
        held += r.row.xStart;
        for (int32_t i = 0; i < count; ++i)
            grain[i] = r.Grain(held[i]);
    }
    // Paints what is packed and widens the spans of the rows whose walk is done.
    void Paint()
    {
        if (m_packed.count > 0)
            m_tool->RenderDabStretch(m_packed);
        int32_t at = 0;
        for (int32_t p = 0; p < m_partCount; ++p) {
            const Part& part = m_parts[p];
            m_rows[part.row].changed.NoteStretch(part.cells, m_copies + at, part.x, part.count);
            CopyShort(m_copies + at, part.count, part.cells);
            at += part.count;
        }
        m_packed.count = 0;
        m_partCount = 0;
        const int32_t done = m_rowOpen ? m_rowCount - 1 : m_rowCount;
        {
            std::unique_lock<std::mutex> lock(*m_mutex, std::defer_lock);
            if (m_canvas && done > 0)
                lock.lock();
            for (int32_t i = 0; i < done; ++i)
                NoteChangedRow(m_canvas, m_width, m_rows[i].y, m_rows[i].changed, m_first, m_last);
        }
        if (m_rowOpen)
            m_rows[0] = m_rows[m_rowCount - 1];
        m_rowCount -= done;
    }

private:
    // Each row fills at least one cell of the stretch but for rows with no cell to be had, which are few.
    static constexpr int32_t kMaxRows = kMaxCells;
    // Packs count cells of the open row from cells on (columns x on) with their inputs from the row, all
    // but the grain, painting what is packed first where they do not fit; where their grain goes.
    int32_t Put(const SweptRowCells& r, PaintCell* cells, int32_t x, int32_t count)
    {
        if (m_packed.count + count > kMaxCells)
            Paint();
        const int32_t at = m_packed.count;
        if (at == 0) {
            m_packed.x = x;
            m_packed.y = m_rows[m_rowCount - 1].y;
        }
        r.Columns(x, count, m_packed.coverage + at, m_packed.along + at, m_packed.across + at, m_packed.width + at);
        CopyShort(cells, count, m_copies + at);
        m_parts[m_partCount++] = { cells, x, count, m_rowCount - 1 };
        m_packed.count += count;
        return at;
    }
    struct Part {
        PaintCell* cells;
        int32_t x;
        int32_t count;
        int32_t row;
    };
    struct Row {
        int32_t y;
        ChangedColumns changed;
    };
    CToolBase* m_tool;
    std::mutex* m_mutex;
    CCanvas* m_canvas;
    int32_t m_width;
    ChangedColumns m_blank;
    CToolBase::SDabStretch m_packed;
    PaintCell m_copies[kMaxCells];
    Part m_parts[kMaxCells];
    int32_t m_partCount { 0 };
    Row m_rows[kMaxRows];
    int32_t m_rowCount { 0 };
    bool m_rowOpen { false };
    int32_t* m_first;
    int32_t* m_last;
};

// Calls paint(cells, y) for each row of firstRow..firstRow + rowCount - 1 the swept strip g covers (the
// rows its dabs paint themselves left out), the strip's shared terms taken once and its edges a block of
// rows at a time.
template<typename Geometry, typename Paint>
void ForEachSweptRow(const Geometry& g, int32_t grainStrength, int32_t firstRow, int32_t rowCount, Paint&& paint)
{
    const StripShared shared(g);
    StripRowEnds edges;
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y) {
        if ((y - firstRow) % StripRowEnds::kRows == 0)
            edges.Take(g, y, std::min(StripRowEnds::kRows, firstRow + rowCount - y));
        if (y == g.skipRowA || y == g.skipRowB)
            continue;
        SweptRowCells cells;
        if (cells.Find(g, shared, edges, y, grainStrength))
            paint(cells, y);
    }
}

} // namespace

void CToolBase::RenderDabStretch(const SDabStretch& stretch)
{
    for (int32_t i = 0; i < stretch.count; ++i)
        RenderDab(stretch.cells + i, stretch.grain[i], { stretch.along[i], stretch.across[i] }, stretch.width[i],
            stretch.coverage[i], { stretch.x + i, stretch.y });
}

void CToolBase::PaintSweptRows(SStrokeTarget* target, CPaintCellNav* nav, int32_t firstRow, int32_t rowCount,
    int32_t locked, int32_t* firstChanged, int32_t* lastChanged)
{
    const SSweptGeometry& g = m_DabWork.swept;
    ForEachSweptRow(g, target->grainStrength, firstRow, rowCount, [&](const SweptRowCells& cells, int32_t y) {
        // A tool painting by stretches reads the row's grain from the rows its dab's grain range sampled.
        RowGrain grain(
            g, *target, cells, m_DabWork.grainRowsHeld && PaintsDabStretches() ? &m_DabWork.grainRows : nullptr, y);
        nav->Position(cells.row.xStart - nav->Left(), y - nav->Top());
        ChangedColumns changed;
        changed.locked = locked != 0;
        changed.paper = g.paperColour;
        if (PaintsDabStretches())
            PaintRowStretches(this, cells, nav, grain.Cursor(), grain.held, y, &changed);
        else
            PaintRowCells(this, cells, nav, grain.Cursor(), y, &changed);
        std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
        if (g.canvas && changed.most >= 0)
            lock.lock();
        NoteChangedRow(g.canvas, g.width, y, changed, firstChanged, lastChanged);
    });
}

void CToolBase::PaintSweptRowsPacked(SStrokeTarget* target, CPaintCellNav* nav, int32_t firstRow, int32_t rowCount,
    int32_t locked, int32_t* first, int32_t* last)
{
    const SSweptGeometry& g = m_DabWork.swept;
    ChangedColumns blank;
    blank.locked = locked != 0;
    blank.paper = g.paperColour;
    PackedStretches packed(this, &m_mutex, g.canvas, g.width, blank, first, last);
    CToolBase::SDabStretch stretch;
    ForEachSweptRow(g, target->grainStrength, firstRow, rowCount, [&](const SweptRowCells& cells, int32_t y) {
        RowGrain grain(g, *target, cells, m_DabWork.grainRowsHeld ? &m_DabWork.grainRows : nullptr, y);
        // A seek in the tile already held moves the navigator's pointer alone (no release and retake of
        // the tile per row); NextCell then takes the cell, making a missing tile, as after Position.
        PaintCell* first = nav->SeekCell(cells.row.xStart - nav->Left(), y - nav->Top());
        packed.OpenRow(y);
        // A row within one tile that is there, with its grain held (or none), is the walk's one stretch:
        // its cells and grain are packed straight from the tile's row and the grain rows.
        const int32_t count = cells.row.xEnd - cells.row.xStart;
        const int32_t column = cells.row.xStart & (CPaintCellMap::kTileSize - 1);
        if (first && count > 0 && column + count <= CPaintCellMap::kTileSize && (grain.held || cells.strength == 0)) {
            PrefetchLaterRow(first, y, count);
            packed.AddRow(cells, first, grain.held);
        } else {
            stretch.y = y;
            WalkRowStretches(cells, nav, grain.Cursor(), grain.held, stretch, [&] { packed.Add(cells, stretch); });
        }
        packed.CloseRow();
    });
    packed.Paint();
}
