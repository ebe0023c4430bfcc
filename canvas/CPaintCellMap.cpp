/*
 * Stores a layer's paint cells as a grid of square tiles that come into being on first write, so
 * unpainted areas cost one null pointer each. The cells live either in memory, in tiles whose
 * pixels come from a shared arena, or in a page file, where an offset per tile says where its
 * block lies. BeginNavigation brings a paged-out map into memory and the last EndNavigation sends
 * it out again. The whole-map queries go through VisitTiles, which hides where the cells are. Tile
 * pointers are read without the mutex but created under it, while resizing, clearing, moving and
 * copying into a map need it free of navigators.
 */
#include <canvas/CPaintCellMap.h>

#include <canvas/CTransitTile.h>
#include <canvas/CellBytes.h>
#include <canvas/CellTileArena.h>
#include <foundation/Verify.h>

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <imaging/CRegion.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

// --- Cell tiles. ---

CPaintCellMap::CPaintCellTile::CPaintCellTile()
    : CImageBase(64, RowAlignment::Packed)
{
}

CPaintCellMap::CPaintCellTile::CPaintCellTile(int32_t width, int32_t height)
    : CImageBase(64, RowAlignment::Packed)
{
    // A constructor cannot report: a tile that found no memory has no buffer, which callers check.
    (void)Create(width, height);
}

// Only pixels taken from the arena go back to it. The pointer is then cleared so that the base
// destructor, which runs next, finds no buffer here.
CPaintCellMap::CPaintCellTile::~CPaintCellTile()
{
    if (m_bArenaPixels) {
        CellTileArena::Get().Give(m_pPixels);
        m_pPixels = nullptr;
    }
}

// Builds a tile by hand on an arena block instead of calling Create, so the geometry fields must
// describe that block exactly: packed rows of kTileSize cells at 8 bytes, which is 1024 bytes a
// row for 128 cells. The arena reports through zeroed whether the block is known to hold zeros;
// when it is not, the caller must clear or overwrite the cells. Without a block the tile shell is
// deleted again and null returned.
CPaintCellMap::CPaintCellTile* CPaintCellMap::CPaintCellTile::MakeMapTile(bool* zeroed)
{
    auto* tile = PXNew<CPaintCellTile>();
    if (!tile)
        return nullptr;
    uint8_t* pixels = CellTileArena::Get().Take(zeroed);
    if (!pixels) {
        PXDelete(tile);
        return nullptr;
    }
    tile->m_pPixels = pixels;
    tile->m_bArenaPixels = true;
    tile->m_nWidth = kTileSize;
    tile->m_nHeight = kTileSize;
    tile->m_bAlignedRows = 0;
    tile->m_nRowBytes = kTileSize * 8;
    tile->m_nRowPixels = kTileSize;
    tile->m_bValid = 1;
    return tile;
}

// A tile cannot be built from a resource: this and the by-name form refuse without reading the
// stream.
int32_t CPaintCellMap::CPaintCellTile::GetFromRes(uint32_t, vCStream*, const vCResIndex*)
{
    return kResultBadFormat;
}

int32_t CPaintCellMap::CPaintCellTile::GetFromResByName(const vCString&, vCStream*, const vCResIndex*)
{
    return kResultBadFormat;
}

CPaintCellMap::CPaintCellTileNav::CPaintCellTileNav(CPaintCellTile* tile, const vCRect* rect)
    : CImNavBase(tile, rect)
{
}

CPaintCellMap::CPaintCellTileNav::~CPaintCellTileNav() = default;

namespace {

// MakeMapTile gives each arena block the geometry of a full map tile without asking its size, so a
// smaller block would let the last rows run past its end.
static_assert(
    CellTileArena::kTileBytes == static_cast<size_t>(CPaintCellMap::kTileBytes), "the arena's tiles are map tiles");

// A map tile whose cells the caller overwrites whole (they hold what the memory held before). Null when
// memory runs out.
CPaintCellMap::CPaintCellTile* MakeTileForOverwrite()
{
    bool zeroed = false;
    return CPaintCellMap::CPaintCellTile::MakeMapTile(&zeroed);
}

void ReleaseTile(CPaintCellMap::CPaintCellTile* tile)
{
    PXDelete(tile);
}

} // namespace

