// The records the history writes for layer, sticker, turn and paper steps, read back from the step
// file: heads, orders and layouts as the replays expect them; snapshot bookkeeping; and the paper
// step's faults: a failed paper file drops the step whole, and a replay opens only the paper files the
// history made itself.

#include "UndoStepsSupport.h"

#include <canvas/LayerGeometry.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <host/HostChildProcess.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <tests/support/TempDir.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using undosteps::Cell;
using undosteps::Painting;

constexpr int32_t kW = 40;
constexpr int32_t kH = 24;

// One step of a step file: its head and its data.
struct Step {
    CUndoStepHeader head;
    std::string data;
};

// The valid steps of the history's first step file, oldest first.
std::vector<Step> Steps(CHCRUndoManager& history)
{
    std::vector<Step> steps;
    if (history.GetStepFileCount() < 1)
        return steps;
    const std::string bytes = ReadWholeFile(history.GetStepFileName(0).ToUTF8());
    const int64_t end = history.GetEndOffset(0);
    for (int64_t at = 0; at + 32 <= end;) {
        const CUndoStepHeader head = CHCRUndoManager::DecodeHeader(reinterpret_cast<const uint8_t*>(&bytes[at]));
        const int64_t size = static_cast<int64_t>(CHCRUndoManager::UnitSize(head.nType)) * head.nCount;
        steps.push_back({ head, bytes.substr(static_cast<size_t>(at + 16), static_cast<size_t>(size)) });
        at += size + 32;
    }
    return steps;
}

int32_t Word(const std::string& data, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, data.data() + offset, 4);
    return value;
}

// The framed record the history writes for a layer, through a file as in a step (memory streams end
// strings differently).
std::string Framed(CHCRUndoManager& history, CLayerBase* layer, const std::string& folder)
{
    const std::string path = folder + "/framed.bin";
    std::string bytes;
    {
        vCFile file;
        EXPECT_EQ(file.Open(path, vCFile::kModeCreateNew), 0);
        EXPECT_EQ(history.WriteLayerRecord(&file, layer, nullptr), kResultOK);
        EXPECT_EQ(kResultOK, file.Close());
        bytes = ReadWholeFile(path);
    }
    std::filesystem::remove(path);
    return bytes;
}

// n paint layers, each with its own opacity so that every record differs.
void Layers(Painting& p, int32_t n)
{
    for (int32_t i = 1; i < n; ++i)
        p.Command(ResourceIds::kMsgLayerAdd, 0);
    for (int32_t i = 0; i < n; ++i)
        p.Stack()->GetLayerAt(i)->SetOpacity(0.5f + 0.05f * static_cast<float>(i));
}

TEST(UndoStepRecords, AMergedRangeIsStoredHighFirstWithItsLayersLowToHigh)
{
    Painting p(kW, kH);
    Layers(p, 7);
    const size_t before = Steps(p.m_history).size();
    const LayerPairRecord range { 2, 77, 5 };
    ASSERT_EQ(p.m_history.RecordMergeLayerRange(&range, &p.Stack()->GetLayers(), nullptr), kResultOK);
    const std::vector<Step> steps = Steps(p.m_history);
    ASSERT_EQ(steps.size(), before + 1);
    const Step& step = steps.back();
    EXPECT_EQ(step.head.nType, 13u);
    EXPECT_EQ(step.head.nA, 5);
    EXPECT_EQ(step.head.nB, 0);
    EXPECT_EQ(Word(step.data, 0), 5);
    EXPECT_EQ(Word(step.data, 4), 77);
    EXPECT_EQ(Word(step.data, 8), 2);
    EXPECT_EQ(Word(step.data, 12), 4);
    std::string expected;
    for (int32_t i = 2; i <= 5; ++i)
        expected += Framed(p.m_history, p.Stack()->GetLayerAt(i), p.Home());
    EXPECT_TRUE(step.data.substr(16) == expected);
}

