#pragma once

#include <foundation/ResultCode.h>

#include <canvas/CLayerBase.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/LayerTransformHost.h>

#include <imaging/CImage.h>

#include <cstdint>

class CImage8;
class CImage16;
class CImNav16;
class CRegion;
struct CCanvasPresetInfo;
class CImWidget;
class CLayer;
class vCProgress;
struct CXFormInfo;
struct LayerTransformRecord;
struct PaintingResizeRecord;

// What the layers panel hands to CLayer::RenderThumbnail: the panel widget whose image receives the
// thumbnail, a word not used here, the whole-layer and full-refresh flags, and a second layer with the
// coverage image that cross-fades toward it (both or neither).
struct CThumbnailRequest {
    CImWidget* widget { nullptr };
    intptr_t unused { 0 };
    int32_t wholeLayer { 0 };
    int32_t fullRefresh { 0 };
    CLayer* other { nullptr };
    CImage16* coverage { nullptr };
};

// The paint layer (type 0): a stack entry that owns the layer's wet paint as a CPaintCellMap (one cell
// per canvas pixel), its own paper values (depth, scale, grain image, grain offset), a small preview
// image derived from the cells and the dirty rectangle of that preview. Text and sticker layers derive
// from it.
// Threads: changed on the main thread. Tools and compositor bands walk the cells on pool threads
// through CPaintCellNav (the map's mutex guards tile creation); CompositeOnto reads only and may run
// on any thread for different rows at once.
// Ownership: the layer manager owns the layer; the layer owns its cell map, preview image and grain
// (every grain that arrives is copied; GetPaperGrain hands out the layer's own image).
// The selection a layer record is written through: no mask (everything), a navigator over the mask's
// selected bounds, or nothing selected at all.
struct SelectionFilter {
    const CImNav16* mask { nullptr };
    bool nothingSelected { false };
    // Whether layer pixel (x, y) is written: inside the navigator's area, left and top inclusive, with a
    // mask value that is not negative as a signed 16-bit number.
    bool Contains(int32_t x, int32_t y) const;
};

class CLayer : public CLayerBase {
public:
    // Chunk and item tags of the layer record.
    static constexpr uint32_t kChunkPaint = 0xFF003086u;
    static constexpr uint32_t kItemAppearance = 0xFF003087u;
    static constexpr uint32_t kItemGrain = 0xFF003088u;
    static constexpr uint32_t kItemOwnGrain = 0xFF003E09u;
    static constexpr uint32_t kItemContentOffset = 0xFF00330Du;
    static constexpr uint32_t kItemNegativeDepth = 0xFF003200u;
    static constexpr uint32_t kItemGrainIdentity = 0xFF00330Au;
    // Marks the raster copy of a text or sticker layer that follows the layer's own record.
    static constexpr uint32_t kItemRasterCopy = 0xFF003480u;
    static constexpr int32_t kAppearanceBytes = 56;
    // The checkerboard under the preview: squares of kCheckerSize pixels in two greys.
    static constexpr int32_t kCheckerSize = 4;
    static constexpr uint32_t kCheckerDark = 0xFFE0E0E0u;
    static constexpr uint32_t kCheckerLight = 0xFFF0F0F0u;

    CLayer();
    ~CLayer() override;

    // --- Replaced operations of the base. ---
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    int32_t IsEmpty() override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    vCPoint GetSize() override;
    [[nodiscard]] int32_t SetSize(int32_t width, int32_t height) override;
    [[nodiscard]] int32_t SetImageSize(int32_t width, int32_t height) override;
    [[nodiscard]] int32_t CopyFrom(CLayerBase* other) override;
    [[nodiscard]] int32_t WriteToStream(
        vCStream* stream, int32_t flag, int32_t paperMode, CImage16* mask, vCProgress* progress) override;
    [[nodiscard]] int32_t WriteHeader(vCStream* stream) override;
    [[nodiscard]] int32_t PageOutCells() override;
    [[nodiscard]] int32_t PageInCells() override;
    int32_t IsPagedIn() override;
    [[nodiscard]] int32_t ReadItem(vCStream* stream, uint32_t tag, int64_t* length, vCProgress* progress) override;

