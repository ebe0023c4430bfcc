// Undo and redo: one call replays one step (with its companion steps) backwards or forwards through
// the canvas's layer stack, with the stack's own undo recording switched off for the whole replay so
// that a replay never records a step. Steps whose two directions exchange data (pixels, properties,
// sticker changes, paper) rewrite their data in place, so the same bytes serve the opposite direction;
// the others keep their data and repeat the recorded request (redo) or restore the recorded layers
// (undo).
//
// Companion steps (types 3, 9 and 10) are recorded just before the step they belong to: an undo that
// lands before one undoes it too; a redo of one redoes the step after it.
//
// Failures are returned, never dropped. A replay that fails before it changed anything (the step's
// data cannot be read, a layer cannot be made) says so through NothingReplayed, and UndoRedo puts the
// step position back so that the step can be tried again. One that fails part way leaves the painting
// as far as it got, settles the stack (current layer, notices) and the position past the step, so that
// the opposite direction takes back what was done.

#include <document/CHCRUndoManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CColouredPaperInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/LayerGeometry.h>
#include <canvas/StickerUndoTarget.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFrameMarker = 31;

bool IsGroupStartType(int32_t type)
{
    return type == kLayerTypeGroupOpen || type == kLayerTypeGroupClosed;
}

bool IsContentType(int32_t type)
{
    return type == kLayerTypePaint || type == kLayerTypeText || type == kLayerTypeSticker;
}

// The stack's recorder is taken off for the length of a replay and put back after it.
class RecordingOff {
public:
    explicit RecordingOff(CLayerManager* manager)
        : m_manager(manager)
        , m_recorder(manager->GetUndoRecorder())
    {
        manager->SetUndoRecorder(nullptr);
    }
    ~RecordingOff() { m_manager->SetUndoRecorder(m_recorder); }
    RecordingOff(const RecordingOff&) = delete;
    RecordingOff& operator=(const RecordingOff&) = delete;

private:
    CLayerManager* m_manager;
    CLayerUndoRecorder* m_recorder;
};

int32_t ReadPair(vCStream* stream, LayerPairRecord* record)
{
    int32_t words[3] = {};
    if (int32_t result = stream->ReadLong3(words))
        return result;
    *record = LayerPairRecord { words[0], words[1], words[2] };
    return kResultOK;
}

int32_t ReadTransform(vCStream* stream, LayerTransformRecord* transform)
{
    return stream->ReadExact(transform, static_cast<int32_t>(sizeof(LayerTransformRecord)));
}

int32_t RasteriseWord(const LayerTransformRecord& transform)
{
    return transform.nUnused;
}

// Moves the stream past the framed record at its position: 0 or 16.
int32_t SkipFramedRecord(vCStream* stream)
{
    uint32_t marker = 0;
    uint64_t length = 0;
    if (stream->ReadULong(&marker) || marker != kFrameMarker || stream->ReadUInt64(&length))
        return kResultEndOfData;
    const int64_t end = stream->Tell() + static_cast<int64_t>(length);
    if (length > static_cast<uint64_t>(stream->GetSize()) || end > stream->GetSize())
        return kResultEndOfData;
    return stream->Seek(end);
}

} // namespace

// --- Framed layer records. ---

int32_t CHCRUndoManager::PeekRecordKind(vCStream* stream)
{
    if (!stream)
        return -1;
    struct Row {
        uint32_t tag;
        int32_t kind;
    };
    static constexpr Row kRows[] = {
        { 0xFF003086u, kLayerTypePaint },
        { 0xFF003301u, kLayerTypeGroupClosed },
        { 0xFF003302u, kLayerTypePaint },
        { 0xFF003380u, kLayerTypeText },
        { 0xFF003481u, kLayerTypePaint },
        { 0xFF003C80u, kLayerTypeSticker },
    };
    const int64_t start = stream->Tell();
    uint32_t marker = 0;
    uint64_t length = 0;
    uint32_t tag = 0;
    int32_t kind = -1;
    if (!stream->ReadULong(&marker) && marker == kFrameMarker && !stream->ReadUInt64(&length)
        && !stream->ReadULong(&tag)) {
        for (const Row& row : kRows) {
            if (row.tag == tag)
                kind = row.kind;
        }
    }
    // A stream that cannot be put back leaves the record unreadable: no kind then.
    if (stream->Seek(start) != kResultOK)
        return -1;
    return kind;
}

int32_t CHCRUndoManager::ReadLayerRecord(CLayerBase* layer, vCStream* stream, vCProgress* progress)
{
    if (!layer || !stream)
        return kResultBadArgument;
    uint32_t marker = 0;
    if (stream->ReadULong(&marker) || marker != kFrameMarker)
        return kResultEndOfData;
    const int64_t at = stream->Tell();
    uint64_t length = 0;
    if (stream->ReadUInt64(&length) || length > static_cast<uint64_t>(stream->GetSize()))
        return kResultEndOfData;
    const int64_t end = at + 8 + static_cast<int64_t>(length);
    // A record without cell planes stands for a layer without paint: the cells the layer holds now go
    // first, so that the layer ends up as recorded whatever it held.
    auto* paint = dynamic_cast<CLayer*>(layer);
    if (paint && layer->GetType() == kLayerTypePaint)
        paint->GetCellMap()->Clear();
    LayerReadContext context;
    context.source = LayerReadContext::Source::UndoStep;
    if (m_pCanvas) {
        context.canvasWidth = m_pCanvas->GetWidth();
        context.canvasHeight = m_pCanvas->GetHeight();
    }
    int32_t result = layer->ReadRecord(stream, static_cast<int64_t>(length), progress, context);
    if (paint && IsContentType(layer->GetType()) && paint->GetCellMap()->HasNoPaint()) {
        const int32_t previewed = paint->UpdateWholePreview(
            vCRPoint { static_cast<float>(paint->GetWidth()), static_cast<float>(paint->GetHeight()) });
        if (result == kResultOK)
            result = previewed;
    }
    // The next record starts where this one ends, whatever the layer took of it.
    if (stream->Tell() != end) {
        const int32_t placed = stream->Seek(end);
        if (result == kResultOK)
            result = placed != kResultOK ? placed : kResultEndOfData;
    }
    return result;
}

