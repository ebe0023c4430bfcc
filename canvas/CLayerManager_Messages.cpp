// The layer stack's message handler: every command and query that the interface, script playback and
// the undo history send to the layer manager, and the commands without an operation of their own
// (select, delete, clear, move, visibility, opacity, blend modes, names, group open or closed, locks).
// A command tells the undo recorder before it changes anything, posts "document changed" to the
// backbone before a change of the painting and "stack changed" after a change of the stack.

#include <canvas/CLayerManager.h>
#include <canvas/StickerUndoTarget.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/LayerMessages.h>

#include <foundation/CJobCounter.h>
#include <foundation/CResourcePool.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCProgress.h>
#include <foundation/vCResourceObject.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kSilentTotal = 100;

bool IsGroupStart(const CLayerBase* layer)
{
    return layer && (layer->GetType() == kLayerTypeGroupOpen || layer->GetType() == kLayerTypeGroupClosed);
}

bool IsTextLayer(const CLayerBase* layer)
{
    return layer && layer->GetType() == kLayerTypeText;
}

// The float flag of a query: 1.0 or 0.0.
float FlagValue(int32_t on)
{
    return on ? 1.0f : 0.0f;
}

bool IsTextEditingMessage(uint32_t id)
{
    return id == ResourceIds::kMsgSelectTool || id == ResourceIds::kMsgLayerTextEdit
        || (id >= ResourceIds::kMsgLayerTextFirst && id <= ResourceIds::kMsgTextSettings);
}

bool IsStickerMessage(uint32_t id)
{
    return id == ResourceIds::kMsgLayerStickerA || id == ResourceIds::kMsgLayerStickerB
        || id == ResourceIds::kMsgLayerStickerC;
}

bool IsValueRecordMessage(uint32_t id)
{
    switch (id) {
    case ResourceIds::kMsgLayerOpacity:
    case ResourceIds::kMsgLayerVisibility:
    case ResourceIds::kMsgLayerBlendMode:
    case ResourceIds::kMsgLayerBumpBlendMode:
    case ResourceIds::kMsgLayerName:
    case ResourceIds::kMsgLayerGroupOpen:
    case ResourceIds::kMsgLayerCanDelete:
    case ResourceIds::kMsgLayerLocked:
    case ResourceIds::kMsgLayerPositionLock:
    case ResourceIds::kMsgLayerPaintLock:
    case ResourceIds::kMsgLayerLockAll:
    case ResourceIds::kMsgLayerAnyLock:
    case ResourceIds::kMsgLayerIsBlank:
    case ResourceIds::kMsgLayerHasClearable:
    case ResourceIds::kMsgLayerBySerial:
    case ResourceIds::kMsgLayerIndexBySerial:
    case ResourceIds::kMsgLayerSerialOfLayer:
        return true;
    default:
        return false;
    }
}

vCRPoint LayerExtent(CLayerBase* layer)
{
    return vCRPoint { static_cast<float>(layer->GetWidth()), static_cast<float>(layer->GetHeight()) };
}

} // namespace

// The stack's commands and queries that have no group of their own: each row of the table names a
// message and the body that answers it; a message without a row is answered 0.
struct CLayerManager::StackMessages {
    // One message to the stack: its words and the 64-bit layer index that data and extra make.
    struct Call {
        uint32_t id;
        PXMsgWord sender;
        PXMsgWord data;
        PXMsgWord extra;
        int32_t set;
        int64_t index;
    };
    using Body = int32_t (*)(CLayerManager& stack, const Call& call);
    struct Row {
        uint32_t id;
        Body body;
    };

    static const Row kRows[];
    static const Row* Find(uint32_t id);

    // --- Queries. ---

    static int32_t StackChangedNotice(CLayerManager&, const Call&)
    {
        CLayer::SetPreviewRefresh(0);
        return kResultOK;
    }

    static int32_t Adjustment(CLayerManager&, const Call&)
    {
        // No adjustment of a layer's colours exists in this stack: whatever the id, nothing changes.
        return kResultNotFound;
    }

    static int32_t Count(CLayerManager& stack, const Call& call)
    {
        if (call.data)
            *reinterpret_cast<int32_t*>(call.data) = stack.m_aLayers.GetCount();
        return kResultOK;
    }

    static int32_t CountInGroup(CLayerManager& stack, const Call& call)
    {
        if (call.data)
            stack.CountLayers(reinterpret_cast<LayerCountQuery*>(call.data));
        return kResultOK;
    }

    static int32_t Current(CLayerManager& stack, const Call& call)
    {
        return stack.OnSelectMessage(reinterpret_cast<int32_t*>(call.data), call.set);
    }

    static int32_t CellFlags(CLayerManager& stack, const Call& call)
    {
        return stack.OnCellFlagsMessage(call.id, call.index);
    }

    static int32_t PaperGrain(CLayerManager& stack, const Call& call)
    {
        return stack.OnPaperGrainQuery(call.index, reinterpret_cast<CImage8**>(call.sender));
    }

    static int32_t GroupState(CLayerManager& stack, const Call& call)
    {
        if (auto* state = reinterpret_cast<LayerGroupState*>(call.data)) {
            if (CLayerBase* layer = stack.GetLayerAt(state->nLeading))
                layer->GetGroupState(state);
        }
        return kResultOK;
    }

    static int32_t QueryZero(CLayerManager&, const Call& call)
    {
        if (call.data)
            *reinterpret_cast<int32_t*>(call.data) = 0;
        return kResultOK;
    }

