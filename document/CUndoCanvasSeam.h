#pragma once

#include <canvas/CCanvas.h>

class CHCRUndoManager;

// The canvas's way to its owner's undo history: block saving, pipeline steps and sticker records are
// passed to the history given at construction. The compositor is asked of the seam it stands in
// front of (the backbone's own, which knows the compositor), so it can be installed over it:
//     seam.SetCompositorSource(CCanvasBackboneSeam::Get()); CCanvasBackboneSeam::Install(&seam);
// Threads: as CCanvasBackboneSeam: SaveBlocksBeforeChangeLocked comes from stroke worker threads and
// the history locks on its own; everything else runs on the main thread.
// Ownership: owned by whoever installs it, who puts the seam before it back before either goes; the
// history and the compositor source are not owned.
class CUndoCanvasSeam : public CCanvasBackboneSeam {
public:
    explicit CUndoCanvasSeam(CHCRUndoManager* history);

    // The source's compositor; null without a source.
    CPX3Renderer* GetCompositor() override;
    void SetCompositorSource(CCanvasBackboneSeam* source) { m_pCompositorSource = source; }
    CCanvasBackboneSeam* GetCompositorSource() const { return m_pCompositorSource; }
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
    CCanvasBackboneSeam* m_pCompositorSource { nullptr };
};
