// Blocks saved from stroke worker threads: bands of rows on the thread pool save the blocks they are
// about to paint and then paint them, with neighbouring bands sharing blocks; threads that ask for
// the same blocks at once. Each block is saved once, before any band changes it, and undo gives back
// the cells bit for bit whatever the number of workers.

#include "../UndoTestSupport.h"

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <imaging/CRegion.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace undotest;

namespace {

constexpr int32_t kSide = 160;

struct Band {
    CHCRUndoManager* history;
    CLayer* layer;
    SStrokeTarget* target;
    int32_t firstRow;
    int32_t rows;
    uint32_t colour;
};

// A band job: save the band's blocks (rows first .. first + rows, the whole width), then paint every
// cell of the band with its own navigator.
void PaintBand(void* context, uintptr_t)
{
    Band& band = *static_cast<Band*>(context);
    const vCRect rect { 0, band.firstRow, kSide, band.firstRow + band.rows };
    band.history->SaveBlocksBeforeChangeLocked(&rect, band.target);
    CPaintCellNav nav(band.layer->GetCellMap(), &rect);
    const PaintCell cell { band.colour, 77, 0x11, 5 };
    nav.FillRect(&cell);
}

std::vector<PaintCell> CellsOf(CLayer& layer)
{
    std::vector<PaintCell> out;
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    for (int32_t y = 0; y < kSide; ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < kSide; ++x) {
            const PaintCell* cell = nav.NextCell(1);
            out.push_back(cell ? *cell : PaintCell {});
        }
    }
    return out;
}

void PaintPattern(CLayer& layer)
{
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    for (int32_t y = 0; y < kSide; y += 3) {
        for (int32_t x = (y * 7) % 5; x < kSide; x += 2) {
            const PaintCell cell { 0x01000000u | static_cast<uint32_t>(x * 977 + y * 131), static_cast<uint16_t>(x + y),
                static_cast<uint8_t>(y), static_cast<uint8_t>(x) };
            nav.WriteCellAt(x, y, &cell);
        }
    }
}

class UndoBlocksThreadTest : public UndoFixture {
protected:
    void SetUp() override
    {
        UndoFixture::SetUp();
        m_threading = g_fThreading;
        m_workers = g_nWorkerCount;
        EXPECT_EQ(kResultOK, layer.SetSize(kSide, kSide));
        cells = std::make_unique<CPaintCellNav>(layer.GetCellMap(), nullptr);
        target.layer = &layer;
        target.cells = cells.get();
    }
    void TearDown() override
    {
        cells.reset();
        CThreadPool::SetAppPool(nullptr);
        g_fThreading = m_threading;
        g_nWorkerCount = m_workers;
        UndoFixture::TearDown();
    }

    // The distinct blocks of the committed step at the position (read back from the step file).
    std::set<std::pair<uint32_t, uint32_t>> StepBlocks(uint32_t* count)
    {
        vCStream* stream = nullptr;
        EXPECT_EQ(history.PositionAtStep(&stream, true), kResultOK);
        *count = history.GetCurrentHead().nCount;
        std::set<std::pair<uint32_t, uint32_t>> blocks;
        for (uint32_t i = 0; stream && i < *count; ++i) {
            uint8_t record[CHCRUndoManager::kBlockRecordSize];
            EXPECT_EQ(stream->ReadExact(record, sizeof(record)), kResultOK);
            blocks.insert({ record[0] | (record[1] << 8), record[4] | (record[5] << 8) });
        }
        // Back past the step, as it was.
        EXPECT_EQ(history.PositionAtStep(&stream, false), kResultOK);
        return blocks;
    }

    CLayer layer;
    std::unique_ptr<CPaintCellNav> cells;
    SStrokeTarget target;
    CHCRUndoManager history;

private:
    int32_t m_threading { 1 };
    int32_t m_workers { 1 };
};

} // namespace

TEST_F(UndoBlocksThreadTest, BandsThatShareBlocksSaveEachOnceBeforeTheyPaint)
{
    PaintPattern(layer);
    const std::vector<PaintCell> before = CellsOf(layer);
    CThreadPool pool(16);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    ASSERT_EQ(history.OpenStore(kSide, kSide), kResultOK);
    for (int32_t workers : { 2, 3, 8 }) {
        SCOPED_TRACE(workers);
        g_nWorkerCount = workers;
        history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
        // Bands of 7 rows: most blocks are shared by two or three bands.
        std::vector<Band> bands;
        for (int32_t first = 0; first < kSide; first += 7)
            bands.push_back({ &history, &layer, &target, first, std::min(7, kSide - first),
                0xFF000000u | static_cast<uint32_t>(first * 1000 + workers) });
        {
            CJobCounter counter;
            for (Band& band : bands)
                ASSERT_EQ(counter.RunHandler(&PaintBand, &band, 0), kResultOK);
            counter.WaitAll();
        }
        ASSERT_EQ(history.CommitStep(), kResultOK);
        const std::vector<PaintCell> after = CellsOf(layer);

        uint32_t count = 0;
        const auto blocks = StepBlocks(&count);
        EXPECT_EQ(count, static_cast<uint32_t>((kSide / 16) * (kSide / 16)));
        EXPECT_EQ(blocks.size(), count);

        vCStream* stream = nullptr;
        ASSERT_EQ(history.PositionAtStep(&stream, true), kResultOK);
        CRegion region;
        {
            CPaintCellNav nav(layer.GetCellMap(), nullptr);
            ASSERT_EQ(history.ReplayPixelBlocks(&region, &nav, true), kResultOK);
        }
        EXPECT_EQ(std::memcmp(CellsOf(layer).data(), before.data(), before.size() * sizeof(PaintCell)), 0);
        // Redo, then go back again so that the next round starts from the same cells.
        ASSERT_EQ(history.PositionAtStep(&stream, false), kResultOK);
        {
            CPaintCellNav nav(layer.GetCellMap(), nullptr);
            ASSERT_EQ(history.ReplayPixelBlocks(&region, &nav, false), kResultOK);
        }
        EXPECT_EQ(std::memcmp(CellsOf(layer).data(), after.data(), after.size() * sizeof(PaintCell)), 0);
        ASSERT_EQ(history.PositionAtStep(&stream, true), kResultOK);
        {
            CPaintCellNav nav(layer.GetCellMap(), nullptr);
            ASSERT_EQ(history.ReplayPixelBlocks(&region, &nav, true), kResultOK);
        }
    }
}

TEST_F(UndoBlocksThreadTest, ThreadsAskingForTheSameBlocksAtOnceGetOneRecordEach)
{
    PaintPattern(layer);
    ASSERT_EQ(history.OpenStore(kSide, kSide), kResultOK);
    history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
    std::atomic<int32_t> ready { 0 };
    std::vector<std::thread> threads;
    constexpr int32_t kThreads = 6;
    for (int32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) { }
            // Each thread walks an overlapping rectangle that all of them share in part.
            const vCRect rect { t * 8, 0, kSide - t * 8, kSide };
            history.SaveBlocksBeforeChangeLocked(&rect, &target);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(history.CommitStep(), kResultOK);
    uint32_t count = 0;
    const auto blocks = StepBlocks(&count);
    EXPECT_EQ(count, static_cast<uint32_t>((kSide / 16) * (kSide / 16)));
    EXPECT_EQ(blocks.size(), count);
}