    static int32_t KnownResource(CLayerManager& stack, const Call& call)
    {
        if (call.data)
            *reinterpret_cast<int32_t*>(call.data)
                = stack.IsKnownResource(reinterpret_cast<vCResourceObject*>(call.sender)) ? 1 : 0;
        return kResultOK;
    }

    static int32_t ImageSize(CLayerManager& stack, const Call& call)
    {
        return stack.OnImageSizeMessage(reinterpret_cast<int32_t*>(call.data), call.set);
    }

    static int32_t Thumbnail(CLayerManager& stack, const Call& call)
    {
        return stack.OnThumbnailMessage(reinterpret_cast<const LayerThumbnailRecord*>(call.data));
    }

    static int32_t LayerImage(CLayerManager& stack, const Call& call)
    {
        return stack.OnLayerImageQuery(call.index, reinterpret_cast<CImage**>(call.sender));
    }

    static int32_t SecondColour(CLayerManager& stack, const Call& call)
    {
        if (!call.data)
            return kResultOK;
        if (call.set)
            stack.m_nColour2 = *reinterpret_cast<uint32_t*>(call.data) | 0xFF000000u;
        else
            *reinterpret_cast<uint32_t*>(call.data) = stack.m_nColour2;
        return kResultOK;
    }

    // --- Commands on the stack. ---

    static int32_t Add(CLayerManager& stack, const Call& call)
    {
        return stack.OnAddMessage(static_cast<int32_t>(call.index), call.id == ResourceIds::kMsgLayerInsert);
    }

    static int32_t Delete(CLayerManager& stack, const Call& call)
    {
        if (stack.m_aLayers.GetCount() < 2 || !stack.CanDeleteLayer(stack.ClampIndex(call.index)))
            return kResultOK;
        stack.PostDocumentChanged();
        return stack.DeleteLayer(stack.ClampIndex(call.index));
    }

    static int32_t Clear(CLayerManager& stack, const Call& call)
    {
        stack.PostDocumentChanged();
        const bool outside = call.index < 0 || call.index >= stack.m_aLayers.GetCount();
        return stack.ClearLayer(outside ? -1 : static_cast<int32_t>(call.index));
    }

    static int32_t MergeDown(CLayerManager& stack, const Call& call)
    {
        stack.PostDocumentChanged();
        return stack.MergeLayerDown(reinterpret_cast<LayerPairRecord*>(call.data), true);
    }

    static int32_t Move(CLayerManager& stack, const Call& call)
    {
        stack.PostDocumentChanged();
        stack.MoveLayer(reinterpret_cast<LayerPairRecord*>(call.data), true);
        stack.StackChanged(1);
        return kResultOK;
    }

    static int32_t Duplicate(CLayerManager& stack, const Call& call)
    {
        stack.PostDocumentChanged();
        return stack.DuplicateLayer(reinterpret_cast<LayerPairRecord*>(call.data), true);
    }

    static int32_t MergeAll(CLayerManager& stack, const Call&)
    {
        stack.PostDocumentChanged();
        return stack.MergeAllLayers(true);
    }

    static int32_t MergeOneGroup(CLayerManager& stack, const Call& call)
    {
        stack.PostDocumentChanged();
        return stack.MergeGroup(stack.ClampIndex(call.index), true);
    }

    static int32_t Refused(CLayerManager& stack, const Call& call)
    {
        stack.SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
        return call.id == ResourceIds::kMsgLayerRefused5 ? kResultOutOfMemory : kResultNotFound;
    }

    static int32_t Reveal(CLayerManager& stack, const Call& call)
    {
        stack.RevealLayer(static_cast<int32_t>(call.data));
        return kResultOK;
    }

    static int32_t KeepResource(CLayerManager& stack, const Call& call)
    {
        return call.data ? stack.m_Pool.Add(reinterpret_cast<vCResourceObject*>(call.data)) : kResultOK;
    }

    static int32_t ClearSelection(CLayerManager& stack, const Call& call)
    {
        return stack.OnClearSelectionMessage(call.index);
    }

    static int32_t RasteriseCommand(CLayerManager& stack, const Call& call)
    {
        return stack.OnRasteriseMessage(call.index);
    }

    static int32_t SetCurrentQuietly(CLayerManager& stack, const Call& call)
    {
        stack.SetCurrentLayer(static_cast<int32_t>(call.data));
        return kResultOK;
    }

    static int32_t PlaceImage(CLayerManager& stack, const Call& call)
    {
        stack.PostDocumentChanged();
        return stack.FillLayerFromImage(reinterpret_cast<CImage*>(call.data), kPlaceStretched, true);
    }

    static int32_t SnapshotText(CLayerManager& stack, const Call& call)
    {
        for (int32_t i = 0; i < stack.m_aLayers.GetCount(); ++i) {
            if (stack.m_aLayers[i] == reinterpret_cast<CLayerBase*>(call.data) && IsTextLayer(stack.m_aLayers[i]))
                stack.SnapshotLayer(i);
        }
        return kResultOK;
    }

    static int32_t ClearPaperName(CLayerManager& stack, const Call&)
    {
        stack.m_sPaperName = vCString();
        return kResultOK;
    }

    // --- Transforms and stickers. ---

    static int32_t TransformStart(CLayerManager& stack, const Call& call)
    {
        return stack.StartLayerTransform(call.index);
    }

