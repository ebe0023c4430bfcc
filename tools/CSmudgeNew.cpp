// The smudge engine: its settings, its stroke step, the band runner its modes share and the smear.
// The blur is in CSmudgeNew_Blur.cpp, the blobs in CSmudgeNew_Blobs.cpp.
//
// "nearest" rounds halves away from zero; F(i) is the brush falloff table, indexed by a squared
// normalised distance x 9999.

#include <tools/CSmudgeNew.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTileRows.h>
#include <foundation/CPixel.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/SmearRows.h>
#include <tools/ToolJobs.h>

#include <algorithm>
#include <cmath>

using namespace brushmath;

CSmudgeNew::CSmudgeNew()
{
    m_nToolID = ResourceIds::kToolSmudge;
}

CSmudgeNew::~CSmudgeNew() = default;

PaintCell CSmudgeNew::EmptyMarker()
{
    return PaintCell { 0x003476EFu, 0xFFFF, 0x4F, 0x21 };
}

void CSmudgeNew::ResetToDefaults()
{
    m_rBlurSoftness = 0.1f;
    m_rSmearLength = 0.2f;
    CToolBase::ResetToDefaults();
}

float CSmudgeNew::GetEffectiveSize(const CStrokePoint& sample)
{
    // s = size, mapped by the pressure when the size is in the pressure set; S = min + s (max - min),
    // kept before the lower limit of 3.
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, sample.pressure);
    const float min = GetMinSize();
    const float size = min + s * (GetMaxSize() - min);
    m_rEffectiveSize = size;
    return size > 3.0f ? size : 3.0f;
}

float CSmudgeNew::GetDabSpacing(float size)
{
    // The whole part of size / 16, plus 1.
    return std::trunc(size / 16.0f) + 1.0f;
}

int32_t CSmudgeNew::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const ToolPropertyRecord records[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    return AppendToolProperties(list, records);
}

ToolSettingTable CSmudgeNew::SettingTable() const
{
    static constexpr ToolSetting kTable[] = { SecondSetting(), SizeSetting() };
    return { kTable };
}

int32_t CSmudgeNew::BeginToolStroke(SStrokeTarget*, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    m_PrevDabPos = m_CurDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    m_fResetScratch = 1;
    return kResultOK;
}

int32_t CSmudgeNew::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    m_CurDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    if (m_nStepCount == 0) {
        m_PrevDabPos = m_CurDabPos;
        return kResultOK;
    }
    const float dx = m_CurDabPos.x - m_PrevDabPos.x, dy = m_CurDabPos.y - m_PrevDabPos.y;
    m_rStepLength = std::sqrt(dx * dx + dy * dy);
    if (m_CurHead.sample.cornerFlag)
        m_fHeadFlipped = m_fHeadFlipped ? 0 : 1;
    m_nDabPhase = -1;
    int32_t result = kResultOK;
    CPaintCellMap* map = target && target->cells ? target->cells->Map() : nullptr;
    if (map) {
        if (m_nMode == kModeSmear)
            result = SmearStep(target, changed);
        else if (m_nMode == kModeBlur)
            result = BlurStep(target, changed);
        else if (m_nMode == kModeBlobs)
            result = BlobStep(target, changed);
    }
    // A failure (out of memory for a job array, a tile or a plane) ends the stroke: the stroke's
    // coverage in transit is dropped so that nothing half-painted is committed, and the position and
    // the distance stay where they were. The blob step's success is 2 and has no bookkeeping.
    if (result != kResultOK && result != 2) {
        if (map && map->HasTransit())
            map->FreeTransitTiles();
        return result;
    }
    if (m_nMode == kModeBlobs && map)
        return result;
    m_rStrokeDistance += m_rStepLength;
    m_PrevDabPos = m_CurDabPos;
    return 2;
}

int32_t CSmudgeNew::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    return StrokeStep(target, changed);
}

