#pragma once

#include <imaging/CImage16.h>

// The coverage of the stroke in progress over one tile of a paint-cell map: 128 x 128 unsigned 16-bit
// values, 0 = not covered, 65535 = full. Taken zeroed by CPaintCellMap::GetTransitTile on first use and
// folded into the cells by the stroke-end commit.
// Tiles a stroke has finished with are kept (up to kKeptTiles, zeroed) for the next strokes: a fill of a
// whole painting takes hundreds at once, and a new tile costs an allocation and a pass of zeroing over
// memory long out of the caches, where the commit zeroes a tile it has just read.
// Threads: as CImageBase; the tools' band jobs write disjoint values of one tile at once. Take and Give
// from any thread, under the kept tiles' own mutex. Owned by its paint-cell map while in use.
class CTransitTile : public CImage16 {
public:
    static constexpr int32_t kSide = 128;
    static constexpr int32_t kKeptTiles = 256;

    // A zeroed 128 x 128 tile; IsValid tells whether the values were allocated.
    CTransitTile();
    ~CTransitTile() override;
    // The first value (null without a buffer); rows are kSide values apart.
    uint16_t* Values() { return reinterpret_cast<uint16_t*>(m_pPixels); }

    // A zeroed tile with its values: a kept one, else a new one; null when memory runs out.
    static CTransitTile* Take();
    // Takes back a tile from Take (null is ignored): kept for a later Take, zeroed first unless zeroed
    // says its values are all 0 already, or deleted when kKeptTiles are kept.
    static void Give(CTransitTile* tile, bool zeroed);
    // How many tiles are kept (for tests).
    static int32_t KeptCount();
};