TEST(UndoStepRecords, ARemovedRangeIsStoredFromTheTopDown)
{
    Painting p(kW, kH);
    Layers(p, 9);
    ASSERT_EQ(p.m_history.RecordLayerRangeRemoval(3, 7, &p.Stack()->GetLayers(), nullptr), kResultOK);
    const Step step = Steps(p.m_history).back();
    EXPECT_EQ(step.head.nType, 18u);
    EXPECT_EQ(step.head.nA, 7);
    EXPECT_EQ(step.head.nB, kLayerTypePaint);
    EXPECT_EQ(Word(step.data, 0), 3);
    EXPECT_EQ(Word(step.data, 4), 0);
    EXPECT_EQ(Word(step.data, 8), kLayerTypePaint);
    EXPECT_EQ(Word(step.data, 12), 5);
    std::string expected;
    for (int32_t i = 7; i >= 3; --i)
        expected += Framed(p.m_history, p.Stack()->GetLayerAt(i), p.Home());
    EXPECT_TRUE(step.data.substr(16) == expected);
}

TEST(UndoStepRecords, HeadOnlyStepsCarryTheirWords)
{
    struct Case {
        const char* name;
        int32_t (*record)(CHCRUndoManager&);
        uint32_t type;
        int32_t a;
        int32_t b;
    };
    const Case cases[] = {
        { "turn with direction 0", [](CHCRUndoManager& h) { return h.RecordRotate90(0); }, 33, 1, 0 },
        { "turn with direction 1", [](CHCRUndoManager& h) { return h.RecordRotate90(1); }, 33, 0, 0 },
        { "layer made by a tool", [](CHCRUndoManager& h) { return h.RecordLayerCreatedAt(1, 4); }, 9, 1, 4 },
        { "clear mark", [](CHCRUndoManager& h) { return h.RecordLayerClearMark(0, 5); }, 10, 0, 5 },
        { "new layer", [](CHCRUndoManager& h) { return h.RecordNewLayer(1, -1); }, 1, 1, -1 },
        { "inserted layer", [](CHCRUndoManager& h) { return h.RecordInsertedLayer(1, 4); }, 3, 1, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Painting p(kW, kH);
        Layers(p, 2);
        ASSERT_EQ(c.record(p.m_history), 0);
        const Step step = Steps(p.m_history).back();
        EXPECT_EQ(step.head.nType, c.type);
        EXPECT_EQ(step.head.nA, c.a);
        EXPECT_EQ(step.head.nB, c.b);
        EXPECT_EQ(step.head.nCount, 0u);
    }
}

TEST(UndoStepRecords, NothingIsRecordedForLayersThatDoNotQualify)
{
    Painting p(kW, kH);
    Layers(p, 3);
    const size_t before = Steps(p.m_history).size();
    // A paint layer is not rasterised; an index outside the stack names no layer; a group transform
    // needs a group start above the bottom with its end marker; an end marker is not added on its own.
    EXPECT_EQ(p.m_history.RecordLayerRasterise(1), kResultOK);
    EXPECT_EQ(p.m_history.RecordLayerRasterise(9), kResultOK);
    EXPECT_EQ(p.m_history.RecordLayerTransform(-1, nullptr, nullptr), kResultOK);
    EXPECT_EQ(p.m_history.RecordLayerGroupTransform(&p.Stack()->GetLayers(), 2, nullptr, nullptr), kResultOK);
    EXPECT_EQ(p.m_history.RecordNewLayer(1, kLayerTypeGroupEnd), kResultOK);
    EXPECT_EQ(p.m_history.RecordLayerImage(nullptr, 0), kResultOK);
    EXPECT_EQ(Steps(p.m_history).size(), before);
}

TEST(UndoStepRecords, AGroupTransformHoldsTheGroupFromItsStartDown)
{
    Painting p(kW, kH);
    // 0 paint, 1 end, 2 paint, 3 start, 4 paint.
    p.Command(ResourceIds::kMsgLayerAdd, 1);
    p.Stack()->SetCurrentLayer(1);
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    p.Stack()->SetCurrentLayer(3);
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    ASSERT_EQ(p.Stack()->GetLayerAt(3)->GetType(), kLayerTypeGroupOpen);
    LayerTransformRecord transform;
    transform.fScaleX = 2.0f;
    ASSERT_EQ(p.m_history.RecordLayerGroupTransform(&p.Stack()->GetLayers(), 3, &transform, nullptr), kResultOK);
    const Step step = Steps(p.m_history).back();
    EXPECT_EQ(step.head.nType, 14u);
    EXPECT_EQ(step.head.nA, 3);
    EXPECT_EQ(step.head.nB, kLayerTypeGroupOpen);
    EXPECT_EQ(std::memcmp(step.data.data(), &transform, 84), 0);
    EXPECT_EQ(Word(step.data, 84), 3);
    std::string expected;
    for (int32_t i = 3; i >= 1; --i)
        expected += Framed(p.m_history, p.Stack()->GetLayerAt(i), p.Home());
    EXPECT_TRUE(step.data.substr(88) == expected);
}

TEST(UndoStepRecords, ASecondCaptureOfTheSameLayersLeavesNoStep)
{
    Painting p(kW, kH);
    Layers(p, 2);
    const size_t before = Steps(p.m_history).size();
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
    ASSERT_EQ(p.m_history.CaptureLayersBeforeChange(1, &p.Stack()->GetLayers()), kResultOK);
    EXPECT_TRUE(p.m_history.CanUndo());
    EXPECT_FALSE(p.m_history.CanRedo());
    const int32_t notices = p.m_ui.Count(ResourceIds::kMsgHistoryChanged);
    ASSERT_EQ(p.m_history.CaptureLayersBeforeChange(1, &p.Stack()->GetLayers()), kResultOK);
    EXPECT_FALSE(p.m_history.IsSnapshotPending());
    EXPECT_EQ(p.m_ui.Count(ResourceIds::kMsgHistoryChanged), notices + 1);
    EXPECT_EQ(Steps(p.m_history).size(), before);
}

TEST(UndoStepRecords, APendingSnapshotFollowsItsLayerWhenAGroupGoesInBelowIt)
{
    // The visibility of layer 1 is captured; a group then goes in below it (end marker at 1, start at
    // 2), which writes the snapshot as a step first. The step must describe the captured layer (type
    // and index of the capture), so its undo gives that same layer its visibility back.
    Painting p(kW, kH);
    Layers(p, 2);
    p.Stack()->GetLayerAt(1)->SetOpacity(0.5f);
    CLayerBase* hidden = p.Stack()->GetLayerAt(1);
    p.SetValue(ResourceIds::kMsgLayerVisibility, 1, 0.0f);
    ASSERT_EQ(p.m_history.GetSnapshotLayer(), 1);
    p.Stack()->SetCurrentLayer(0);
    p.Command(ResourceIds::kMsgLayerAdd, 1);
    ASSERT_EQ(p.Stack()->GetLayerAt(3), hidden);
    EXPECT_FALSE(p.m_history.IsSnapshotPending());
    const Step snapshot = Steps(p.m_history)[Steps(p.m_history).size() - 2];
    EXPECT_EQ(snapshot.head.nType, 16u);
    EXPECT_EQ(snapshot.head.nB, kLayerTypePaint);
    EXPECT_EQ(Word(snapshot.data, 4), 1);

    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.Stack()->GetLayerAt(1), hidden);
    EXPECT_EQ(hidden->IsVisible(), 1);
    EXPECT_EQ(hidden->GetOpacity(), 0.5f);
}

