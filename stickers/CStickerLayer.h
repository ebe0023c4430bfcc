#pragma once

#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>

#include <canvas/CLayer.h>
#include <canvas/StickerUndoTarget.h>

#include <stickers/StickerInstance.h>

#include <cstdint>

class CCanvas;
class CTransformOverlayHost;
class CStickerSheet;
class CStickerSheetSource;
struct CXFormInfo;

// The instance request exchanged with the sticker manager (messages 0xFF0010F4 and 0xFF0010F5):
// twenty-one 32-bit words. A query fills the placement words, the order position (the instance's
// index), the bounds, the sheet's handle and the sticker index; an apply takes the placement words and
// the order position (every value held to the placement's ranges).
struct SStickerRequest {
    int32_t nLayer; // the layer's position in the canvas's layer list
    int32_t nInstance;
    float fX;
    float fY;
    float fScale;
    float fRotation;
    float fHue;
    float fLightness;
    float fSaturation;
    float fOpacity;
    uint32_t nShadowColour;
    float fShadowSoftness;
    int32_t nShadowOffsetX;
    int32_t nShadowOffsetY;
    int32_t nOrder;
    int32_t aBounds[4];
    uint32_t nSheet;
    int32_t nStickerIndex;
};
static_assert(sizeof(SStickerRequest) == 84, "the instance request is twenty-one 32-bit words");

// The delete request (message 0xFF0010F6): the layer's position and the instance index.
struct SStickerDeleteRequest {
    int32_t nLayer;
    int32_t nInstance;
};

// The sticker layer (type 5): a paint layer whose cells are always its sticker instances composited in
// list order (index 0 at the bottom). Each instance keeps its rendered image (compressed), so the cells
// are rebuilt without the sheets. A change clears the cells under the affected rectangles and
// composites every instance meeting them again.
// Records: the paint layer's record under tag 0xFF003C80 without cell planes, plus the instance chunk
// 0xFF003C81 of instance records 0xFF003C82 (left out when there are no instances). Instances name
// their sheets by identifier, looked up in the sheet source the layer was given. A record read whole
// replaces the instances; a damaged one leaves the layer as it was.
// Threads: main thread (or a document load's thread), as every layer; compositing an instance runs
// row bands on the pool, each writing its own rows of cells; the changed rectangles are united on the
// posting thread.
// Ownership: the layer manager owns the layer; the layer owns its instances. The canvas (for dirty
// spans and the compositor's lights) and the sheet source outlive it.
class CStickerLayer : public CLayer, public CStickerUndoTarget {
public:
    static constexpr uint32_t kChunkSticker = 0xFF003C80u;
    static constexpr uint32_t kChunkInstances = 0xFF003C81u;
    static constexpr uint32_t kTagInstance = 0xFF003C82u;
    // How far beyond the layer a sticker is rendered: far enough that every shadow reaching into the
    // layer is drawn whole (offset at most 20, blur margin at most 125), so cells never depend on
    // the cut; what lies further out is never composited.
    static constexpr int32_t kRenderMargin = 160;

    explicit CStickerLayer(CCanvas* canvas = nullptr, CStickerSheetSource* sheets = nullptr);
    ~CStickerLayer() override;

    CCanvas* GetCanvas() const { return m_pCanvas; }
    CStickerSheetSource* GetSheetSource() const { return m_pSheets; }
    // Where this layer's instances render: the layer grown by kRenderMargin, with the canvas's lights.
    StickerRenderTarget RenderTarget();

    int32_t InstanceCount() const { return m_aInstances.GetCount(); }
    SStickerInstance* InstanceAt(int32_t index) const;

