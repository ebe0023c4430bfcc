// Pixel block saving and its replay: a stroke through the stroke road saves each block once before it
// changes, undo gives back every cell bit for bit and redo the stroke; edge blocks are packed; the
// second layer's mix; tiles emptied by an undo are released; failures of the disk leave the painting
// and the history as they were.

#include "../tools/StrokeTestSupport.h"
#include "UndoTestSupport.h"

#include <canvas/CPaintCellMap.h>
#include <document/CUndoCanvasHost.h>
#include <foundation/ResultCode.h>
#include <host/HostChildProcess.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <imaging/CRegion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

using namespace undotest;
using namespace stroketest;

namespace {

// The stroke canvas whose undo stores go to the installed backbone host, as a real canvas's do.
class UndoCanvas : public StrokeCanvas {
public:
    using StrokeCanvas::StrokeCanvas;
    void UndoStoreRegionCells(SStrokeTarget* target, const vCRect* rect) override
    {
        StrokeCanvas::UndoStoreRegionCells(target, rect);
        CCanvas::UndoStoreRegionCells(target, rect);
    }
};

// Every byte of every cell in the rectangle from a seeded generator (thickness, sheen, flag and metal
// included), so that a restored cell is checked in all its 8 bytes.
void PaintNoise(CLayer& layer, const vCRect& rect, uint32_t seed)
{
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            PaintCell cell;
            cell.colour = next() | 0x01000000u;
            const uint32_t second = next();
            cell.thickness = static_cast<uint16_t>(second);
            cell.sheen = static_cast<uint8_t>(second >> 16);
            cell.metal = static_cast<uint8_t>(second >> 24);
            nav.WriteCellAt(x, y, &cell);
        }
    }
}

bool SameCells(const std::vector<PaintCell>& a, const std::vector<PaintCell>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PaintCell)) == 0;
}

class UndoBlocksTest : public UndoFixture {
protected:
    void SetUp() override
    {
        UndoFixture::SetUp();
        g_fThreading = 0;
        canvas.SetHosts({ .undo = &undoHost });
        ASSERT_EQ(history.OpenStore(canvas.width, canvas.height), kResultOK);
    }
    void TearDown() override
    {
        g_fThreading = 1;
        UndoFixture::TearDown();
    }

    // A wavy stroke through the whole road inside a pixel step.
    void Stroke(float y0, float x0 = 10.0f)
    {
        canvas.UndoBeginStep(CHCRUndoManager::kStepPixels);
        tool.SetSize(0.4f);
        std::vector<CStrokePoint> samples;
        for (int32_t i = 0; i < 16; ++i) {
            const float t = static_cast<float>(i);
            samples.push_back(Sample(x0 + 8 * t, y0 + 10 * std::sin(t * 0.6f), 0.7f));
        }
        ASSERT_EQ(PaintStroke(tool, canvas, &rig.target, clock, samples), 0);
        ASSERT_EQ(canvas.UndoEndStep(), kResultOK);
    }
    // Undo or redo of the step at the position, replayed onto the layer.
    int32_t Replay(bool undo, CRegion* region = nullptr)
    {
        vCStream* stream = nullptr;
        if (int32_t result = history.PositionAtStep(&stream, undo))
            return result;
        EXPECT_EQ(history.GetCurrentHead().nType, CHCRUndoManager::kStepPixels);
        CRegion local;
        CPaintCellNav nav(rig.layer.GetCellMap(), nullptr);
        return history.ReplayPixelBlocks(region ? region : &local, &nav, undo);
    }
    // The blocks that the logged undo rectangles touch on the canvas.
    // requested: how many blocks the rectangles cover together, counting overlaps.
    std::set<std::pair<int32_t, int32_t>> LoggedBlocks(size_t* requested)
    {
        *requested = 0;
        std::set<std::pair<int32_t, int32_t>> blocks;
        for (const vCRect& r : canvas.undoRects)
            for (int32_t row = std::max(r.top >> 4, 0); row < std::min((r.bottom + 15) >> 4, (canvas.height + 15) >> 4);
                 ++row)
                for (int32_t col = std::max(r.left >> 4, 0);
                     col < std::min((r.right + 15) >> 4, (canvas.width + 15) >> 4); ++col) {
                    blocks.insert({ col, row });
                    ++*requested;
                }
        return blocks;
    }

    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    UndoCanvas canvas { 300, 200 };
    StrokeLayer rig { 300, 200 };
    PaintTool tool;
    CHCRUndoManager history;
    CUndoCanvasHost undoHost { &history };
};

} // namespace