TEST(UndoStepRecords, StickerChangesJoinAnOpenStepOrMakeTheirOwn)
{
    Painting p(kW, kH);
    Layers(p, 2);
    uint8_t instance[88];
    for (int32_t i = 0; i < 88; ++i)
        instance[i] = static_cast<uint8_t>(i);

    // Alone: a step of its own holding one 72-byte record.
    ASSERT_EQ(p.m_history.RecordStickerChanged(1, 6, instance), kResultOK);
    Step step = Steps(p.m_history).back();
    EXPECT_EQ(step.head.nType, 29u);
    EXPECT_EQ(step.head.nA, 1);
    EXPECT_EQ(step.head.nCount, 1u);
    ASSERT_EQ(step.data.size(), 72u);
    EXPECT_EQ(Word(step.data, 0), 6);
    EXPECT_EQ(std::memcmp(step.data.data() + 4, instance + 20, 68), 0);

    // During a spray stroke: twenty records in the stroke's step.
    p.m_history.BeginStep(27, 1, 0);
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_EQ(p.m_history.RecordStickerAdded(1, i, instance), kResultOK);
    ASSERT_EQ(p.m_history.CommitStep(), kResultOK);
    step = Steps(p.m_history).back();
    EXPECT_EQ(step.head.nType, 27u);
    EXPECT_EQ(step.head.nCount, 20u);
    ASSERT_EQ(step.data.size(), 20u * 72u);
    EXPECT_EQ(Word(step.data, 19 * 72), 19);

    // A change that also moves the instance: 76 bytes, the second index last.
    ASSERT_EQ(p.m_history.RecordStickerPairChanged(1, 2, 5, instance), kResultOK);
    step = Steps(p.m_history).back();
    EXPECT_EQ(step.head.nType, 30u);
    EXPECT_EQ(step.head.nCount, 1u);
    ASSERT_EQ(step.data.size(), 76u);
    EXPECT_EQ(Word(step.data, 0), 2);
    EXPECT_EQ(Word(step.data, 72), 5);
}

