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
}

} // namespace
