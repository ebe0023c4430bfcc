// Undo and redo that fail: the failure is returned, a step that failed before it changed anything
// stays the one to undo or redo (painting and position as they were), one that failed part way moves
// the position past it, and in every case the history goes on working once the cause is gone.

#include "UndoStepsSupport.h"

#include <canvas/LayerGeometry.h>
#include <foundation/ResultCode.h>
#include <host/HostChildProcess.h>
#include <resources/ResourceIds.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using undosteps::Cell;
using undosteps::Describe;
using undosteps::Painting;
using undosteps::TwoPaintedLayers;

constexpr int32_t kW = 150;
constexpr int32_t kH = 70;

std::string StepFile(CHCRUndoManager& history)
{
    return history.GetStepFileName(history.GetStepFileIndex()).ToUTF8();
}

// The head of the step that starts at offset of the step file, rewritten with b (a in the trailer is
// left alone: the positioning checks type and count only).
void SetHeadB(CHCRUndoManager& history, int64_t offset, int32_t b)
{
    std::string bytes = ReadWholeFile(StepFile(history));
    ASSERT_GE(static_cast<int64_t>(bytes.size()), offset + 16);
    std::memcpy(&bytes[static_cast<size_t>(offset) + 8], &b, sizeof b);
    ASSERT_TRUE(WriteWholeFile(StepFile(history), bytes));
}

// The start of the newest step (the one an undo takes), read from its trailer.
int64_t NewestStepStart(CHCRUndoManager& history)
{
    const std::string bytes = ReadWholeFile(StepFile(history));
    const int64_t end = history.GetStepPosition();
    const CUndoStepHeader trailer
        = CHCRUndoManager::DecodeHeader(reinterpret_cast<const uint8_t*>(bytes.data() + end - 16));
    return end - 32 - static_cast<int64_t>(CHCRUndoManager::UnitSize(trailer.nType)) * trailer.nCount;
}

struct Change {
    const char* name;
    std::function<void(Painting&)> make;
};

const std::vector<Change>& ChangesWithData()
{
    static const std::vector<Change> changes {
        { "stroke",
            [](Painting& p) {
                p.Stroke({ 10, 3, 130, 66 }, Cell(0x7F0000FF, 5, 4, 1));
            } },
        { "move layer",
            [](Painting& p) {
                LayerPairRecord record { 1, 0, 0 };
                p.Stack()->MoveLayer(&record, true);
            } },
        { "duplicate layer",
            [](Painting& p) {
                LayerPairRecord record { 0, 0, 2 };
                EXPECT_EQ(p.Stack()->DuplicateLayer(&record, true), kResultOK);
            } },
        { "opacity", [](Painting& p) { p.SetValue(ResourceIds::kMsgLayerOpacity, 1, 0.25f); } },
        { "add group", [](Painting& p) { p.Command(ResourceIds::kMsgLayerAdd, 1); } },
        { "transform layer",
            [](Painting& p) {
                LayerTransformRecord transform;
                transform.fOffsetX = 7.0f;
                transform.fRotation = 0.25f;
                ASSERT_EQ(p.m_history.RecordLayerTransform(0, &transform, nullptr), kResultOK);
                const vCPoint size { kW, kH };
                ASSERT_EQ(p.PaintLayer(0)->TransformCells(transform, size), kResultOK);
            } },
        { "grow canvas",
            [](Painting& p) {
                LayerResizeRecord request;
                request.newWidth = kW + 40;
                request.newHeight = kH + 10;
                EXPECT_EQ(p.m_canvas.ResizePainting(&request, 1), kResultOK);
            } },
        { "paper strength",
            [](Painting& p) {
                const float strength = 0.375f;
                EXPECT_EQ(p.Stack()->OnMessage(
                              ResourceIds::kMsgPaperStrength, 0, reinterpret_cast<PXMsgWord>(&strength), 0, 1),
                    kResultOK);
            } },
    };
    return changes;
}

