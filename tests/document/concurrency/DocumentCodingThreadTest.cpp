// Saving and opening with the cell planes coded in bands on the application's workers: the bytes
// written and the cells read are the same on one thread and on several, and a damaged document is
// still refused whole.

#include "../DocumentTestSupport.h"

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace doctest;

namespace {

constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 420;

class DocumentCodingThreadTest : public DocumentFixture {
protected:
    // A painting of several rows of tiles: the first layer painted all over, a second one in part
    // (tiles without paint, transparent cells that keep their colours) and a third run-length friendly.
    void MakePainting(TestHost& host)
    {
        NewPainting(host, kWidth, kHeight);
        CLayerManager* stack = host.canvas.GetLayerManager();
        PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[0]), vCRect { 0, 0, kWidth, kHeight }, 11);
        for (int32_t i = 0; i < 2; ++i) {
            auto* layer = new CLayer;
            ASSERT_EQ(layer->SetSize(kWidth, kHeight), 0);
            CPaintCellNav nav(layer->GetCellMap(), nullptr);
            for (int32_t y = 0; y < kHeight; ++y) {
                for (int32_t x = 0; x < kWidth; ++x) {
                    if (i == 0 && (x / 128 + y / 128) % 2 == 1)
                        continue;
                    const bool transparent = (x + 5 * y) % 9 < 3;
                    const uint32_t colour = i == 0 ? static_cast<uint32_t>(x * 2654435761u ^ y) & 0xFFFFFFu
                                                   : static_cast<uint32_t>(x / 16) * 0x010203u;
                    PaintCell cell { (transparent ? 0u : 0xC0000000u) | colour,
                        static_cast<uint16_t>(transparent ? 0 : y), static_cast<uint8_t>(x), 0 };
                    nav.WriteCellAt(x, y, &cell);
                }
            }
            ASSERT_EQ(kResultOK, stack->GetLayers().Add(layer));
        }
        stack->Normalise();
    }

    std::vector<std::vector<uint64_t>> LayerCells(TestHost& host)
    {
        std::vector<std::vector<uint64_t>> cells;
        for (CLayerBase* layer : host.canvas.GetLayerManager()->GetLayers())
            cells.push_back(CellWords(layer));
        return cells;
    }
};

TEST_F(DocumentCodingThreadTest, OneAndSeveralWorkersWriteTheSameBytesAndReadTheSameCells)
{
    TestHost source;
    MakePainting(source);
    CProjectInfo current;
    current.sName = vCString(u"Bands");
    const std::string onePath = m_dir.Path() + "/one.ptg";
    const std::string severalPath = m_dir.Path() + "/several.ptg";
    {
        WorkerPoolScope workers(8, 1);
        ASSERT_EQ(Save(source, current, onePath), 0);
    }
    {
        WorkerPoolScope workers(8, 6);
        ASSERT_EQ(Save(source, current, severalPath), 0);
    }
    const std::vector<uint8_t> bytes = FileBytes(onePath);
    EXPECT_EQ(FileBytes(severalPath), bytes);

    std::vector<std::vector<uint64_t>> cellsRead[2];
    for (int32_t run = 0; run < 2; ++run) {
        WorkerPoolScope workers(8, run == 0 ? 1 : 6);
        TestHost opened;
        CProjectInfo openedInfo;
        ASSERT_EQ(Open(opened, openedInfo, severalPath), 0) << run;
        cellsRead[run] = LayerCells(opened);
    }
    EXPECT_EQ(cellsRead[1], cellsRead[0]);
    ASSERT_EQ(cellsRead[0].size(), 3u);
    // The fully painted layer holds no transparent colours, so it reads back exactly as painted.
    EXPECT_EQ(cellsRead[0][0], LayerCells(source)[0]);
}

TEST_F(DocumentCodingThreadTest, ADamagedPlaneIsRefusedOnSeveralWorkers)
{
    TestHost source;
    MakePainting(source);
    CProjectInfo current;
    const std::string path = m_dir.Path() + "/whole.ptg";
    {
        WorkerPoolScope workers(8, 1);
        ASSERT_EQ(Save(source, current, path), 0);
    }
    const std::vector<uint8_t> bytes = FileBytes(path);
    WorkerPoolScope workers(8, 6);
    TestHost opened;
    NewPainting(opened, 64, 48);
    const std::vector<std::vector<uint64_t>> before = LayerCells(opened);
    // Cut inside the last layer's planes.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - static_cast<ptrdiff_t>(bytes.size() / 7));
    const std::string cutPath = m_dir.Path() + "/cut.ptg";
    ASSERT_TRUE(WriteWholeFile(cutPath, std::string(cut.begin(), cut.end())));
    CProjectInfo info;
    EXPECT_EQ(Open(opened, info, cutPath), 16);
    EXPECT_EQ(opened.canvas.GetWidth(), 64);
    EXPECT_EQ(LayerCells(opened), before);
}

} // namespace
