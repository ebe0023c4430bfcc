#pragma once

#include <foundation/ResultCode.h>

#include <canvas/CLayer.h>

#include <cstdint>

class CTextLayer;

// The text a text layer carries. The text tool derives its text object from this; the layer owns the
// object and deletes it with itself.
class CLayerText {
public:
    virtual ~CLayerText() = default;
    // The messages that reach the layer (the text-editing messages the layer manager hands on among
    // them), offered to the text before the paint layer's handler; 0 leaves them to that handler.
    [[nodiscard]] virtual int32_t OnMessage(CTextLayer*, uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t)
    {
        return 0;
    }
};

// The text layer (type 4): a paint layer that carries a text object instead of free paint. It keeps the
// paint layer's pixels and cells (what the text renders to), refuses the operations that only make sense
// for free paint (resizing, rotating, copying, moving and transforming the painting leave it as it is),
// reads nothing from its own records, and is replaced by a paint layer when it is rasterised, merged or
// cleared: CopyInto is the paint layer's copy, and Clear the paint layer's (refused under the paint
// lock or lock-all). Messages reaching the layer are offered to its text object first.
// Threads: main thread only, as every layer of the stack.
// Ownership: the layer manager owns the layer; the layer owns its text object.
class CTextLayer : public CLayer {
public:
    static constexpr uint32_t kChunkText = 0xFF003380u;

    CTextLayer();
    ~CTextLayer() override;

    // The text object's answer first (when the layer has one and it answers non-zero), else the paint
    // layer's.
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    [[nodiscard]] int32_t Resize(const PaintingResizeRecord&) override { return kResultOK; }
    [[nodiscard]] int32_t Rotate90(int32_t) override { return kResultOK; }
    [[nodiscard]] int32_t CopyFrom(CLayerBase*) override { return kResultOK; }
    // A text layer never takes a move at a point; a locked one says why.
    int32_t HitTestPoint(const vCRPoint& point) override;
    [[nodiscard]] int32_t ReadFromStream(vCStream*, int64_t, vCProgress*) override { return kResultOK; }
    [[nodiscard]] int32_t ReadItem(vCStream*, uint32_t, int64_t*, vCProgress*) override { return kResultOK; }
    uint32_t GetChunkTag() const override { return kChunkText; }
    // Starts no transform; a locked layer says why and returns what the refusal returns.
    [[nodiscard]] int32_t Transform() override;
    [[nodiscard]] int32_t TransformCells(const LayerTransformRecord&, const vCPoint&) override { return kResultOK; }
    [[nodiscard]] int32_t WriteExtraData(vCStream*, vCProgress*) override { return kResultOK; }

    // Called by the layer manager when the layer becomes current (1) or stops being current (0), and
    // before it is merged, removed or rasterised (0). The layer itself has nothing to do then.
    static void NotifyEdit(CTextLayer* layer, int32_t focus);

    CLayerText* GetText() const { return m_pText; }
    // Takes ownership of text (deleting the one held before).
    void SetText(CLayerText* text);

private:
    CLayerText* m_pText { nullptr };
};

// Ends the on-canvas transform when its target is the layer being deleted. The transform overlay
// installs it; until then nothing is transforming a layer and the hook is empty.
using TextLayerEndTransformHook = void (*)(CLayerBase* layer);
void SetTextLayerEndTransformHook(TextLayerEndTransformHook hook);
