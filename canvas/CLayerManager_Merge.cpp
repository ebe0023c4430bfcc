// The layer stack's commands that replace layers by others: merge down, merge all, merge group,
// duplicate (a layer or a whole group) and rasterise (text and sticker layers into paint layers). The
// pixel work is CompositeLayerInto's and the layers' copy operations'; here is which layers take part,
// what becomes of the stack, the current index and the layer properties, and which undo step is kept.

#include <canvas/CLayerManager.h>

#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/LayerMergePlan.h>
#include <canvas/LayerMessages.h>

#include <foundation/ResultCode.h>
#include <foundation/vCProgress.h>
#include <new>
#include <resources/ResourceIds.h>

#include <algorithm>

namespace {

// Interface texts of the merge progress titles.
constexpr uint32_t kTitleMergeDown = 3000000145u;
constexpr uint32_t kTitleMergeAll = 3000000146u;
constexpr uint32_t kTitleMergeGroup = 135u;
// A progress display that shows, and one that never does.
constexpr int32_t kProgressShown = 0;
constexpr int32_t kSilentTotal = 100;

using layermerge::IsGroupStart;

bool IsTextOrSticker(const CLayerBase* layer)
{
    return layer && (layer->GetType() == kLayerTypeText || layer->GetType() == kLayerTypeSticker);
}

// The merges' progress total: eleven tenths of the height, so the last steps after the rows still fit.
int32_t MergeProgressTotal(int32_t height)
{
    return static_cast<int32_t>(static_cast<int64_t>(std::max(height, 0)) * 11 / 10);
}

// The properties a group start hands to the layer its group is merged into.
struct KeptGroupLook {
    int32_t bumpBlend;
    int32_t visible;
    float opacity;
};

void ApplyKeptLook(CLayerBase* layer, const KeptGroupLook& look)
{
    layer->SetBumpBlend(look.bumpBlend);
    layer->SetVisible(look.visible);
    layer->SetOpacity(look.opacity);
}

// Where a group's content lies between its end marker and its start (both excluded): its first paint
// layer from the bottom, else its first content layer; -1 for none.
struct GroupContent {
    int32_t paintIndex { -1 };
    int32_t contentIndex { -1 };
};

GroupContent FindGroupContent(const LayerArray& layers, int32_t end, int32_t start)
{
    GroupContent found;
    for (int32_t i = end + 1; i < start; ++i) {
        CLayerBase* layer = layers[i];
        if (!layer)
            continue;
        if (layer->GetType() == kLayerTypePaint) {
            found.paintIndex = i;
            break;
        }
        if (found.contentIndex < 0 && layer->IsContentLayer())
            found.contentIndex = i;
    }
    return found;
}

} // namespace

bool CLayerManager::IsEditLocked(const CLayerBase* layer)
{
    return layer && (layer->IsLockAll() || layer->IsPaintLocked());
}

int32_t CLayerManager::RefuseLocked()
{
    return SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgLayerLockedNotice, 0, 0);
}

int32_t CLayerManager::ClampIndex(int64_t index) const
{
    int32_t count = m_aLayers.GetCount();
    if (count == 0)
        return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(index, 0, count - 1));
}

int32_t CLayerManager::MergeLayerDown(LayerPairRecord* record, bool recordUndo)
{
    if (!record || m_aLayers.GetCount() == 0)
        return kResultOK;
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    int32_t a = ClampIndex(record->source);
    int32_t b = ClampIndex(record->target);
    record->source = std::max(a, b);
    record->target = std::min(a, b);
    if (a == b)
        return kResultOK;
    const int32_t lowerIndex = record->target;
    const int32_t upperIndex = record->source;
    CLayerBase* lower = m_aLayers[lowerIndex];
    CLayerBase* upper = m_aLayers[upperIndex];
    if (!lower || !lower->IsContentLayer() || !upper)
        return kResultOK;
    if (IsEditLocked(lower))
        return RefuseLocked();

    vCProgress progress(MergeProgressTotal(upper->GetHeight()), InterfaceText(kTitleMergeDown), kProgressShown);
    // Only a step the history kept may be discarded again below: discarding after a refused record
    // would drop the step before it, an earlier change the user could no longer undo.
    const bool recorded = recordUndo && upper->IsContentLayer() && m_pUndo
        && m_pUndo->RecordLayerMerge(record, lower, upper, &progress) == kResultOK;
    NotifyTextEdit(lower, 0);
    NotifyTextEdit(upper, 0);

    // Text and sticker layers take part as pixels: the lower one first, then the upper one.
    bool rasterised = false;
    int32_t result = kResultOK;
    for (int32_t index : { lowerIndex, upperIndex }) {
        if (result == kResultOK && IsTextOrSticker(m_aLayers[index])) {
            result = RasteriseLayer(index);
            rasterised = rasterised || result == kResultOK;
        }
    }
    lower = m_aLayers[lowerIndex];
    upper = m_aLayers[upperIndex];
    if (result != kResultOK || lower->GetType() != kLayerTypePaint || upper->GetType() != kLayerTypePaint) {
        // No merge: what was rasterised stays (and the step with it), otherwise the step goes.
        if (rasterised) {
            Normalise();
            StackChanged(1);
        } else if (recorded) {
            // Discarding a step cannot fail.
            (void)m_pUndo->DiscardLastStep();
        }
        return result;
    }

    result = CompositeLayerInto(
        static_cast<CLayer*>(lower), m_aLayers.GetData(), m_aLayers.GetCount(), lowerIndex, upperIndex, &progress);
    if (result == kResultOK) {
        DeleteSlot(upperIndex);
        m_nCurrent = lowerIndex;
    } else if (recorded && !rasterised) {
        // Nothing changed: the step would take back a merge that never happened.
        // Discarding a step cannot fail.
        (void)m_pUndo->DiscardLastStep();
    }
    (void)progress.Step(1); // reports only: a merge is not stopped halfway
    Normalise();
    StackChanged(1);
    return result;
}