CPaintCellMap::CPaintCellTile* CPaintCellMap::MakeTile()
{
    bool zeroed = false;
    CPaintCellTile* tile = CPaintCellTile::MakeMapTile(&zeroed);
    // Memory never handed out is zero already; touching it here would only fault its pages in early.
    if (tile && !zeroed)
        std::memset(static_cast<void*>(tile->Cells()), 0, kTileBytes);
    return tile;
}

// --- The map. ---

CPaintCellMap::CPaintCellMap()
{
    InitLayerBlendPair(&m_Blend);
}

CPaintCellMap::~CPaintCellMap()
{
    VERIFY(m_nUsers == 0 && "destroy every navigator before its map");
    FreeTransitTiles();
    if (m_pPageFile)
        DiscardPageFile();
    else
        FreeTiles();
}

// The array holds plain pointers, and atomic access is laid over a slot for each use. While
// threads share a slot it must be reached through here, since mixing plain and atomic access to it
// is a data race. The cast is needed because const readers use the same slots.
std::atomic_ref<CPaintCellMap::CPaintCellTile*> CPaintCellMap::TileSlot(int32_t n) const
{
    return std::atomic_ref<CPaintCellTile*>(const_cast<CPaintCellTile*&>(m_aTiles[static_cast<uint32_t>(n)]));
}

std::atomic_ref<CTransitTile*> CPaintCellMap::TransitSlot(int32_t n) const
{
    return std::atomic_ref<CTransitTile*>(const_cast<CTransitTile*&>(m_aTransit[static_cast<uint32_t>(n)]));
}

// Each slot is emptied by the exchange before its tile is deleted, so the slot never holds a
// pointer to a deleted tile.
void CPaintCellMap::FreeTiles()
{
    for (int32_t n = 0; n < TileCount(); ++n) {
        ReleaseTile(TileSlot(n).exchange(nullptr, std::memory_order_acq_rel));
    }
}

// The cells are in one place at a time, so either the page file goes or the tiles do. The map's
// size and grid stay as they are.
void CPaintCellMap::DropPaint()
{
    if (m_pPageFile)
        DiscardPageFile();
    else
        FreeTiles();
}

// Asking for the size the map already has keeps its paint; a caller that wants it empty must drop
// the paint itself, as CopyFrom and MoveTo do. Any other accepted size loses all cells, even when
// the new grid then cannot be allocated.
int32_t CPaintCellMap::SetSize(int32_t w, int32_t h)
{
    VERIFY(m_nUsers == 0 && "no navigator may live while its map is resized");
    if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide)
        return kResultBadArgument;
    if (m_bAllocated && Width() == w && Height() == h)
        return kResultOK;
    // Cleared before anything is freed, so that a failure below leaves the map marked unallocated
    // and a retry with the same size does not take the early return.
    m_bAllocated = 0;
    DropPaint();
    FreeTransitTiles();
    // Grid: ((h >> 7) + 1) x ((w >> 7) + 1) tiles, created only on first write.
    uint32_t count = static_cast<uint32_t>(((h >> kTileShift) + 1) * ((w >> kTileShift) + 1));
    if (!m_aTiles.SetSize(count, 1) || !m_aTransit.SetSize(count, 1)) {
        (void)m_aTiles.SetSize(0, 0); // freeing cannot fail
        (void)m_aTransit.SetSize(0, 0);
        m_rBounds = vCRect {};
        m_nTilesAcross = 0;
        return kResultOutOfMemory;
    }
    // The shift plus one also covers a partly used last column: width 300 gives 2 + 1 = 3 columns,
    // the last using 44 cells of 128. An exact multiple gets a spare one: width 256 also gives 3,
    // and column 2 lies wholly outside the bounds.
    m_nTilesAcross = (w >> kTileShift) + 1;
    m_rBounds = vCRect { 0, 0, w, h };
    m_bAllocated = 1;
    return kResultOK;
}