    // --- Operations of the paint layer. ---
    virtual uint32_t GetChunkTag() const { return kChunkPaint; }
    virtual void SetPaperDepth(float depth) { m_fPaperDepth = depth; }
    virtual float GetPaperDepth() const { return m_fPaperDepth; }
    virtual void SetPaperScale(float scale) { m_fPaperScale = scale; }
    virtual float GetPaperScale() const { return m_fPaperScale; }
    virtual void SetPaperGrain(CImage8* image);
    virtual CImage8* GetPaperGrain() const { return m_pPaperGrain; }
    virtual void SetPaperOffset(float x, float y) { m_ptGrainOffset = { x, y }; }
    virtual vCRPoint GetPaperOffset() const { return m_ptGrainOffset; }
    virtual CPaintCellMap* GetCellMap() { return &m_CellMap; }
    // The preview image, first made from the cells when it was left to be made (see
    // BuildPendingPreview); a dirty rectangle is not rebuilt here (the thumbnail does it).
    virtual CImage* GetImage();
    // The cell map's tile rectangles added to region: 0, or 5 when the region runs out of memory.
    [[nodiscard]] virtual int32_t AddTileRects(CRegion* region);
    virtual vCRect GetPaintedBounds(CImage16* mask);
    virtual int32_t HasExtraCells() { return 0; }
    [[nodiscard]] virtual int32_t Clear();
    [[nodiscard]] virtual int32_t ClearCellFlags();
    [[nodiscard]] virtual int32_t MarkPaintedCells();
    // Raises every cell's thickness to at least the paper grain's relief over base thickness b, when
    // every cell exists and is (nearly) opaque; sheen byte 251, metal 0.
    [[nodiscard]] virtual int32_t ImprintPaperGrain(int32_t baseThickness);
    // The bounding box of cells with alpha >= 1 widened by margin, as an 8-bit alpha image (the caller
    // owns it) with its place in *offset; null when nothing is painted.
    virtual CImage8* MakeCoverageMask(int32_t margin, vCPoint* offset);
    [[nodiscard]] virtual int32_t CopyInto(CLayer* target);
    // Composites row y, columns x0..x1 - 1, of the cells over row (word 0 = column x0).
    virtual void CompositeOnto(int32_t index, int32_t x0, int32_t x1, int32_t y, uint32_t* row, float multiplier);
    virtual void AddDirtyRect(const vCRect& rect);
    [[nodiscard]] virtual int32_t UpdateWholePreview(const vCRPoint& extent);
    [[nodiscard]] virtual int32_t WriteAppearanceBlock(vCStream* stream, int32_t absoluteDepth, int32_t paperMode);
    // Writes what a kind of layer keeps besides the cells, inside the layer's record; with a selection
    // only what lies on it.
    [[nodiscard]] virtual int32_t WriteExtraData(vCStream*, const SelectionFilter&, vCProgress*) { return kResultOK; }
    [[nodiscard]] virtual int32_t SetPaperSettings(const CCanvasPresetInfo* info);
    // Rebuilds the preview pixels of rect (preview pixels) from the cells; extent is the layer area in
    // cells that the preview shows. coverage and other (both or neither) cross-fade toward another layer.
    // While the whole preview waits to be made (BuildPendingPreview), a rect short of the whole image
    // is drawn over the whole preview made first.
    [[nodiscard]] virtual int32_t UpdateImageFromCells(
        const vCRect& rect, const vCRPoint& extent, CImage16* coverage, CLayer* other);
    [[nodiscard]] virtual int32_t AccessPaperSettings(CCanvasPresetInfo* info, int32_t set);
    // Rebuilds the whole preview with the layer's bounds fitted centred (a layer made from an image).
    [[nodiscard]] virtual int32_t RenderPreviewFitted();
    // The layers panel's thumbnail: the dirty part of the preview (the whole layer with the refresh
    // flag, a whole-layer request or nothing dirty), rebuilt from the cells when the flag, a pending
    // dirty rectangle or the request asks, scaled into the request's widget image, which is redrawn
    // there; a preview scaled without a rebuild is first made if it still waits to be made. The dirty
    // rectangle is cleared. 0 also when the widget has no image with pixels.
    [[nodiscard]] virtual int32_t RenderThumbnail(const CThumbnailRequest& request, const vCRPoint& extent);
    // Rebuilds from the cells the part of the preview that a thumbnail request without the whole-layer
    // flag would rebuild (the pending dirty rectangle), pixel for pixel as that request would, and clears
    // the dirty rectangle, so that the next thumbnail only scales the preview. Nothing is done while the
    // refresh flag is on (each thumbnail then rebuilds the whole preview) or nothing is dirty. 0, or the
    // rebuild's failure, after which the dirty rectangle is as it was.
    // Threads: any thread, for different layers at once: it touches only this layer's cells (through a
    // navigator, which may page the map in and out under the map's own lock), its preview image, its
    // dirty rectangle and its fresh flag, and reads the process-wide preview settings, which the main
    // thread must not change meanwhile.
    [[nodiscard]] int32_t RebuildStalePreview(const vCRPoint& extent);
    // Cells taken from a record (an opened document, an undo step), a new painting's layer and a sticker
    // layer rendered anew leave the whole preview to be made when something first reads it: a rebuild
    // walks every cell, and most layers of a painting are never shown. BuildPendingPreview makes it
    // now, as the whole-layer rebuild over the layer's own extent, and keeps the fresh flag; 0 also when
    // nothing was pending. Any rebuild of the whole preview ends the wait; a partial one makes the whole
    // preview first.
    // Threads: as RebuildStalePreview (they touch this layer only).
    [[nodiscard]] int32_t BuildPendingPreview();
    int32_t IsPreviewPending() const { return m_bPreviewPending; }
    void LeavePreviewPending() { m_bPreviewPending = 1; }