int32_t CLayerManager::MergeAllLayers(bool recordUndo)
{
    const int32_t count = m_aLayers.GetCount();
    if (count < 2)
        return kResultOK;
    CLayer* merged = new (std::nothrow) CLayer();
    if (!merged)
        return kResultOutOfMemory;
    const vCPoint size = CanvasSize();
    if (int32_t result = merged->SetSize(size.x, size.y)) {
        delete merged;
        return result;
    }
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    vCProgress progress(MergeProgressTotal(size.y), InterfaceText(kTitleMergeAll), kProgressShown);
    // Only a step the history kept is discarded on failure (see MergeLayerDown).
    const bool recorded = recordUndo && m_pUndo && m_pUndo->RecordMergeAllLayers(&m_aLayers, &progress) == kResultOK;

    if (int32_t result = CompositeLayerInto(merged, m_aLayers.GetData(), count, 0, count - 1, &progress)) {
        // The step was kept before the composite; the stack stays as it was, so the step goes too.
        delete merged;
        // Discarding a step cannot fail.
        if (recorded)
            (void)m_pUndo->DiscardLastStep();
        return result;
    }
    for (CLayerBase*& layer : m_aLayers) {
        if (layer)
            delete layer;
        layer = nullptr;
    }
    m_aLayers.Truncate(1);
    m_aLayers[0] = merged;
    m_nCurrent = 0;
    // The merged layer of the whole stack carries no name.
    merged->SetName(vCString());
    (void)progress.Step(1); // reports only: a merge is not stopped halfway
    Normalise();
    StackChanged(1);
    return kResultOK;
}

int32_t CLayerManager::MergeGroup(int32_t start, bool recordUndo)
{
    if (m_aLayers.GetCount() < 2)
        return kResultOK;
    start = ClampIndex(start);
    CLayerBase* marker = m_aLayers[start];
    if (start < 1 || !IsGroupStart(marker))
        return kResultOK;
    const int32_t end = FindGroupEnd(start);
    if (end < 0 || end == start)
        return kResultOK;

    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    vCProgress progress(MergeProgressTotal(CanvasSize().y), InterfaceText(kTitleMergeGroup), kProgressShown);
    // Only a step the history kept is discarded on failure (see MergeLayerDown).
    const bool recorded
        = recordUndo && m_pUndo && m_pUndo->RecordMergeLayerRange(start, end, &m_aLayers, &progress) == kResultOK;

    // The group's own look goes to the merged layer; the composite sees the group shown at full opacity.
    const KeptGroupLook look { marker->GetBumpBlend(), marker->IsVisible(), marker->GetOpacity() };
    marker->SetVisible(1);
    marker->SetOpacity(1.0f);

    const GroupContent content = FindGroupContent(m_aLayers, end, start);
    int32_t result = kResultOK;
    if (content.paintIndex >= 0 || content.contentIndex >= 0) {
        CLayer* target = nullptr;
        result = CompositeGroupInto(end, start, content.paintIndex, content.contentIndex, &progress, &target);
        if (result != kResultOK) {
            marker->SetVisible(look.visible);
            marker->SetOpacity(look.opacity);
            // Discarding a step cannot fail.
            if (recorded)
                (void)m_pUndo->DiscardLastStep();
            return result;
        }
        result = ReplaceGroupByLayer(target, end, start, content.paintIndex);
        if (result == kResultOK)
            ApplyKeptLook(target, look);
    } else {
        result = ReplaceGroupByEmptyLayer(end, start);
    }
    m_nCurrent = end;
    ClampCurrent();
    Normalise();
    StackChanged(1);
    return result;
}