TEST_F(UndoBlocksTest, UndoGivesBackEveryCellBitForBitAndRedoTheStroke)
{
    tool.maxSize = 60.0f;
    PaintNoise(rig.layer, { 40, 30, 170, 120 }, 7);
    const std::vector<PaintCell> before = rig.Cells();
    Stroke(80);
    const std::vector<PaintCell> after = rig.Cells();
    ASSERT_FALSE(SameCells(before, after));

    // Each block the dabs touched is saved once, although the dabs overlap many times.
    size_t requested = 0;
    const std::set<std::pair<int32_t, int32_t>> blocks = LoggedBlocks(&requested);
    ASSERT_GT(requested, 2 * blocks.size());
    EXPECT_EQ(history.GetCurrentHead().nCount, blocks.size());
    EXPECT_EQ(history.GetStepPosition(), static_cast<int64_t>(blocks.size()) * CHCRUndoManager::kBlockRecordSize + 32);
    EXPECT_EQ(history.GetBlockMark(blocks.begin()->first, blocks.begin()->second), 0) << "the map is cleared";

    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CRegion region;
        ASSERT_EQ(Replay(true, &region), kResultOK);
        EXPECT_TRUE(SameCells(rig.Cells(), before));
        EXPECT_FALSE(history.CanUndo());
        EXPECT_GT(region.GetCount(), 0);
        ASSERT_EQ(Replay(false), kResultOK);
        EXPECT_TRUE(SameCells(rig.Cells(), after));
        EXPECT_FALSE(history.CanRedo());
    }
}

TEST_F(UndoBlocksTest, StrokesInSuccessionUndoOneByOne)
{
    std::vector<std::vector<PaintCell>> states { rig.Cells() };
    for (float y : { 40.0f, 70.0f, 60.0f }) {
        Stroke(y);
        states.push_back(rig.Cells());
    }
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_EQ(Replay(true), kResultOK);
        EXPECT_TRUE(SameCells(rig.Cells(), states[i - 1])) << i;
    }
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_EQ(Replay(false), kResultOK);
        EXPECT_TRUE(SameCells(rig.Cells(), states[i])) << i;
    }
}

TEST_F(UndoBlocksTest, UndoOfAStrokeOnAnEmptyAreaReleasesItsTiles)
{
    Stroke(60);
    CPaintCellMap* map = rig.layer.GetCellMap();
    int32_t tiles = 0;
    for (int32_t n = 0; n < map->TileCount(); ++n)
        tiles += map->LoadTile(n) ? 1 : 0;
    ASSERT_GT(tiles, 0);
    ASSERT_EQ(Replay(true), kResultOK);
    for (int32_t n = 0; n < map->TileCount(); ++n)
        EXPECT_EQ(map->LoadTile(n), nullptr) << n;
}