int32_t CSmudgeNew::FinishStroke(CCanvas* canvas, SStrokeTarget* target)
{
    // The scratch is kept small between strokes. Shrinking to 1 x 1 can only fail for lack of memory,
    // and an image that failed is simply made again by the next step that needs it.
    (void)m_BlurRA.SetSize(1, 1);
    (void)m_BlurGB.SetSize(1, 1);
    (void)m_BlurTS.SetSize(1, 1);
    (void)m_BlurMetal.SetSize(1, 1);
    (void)m_BlobStamp.SetSize(1, 1);
    (void)m_Scratch.SetSize(1, 1);
    (void)m_BlobTile.SetSize(1, 1);
    return CToolBase::FinishStroke(canvas, target);
}

// --- Shared by the modes. ---

int32_t CSmudgeNew::IsTargetLocked(const SStrokeTarget* target)
{
    return target->layer ? target->layer->IsLocked() : 0;
}

uint32_t CSmudgeNew::PaperColour() const
{
    return m_pCanvas ? m_pCanvas->GetLayerManager()->GetPaperColour() : 0xFFFFFFFFu;
}

void CSmudgeNew::Mixed(PaintCell* cell, uint32_t a0, int32_t locked, uint32_t paper, int32_t x, SRowSpan* span)
{
    if (locked) {
        // Lost coverage a0 - a1 is filled with the paper colour at (a0 - a1) 255 / (255 - a1), under
        // the mixed colour at its own coverage a1; the cell keeps a0. a1 < a0 <= 255 keeps the divisor
        // above 0.
        const uint32_t a1 = cell->Alpha();
        if (a1 < a0) {
            uint32_t colour = (paper & CPixel::kColourMask) | (((a0 - a1) * 255u / (255u - a1)) << 24);
            CPixel::BlendOver(colour, a1, cell->colour);
            cell->colour = colour;
        }
        cell->colour = (cell->colour & CPixel::kColourMask) | (a0 << 24);
    }
    span->left = std::min(span->left, x);
    span->right = std::max(span->right, x);
}

void CSmudgeNew::AddRowSpan(int32_t y, const SRowSpan& span)
{
    if (span.right < 0 || !m_pCanvas || y < 0 || y >= m_pCanvas->GetHeight())
        return;
    const int32_t left = std::max(span.left, 0);
    const int32_t right = std::min(span.right, m_pCanvas->GetWidth() - 1);
    if (left > right)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pCanvas->AddDirtySpan(y, left, right);
}

void CSmudgeNew::RunBandJob(void* context, uintptr_t)
{
    SBandJob& job = *static_cast<SBandJob*>(context);
    CSmudgeNew& tool = *job.tool;
    const BandProc proc = tool.m_pBandProc;
    job.result = (tool.*proc)(job.target, job.firstRow, job.rowCount);
}

int32_t CSmudgeNew::RunBands(vCArray<SBandJob>& jobs, SStrokeTarget* target, int32_t first, int32_t rows,
    int32_t minRows, int32_t bandRows, int32_t minWorkers, BandProc proc)
{
    if (rows <= 0)
        return kResultOK;
    const int32_t workers = g_nWorkerCount.load(std::memory_order_relaxed);
    if (!g_fThreading.load(std::memory_order_relaxed) || workers < minWorkers || rows < minRows)
        return (this->*proc)(target, first, rows);
    // n = min(2 workers + 1, 8) jobs; rows per band = max(bandRows, rows / (n - 1) + 1).
    const int32_t n = std::min(2 * workers + 1, 8);
    const int32_t perBand = std::max(bandRows, rows / (n - 1) + 1);
    const int32_t bands = std::min(n, (rows + perBand - 1) / perBand);
    if (int32_t result = SizeJobs(jobs, bands))
        return result;
    m_pBandProc = proc;
    for (int32_t b = 0; b < bands; ++b) {
        const int32_t from = b * perBand;
        jobs[b] = { this, target, first + from, std::min(perBand, rows - from), kResultOK };
    }
    if (int32_t result = RunJobs(jobs, bands, &CSmudgeNew::RunBandJob))
        return result;
    for (int32_t b = 0; b < bands; ++b) {
        if (jobs[b].result != kResultOK)
            return jobs[b].result;
    }
    return kResultOK;
}

// --- Smear. ---

