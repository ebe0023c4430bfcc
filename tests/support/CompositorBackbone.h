#pragma once

#include <canvas/CCanvas.h>
#include <canvas/CPX3Renderer.h>

// The backbone as far as a canvas needs it in tests and benchmarks: it answers the compositor it is
// given; undo steps and sticker records do nothing. Threads: the caller's. Owner: the test or
// benchmark, which installs it with CCanvasBackboneSeam::Install and keeps the compositor alive.
class CompositorBackbone : public CCanvasBackboneSeam {
public:
    CPX3Renderer* GetCompositor() override { return compositor; }
    void SaveBlocksBeforeChange(const vCRect*, SStrokeTarget*) override { }
    void SaveBlocksBeforeChangeLocked(const vCRect*, SStrokeTarget*) override { }
    void BeginStep(int32_t, int32_t, int32_t) override { }
    int32_t CommitStep() override { return 0; }
    void RecordStickerAdded(int32_t, PXMsgWord, PXMsgWord) override { }
    void RecordStickerRemoved(int32_t, PXMsgWord, PXMsgWord) override { }
    void RecordStickerChanged(int32_t, PXMsgWord, PXMsgWord) override { }
    void RecordStickerPairChanged(int32_t, PXMsgWord, PXMsgWord, PXMsgWord) override { }
    CPX3Renderer* compositor { nullptr };
};