TEST(UndoStepRecords, APaperStepWhosePaperFileCannotBeMadeIsDroppedWhole)
{
    Painting p(kW, kH);
    Layers(p, 2);
    const size_t before = Steps(p.m_history).size();
    const int64_t position = p.m_history.GetStepPosition();
    // No scratch folder for a while (the home's caches folder is one others may use, so it is refused):
    // the open step file lives on, no new file can be made.
    const std::string home = host::HomeFolder();
    TempDir shared;
    std::filesystem::create_directories(shared.File("cache"));
    std::filesystem::permissions(shared.File("cache"), std::filesystem::perms::all);
    host::SetHomeOverride(shared.Path());
    const float strength = 0.25f;
    EXPECT_EQ(kResultOK,
        p.Stack()->OnMessage(ResourceIds::kMsgPaperStrength, 0, reinterpret_cast<PXMsgWord>(&strength), 0, 1));
    CColouredPaperInfo paper;
    EXPECT_NE(p.m_history.RecordPaperChange(&paper, 0), kResultOK);
    host::SetHomeOverride(home);

    EXPECT_EQ(Steps(p.m_history).size(), before);
    EXPECT_EQ(p.m_history.GetStepPosition(), position);
    EXPECT_EQ(p.m_history.GetPaperFileCount(), 0);
    // The painting changed all the same; the history stays usable.
    EXPECT_EQ(p.Stack()->GetPaperInfo().fStrength, 0.25f);
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
    EXPECT_EQ(p.Stack()->GetCount(), 1);
}

