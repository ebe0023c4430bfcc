#pragma once

#include <canvas/LayerUndoHost.h>

class CHCRUndoManager;

// The layer stack's recorder over the undo history: every change the stack (and the canvas's resize
// and quarter turn) announces becomes the history's step for it. The stack's names map onto the
// history's own: a replaced text or sticker layer is the history's rasterise step, a merged group its
// merged range, and the clear of a paint layer records the clear mark followed by a pixel step that
// holds every block of the layer, so that one undo gives the paint back; the clear of a sticker layer
// records the mark followed by one sticker-removal step (type 28) holding every instance.
// Threads: main thread only, like the stack and the history.
// Ownership: owned by whoever installs it on the canvas's layer manager (the backbone); the history is
// not owned and must outlive the installation.
class CUndoLayerRecorder : public CLayerUndoRecorder {
public:
    explicit CUndoLayerRecorder(CHCRUndoManager* history);

    CHCRUndoManager* GetHistory() const { return m_pHistory; }

    [[nodiscard]] int32_t RecordNewLayer(int32_t index, int32_t type) override;
    [[nodiscard]] int32_t RecordInsertedLayer(int32_t index, int32_t type) override;
    [[nodiscard]] int32_t RecordLayerRemoval(int32_t index, CLayerBase* layer, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordLayerRangeRemoval(
        int32_t start, int32_t end, const LayerArray* layers, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordLayerClearMark(int32_t index, int32_t type) override;
    [[nodiscard]] int32_t RecordStickerRemoved(int32_t index, int32_t instanceIndex, void* instance) override;
    [[nodiscard]] int32_t RecordLayerReorder(
        const LayerPairRecord* record, CLayerBase* layer, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordLayerMerge(
        const LayerPairRecord* record, CLayerBase* lower, CLayerBase* upper, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordMergeAllLayers(const LayerArray* layers, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordMergeLayerRange(
        int32_t start, int32_t end, const LayerArray* layers, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordLayersInserted(
        const LayerPairRecord* record, CLayerBase* layer, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordLayerReplacement(int32_t index) override;
    [[nodiscard]] int32_t RecordLayerSnapshot(int32_t index, const LayerArray* layers) override;
    [[nodiscard]] int32_t CaptureLayersBeforeChange(int32_t index, const LayerArray* layers) override;
    [[nodiscard]] int32_t RecordLayerTransform(
        int32_t index, const LayerTransformRecord* record, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordLayerGroupTransform(
        const LayerArray* layers, int32_t start, const LayerTransformRecord* record, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordAllLayersTransform(
        const LayerArray* layers, const LayerTransformRecord* record, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordLayerImage(CLayerBase* layer, int32_t index) override;
    [[nodiscard]] int32_t DiscardLastStep() override;
    [[nodiscard]] int32_t RecordPaperChange(const CColouredPaperInfo* paper, int32_t withImage) override;
    [[nodiscard]] int32_t RecordCanvasResize(
        const LayerArray* layers, const LayerResizeRecord* request, vCProgress* progress) override;
    [[nodiscard]] int32_t RecordRotate90(int32_t direction) override;

private:
    // The removal step of a sticker layer's clear, after its mark.
    [[nodiscard]] int32_t RecordStickersCleared(int32_t index);

    CHCRUndoManager* m_pHistory;
};
