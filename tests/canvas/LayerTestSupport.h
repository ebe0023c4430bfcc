#pragma once

// Small helpers shared by the layer tests: a message target that records what layers send, a
// private home for page files, and cell painting and reading.

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>

#include <foundation/vCCmdTarget.h>
#include <host/HostFolders.h>
#include <tests/support/PrivateHomeFixture.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace layertest {

using homefixture::MessageLog;

// Page files in a private home; the UI target records what layers send.
class LayerFixture : public homefixture::PrivateHomeFixture { };

inline void PaintCellAt(CLayer& layer, int32_t x, int32_t y, const PaintCell& cell)
{
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    nav.WriteCellAt(x, y, &cell);
}

// Every cell of the map, row after row (empty cells as zero cells).
inline std::vector<PaintCell> AllCells(CPaintCellMap& map)
{
    std::vector<PaintCell> cells;
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            PaintCell* cell = nav.NextCell(1);
            cells.push_back(cell ? *cell : PaintCell {});
        }
    }
    return cells;
}

inline std::vector<PaintCell> AllCells(CLayer& layer)
{
    return AllCells(*layer.GetCellMap());
}

} // namespace layertest