    // --- Editing (refused with the lock notice when the layer is locked for editing). With record set,
    // each edit records its undo step (27 added, 28 removed, 29 changed) through the canvas. ---
    // Inserts the placement at index (held to 0..count), renders it and composites its area; *changed
    // (may be null) receives the area. 0 or the render's failure (the instance then stays out).
    [[nodiscard]] int32_t InsertInstance(
        const SStickerPlacement& placement, int32_t index, vCRect* changed, int32_t record = 0);
    // InsertInstance at the end of the list.
    [[nodiscard]] int32_t AddInstance(const SStickerPlacement& placement, vCRect* changed, int32_t record);
    // Removes the instance, recompositing what lay under it; 6 for an index out of range. A transform of
    // this layer in the overlay ends first.
    [[nodiscard]] int32_t RemoveInstance(int32_t index, vCRect* changed, int32_t record = 0);
    // Gives the instance a new placement (old and new areas recomposited); 6 for an index out of range.
    [[nodiscard]] int32_t SetInstance(
        const SStickerPlacement& placement, int32_t index, vCRect* changed, int32_t record = 0);
    // Moves the instance from one list position to another (both held to the list), recompositing it.
    [[nodiscard]] int32_t MoveInstance(int32_t from, int32_t to, vCRect* changed);

    // Fills (apply 0) or applies (apply set) an instance request for this layer: see
    // CStickerLayer_Editing.cpp. 0 also when the request names another layer or no instance.
    [[nodiscard]] int32_t TransformInstance(SStickerRequest* request, int32_t apply);
    // The topmost instance whose rendered pixels are hit at the point, or -1.
    int32_t HitTestInstance(vCRPoint point) const;
    // The eraser's dab: removes stickers hit at the point (the first always, then up to
    // trunc(amount x 50 + 0.5) more), each with a type-28 record; *changed gets the area. 6 when this
    // layer is not the canvas's current layer.
    [[nodiscard]] int32_t EraseInstancesAt(vCRPoint point, float radius, float amount, vCRect* changed);
    // Links the topmost instance hit at the point to the transform overlay; 2 when locked or nothing is hit.
    [[nodiscard]] int32_t LinkInstanceAt(vCRPoint point);
    // A transform tool's pick on this layer: the instance under the point is linked to the overlay.
    int32_t HitTestPoint(const vCRPoint& point, LayerTransformHost*) override { return LinkInstanceAt(point); }
    // Starts the overlay's transform of the instance: 6 for an index out of range, 0 otherwise.
    [[nodiscard]] int32_t LinkTransformOverlay(int32_t index);
    // The overlay's callback for an instance of this layer (target: the layer, userLow: the index).
    static int32_t ApplyOverlayTransform(
        void* target, uint32_t userLow, uint32_t userHigh, CXFormInfo* record, int32_t code);
    // The move, rotate and zoom tools' press: the instance under point is linked to the transform
    // overlay. The pointer button is never reported held on this platform, so the drag itself comes
    // through the overlay; the press tells the backbone the touch ended. 0 when nothing is hit or the
    // layer is locked in position, else 2.
    [[nodiscard]] int32_t TransformInstanceByTool(int32_t toolId, vCRPoint point);
    // Sheet replaced, delete and instance request messages, then the paint layer's.
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    // The instances of the old sheet take the new one; those whose sticker index the new sheet lacks
    // are removed (the cells stay until the next render).
    void ReplaceSheet(const CStickerSheet* old, CStickerSheet* replacement);
    // The layer's position in its canvas's layer list, -1 when it is in none.
    int32_t PositionInCanvas() const;

    // --- Compositing. ---
    // Composites the instance's rendered image into the cells inside clip (and the layer); *out gets
    // the changed cells' bounds (empty when none). The canvas's dirty spans follow.
    void CompositeInstance(int32_t index, const vCRect& clip, vCRect* out);
    // Clears the cells under the instance's bounds and, with remove, drops the instance; 5 when the
    // instance has no rendered image (nothing changes).
    [[nodiscard]] int32_t UnrenderInstance(int32_t index, int32_t remove);
    // Clears the cells of every rectangle (cut to the layer) and composites every instance into each
    // again; the layer's preview and the canvas's dirty area follow.
    [[nodiscard]] int32_t RenderRegion(const vCRect* rects, int32_t count);
    // Renders and composites every instance over the whole layer again and leaves the whole preview to
    // be made when first read.
    [[nodiscard]] int32_t RenderAllInstances();

