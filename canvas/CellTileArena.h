#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// The pixel memory of the paint layers' 128 x 128 cell tiles (128 KiB each), carved out of blocks of
// kTilesPerBlock tiles taken from the system in one mapping each. A tile on its own would be above the
// allocator's threshold for separate mappings: each new tile would cost a mapping, a page fault per page
// on first write and a mapping change (with its processor-wide cache flushes) when freed, which is most
// of the time of opening a document or copying a layer. Blocks are aligned to their size, so a tile's
// block is found from its address, and the system may back them with large pages. A block whose tiles
// are all free is kept while the free blocks kept number at most KeptFreeBlocks(), else returned to the
// system: that follows the most blocks ever in use at once (at least kKeptFreeBlocks, at most an eighth
// of the machine's memory), so that a painting opened in place of one of its size, which frees the old
// tiles and takes as many new ones, finds memory whose pages the system has already faulted in and
// cleared instead of clearing them again.
// Tiles lie kTileStride apart: a tile's bytes plus 17 cache lines. Laid end to end, 128 KiB apart, row r
// of every tile would start at the same address modulo 128 KiB, so the rows the compositor reads
// together (the same row of every layer's tile, a layer's tiles often the same slots of other blocks)
// would fall in the same few sets of every cache level and evict one another's lines, prefetched ones
// first. With the pad, the tiles of a block start on distinct sets of the level-one cache (17 is odd, so
// 63 tiles take 63 of its 64 line positions), and in the larger caches a tile row's 16 lines end where
// the next tile's row begins, side by side rather than on top of one another.
// Threads: any thread, under the arena's own mutex. Owner: the process; built in static storage and
// never destroyed, since maps of static objects may free tiles during exit.
class CellTileArena {
public:
    static constexpr size_t kTileBytes = size_t { 128 } * 128 * 8;
    // Tiles start on cache lines (whole lines for the widest vector loads) and a pad of whole lines apart.
    static constexpr size_t kCacheLineBytes = 64;
    static constexpr size_t kTilePadLines = 17;
    static constexpr size_t kTileStride = kTileBytes + kTilePadLines * kCacheLineBytes;
    static constexpr size_t kBlockBytes = size_t { 8 } << 20;
    // As many tiles as fit whole in a block (63); the rest of the block past the last one is never used.
    static constexpr int32_t kTilesPerBlock = static_cast<int32_t>(kBlockBytes / kTileStride);
    static constexpr int32_t kKeptFreeBlocks = 8;

    static CellTileArena& Get();

    // One tile's kTileBytes, or null when memory runs out; *zeroed tells whether they are all zero (a
    // piece never handed out before), else they hold what its last tile left.
    uint8_t* Take(bool* zeroed);
    // Returns a piece from Take (null is ignored).
    void Give(uint8_t* pixels);

    // The most tiles handed out at once; Take answers null past it, as when the system refuses memory.
    // No limit (kNoTileLimit) unless set: tests set a small one to run a load or a stroke out of memory
    // at a chosen point, and put kNoTileLimit back after.
    static constexpr int32_t kNoTileLimit = INT32_MAX;
    void SetTileLimit(int32_t tiles);
    int32_t TileLimit();

    // Blocks held from the system, those of them with every tile free, and tiles handed out (for tests).
    int32_t BlockCount();
    int32_t FreeBlockCount();
    int32_t TilesInUse();
    // The most free blocks kept, and the cap it never passes (tests lower the cap to see blocks go back,
    // and put the default back with 0 after).
    int32_t KeptFreeBlocks();
    void SetKeptFreeCap(int32_t blocks);

private:
    struct Block {
        uint8_t* base;
        // Bit i set: tile i of the block (at base + i * kTileStride) is free; fresh: it was never handed
        // out (still zero). The bits from kTilesPerBlock up stay clear.
        uint64_t free;
        uint64_t fresh;
    };
    static_assert(kTilesPerBlock > 0 && kTilesPerBlock <= 64, "a block's tiles are one bit each of a 64-bit word");
    static constexpr uint64_t kAllFree
        = kTilesPerBlock == 64 ? ~uint64_t { 0 } : (uint64_t { 1 } << kTilesPerBlock) - 1;

    CellTileArena() = default;
    // The index of the block holding pixels; -1 when none does.
    int32_t FindBlock(const uint8_t* pixels) const;
    // Maps a new block and lists it in address order: false when memory runs out.
    bool AddBlock();
    // KeptFreeBlocks with the mutex held.
    int32_t KeptFreeLocked();

    std::mutex m_mutex;
    // Sorted by base address, through the memory hooks.
    Block* m_blocks { nullptr };
    size_t m_count { 0 };
    size_t m_capacity { 0 };
    // No block before this index has a free tile.
    size_t m_firstWithRoom { 0 };
    int32_t m_freeBlocks { 0 };
    int32_t m_inUse { 0 };
    int32_t m_tileLimit { kNoTileLimit };
    // The most blocks with a tile in use at once so far, and the cap on the free blocks kept (0 until
    // first needed, then an eighth of the machine's memory).
    int32_t m_peakUsedBlocks { 0 };
    int32_t m_keptFreeCap { 0 };
};
