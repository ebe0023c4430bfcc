// Undo and redo: one call replays one step (with its companion steps) backwards or forwards through
// the canvas's layer stack, with the stack's own undo recording switched off for the whole replay so
// that a replay never records a step. Steps whose two directions exchange data (pixels, properties,
// sticker changes, paper) rewrite their data in place, so the same bytes serve the opposite direction;
// the others keep their data and repeat the recorded request (redo) or restore the recorded layers
// (undo).
//
// Companion steps (types 3, 9 and 10) are recorded just before the step they belong to: an undo that
// lands before one undoes it too; a redo of one redoes the step after it.

#include <document/CHCRUndoManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CColouredPaperInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/LayerGeometry.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>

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
    stream->Seek(start);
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
    if (paint && IsContentType(layer->GetType()) && paint->GetCellMap()->HasNoPaint())
        paint->UpdateWholePreview(
            vCRPoint { static_cast<float>(paint->GetWidth()), static_cast<float>(paint->GetHeight()) });
    // The next record starts where this one ends, whatever the layer took of it.
    if (stream->Tell() != end) {
        stream->Seek(end);
        if (!result)
            result = kResultEndOfData;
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
        NotifyUI(kMsgStackChanged, reinterpret_cast<PXMsgWord>(this), 1, 0);
    else
        NotifyBackbone(kMsgStackChanged, reinterpret_cast<PXMsgWord>(this), 1, 0);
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

// Replaces the layer at index by a new one of the type (no select, not recording), keeping the
// current index; the replacement is marked replaceable when asked.
void CHCRUndoManager::ReplaceLayer(int32_t index, int32_t type, bool replaceable)
{
    CLayerManager* manager = Layers();
    const int32_t current = manager->GetCurrent();
    manager->RemoveLayerAt(index);
    if (manager->AddLayer(false, false, type, index, false) == kResultOK && replaceable) {
        if (CLayerBase* layer = LayerAtIndex(index))
            layer->SetFreshFlag(1);
    }
    manager->SetCurrentLayer(current);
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

// Leaves the step by its end and redoes the step after it (a companion's own step).
void CHCRUndoManager::RedoFollowingStep()
{
    // FIXME: a failed seek is not reported here.
    (void)m_StepFile.Seek(m_nStepPosition);
    NotifyHistoryChanged();
    UndoRedo(false);
}

// --- One undo or redo. ---

// FIXME: an undo or redo reports no failure. The replays are best effort: a step whose layer
// operations or records fail part way leaves the painting as far as it got.
void CHCRUndoManager::UndoRedo(bool undo)
{
    if (!m_pCanvas)
        return;
    if (IsSnapshotPending())
        // A snapshot that cannot be written is dropped whole; the replay does not depend on it.
        (void)FlushPendingSnapshot();
    if (undo ? !CanUndo() : !CanRedo())
        return;
    CLayerManager* manager = Layers();
    if (manager->GetCount() == 0)
        return;
    manager->SetCurrentLayer(manager->GetCurrent());
    NotifyBackbone(kMsgReplayStarts, reinterpret_cast<PXMsgWord>(this), 0, 0);
    CProjectInfo project;
    project.nWidth = m_pCanvas->GetWidth();
    project.nHeight = m_pCanvas->GetHeight();
    QueryBackbone(kMsgProjectInfo, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&project), 0);

    vCStream* stream = nullptr;
    if (PositionAtStep(&stream, undo) != kResultOK || !stream)
        return;
    ReplayEnd end = ReplayEnd::Common;
    {
        RecordingOff off(manager);
        end = ReplayStep(undo, stream, &project);
    }
    if (end != ReplayEnd::Common)
        return;
    if (!undo)
        // FIXME: a failed seek is not reported here.
        (void)m_StepFile.Seek(m_nStepPosition);
    NotifyHistoryChanged();
    if (m_pCanvas->GetViewWidget())
        m_pCanvas->RedrawView(1);
    if (undo)
        UndoChainedStep();
}

CHCRUndoManager::ReplayEnd CHCRUndoManager::ReplayStep(bool undo, vCStream* stream, CProjectInfo* project)
{
    const CUndoStepHeader head = m_Head;
    switch (head.nType) {
    case kStepPixels:
        return ReplayPixelStep(undo) == kResultOK ? ReplayEnd::Common : ReplayEnd::Stopped;
    case kStepNewLayer:
    case kStepInsertedLayer:
        ReplayAddedLayer(undo, head);
        if (!undo && head.nType == kStepInsertedLayer) {
            RedoFollowingStep();
            return ReplayEnd::Done;
        }
        return ReplayEnd::Common;
    case kStepLayerImage:
    case kStepLayerRemoved:
        ReplayLayerImage(undo == (head.nType == kStepLayerImage), head, stream);
        return ReplayEnd::Common;
    case kStepLayerMoved:
    case kStepLayerMerged:
    case kStepLayersDuplicated:
        ReplayPairStep(undo, head, stream);
        return ReplayEnd::Common;
    case kStepLayerTransform:
    case kStepGroupTransform:
    case kStepAllTransform:
        ReplayTransformStep(undo, head, stream);
        return ReplayEnd::Common;
    case kStepLayerByTool:
        ReplayLayerByTool(undo, head);
        if (!undo) {
            RedoFollowingStep();
            return ReplayEnd::Done;
        }
        return ReplayEnd::Common;
    case kStepLayerCleared:
        if (!undo) {
            RedoFollowingStep();
            MakeFreshPaintLayer(head.nA);
        }
        return ReplayEnd::Common;
    case kStepMergeAll:
    case kStepMergeRange:
    case kStepRangeRemoved:
        ReplayManyLayers(undo, head, stream);
        return ReplayEnd::Common;
    case kStepCanvasSize:
        ReplayCanvasSize(undo, stream, project);
        return ReplayEnd::Common;
    case kStepProperties:
        ExchangeProperties(head, stream);
        return ReplayEnd::Common;
    case kStepGroupAdded:
        ReplayGroupAdded(undo, head, stream);
        return ReplayEnd::Common;
    case kStepRasterised:
        ReplayRasterised(undo, head, stream);
        return ReplayEnd::Common;
    case kStepStickerAdded:
    case kStepStickerRemoved:
    case kStepStickerChanged:
    case kStepStickerPair:
        // Best effort, like every replay (see UndoRedo).
        (void)ReplayStickerStep(undo);
        return ReplayEnd::Common;
    case kStepQuarterTurn: {
        const int32_t direction = undo ? (head.nA != 0 ? 1 : 0) : (head.nA == 0 ? 1 : 0);
        if (m_pCanvas->RotatePainting90(direction, 0) == kResultOK)
            // Best effort, like every replay (see UndoRedo).
            (void)OpenStore(m_pCanvas->GetWidth(), m_pCanvas->GetHeight());
        return ReplayEnd::Common;
    }
    case kStepPaper:
        // Best effort, like every replay (see UndoRedo).
        (void)ReplayPaperStep(stream);
        return ReplayEnd::Common;
    default:
        // Types that record nothing (19 to 23, 25, 26, 31, 32, above 34) are passed over.
        return ReplayEnd::Common;
    }
}

void CHCRUndoManager::UndoChainedStep()
{
    if (IsSnapshotPending() || (m_nStepPosition <= 0 && m_nStepFile <= 0))
        return;
    uint8_t trailer[16] = {};
    bool found = false;
    if (m_nStepPosition >= 32) {
        const int64_t at = m_StepFile.Tell();
        found = m_StepFile.Seek(m_nStepPosition - 16) == kResultOK && m_StepFile.ReadExact(trailer, 16) == kResultOK;
        // FIXME: a failed seek is not reported here.
        (void)m_StepFile.Seek(at);
    } else {
        // The step before lies at the end of the nearest earlier file that holds one.
        for (int32_t n = m_nStepFile - 1; n >= 0 && !found; --n) {
            if (m_aEndOffsets[n] < 32)
                continue;
            vCFile earlier;
            found = earlier.Open(m_aStepFileNames[n], vCFile::kModeRead) == kResultOK
                && earlier.Seek(m_aEndOffsets[n] - 16) == kResultOK && earlier.ReadExact(trailer, 16) == kResultOK;
            break;
        }
    }
    if (!found)
        return;
    const uint32_t type = DecodeHeader(trailer).nType;
    if (type == kStepInsertedLayer || type == kStepLayerByTool || type == kStepLayerCleared)
        UndoRedo(true);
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

// The layer at index (when there is one) made a fresh paint layer again: a layer of another type is
// replaced by a replaceable paint layer (the interface is told of the stack), then marked fresh.
void CHCRUndoManager::MakeFreshPaintLayer(int32_t index)
{
    CLayerBase* layer = LayerAtIndex(index);
    if (!layer)
        return;
    if (layer->GetType() != kLayerTypePaint) {
        ReplaceLayer(index, kLayerTypePaint, true);
        NotifyStack(true);
    }
    if ((layer = LayerAtIndex(index)) != nullptr)
        layer->SetFreshFlag(1);
}

void CHCRUndoManager::ReplayAddedLayer(bool undo, const CUndoStepHeader& head)
{
    CLayerManager* manager = Layers();
    if (undo) {
        // The painting's last layer stays; the redo that would add it back then only selects it.
        RemoveReplayedLayer(head.nA, manager->GetCount() < 2);
        return;
    }
    if (m_bKeptLayer) {
        manager->SetCurrentLayer(head.nA);
    } else {
        manager->SetCurrentLayer(head.nA - 1);
        // Best effort, like every replay (see UndoRedo).
        (void)manager->AddLayer(true, false, head.nB, head.nA, false);
        if (head.nB == -1) {
            if (CLayerBase* layer = LayerAtIndex(head.nA))
                layer->SetFreshFlag(1);
        }
    }
    m_bKeptLayer = 0;
    NotifyStack(false);
}

// Types 2 and 4: restore (add the recorded layer back) or remove the layer at a.
void CHCRUndoManager::ReplayLayerImage(bool remove, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    vCProgress progress(100, vCString(), 1);
    if (remove) {
        RemoveReplayedLayer(
            head.nA, head.nType == kStepLayerImage ? manager->GetCount() < 2 : manager->GetCount() == 0);
        return;
    }
    if (m_bKeptLayer) {
        manager->SetCurrentLayer(head.nA);
        NotifyStack(false);
        m_bKeptLayer = 0;
        return;
    }
    const int32_t type = head.nB == -1 ? kLayerTypePaint : head.nB;
    if (type < 0 || manager->CreateLayer(head.nA, static_cast<uint32_t>(type)) != kResultOK)
        return;
    const int32_t index = std::clamp(head.nA, 0, manager->GetCount() - 1);
    CLayerBase* layer = LayerAtIndex(index);
    if (layer && layer->IsContentLayer())
        // Best effort, like every replay (see UndoRedo).
        (void)ReadLayerRecord(layer, stream, &progress);
    if (head.nType == kStepLayerRemoved)
        manager->Normalise();
    manager->SetCurrentLayer(index);
    if (head.nType == kStepLayerRemoved && head.nB == -1 && layer) {
        layer->SetFreshFlag(1);
        if (auto* paint = dynamic_cast<CLayer*>(layer))
            paint->UpdateWholePreview(
                vCRPoint { static_cast<float>(paint->GetWidth()), static_cast<float>(paint->GetHeight()) });
    }
    NotifyStack(false);
    m_bKeptLayer = 0;
}

// --- Moves, merges of two layers, duplicates. ---

// Where a move left the moved layer: the record's target, except for a group moved past the top or
// the bottom of the stack, whose start marker the stack stops where the whole group still fits.
int32_t CHCRUndoManager::MovedBlockTop(const LayerPairRecord& record, int32_t type) const
{
    CLayerManager* manager = Layers();
    const int32_t count = manager->GetCount();
    if (!IsGroupStartType(type) || count == 0)
        return record.target;
    const int32_t target = std::clamp(record.target, 0, count - 1);
    if (record.target >= record.source)
        return target;
    CLayerBase* atTarget = LayerAtIndex(target);
    if (atTarget && IsGroupStartType(atTarget->GetType()))
        return target;
    // Moved down with too little room below the target: the group sits on the bottom of the stack, and
    // its start is the group start above the target whose group reaches down to index 0.
    for (int32_t i = target + 1; i < count; ++i) {
        CLayerBase* layer = LayerAtIndex(i);
        if (layer && IsGroupStartType(layer->GetType()) && manager->FindGroupEnd(i) == 0)
            return i;
    }
    return target;
}

void CHCRUndoManager::ReplayPairStep(bool undo, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    LayerPairRecord record;
    if (ReadPair(stream, &record))
        return;
    switch (head.nType) {
    case kStepLayerMoved:
        if (undo) {
            LayerPairRecord back { MovedBlockTop(record, head.nB), record.spare, record.source };
            manager->MoveLayer(&back, false);
            manager->SetCurrentLayer(record.source);
        } else {
            manager->MoveLayer(&record, false);
        }
        NotifyStack(false);
        return;
    case kStepLayersDuplicated:
        if (undo) {
            if (manager->GetCount() > 0)
                manager->RemoveLayerAt(record.target);
            NotifyStack(false);
        } else {
            // The stack stores a group's copy by the index of its top (the copy's start marker), which
            // is what the undo removes; asked again with that index, a copy placed below its group would
            // land elsewhere. The request that places it there again names the copy's bottom instead.
            CLayerBase* source = LayerAtIndex(record.source);
            if (source && IsGroupStartType(source->GetType())) {
                const int32_t end = manager->FindGroupEnd(record.source);
                const int32_t n = end >= 0 ? record.source - end + 1 : record.source + 1;
                const int32_t bottom = record.target - (n - 1);
                if (bottom < record.source)
                    record.target = bottom;
            }
            // Best effort, like every replay (see UndoRedo).
            (void)manager->DuplicateLayer(&record, false);
        }
        return;
    default:
        break;
    }
    // Merge down.
    if (!undo) {
        if (manager->GetCount() > 0)
            // Best effort, like every replay (see UndoRedo).
            (void)manager->MergeLayerDown(&record, false);
        NotifyStack(false);
        return;
    }
    if (head.nB < 0 || manager->CreateLayer(record.source, static_cast<uint32_t>(head.nB)) != kResultOK)
        return;
    if (LayerAtIndex(record.target) && LayerAtIndex(record.source)) {
        vCProgress progress(100, vCString(), 1);
        const int32_t firstKind = PeekRecordKind(stream);
        if (firstKind != kLayerTypePaint)
            // Best effort, like every replay (see UndoRedo).
            (void)manager->ChangeLayerType(record.target, firstKind);
        (void)ReadLayerRecord(LayerAtIndex(record.target), stream, &progress);
        const int32_t secondKind = PeekRecordKind(stream);
        if (secondKind != kLayerTypePaint)
            (void)manager->ChangeLayerType(record.source, secondKind);
        (void)ReadLayerRecord(LayerAtIndex(record.source), stream, &progress);
    }
    manager->SetCurrentLayer(record.source);
    manager->Normalise();
    NotifyStack(false);
}

// --- Transforms of a layer, a group or all layers. ---

void CHCRUndoManager::ReplayTransformStep(bool undo, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    LayerTransformRecord transform;
    if (ReadTransform(stream, &transform))
        return;
    uint32_t count = 1;
    if (head.nType != kStepLayerTransform && stream->ReadULong(&count))
        return;
    const vCPoint size { m_pCanvas->GetWidth(), m_pCanvas->GetHeight() };
    const bool rasterise = RasteriseWord(transform) != 0;
    vCProgress progress(100, vCString(), 1);
    // Layer i of the step: a - i for a layer or a group (from the start down), i for all layers.
    auto indexOf = [&](uint32_t i) {
        return head.nType == kStepAllTransform ? static_cast<int32_t>(i) : head.nA - static_cast<int32_t>(i);
    };
    if (!undo && head.nType == kStepAllTransform && rasterise)
        // Best effort, like every replay (see UndoRedo).
        (void)manager->RasteriseLayerOrGroup(-1, false);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t index = indexOf(i);
        if (!LayerAtIndex(index))
            break;
        if (undo) {
            if (rasterise && manager->ChangeLayerType(index, PeekRecordKind(stream)) != kResultOK)
                break;
            // Best effort, like every replay (see UndoRedo).
            (void)ReadLayerRecord(LayerAtIndex(index), stream, &progress);
            continue;
        }
        if (rasterise && head.nType != kStepAllTransform)
            // Best effort, like every replay (see UndoRedo).
            (void)manager->RasteriseLayer(index);
        CLayerBase* layer = LayerAtIndex(index);
        if (auto* paint = dynamic_cast<CLayer*>(layer); paint && paint->GetType() == kLayerTypePaint)
            paint->TransformCells(transform, size);
    }
    NotifyStack(false);
}

// --- Layers made by a tool. ---

void CHCRUndoManager::ReplayLayerByTool(bool undo, const CUndoStepHeader& head)
{
    CLayerBase* layer = LayerAtIndex(head.nA);
    if (!layer)
        return;
    if (undo) {
        MakeFreshPaintLayer(head.nA);
        return;
    }
    if (layer->GetType() == head.nB) {
        layer->SetFreshFlag(0);
        return;
    }
    ReplaceLayer(head.nA, head.nB, false);
    NotifyStack(true);
}

// --- Merges of many layers and removed ranges. ---

void CHCRUndoManager::ReplayManyLayers(bool undo, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    LayerPairRecord range;
    if (head.nType != kStepMergeAll && ReadPair(stream, &range))
        return;
    if (!undo) {
        if (head.nType == kStepMergeAll && manager->GetCount() > 1)
            // Best effort, like every replay (see UndoRedo).
            (void)manager->MergeAllLayers(false);
        else if (head.nType == kStepMergeRange && manager->GetCount() > 0)
            (void)manager->MergeGroup(head.nA, false);
        else if (head.nType == kStepRangeRemoved && manager->GetCount() > 0)
            manager->RemoveGroup(head.nA);
        NotifyStack(false);
        return;
    }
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
    uint32_t count = 0;
    if (stream->ReadULong(&count))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        // Removed ranges are stored from the top down and each record goes in at the low index,
        // pushing the earlier ones up; the others are stored bottom up, each at its own index.
        const int32_t index = head.nType == kStepRangeRemoved ? low : low + static_cast<int32_t>(i);
        const int32_t kind = PeekRecordKind(stream);
        if (kind < 0 || CreateFromRecord(index, kind, stream, &progress) == kResultEndOfData)
            break;
        (void)progress.Step(1); // the bar only reports here: the work is not stopped halfway
    }
    manager->Normalise();
    if (head.nType == kStepRangeRemoved)
        FixCurrentLayer();
    NotifyStack(false);
}