TEST_F(UndoBlocksTest, RectanglesAreCutToTheCanvasAndEdgeBlocksArePacked)
{
    // 100 x 100: the blocks of column and row 6 are 4 cells wide or high.
    StrokeLayer small(100, 100);
    PaintNoise(small.layer, { 0, 0, 100, 100 }, 3);
    ASSERT_EQ(history.OpenStore(100, 100), kResultOK);
    struct Case {
        vCRect rect;
        std::vector<std::pair<int32_t, int32_t>> blocks; // in saving order
    };
    const Case cases[] = {
        { { -20, -20, 5, 5 }, { { 0, 0 } } },
        { { 90, 95, 300, 300 }, { { 5, 5 }, { 6, 5 }, { 5, 6 }, { 6, 6 } } },
        { { 16, 0, 32, 16 }, { { 1, 0 } } },
        { { 15, 0, 17, 1 }, { { 0, 0 }, { 1, 0 } } },
        { { -40, -40, -1, -1 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom);
        history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
        history.SaveBlocksBeforeChange(&c.rect, &small.target);
        // A second request for the same area saves nothing more.
        history.SaveBlocksBeforeChange(&c.rect, &small.target);
        EXPECT_EQ(history.GetCurrentHead().nCount, c.blocks.size());
        EXPECT_EQ(
            history.GetPendingByteCount(), static_cast<int64_t>(c.blocks.size()) * CHCRUndoManager::kBlockRecordSize);
        for (const auto& [column, row] : c.blocks)
            EXPECT_EQ(history.GetBlockMark(column, row), 1);
        ASSERT_EQ(history.CommitStep(), kResultOK);
    }

    // The last step with blocks holds them in saving order.
    vCStream* stream = nullptr;
    ASSERT_EQ(history.PositionAtStep(&stream, true), kResultOK);
    ASSERT_EQ(history.GetCurrentHead().nCount, 2u);
    for (uint8_t column : { 0, 1 }) {
        uint8_t record[CHCRUndoManager::kBlockRecordSize];
        ASSERT_EQ(stream->ReadExact(record, sizeof(record)), kResultOK);
        EXPECT_EQ(record[0], column);
        EXPECT_EQ(record[4], 0);
    }
    // The corner block of column 6, row 6 holds 4 x 4 cells, packed.
    history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
    const vCRect corner { 96, 96, 100, 100 };
    history.SaveBlocksBeforeChange(&corner, &small.target);
    ASSERT_EQ(history.CommitStep(), kResultOK);
    ASSERT_EQ(history.PositionAtStep(&stream, true), kResultOK);
    uint8_t record[CHCRUndoManager::kBlockRecordSize];
    ASSERT_EQ(stream->ReadExact(record, sizeof(record)), kResultOK);
    CPaintCellNav nav(small.layer.GetCellMap(), nullptr);
    EXPECT_EQ(record[0], 6);
    EXPECT_EQ(record[4], 6);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const PaintCell* cell = nav.SeekCell(96 + x, 96 + y);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(std::memcmp(record + 8 + (y * 4 + x) * 8, cell, 8), 0) << x << "," << y;
        }
    }
}

TEST_F(UndoBlocksTest, AWideAreaSavesEveryUnsavedBlockInOrderAroundTheOnesSavedBefore)
{
    // 300 x 200 is 19 x 13 blocks: a row of the area holds more blocks than one write takes, and the
    // blocks saved before sit between them, so every record must still land whole, once, in order.
    StrokeLayer noisy(300, 200);
    PaintNoise(noisy.layer, { 0, 0, 300, 200 }, 11);
    const vCRect before[] = { { 0, 16, 16, 32 }, { 130, 20, 150, 30 }, { 290, 40, 300, 48 } };
    const vCRect area { -5, 10, 400, 60 }; // rows 0 to 3, every column
    for (const bool locked : { false, true }) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
        std::set<std::pair<int32_t, int32_t>> saved;
        for (const vCRect& r : before) {
            history.SaveBlocksBeforeChange(&r, &noisy.target);
            for (int32_t row = r.top >> 4; row < (r.bottom + 15) >> 4; ++row)
                for (int32_t column = r.left >> 4; column < std::min((r.right + 15) >> 4, 19); ++column)
                    saved.insert({ column, row });
        }
        const uint32_t first = history.GetCurrentHead().nCount;
        ASSERT_EQ(first, saved.size());
        if (locked)
            history.SaveBlocksBeforeChangeLocked(&area, &noisy.target);
        else
            history.SaveBlocksBeforeChange(&area, &noisy.target);
        std::vector<std::pair<int32_t, int32_t>> expected;
        for (int32_t row = 0; row < 4; ++row)
            for (int32_t column = 0; column < 19; ++column)
                if (!saved.count({ column, row }))
                    expected.push_back({ column, row });
        ASSERT_EQ(history.GetCurrentHead().nCount, first + expected.size());
        EXPECT_EQ(history.GetPendingByteCount(),
            static_cast<int64_t>(first + expected.size()) * CHCRUndoManager::kBlockRecordSize);
        ASSERT_EQ(history.CommitStep(), kResultOK);

        vCStream* stream = nullptr;
        ASSERT_EQ(history.PositionAtStep(&stream, true), kResultOK);
        uint8_t record[CHCRUndoManager::kBlockRecordSize];
        for (uint32_t i = 0; i < first; ++i)
            ASSERT_EQ(stream->ReadExact(record, sizeof(record)), kResultOK);
        CPaintCellNav nav(noisy.layer.GetCellMap(), nullptr);
        for (const auto& [column, row] : expected) {
            ASSERT_EQ(stream->ReadExact(record, sizeof(record)), kResultOK);
            ASSERT_EQ(record[0], column);
            ASSERT_EQ(record[4], row);
            const int32_t width = std::min(16, 300 - column * 16);
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < width; ++x)
                    ASSERT_EQ(
                        std::memcmp(record + 8 + (y * width + x) * 8, nav.SeekCell(column * 16 + x, row * 16 + y), 8),
                        0)
                        << column << "," << row << " cell " << x << "," << y;
        }
    }
}