int32_t CSmudgeNew::SmearStep(SStrokeTarget* target, vCRect* changed)
{
    CPaintCellMap* map = target->cells->Map();
    const int32_t mapW = map->Width(), mapH = map->Height();
    const float size = GetEffectiveSize(m_CurHead.sample);
    const float h = size / 2;
    const vCRPoint c = m_CurDabPos, c0 = m_PrevDabPos;
    auto boxAt = [h](vCRPoint p) {
        return vCRect { Nearest(p.x - h) - 1, Nearest(p.y - h) - 1, Nearest(p.x + h) + 1, Nearest(p.y + h) + 1 };
    };
    // The changed rectangle and the undo blocks cover every box the step visits (all lie between the
    // boxes at its two ends).
    const vCRect a = boxAt(c), b = boxAt(c0);
    *changed = { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom) };
    const vCRect onLayer { std::max(changed->left, 0), std::max(changed->top, 0), std::min(changed->right, mapW),
        std::min(changed->bottom, mapH) };
    if (IsEmptyRect(onLayer))
        return kResultOK;
    if (m_pCanvas)
        m_pCanvas->UndoStoreRegionCells(target, &onLayer);

    SSmearPass& pass = m_Smear;
    pass.h = h;
    // A step of length 0 (the end step finding the head where the last step left it) has no direction:
    // it moves no paint, and nothing divides by its length.
    pass.direction = m_rStepLength > 0 ? vCRPoint { (c.x - c0.x) / m_rStepLength, (c.y - c0.y) / m_rStepLength }
                                       : vCRPoint { 0, 0 };
    pass.weight = 255 - Nearest(1.0f + 254.0f * m_rEffSmearLength);
    pass.weight = std::clamp(pass.weight, 0, 254);
    // K = ((pf + previous pf) / 2 x 80 / S) x 150 / 255, with S the effective size before its lower
    // limit; an S that is not above 0 (a size mapped below nothing) deposits nothing.
    pass.deposit = m_rEffectiveSize > 0
        ? ((m_rPressureFactor + m_rPrevPressureFactor) / 2.0f * 80.0f / m_rEffectiveSize) * 150.0f / 255.0f
        : 0.0f;
    pass.paper = PaperColour();
    pass.locked = IsTargetLocked(target);

    const int32_t n = std::max(1, Nearest(m_rStepLength));
    pass.weights = StepWeights(3.14159265f * h * h * static_cast<float>(n));
    for (int32_t i = n - 1; i >= 0; --i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const vCRPoint p { c.x - (c.x - c0.x) * t, c.y - (c.y - c0.y) * t };
        if (int32_t result = SmearAt(target, p, boxAt(p)))
            return result;
    }
    return kResultOK;
}

const int16_t* CSmudgeNew::StepWeights(float discCells)
{
    // The table has 10,001 entries: it pays for itself once its strength has deposited several times as
    // many cells, in one step or in a run of steps at that strength (a steady pressure), the run's steps
    // before it counted. It is kept, and used by any later step of the same strength. Without the
    // memory the weights are worked out cell by cell.
    constexpr float kTableCells = 4.0f * smearrows::kWeightEntries;
    if (m_rRunDeposit == m_Smear.deposit) {
        m_rRunCells += discCells;
    } else {
        m_rRunDeposit = m_Smear.deposit;
        m_rRunCells = discCells;
    }
    if (!m_fWeightTables || !smearrows::ReadsWeightTables())
        return nullptr;
    if (m_rWeightsDeposit == m_Smear.deposit && m_aDepositWeights.GetCount() == smearrows::kWeightEntries)
        return m_aDepositWeights.GetData();
    if (!(m_rRunCells > kTableCells))
        return nullptr;
    if (m_aDepositWeights.SetSize(smearrows::kWeightEntries) != kResultOK) {
        m_rWeightsDeposit = std::numeric_limits<float>::quiet_NaN();
        return nullptr;
    }
    smearrows::DepositWeightTable(m_Smear.deposit, GetBrushFalloffTable(), m_aDepositWeights.GetData());
    m_rWeightsDeposit = m_Smear.deposit;
    return m_aDepositWeights.GetData();
}