CPaintCellMap::CPaintCellTile* CPaintCellMap::LoadTile(int32_t n) const
{
    if (n < 0 || n >= TileCount())
        return nullptr;
    // The acquire pairs with the release store that publishes a tile, so a thread that sees the
    // pointer also sees the cells as they were written before it.
    return TileSlot(n).load(std::memory_order_acquire);
}

// Null has several meanings here: the index is out of range, the tile is missing and dontCreate
// was set, the map is paged out, or memory ran out. An existing tile is returned without taking
// the mutex.
CPaintCellMap::CPaintCellTile* CPaintCellMap::GetTile(int32_t n, int32_t dontCreate)
{
    if (n < 0 || n >= TileCount())
        return nullptr;
    CPaintCellTile* tile = TileSlot(n).load(std::memory_order_acquire);
    if (tile || dontCreate)
        return tile;
    // Read, lock, read again: two threads reaching a missing tile create it once. A paged-out map
    // holds its tiles in the page file, so nothing is created into it.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pPageFile)
        return nullptr;
    // Relaxed is enough for the second read, because holding the mutex already orders it after a
    // store made by another creator under the same mutex.
    tile = TileSlot(n).load(std::memory_order_relaxed);
    if (!tile) {
        tile = MakeTile();
        if (tile)
            TileSlot(n).store(tile, std::memory_order_release);
    }
    return tile;
}

// Like GetTile, but a new tile is not zeroed. The flag comes back false only when this call made a
// tile on memory not known to be zero; that tile is already in the map with leftover bytes, so the
// caller must write every cell of it. For an existing tile the flag is true and its cells are
// valid.
CPaintCellMap::CPaintCellTile* CPaintCellMap::GetTileToFill(int32_t n, bool* clear)
{
    *clear = true;
    if (n < 0 || n >= TileCount())
        return nullptr;
    if (CPaintCellTile* tile = TileSlot(n).load(std::memory_order_acquire))
        return tile;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pPageFile)
        return nullptr;
    CPaintCellTile* tile = TileSlot(n).load(std::memory_order_relaxed);
    if (!tile) {
        tile = CPaintCellTile::MakeMapTile(clear);
        if (tile)
            TileSlot(n).store(tile, std::memory_order_release);
    }
    return tile;
}

int32_t CPaintCellMap::CopyTile(int32_t n, CPaintCellTile* source)
{
    if (n < 0 || n >= TileCount())
        return kResultBadArgument;
    if (!source || !source->HasBuffer())
        return kResultOK;
    int64_t sourceBytes = static_cast<int64_t>(source->RowBytes()) * source->Height();
    // Limits the copy to one tile, so a larger source cannot overrun the block or the tile.
    int64_t bytes = std::min<int64_t>(sourceBytes, kTileBytes);
    if (IsPagedOut()) {
        vCFile file;
        if (int32_t result = OpenPageFile(&file, vCFile::kModeUpdate))
            return result;
        int64_t offset = m_aPageOffsets[static_cast<uint32_t>(n)];
        // A block always takes a whole tile's bytes, so that every later read of it finds a full
        // tile; a smaller source leaves the rest of a new block empty.
        uint8_t* block = static_cast<uint8_t*>(PXAlloc(kTileBytes));
        if (!block)
            return kResultOutOfMemory;
        // Offset 0 marks a tile with no block, so a new block is appended at the end of the file.
        // An existing block is read first, so the bytes that a smaller source does not reach are
        // written back unchanged. A failed seek returns its own code, a failed read
        // kResultEndOfData.
        if (offset == 0) {
            offset = file.GetLength();
            std::memset(block, 0, kTileBytes);
        } else if (int32_t result = file.Seek(offset); result != kResultOK || file.ReadExact(block, kTileBytes)) {
            PXFree(block);
            return result ? result : kResultEndOfData;
        }
        EncodeCellsLE(source->Cells(), block, static_cast<size_t>(bytes / 8));
        int32_t result = file.Seek(offset);
        if (!result)
            result = file.WriteBytes(block, kTileBytes);
        PXFree(block);
        if (!result)
            result = file.Close();
        // The offset is recorded only after the write and the close have succeeded, so a failed
        // append leaves the tile absent instead of pointing at a partial block.
        if (!result)
            m_aPageOffsets[static_cast<uint32_t>(n)] = offset;
        return result;
    }
    CPaintCellTile* tile = GetTile(n, 0);
    if (!tile)
        return kResultOutOfMemory;
    std::memcpy(static_cast<void*>(tile->Cells()), source->Cells(), static_cast<size_t>(bytes));
    return kResultOK;
}