TEST_F(UndoBlocksTest, TheSecondLayerIsMixedInByTheImagesWeight)
{
    // w = 255 - (255 - high byte) x (255 - low byte) / 255; 0 keeps the layer's cell.
    StrokeLayer first(16, 16), second(16, 16);
    const PaintCell mine { 0xFF102030u, 100, 0x40, 10 };
    const PaintCell other { 0xFFA0B0C0u, 900, 0xC1, 200 };
    CImage16 weights(16, 1);
    const uint16_t values[] = { 0, 0xFF00, 0x00FF, 0x8000, 0x4040, 0x0101, 0xFFFF };
    {
        CPaintCellNav a(first.layer.GetCellMap(), nullptr), b(second.layer.GetCellMap(), nullptr);
        CImNav16 image(&weights);
        for (int32_t x = 0; x < 7; ++x) {
            a.WriteCellAt(x, 0, &mine);
            b.WriteCellAt(x, 0, &other);
            image.PixelRow(0)[x] = values[x];
        }
    }
    ASSERT_EQ(history.OpenStore(16, 16), kResultOK);
    history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
    const SUndoSaveSource source { first.cells, second.cells, &weights };
    ASSERT_EQ(history.SaveBlock(0, 0, source), kResultOK);
    ASSERT_EQ(history.CommitStep(), kResultOK);
    vCStream* stream = nullptr;
    ASSERT_EQ(history.PositionAtStep(&stream, true), kResultOK);
    uint8_t record[CHCRUndoManager::kBlockRecordSize];
    ASSERT_EQ(stream->ReadExact(record, sizeof(record)), kResultOK);
    for (int32_t x = 0; x < 7; ++x) {
        const uint32_t v = values[x];
        PaintCell expected = mine;
        PaintCellLerp255(&expected, &other, 255 - (255 - (v >> 8)) * (255 - (v & 255)) / 255);
        if (v == 0)
            expected = mine;
        EXPECT_EQ(std::memcmp(record + 8 + x * 8, &expected, 8), 0) << std::hex << v;
    }
}