// --- Helpers of the layer replays. ---

CLayerManager* CHCRUndoManager::Layers() const
{
    return m_pCanvas ? m_pCanvas->GetLayerManager() : nullptr;
}

CLayerBase* CHCRUndoManager::LayerAtIndex(int32_t index) const
{
    CLayerManager* manager = Layers();
    if (!manager || index < 0 || index >= manager->GetCount())
        return nullptr;
    return manager->GetLayers()[index];
}

void CHCRUndoManager::NotifyStack(bool interfaceTarget)
{
    if (interfaceTarget)
        NotifyUI(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(this), 1, 0);
    else
        NotifyBackbone(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(this), 1, 0);
}

void CHCRUndoManager::FixCurrentLayer()
{
    CLayerManager* manager = Layers();
    if (manager->GetCount() == 0)
        return;
    manager->SetCurrentLayer(manager->GetCurrent());
    CLayerBase* found = manager->FindPaintLayerAtOrBelow(manager->GetCurrent(), true);
    for (int32_t i = 0; found && i < manager->GetCount(); ++i) {
        if (manager->GetLayers()[i] == found)
            manager->SetCurrentLayer(i);
    }
}

int32_t CHCRUndoManager::NothingReplayed(int32_t result)
{
    m_bNothingReplayed = true;
    return result;
}

// Replaces the layer at index by a new one of the type (no select, not recording), keeping the
// current index; the replacement is marked replaceable when asked. 0, or the failure to add the new
// layer (the old one is gone then).
int32_t CHCRUndoManager::ReplaceLayer(int32_t index, int32_t type, bool replaceable)
{
    CLayerManager* manager = Layers();
    const int32_t current = manager->GetCurrent();
    manager->RemoveLayerAt(index);
    const int32_t result = manager->AddLayer(false, false, type, index, false);
    if (result == kResultOK && replaceable) {
        if (CLayerBase* layer = LayerAtIndex(index))
            layer->SetFreshFlag(1);
    }
    manager->SetCurrentLayer(current);
    return result;
}

// Creates a layer of the kind at index and reads the framed record at the stream's position into it.
// 0, or the failure (a record of unknown kind gives 16).
int32_t CHCRUndoManager::CreateFromRecord(int32_t index, int32_t kind, vCStream* stream, vCProgress* progress)
{
    if (kind < 0)
        return kResultEndOfData;
    if (int32_t result = Layers()->CreateLayer(index, static_cast<uint32_t>(kind)))
        return result;
    return ReadLayerRecord(LayerAtIndex(index), stream, progress);
}

// Leaves the step by its end and redoes the step after it (a companion's own step): 0, the seek's
// failure (the step after is not redone then), or the failure of that redo.
int32_t CHCRUndoManager::RedoFollowingStep()
{
    if (int32_t result = m_StepFile.Seek(m_nStepPosition))
        return result;
    NotifyHistoryChanged();
    return UndoRedo(false);
}

// --- One undo or redo. ---

int32_t CHCRUndoManager::UndoRedo(bool undo)
{
    if (!m_pCanvas)
        return kResultOK;
    // The change waiting as a snapshot becomes the step an undo takes back. When it cannot be written
    // the undo stops: taking back the step before it instead would pass over the latest change.
    if (IsSnapshotPending()) {
        if (int32_t result = FlushPendingSnapshot())
            return result;
    }
    if (undo ? !CanUndo() : !CanRedo())
        return kResultOK;
    CLayerManager* manager = Layers();
    if (manager->GetCount() == 0)
        return kResultOK;
    manager->SetCurrentLayer(manager->GetCurrent());
    NotifyBackbone(ResourceIds::kMsgReplayStarts, reinterpret_cast<PXMsgWord>(this), 0, 0);
    CProjectInfo project;
    project.nWidth = m_pCanvas->GetWidth();
    project.nHeight = m_pCanvas->GetHeight();
    QueryBackbone(
        ResourceIds::kMsgDocumentInfo, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&project), 0);

    vCStream* stream = nullptr;
    if (int32_t result = FindStep(&stream, undo))
        // No step after all is nothing to do; a step file that could not be read cut the history there.
        return result == kResultNotFound ? kResultOK : result;
    if (!stream)
        return kResultOK;
    // The step's place in the current file: before it for a redo, after it for an undo is where the
    // position goes back to when the replay fails before changing anything.
    const int64_t stepLength = 32 + int64_t { UnitSize(m_Head.nType) } * m_Head.nCount;
    const int64_t stepStart = undo ? m_nStepPosition : m_nStepPosition - stepLength;
    ReplayEnd end = ReplayEnd::Common;
    int32_t result = kResultOK;
    bool untouched = false;
    {
        RecordingOff off(manager);
        m_bNothingReplayed = false;
        result = ReplayStep(undo, stream, &project, &end);
        // A companion's chained replay inside has read and cleared the flag for its own step.
        untouched = m_bNothingReplayed;
        m_bNothingReplayed = false;
    }
    if (result != kResultOK && untouched) {
        m_nStepPosition = undo ? stepStart + stepLength : stepStart;
        return result;
    }
    if (end != ReplayEnd::Common)
        return result;
    if (!undo) {
        const int32_t placed = m_StepFile.Seek(m_nStepPosition);
        if (result == kResultOK)
            result = placed;
    }
    NotifyHistoryChanged();
    if (m_pCanvas->GetViewWidget())
        m_pCanvas->RedrawView(1);
    // A step that failed part way is not followed by its companion: the position stays between them,
    // so the next undo takes the companion alone.
    if (undo && result == kResultOK)
        result = UndoChainedStep();
    return result;
}

