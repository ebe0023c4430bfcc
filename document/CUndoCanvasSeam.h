#pragma once

#include <canvas/CCanvas.h>

class CHCRUndoManager;

// The canvas's way to its owner's undo history: block saving, pipeline steps and sticker records are
// passed to the history given at construction; the compositor is the one set here (its owner, the
// backbone, may answer it itself by overriding GetCompositor).
// Threads: as CCanvasBackboneSeam: SaveBlocksBeforeChangeLocked comes from stroke worker threads and
// the history locks on its own; everything else runs on the main thread.
// Ownership: owned by whoever installs it (the backbone); the history and compositor are not owned.
class CUndoCanvasSeam : public CCanvasBackboneSeam {
public:
    explicit CUndoCanvasSeam(CHCRUndoManager* history);

    CPX3Renderer* GetCompositor() override { return m_pCompositor; }
    void SetCompositor(CPX3Renderer* compositor) { m_pCompositor = compositor; }
    CHCRUndoManager* GetHistory() const { return m_pHistory; }

    void SaveBlocksBeforeChange(const vCRect* rect, SStrokeTarget* target) override;
    void SaveBlocksBeforeChangeLocked(const vCRect* rect, SStrokeTarget* target) override;
    void BeginStep(int32_t stepType, int32_t layerIndex, int32_t extra) override;
    void CommitStep() override;
    // Sticker records: a is the instance index, b the instance record (c the second index).
    void RecordStickerAdded(int32_t layerIndex, PXMsgWord a, PXMsgWord b) override;
    void RecordStickerRemoved(int32_t layerIndex, PXMsgWord a, PXMsgWord b) override;
    void RecordStickerChanged(int32_t layerIndex, PXMsgWord a, PXMsgWord b) override;
    void RecordStickerPairChanged(int32_t layerIndex, PXMsgWord a, PXMsgWord b, PXMsgWord c) override;

private:
    CHCRUndoManager* m_pHistory;
    CPX3Renderer* m_pCompositor { nullptr };
};