    static int32_t TransformEnd(CLayerManager& stack, const Call& call)
    {
        return stack.EndLayerTransform(call.data != 0 || call.extra != 0, reinterpret_cast<const void*>(call.sender));
    }

    static int32_t DistortAnswer(CLayerManager& stack, const Call& call)
    {
        return stack.OnTransformAnswer(static_cast<int64_t>(call.data));
    }

    static int32_t RenderStickers(CLayerManager& stack, const Call&)
    {
        // The sheets changed under the sticker layers: each renders its stickers again.
        int32_t first = kResultOK;
        for (CLayerBase* layer : stack.m_aLayers) {
            auto* stickers
                = layer && layer->GetType() == kLayerTypeSticker ? dynamic_cast<CStickerUndoTarget*>(layer) : nullptr;
            const int32_t result = stickers ? stickers->RenderAllStickers() : kResultOK;
            if (first == kResultOK)
                first = result;
        }
        return first;
    }
};

const CLayerManager::StackMessages::Row CLayerManager::StackMessages::kRows[] = {
    { ResourceIds::kMsgLayerStackChanged, StackChangedNotice },
    { ResourceIds::kMsgLayerAdjustment, Adjustment },
    { ResourceIds::kMsgLayerCount, Count },
    { ResourceIds::kMsgLayerCountB, Count },
    { ResourceIds::kMsgLayerCountInGroup, CountInGroup },
    { ResourceIds::kMsgLayerCurrent, Current },
    { ResourceIds::kMsgLayerClearCellFlags, CellFlags },
    { ResourceIds::kMsgLayerFlagPaintedCells, CellFlags },
    { ResourceIds::kMsgLayerPaperGrain, PaperGrain },
    { ResourceIds::kMsgLayerGroupState, GroupState },
    { ResourceIds::kMsgLayerAdd, Add },
    { ResourceIds::kMsgLayerInsert, Add },
    { ResourceIds::kMsgLayerDelete, Delete },
    { ResourceIds::kMsgLayerClear, Clear },
    { ResourceIds::kMsgLayerMergeDown, MergeDown },
    { ResourceIds::kMsgLayerMove, Move },
    { ResourceIds::kMsgLayerDuplicate, Duplicate },
    { ResourceIds::kMsgLayerMergeAll, MergeAll },
    { ResourceIds::kMsgLayerMergeGroup, MergeOneGroup },
    { ResourceIds::kMsgLayerRefused2a, Refused },
    { ResourceIds::kMsgLayerRefused2b, Refused },
    { ResourceIds::kMsgLayerRefused5, Refused },
    { ResourceIds::kMsgLayerQueryZeroA, QueryZero },
    { ResourceIds::kMsgLayerQueryZeroB, QueryZero },
    { ResourceIds::kMsgLayerReveal, Reveal },
    { ResourceIds::kMsgLayerKeepResource, KeepResource },
    { ResourceIds::kMsgLayerIsKnownResource, KnownResource },
    { ResourceIds::kMsgLayerClearSelection, ClearSelection },
    { ResourceIds::kMsgLayerRasterise, RasteriseCommand },
    { ResourceIds::kMsgLayerSetCurrentQuietly, SetCurrentQuietly },
    { ResourceIds::kMsgPlaceImage, PlaceImage },
    { ResourceIds::kMsgLayerImageSize, ImageSize },
    { ResourceIds::kMsgLayerThumbnail, Thumbnail },
    { ResourceIds::kMsgLayerImage, LayerImage },
    { ResourceIds::kMsgLayerSnapshotText, SnapshotText },
    { ResourceIds::kMsgLayerSecondColour, SecondColour },
    { ResourceIds::kMsgLayerClearPaperName, ClearPaperName },
    { ResourceIds::kMsgLayerStartTransform, TransformStart },
    { ResourceIds::kMsgLayerEndTransform, TransformEnd },
    { ResourceIds::kMsgConfirmDistortAnswer, DistortAnswer },
    { ResourceIds::kMsgLayerRenderStickers, RenderStickers },
};

const CLayerManager::StackMessages::Row* CLayerManager::StackMessages::Find(uint32_t id)
{
    const auto found = std::find_if(std::begin(kRows), std::end(kRows), [id](const Row& row) { return row.id == id; });
    return found == std::end(kRows) ? nullptr : found;
}

int32_t CLayerManager::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    bool handled = false;
    int32_t paper = HandlePaperMessage(id, sender, data, extra, set, &handled);
    if (handled)
        return paper;
    // Two of the notices this manager sends the interface share their ids with commands (the slot
    // notice with delete, the rasterise notice with rasterise). An interface that hands what it
    // receives on to the stack must not turn them into commands: the manager's own notices carry it
    // as the sender and are never taken as commands.
    if (sender == reinterpret_cast<PXMsgWord>(this)
        && (id == ResourceIds::kMsgLayerDelete || id == ResourceIds::kMsgLayerRasterise))
        return kResultOK;
    if (IsValueRecordMessage(id))
        return OnValueRecordMessage(id, reinterpret_cast<LayerValueRecord*>(data), data == 0 && extra == 0, set);
    if (IsTextEditingMessage(id)) {
        CLayerBase* current = GetLayerAt(m_nCurrent);
        return IsTextLayer(current) ? current->OnMessage(id, sender, data, extra, set) : kResultOK;
    }
    if (IsStickerMessage(id)) {
        for (CLayerBase* layer : m_aLayers) {
            if (!layer || layer->GetType() != kLayerTypeSticker)
                continue;
            if (int32_t result = layer->OnMessage(id, sender, data, extra, set))
                return result;
        }
        return kResultOK;
    }
    const StackMessages::Row* row = StackMessages::Find(id);
    if (!row)
        return kResultOK;
    return row->body(*this, StackMessages::Call { id, sender, data, extra, set, LayerIndexFromWords(data, extra) });
}

