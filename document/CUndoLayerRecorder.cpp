#include <document/CUndoLayerRecorder.h>

#include <document/CHCRUndoManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/StickerUndoTarget.h>

#include <foundation/ResultCode.h>

CUndoLayerRecorder::CUndoLayerRecorder(CHCRUndoManager* history)
    : m_pHistory(history)
{
}

int32_t CUndoLayerRecorder::RecordNewLayer(int32_t index, int32_t type)
{
    return m_pHistory->RecordNewLayer(index, type);
}

int32_t CUndoLayerRecorder::RecordInsertedLayer(int32_t index, int32_t type)
{
    return m_pHistory->RecordInsertedLayer(index, type);
}

int32_t CUndoLayerRecorder::RecordLayerRemoval(int32_t index, CLayerBase* layer, vCProgress* progress)
{
    return m_pHistory->RecordLayerRemoval(index, layer, progress);
}

int32_t CUndoLayerRecorder::RecordLayerRangeRemoval(
    int32_t start, int32_t end, const LayerArray* layers, vCProgress* progress)
{
    return m_pHistory->RecordLayerRangeRemoval(start, end, layers, progress);
}

int32_t CUndoLayerRecorder::RecordLayerClearMark(int32_t index, int32_t type)
{
    if (int32_t result = m_pHistory->RecordLayerClearMark(index, type))
        return result;
    if (type == kLayerTypeSticker)
        return RecordStickersCleared(index);
    if (type != kLayerTypePaint || !m_pHistory->GetCanvas())
        return kResultOK;
    // The paint that the clear takes goes into a pixel step right after the mark: every block of the
    // layer's painted area, saved as a stroke saves what it is about to change.
    CLayerManager* manager = m_pHistory->GetCanvas()->GetLayerManager();
    if (index < 0 || index >= manager->GetCount())
        return kResultOK;
    auto* layer = dynamic_cast<CLayer*>(manager->GetLayers()[index]);
    if (!layer)
        return kResultOK;
    CPaintCellMap* map = layer->GetCellMap();
    vCRect painted;
    map->GetPaintBounds(&painted, nullptr);
    if (painted.right <= painted.left || painted.bottom <= painted.top)
        return kResultOK;
    CPaintCellNav cells(map, nullptr);
    SUndoSaveSource source;
    source.cells = &cells;
    m_pHistory->BeginStep(CHCRUndoManager::kStepPixels, index, 0);
    const vCRect rect { painted.left, painted.top, painted.right + 1, painted.bottom + 1 };
    m_pHistory->SaveBlocksBeforeChange(&rect, source);
    const int32_t result = m_pHistory->CommitStep();
    // The mark alone would stand for a clear that cannot be taken back: it goes with the failed step.
    if (result != kResultOK)
        m_pHistory->DiscardLastStep();
    return result;
}

int32_t CUndoLayerRecorder::RecordStickersCleared(int32_t index)
{
    CCanvas* canvas = m_pHistory->GetCanvas();
    CLayerManager* manager = canvas ? canvas->GetLayerManager() : nullptr;
    if (!manager || index < 0 || index >= manager->GetCount())
        return kResultOK;
    // A layer of the sticker type that keeps no instances has none to give back; the step still turns
    // the paint layer that replaces it back into a sticker layer.
    const auto* stickers = dynamic_cast<const CStickerUndoTarget*>(manager->GetLayers()[index]);
    // One removal step holds every instance, the topmost first: a redo removes them from the top down
    // and an undo inserts them from the bottom up, so each index is valid when its record is applied.
    m_pHistory->BeginStep(CHCRUndoManager::kStepStickerRemoved, index, 0);
    constexpr int32_t kPlacementAt = 20; // the history reads the placement from byte 20 of an instance
    alignas(8) uint8_t instance[kPlacementAt + CHCRUndoManager::kStickerRecordSize - 4] {};
    int32_t result = kResultOK;
    for (int32_t i = stickers ? stickers->StickerCount() - 1 : -1; i >= 0 && result == kResultOK; --i) {
        // Every index below the count has an instance to copy.
        if (stickers->CopyStickerPlacement(i, instance + kPlacementAt) == kResultOK)
            result = m_pHistory->RecordStickerRemoved(index, i, instance);
    }
    // A record that could not be written fails the commit, which then writes nothing; the mark alone
    // would stand for a clear that cannot be taken back, so it goes too.
    const int32_t committed = m_pHistory->CommitStep();
    if (result == kResultOK)
        result = committed;
    if (result != kResultOK)
        m_pHistory->DiscardLastStep();
    return result;
}

