/*
 * Serves fixed-size tile slots out of large mapped blocks, each block recording its free and
 * never-used slots as bit masks. Take uses the lowest free slot of the first block with room and
 * maps a block only when none has any; Give finds the owning block by binary search on the address
 * and sets the slot's bit again. A block that becomes wholly free is kept or unmapped according to
 * the most blocks used at once so far. AddBlock, FindBlock and KeptFreeLocked work on the shared
 * array and counters without locking, so their callers must hold the mutex.
 */
#include <canvas/CellTileArena.h>

#include <foundation/Verify.h>
#include <foundation/vCMemory.h>
#include <host/HostMemory.h>

#include <algorithm>
#include <bit>
#include <new>

static_assert(CellTileArena::kTileStride % CellTileArena::kCacheLineBytes == 0 && CellTileArena::kTilePadLines % 2 == 1,
    "tiles start on cache lines, an odd number of lines apart beyond their size");
static_assert(CellTileArena::kTilesPerBlock * CellTileArena::kTileStride <= CellTileArena::kBlockBytes,
    "every tile lies wholly in its block");
static_assert(CellTileArena::kBlockBytes % 4096 == 0, "a block is whole pages");

CellTileArena& CellTileArena::Get()
{
    // Placement new into raw storage registers no destructor at exit, while the static pointer
    // makes the construction run once even when threads race here.
    alignas(CellTileArena) static unsigned char storage[sizeof(CellTileArena)];
    static CellTileArena* const arena = ::new (static_cast<void*>(storage)) CellTileArena();
    return *arena;
}

bool CellTileArena::AddBlock()
{
    // Room in the array is secured before the mapping, so a failure of either step leaves no block
    // to unmap; a failed grow keeps the old array.
    if (m_count == m_capacity) {
        const size_t capacity = std::max<size_t>(16, m_capacity * 2);
        auto* grown = static_cast<Block*>(PXRealloc(m_blocks, capacity * sizeof(Block)));
        if (!grown)
            return false;
        m_blocks = grown;
        m_capacity = capacity;
    }
    auto* base = static_cast<uint8_t*>(host::MapBlock(kBlockBytes, kBlockBytes));
    if (!base)
        return false;
    Block* end = m_blocks + m_count;
    // FindBlock's binary search depends on address order, and a new mapping may lie below existing
    // ones, hence an insertion instead of an append.
    Block* at = std::lower_bound(m_blocks, end, base, [](const Block& b, const uint8_t* p) { return b.base < p; });
    std::move_backward(at, end, end + 1);
    *at = Block { base, kAllFree, kAllFree };
    ++m_count;
    ++m_freeBlocks;
    m_firstWithRoom = std::min(m_firstWithRoom, static_cast<size_t>(at - m_blocks));
    return true;
}

uint8_t* CellTileArena::Take(bool* zeroed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_inUse >= m_tileLimit)
        return nullptr;
    while (m_firstWithRoom < m_count && m_blocks[m_firstWithRoom].free == 0)
        ++m_firstWithRoom;
    if (m_firstWithRoom == m_count) {
        if (!AddBlock())
            return nullptr;
        // Needs no bound check: the block just added has every slot free, so the scan stops there
        // at the latest.
        while (m_blocks[m_firstWithRoom].free == 0)
            ++m_firstWithRoom;
    }
    Block& block = m_blocks[m_firstWithRoom];
    // The first tile out of a wholly free block turns it into a used one: with 5 blocks, 2 of them
    // free, 1 stays free and the peak becomes at least 4.
    if (block.free == kAllFree) {
        --m_freeBlocks;
        m_peakUsedBlocks = std::max(m_peakUsedBlocks, static_cast<int32_t>(m_count) - m_freeBlocks);
    }
    const int32_t slot = std::countr_zero(block.free);
    const uint64_t bit = uint64_t { 1 } << slot;
    block.free &= ~bit;
    *zeroed = (block.fresh & bit) != 0;
    // Give never sets this bit again, so a reused slot is reported as not zeroed.
    block.fresh &= ~bit;
    ++m_inUse;
    return block.base + static_cast<size_t>(slot) * kTileStride;
}

void CellTileArena::SetTileLimit(int32_t tiles)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tiles already out stay out when the limit drops below their number; Take just refuses until
    // enough have come back.
    m_tileLimit = std::max(tiles, 0);
}

int32_t CellTileArena::TileLimit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tileLimit;
}

int32_t CellTileArena::FindBlock(const uint8_t* pixels) const
{
    // Finds the first block that starts beyond the address; since blocks do not overlap, only the
    // one before it can hold the tile.
    const Block* after = std::upper_bound(
        m_blocks, m_blocks + m_count, pixels, [](const uint8_t* p, const Block& b) { return p < b.base; });
    if (after == m_blocks)
        return -1;
    const Block& block = *(after - 1);
    if (pixels >= block.base + kBlockBytes)
        return -1;
    return static_cast<int32_t>(after - 1 - m_blocks);
}

void CellTileArena::Give(uint8_t* pixels)
{
    if (!pixels)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t index = FindBlock(pixels);
    VERIFY(index >= 0 && "only pixels taken from the tile arena go back to it");
    Block& block = m_blocks[static_cast<size_t>(index)];
    const size_t offset = static_cast<size_t>(pixels - block.base);
    VERIFY(offset % kTileStride == 0 && offset / kTileStride < static_cast<size_t>(kTilesPerBlock)
        && "a tile's pixels start where the arena laid a tile");
    const uint64_t bit = uint64_t { 1 } << (offset / kTileStride);
    VERIFY((block.free & bit) == 0 && "a tile's pixels are given back once");
    block.free |= bit;
    --m_inUse;
    m_firstWithRoom = std::min(m_firstWithRoom, static_cast<size_t>(index));
    if (block.free != kAllFree)
        return;
    // The count does not yet include this block: with a limit of 8 and 7 free it is kept as the
    // eighth, with 8 free it is unmapped and the count stays as it is.
    if (m_freeBlocks < KeptFreeLocked()) {
        ++m_freeBlocks;
        return;
    }
    host::UnmapBlock(block.base, kBlockBytes);
    std::move(m_blocks + index + 1, m_blocks + m_count, m_blocks + index);
    --m_count;
    // Indices after the erased block moved down one; the hint stays at or before the first with room.
    m_firstWithRoom = std::min(m_firstWithRoom, static_cast<size_t>(index));
}

int32_t CellTileArena::KeptFreeLocked()
{
    // Zero means not worked out yet. With 16 GiB of memory an eighth is 2 GiB, or 256 blocks of 8
    // MiB.
    if (m_keptFreeCap == 0) {
        const int64_t eighth = host::PhysicalMemoryBytes() / 8 / static_cast<int64_t>(kBlockBytes);
        m_keptFreeCap = static_cast<int32_t>(std::clamp<int64_t>(eighth, kKeptFreeBlocks, kNoTileLimit));
    }
    return std::min(std::max(m_peakUsedBlocks, kKeptFreeBlocks), m_keptFreeCap);
}

int32_t CellTileArena::KeptFreeBlocks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return KeptFreeLocked();
}

void CellTileArena::SetKeptFreeCap(int32_t blocks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero brings the default back at the next use. Free blocks already held are not unmapped
    // here.
    m_keptFreeCap = std::max(blocks, 0);
}

int32_t CellTileArena::BlockCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_count);
}

int32_t CellTileArena::FreeBlockCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_freeBlocks;
}

int32_t CellTileArena::TilesInUse()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inUse;
}