int32_t CLayerManager::CompositeGroupInto(
    int32_t end, int32_t start, int32_t paintIndex, int32_t contentIndex, vCProgress* progress, CLayer** target)
{
    // Into the group's first paint layer, or into a new paint layer of the first content layer's size.
    int32_t result = kResultOK;
    CLayer* into = nullptr;
    if (paintIndex >= 0) {
        into = static_cast<CLayer*>(m_aLayers[paintIndex]);
    } else {
        CLayerBase* content = m_aLayers[contentIndex];
        into = new (std::nothrow) CLayer();
        result = into ? into->SetSize(content->GetWidth(), content->GetHeight()) : kResultOutOfMemory;
    }
    if (result == kResultOK)
        result = CompositeLayerInto(into, m_aLayers.GetData(), m_aLayers.GetCount(), end, start, progress);
    if (result != kResultOK) {
        if (paintIndex < 0 && into)
            delete into;
        return result;
    }
    *target = into;
    return kResultOK;
}

int32_t CLayerManager::ReplaceGroupByLayer(CLayer* target, int32_t end, int32_t start, int32_t paintIndex)
{
    for (int32_t i = start; i >= end; --i) {
        if (i != paintIndex)
            DeleteSlot(i);
    }
    if (paintIndex >= 0)
        return kResultOK;
    const int32_t result = m_aLayers.InsertAt(end, target);
    if (result != kResultOK)
        delete target;
    return result;
}

int32_t CLayerManager::ReplaceGroupByEmptyLayer(int32_t end, int32_t start)
{
    // Markers only: the group becomes one empty paint layer.
    for (int32_t i = start; i >= end; --i)
        DeleteSlot(i);
    const int32_t result = CreateLayer(end, kLayerTypePaint);
    if (result == kResultOK) {
        // The preview is only a thumbnail; refreshing it works on the image in memory and cannot fail.
        if (auto* layer = dynamic_cast<CLayer*>(m_aLayers[end]))
            (void)layer->UpdateWholePreview(
                vCRPoint { static_cast<float>(layer->GetWidth()), static_cast<float>(layer->GetHeight()) });
    }
    return result;
}

int32_t CLayerManager::DuplicateLayer(LayerPairRecord* record, bool recordUndo)
{
    if (!record || m_aLayers.GetCount() == 0)
        return kResultOK;
    vCProgress progress(kSilentTotal, vCString(), vCProgress::kModeSilent);
    record->source = ClampIndex(record->source);
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    CLayerBase* source = m_aLayers[record->source];
    if (!source)
        return kResultOK;

    int32_t result = kResultOK;
    if (source->IsContentLayer())
        result = DuplicateContentLayer(record, recordUndo, &progress);
    else if (IsGroupStart(source))
        result = DuplicateGroup(record, recordUndo, &progress);
    else
        return kResultOK; // an end marker alone is not copied
    Normalise();
    StackChanged(1);
    return result;
}

int32_t CLayerManager::DuplicateContentLayer(LayerPairRecord* record, bool recordUndo, vCProgress* progress)
{
    const int32_t sourceIndex = record->source;
    CLayerBase* source = m_aLayers[sourceIndex];
    record->target = std::clamp(record->target, 0, m_aLayers.GetCount());
    const int32_t target = record->target;
    // The change goes on whatever the history answers: a step not kept only leaves it without undo.
    if (recordUndo && m_pUndo)
        (void)m_pUndo->RecordLayersInserted(record, source, progress);

    int32_t result = CopyLayerInto(target, source, CopyName::AsCopy);
    if (result != kResultOK)
        return result;
    NotifyTextEdit(source, 0);
    m_nCurrent = target;
    if (auto* layer = dynamic_cast<CLayer*>(source))
        layer->AddDirtyRect(vCRect { 0, 0, layer->GetWidth(), layer->GetHeight() });
    return kResultOK;
}