int32_t CHCRUndoManager::ReplayStep(bool undo, vCStream* stream, CProjectInfo* project, ReplayEnd* end)
{
    const CUndoStepHeader head = m_Head;
    *end = ReplayEnd::Common;
    switch (head.nType) {
    case kStepPixels: {
        const int32_t result = ReplayPixelStep(undo);
        // A failure that changed nothing goes back through UndoRedo; the others pass the step over.
        if (result != kResultOK && !m_bNothingReplayed)
            *end = ReplayEnd::Stopped;
        return result;
    }
    case kStepNewLayer:
    case kStepInsertedLayer:
        if (int32_t result = ReplayAddedLayer(undo, head))
            return result;
        if (!undo && head.nType == kStepInsertedLayer) {
            *end = ReplayEnd::Done;
            return RedoFollowingStep();
        }
        return kResultOK;
    case kStepLayerImage:
    case kStepLayerRemoved:
        return ReplayLayerImage(undo == (head.nType == kStepLayerImage), head, stream);
    case kStepLayerMoved:
    case kStepLayerMerged:
    case kStepLayersDuplicated:
        return ReplayPairStep(undo, head, stream);
    case kStepLayerTransform:
    case kStepGroupTransform:
    case kStepAllTransform:
        return ReplayTransformStep(undo, head, stream);
    case kStepLayerByTool:
        if (int32_t result = ReplayLayerByTool(undo, head))
            return result;
        if (!undo) {
            *end = ReplayEnd::Done;
            return RedoFollowingStep();
        }
        return kResultOK;
    case kStepLayerCleared:
        if (!undo) {
            // The mark's own change follows the chained redo whether that worked or not: the position
            // is past the mark either way.
            const int32_t chained = RedoFollowingStep();
            const int32_t made = MakeFreshPaintLayer(head.nA);
            return chained != kResultOK ? chained : made;
        }
        return kResultOK;
    case kStepMergeAll:
    case kStepMergeRange:
    case kStepRangeRemoved:
        return ReplayManyLayers(undo, head, stream);
    case kStepCanvasSize:
        return ReplayCanvasSize(undo, stream, project);
    case kStepProperties:
        return ExchangeProperties(head, stream);
    case kStepGroupAdded:
        return ReplayGroupAdded(undo, head, stream);
    case kStepRasterised:
        return ReplayRasterised(undo, head, stream);
    case kStepStickerAdded:
    case kStepStickerRemoved:
    case kStepStickerChanged:
    case kStepStickerPair:
        return ReplayStickerStep(undo);
    case kStepQuarterTurn:
        return ReplayQuarterTurn(undo, head);
    case kStepPaper:
        return ReplayPaperStep(stream);
    default:
        // Types that record nothing (19 to 23, 25, 26, 31, 32, above 34) are passed over.
        return kResultOK;
    }
}

int32_t CHCRUndoManager::UndoChainedStep()
{
    if (IsSnapshotPending() || (m_nStepPosition <= 0 && m_nStepFile <= 0))
        return kResultOK;
    uint8_t trailer[16] = {};
    int32_t result = kResultOK;
    bool found = false;
    if (m_nStepPosition >= 32) {
        const int64_t at = m_StepFile.Tell();
        result = m_StepFile.Seek(m_nStepPosition - 16);
        if (result == kResultOK)
            result = m_StepFile.ReadExact(trailer, 16);
        found = result == kResultOK;
        const int32_t back = m_StepFile.Seek(at);
        if (result == kResultOK)
            result = back;
    } else {
        // The step before lies at the end of the nearest earlier file that holds one.
        for (int32_t n = m_nStepFile - 1; n >= 0 && !found; --n) {
            if (m_aEndOffsets[n] < 32)
                continue;
            vCFile earlier;
            result = earlier.Open(m_aStepFileNames[n], vCFile::kModeRead);
            if (result == kResultOK)
                result = earlier.Seek(m_aEndOffsets[n] - 16);
            if (result == kResultOK)
                result = earlier.ReadExact(trailer, 16);
            found = result == kResultOK;
            break;
        }
    }
    if (!found)
        return result;
    const uint32_t type = DecodeHeader(trailer).nType;
    if (type == kStepInsertedLayer || type == kStepLayerByTool || type == kStepLayerCleared)
        return UndoRedo(true);
    return result;
}

// --- Layers added and removed. ---

// Removes the layer at index, unless it is the painting's last (last): that one stays and is marked
// kept, so that the redo which would add it back only selects it.
void CHCRUndoManager::RemoveReplayedLayer(int32_t index, bool last)
{
    if (last) {
        m_bKeptLayer = 1;
        return;
    }
    Layers()->RemoveLayerAt(index);
    FixCurrentLayer();
    NotifyStack(false);
    m_bKeptLayer = 0;
}

