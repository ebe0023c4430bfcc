#pragma once

#include <canvas/CPaintCellMap.h>
#include <canvas/CTransitTile.h>

#include <algorithm>
#include <cstdint>

// Row pointers over whole tiles of a CPaintCellMap: the stretch of map row y from column x to the end
// of its tile (or to end, whichever comes first), as a pointer to its first cell or transit value,
// null where the tile is missing. A loop over a row takes one stretch per tile instead of one lookup
// per cell. x and y must lie on the map (0 <= x < end <= width, 0 <= y < height).
// The caller keeps a CPaintCellNav over the map alive meanwhile, so a paged-out map is paged in.
// Threads: as CPaintCellMap::LoadTile and GetTile; two threads must not write the same cell at once.
namespace celltilerows {

// The cells left in x's tile before end.
inline int32_t StretchLength(int32_t x, int32_t end)
{
    return std::min(end - x, CPaintCellMap::kTileSize - (x & (CPaintCellMap::kTileSize - 1)));
}

inline int32_t TileIndex(const CPaintCellMap* map, int32_t x, int32_t y)
{
    return (y >> CPaintCellMap::kTileShift) * map->TilesAcross() + (x >> CPaintCellMap::kTileShift);
}

inline int32_t CellOffset(int32_t x, int32_t y)
{
    constexpr int32_t kMask = CPaintCellMap::kTileSize - 1;
    return ((y & kMask) << CPaintCellMap::kTileShift) + (x & kMask);
}

// The first cell of the stretch at (x, y): the tile made first when create is set (null when missing
// and not made).
inline PaintCell* CellsAt(CPaintCellMap* map, int32_t x, int32_t y, bool create)
{
    const int32_t n = TileIndex(map, x, y);
    CPaintCellMap::CPaintCellTile* tile = create ? map->GetTile(n, 0) : map->LoadTile(n);
    PaintCell* cells = tile ? tile->Cells() : nullptr;
    return cells ? cells + CellOffset(x, y) : nullptr;
}

// The first transit value of the stretch at (x, y): the transit tile made first when create is set.
inline uint16_t* TransitAt(CPaintCellMap* map, int32_t x, int32_t y, bool create)
{
    const int32_t n = TileIndex(map, x, y);
    CTransitTile* tile = create ? map->GetTransitTile(n, 0) : map->LoadTransitTile(n);
    uint16_t* values = tile ? tile->Values() : nullptr;
    return values ? values + CellOffset(x, y) : nullptr;
}

} // namespace celltilerows