// --- Groups added, layers rasterised. ---

void CHCRUndoManager::ReplayGroupAdded(bool undo, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    if (undo) {
        if (manager->GetCount() > 0)
            manager->RemoveGroup(head.nA);
        FixCurrentLayer();
        NotifyStack(false);
        return;
    }
    int32_t words[3] = { head.nA, 0, head.nB };
    stream->ReadLong3(words);
    manager->SetCurrentLayer(head.nA - 1);
    // Best effort, like every replay (see UndoRedo).
    (void)manager->AddLayer(false, false, kLayerTypeGroupEnd, head.nA - 1, false);
    (void)manager->AddLayer(true, false, words[2], head.nA, false);
    NotifyStack(false);
}

void CHCRUndoManager::ReplayRasterised(bool undo, const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    if (!undo) {
        if (head.nA + 1 <= manager->GetCount())
            // Best effort, like every replay (see UndoRedo).
            (void)manager->RasteriseLayer(head.nA);
        NotifyStack(false);
        return;
    }
    vCProgress progress(100, vCString(), 1);
    manager->RemoveLayerAt(head.nA);
    if (head.nB >= 0 && manager->CreateLayer(head.nA, static_cast<uint32_t>(head.nB)) == kResultOK)
        // Best effort, like every replay (see UndoRedo).
        (void)ReadLayerRecord(LayerAtIndex(std::clamp(head.nA, 0, manager->GetCount() - 1)), stream, &progress);
    manager->SetCurrentLayer(head.nA);
    NotifyStack(false);
}