TEST_F(UndoBlocksTest, APendingFileThatCannotGrowDropsTheStrokesStep)
{
    Stroke(50);
    const int64_t position = history.GetStepPosition();
    // In a child whose files may not grow past 6 blocks: the next stroke's step fails whole, and the
    // history still ends after the first stroke.
    const host::ChildOutcome outcome = host::RunInChildProcess(
        [&] {
            history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
            const vCRect wide { 0, 0, 300, 200 };
            history.SaveBlocksBeforeChangeLocked(&wide, &rig.target);
            EXPECT_NE(history.CommitStep(), kResultOK);
            EXPECT_EQ(history.GetStepPosition(), position);
            EXPECT_FALSE(history.CanRedo());
            EXPECT_EQ(history.GetBlockMark(0, 0), 0);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        6 * CHCRUndoManager::kBlockRecordSize);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
}

// A step's first bytes are kept in memory and the rest go to the pending file: wherever that split
// falls (nowhere, inside a record, at a record's end, past the step), the step file receives the same
// records in the same order and an undo gives back every cell.
TEST_F(UndoBlocksTest, AStepsRecordsAreTheSameWhereverItsMemoryPartEnds)
{
    constexpr int64_t kRecord = CHCRUndoManager::kBlockRecordSize;
    const int64_t limits[]
        = { CHCRUndoManager::kPendingMemoryBytes, 0, 1, 3 * kRecord + 100, 5 * kRecord, 9 * kRecord - 1 };
    std::string firstRecords;
    for (const int64_t limit : limits) {
        SCOPED_TRACE(limit);
        PaintNoise(rig.layer, { 0, 0, 300, 200 }, 21);
        const std::vector<PaintCell> before = rig.Cells();
        history.SetPendingMemoryBytes(limit);
        history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
        // Saves from both forms, so that the records come in several writes.
        const vCRect first { 5, 5, 70, 40 };
        const vCRect second { 40, 30, 200, 120 };
        history.SaveBlocksBeforeChange(&first, &rig.target);
        history.SaveBlocksBeforeChangeLocked(&second, &rig.target);
        history.SetPendingMemoryBytes(CHCRUndoManager::kPendingMemoryBytes);
        PaintNoise(rig.layer, first, 22);
        PaintNoise(rig.layer, second, 23);
        ASSERT_EQ(history.CommitStep(), kResultOK);
        const uint32_t count = history.GetCurrentHead().nCount;
        ASSERT_GT(count, 9u);
        // Each round's step is written where the last one's undo left the history: at the file's start.
        const std::string records = ReadWholeFile(Utf8(history.GetStepFileName(0)));
        ASSERT_EQ(records.size(), 32 + static_cast<size_t>(count) * kRecord);
        if (firstRecords.empty())
            firstRecords = records;
        EXPECT_TRUE(records == firstRecords) << "the step's records differ from the all-in-memory step's";
        ASSERT_EQ(Replay(true), kResultOK);
        EXPECT_TRUE(SameCells(rig.Cells(), before));
    }
}

TEST_F(UndoBlocksTest, AReplayThatCannotWriteBackLeavesThePaintingAndTheStepAsTheyWere)
{
    PaintNoise(rig.layer, { 0, 0, 300, 200 }, 11);
    history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
    const vCRect area { 20, 20, 280, 180 };
    history.SaveBlocksBeforeChange(&area, &rig.target);
    PaintNoise(rig.layer, area, 12);
    ASSERT_EQ(history.CommitStep(), kResultOK);
    const std::vector<PaintCell> after = rig.Cells();
    const uint32_t blocks = history.GetCurrentHead().nCount;
    ASSERT_GT(blocks, CHCRUndoManager::kReplayRecords + 8);
    const std::string file = Utf8(history.GetStepFileName(0));
    const std::string stepBytes = ReadWholeFile(file);
    // The limit falls inside a record of the second piece the replay writes back: the first piece is
    // exchanged, the second fails, and both are taken back.
    const int64_t limit = 16 + (CHCRUndoManager::kReplayRecords + 4) * CHCRUndoManager::kBlockRecordSize + 100;
    const host::ChildOutcome outcome = host::RunInChildProcess(
        [&] {
            EXPECT_NE(Replay(true), kResultOK);
            EXPECT_TRUE(SameCells(rig.Cells(), after));
            EXPECT_EQ(ReadWholeFile(file), stepBytes);
            EXPECT_TRUE(history.CanUndo());
            EXPECT_FALSE(history.CanRedo());
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        limit);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST_F(UndoBlocksTest, AStrokeThatChangesNoBlockLeavesNoStepAndNoNotice)
{
    Stroke(-200);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.GetStepFileCount(), 0);
    EXPECT_EQ(Notices(), 0);
    Stroke(60);
    EXPECT_TRUE(history.CanUndo());
    EXPECT_EQ(Notices(), 1);
}

TEST_F(UndoBlocksTest, AStepBegunAgainBeforeItsCommitKeepsOnlyTheSecondBeginning)
{
    // The canvas always commits before it begins again; when that is skipped the first beginning is
    // forgotten whole and the history stays readable.
    PaintNoise(rig.layer, { 0, 0, 300, 200 }, 5);
    history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
    const vCRect first { 0, 0, 64, 64 };
    history.SaveBlocksBeforeChange(&first, &rig.target);
    PaintNoise(rig.layer, first, 6);
    const std::vector<PaintCell> before = rig.Cells();
    history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
    EXPECT_EQ(history.GetBlockMark(0, 0), 0);
    const vCRect second { 32, 32, 100, 80 };
    history.SaveBlocksBeforeChange(&second, &rig.target);
    PaintNoise(rig.layer, second, 7);
    ASSERT_EQ(history.CommitStep(), kResultOK);
    EXPECT_EQ(history.GetCurrentHead().nCount, 5u * 3u);
    ASSERT_EQ(Replay(true), kResultOK);
    EXPECT_TRUE(SameCells(rig.Cells(), before));
    EXPECT_FALSE(history.CanUndo());
}