// The layer at index made a fresh paint layer again: a layer of another type is replaced by a
// replaceable paint layer (the interface is told of the stack), then marked fresh. 2 when there is no
// layer at index; the replacement's failure.
int32_t CHCRUndoManager::MakeFreshPaintLayer(int32_t index)
{
    CLayerBase* layer = LayerAtIndex(index);
    if (!layer)
        return kResultNotFound;
    if (layer->GetType() != kLayerTypePaint) {
        const int32_t result = ReplaceLayer(index, kLayerTypePaint, true);
        NotifyStack(true);
        if (result != kResultOK)
            return result;
    }
    if ((layer = LayerAtIndex(index)) != nullptr)
        layer->SetFreshFlag(1);
    return kResultOK;
}

int32_t CHCRUndoManager::ReplayAddedLayer(bool undo, const CUndoStepHeader& head)
{
    CLayerManager* manager = Layers();
    if (undo) {
        // The painting's last layer stays; the redo that would add it back then only selects it.
        RemoveReplayedLayer(head.nA, manager->GetCount() < 2);
        return kResultOK;
    }
    if (m_bKeptLayer) {
        manager->SetCurrentLayer(head.nA);
    } else {
        const int32_t current = manager->GetCurrent();
        manager->SetCurrentLayer(head.nA - 1);
        if (int32_t result = manager->AddLayer(true, false, head.nB, head.nA, false)) {
            // No layer was added: the selection goes back with the step.
            manager->SetCurrentLayer(current);
            return NothingReplayed(result);
        }
        if (head.nB == -1) {
            if (CLayerBase* layer = LayerAtIndex(head.nA))
                layer->SetFreshFlag(1);
        }
    }
    m_bKeptLayer = 0;
    NotifyStack(false);
    return kResultOK;
}

// Types 2 and 4: restore (add the recorded layer back) or remove the layer at a.
int32_t CHCRUndoManager::ReplayLayerImage(bool remove, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    vCProgress progress(100, vCString(), 1);
    if (remove) {
        RemoveReplayedLayer(
            head.nA, head.nType == kStepLayerImage ? manager->GetCount() < 2 : manager->GetCount() == 0);
        return kResultOK;
    }
    if (m_bKeptLayer) {
        manager->SetCurrentLayer(head.nA);
        NotifyStack(false);
        m_bKeptLayer = 0;
        return kResultOK;
    }
    const int32_t type = head.nB == -1 ? kLayerTypePaint : head.nB;
    if (type < 0)
        return NothingReplayed(kResultEndOfData);
    if (int32_t result = manager->CreateLayer(head.nA, static_cast<uint32_t>(type)))
        return NothingReplayed(result);
    const int32_t index = std::clamp(head.nA, 0, manager->GetCount() - 1);
    CLayerBase* layer = LayerAtIndex(index);
    int32_t result = kResultOK;
    // A record read part way leaves the layer with what it took; the stack is settled all the same.
    if (layer && layer->IsContentLayer())
        result = ReadLayerRecord(layer, stream, &progress);
    if (head.nType == kStepLayerRemoved)
        manager->Normalise();
    manager->SetCurrentLayer(index);
    if (head.nType == kStepLayerRemoved && head.nB == -1 && layer) {
        layer->SetFreshFlag(1);
        if (auto* paint = dynamic_cast<CLayer*>(layer)) {
            const int32_t previewed = paint->UpdateWholePreview(
                vCRPoint { static_cast<float>(paint->GetWidth()), static_cast<float>(paint->GetHeight()) });
            if (result == kResultOK)
                result = previewed;
        }
    }
    NotifyStack(false);
    m_bKeptLayer = 0;
    return result;
}

// --- Moves, merges of two layers, duplicates. ---

int32_t CHCRUndoManager::ReplayPairStep(bool undo, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    LayerPairRecord record;
    if (int32_t result = ReadPair(stream, &record))
        return NothingReplayed(result);
    switch (head.nType) {
    case kStepLayerMoved:
        if (undo) {
            // The stack wrote back where the move landed before it was recorded.
            manager->UndoMove(record);
            manager->SetCurrentLayer(record.source);
        } else {
            manager->MoveLayer(&record, false);
        }
        NotifyStack(false);
        return kResultOK;
    case kStepLayersDuplicated:
        if (undo) {
            if (manager->GetCount() > 0)
                manager->RemoveLayerAt(record.target);
            NotifyStack(false);
            return kResultOK;
        }
        // The stack stores a group's copy by the index of its top (the copy's start marker), which is
        // what the undo removes; asked again with that index, a copy placed below its group would land
        // elsewhere. The request that places it there again names the copy's bottom instead.
        if (CLayerBase* source = LayerAtIndex(record.source); source && IsGroupStartType(source->GetType())) {
            const int32_t end = manager->FindGroupEnd(record.source);
            const int32_t n = end >= 0 ? record.source - end + 1 : record.source + 1;
            const int32_t bottom = record.target - (n - 1);
            if (bottom < record.source)
                record.target = bottom;
        }
        // A copy that cannot be made whole is taken out again by the stack.
        if (int32_t result = manager->DuplicateLayer(&record, false))
            return NothingReplayed(result);
        return kResultOK;
    default:
        break;
    }
    if (undo)
        return ReplayMergeUndo(head, record, stream);
    // Merge down: one that stops may have turned text or sticker layers into pixels already.
    int32_t result = kResultOK;
    if (manager->GetCount() > 0)
        result = manager->MergeLayerDown(&record, false);
    NotifyStack(false);
    return result;
}

