// Pixel block saving: before a change, each 16 x 16 block it touches is saved once per step into the
// pending-block file; undo and redo exchange the saved blocks with the layer's cells, so one step
// serves both directions.
//
// Block record (kBlockRecordSize bytes, little-endian): u32 column, u32 row, then the cells of the
// block clipped to the layer's cell bounds, row after row with (clipped width) cells each and no gap;
// a clipped block leaves the rest of the 2048 bytes without meaning.
//
// Threads: the block map's bytes are read and set through atomic references, so stroke worker threads
// may test blocks that other threads are marking. Each call has its own record buffer. The locked
// form saves under m_mutex, which serialises the writes to the pending-block file.

#include <document/CHCRUndoManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>
#include <canvas/SStrokeTarget.h>

#include <foundation/ResultCode.h>
#include <foundation/vCProgress.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <imaging/CRegion.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kBlockSide = 16;
// Replays whose changed area exceeds this many pixels show a progress.
constexpr int64_t kProgressArea = 360000;

void PutU32(uint8_t* out, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16)
        | (static_cast<uint32_t>(in[3]) << 24);
}

bool IsEmptyCell(const PaintCell& cell)
{
    return cell.Alpha() == 0 && cell.SecondWord() == 0;
}

// The block at (column, row) clipped to area; empty when they do not meet. Columns and rows come from
// step files, so they are bounded before they are multiplied.
vCRect ClipBlock(uint32_t column, uint32_t row, const vCRect& area)
{
    constexpr uint32_t kMaxIndex = 0x7FFFFFF / kBlockSide;
    if (column > kMaxIndex || row > kMaxIndex)
        return { 0, 0, 0, 0 };
    const int32_t x = static_cast<int32_t>(column) * kBlockSide;
    const int32_t y = static_cast<int32_t>(row) * kBlockSide;
    vCRect r { std::max(x, area.left), std::max(y, area.top), std::min(x + kBlockSide, area.right),
        std::min(y + kBlockSide, area.bottom) };
    if (CRegion::IsEmptyRect(r))
        return { 0, 0, 0, 0 };
    return r;
}

SUndoSaveSource SourceOf(SStrokeTarget* target)
{
    SUndoSaveSource source;
    if (target) {
        source.cells = target->cells;
        // No stroke target carries a 16-bit mixing image (no tool of this program paints through one),
        // so the second navigator is never mixed in; the saver keeps the mixing for a source with both.
        source.secondCells = target->secondCells;
    }
    return source;
}

} // namespace

namespace {

// The saved cell moved toward the second layer's cell by the mixing image's weight at (x, y).
PaintCell MixSecondCell(PaintCell cell, const SUndoSaveSource& source, int32_t x, int32_t y)
{
    CImNav16 image(source.mixImage);
    if (!image.IsLocked() || x < 0 || y < 0 || x >= image.Width() || y >= image.Height())
        return cell;
    const uint32_t v = image.PixelRow(y)[x];
    if (v == 0)
        return cell;
    CPaintCellNav second(source.secondCells->Map(), nullptr);
    const PaintCell* other = second.SeekCell(x - second.Left(), y - second.Top());
    if (!other)
        return cell;
    // w = 255 - (255 - high byte) x (255 - low byte) / 255, integer division.
    const uint32_t w = 255 - (255 - (v >> 8)) * (255 - (v & 255)) / 255;
    PaintCellLerp255(&cell, other, w);
    return cell;
}

} // namespace

void CHCRUndoManager::SaveBlocksBeforeChange(const vCRect* rect, SStrokeTarget* target)
{
    SaveBlocks(rect, SourceOf(target), false);
}

void CHCRUndoManager::SaveBlocksBeforeChangeLocked(const vCRect* rect, SStrokeTarget* target)
{
    SaveBlocks(rect, SourceOf(target), true);
}

void CHCRUndoManager::SaveBlocksBeforeChange(const vCRect* rect, const SUndoSaveSource& source)
{
    SaveBlocks(rect, source, false);
}

void CHCRUndoManager::SaveBlocksBeforeChangeLocked(const vCRect* rect, const SUndoSaveSource& source)
{
    SaveBlocks(rect, source, true);
}