// --- Notices. ---

void CLayerManager::PostDocumentChanged()
{
    SendNotice(LayerNoticeRoute::Backbone, ResourceIds::kMsgPaintingChanged, 0, 0);
}

void CLayerManager::RefreshLayer(CLayerBase* layer)
{
    // The flattened preview and the painted bounds of a running range transform are found again.
    m_RangePreview.Clear();
    m_GroupTransform.painted.clear();
    // A content layer's area is recomposited by the canvas; a group marker's change reaches the view
    // as a property change of the stack.
    if (layer && layer->IsContentLayer()) {
        // A failed recomposite leaves a stale area that the next full composite repaints.
        if (m_pCanvas)
            (void)m_pCanvas->RecompositeLayerArea(layer);
        return;
    }
    StackChanged(0);
}

// --- Select. ---

int32_t CLayerManager::OnSelectMessage(int32_t* index, int32_t set)
{
    if (!index)
        return kResultOK;
    if (!set) {
        *index = m_nCurrent;
        return kResultOK;
    }
    if (m_aLayers.GetCount() == 0)
        return kResultOK;
    const int32_t next = ClampIndex(*index);
    if (next == m_nCurrent)
        return kResultOK;
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    NotifyTextEdit(GetLayerAt(m_nCurrent), 0);
    m_nCurrent = next;
    NotifyTextEdit(GetLayerAt(m_nCurrent), 0);
    SendNotice(
        LayerNoticeRoute::UI, ResourceIds::kMsgLayerCurrentChanged, LayerIndexLowWord(next), LayerIndexHighWord(next));
    return kResultOK;
}

// --- Add. ---

int32_t CLayerManager::OnAddMessage(int32_t type, bool asInsert)
{
    PostDocumentChanged();
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    switch (type) {
    case -1:
    case kLayerTypePaint:
    case kLayerTypeText:
    case kLayerTypeSticker: {
        if (int32_t result = AddLayer(true, true, type, m_nCurrent + 1, asInsert))
            return result;
        if (type == -1) {
            // A plain new layer keeps its update flag through the stack's notice.
            CLayerBase* layer = GetLayerAt(m_nCurrent);
            layer->SetFreshFlag(1);
            StackChanged(1);
            layer = GetLayerAt(m_nCurrent);
            if (layer)
                layer->SetFreshFlag(1);
        } else {
            StackChanged(1);
        }
        CLayer::SetPreviewRefresh(0);
        Normalise();
        return kResultOK;
    }
    case kLayerTypeGroupOpen:
    case kLayerTypeGroupClosed: {
        // An empty group above the current layer: its end marker first, then the start above it.
        const int32_t at = m_nCurrent + 1;
        if (int32_t result = AddLayer(false, false, kLayerTypeGroupEnd, at, false))
            return result;
        if (int32_t result = AddLayer(false, true, type, at + 1, false)) {
            DeleteSlot(std::min(at, m_aLayers.GetCount() - 1));
            Normalise();
            return result;
        }
        StackChanged(1);
        Normalise();
        return kResultOK;
    }
    default:
        return kResultOK;
    }
}

// --- Delete and clear. ---

int32_t CLayerManager::DeleteLayer(int32_t index)
{
    if (!CanDeleteLayer(index))
        return kResultBadArgument;
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    index = ClampIndex(index);
    CLayerBase* layer = m_aLayers[index];
    if (IsEditLocked(layer))
        return RefuseLocked();
    vCProgress progress(kSilentTotal, vCString(), vCProgress::kModeSilent);
    if (layer->IsContentLayer()) {
        // The change goes on whatever the history answers: a step not kept only leaves it without undo.
        if (m_pUndo)
            (void)m_pUndo->RecordLayerRemoval(index, layer, &progress);
        RemoveLayerAt(index);
    } else if (IsGroupStart(layer)) {
        const int32_t end = FindGroupEnd(index);
        // The change goes on whatever the history answers: a step not kept only leaves it without undo.
        if (m_pUndo)
            (void)m_pUndo->RecordLayerRangeRemoval(index, end >= 0 ? end : index, &m_aLayers, &progress);
        // A group without an end marker loses only its start marker, as recorded.
        RemoveGroup(index);
    }
    StackChanged(1);
    return kResultOK;
}