int32_t CSmudgeNew::FillScratch(int32_t w, int32_t h)
{
    const PaintCell marker = EmptyMarker();
    if (m_Scratch.Width() < w || m_Scratch.Height() < h || !m_Scratch.Cells()) {
        if (int32_t result = m_Scratch.SetSize(std::max(w, 1), std::max(h, 1)))
            return result;
        if (!m_Scratch.Cells())
            return kResultOutOfMemory;
        std::fill(
            m_Scratch.Cells(), m_Scratch.Cells() + static_cast<size_t>(m_Scratch.Width()) * m_Scratch.Height(), marker);
        m_fResetScratch = 0;
    } else if (m_fResetScratch) {
        for (int32_t y = 0; y < h; ++y) {
            PaintCell* row = m_Scratch.Cells() + static_cast<size_t>(y) * m_Scratch.Width();
            std::fill(row, row + w, marker);
        }
        m_fResetScratch = 0;
    }
    return kResultOK;
}

int32_t CSmudgeNew::SmearAt(SStrokeTarget* target, vCRPoint p, const vCRect& box)
{
    if (int32_t result = FillScratch(box.right - box.left, box.bottom - box.top))
        return result;
    CPaintCellMap* map = target->cells->Map();
    const vCRect clip { std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, map->Width()),
        std::min(box.bottom, map->Height()) };
    if (IsEmptyRect(clip))
        return kResultOK;
    SSmearPass& pass = m_Smear;
    pass.clip = clip;
    pass.scratchLeft = clip.left - box.left;
    pass.scratchTop = clip.top - box.top;
    pass.position = p;
    // qx x qx of every column of the box, the same for all its rows.
    if (int32_t result = m_aColumnTerms.SetSize(clip.right - clip.left))
        return result;
    pass.centreColumn = clip.left - 1;
    for (int32_t x = clip.left; x < clip.right; ++x) {
        const float qx = (static_cast<float>(x) - p.x) / pass.h;
        m_aColumnTerms[x - clip.left] = qx * qx;
        pass.centreColumn = qx <= 0 ? x : pass.centreColumn;
    }
    const int32_t rows = clip.bottom - clip.top;
    // The cells just behind, for both passes: row nearest(y - d.y) of each row, columns from
    // nearest(clip.left - d.x). A row whose row behind lies off the layer (or whose first column behind
    // lies past it) is neither picked up nor deposited: its row behind is kept as -1.
    if (int32_t result = m_aSourceRows.SetSize(rows))
        return result;
    pass.sourceLeft = Nearest(static_cast<float>(clip.left) - pass.direction.x);
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        const int32_t ys = Nearest(static_cast<float>(y) - pass.direction.y);
        m_aSourceRows[y - clip.top] = ys < 0 || ys >= map->Height() || pass.sourceLeft >= map->Width() ? -1 : ys;
    }
    if (int32_t result = m_aRowSpans.SetSize(rows))
        return result;
    std::fill(m_aRowSpans.GetData(), m_aRowSpans.GetData() + rows, smearrows::SMixedColumns {});
    if (int32_t result = RunBands(m_aSmearJobs, target, clip.top, rows, 12, 4, 2, &CSmudgeNew::SmearPickUpRows))
        return result;
    // The spans of whatever bands ran are noted even when others failed to run.
    const int32_t result = RunBands(m_aSmearJobs, target, clip.top, rows, 12, 4, 2, &CSmudgeNew::SmearDepositRows);
    NoteRowSpans();
    return result;
}

void CSmudgeNew::NoteRowSpans()
{
    if (!m_pCanvas)
        return;
    const vCRect& clip = m_Smear.clip;
    const int32_t top = std::max(clip.top, 0), bottom = std::min(clip.bottom, m_pCanvas->GetHeight());
    const int32_t width = m_pCanvas->GetWidth();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int32_t y = top; y < bottom; ++y) {
        const smearrows::SMixedColumns& span = m_aRowSpans[y - clip.top];
        const int32_t left = std::max(span.left, 0), right = std::min(span.right, width - 1);
        if (span.right >= 0 && left <= right)
            m_pCanvas->AddDirtySpan(y, left, right);
    }
}