namespace {

// The records of one row of blocks gathered for one write: a dab's unsaved blocks reach the pending
// file in a few calls rather than one call each.
constexpr int32_t kBatchBlocks = 8;

// The saved form of the block at (column, row) written into record: its size, or 0 when a pixel step
// has no cells to save from.
int32_t FillBlockRecord(uint8_t* record, int32_t column, int32_t row, const SUndoSaveSource& source, bool pixels)
{
    std::memset(record, 0, CHCRUndoManager::kBlockRecordSize);
    PutU32(record, static_cast<uint32_t>(column));
    PutU32(record + 4, static_cast<uint32_t>(row));
    // Selection steps keep the block's place only; their 256 data bytes carry nothing.
    if (!pixels)
        return CHCRUndoManager::kSelectionRecordSize;
    if (!source.cells || !source.cells->Map())
        return 0;
    // A navigator of this call's own over the target's area: the target's navigator may be in use on
    // another thread.
    const vCRect area = source.cells->Area();
    const vCRect r = ClipBlock(static_cast<uint32_t>(column), static_cast<uint32_t>(row), area);
    CPaintCellNav nav(source.cells->Map(), &area);
    const bool mix = source.secondCells && source.secondCells->Map() && source.mixImage;
    uint8_t* out = record + 8;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        nav.Position(r.left - nav.Left(), y - nav.Top());
        for (int32_t x = r.left; x < r.right; ++x, out += sizeof(PaintCell)) {
            const PaintCell* cell = nav.NextCell(1);
            PaintCell value = cell ? *cell : PaintCell {};
            if (mix)
                value = MixSecondCell(value, source, x, y);
            std::memcpy(out, &value, sizeof(PaintCell));
        }
    }
    return CHCRUndoManager::kBlockRecordSize;
}

} // namespace

void CHCRUndoManager::SaveBlocks(const vCRect* rect, const SUndoSaveSource& source, bool locked)
{
    if (!rect || !m_pPendingFile || !m_pPendingFile->IsOpen() || !m_pMapBytes)
        return;
    // Block columns and rows: left >> 4 up to (right + 15) >> 4, cut to the map (arithmetic shifts).
    const int32_t firstColumn = std::max(rect->left >> 4, 0);
    const int32_t firstRow = std::max(rect->top >> 4, 0);
    const int32_t endColumn = std::min(static_cast<int32_t>((int64_t { rect->right } + 15) >> 4), m_nMapColumns);
    const int32_t endRow = std::min(static_cast<int32_t>((int64_t { rect->bottom } + 15) >> 4), m_nMapRows);
    alignas(8) uint8_t batch[kBatchBlocks * kBlockRecordSize];
    int32_t records = 0, bytes = 0;
    const auto write = [&] {
        if (records == 0)
            return;
        // A failed write is noted as the step's failure; the commit drops the step whole.
        if (int32_t result = AppendPending(batch, bytes))
            NoteStepFailure(result);
        else
            m_Head.nCount += static_cast<uint32_t>(records);
        records = bytes = 0;
    };
    const bool pixels = m_Head.nType == kStepPixels;
    for (int32_t row = firstRow; row < endRow; ++row) {
        uint8_t* marks = m_pMapBytes + static_cast<size_t>(row) * m_nMapRowBytes;
        // The locked form holds the lock from the row's first unsaved block until its records are
        // written: a worker finding a block marked may change its cells at once, as its saved form is
        // already taken.
        std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
        for (int32_t column = firstColumn; column < endColumn; ++column) {
            std::atomic_ref<uint8_t> mark(marks[column]);
            if (mark.load(std::memory_order_acquire))
                continue;
            if (locked && !lock.owns_lock()) {
                lock.lock();
                if (mark.load(std::memory_order_relaxed)) // saved by another worker meanwhile
                    continue;
            }
            const int32_t size = FillBlockRecord(batch + bytes, column, row, source, pixels);
            records += size > 0 ? 1 : 0;
            bytes += size;
            mark.store(1, std::memory_order_release);
            if (records == kBatchBlocks)
                write();
        }
        write();
    }
}