    // --- Undo replay. ---
    [[nodiscard]] int32_t ApplyStickerRecord(int32_t type, bool undo, uint8_t* record, vCRect* changed) override;
    [[nodiscard]] int32_t RenderStickerArea(const vCRect& area) override { return RenderRegion(&area, 1); }
    [[nodiscard]] int32_t RenderAllStickers() override { return RenderAndCompositeAll(); }
    int32_t StickerCount() const override { return InstanceCount(); }
    [[nodiscard]] int32_t CopyStickerPlacement(int32_t index, uint8_t* placement) const override;

    // --- Replaced operations of the paint layer. ---
    uint32_t GetChunkTag() const override { return kChunkSticker; }
    // A sticker layer holds content while it holds a sticker (its cells may all lie outside).
    int32_t IsEmpty() override { return m_aInstances.GetCount() == 0 ? 1 : 0; }
    [[nodiscard]] int32_t Clear() override;
    [[nodiscard]] int32_t CopyFrom(CLayerBase* other) override;
    [[nodiscard]] int32_t Resize(const PaintingResizeRecord& record) override;
    [[nodiscard]] int32_t Rotate90(int32_t direction) override;
    [[nodiscard]] int32_t TransformCells(const LayerTransformRecord& transform, const vCPoint& size) override;
    [[nodiscard]] int32_t ReadItem(vCStream* stream, uint32_t tag, int64_t* length, vCProgress* progress) override;
    [[nodiscard]] int32_t WriteExtraData(
        vCStream* stream, const SelectionFilter& selection, vCProgress* progress) override;

    // The instance chunk's payload alone (a run of instance records) and its reader; the reader
    // appends to list and renders nothing. 16 for bad framing, 5 out of memory.
    [[nodiscard]] static int32_t WriteInstanceRecords(const vCArray<SStickerInstance*>& list, vCStream* stream);
    [[nodiscard]] int32_t ReadInstanceRecords(vCStream* stream, int64_t size, vCArray<SStickerInstance*>* list);

protected:
    void BeginRecordRead() override;
    [[nodiscard]] int32_t EndRecordRead(int32_t failed) override;

private:
    // Deletes every instance of list and empties it.
    static void DeleteInstances(vCArray<SStickerInstance*>* list);
    // Re-renders every instance (compressed) and rebuilds the cells, dirty area and preview; the first
    // render failure is returned after all were tried.
    [[nodiscard]] int32_t RenderAndCompositeAll();
    // Clears cells of r (cut to the layer) and tells the canvas.
    void ClearCells(const vCRect& r);
    void MarkChanged(const vCRect& r);
    // Records one sticker step through the canvas (type 30 with the new index).
    void RecordStep(int32_t type, int32_t index, const SStickerPlacement& placement, int32_t newIndex = -1);
    // Clears the instance's old cells, gives it the placement, renders it and composites the old and new
    // areas again; the canvas re-composites them. *changed gets their union.
    [[nodiscard]] int32_t ReplacePlacement(int32_t index, const SStickerPlacement& placement, vCRect* changed);
    bool LockedForEditing() const { return IsLockAll() || IsPaintLocked(); }
    // The instance an edit changes; null, with refusal the answer, when the layer refuses edits
    // (RefuseLocked) or index names no instance (6).
    SStickerInstance* InstanceToEdit(int32_t index, int32_t& refusal);
    // Renders area again and, when changed is given, reports it there. 0 or the render's failure.
    [[nodiscard]] int32_t RedrawArea(vCRect area, vCRect* changed);
    bool LockedForPlacement() const { return IsLockAll() || IsPositionLocked(); }
    vCRect LayerRect() { return vCRect { 0, 0, GetWidth(), GetHeight() }; }

    CCanvas* m_pCanvas;
    CStickerSheetSource* m_pSheets;
    // The overlay this layer was handed to as a target (it drops the layer when the layer goes).
    CTransformOverlayHost* m_pOverlayHost { nullptr };
    // Whether this layer's current overlay transform has recorded its undo step (main thread only).
    bool m_bOverlayStepRecorded { false };
    vCArray<SStickerInstance*> m_aInstances { -1 };
    // Instances read by the record in progress, taken when the whole record was read.
    vCArray<SStickerInstance*> m_aPending { -1 };
    int32_t m_bReadInstances { 0 };
    // Whether the record being read is a whole layer record (it has the appearance item), not a
    // property block.
    int32_t m_bReadWholeRecord { 0 };
};
