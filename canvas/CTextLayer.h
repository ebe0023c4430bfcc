#pragma once

#include <foundation/ResultCode.h>

#include <canvas/CLayer.h>
#include <canvas/CLayerText.h>

#include <cstdint>

// The text layer (type 4): a paint layer that carries a text object instead of free paint. It keeps the
// paint layer's pixels and cells (what the text renders to), refuses the operations that only make sense
// for free paint (resizing, rotating, copying, moving and transforming the painting leave it as it is),
// and is replaced by a paint layer when it is rasterised, merged or cleared: CopyInto is the paint
// layer's copy, and Clear the paint layer's (refused under the paint lock or lock-all). Messages
// reaching the layer are offered to its text object first.
// Records: the paint layer's, with the text's items (CLayerText) in both. The full record (chunk
// 0xFF003380) also carries the cell planes, so the text comes back as it was drawn; the header (the
// undo history's property record) carries the text without cells, and a text read from a header is
// drawn again. A record read whole replaces the text (a record without text removes it); a damaged
// one leaves the layer, its cells and its text as they were.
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
    int32_t HitTestPoint(const vCRPoint& point, LayerTransformHost* host) override;
    // The text's items, then the paint layer's items.
    [[nodiscard]] int32_t ReadItem(vCStream* stream, uint32_t tag, int64_t* length, vCProgress* progress) override;
    // The paint layer's header followed by the text's items.
    [[nodiscard]] int32_t WriteHeader(vCStream* stream) override;
    uint32_t GetChunkTag() const override { return kChunkText; }
    // Starts no transform; a locked layer says why and returns what the refusal returns.
    [[nodiscard]] int32_t Transform(LayerTransformHost* host) override;
    [[nodiscard]] int32_t TransformCells(const LayerTransformRecord&, const vCPoint&) override
    {
        return kResultBadFormat; // text is laid out again, never moved cell by cell: refused, nothing changed
    }
    // The cell planes (none when the layer holds no paint), the cells-shown mark and the text's items.
    [[nodiscard]] int32_t WriteExtraData(
        vCStream* stream, const SelectionFilter& selection, vCProgress* progress) override;
    // The raster copy of the text as drawn into the cells, for a document (the flag is not used).
    [[nodiscard]] int32_t WriteSnapshot(vCStream* stream, int32_t, int32_t paperMode, vCProgress* progress) override
    {
        return WriteRasterCopy(stream, paperMode, progress);
    }

    // Called by the layer manager when the layer becomes current (1) or stops being current (0), and
    // before it is merged, removed or rasterised (0). The layer itself has nothing to do then.
    static void NotifyEdit(CTextLayer* layer, int32_t focus);

    CLayerText* GetText() const { return m_pText; }
    // Takes ownership of text (deleting the one held before).
    void SetText(CLayerText* text);

protected:
    void BeginRecordRead() override;
    [[nodiscard]] int32_t EndRecordRead(int32_t failed) override;

private:
    // Takes the text read by the record that just read whole; 0 or 5.
    [[nodiscard]] int32_t TakeReadText(CLayerText** made);

    CLayerText* m_pText { nullptr };
    // The record being read: its text items and whether it carried them, the cells-shown mark, and
    // whether it held cell planes.
    LayerTextState m_ReadState;
    int32_t m_bReadText { 0 };
    int32_t m_bReadPresent { 0 };
    int32_t m_bReadCellsShown { 0 };
    int32_t m_bReadCells { 0 };
};
