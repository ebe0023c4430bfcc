#pragma once

#include <imaging/CImage16.h>

// The coverage of the stroke in progress over one tile of a paint-cell map: 128 x 128 unsigned 16-bit
// values, 0 = not covered, 65535 = full. Made zeroed by CPaintCellMap::GetTransitTile on first use and
// folded into the cells by the stroke-end commit.
// Threads: as CImageBase; the tools' band jobs write disjoint values of one tile at once. Owned by its
// paint-cell map.
class CTransitTile : public CImage16 {
public:
    static constexpr int32_t kSide = 128;

    // A zeroed 128 x 128 tile; IsValid tells whether the values were allocated.
    CTransitTile();
    ~CTransitTile() override;
    // The first value (null without a buffer); rows are kSide values apart.
    uint16_t* Values() { return reinterpret_cast<uint16_t*>(m_pPixels); }
};