int32_t CHCRUndoManager::SaveBlock(int32_t column, int32_t row, const SUndoSaveSource& source)
{
    if (!m_pPendingFile || !m_pPendingFile->IsOpen())
        return kResultNotOpen;
    alignas(8) uint8_t record[kBlockRecordSize];
    const int32_t size = FillBlockRecord(record, column, row, source, m_Head.nType == kStepPixels);
    if (size == 0)
        return kResultOK;
    if (int32_t result = AppendPending(record, size)) {
        NoteStepFailure(result);
        return result;
    }
    ++m_Head.nCount;
    return kResultOK;
}

int32_t CHCRUndoManager::AppendPending(const uint8_t* bytes, int32_t size)
{
    if (size <= 0)
        return kResultOK;
    int32_t inMemory = 0;
    if (m_nPendingBytes < m_nPendingLimit) {
        const int64_t end = std::min(m_nPendingBytes + size, m_nPendingLimit);
        if (end > int64_t { m_PendingMemory.GetCount() }) {
            // Grown by halves at least, so that a stroke's saves reallocate a few times only; kept for
            // the next step.
            const int64_t grown
                = std::min(std::max(end, int64_t { m_PendingMemory.GetCount() } * 3 / 2), m_nPendingLimit);
            if (!m_PendingMemory.SetSize(static_cast<uint32_t>(grown), 0)
                && !m_PendingMemory.SetSize(static_cast<uint32_t>(end), 0)) {
                // Short of memory the step goes on in the file from here.
                m_nPendingLimit = m_nPendingBytes;
            }
        }
        if (m_nPendingBytes < m_nPendingLimit) {
            inMemory = static_cast<int32_t>(end - m_nPendingBytes);
            std::memcpy(m_PendingMemory.GetData() + m_nPendingBytes, bytes, static_cast<size_t>(inMemory));
        }
    }
    if (inMemory < size) {
        int32_t result = m_pPendingFile->Seek(m_nPendingBytes + inMemory - m_nPendingLimit);
        if (result == kResultOK)
            result = m_pPendingFile->WriteBytes(bytes + inMemory, size - inMemory);
        if (result != kResultOK)
            return result;
    }
    m_nPendingBytes += size;
    return kResultOK;
}

void CHCRUndoManager::SwapBlock(uint8_t* record, vCRect* out, CPaintCellNav* nav)
{
    const vCRect r = ClipBlock(GetU32(record), GetU32(record + 4), nav->Area());
    *out = r;
    if (CRegion::IsEmptyRect(r))
        return;
    uint8_t* saved = record + 8;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        nav->Position(r.left - nav->Left(), y - nav->Top());
        for (int32_t x = r.left; x < r.right; ++x, saved += sizeof(PaintCell)) {
            PaintCell value;
            std::memcpy(&value, saved, sizeof(PaintCell));
            // An empty saved cell never makes a tile: a missing tile already stands for it.
            PaintCell* cell = nav->NextCell(IsEmptyCell(value) ? 1 : 0);
            if (!cell)
                continue;
            std::memcpy(saved, cell, sizeof(PaintCell));
            *cell = value;
        }
    }
    CPaintCellMap* map = nav->Map();
    const vCRect& bounds = map->Bounds();
    const int32_t tile = ((r.top - bounds.top) >> CPaintCellMap::kTileShift) * map->TilesAcross()
        + ((r.left - bounds.left) >> CPaintCellMap::kTileShift);
    if (tile >= 0 && static_cast<uint32_t>(tile) < m_TileFlags.GetCount())
        m_TileFlags[static_cast<uint32_t>(tile)] = 1;
}

