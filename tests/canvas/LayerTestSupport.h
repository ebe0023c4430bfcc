#pragma once

// Small helpers shared by the layer tests: a message target that records what layers send, a
// private home for page files, and cell painting and reading.

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>

#include <foundation/vCCmdTarget.h>
#include <host/HostFolders.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace layertest {

// Records every message it receives; answers 0.
class MessageLog : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override
    {
        ids.push_back(id);
        return 0;
    }
    int32_t Count(uint32_t id) const
    {
        int32_t n = 0;
        for (uint32_t seen : ids)
            n += seen == id ? 1 : 0;
        return n;
    }
    std::vector<uint32_t> ids;
};

// Page files in a private home; the UI target records what layers send.
class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetHomeOverride(m_home.Path());
        SetUITarget(&m_ui);
    }
    void TearDown() override
    {
        SetUITarget(nullptr);
        host::SetHomeOverride("");
    }

    TempDir m_home;
    MessageLog m_ui;
};

inline void PaintCellAt(CLayer& layer, int32_t x, int32_t y, const PaintCell& cell)
{
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    nav.WriteCellAt(x, y, &cell);
}

inline std::vector<PaintCell> AllCells(CLayer& layer)
{
    CPaintCellMap& map = *layer.GetCellMap();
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

} // namespace layertest
