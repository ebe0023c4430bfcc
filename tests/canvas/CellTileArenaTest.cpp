// The tile arena: pieces handed out once at a time, memory reused without the system, fully free blocks
// kept up to the limit and returned beyond it, and where the tiles lie in their blocks. (Map tiles made
// on reused memory: CellTileReuseTest.)

#include <canvas/CellTileArena.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

TEST(CellTileArena, PiecesAreDistinctReusedAndFreeBlocksBeyondTheLimitGoBack)
{
    CellTileArena& arena = CellTileArena::Get();
    // The cap at the smallest number kept, so that the blocks beyond it go back.
    arena.SetKeptFreeCap(CellTileArena::kKeptFreeBlocks);
    const int32_t inUse = arena.TilesInUse();
    const int32_t blocks = arena.BlockCount();
    constexpr int32_t kBlocks = CellTileArena::kKeptFreeBlocks + 4;
    std::vector<uint8_t*> pieces;
    std::set<uint8_t*> distinct;
    for (int32_t i = 0; i < kBlocks * CellTileArena::kTilesPerBlock; ++i) {
        bool zeroed = false;
        uint8_t* piece = arena.Take(&zeroed);
        ASSERT_NE(piece, nullptr);
        if (zeroed) {
            const std::vector<uint8_t> zeros(CellTileArena::kTileBytes, 0);
            ASSERT_EQ(std::memcmp(piece, zeros.data(), zeros.size()), 0) << i;
        }
        // Every byte of every piece is writable, and no piece overlaps another.
        std::memset(piece, static_cast<int>(i & 0xFF), CellTileArena::kTileBytes);
        pieces.push_back(piece);
        distinct.insert(piece);
    }
    EXPECT_EQ(distinct.size(), pieces.size());
    EXPECT_EQ(arena.TilesInUse(), inUse + static_cast<int32_t>(pieces.size()));
    EXPECT_GE(arena.BlockCount(), kBlocks);
    for (size_t i = 0; i < pieces.size(); ++i)
        EXPECT_EQ(pieces[i][CellTileArena::kTileBytes - 1], static_cast<uint8_t>(i & 0xFF)) << i;

    for (uint8_t* piece : pieces)
        arena.Give(piece);
    EXPECT_EQ(arena.TilesInUse(), inUse);
    EXPECT_LE(arena.FreeBlockCount(), CellTileArena::kKeptFreeBlocks);
    EXPECT_LE(arena.BlockCount(), blocks + CellTileArena::kKeptFreeBlocks);

    // Memory given back is handed out again before any new block is mapped, as it was left.
    const int32_t blocksNow = arena.BlockCount();
    bool zeroed = true;
    uint8_t* again = arena.Take(&zeroed);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(arena.BlockCount(), blocksNow);
    if (!zeroed) {
        EXPECT_EQ(distinct.count(again), 1u);
    }
    arena.Give(again);
    arena.SetKeptFreeCap(0);
}

// Under the default cap the free blocks kept follow the most blocks in use at once: a painting's worth
// of tiles given back and taken again (an open in place of a painting of that size) maps no new block
// and hands out memory already written rather than zero.
TEST(CellTileArena, BlocksOnceInUseStayForTheNextTilesOfThatMany)
{
    CellTileArena& arena = CellTileArena::Get();
    constexpr int32_t kBlocks = CellTileArena::kKeptFreeBlocks + 4;
    auto takeAll = [&arena](std::vector<uint8_t*>& pieces, int32_t* fresh) {
        for (int32_t i = 0; i < kBlocks * CellTileArena::kTilesPerBlock; ++i) {
            bool zeroed = false;
            uint8_t* piece = arena.Take(&zeroed);
            ASSERT_NE(piece, nullptr);
            *fresh += zeroed ? 1 : 0;
            piece[0] = 1; // used, as a tile's first cell would be
            pieces.push_back(piece);
        }
    };
    std::vector<uint8_t*> first;
    int32_t fresh = 0;
    takeAll(first, &fresh);
    for (uint8_t* piece : first)
        arena.Give(piece);
    EXPECT_GE(arena.KeptFreeBlocks(), kBlocks);
    const int32_t blocks = arena.BlockCount();
    std::vector<uint8_t*> second;
    int32_t freshAgain = 0;
    takeAll(second, &freshAgain);
    EXPECT_EQ(arena.BlockCount(), blocks) << "the second painting's tiles needed new blocks";
    EXPECT_EQ(freshAgain, 0) << "tiles came from blocks never used before";
    for (uint8_t* piece : second)
        arena.Give(piece);
}