int64_t CPaintCellMap::PageOffset(int32_t n) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pPageFile || n < 0 || n >= TileCount())
        return 0;
    return m_aPageOffsets[static_cast<uint32_t>(n)];
}

// Calls visit (n, cells) for every present tile in entry order: in memory with the tile's cells,
// paged out with the tile read at its offset into a scratch tile (null cells when it cannot be read).
// visit returns false to stop. 0, or 14/5 when the page file or the scratch tile cannot be had.
template<typename Visit> int32_t CPaintCellMap::VisitTiles(Visit&& visit)
{
    if (!m_pPageFile) {
        for (int32_t n = 0; n < TileCount(); ++n) {
            CPaintCellTile* tile = LoadTile(n);
            if (tile && !visit(n, tile->Cells()))
                break;
        }
        return kResultOK;
    }
    vCFile file;
    if (int32_t result = OpenPageFile(&file, vCFile::kModeRead))
        return result;
    CPaintCellTile* scratch = MakeTile();
    if (!scratch)
        return kResultOutOfMemory;
    for (int32_t n = 0; n < TileCount(); ++n) {
        if (m_aPageOffsets[static_cast<uint32_t>(n)] == 0)
            continue;
        // One scratch tile serves the whole walk, so the cells handed to visit are valid only
        // during that call and must be copied to be kept.
        bool read = ReadPagedTile(&file, n, scratch) == kResultOK;
        if (!visit(n, read ? scratch->Cells() : nullptr))
            break;
    }
    ReleaseTile(scratch);
    // A visitor that stops the walk still yields kResultOK, so it has to report its own failure
    // through a captured variable, as CopyFrom does.
    return kResultOK;
}

// For a paged-out map only the offset is dropped: the block's bytes stay in the file, and a later
// CopyTile of this tile appends a new block. In memory the tile is deleted, so its cells must not
// be touched afterwards.
void CPaintCellMap::ForgetTile(int32_t n)
{
    if (m_pPageFile) {
        m_aPageOffsets[static_cast<uint32_t>(n)] = 0;
        return;
    }
    ReleaseTile(TileSlot(n).exchange(nullptr, std::memory_order_acq_rel));
}

// Not a pure query: it walks the whole map without stopping at the first paint, because it also
// drops each tile found to hold none. If the walk cannot start, the answer is 0, not empty.
int32_t CPaintCellMap::IsEmpty()
{
    bool painted = false;
    int32_t result = VisitTiles([&](int32_t n, const PaintCell* cells) {
        if (!cells)
            return true;
        if (AnyCellHasPaint(cells, kTileCells))
            painted = true;
        else
            ForgetTile(n);
        return true;
    });
    if (result)
        return 0;
    return painted ? 0 : 1;
}

// Like IsEmpty for a single tile, it drops the tile when no cell has paint. An index outside the
// grid counts as empty.
int32_t CPaintCellMap::IsTileEmpty(int32_t n)
{
    if (n < 0 || n >= TileCount())
        return 1;
    if (!m_pPageFile) {
        CPaintCellTile* tile = LoadTile(n);
        if (!tile)
            return 1;
        if (AnyCellHasPaint(tile->Cells(), kTileCells))
            return 0;
        ForgetTile(n);
        return 1;
    }
    if (m_aPageOffsets[static_cast<uint32_t>(n)] == 0)
        return 1;
    vCFile file;
    if (OpenPageFile(&file, vCFile::kModeRead))
        return 0;
    CPaintCellTile* scratch = MakeTile();
    if (!scratch)
        return 0;
    int32_t empty = 1;
    if (ReadPagedTile(&file, n, scratch) == kResultOK) {
        if (AnyCellHasPaint(scratch->Cells(), kTileCells))
            empty = 0;
        else
            ForgetTile(n);
    }
    ReleaseTile(scratch);
    return empty;
}