// --- Property exchange (undo and redo alike). ---

void CHCRUndoManager::ExchangeProperties(const CUndoStepHeader& head, vCStream* stream)
{
    CLayerManager* manager = Layers();
    int32_t count = 0;
    int32_t index = 0;
    if (stream->ReadLong(&count) || stream->ReadLong(&index))
        return;
    count = std::clamp(count, 0, manager->GetCount());
    const int64_t recordAt = stream->Tell();
    vCMemFile replaced;
    LayerReadContext context;
    context.source = LayerReadContext::Source::UndoStep;
    context.canvasWidth = m_pCanvas->GetWidth();
    context.canvasHeight = m_pCanvas->GetHeight();
    // Writes the layer's present header aside, then lets it take the step's header of that length.
    auto exchange = [&](CLayerBase* layer) {
        const int64_t before = replaced.GetSize();
        if (!layer || layer->WriteHeader(&replaced))
            return false;
        const int64_t length = replaced.GetSize() - before;
        const int64_t at = stream->Tell();
        // The header is taken as far as it reads; the stream goes on at the record's end either way.
        (void)layer->ReadRecord(stream, length, nullptr, context);
        return stream->Seek(at + length) == kResultOK;
    };
    if (index < 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (!exchange(LayerAtIndex(i)))
                break;
        }
    } else if (manager->GetCount() > 0) {
        index = std::min(index, manager->GetCount() - 1);
        CLayerBase* layer = LayerAtIndex(index);
        const int32_t type = layer->GetType();
        const bool sameKind = type == head.nB || (IsGroupStartType(type) && IsGroupStartType(head.nB));
        // A layer of another kind than the recorded one (a cleared text layer is an empty paint layer
        // now) is replaced by one of the recorded kind first. A replaceable layer of the recorded kind
        // stays: replacing it would hand the step a new layer's header and the way back would be lost.
        if (!sameKind && head.nB >= 0 && !IsGroupStartType(type))
            ReplaceLayer(index, head.nB, false);
        exchange(LayerAtIndex(index));
    }
    // The step now holds the values that were replaced, ready for the opposite direction.
    if (static_cast<int64_t>(head.nCount) - 8 == replaced.GetSize() && stream->Seek(recordAt) == kResultOK)
        stream->WriteBytes(replaced.Data(), static_cast<int32_t>(replaced.GetSize()));
    manager->Normalise();
    NotifyStack(false);
}