PaintCell* CSmudgeNew::SmearPatchRow(int32_t y, int32_t* sourceRow)
{
    const SSmearPass& pass = m_Smear;
    *sourceRow = m_aSourceRows[y - pass.clip.top];
    if (*sourceRow < 0)
        return nullptr;
    return m_Scratch.Cells() + static_cast<size_t>(pass.scratchTop + y - pass.clip.top) * m_Scratch.Width()
        + pass.scratchLeft;
}

namespace {

// The cells of a row that crosses a tile edge, copied side by side so that the row loops take the
// whole row at once instead of a part of it per tile (whose short ends fall to narrower forms).
// Rows wider than this are taken a tile stretch at a time.
constexpr int32_t kStagedCells = 2 * CPaintCellMap::kTileSize;

bool CrossesTileEdge(int32_t x, int32_t end)
{
    return celltilerows::StretchLength(x, end) < end - x;
}

// The tile stretches of row y from left to right (at most kStagedCells columns) into stretches, a
// missing tile made for a stretch that reaches into the disc, as the stretch loop makes it: their
// count, or -1 where a stretch is left without cells.
int32_t RowStretches(CPaintCellMap* map, int32_t y, int32_t left, int32_t right, const smearrows::SDepositRow& row,
    PaintCell** stretches)
{
    int32_t count = 0;
    for (int32_t x = left; x < right; ++count) {
        const int32_t n = celltilerows::StretchLength(x, right);
        PaintCell* cells = celltilerows::CellsAt(map, x, y, false);
        if (!cells && smearrows::RowTouchesDisc(x, n, row))
            cells = celltilerows::CellsAt(map, x, y, true);
        if (!cells)
            return -1;
        stretches[count] = cells;
        x += n;
    }
    return count;
}

// The cells of row stretches covering [left, right) copied side by side into staged, and back.
void GatherStretches(PaintCell* const* stretches, int32_t left, int32_t right, PaintCell* staged)
{
    for (int32_t x = left, k = 0; x < right; ++k) {
        const int32_t n = celltilerows::StretchLength(x, right);
        std::copy(stretches[k], stretches[k] + n, staged + (x - left));
        x += n;
    }
}

void ScatterStretches(const PaintCell* staged, int32_t left, int32_t right, PaintCell* const* stretches)
{
    for (int32_t x = left, k = 0; x < right; ++k) {
        const int32_t n = celltilerows::StretchLength(x, right);
        std::copy(staged + (x - left), staged + (x - left + n), stretches[k]);
        x += n;
    }
}

// The cells of the rows a pass hands over together: enough for the widest form's batch of table reads
// to span rows of a small dab, few enough that the rows' cells are still at hand when they are laid.
constexpr int32_t kBatchCells = smearrows::kDepositBatchGroups * 32;
// Rows a pass hands over together at most.
constexpr int32_t kBatchRows = smearrows::kDepositBatchGroups;
// Whether a pass hands the rows of a box columns wide over a few at a time: where at least two rows
// share a batch. Wider rows gain nothing from company and are taken one at a time, each at once.
constexpr bool HandsRowsOver(int32_t columns)
{
    return 2 * columns <= kBatchCells;
}
// The cells of a whole number of cache lines that hold count cells.
constexpr int32_t LineCells(int32_t count)
{
    constexpr int32_t kLine = 64 / static_cast<int32_t>(sizeof(PaintCell));
    return (count + kLine - 1) / kLine * kLine;
}
// The staging row of the rows handed over together: each staged from a cache line's start, taken while
// fewer than kBatchCells cells wait.
constexpr int32_t kStagingCells = LineCells(kBatchCells) + LineCells(kStagedCells) + 8 * kBatchRows;

// Rows of an unlocked layer laid a few at a time (smearrows::DepositRows): each row's cells where they
// lie in one tile, else its stretches copied side by side into the staging row, after the rows before
// it, and copied back once the rows are laid.
class DepositBatch {
public:
    // Takes the row of columns [left, right) of layer row y (patch: the patch cell of column left), laying
    // the rows taken before when they fill the batch; false (nothing taken) when it must be laid a tile
    // stretch at a time.
    bool Add(CPaintCellMap* map, int32_t y, int32_t left, int32_t right, const PaintCell* patch,
        const smearrows::SDepositRow& row, smearrows::SMixedColumns* mixed);
    // Lays the rows taken (row gives what they share).
    void Flush(const smearrows::SDepositRow& row);

private:
    // A staged row: its cells in the staging row and the stretches they go back to.
    struct Staged {
        PaintCell* stretches[kStagedCells / CPaintCellMap::kTileSize + 1];
        int32_t stretchCount;
        int32_t left, right;
    };
    smearrows::SDepositPiece m_Pieces[kBatchRows];
    Staged m_Staged[kBatchRows];
    int32_t m_nPieces { 0 };
    int32_t m_nCells { 0 }; // the cells of the rows taken
    // Rows are taken while fewer than kBatchCells cells wait, so the staged ones fit, each from a cache
    // line's start.
    alignas(64) PaintCell m_StagedCells[kStagingCells];
    int32_t m_nStagedCells { 0 };
};

bool DepositBatch::Add(CPaintCellMap* map, int32_t y, int32_t left, int32_t right, const PaintCell* patch,
    const smearrows::SDepositRow& row, smearrows::SMixedColumns* mixed)
{
    // The row's stretches, a missing tile made for a stretch that reaches into the disc as the stretch
    // loop makes it. A row wider than kStagedCells and crossing a tile edge, or with a stretch left
    // without cells, is left to that loop.
    const bool crosses = CrossesTileEdge(left, right);
    if (crosses && right - left > kStagedCells)
        return false;
    PaintCell* stretches[kStagedCells / CPaintCellMap::kTileSize + 1];
    const int32_t count = RowStretches(map, y, left, right, row, stretches);
    if (count < 0)
        return false;
    if (m_nPieces == kBatchRows || m_nCells >= kBatchCells)
        Flush(row);
    Staged& staged = m_Staged[m_nPieces];
    PaintCell* cells = stretches[0];
    staged.stretchCount = 0;
    if (crosses) {
        cells = m_StagedCells + m_nStagedCells;
        GatherStretches(stretches, left, right, cells);
        std::copy(stretches, stretches + count, staged.stretches);
        staged.stretchCount = count;
        staged.left = left;
        staged.right = right;
        m_nStagedCells += LineCells(right - left);
    }
    m_Pieces[m_nPieces++] = { cells, patch, left, right - left, row.qyy, mixed };
    m_nCells += right - left;
    return true;
}

void DepositBatch::Flush(const smearrows::SDepositRow& row)
{
    smearrows::DepositRows(m_Pieces, m_nPieces, row);
    for (int32_t k = 0; k < m_nPieces; ++k) {
        const Staged& staged = m_Staged[k];
        if (staged.stretchCount > 0)
            ScatterStretches(m_Pieces[k].cells, staged.left, staged.right, staged.stretches);
    }
    m_nPieces = 0;
    m_nCells = 0;
    m_nStagedCells = 0;
}

// The deposit of columns [left, right) of layer row y (patch: the patch cell of column left) in one
// piece when they cross a tile edge: their cells copied side by side, deposited and copied back. False
// (nothing done) when they lie in one tile, are wider than the staging row or have a stretch with no
// cells (a missing tile is made for a stretch that reaches into the disc, as the stretch loop makes it).
bool DepositStaged(CPaintCellMap* map, int32_t y, int32_t left, int32_t right, const PaintCell* patch,
    const smearrows::SDepositRow& row, smearrows::SMixedColumns* mixed)
{
    if (right - left > kStagedCells || !CrossesTileEdge(left, right))
        return false;
    PaintCell* stretches[kStagedCells / CPaintCellMap::kTileSize + 1];
    const int32_t count = RowStretches(map, y, left, right, row, stretches);
    if (count < 0)
        return false;
    alignas(64) PaintCell staged[kStagedCells];
    GatherStretches(stretches, left, right, staged);
    smearrows::DepositRow(staged, patch, left, right - left, row, mixed);
    ScatterStretches(staged, left, right, stretches);
    return true;
}

} // namespace