int32_t CLayerManager::ClearLayer(int32_t index)
{
    if (index < 0 || index >= m_aLayers.GetCount() || !m_aLayers[index])
        return kResultOK;
    CLayerBase* layer = m_aLayers[index];
    if (!layer->IsContentLayer())
        return kResultBadArgument;
    const int32_t type = layer->GetType();
    if (type == kLayerTypePaint && layer->IsEmpty())
        return kResultOK;
    if (IsEditLocked(layer))
        return RefuseLocked();
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    // The recorder keeps the mark and, after it, the step that carries the change: the blocks of a
    // paint layer's cells, or every instance of a sticker layer as removed (type 28), so one undo gives
    // the content back and a redo clears it again. The change goes on whatever the history answers: a
    // step not kept only leaves it without undo.
    if (m_pUndo)
        (void)m_pUndo->RecordLayerClearMark(index, type);

    const int32_t current = m_nCurrent;
    int32_t replaced = 0;
    if (type == kLayerTypePaint) {
        if (int32_t result = static_cast<CLayer*>(layer)->Clear())
            return result;
    } else {
        if (type == kLayerTypeText)
            SnapshotLayer(index);
        // The empty paint layer is made before the old one goes, so a failure loses nothing.
        const int32_t result = ChangeLayerType(index, kLayerTypePaint);
        m_nCurrent = current;
        ClampCurrent();
        if (result != kResultOK)
            return result;
        // The preview is only a thumbnail; refreshing it works on the image in memory and cannot fail.
        if (auto* paint = dynamic_cast<CLayer*>(GetLayerAt(index)))
            (void)paint->UpdateWholePreview(LayerExtent(paint));
        replaced = 1;
    }
    CLayerBase* cleared = GetLayerAt(index);
    cleared->SetFreshFlag(1);
    StackChanged(replaced);
    if ((cleared = GetLayerAt(index)) != nullptr)
        cleared->SetFreshFlag(1);
    return kResultOK;
}

// --- Move. ---

void CLayerManager::MoveLayer(LayerPairRecord* record, bool recordUndo)
{
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    vCProgress progress(kSilentTotal, vCString(), vCProgress::kModeSilent);
    if (!record || m_aLayers.GetCount() == 0)
        return;
    record->source = ClampIndex(record->source);
    const int32_t source = record->source;
    const int32_t n = MovedBlockSize(source);
    record->target = BlockLanding(source, n, record->target);
    // The change goes on whatever the history answers: a step not kept only leaves it without undo.
    if (recordUndo && m_pUndo)
        (void)m_pUndo->RecordLayerReorder(record, m_aLayers[source], &progress);
    MoveBlock(source, n, record->target);
    Normalise();
}

void CLayerManager::UndoMove(const LayerPairRecord& record)
{
    if (m_aLayers.GetCount() == 0)
        return;
    const int32_t landed = ClampIndex(record.target);
    const int32_t source = ClampIndex(record.source);
    int32_t n = MovedBlockSize(landed);
    // A block that came up from the source reached no lower than the bottom of the stack there: a group
    // without an end marker took the layers down to the bottom, and from where it landed its scan runs on
    // into the layers it passed.
    if (source < landed)
        n = std::min(n, source + 1);
    MoveBlock(landed, n, source);
    Normalise();
}

int32_t CLayerManager::MovedBlockSize(int32_t index) const
{
    if (!IsGroupStart(m_aLayers[index]))
        return 1;
    const int32_t end = FindGroupEnd(index);
    return end >= 0 ? index - end + 1 : index + 1;
}

int32_t CLayerManager::BlockLanding(int32_t source, int32_t n, int32_t target) const
{
    const int32_t top = m_aLayers.GetCount() - 1;
    if (target >= source)
        return std::min(target, top);
    // Down: the block's bottom is kept inside the stack.
    return std::max(target, 0) - (n - 1) >= 0 ? std::max(target, 0) : std::min(n - 1, source);
}

void CLayerManager::MoveBlock(int32_t source, int32_t n, int32_t target)
{
    auto moveOne = [this](int32_t from, int32_t to) {
        CLayerBase* moving = m_aLayers[from];
        m_aLayers.RemoveAt(from);
        // RemoveAt kept the capacity, so this cannot fail.
        (void)m_aLayers.InsertAt(std::clamp(to, 0, m_aLayers.GetCount()), moving);
    };
    const int32_t landing = BlockLanding(source, n, target);
    if (landing < source) {
        // Down: the top layer of the block goes to the block's new bottom n times, each taking the
        // place under the ones moved before.
        const int32_t bottom = landing - (n - 1);
        for (int32_t k = 0; k < n; ++k)
            moveOne(source, bottom);
    } else {
        // Up (or in place): the top goes to its landing, each layer below it to one place lower.
        for (int32_t k = 0; k < n; ++k)
            moveOne(source - k, landing - k);
    }
}

// --- Properties through LayerValueRecord. ---

int32_t CLayerManager::OnValueRecordMessage(uint32_t id, LayerValueRecord* record, bool noRecord, int32_t set)
{
    if (noRecord || !record)
        return kResultOK;
    if (AnswerStackValueQuery(id, record))
        return kResultOK;
    if (m_aLayers.GetCount() == 0)
        return kResultOK;
    const int32_t index = ClampIndex(record->nIndex);
    CLayerBase* layer = m_aLayers[index];
    if (!layer)
        return kResultOK;
    if (!set)
        return QueryLayerValue(id, layer, record);
    return SetLayerValue(id, index, layer, record);
}

bool CLayerManager::AnswerStackValueQuery(uint32_t id, LayerValueRecord* record)
{
    const int32_t count = m_aLayers.GetCount();
    const bool inStack = record->nIndex >= 0 && record->nIndex < count;
    switch (id) {
    case ResourceIds::kMsgLayerBySerial:
        record->value.p = FindLayerBySerial(record->nSecond, record->nIndex, inStack);
        return true;
    case ResourceIds::kMsgLayerIndexBySerial:
        record->value.i = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (m_aLayers[i] && m_aLayers[i]->GetSerialNumber() == record->nSecond)
                record->value.i = i;
        }
        return true;
    case ResourceIds::kMsgLayerSerialOfLayer:
        record->nSecond = inStack && m_aLayers[record->nIndex] ? m_aLayers[record->nIndex]->GetSerialNumber() : 0;
        return true;
    case ResourceIds::kMsgLayerIsBlank:
        if (inStack && m_aLayers[record->nIndex])
            record->value.i = m_aLayers[record->nIndex]->IsEmpty();
        return true;
    case ResourceIds::kMsgLayerHasClearable:
        if (inStack && m_aLayers[record->nIndex])
            record->value.i = HasClearableContent(m_aLayers[record->nIndex]) ? 1 : 0;
        return true;
    case ResourceIds::kMsgLayerCanDelete:
        record->value.i = CanDeleteLayer(ClampIndex(record->nIndex)) ? 1 : 0;
        return true;
    default:
        return false;
    }
}