// The undo of a merge down: the source layer made again at its index, both layers read back from the
// step's two records, each turned into the recorded kind first. The first failure stops the reading;
// the stack is settled either way.
int32_t CHCRUndoManager::ReplayMergeUndo(const CUndoStepHeader& head, const LayerPairRecord& record, vCStream* stream)
{
    CLayerManager* manager = Layers();
    if (head.nB < 0)
        return NothingReplayed(kResultEndOfData);
    if (int32_t result = manager->CreateLayer(record.source, static_cast<uint32_t>(head.nB)))
        return NothingReplayed(result);
    int32_t result = kResultNotFound;
    if (LayerAtIndex(record.target) && LayerAtIndex(record.source)) {
        vCProgress progress(100, vCString(), 1);
        result = kResultOK;
        for (const int32_t index : { record.target, record.source }) {
            const int32_t kind = PeekRecordKind(stream);
            if (kind != kLayerTypePaint)
                result = manager->ChangeLayerType(index, kind);
            if (result == kResultOK)
                result = ReadLayerRecord(LayerAtIndex(index), stream, &progress);
            if (result != kResultOK)
                break;
        }
    }
    manager->SetCurrentLayer(record.source);
    manager->Normalise();
    NotifyStack(false);
    return result;
}

// --- Transforms of a layer, a group or all layers. ---

int32_t CHCRUndoManager::ReplayTransformStep(bool undo, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    LayerTransformRecord transform;
    if (int32_t result = ReadTransform(stream, &transform))
        return NothingReplayed(result);
    uint32_t count = 1;
    if (head.nType != kStepLayerTransform) {
        if (int32_t result = stream->ReadULong(&count))
            return NothingReplayed(result);
    }
    // Layer i of the step: a - i for a layer or a group (from the start down), i for all layers.
    auto indexOf = [&](uint32_t i) {
        return head.nType == kStepAllTransform ? static_cast<int32_t>(i) : head.nA - static_cast<int32_t>(i);
    };
    // Every layer the step names must be there before any of them changes.
    for (uint32_t i = 0; i < count; ++i) {
        if (!LayerAtIndex(indexOf(i)))
            return NothingReplayed(kResultNotFound);
    }
    const vCPoint size { m_pCanvas->GetWidth(), m_pCanvas->GetHeight() };
    const bool rasterise = RasteriseWord(transform) != 0;
    vCProgress progress(100, vCString(), 1);
    int32_t result = kResultOK;
    if (!undo && head.nType == kStepAllTransform && rasterise)
        result = manager->RasteriseLayerOrGroup(-1, false);
    // The first failure stops the walk: the layers before it are replayed, the rest are as they were.
    for (uint32_t i = 0; i < count && result == kResultOK; ++i) {
        const int32_t index = indexOf(i);
        if (undo) {
            if (rasterise)
                result = manager->ChangeLayerType(index, PeekRecordKind(stream));
            if (result == kResultOK)
                result = ReadLayerRecord(LayerAtIndex(index), stream, &progress);
            continue;
        }
        if (rasterise && head.nType != kStepAllTransform)
            result = manager->RasteriseLayer(index);
        CLayerBase* layer = LayerAtIndex(index);
        if (auto* paint = dynamic_cast<CLayer*>(layer);
            result == kResultOK && paint && paint->GetType() == kLayerTypePaint)
            result = paint->TransformCells(transform, size);
    }
    NotifyStack(false);
    return result;
}

// --- Layers made by a tool. ---

int32_t CHCRUndoManager::ReplayLayerByTool(bool undo, const CUndoStepHeader& head)
{
    CLayerBase* layer = LayerAtIndex(head.nA);
    if (!layer)
        return NothingReplayed(kResultNotFound);
    if (undo)
        return MakeFreshPaintLayer(head.nA);
    if (layer->GetType() == head.nB) {
        layer->SetFreshFlag(0);
        return kResultOK;
    }
    const int32_t result = ReplaceLayer(head.nA, head.nB, false);
    NotifyStack(true);
    return result;
}

// --- Merges of many layers and removed ranges. ---

int32_t CHCRUndoManager::ReplayManyLayers(bool undo, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    LayerPairRecord range;
    if (head.nType != kStepMergeAll) {
        if (int32_t result = ReadPair(stream, &range))
            return NothingReplayed(result);
    }
    if (!undo) {
        int32_t result = kResultOK;
        if (head.nType == kStepMergeAll && manager->GetCount() > 1) {
            // The stack stays as it was when the merge cannot be made.
            if ((result = manager->MergeAllLayers(false)) != kResultOK)
                return NothingReplayed(result);
        } else if (head.nType == kStepMergeRange && manager->GetCount() > 0) {
            result = manager->MergeGroup(head.nA, false);
        } else if (head.nType == kStepRangeRemoved && manager->GetCount() > 0) {
            manager->RemoveGroup(head.nA);
        }
        NotifyStack(false);
        return result;
    }
    // The record count comes before any layer changes, so that a step that cannot be read changes none.
    uint32_t count = 0;
    if (int32_t result = stream->ReadULong(&count))
        return NothingReplayed(result);
    vCProgress progress(100, vCString(), 1);
    int32_t low = 0;
    if (head.nType == kStepMergeAll) {
        manager->RemoveLayerAt(0);
    } else if (head.nType == kStepMergeRange) {
        low = std::clamp(range.target, 0, std::max(manager->GetCount() - 1, 0));
        manager->RemoveLayerAt(low);
    } else {
        low = range.source;
    }
    int32_t result = kResultOK;
    for (uint32_t i = 0; i < count && result == kResultOK; ++i) {
        // Removed ranges are stored from the top down and each record goes in at the low index,
        // pushing the earlier ones up; the others are stored bottom up, each at its own index. A
        // layer that cannot be made or read ends the walk: the ones after it would land out of place.
        const int32_t index = head.nType == kStepRangeRemoved ? low : low + static_cast<int32_t>(i);
        result = CreateFromRecord(index, PeekRecordKind(stream), stream, &progress);
        (void)progress.Step(1); // the bar only reports here: the work is not stopped halfway
    }
    manager->Normalise();
    if (head.nType == kStepRangeRemoved)
        FixCurrentLayer();
    NotifyStack(false);
    return result;
}