    // --- Merge, transform and resize. ---
    // The cells follow a painting resize (stretched or shifted as the record says; 6 for a negative
    // size), and the stored size becomes the record's.
    [[nodiscard]] int32_t Resize(const PaintingResizeRecord& record) override;
    // A quarter turn of the cells, clockwise when direction is non-zero; width and height swap, and the
    // whole preview is rebuilt.
    [[nodiscard]] int32_t Rotate90(int32_t direction) override;
    // Keeps the paper grain where it was on the painting after a resize from oldSize.
    void AdjustPaperForResize(const PaintingResizeRecord& record, const vCPoint& oldSize) override;
    // 2 when the point lies outside the layer or on an empty cell; else Transform's result.
    int32_t HitTestPoint(const vCRPoint& point, LayerTransformHost* host) override;
    // Starts an interactive transform of the painted area through the canvas's transform host and its
    // overlay; 0 also when there is nothing to transform. The layer keeps the host until it goes.
    [[nodiscard]] int32_t Transform(LayerTransformHost* host) override;
    // Replaces the cells by the transformed cells at the given size (the position lock and lock all
    // refuse; a record that maps nothing sound, with a scale or a value that is not a finite number or
    // a quadrilateral without area, is refused with 16 and changes nothing); the whole preview is
    // rebuilt.
    [[nodiscard]] virtual int32_t TransformCells(const LayerTransformRecord& transform, const vCPoint& size);
    // The overlay's callback (target = the layer, index in the user value's low word, the high word
    // not read): previews changes at most every 51 ms and asks the backbone to apply or drop the
    // transform on commit or cancel.
    [[nodiscard]] static int32_t OnTransformUpdate(
        void* layer, uint32_t index, uint32_t extra, CXFormInfo* record, int32_t code);
    // Whether a transform this layer started still runs (neither applied nor dropped).
    int32_t IsTransformRunning() const { return m_Transform.host && !m_Transform.done; }
    // The cell record of the running transform as the overlay shows it last: false when no transform
    // runs, no record came or the canvas is gone (nothing to apply).
    bool GetPendingTransform(LayerTransformRecord* out);
    // Ends the running transform: later notices of the overlay change nothing and ask nothing.
    void EndTransformSession() { m_Transform.done = 1; }

    // The identity of the layer's grain in the grain registry (0 without a grain).
    uint64_t GetGrainIdentity() const { return m_nGrainIdentity; }
    const vCRect& GetDirtyRect() const { return m_rDirty; }
    void ClearDirtyRect() { m_rDirty = vCRect {}; }

    // The read-back canvas paper values of the last appearance block read.
    struct ReadBackPaper {
        uint32_t colour { 0 };
        float shine { 0 }, depth { 0 }, reflect { 0 }, scale { 0 }, opacity { 0 };
    };
    const ReadBackPaper& GetReadBackPaper() const { return m_ReadBack; }

    // The process-wide preview size set by the layer manager (a side below 1: not set yet) and the
    // refresh flag that asks every preview to be rebuilt.
    static void SetPreviewSize(int32_t width, int32_t height);
    static vCPoint GetPreviewSize();
    static void SetPreviewRefresh(int32_t on);
    static int32_t GetPreviewRefresh();