int32_t CUndoLayerRecorder::RecordStickerRemoved(int32_t index, int32_t instanceIndex, void* instance)
{
    return m_pHistory->RecordStickerRemoved(index, instanceIndex, instance);
}

int32_t CUndoLayerRecorder::RecordLayerReorder(const LayerPairRecord* record, CLayerBase* layer, vCProgress*)
{
    return m_pHistory->RecordLayerReorder(record, layer);
}

int32_t CUndoLayerRecorder::RecordLayerMerge(
    const LayerPairRecord* record, CLayerBase* lower, CLayerBase* upper, vCProgress* progress)
{
    // The stack's record holds the upper (source) index first and the lower (target) one last.
    return m_pHistory->RecordLayerMerge(record, lower, upper, progress);
}

int32_t CUndoLayerRecorder::RecordMergeAllLayers(const LayerArray* layers, vCProgress* progress)
{
    return m_pHistory->RecordMergeAllLayers(layers, progress);
}

int32_t CUndoLayerRecorder::RecordMergeLayerRange(
    int32_t start, int32_t end, const LayerArray* layers, vCProgress* progress)
{
    const LayerPairRecord range { start, 0, end };
    return m_pHistory->RecordMergeLayerRange(&range, layers, progress);
}

int32_t CUndoLayerRecorder::RecordLayersInserted(const LayerPairRecord* record, CLayerBase* layer, vCProgress*)
{
    return m_pHistory->RecordLayersInserted(record, layer);
}

int32_t CUndoLayerRecorder::RecordLayerReplacement(int32_t index)
{
    return m_pHistory->RecordLayerRasterise(index);
}

int32_t CUndoLayerRecorder::RecordLayerSnapshot(int32_t index, const LayerArray* layers)
{
    return m_pHistory->RecordLayerSnapshot(index, layers);
}

int32_t CUndoLayerRecorder::CaptureLayersBeforeChange(int32_t index, const LayerArray* layers)
{
    return m_pHistory->CaptureLayersBeforeChange(index, layers);
}

int32_t CUndoLayerRecorder::RecordLayerTransform(
    int32_t index, const LayerTransformRecord* record, vCProgress* progress)
{
    return m_pHistory->RecordLayerTransform(index, record, progress);
}

int32_t CUndoLayerRecorder::RecordLayerGroupTransform(
    const LayerArray* layers, int32_t start, const LayerTransformRecord* record, vCProgress* progress)
{
    return m_pHistory->RecordLayerGroupTransform(layers, start, record, progress);
}

int32_t CUndoLayerRecorder::RecordAllLayersTransform(
    const LayerArray* layers, const LayerTransformRecord* record, vCProgress* progress)
{
    return m_pHistory->RecordAllLayersTransform(layers, record, progress);
}

int32_t CUndoLayerRecorder::RecordLayerImage(CLayerBase* layer, int32_t index)
{
    return m_pHistory->RecordLayerImage(layer, index);
}

int32_t CUndoLayerRecorder::DiscardLastStep()
{
    m_pHistory->DiscardLastStep();
    return kResultOK;
}

int32_t CUndoLayerRecorder::RecordPaperChange(const CColouredPaperInfo* paper, int32_t withImage)
{
    return m_pHistory->RecordPaperChange(paper, withImage != 0 ? 1u : 0u);
}

int32_t CUndoLayerRecorder::RecordCanvasResize(
    const LayerArray* layers, const LayerResizeRecord* request, vCProgress* progress)
{
    return m_pHistory->RecordCanvasResize(layers, request, progress);
}

int32_t CUndoLayerRecorder::RecordRotate90(int32_t direction)
{
    return m_pHistory->RecordRotate90(direction);
}