int32_t CLayerManager::DuplicateGroup(LayerPairRecord* record, bool recordUndo, vCProgress* progress)
{
    const int32_t count = m_aLayers.GetCount();
    const int32_t start = record->source;
    const int32_t end = FindGroupEnd(start);
    // The block: the start marker down to its end marker, or down to the bottom without one.
    const int32_t n = end >= 0 ? start - end + 1 : start + 1;
    const int32_t t = std::clamp(record->target, 0, count + n - 1);
    const int32_t insertAt = start <= t ? std::max(start + 1, t - n + 1) : std::max(0, std::min(start - n + 1, t));
    record->target = std::clamp(insertAt + n - 1, 0, count + n - 1);
    // The change goes on whatever the history answers: a step not kept only leaves it without undo.
    if (recordUndo && m_pUndo)
        (void)m_pUndo->RecordLayersInserted(record, m_aLayers[start], progress);

    // Each copy goes in at the same index, pushing the earlier copies up, so the block keeps its order.
    int32_t next = start;
    for (int32_t k = 0; k < n; ++k) {
        CLayerBase* layer = m_aLayers[next];
        const CopyName naming = layer->GetType() == kLayerTypeGroupEnd ? CopyName::Same
            : k == 0                                                   ? CopyName::AsCopy
                                                                       : CopyName::Unique;
        if (int32_t result = CopyLayerInto(insertAt, layer, naming)) {
            // Take the partial block out again: undo knows only the whole one.
            for (int32_t made = 0; made < k; ++made)
                DeleteSlot(insertAt);
            return result;
        }
        // The next layer to copy lies one below; a copy inserted at or below it moved it up by one.
        next = next - 1 + (insertAt <= next - 1 ? 1 : 0);
    }
    return kResultOK;
}

int32_t CLayerManager::CopyLayerInto(int32_t index, CLayerBase* source, CopyName naming)
{
    if (int32_t result = CreateLayer(index, static_cast<uint32_t>(source->GetType())))
        return result;
    CLayerBase* copy = m_aLayers[index];
    if (int32_t result = copy->CopyFrom(source)) {
        DeleteSlot(index);
        return result;
    }
    const vCString name = source->GetName();
    vCString copyName;
    switch (naming) {
    case CopyName::Same:
        copyName = name;
        break;
    case CopyName::AsCopy:
    case CopyName::Unique:
        // Made unique against the stack while the copy itself still has no name.
        copy->SetName(vCString());
        MakeUniqueLayerName(copyName, name, naming == CopyName::AsCopy);
        break;
    }
    copy->SetName(copyName);
    return kResultOK;
}

int32_t CLayerManager::RasteriseLayer(int32_t index)
{
    if (m_aLayers.GetCount() == 0)
        return kResultOK;
    index = ClampIndex(index);
    CLayerBase* old = m_aLayers[index];
    if (!IsTextOrSticker(old))
        return kResultOK;
    if (IsEditLocked(old))
        return RefuseLocked();
    auto* pixels = dynamic_cast<CLayer*>(old);
    // Paint, text and sticker layers (each a CLayer holding what it shows in its cells) copy their
    // cells; a layer that is not a CLayer cannot be turned into pixels.
    if (!pixels)
        return kResultBadFormat;
    CLayer* replacement = new (std::nothrow) CLayer();
    if (!replacement)
        return kResultOutOfMemory;
    if (int32_t result = pixels->CopyInto(replacement)) {
        delete replacement;
        return result;
    }
    m_aLayers[index] = replacement;
    delete old;
    return kResultOK;
}

int32_t CLayerManager::RasteriseLayerOrGroup(int32_t index, bool recordUndo)
{
    const int32_t count = m_aLayers.GetCount();
    // The range: the whole stack for an index outside it, a group start with its members and end
    // marker (the marker alone without one), any other layer by itself.
    int32_t low = 0;
    int32_t high = count - 1;
    if (index >= 0 && index < count) {
        low = high = index;
        if (IsGroupStart(m_aLayers[index])) {
            int32_t end = FindGroupEnd(index);
            low = end >= 0 ? end : index;
        }
    }
    int32_t firstFailure = kResultOK;
    for (int32_t i = low; i <= high; ++i) {
        CLayerBase* layer = m_aLayers[i];
        if (!IsTextOrSticker(layer))
            continue;
        // The change goes on whatever the history answers: a step not kept only leaves it without undo.
        if (recordUndo && m_pUndo && !IsEditLocked(layer))
            (void)m_pUndo->RecordLayerReplacement(i);
        int32_t result = RasteriseLayer(i);
        if (firstFailure == kResultOK)
            firstFailure = result;
    }
    SendNotice(
        LayerNoticeRoute::UI, ResourceIds::kMsgLayerRasterise, LayerIndexLowWord(index), LayerIndexHighWord(index));
    return firstFailure;
}