// --- Groups added, layers rasterised. ---

int32_t CHCRUndoManager::ReplayGroupAdded(bool undo, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    if (undo) {
        if (manager->GetCount() > 0)
            manager->RemoveGroup(head.nA);
        FixCurrentLayer();
        NotifyStack(false);
        return kResultOK;
    }
    int32_t words[3] = { head.nA, 0, head.nB };
    if (int32_t result = stream->ReadLong3(words))
        return NothingReplayed(result);
    const int32_t current = manager->GetCurrent();
    manager->SetCurrentLayer(head.nA - 1);
    if (int32_t result = manager->AddLayer(false, false, kLayerTypeGroupEnd, head.nA - 1, false)) {
        manager->SetCurrentLayer(current);
        return NothingReplayed(result);
    }
    // Without its start the end marker stays alone; the stack is told either way.
    const int32_t result = manager->AddLayer(true, false, words[2], head.nA, false);
    NotifyStack(false);
    return result;
}

int32_t CHCRUndoManager::ReplayRasterised(bool undo, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    if (!undo) {
        if (head.nA + 1 <= manager->GetCount()) {
            // A layer that cannot be turned into pixels stays as it was.
            if (int32_t result = manager->RasteriseLayer(head.nA))
                return NothingReplayed(result);
        }
        NotifyStack(false);
        return kResultOK;
    }
    if (head.nB < 0)
        return NothingReplayed(kResultEndOfData);
    vCProgress progress(100, vCString(), 1);
    manager->RemoveLayerAt(head.nA);
    int32_t result = manager->CreateLayer(head.nA, static_cast<uint32_t>(head.nB));
    if (result == kResultOK)
        result = ReadLayerRecord(LayerAtIndex(std::clamp(head.nA, 0, manager->GetCount() - 1)), stream, &progress);
    manager->SetCurrentLayer(head.nA);
    NotifyStack(false);
    return result;
}

// --- Property exchange (undo and redo alike). ---

int32_t CHCRUndoManager::ExchangeProperties(const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    int32_t count = 0;
    int32_t index = 0;
    if (int32_t result = stream->ReadLong(&count))
        return NothingReplayed(result);
    if (int32_t result = stream->ReadLong(&index))
        return NothingReplayed(result);
    count = std::clamp(count, 0, manager->GetCount());
    const int64_t recordAt = stream->Tell();
    vCMemFile replaced;
    LayerReadContext context;
    context.source = LayerReadContext::Source::UndoStep;
    context.canvasWidth = m_pCanvas->GetWidth();
    context.canvasHeight = m_pCanvas->GetHeight();
    // Writes the layer's present header aside, then lets it take the step's header of that length; the
    // stream goes on at the record's end. 0 or the first failure.
    auto exchange = [&](CLayerBase* layer) -> int32_t {
        if (!layer)
            return kResultNotFound;
        const int64_t before = replaced.GetSize();
        if (int32_t result = layer->WriteHeader(&replaced))
            return result;
        const int64_t length = replaced.GetSize() - before;
        const int64_t at = stream->Tell();
        const int32_t result = layer->ReadRecord(stream, length, nullptr, context);
        const int32_t placed = stream->Seek(at + length);
        return result != kResultOK ? result : placed;
    };
    int32_t result = kResultOK;
    if (index < 0) {
        for (int32_t i = 0; i < count && result == kResultOK; ++i)
            result = exchange(LayerAtIndex(i));
    } else if (manager->GetCount() > 0) {
        index = std::min(index, manager->GetCount() - 1);
        CLayerBase* layer = LayerAtIndex(index);
        const int32_t type = layer->GetType();
        const bool sameKind = type == head.nB || (IsGroupStartType(type) && IsGroupStartType(head.nB));
        // A layer of another kind than the recorded one (a cleared text layer is an empty paint layer
        // now) is replaced by one of the recorded kind first. A replaceable layer of the recorded kind
        // stays: replacing it would hand the step a new layer's header and the way back would be lost.
        if (!sameKind && head.nB >= 0 && !IsGroupStartType(type))
            result = ReplaceLayer(index, head.nB, false);
        if (result == kResultOK)
            result = exchange(LayerAtIndex(index));
    }
    // The step now holds the values that were replaced, ready for the opposite direction. When the
    // exchange stopped part way the step keeps what it held: only some layers took its values.
    if (result == kResultOK && static_cast<int64_t>(head.nCount) - 8 == replaced.GetSize()) {
        result = stream->Seek(recordAt);
        if (result == kResultOK)
            result = stream->WriteBytes(replaced.Data(), static_cast<int32_t>(replaced.GetSize()));
    }
    manager->Normalise();
    NotifyStack(false);
    return result;
}