// The block an arena tile lies in: blocks are aligned to their size.
uintptr_t BlockOf(const uint8_t* piece)
{
    return reinterpret_cast<uintptr_t>(piece) & ~(uintptr_t { CellTileArena::kBlockBytes } - 1);
}

// Every block holds kTilesPerBlock tiles, each of them handed out before a new block is mapped: taking
// as many tiles as the blocks held have free, then whole blocks' worth and one more, maps exactly one
// block per kTilesPerBlock tiles beyond those free (a tile the free bits never offer would take more,
// bits for tiles past the block's end fewer). Every tile lies whole in its block, starts on a cache line,
// overlaps no other, and the tiles of one block start on as many different level-one cache sets (64 sets
// of 64-byte lines, 4 KiB apart) as there are tiles: rows laid end to end, 128 KiB apart, would all start
// on the same set.
TEST(CellTileArena, EachBlockHandsOutAllItsTilesWholeInsideItOnDistinctCacheSets)
{
    CellTileArena& arena = CellTileArena::Get();
    ASSERT_LE(CellTileArena::kTilesPerBlock, 64);
    const int32_t blocksBefore = arena.BlockCount();
    const int32_t freeBefore = blocksBefore * CellTileArena::kTilesPerBlock - arena.TilesInUse();
    ASSERT_GE(freeBefore, 0);
    constexpr int32_t kNewBlocks = 3;
    const int32_t count = freeBefore + kNewBlocks * CellTileArena::kTilesPerBlock + 1;
    std::vector<uint8_t*> pieces;
    for (int32_t i = 0; i < count; ++i) {
        bool zeroed = false;
        uint8_t* piece = arena.Take(&zeroed);
        ASSERT_NE(piece, nullptr) << i;
        pieces.push_back(piece);
    }
    EXPECT_EQ(arena.BlockCount(), blocksBefore + kNewBlocks + 1);

    std::map<uintptr_t, std::vector<uintptr_t>> byBlock;
    for (const uint8_t* piece : pieces) {
        const auto at = reinterpret_cast<uintptr_t>(piece);
        const uintptr_t offset = at - BlockOf(piece);
        EXPECT_EQ(at % CellTileArena::kCacheLineBytes, 0u) << offset;
        EXPECT_LE(offset + CellTileArena::kTileBytes, CellTileArena::kBlockBytes) << "a tile crosses its block's end";
        byBlock[BlockOf(piece)].push_back(at);
    }
    std::vector<uintptr_t> sorted;
    for (const uint8_t* piece : pieces)
        sorted.push_back(reinterpret_cast<uintptr_t>(piece));
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_GE(sorted[i] - sorted[i - 1], CellTileArena::kTileBytes) << "tiles overlap";

    int32_t wholeBlocks = 0;
    for (const auto& [block, starts] : byBlock) {
        EXPECT_LE(starts.size(), static_cast<size_t>(CellTileArena::kTilesPerBlock));
        if (starts.size() != static_cast<size_t>(CellTileArena::kTilesPerBlock))
            continue;
        ++wholeBlocks;
        std::set<uintptr_t> sets;
        for (uintptr_t at : starts)
            sets.insert(at / CellTileArena::kCacheLineBytes % 64);
        EXPECT_EQ(sets.size(), starts.size()) << "tiles of one block start on the same cache set";
    }
    EXPECT_GE(wholeBlocks, kNewBlocks);

    for (uint8_t* piece : pieces)
        arena.Give(piece);
    EXPECT_EQ(arena.TilesInUse(), blocksBefore * CellTileArena::kTilesPerBlock - freeBefore);
}

// Give stops the process for an address the arena never handed out as a tile: where the tile's bytes end
// (the start of the next tile were tiles laid end to end) and the block's unused end past its last tile.
TEST(CellTileArenaDeathTest, GiveRefusesAddressesThatAreNotTileStarts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CellTileArena& arena = CellTileArena::Get();
    bool zeroed = false;
    uint8_t* piece = arena.Take(&zeroed);
    ASSERT_NE(piece, nullptr);
    auto* block = reinterpret_cast<uint8_t*>(BlockOf(piece));
    const size_t end = static_cast<size_t>(CellTileArena::kTilesPerBlock) * CellTileArena::kTileStride;
    ASSERT_LT(end, CellTileArena::kBlockBytes);
    EXPECT_DEATH(arena.Give(piece + CellTileArena::kTileBytes), "tile");
    EXPECT_DEATH(arena.Give(block + end), "tile");
    arena.Give(piece);
}

} // namespace