    // The scale curve g(s) of the grain (g(0) = 0.5, g(0.5) = 1, g(1) = 4) and its inverse.
    static float GrainScale(float s);
    static float GrainScaleInverse(float t);

protected:
    void BeginRecordRead() override;
    [[nodiscard]] int32_t EndRecordRead(int32_t failed) override;
    // The raster copy that text and sticker layers write after their record in a document: the marker
    // item, a paint-layer chunk holding the layer's cells as they show (the five planes even when
    // empty, so a reader that knows no text or stickers gets a paint layer of the right size), then
    // the layer's property block. Pages the cells in and out again around the writing.
    [[nodiscard]] int32_t WriteRasterCopy(vCStream* stream, int32_t paperMode, vCProgress* progress);

private:
    // Replaces the own grain by a copy of image (null: none), keeping the registry in step.
    void ReplaceGrain(CImage8* image);
    // Takes ownership of a decoded grain (null: none).
    void AdoptGrain(CImage8* image);
    [[nodiscard]] int32_t ReadAppearance(vCStream* stream, int64_t length);
    [[nodiscard]] int32_t ReadGrainItem(vCStream* stream, int64_t length);
    // progress (may be null) moves through the planes as they are read.
    [[nodiscard]] int32_t ReadCellPlanes(vCStream* stream, int64_t* length, vCProgress* progress);
    // Moves the cells read by a record into the layer: 0 or the map's failure.
    [[nodiscard]] int32_t TakePendingCells();
    // Fills paper with the canvas paper the backbone answers (its defaults when none answers).
    void QueryCanvasPaper(CCanvasPresetInfo* paper);
    [[nodiscard]] int32_t WriteGrainItem(vCStream* stream, uint32_t tag, CImage8* grain);
    [[nodiscard]] int32_t WriteRecordBody(vCStream* stream, int32_t paperMode, CImage16* mask, vCProgress* progress);
    // The layer chunk's tag, its length placeholder (*sizeField, for EndGroupChunk) and the appearance
    // item (absolute depth, the paper mode).
    [[nodiscard]] int32_t BeginLayerChunk(vCStream* stream, uint32_t tag, int32_t paperMode, int64_t* sizeField);
    // Runs write with the cells paged in, paging them out again when they were out: write's result, or
    // the paging failure.
    template<typename Write> [[nodiscard]] int32_t WithCellsPagedIn(Write&& write);
    // Whether a rebuild cross-fades toward other: a coverage image with pixels and another layer of
    // this layer's size.
    bool CanCrossFade(CImage16* coverage, CLayer* other);
    void PreviewBilinear(
        const vCRect& r, double xScale, double yScale, int32_t stepX, CImage16* coverage, CLayer* other);
    void PreviewBox(
        const vCRect& r, const vCRPoint& extent, int32_t stepX, int32_t stepY, CImage16* coverage, CLayer* other);

    CPaintCellMap m_CellMap;
    float m_fPaperDepth { 0.5f };
    float m_fPaperScale { 0.5f };
    CImage8* m_pPaperGrain { nullptr };
    uint64_t m_nGrainIdentity { 0 };
    vCRPoint m_ptGrainOffset { 0.0f, 0.0f };
    CImage m_Image;
    vCRect m_rDirty {};
    // The whole preview waits to be made from cells a record brought (BuildPendingPreview).
    int32_t m_bPreviewPending { 0 };
    ReadBackPaper m_ReadBack;
    // The interactive transform this layer started, if any (main thread).
    LayerTransformSession m_Transform;

    // State saved at the start of a record read, restored when the read fails.
    struct SavedPaper {
        float depth, scale;
        vCRPoint offset;
        ReadBackPaper readBack;
        vCRect dirty;
        CImage8* grain;
        uint64_t grainIdentity;
    };
    SavedPaper m_Saved {};
    // Cells read by the record in progress, taken when the whole record was read.
    CPaintCellMap* m_pPendingCells { nullptr };
    int32_t m_bReading { 0 };
};

// Flattens the stack entries from..to (limited to the stack) into target, row by row, so that the result
// looks like the run did over what lies beneath it: colour through each layer's blend mode, opacity and
// group, thickness, sheen, metal and the wet flag through each layer's bump-blend mode. The target may be
// one of the merged layers (each row is read whole before it is written). The progress (may be null)
// steps once per row. 0 (also when fewer than 2 layers or from = to: nothing done); the lock refusal
// when the target has lock all or the paint lock; 1 when the entry at the top is missing or the group
// structure above it is inconsistent; 5 for a target of width 0 or when a row cannot be allocated.
// Threads: main thread (it uses band 0 of the group markers' compositing records).
[[nodiscard]] int32_t CompositeLayerInto(
    CLayer* target, CLayerBase* const* layers, int32_t count, int32_t from, int32_t to, vCProgress* progress);