// --- The painting resized and turned. ---

int32_t CHCRUndoManager::ReplayCanvasSize(bool undo, vCStream* stream, CProjectInfo* project)
{
    CLayerManager* manager = Layers();
    int32_t oldWidth = 0;
    int32_t oldHeight = 0;
    LayerResizeRecord request;
    int32_t result = stream->ReadLong(&oldWidth);
    if (result == kResultOK)
        result = stream->ReadLong(&oldHeight);
    if (result == kResultOK)
        result = stream->ReadExact(&request, static_cast<int32_t>(sizeof(LayerResizeRecord)));
    if (result != kResultOK)
        return NothingReplayed(result);
    if (undo) {
        result = ReplayCanvasSizeUndo(stream, oldWidth, oldHeight);
        if (m_bNothingReplayed)
            return result;
    } else if (manager->GetCount() > 0) {
        result = m_pCanvas->ResizePainting(&request, 0);
    }
    // The block map and the interface follow the size the painting has now: the recorded size, or
    // wherever a resize that stopped part way left it.
    project->nWidth = m_pCanvas->GetWidth();
    project->nHeight = m_pCanvas->GetHeight();
    const int32_t stored = OpenStore(project->nWidth, project->nHeight);
    if (result == kResultOK)
        result = stored;
    NotifyUI(ResourceIds::kMsgNewPainting, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(project), 0);
    if (undo)
        NotifyStack(false);
    else
        NotifyUI(ResourceIds::kMsgSizeChanged, reinterpret_cast<PXMsgWord>(this), 0, 0);
    return result;
}

// The undo of a resize: the canvas back at the old size, every recorded layer resized to it and read
// back from its record, then the paper's values. A layer that fails to resize or read does not stop
// the walk (the ones after it still take the old size), a record whose end is lost does; the first
// failure is returned.
int32_t CHCRUndoManager::ReplayCanvasSizeUndo(vCStream* stream, int32_t oldWidth, int32_t oldHeight)
{
    CLayerManager* manager = Layers();
    uint32_t recorded = 0;
    if (int32_t result = stream->ReadULong(&recorded))
        return NothingReplayed(result);
    vCProgress progress(100, vCString(), 1);
    // FIXME: the main window's backdrop holds its updates while the layers change size once the
    // backbone hands the history its window; until then the canvas redraws after the replay.
    if (int32_t result = m_pCanvas->SetCanvasSize(oldWidth, oldHeight))
        return result;
    int32_t result = kResultOK;
    auto note = [&result](int32_t step) {
        if (result == kResultOK)
            result = step;
    };
    bool intact = true;
    PaintingResizeRecord toOld;
    toOld.nWidth = oldWidth;
    toOld.nHeight = oldHeight;
    for (uint32_t i = 0; i < recorded && intact; ++i) {
        // A record without its layer (the stack holds fewer) is passed over.
        CLayerBase* layer = LayerAtIndex(static_cast<int32_t>(i));
        const int32_t resized = layer ? layer->Resize(toOld) : kResultNotFound;
        if (resized == kResultOK) {
            const int32_t read = ReadLayerRecord(layer, stream, &progress);
            note(read);
            intact = read != kResultEndOfData;
            continue;
        }
        if (layer)
            note(resized);
        const int32_t skipped = SkipFramedRecord(stream);
        note(skipped);
        intact = skipped == kResultOK;
    }
    vCRPoint grainOffset;
    float paperScale = 0.0f;
    vCRPoint paperOffset;
    float colouredScale = 0.0f;
    int32_t paperRead = intact ? stream->ReadRPoint(&grainOffset) : kResultEndOfData;
    if (paperRead == kResultOK)
        paperRead = stream->ReadFloat(&paperScale);
    if (paperRead == kResultOK)
        paperRead = stream->ReadRPoint(&paperOffset);
    if (paperRead == kResultOK)
        paperRead = stream->ReadFloat(&colouredScale);
    note(paperRead);
    if (paperRead == kResultOK) {
        // The recorded offset comes back as it was: rounding it to whole pixels would move the grain
        // of a painting whose earlier resize left it between pixels.
        manager->SetGrainOffset(grainOffset);
        manager->SetPaperScale(paperScale);
        CColouredPaperInfo paper;
        manager->AccessPaperSettings(&paper, false, false);
        paper.ptOffset = paperOffset;
        paper.fScale = colouredScale;
        manager->AccessPaperSettings(&paper, true, true);
    }
    return result;
}

// A quarter turn either way; the block map follows the painting's size whether the turn went through
// or stopped part way.
int32_t CHCRUndoManager::ReplayQuarterTurn(bool undo, const CUndoStepHeader& head)
{
    const int32_t direction = undo ? (head.nA != 0 ? 1 : 0) : (head.nA == 0 ? 1 : 0);
    const int32_t turned = m_pCanvas->RotatePainting90(direction, 0);
    const int32_t stored = OpenStore(m_pCanvas->GetWidth(), m_pCanvas->GetHeight());
    return turned != kResultOK ? turned : stored;
}

// --- Sticker steps. ---