int32_t CLayerManager::SetLayerValue(uint32_t id, int32_t index, CLayerBase* layer, LayerValueRecord* record)
{
    switch (id) {
    case ResourceIds::kMsgLayerOpacity:
        if (IsEditLocked(layer))
            return RefuseLocked();
        SnapshotLayer(index);
        PostDocumentChanged();
        layer->SetOpacity(record->value.f);
        Normalise();
        RefreshLayer(layer);
        return kResultOK;
    case ResourceIds::kMsgLayerVisibility:
        PostDocumentChanged();
        if (record->value.f == -1.0f)
            return SoloLayer(index);
        // The change goes on whatever the history answers: a step not kept only leaves it without undo.
        if (m_pUndo)
            (void)m_pUndo->CaptureLayersBeforeChange(index, &m_aLayers);
        layer->SetVisible(record->value.f != 0.0f ? 1 : 0);
        Normalise();
        RefreshLayer(layer);
        return kResultOK;
    case ResourceIds::kMsgLayerBlendMode:
    case ResourceIds::kMsgLayerBumpBlendMode:
        if (IsEditLocked(layer))
            return RefuseLocked();
        SnapshotLayer(index);
        PostDocumentChanged();
        if (id == ResourceIds::kMsgLayerBlendMode)
            layer->SetBlendMode(LayerBlendModeFromId(record->value.u));
        else
            layer->SetBumpBlend(LayerBumpBlendModeFromId(record->value.u));
        RefreshLayer(layer);
        return kResultOK;
    case ResourceIds::kMsgLayerName:
        return SetLayerName(index, layer, static_cast<const vCString*>(record->value.p));
    case ResourceIds::kMsgLayerGroupOpen:
        if (!IsGroupStart(layer))
            return kResultOK;
        layer->SetType(record->value.i == 1 ? kLayerTypeGroupOpen : kLayerTypeGroupClosed);
        Normalise();
        return kResultOK;
    case ResourceIds::kMsgLayerLocked:
    case ResourceIds::kMsgLayerPositionLock:
    case ResourceIds::kMsgLayerPaintLock:
    case ResourceIds::kMsgLayerLockAll:
        SetLayerLock(id, index, layer, record->value.f != 0.0f ? 1 : 0);
        return kResultOK;
    default:
        return kResultOK;
    }
}

int32_t CLayerManager::SetLayerName(int32_t index, CLayerBase* layer, const vCString* name)
{
    if (!name)
        return kResultOK;
    SnapshotLayer(index);
    PostDocumentChanged();
    layer->SetName(*name);
    if (m_pScript && m_pScript->IsRecording())
        return m_pScript->RecordLayerName(index, *name);
    return kResultOK;
}

void CLayerManager::SetLayerLock(uint32_t id, int32_t index, CLayerBase* layer, int32_t on)
{
    PostDocumentChanged();
    SnapshotLayer(index);
    if (id == ResourceIds::kMsgLayerLocked)
        layer->SetLocked(on);
    else if (id == ResourceIds::kMsgLayerPositionLock)
        layer->SetPositionLocked(on);
    else if (id == ResourceIds::kMsgLayerPaintLock)
        layer->SetPaintLocked(on);
    else
        layer->SetLockAll(on);
}

int32_t CLayerManager::QueryLayerValue(uint32_t id, CLayerBase* layer, LayerValueRecord* record)
{
    switch (id) {
    case ResourceIds::kMsgLayerOpacity:
        record->value.f = layer->GetOpacity();
        break;
    case ResourceIds::kMsgLayerVisibility:
        record->value.f = FlagValue(layer->IsVisible());
        break;
    case ResourceIds::kMsgLayerBlendMode:
        record->value.u = LayerBlendModeToId(layer->GetBlendMode());
        break;
    case ResourceIds::kMsgLayerBumpBlendMode:
        record->value.u = LayerBumpBlendModeToId(layer->GetBumpBlend());
        break;
    case ResourceIds::kMsgLayerName:
        if (auto* name = static_cast<vCString*>(record->value.p))
            *name = layer->GetName();
        break;
    case ResourceIds::kMsgLayerGroupOpen:
        if (IsGroupStart(layer))
            record->value.i = layer->GetType();
        break;
    case ResourceIds::kMsgLayerLocked:
        record->value.f = FlagValue(layer->IsLocked());
        break;
    case ResourceIds::kMsgLayerPositionLock:
        record->value.f = FlagValue(layer->IsPositionLocked());
        break;
    case ResourceIds::kMsgLayerPaintLock:
        record->value.f = FlagValue(layer->IsPaintLocked());
        break;
    case ResourceIds::kMsgLayerLockAll:
        record->value.f = FlagValue(layer->IsLockAll());
        break;
    case ResourceIds::kMsgLayerAnyLock:
        record->value.f = FlagValue(layer->IsAnyLockSet());
        break;
    default:
        break;
    }
    return kResultOK;
}