void CSmudgeNew::StageSourceRow(CPaintCellMap* map, int32_t x, int32_t end, int32_t ys, bool failed, PaintCell* staged)
{
    // A missing tile, or a map that could not be paged in, reads as empty cells.
    for (int32_t i = x; i < end;) {
        const int32_t n = celltilerows::StretchLength(i, end);
        const PaintCell* source = failed ? nullptr : celltilerows::CellsAt(map, i, ys, false);
        if (source)
            std::copy(source, source + n, staged + (i - x));
        else
            std::fill(staged + (i - x), staged + (i - x + n), PaintCell {});
        i += n;
    }
}

int32_t CSmudgeNew::SmearPickUpRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount)
{
    // Each row behind is read a tile stretch at a time (or, when it crosses a tile edge, staged whole);
    // columns behind that lie off the layer are left alone, and a missing tile reads as empty cells.
    // The rows of a narrow box are handed over a few at a time (PickUpTails::Rows), each staged row in
    // its own part of the staging row; a wider box's one at a time.
    const SSmearPass& pass = m_Smear;
    CPaintCellMap* map = target->cells->Map();
    const int32_t mapW = map->Width();
    const PaintCell marker = EmptyMarker();
    CPaintCellNav nav(map, nullptr);
    const int32_t columns = pass.clip.right - pass.clip.left, sourceLeft = pass.sourceLeft;
    smearrows::PickUpTails rows(static_cast<uint32_t>(pass.weight), marker);
    smearrows::SPickUpPiece pieces[kBatchRows];
    alignas(64) PaintCell staged[kStagingCells];
    int32_t count = 0, cells = 0, stagedCells = 0;
    auto room = [&]() {
        if (count == kBatchRows || cells >= kBatchCells) {
            rows.Rows(pieces, count);
            count = cells = stagedCells = 0;
        }
    };
    const int32_t start = std::max(0, -sourceLeft), end = std::min(columns, mapW - sourceLeft);
    const bool whole
        = m_fStageRows && end - start <= kStagedCells && CrossesTileEdge(sourceLeft + start, sourceLeft + end);
    const bool batched = m_fStageRows && HandsRowsOver(columns);
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y) {
        int32_t ys = 0;
        PaintCell* patch = SmearPatchRow(y, &ys);
        if (!patch)
            continue;
        if (whole && !batched) {
            StageSourceRow(map, sourceLeft + start, sourceLeft + end, ys, nav.Failed(), staged);
            rows.Row(patch + start, staged, end - start);
            continue;
        }
        if (whole) {
            room();
            PaintCell* into = staged + stagedCells;
            StageSourceRow(map, sourceLeft + start, sourceLeft + end, ys, nav.Failed(), into);
            pieces[count++] = { patch + start, into, end - start };
            cells += end - start;
            stagedCells += LineCells(end - start);
            continue;
        }
        for (int32_t i = start; i < end;) {
            const int32_t xs = sourceLeft + i;
            const int32_t n = celltilerows::StretchLength(xs, sourceLeft + end);
            const PaintCell* source = nav.Failed() ? nullptr : celltilerows::CellsAt(map, xs, ys, false);
            if (!batched) {
                rows.Row(patch + i, source, n);
                i += n;
                continue;
            }
            room();
            pieces[count++] = { patch + i, source, n };
            cells += n;
            i += n;
        }
    }
    rows.Rows(pieces, count);
    rows.Flush();
    return kResultOK;
}