// A redo whose step data is cut off after its head fails before it changes anything: the painting
// and the position stay, the redo is still there, and with the data back it redoes the change.
TEST(UndoReplayFailure, ARedoThatCannotReadItsStepChangesNothingAndCanBeTriedAgain)
{
    for (const Change& c : ChangesWithData()) {
        SCOPED_TRACE(c.name);
        Painting p(kW, kH);
        TwoPaintedLayers(p);
        const std::string before = Describe(p.m_canvas);
        c.make(p);
        const std::string after = Describe(p.m_canvas);
        ASSERT_EQ(p.m_history.UndoRedo(true), kResultOK);
        ASSERT_TRUE(Describe(p.m_canvas) == before);

        const int64_t position = p.m_history.GetStepPosition();
        const std::string file = StepFile(p.m_history);
        const std::string bytes = ReadWholeFile(file);
        ASSERT_TRUE(WriteWholeFile(file, bytes.substr(0, static_cast<size_t>(position) + 16)));
        const int32_t notices = p.m_ui.Count(ResourceIds::kMsgHistoryChanged);

        EXPECT_NE(p.m_history.UndoRedo(false), kResultOK);
        EXPECT_TRUE(Describe(p.m_canvas) == before);
        EXPECT_EQ(p.m_history.GetStepPosition(), position);
        EXPECT_TRUE(p.m_history.CanRedo());
        EXPECT_EQ(p.m_ui.Count(ResourceIds::kMsgHistoryChanged), notices);

        ASSERT_TRUE(WriteWholeFile(file, bytes));
        EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
        EXPECT_TRUE(Describe(p.m_canvas) == after);
        EXPECT_FALSE(p.m_history.CanRedo());
        EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
        EXPECT_TRUE(Describe(p.m_canvas) == before);
    }
}

// An undo whose step names a layer type the stack cannot make fails before it changes anything: the
// change stays, and stays the one to undo; with the head mended the undo goes through.
TEST(UndoReplayFailure, AnUndoThatCannotMakeItsLayerLeavesTheChangeToUndo)
{
    const Change changes[] = {
        { "delete layer", [](Painting& p) { p.Command(ResourceIds::kMsgLayerDelete, 0); } },
        { "merge down",
            [](Painting& p) {
                LayerPairRecord record { 1, 0, 0 };
                EXPECT_EQ(p.Stack()->MergeLayerDown(&record, true), kResultOK);
            } },
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        Painting p(kW, kH);
        TwoPaintedLayers(p);
        const std::string before = Describe(p.m_canvas);
        c.make(p);
        const std::string after = Describe(p.m_canvas);
        const int64_t position = p.m_history.GetStepPosition();
        const std::string bytes = ReadWholeFile(StepFile(p.m_history));
        SetHeadB(p.m_history, NewestStepStart(p.m_history), 77);

        EXPECT_EQ(p.m_history.UndoRedo(true), kResultOutOfMemory);
        EXPECT_TRUE(Describe(p.m_canvas) == after);
        EXPECT_EQ(p.m_history.GetStepPosition(), position);
        EXPECT_FALSE(p.m_history.CanRedo());

        ASSERT_TRUE(WriteWholeFile(StepFile(p.m_history), bytes));
        EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
        EXPECT_TRUE(Describe(p.m_canvas) == before);
    }
}

// A removed layer whose record is damaged comes back part way: the undo reports it and counts as
// done (the layer is back, without its paint), and the redo takes the layer away again.
TEST(UndoReplayFailure, AnUndoThatFailsPartWayIsReportedAndItsRedoTakesItBack)
{
    Painting p(kW, kH);
    TwoPaintedLayers(p);
    p.Command(ResourceIds::kMsgLayerDelete, 0);
    const std::string after = Describe(p.m_canvas);
    const int64_t start = NewestStepStart(p.m_history);
    std::string bytes = ReadWholeFile(StepFile(p.m_history));
    bytes[static_cast<size_t>(start) + 16] = 0; // the framing word of the layer's record
    ASSERT_TRUE(WriteWholeFile(StepFile(p.m_history), bytes));

    EXPECT_EQ(p.m_history.UndoRedo(true), kResultEndOfData);
    EXPECT_EQ(p.Stack()->GetCount(), 2);
    EXPECT_EQ(p.m_history.GetStepPosition(), start);
    EXPECT_TRUE(p.m_history.CanRedo());
    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
    EXPECT_TRUE(Describe(p.m_canvas) == after);
}

// A companion redone whose own step then fails stays redone: the position rests between the two, and
// the step after it is redone alone once it can be read.
TEST(UndoReplayFailure, AChainedRedoThatFailsLeavesTheCompanionRedone)
{
    Painting p(kW, kH);
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    const std::string before = Describe(p.m_canvas);
    p.Command(ResourceIds::kMsgLayerInsert, 0);
    const int64_t companionEnd = p.m_history.GetStepPosition();
    const int32_t layers = p.Stack()->GetCount();
    p.Stroke({ 3, 3, 50, 50 }, Cell(0xFF123456, 77));
    const std::string after = Describe(p.m_canvas);
    ASSERT_EQ(p.m_history.UndoRedo(true), kResultOK);
    ASSERT_TRUE(Describe(p.m_canvas) == before);

    const std::string file = StepFile(p.m_history);
    const std::string bytes = ReadWholeFile(file);
    ASSERT_TRUE(WriteWholeFile(file, bytes.substr(0, static_cast<size_t>(companionEnd) + 16)));
    EXPECT_NE(p.m_history.UndoRedo(false), kResultOK);
    EXPECT_EQ(p.Stack()->GetCount(), layers);
    EXPECT_EQ(p.m_history.GetStepPosition(), companionEnd);

    ASSERT_TRUE(WriteWholeFile(file, bytes));
    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
    EXPECT_TRUE(Describe(p.m_canvas) == after);
    EXPECT_FALSE(p.m_history.CanRedo());
}