int32_t CHCRUndoManager::ReplayStickerStep(bool undo)
{
    const uint32_t type = m_Head.nType;
    const int32_t a = m_Head.nA;
    if (type < kStepStickerAdded || type > kStepStickerPair || !LayerAtIndex(a))
        return NothingReplayed(kResultBadArgument);
    bool replaced = false;
    CLayerBase* layer = LayerAtIndex(a);
    if (layer->GetType() != kLayerTypeSticker || layer->GetFreshFlag()) {
        const int32_t result = ReplaceLayer(a, kLayerTypeSticker, false);
        NotifyUI(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(this), 1, 0);
        if (result != kResultOK)
            return result;
        replaced = true;
    }
    if (!LayerAtIndex(a) || LayerAtIndex(a)->GetType() != kLayerTypeSticker)
        return replaced ? kResultBadArgument : NothingReplayed(kResultBadArgument);
    const int32_t unit = type == kStepStickerPair ? kStickerPairRecordSize : kStickerRecordSize;
    m_pCanvas->ResetDirtySpans();
    const int64_t start = m_StepFile.Tell();
    // The records in replay order (last first for an undo), each applied by the sticker layer; the
    // changed and reordered records are written back holding the placement they replaced, for the
    // opposite direction. A layer that keeps no instances (a paint layer of the sticker type) leaves
    // the records as they are.
    auto* target = dynamic_cast<CStickerUndoTarget*>(LayerAtIndex(a));
    uint8_t record[kStickerPairRecordSize] = {};
    vCRect changed {};
    int32_t result = kResultOK;
    for (uint32_t i = 0; i < m_Head.nCount && result == kResultOK; ++i) {
        const uint32_t j = undo ? m_Head.nCount - 1 - i : i;
        const int64_t at = start + static_cast<int64_t>(j) * unit;
        result = m_StepFile.Seek(at);
        if (result == kResultOK)
            result = m_StepFile.ReadExact(record, unit);
        if (result != kResultOK || !target)
            continue;
        result = target->ApplyStickerRecord(static_cast<int32_t>(type), undo, record, &changed);
        if (result == kResultOK
            && (type == static_cast<uint32_t>(kStepStickerChanged)
                || type == static_cast<uint32_t>(kStepStickerPair))) {
            result = m_StepFile.Seek(at);
            if (result == kResultOK)
                result = m_StepFile.WriteBytes(record, unit);
        }
    }
    if (target && changed.right > changed.left && changed.bottom > changed.top) {
        const int32_t rendered = target->RenderStickerArea(changed);
        if (result == kResultOK)
            result = rendered;
    }
    const int64_t end = start + static_cast<int64_t>(unit) * m_Head.nCount + 16;
    const int32_t placed = m_StepFile.Seek(end);
    if (result == kResultOK)
        result = placed;
    if (!undo)
        m_nStepPosition = end;
    m_nPendingBytes = 0;
    if (replaced)
        NotifyUI(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(this), 1, 0);
    // Records that cannot be read changed nothing, unless the layer was replaced for them already.
    return result != kResultOK && !replaced ? NothingReplayed(result) : result;
}

// --- The coloured paper (undo and redo alike). ---

int32_t CHCRUndoManager::ReplayPaperStep(vCStream* stream)
{
    CLayerManager* manager = Layers();
    if (!manager || !stream)
        return NothingReplayed(kResultBadArgument);
    uint32_t flags = 0;
    if (int32_t result = stream->ReadULong(&flags))
        return NothingReplayed(result);
    CColouredPaperInfo current;
    manager->AccessPaperSettings(&current, false, false);
    vCMemFile replaced;
    if (int32_t result = current.WriteChunk(&replaced, static_cast<int32_t>(flags)))
        return NothingReplayed(result);
    vCString name;
    if (int32_t result = stream->ReadTextLine(name))
        return NothingReplayed(result);
    // Trim tab, space, LF and CR at both ends.
    auto blank = [](char16_t c) { return c == u'\t' || c == u' ' || c == u'\n' || c == u'\r'; };
    int32_t first = 0;
    int32_t last = name.Length();
    while (first < last && blank(name[first]))
        ++first;
    while (last > first && blank(name[last - 1]))
        --last;
    name = name.Mid(first, last - first);
    // Only a paper file this history made is opened; a name read back from a step is never trusted.
    if (name.IsEmpty() || !IsPaperFile(name))
        return NothingReplayed(kResultBadArgument);
    vCFile file;
    if (int32_t result = file.Open(name, vCFile::kModeUpdate))
        return NothingReplayed(result);
    CColouredPaperInfo stored;
    int32_t result = stored.ReadChunk(&file, file.GetLength());
    if (result != kResultOK) {
        (void)file.Close(); // only read from: a close failure loses nothing
        stored.ReleaseGrain();
        return NothingReplayed(result);
    }
    // The file now takes the paper that is replaced, for the opposite direction; the stored paper is
    // applied only when all of it (the close included) went through.
    result = file.Seek(0);
    if (result == kResultOK)
        result = file.WriteBytes(replaced.Data(), static_cast<int32_t>(replaced.GetSize()));
    if (result == kResultOK)
        result = file.SetSize(replaced.GetSize());
    const int32_t closed = file.Close();
    if (result == kResultOK)
        result = closed;
    if (result == kResultOK)
        // The answer is the stack's change notice, not a failure of the paper.
        (void)manager->OnMessage(
            ResourceIds::kMsgPaperApply, reinterpret_cast<PXMsgWord>(&stored), flags != 0 ? 1 : 0, 0, 1);
    stored.ReleaseGrain();
    return result;
}