// --- The painting resized. ---

void CHCRUndoManager::ReplayCanvasSize(bool undo, vCStream* stream, CProjectInfo* project)
{
    CLayerManager* manager = Layers();
    int32_t oldWidth = 0;
    int32_t oldHeight = 0;
    LayerResizeRecord request;
    if (stream->ReadLong(&oldWidth) || stream->ReadLong(&oldHeight)
        || stream->ReadExact(&request, static_cast<int32_t>(sizeof(LayerResizeRecord))))
        return;
    if (!undo) {
        if (manager->GetCount() > 0) {
            project->nWidth = request.newWidth;
            project->nHeight = request.newHeight;
            // Best effort, like every replay (see UndoRedo).
            (void)m_pCanvas->ResizePainting(&request, 0);
        }
        (void)OpenStore(project->nWidth, project->nHeight);
        NotifyUI(kMsgNewDocument, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(project), 0);
        NotifyUI(kMsgSizeReplayed, reinterpret_cast<PXMsgWord>(this), 0, 0);
        return;
    }
    uint32_t recorded = 0;
    vCProgress progress(100, vCString(), 1);
    // FIXME: the main window's backdrop holds its updates while the layers change size once the
    // backbone hands the history its window; until then the canvas redraws after the replay.
    if (!stream->ReadULong(&recorded) && m_pCanvas->SetCanvasSize(oldWidth, oldHeight) == kResultOK) {
        bool intact = true;
        PaintingResizeRecord toOld;
        toOld.nWidth = oldWidth;
        toOld.nHeight = oldHeight;
        for (uint32_t i = 0; i < recorded && intact; ++i) {
            CLayerBase* layer = LayerAtIndex(static_cast<int32_t>(i));
            if (layer && layer->Resize(toOld) == kResultOK)
                intact = ReadLayerRecord(layer, stream, &progress) != kResultEndOfData;
            else
                intact = SkipFramedRecord(stream) == kResultOK;
        }
        vCRPoint grainOffset;
        float paperScale = 0.0f;
        vCRPoint paperOffset;
        float colouredScale = 0.0f;
        if (intact && !stream->ReadRPoint(&grainOffset) && !stream->ReadFloat(&paperScale)
            && !stream->ReadRPoint(&paperOffset) && !stream->ReadFloat(&colouredScale)) {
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
    }
    project->nWidth = oldWidth;
    project->nHeight = oldHeight;
    // Best effort, like every replay (see UndoRedo).
    (void)OpenStore(oldWidth, oldHeight);
    NotifyUI(kMsgNewDocument, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(project), 0);
    NotifyStack(false);
}

// --- Sticker steps. ---

int32_t CHCRUndoManager::ReplayStickerStep(bool undo)
{
    const uint32_t type = m_Head.nType;
    const int32_t a = m_Head.nA;
    if (type < kStepStickerAdded || type > kStepStickerPair || !LayerAtIndex(a))
        return kResultBadArgument;
    bool replaced = false;
    CLayerBase* layer = LayerAtIndex(a);
    if (layer->GetType() != kLayerTypeSticker || layer->GetFreshFlag()) {
        ReplaceLayer(a, kLayerTypeSticker, false);
        replaced = true;
    }
    if (!LayerAtIndex(a) || LayerAtIndex(a)->GetType() != kLayerTypeSticker)
        return kResultBadArgument;
    const int32_t unit = type == kStepStickerPair ? kStickerPairRecordSize : kStickerRecordSize;
    m_pCanvas->ResetDirtySpans();
    const int64_t start = m_StepFile.Tell();
    // FIXME: sticker layers keep their instances when the sticker layer class arrives; until then the
    // records are walked in replay order (last first for an undo) and left as they are, so the step
    // position moves over the step and nothing of the layer changes.
    uint8_t record[kStickerPairRecordSize] = {};
    for (uint32_t i = 0; i < m_Head.nCount; ++i) {
        const uint32_t j = undo ? m_Head.nCount - 1 - i : i;
        if (m_StepFile.Seek(start + static_cast<int64_t>(j) * unit) || m_StepFile.ReadExact(record, unit))
            break;
    }
    const int64_t end = start + static_cast<int64_t>(unit) * m_Head.nCount + 16;
    // FIXME: a failed seek is not reported here.
    (void)m_StepFile.Seek(end);
    if (!undo)
        m_nStepPosition = end;
    m_nPendingBytes = 0;
    if (replaced)
        NotifyUI(kMsgStackChanged, reinterpret_cast<PXMsgWord>(this), 1, 0);
    return kResultOK;
}

// --- The coloured paper (undo and redo alike). ---

int32_t CHCRUndoManager::ReplayPaperStep(vCStream* stream)
{
    CLayerManager* manager = Layers();
    if (!manager || !stream)
        return kResultBadArgument;
    uint32_t flags = 0;
    if (int32_t result = stream->ReadULong(&flags))
        return result;
    CColouredPaperInfo current;
    manager->AccessPaperSettings(&current, false, false);
    vCMemFile replaced;
    if (int32_t result = current.WriteChunk(&replaced, static_cast<int32_t>(flags)))
        return result;
    vCString name;
    stream->ReadTextLine(name);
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
        return kResultOK;
    vCFile file;
    if (int32_t result = file.Open(name, vCFile::kModeUpdate))
        return result;
    CColouredPaperInfo stored;
    int32_t result = stored.ReadChunk(&file, file.GetLength());
    if (!result)
        result = file.Seek(0);
    if (!result)
        result = file.WriteBytes(replaced.Data(), static_cast<int32_t>(replaced.GetSize()));
    if (!result)
        result = file.SetSize(replaced.GetSize());
    (void)file.Close(); // a close failure leaves nothing more to do here
    if (!result)
        manager->OnMessage(kMsgPaperApply, reinterpret_cast<PXMsgWord>(&stored), flags != 0 ? 1 : 0, 0, 1);
    stored.ReleaseGrain();
    return result;
}