int32_t CSmudgeNew::SmearDepositRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount)
{
    // Each row is laid over its columns from the first inside the disc to the last (the box's corners
    // outside it are left alone by the deposit's rule), a tile stretch at a time; a missing tile is
    // made for a stretch that reaches into the disc. The columns each row mixed are kept in its entry
    // of the position's spans, which the position notes on the canvas once its bands are done (rows
    // not staged note theirs one by one, the form the noting once was).
    const SSmearPass& pass = m_Smear;
    CPaintCellMap* map = target->cells->Map();
    smearrows::SMixedColumns* spans = m_aRowSpans.GetData() + (firstRow - pass.clip.top);
    CPaintCellNav nav(map, nullptr);
    if (nav.Failed())
        return kResultOK;
    smearrows::SDepositRow row { m_aColumnTerms.GetData(), pass.clip.left, 0.0f, pass.deposit, GetBrushFalloffTable(),
        EmptyMarker(), pass.weights };
    int32_t runLeft = pass.centreColumn, runEnd = pass.centreColumn + 1;
    const int32_t group = smearrows::DepositGroupCells();
    // The rows of a narrow box on an unlocked layer are laid a few at a time (DepositBatch); a wider
    // box's one at a time, a row crossing a tile edge staged whole; a locked layer's, and every row when
    // rows are not staged, a tile stretch at a time.
    const bool batched = m_fStageRows && !pass.locked && HandsRowsOver(pass.clip.right - pass.clip.left);
    DepositBatch batch;
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y) {
        int32_t ys = 0;
        const PaintCell* patch = SmearPatchRow(y, &ys);
        if (!patch)
            continue;
        const float qy = (static_cast<float>(y) - pass.position.y) / pass.h;
        row.qyy = qy * qy;
        int32_t left = pass.clip.left, right = pass.clip.right;
        if (m_fDiscColumns) {
            // The run of the row before is the guess (the centre's column for the band's first row).
            left = runLeft;
            right = runEnd;
            smearrows::DiscColumns(
                pass.clip.left, pass.clip.right - pass.clip.left, pass.centreColumn, row, &left, &right);
            if (left < right) {
                runLeft = left;
                runEnd = right;
            }
            // A run shorter than the widest form's step is widened toward one step, inside the box and
            // inside its tile when it lies in one: the columns added lie outside the disc and are left
            // alone, and the run is one step of that form instead of several of narrower ones.
            if (left < right && right - left < group) {
                int32_t lo = pass.clip.left, hi = pass.clip.right;
                if (!CrossesTileEdge(left, right)) {
                    const int32_t tile = left - left % CPaintCellMap::kTileSize;
                    lo = std::max(lo, tile);
                    hi = std::min(hi, tile + CPaintCellMap::kTileSize);
                }
                right = std::min(hi, left + group);
                left = std::max(lo, right - group);
            }
        }
        if (left >= right)
            continue;
        patch += left - pass.clip.left;
        // Rows taken a tile stretch at a time throughout (rows not staged) note their spans one by one.
        smearrows::SMixedColumns own;
        smearrows::SMixedColumns* mixed = m_fStageRows ? &spans[y - firstRow] : &own;
        if (batched && batch.Add(map, y, left, right, patch, row, mixed))
            continue;
        if (m_fStageRows && !pass.locked && DepositStaged(map, y, left, right, patch, row, mixed))
            continue;
        for (int32_t x = left; x < right;) {
            const int32_t n = celltilerows::StretchLength(x, right);
            PaintCell* cells = celltilerows::CellsAt(map, x, y, false);
            if (!cells && smearrows::RowTouchesDisc(x, n, row))
                cells = celltilerows::CellsAt(map, x, y, true);
            if (cells && pass.locked)
                DepositLocked(cells, patch + (x - left), x, n, row, mixed);
            else if (cells)
                smearrows::DepositRow(cells, patch + (x - left), x, n, row, mixed);
            x += n;
        }
        if (!m_fStageRows)
            AddRowSpan(y, SRowSpan { own.left, own.right });
    }
    batch.Flush(row);
    return kResultOK;
}

void CSmudgeNew::DepositLocked(PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count,
    const smearrows::SDepositRow& row, smearrows::SMixedColumns* mixed) const
{
    // The deposit with the locked layer's rule after each mix (the cell keeps its coverage).
    const SSmearPass& pass = m_Smear;
    SRowSpan span { mixed->left, mixed->right };
    for (int32_t i = 0; i < count; ++i) {
        const float q = row.columnTerms[x0 + i - row.termsLeft] + row.qyy;
        if (q >= 1.0f)
            continue;
        const int32_t w = smearrows::DepositWeight(q, row);
        if (w < 0 || patch[i] == row.marker)
            continue;
        const uint32_t a0 = cells[i].Alpha();
        PaintCellLerp256(&cells[i], &patch[i], static_cast<uint32_t>(w));
        Mixed(&cells[i], a0, pass.locked, pass.paper, x0 + i, &span);
    }
    *mixed = { span.left, span.right };
}