// Stops at the first painted tile and, unlike IsEmpty, leaves blank tiles in place.
int32_t CPaintCellMap::HasNoPaint()
{
    bool painted = false;
    VisitTiles([&](int32_t, const PaintCell* cells) {
        painted = cells && AnyCellHasPaint(cells, kTileCells);
        return !painted;
    });
    return painted ? 0 : 1;
}

// Flat means that the second word of every cell visited is 0; missing tiles count as flat. The
// first other value ends both the cell loop and the walk.
int32_t CPaintCellMap::IsFlat()
{
    bool flat = true;
    int32_t result = VisitTiles([&](int32_t, const PaintCell* cells) {
        if (!cells)
            return true;
        for (int32_t i = 0; i < kTileCells && flat; ++i)
            flat = cells[i].SecondWord() == 0;
        return flat;
    });
    if (result)
        return 0;
    return flat ? 1 : 0;
}

void CPaintCellMap::Clear()
{
    VERIFY(m_nUsers == 0 && "no navigator may live while its map is cleared");
    DropPaint();
}

// Hands over the tiles or the page file without copying a cell, leaving this map empty at its old
// size. The target must already be allocated and loses its own paint. Both maps have the same size
// by the time anything moves, so index n means the same place in each.
int32_t CPaintCellMap::MoveTo(CPaintCellMap* target)
{
    if (!target || !target->m_bAllocated)
        return kResultBadArgument;
    VERIFY(m_nUsers == 0 && target->m_nUsers == 0 && "no navigator may live while maps move their cells");
    if (target->Width() == Width() && target->Height() == Height()) {
        target->DropPaint();
    } else if (int32_t result = target->SetSize(Width(), Height())) {
        return result;
    }
    if (m_pPageFile) {
        // The offsets are given room before the file changes hands, so when memory runs out this
        // map still owns its page file and its offsets.
        if (!target->m_aPageOffsets.SetSize(static_cast<uint32_t>(TileCount()), 0))
            return kResultOutOfMemory;
        std::memcpy(target->m_aPageOffsets.GetData(), m_aPageOffsets.GetData(),
            sizeof(int64_t) * static_cast<size_t>(TileCount()));
        target->m_pPageFile = m_pPageFile;
        // Only one map may own the page file; left here, the pointer would make this map discard a
        // file the target is using.
        m_pPageFile = nullptr;
        (void)m_aPageOffsets.SetSize(0, 0); // freeing cannot fail
        return kResultOK;
    }
    for (int32_t n = 0; n < TileCount(); ++n) {
        CPaintCellTile* tile = TileSlot(n).exchange(nullptr, std::memory_order_acq_rel);
        if (tile)
            target->TileSlot(n).store(tile, std::memory_order_release);
    }
    return kResultOK;
}

int32_t CPaintCellMap::CopyFrom(CPaintCellMap* source)
{
    if (!source || source == this)
        return kResultBadArgument;
    VERIFY(m_nUsers == 0 && "no navigator may live while its map is copied into");
    // Remembered now because the page file is discarded below; the copy is built in memory and
    // paged out at the end if this map was paged out before.
    bool wasPagedOut = m_pPageFile != nullptr;
    if (source->m_bAllocated && source->Width() == Width() && source->Height() == Height())
        DropPaint();
    if (int32_t result = SetSize(source->Width(), source->Height()))
        return result;
    if (m_pPageFile)
        DiscardPageFile();
    // Carries an allocation failure out of the visitor, since VisitTiles reports a stopped walk as
    // success. Tiles copied before the failure stay in this map.
    int32_t failure = kResultOK;
    int32_t result = source->VisitTiles([&](int32_t n, const PaintCell* cells) {
        if (!cells || !AnyCellHasPaint(cells, kTileCells))
            return true;
        // Copied whole: the new tile is never zeroed first.
        CPaintCellTile* tile = MakeTileForOverwrite();
        if (!tile) {
            failure = kResultOutOfMemory;
            return false;
        }
        std::memcpy(static_cast<void*>(tile->Cells()), cells, kTileBytes);
        TileSlot(n).store(tile, std::memory_order_release);
        return true;
    });
    if (result)
        return result == kResultOutOfMemory ? kResultOutOfMemory : kResultCreateFailure;
    if (failure)
        return failure;
    if (wasPagedOut)
        return PageOut();
    return kResultOK;
}