int32_t CHCRUndoManager::ExchangeRecords(
    int64_t offset, uint32_t count, uint8_t* buffer, CPaintCellNav* nav, SBlockGrid* changed)
{
    const int32_t bytes = static_cast<int32_t>(count) * kBlockRecordSize;
    int32_t result = m_StepFile.Seek(offset);
    if (result == kResultOK)
        result = m_StepFile.ReadExact(buffer, bytes);
    if (result != kResultOK)
        return result;
    vCRect r;
    for (uint32_t i = 0; i < count; ++i)
        SwapBlock(buffer + static_cast<size_t>(i) * kBlockRecordSize, &r, nav);
    result = m_StepFile.Seek(offset);
    if (result == kResultOK)
        result = m_StepFile.WriteBytes(buffer, bytes);
    if (result != kResultOK) {
        // The exchanges are taken back, last first, and the records written again in case part of
        // them reached the file, so the layer and the step hold what they held before.
        for (uint32_t i = count; i-- > 0;)
            SwapBlock(buffer + static_cast<size_t>(i) * kBlockRecordSize, &r, nav);
        if (m_StepFile.Seek(offset) == kResultOK)
            (void)m_StepFile.WriteBytes(buffer, bytes); // best effort: the first failure is reported
        return result;
    }
    if (changed) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* record = buffer + static_cast<size_t>(i) * kBlockRecordSize;
            const uint32_t column = GetU32(record), row = GetU32(record + 4);
            if (column < changed->columns && row < changed->rows)
                changed->marks[row * changed->columns + column] = 1;
        }
    }
    return kResultOK;
}

int32_t CHCRUndoManager::ReplayPixelBlocks(CRegion* region, CPaintCellNav* nav, bool undo)
{
    region->MakeEmpty();
    const int64_t start = m_StepFile.Tell();
    const uint32_t count = m_Head.nCount;
    const int64_t end = start + int64_t { count } * kBlockRecordSize + 16;
    // A failure leaves the history where it was: the step is still the one to undo (or redo) next.
    auto notMoved = [&](int32_t failure) {
        m_nStepPosition = undo ? end : start - 16;
        return failure;
    };
    CPaintCellMap* map = nav->Map();
    if (!map || !m_TileFlags.SetSize(static_cast<uint32_t>(std::max(map->TileCount(), 1)), 1))
        return notMoved(kResultOutOfMemory);
    // Records are read, exchanged and written back kReplayRecords at a time.
    CMemBlock buffer;
    if (!buffer.SetSize(kReplayRecords * kBlockRecordSize, 0))
        return notMoved(kResultOutOfMemory);
    // The exchanged blocks are marked on a grid over the layer.
    const vCRect area = nav->Area();
    SBlockGrid grid;
    grid.columns = static_cast<uint32_t>(std::max<int64_t>((int64_t { area.right } + 15) >> 4, 0));
    grid.rows = static_cast<uint32_t>(std::max<int64_t>((int64_t { area.bottom } + 15) >> 4, 0));
    CMemBlock marks;
    if (grid.columns * grid.rows > 0 && !marks.SetSize(grid.columns * grid.rows, 1))
        return notMoved(kResultOutOfMemory);
    grid.marks = marks.GetData();
    int32_t result = kResultOK;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t n = std::min<uint32_t>(kReplayRecords, count - done);
        result = ExchangeRecords(start + int64_t { done } * kBlockRecordSize, n, buffer.GetData(), nav, &grid);
        if (result != kResultOK)
            break;
        done += n;
    }
    if (result == kResultOK) {
        result = CollectChangedArea(region, grid, area);
        if (result != kResultOK) {
            // Short of memory for the exact area: the layer's whole area stands for it.
            region->MakeEmpty();
            result = region->AddRect(area);
        }
        if (result != kResultOK)
            region->MakeEmpty();
    }
    if (result != kResultOK) {
        // A piece could not be exchanged, or the changed area not even be named: the pieces exchanged
        // are exchanged back, last first, so the painting and the step are as they were and the step
        // can be tried again.
        while (done > 0) {
            const uint32_t n = done % kReplayRecords ? done % kReplayRecords : kReplayRecords;
            done -= n;
            // Best effort: the first failure is the one returned.
            (void)ExchangeRecords(start + int64_t { done } * kBlockRecordSize, n, buffer.GetData(), nav, nullptr);
        }
        (void)notMoved(result);
    } else if (!undo) {
        m_nStepPosition = end;
    }
    m_nPendingBytes = 0;
    (void)nav->Release(); // letting go of the held rows always answers 0
    for (uint32_t n = 0; n < m_TileFlags.GetCount(); ++n) {
        if (m_TileFlags[n])
            map->IsTileEmpty(static_cast<int32_t>(n));
    }
    return result;
}