int32_t CLayerManager::SoloLayer(int32_t index)
{
    // The change goes on whatever the history answers: a step not kept only leaves it without undo.
    if (m_pUndo)
        (void)m_pUndo->CaptureLayersBeforeChange(-1, &m_aLayers);
    bool otherShown = false;
    for (int32_t i = 0; i < m_aLayers.GetCount(); ++i) {
        CLayerBase* layer = m_aLayers[i];
        otherShown = otherShown || (i != index && layer && layer->IsContentLayer() && layer->IsVisible());
    }
    // Others shown: hide the other content layers. None shown: show every other layer, markers too.
    for (int32_t i = 0; i < m_aLayers.GetCount(); ++i) {
        CLayerBase* layer = m_aLayers[i];
        if (i == index || !layer)
            continue;
        if (!otherShown)
            layer->SetVisible(1);
        else if (layer->IsContentLayer())
            layer->SetVisible(0);
    }
    Normalise();
    StackChanged(0);
    return kResultOK;
}

bool CLayerManager::HasClearableContent(CLayerBase* layer)
{
    if (!layer->IsContentLayer())
        return false;
    // A paint layer without paint and a sticker layer without stickers hold nothing to clear.
    if ((layer->GetType() == kLayerTypePaint || layer->GetType() == kLayerTypeSticker) && layer->IsEmpty())
        return false;
    return !IsEditLocked(layer);
}

CLayerBase* CLayerManager::FindLayerBySerial(int32_t serial, int32_t index, bool inStack)
{
    if (serial == 0)
        return inStack ? m_aLayers[index] : nullptr;
    for (CLayerBase* layer : m_aLayers) {
        if (layer && layer->GetSerialNumber() == serial)
            return layer;
    }
    return nullptr;
}

// --- The remaining commands and queries. ---

int32_t CLayerManager::OnCellFlagsMessage(uint32_t id, int64_t index)
{
    PostDocumentChanged();
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    auto apply = [id](CLayerBase* layer) -> int32_t {
        if (!layer || layer->GetType() != kLayerTypePaint)
            return kResultOK;
        auto* paint = static_cast<CLayer*>(layer);
        return id == ResourceIds::kMsgLayerClearCellFlags ? paint->ClearCellFlags() : paint->MarkPaintedCells();
    };
    if (index != -1)
        return m_aLayers.GetCount() > 0 ? apply(m_aLayers[ClampIndex(index)]) : kResultOK;
    for (CLayerBase* layer : m_aLayers) {
        if (int32_t result = apply(layer))
            return result;
    }
    return kResultOK;
}

int32_t CLayerManager::OnPaperGrainQuery(int64_t index, CImage8** out)
{
    if (!out)
        return kResultOK;
    CLayerBase* layer = GetLayerAt(index < 0 ? m_nCurrent : ClampIndex(index));
    if (auto* paint = dynamic_cast<CLayer*>(layer))
        *out = paint->GetPaperGrain();
    return kResultOK;
}

void CLayerManager::RevealLayer(int32_t index)
{
    CLayerBase* layer = GetLayerAt(index);
    if (!layer)
        return;
    // Opens every closed group around the layer, from the innermost outward.
    int32_t parent = layer->GetParentGroup();
    for (int32_t steps = 0; steps < m_aLayers.GetCount() && parent >= 0 && parent < m_aLayers.GetCount(); ++steps) {
        CLayerBase* group = m_aLayers[parent];
        if (!IsGroupStart(group))
            break;
        if (group->GetType() == kLayerTypeGroupClosed)
            group->SetType(kLayerTypeGroupOpen);
        parent = group->GetParentGroup();
    }
    Normalise();
}

bool CLayerManager::IsKnownResource(vCResourceObject* object)
{
    if (!object)
        return false;
    if (m_Pool.IndexOf(object) >= 0)
        return true;
    vCAppServices* app = GetGlobalApp();
    for (int32_t pool = 0; app && pool < vCAppServices::kResourcePoolCount; ++pool) {
        CResourcePool* resources = app->GetResourcePool(pool);
        if (resources && resources->IndexOf(object) >= 0)
            return true;
    }
    return false;
}

int32_t CLayerManager::OnClearSelectionMessage(int64_t index)
{
    if (index < 0 || index >= m_aLayers.GetCount())
        return kResultOK;
    CLayerBase* layer = m_aLayers[static_cast<int32_t>(index)];
    if (!layer || IsTextLayer(layer))
        return kResultOK;
    if (IsEditLocked(layer))
        return RefuseLocked();
    // There is never a selection to clear: the selection tool selects nothing (its selection stays
    // empty), so the command finds none and the layer stays as it is.
    return kResultOK;
}

int32_t CLayerManager::OnRasteriseMessage(int64_t index)
{
    if (index < 0 || index >= m_aLayers.GetCount())
        return kResultOK;
    const int32_t at = static_cast<int32_t>(index);
    CLayerBase* layer = m_aLayers[at];
    // One undo step for the layer that will be replaced; none for a layer that stays as it is.
    const bool replaces = layer && (layer->GetType() == kLayerTypeText || layer->GetType() == kLayerTypeSticker)
        && !IsEditLocked(layer);
    // The change goes on whatever the history answers: a step not kept only leaves it without undo.
    if (replaces && m_pUndo)
        (void)m_pUndo->RecordLayerReplacement(at);
    PostDocumentChanged();
    return RasteriseLayer(at);
}