// Adds whole tile squares, not paint bounds, so the region can reach past the map: at width 300
// the third column's square ends at 384. With three tiles across, tile 4 starts at (128, 128). The
// lock keeps navigation from paging the map in or out during the loop.
int32_t CPaintCellMap::AddTileRects(CRegion& region)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int32_t n = 0; n < TileCount(); ++n) {
        bool present = m_pPageFile ? m_aPageOffsets[static_cast<uint32_t>(n)] != 0 : LoadTile(n) != nullptr;
        if (!present)
            continue;
        int32_t x = (n % m_nTilesAcross) * kTileSize;
        int32_t y = (n / m_nTilesAcross) * kTileSize;
        if (int32_t result = region.AddRect(vCRect { x, y, x + kTileSize, y + kTileSize }))
            return result;
    }
    return kResultOK;
}

void CPaintCellMap::GetPaintBounds(vCRect* out, CImage16* mask)
{
    int32_t minX = INT32_MAX;
    int32_t minY = INT32_MAX;
    int32_t maxX = -1;
    int32_t maxY = -1;
    // A mask of another size cannot be matched cell for cell and is ignored, as is one that cannot
    // be locked.
    bool useMask = mask && mask->Width() == Width() && mask->Height() == Height();
    CImNav16 maskNav(useMask ? mask : nullptr, nullptr);
    if (useMask && !maskNav.IsLocked())
        useMask = false;
    VisitTiles([&](int32_t n, const PaintCell* cells) {
        if (!cells)
            return true;
        int32_t x0 = (n % m_nTilesAcross) * kTileSize;
        int32_t y0 = (n / m_nTilesAcross) * kTileSize;
        // Cells of an edge tile beyond the map are left out; in a spare column or row the count is
        // 0 and nothing is scanned.
        int32_t columns = std::min(kTileSize, Width() - x0);
        int32_t rows = std::min(kTileSize, Height() - y0);
        for (int32_t r = 0; r < rows; ++r) {
            const PaintCell* row = cells + r * kTileSize;
            const uint16_t* maskRow = useMask ? maskNav.PixelRow(y0 + r) + x0 : nullptr;
            for (int32_t c = 0; c < columns; ++c) {
                // Cells under a mask value of 0xFF00 or more are skipped, as the high byte alone
                // decides; 0xFEFF still counts.
                if (!row[c].HasPaint() || (maskRow && (maskRow[c] >> 8) == 0xFF))
                    continue;
                minX = std::min(minX, x0 + c);
                maxX = std::max(maxX, x0 + c);
                minY = std::min(minY, y0 + r);
                maxY = std::max(maxY, y0 + r);
            }
        }
        return true;
    });
    // Right and bottom are exclusive: a single painted cell at (130, 5) gives 130, 5, 131, 6. With
    // no cell found all four sides are -1.
    if (maxX < 0)
        *out = vCRect { -1, -1, -1, -1 };
    else
        *out = vCRect { minX, minY, maxX + 1, maxY + 1 };
}

int32_t CPaintCellMap::BeginNavigation()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before paging in and not taken back when that fails, so the map has a user until
    // EndNavigation even after an error.
    ++m_nUsers;
    if (!m_pPageFile)
        return kResultOK;
    int32_t result = PageInLocked();
    // Set only by the call that paged the map in. Later users find it in memory, and the flag
    // makes the last of them to leave page it out again.
    if (result == kResultOK)
        m_bPageOutWhenIdle = 1;
    return result;
}

void CPaintCellMap::EndNavigation()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    VERIFY(m_nUsers > 0 && "EndNavigation without BeginNavigation");
    if (--m_nUsers == 0 && m_bPageOutWhenIdle) {
        m_bPageOutWhenIdle = 0;
        // A failure leaves the map in memory with all its cells; nothing is lost.
        (void)PageOutLocked();
    }
}