// A step file that no longer holds a whole step where the history looks cannot be trusted from there
// on: the history ends at that point, and the undo or redo says so instead of doing nothing quietly.
TEST(UndoReplayFailure, AStepFileThatHoldsNoWholeStepThereIsReported)
{
    struct Case {
        bool undo;
        // Where the count word that is damaged lies, from the step position.
        int64_t count;
    };
    const Case cases[] = { { true, -4 }, { false, 12 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.undo);
        Painting p(kW, kH);
        TwoPaintedLayers(p);
        if (!c.undo) {
            ASSERT_EQ(p.m_history.UndoRedo(true), kResultOK);
        }
        const std::string painting = Describe(p.m_canvas);
        std::string bytes = ReadWholeFile(StepFile(p.m_history));
        const uint32_t count = 0x7FFFFFF0u;
        std::memcpy(&bytes[static_cast<size_t>(p.m_history.GetStepPosition() + c.count)], &count, sizeof count);
        ASSERT_TRUE(WriteWholeFile(StepFile(p.m_history), bytes));

        EXPECT_EQ(p.m_history.UndoRedo(c.undo), kResultEndOfData);
        EXPECT_TRUE(Describe(p.m_canvas) == painting);
        EXPECT_FALSE(c.undo ? p.m_history.CanUndo() : p.m_history.CanRedo());
    }
}

// Writes that fail (the files may not grow past the step position): an undo whose pixel blocks
// cannot be written back, and one whose pending layer snapshot cannot be written as its step. Both
// leave the painting and the position as they were; the history then undoes the earlier steps.
TEST(UndoReplayFailure, AnUndoWhoseWritesFailLeavesThePaintingAndThePosition)
{
    struct Case {
        const char* name;
        void (*change)(Painting&);
        // Where the files stop growing, from the step position before the change.
        int64_t limit;
        // A hidden layer's cells go to a page file that the child shares with this process: the child
        // leaves them unread and looks at the layer's visibility only.
        bool readCells;
    };
    const Case cases[] = {
        // Inside the second piece of blocks the replay writes back.
        { "stroke over the whole painting",
            [](Painting& p) {
                p.Stroke({ 0, 0, kW, kH }, Cell(0xFF00FF00, 9));
            },
            16 + (CHCRUndoManager::kReplayRecords + 4) * CHCRUndoManager::kBlockRecordSize + 100, true },
        { "visibility waiting as a snapshot",
            [](Painting& p) {
                p.SetValue(ResourceIds::kMsgLayerVisibility, 1, 0.0f);
                ASSERT_TRUE(p.m_history.IsSnapshotPending());
            },
            0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Painting p(kW, kH);
        TwoPaintedLayers(p);
        const std::string before = Describe(p.m_canvas);
        const int64_t start = p.m_history.GetStepPosition();
        ASSERT_EQ(p.m_history.UndoRedo(true), kResultOK);
        const std::string earlier = Describe(p.m_canvas);
        ASSERT_EQ(p.m_history.UndoRedo(false), kResultOK);
        c.change(p);
        const std::string after = Describe(p.m_canvas);
        const int64_t position = p.m_history.GetStepPosition();
        const int32_t visible = p.Stack()->GetLayerAt(1)->IsVisible();
        const host::ChildOutcome outcome = host::RunInChildProcess(
            [&] {
                EXPECT_NE(p.m_history.UndoRedo(true), kResultOK);
                EXPECT_EQ(p.Stack()->GetLayerAt(1)->IsVisible(), visible);
                if (c.readCells) {
                    EXPECT_TRUE(Describe(p.m_canvas) == after);
                }
                EXPECT_EQ(p.m_history.GetStepPosition(), position);
                return ::testing::Test::HasFailure() ? 1 : 0;
            },
            start + c.limit);
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.exitCode, 0);
        // In this process the files may grow: the change is undone, then the stroke before it.
        EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
        EXPECT_TRUE(Describe(p.m_canvas) == before);
        EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
        EXPECT_TRUE(Describe(p.m_canvas) == earlier);
    }
}

} // namespace
