// The tile arena: pieces handed out once at a time, memory reused without the system, fully free blocks
// kept up to the limit and returned beyond it. (Map tiles made on reused memory: CellTileReuseTest.)

#include <canvas/CellTileArena.h>

#include <gtest/gtest.h>

#include <cstring>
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

} // namespace