int32_t CHCRUndoManager::CollectChangedArea(CRegion* region, const SBlockGrid& grid, const vCRect& area)
{
    // Runs of marked neighbours along each block row become one rectangle each: the same area as one
    // rectangle per block, without a region of thousands of rectangles.
    const int32_t columns = static_cast<int32_t>(grid.columns);
    for (int32_t row = 0; row < static_cast<int32_t>(grid.rows); ++row) {
        const uint8_t* marks = grid.marks + static_cast<size_t>(row) * grid.columns;
        for (int32_t column = 0; column < columns;) {
            if (!marks[column]) {
                ++column;
                continue;
            }
            int32_t end = column;
            while (end < columns && marks[end])
                ++end;
            const vCRect run { std::max(column * kBlockSide, area.left), std::max(row * kBlockSide, area.top),
                std::min(end * kBlockSide, area.right), std::min((row + 1) * kBlockSide, area.bottom) };
            if (!CRegion::IsEmptyRect(run) && region->AddRect(run) != kResultOK)
                return kResultOutOfMemory;
            column = end;
        }
    }
    return kResultOK;
}

int32_t CHCRUndoManager::ReplayPixelStep(bool undo)
{
    CCanvas* canvas = m_pCanvas;
    if (!canvas)
        return kResultNotFound;
    CLayerManager* manager = canvas->GetLayerManager();
    const int32_t count = manager->GetCount();
    const int32_t index = std::min(m_Head.nA, count - 1);
    if (index < 0)
        return kResultNotFound;
    CLayerBase* base = manager->GetLayers()[index];
    CLayer* layer = base && base->GetType() == 0 ? dynamic_cast<CLayer*>(base) : nullptr;
    CPaintCellMap* map = layer ? layer->GetCellMap() : nullptr;
    if (!map || !map->IsAllocated() || map->Width() != canvas->GetWidth() || map->Height() != canvas->GetHeight())
        return kResultNotFound;
    // A painted layer is no longer one that a tool may replace.
    layer->SetFreshFlag(0);

    CRegion region;
    {
        CPaintCellNav nav(map, nullptr);
        // A failed exchange took itself back: the painting, the step and the position are as they were.
        if (int32_t result = ReplayPixelBlocks(&region, &nav, undo))
            return NothingReplayed(result);
    }
    const vCRect& bounds = region.Bounds();
    const int64_t area = int64_t { bounds.right - bounds.left } * (bounds.bottom - bounds.top);
    vCProgress* progress = nullptr;
    vCProgress shown(area > kProgressArea ? region.GetCount() + 1 : 0, vCString(), 1);
    if (area > kProgressArea)
        progress = &shown;

    canvas->ResetDirtySpans();
    const vCRect layerRect = map->Bounds();
    for (const vCRect& r : region.Rects()) {
        const vCRect clipped { std::max(r.left, layerRect.left), std::max(r.top, layerRect.top),
            std::min(r.right, layerRect.right), std::min(r.bottom, layerRect.bottom) };
        if (!CRegion::IsEmptyRect(clipped))
            canvas->AddDirtyRect(clipped);
        if (progress)
            (void)progress->Step(1); // the bar only reports here: the work is not stopped halfway
    }
    // The area grown by one pixel on every side (the relief lighting reads neighbours), cut to the
    // layer, composited with the replayed layer current.
    const vCRect grown { std::max(bounds.left - 1, layerRect.left), std::max(bounds.top - 1, layerRect.top),
        std::min(bounds.right + 1, layerRect.right), std::min(bounds.bottom + 1, layerRect.bottom) };
    if (region.GetCount() > 0 && !CRegion::IsEmptyRect(grown)) {
        const int32_t previous = manager->GetCurrent();
        manager->SetCurrentLayer(index);
        if (progress)
            (void)progress->Step(1); // the bar only reports here: the work is not stopped halfway
        const vCRect inclusive { grown.left, grown.top, grown.right - 1, grown.bottom - 1 };
        // The painting and the history are replayed either way; a canvas that cannot composite (none
        // is made without a window) only leaves its picture behind, which its next composite mends.
        (void)canvas->RecompositeAndRedraw(&inclusive, 1);
        manager->SetCurrentLayer(previous);
        if (!NoticesSuppressed(canvas))
            canvas->NotifyBackbone(ResourceIds::kMsgLayerReplayed, reinterpret_cast<PXMsgWord>(canvas), index, 0);
    }
    return kResultOK;
}