int32_t CLayerManager::OnImageSizeMessage(int32_t* pair, int32_t set)
{
    if (!pair)
        return kResultOK;
    if (!set) {
        const vCPoint size = CLayer::GetPreviewSize();
        pair[0] = size.x;
        pair[1] = size.y;
        return kResultOK;
    }
    CLayer::SetPreviewSize(pair[0], pair[1]);
    // Every preview is resized and marked stale as a whole, not rebuilt: a rebuild walks every cell of
    // the layer, so each is rebuilt when its thumbnail is next asked for (a screen shows a few at a
    // time), not all of them at once here.
    for (CLayerBase* layer : m_aLayers) {
        if (!layer || !layer->IsContentLayer())
            continue;
        if (int32_t result = layer->SetImageSize(pair[0], pair[1]))
            return result;
        if (auto* paint = dynamic_cast<CLayer*>(layer))
            paint->AddDirtyRect(paint->GetCellMap()->Bounds());
    }
    CLayer::SetPreviewRefresh(0);
    return kResultOK;
}

CLayer* CLayerManager::ThumbnailLayer(int32_t index)
{
    CLayerBase* layer = GetLayerAt(index < 0 ? m_nCurrent : index);
    return layer && layer->IsContentLayer() ? dynamic_cast<CLayer*>(layer) : nullptr;
}

namespace {

// One layer's preview rebuilt on a worker: the layer, the area its preview shows and the answer.
struct PreviewJob {
    CLayer* layer;
    vCRPoint extent;
    int32_t fresh;
    int32_t result;
};

void RunPreviewJob(void*, uintptr_t arg)
{
    auto* job = reinterpret_cast<PreviewJob*>(arg);
    job->result = job->layer->RebuildStalePreview(job->extent);
}

} // namespace

void CLayerManager::RebuildStalePreviews(const int32_t* indices, int32_t count)
{
    // With the refresh flag on, every thumbnail rebuilds its whole preview itself.
    if (!indices || count < 1 || CLayer::GetPreviewRefresh())
        return;
    std::vector<PreviewJob> jobs;
    for (int32_t i = 0; i < count; ++i) {
        CLayer* paint = ThumbnailLayer(indices[i]);
        if (!paint || IsEmptyRect(paint->GetDirtyRect()))
            continue;
        if (std::any_of(jobs.begin(), jobs.end(), [paint](const PreviewJob& job) { return job.layer == paint; }))
            continue;
        jobs.push_back(PreviewJob { paint, LayerExtent(paint), paint->GetFreshFlag(), kResultOK });
    }
    if (jobs.size() == 1) {
        RunPreviewJob(nullptr, reinterpret_cast<uintptr_t>(jobs.data()));
    } else if (!jobs.empty()) {
        // Each job reads only its own layer's cells and writes only its preview; the stack does not
        // change until every job has ended.
        CJobCounter counter;
        for (PreviewJob& job : jobs) {
            if (counter.RunHandler(&RunPreviewJob, nullptr, reinterpret_cast<uintptr_t>(&job)) != kResultOK)
                RunPreviewJob(nullptr, reinterpret_cast<uintptr_t>(&job)); // no pool: here
        }
        counter.WaitAll();
    }
    // A failed rebuild left its layer stale: its thumbnail rebuilds it again and answers the failure.
    for (const PreviewJob& job : jobs)
        job.layer->SetFreshFlag(job.fresh);
}

int32_t CLayerManager::OnThumbnailMessage(const LayerThumbnailRecord* record)
{
    if (!record || !record->request)
        return kResultOK;
    const bool batch = record->indices != nullptr;
    const int32_t count = batch ? record->count : 1;
    if (batch)
        RebuildStalePreviews(record->indices, count);
    int32_t first = kResultOK;
    for (int32_t i = 0; i < count; ++i) {
        CLayer* paint = ThumbnailLayer(batch ? record->indices[i] : record->nIndex);
        if (!paint)
            continue;
        const int32_t fresh = paint->GetFreshFlag();
        const int32_t result = paint->RenderThumbnail(record->request[i], LayerExtent(paint));
        paint->SetFreshFlag(fresh);
        if (first == kResultOK)
            first = result;
    }
    return first;
}

int32_t CLayerManager::OnLayerImageQuery(int64_t index, CImage** out)
{
    if (!out)
        return kResultOK;
    *out = nullptr;
    if (m_aLayers.GetCount() == 0)
        return kResultOK;
    CLayerBase* layer = m_aLayers[ClampIndex(index)];
    auto* paint = layer && layer->IsContentLayer() ? dynamic_cast<CLayer*>(layer) : nullptr;
    if (!paint)
        return kResultOK;
    // The image handed out is the layer's picture as it is now: a stale part is rebuilt, then a preview still waiting
    // to be made is made (GetImage), keeping the fresh flag as the thumbnails do.
    // With the refresh flag the stale part is not tracked for the preview (each thumbnail rebuilds the
    // whole of it), so a layer painted since is rebuilt whole, as its thumbnail would be.
    const int32_t fresh = paint->GetFreshFlag();
    const int32_t rebuilt = CLayer::GetPreviewRefresh() && !IsEmptyRect(paint->GetDirtyRect())
        ? paint->UpdateWholePreview(LayerExtent(paint))
        : paint->RebuildStalePreview(LayerExtent(paint));
    *out = paint->GetImage();
    paint->SetFreshFlag(fresh);
    return rebuilt;
}