TEST(UndoStepRecords, APaperReplayOpensOnlyThePaperFilesTheHistoryMade)
{
    Painting p(kW, kH);
    const float strength = 0.25f;
    EXPECT_EQ(kResultOK,
        p.Stack()->OnMessage(ResourceIds::kMsgPaperStrength, 0, reinterpret_cast<PXMsgWord>(&strength), 0, 1));
    ASSERT_EQ(p.m_history.GetPaperFileCount(), 1);
    const std::string paperFile = p.m_history.GetPaperFileName(0).ToUTF8();

    // Another file of the same name length beside it; the step is made to name it instead.
    std::string planted = paperFile;
    planted[planted.size() - 5] = planted[planted.size() - 5] == 'Z' ? 'Y' : 'Z';
    // A well-formed paper description: a replay that trusted the name would apply and overwrite it.
    {
        CColouredPaperInfo other;
        other.fStrength = 0.9f;
        vCFile file;
        ASSERT_EQ(file.Open(planted, vCFile::kModeCreateNew), 0);
        ASSERT_EQ(other.WriteChunk(&file, 0), kResultOK);
    }
    const std::string plantedBytes = ReadWholeFile(planted);
    const std::string stepFile = p.m_history.GetStepFileName(0).ToUTF8();
    std::string bytes = ReadWholeFile(stepFile);
    std::u16string from;
    std::u16string to;
    for (char c : paperFile)
        from.push_back(static_cast<char16_t>(c));
    for (char c : planted)
        to.push_back(static_cast<char16_t>(c));
    const std::string fromBytes(reinterpret_cast<const char*>(from.data()), from.size() * 2);
    const std::string toBytes(reinterpret_cast<const char*>(to.data()), to.size() * 2);
    const size_t at = bytes.find(fromBytes);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, toBytes.size(), toBytes);
    ASSERT_TRUE(WriteWholeFile(stepFile, bytes));

    // The step is refused, not passed over: it stays the one to undo.
    const int64_t position = p.m_history.GetStepPosition();
    EXPECT_EQ(p.m_history.UndoRedo(true), kResultBadArgument);
    EXPECT_EQ(ReadWholeFile(planted), plantedBytes);
    EXPECT_EQ(p.Stack()->GetPaperInfo().fStrength, 0.25f);
    EXPECT_EQ(p.m_history.GetStepPosition(), position);
}

TEST(UndoStepRecords, APaperReplayExchangesThePaperWithItsFileEachTime)
{
    Painting p(kW, kH);
    const float before = p.Stack()->GetPaperInfo().fScale;
    const float scale = 0.875f;
    EXPECT_EQ(
        kResultOK, p.Stack()->OnMessage(ResourceIds::kMsgPaperScale, 0, reinterpret_cast<PXMsgWord>(&scale), 0, 1));
    const std::string paperFile = p.m_history.GetPaperFileName(0).ToUTF8();
    const std::string stored = ReadWholeFile(paperFile);
    for (int32_t round = 0; round < 2; ++round) {
        EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
        EXPECT_EQ(p.Stack()->GetPaperInfo().fScale, before);
        EXPECT_NE(ReadWholeFile(paperFile), stored);
        EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
        EXPECT_EQ(p.Stack()->GetPaperInfo().fScale, scale);
        EXPECT_EQ(ReadWholeFile(paperFile), stored);
    }
    p.m_history.CloseHistory();
    EXPECT_FALSE(std::filesystem::exists(paperFile));
}

TEST(UndoStepRecords, AClearWhosePaintCannotBeSavedLeavesNoStepBehind)
{
    // A painted layer's clear saves every painted block after its clear mark. On a disk that fills up
    // while the blocks are saved, the failure is reported and neither the blocks nor the mark stay.
    Painting p(150, 70);
    p.Stroke({ 0, 0, 150, 70 }, Cell(0xFF336699, 12));
    const int64_t position = p.m_history.GetStepPosition();
    // Room for the mark in the step file, not for the blocks copied in after it.
    const int64_t limit = position + 1000;
    const host::ChildOutcome outcome = host::RunInChildProcess(
        [&] {
            EXPECT_NE(p.m_recorder.RecordLayerClearMark(0, kLayerTypePaint), kResultOK);
            EXPECT_EQ(p.m_history.GetStepPosition(), position);
            EXPECT_EQ(p.m_history.GetEndOffset(0), position);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        limit);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
}

} // namespace
