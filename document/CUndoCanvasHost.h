#pragma once

#include <canvas/CanvasHosts.h>

class CHCRUndoManager;

// The undo role of a canvas's hosts (SCanvasHosts::undo): block saving, pipeline steps and sticker
// records are passed to the history given at construction. The backbone hands it to its canvas; tests
// give it to a canvas as it is.
// Threads: as CCanvasUndoHost: SaveBlocksBeforeChangeLocked comes from stroke worker threads and the
// history locks on its own; everything else runs on the main thread.
// Ownership: owned by whoever made the canvas; the history is not owned (null: nothing is recorded).
class CUndoCanvasHost : public CCanvasUndoHost {
public:
    explicit CUndoCanvasHost(CHCRUndoManager* history);

    CHCRUndoManager* GetHistory() const { return m_pHistory; }

    void SaveBlocksBeforeChange(const vCRect* rect, SStrokeTarget* target) override;
    void SaveBlocksBeforeChangeLocked(const vCRect* rect, SStrokeTarget* target) override;
    void BeginStep(int32_t stepType, int32_t layerIndex, int32_t extra) override;
    // The history's CommitStep: 0, or the failure that dropped the step.
    [[nodiscard]] int32_t CommitStep() override;
    // Sticker records: a is the instance index, b the instance record (c the second index).
    void RecordStickerAdded(int32_t layerIndex, PXMsgWord a, PXMsgWord b) override;
    void RecordStickerRemoved(int32_t layerIndex, PXMsgWord a, PXMsgWord b) override;
    void RecordStickerChanged(int32_t layerIndex, PXMsgWord a, PXMsgWord b) override;
    void RecordStickerPairChanged(int32_t layerIndex, PXMsgWord a, PXMsgWord b, PXMsgWord c) override;

private:
    CHCRUndoManager* m_pHistory;
};
