#pragma once

#include <canvas/CLayerManager.h>
#include <canvas/CStrokeTail.h>
#include <canvas/CTracingManager.h>
#include <canvas/CanvasHosts.h>
#include <canvas/PaintCell.h>

#include <foundation/CMemBlock.h>
#include <foundation/CTimer.h>
#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <imaging/CImage8.h>

#include <cstdint>

class CImage;
class CLayer;
class CLayerBase;
class CPX3Renderer;
class vCProgress;
class CRegion;
class CToolBase;
class CWidget;
class vCStream;
struct CCanvasPresetInfo;
struct CGestureData;
struct CProjectInfo;
struct LayerPreviewTransform;
struct SStrokeTarget;

// The tools the backbone created, listed (not owned) by the canvas.
using CToolStore = vCArray<CToolBase*>;

// What CCanvas::RenderLayerInto renders: one layer (clamped index) alone into an image.
struct CCanvasLayerRenderRequest {
    int32_t nLayerIndex { 0 };
    CImage* pImage { nullptr };
    int32_t bOpaquePaper { 0 };
};

// The press and the stroke in progress on one canvas, which the tools' touch-stroke driver keeps (the
// canvas reads some of them: whether it is idle, the stroke's tool): the layer and tool of the stroke,
// whether a stroke is active, whether the canvas is idle (no press held), the last pressure, the press
// that waits to become a stroke (its start, point and timer, and its time on the input clock; a long
// press and the tool it swapped out),
// and whether the driver made the view widget modal on its backdrop.
// Threads: main thread. Owned by its canvas: a second canvas keeps its own.
struct CCanvasStrokeSession {
    CLayer* m_pStrokeLayer { nullptr };
    CToolBase* m_pStrokeTool { nullptr };
    int32_t m_bStrokeActive { 0 };
    int32_t m_bIdle { 1 };
    float m_fCurrentPressure { 0.75f };
    CTimer m_PressTimer;
    // The input clock's time at the press (seconds; negative without an input clock).
    double m_fPressInputTime { -1.0 };
    int32_t m_bPressPending { 0 };
    int32_t m_bLongPress { 0 };
    int32_t m_nToolToRestore { 0 };
    vCPoint m_ptPress { 0, 0 };
    int32_t m_bModalPushed { 0 };
};

// The painting surface of the open document and its view: the painting's size, the composite image the
// compositor renders the layer stack into, the layer stack itself (embedded), the tracing image, the
// tools' store and the current tool, the per-row dirty spans that tell the compositor what to redraw,
// the state of the stroke in progress, and the view transform that places the painting in its view
// widget, whose hooks the canvas installs.
// Dirty spans: one start and end column per canvas row (clean: 0x7FFFFFFF and -1) and four dirty
// bounds; whoever marks an area dirty widens them, the compositor's callers reset them.
// Threads: main thread, except that the tools' stroke jobs call UndoStoreRegionCells and the
// compositor's band jobs read the size, spans, bounds, composite image and layer stack while the main
// thread waits for them. Nothing in the canvas takes a lock.
// Ownership: the backbone owns the main canvas (the preview canvases belong to their screens); the
// canvas owns its composite image, spans, band records, relief map, layer and tracing managers and
// the tool store's array, not the tools nor the view widget.
class CCanvas : public vCCmdTarget {
public:
    // A display band: destination image and rectangle (right and bottom exclusive).
    struct SRenderProcThreadData {
        CImage* pImage;
        vCRect rBand;
    };

    static constexpr int32_t kCleanStart = 0x7FFFFFFF;
    static constexpr int32_t kCleanEnd = -1;
    // The largest painting side (the cell maps' limit).
    static constexpr int32_t kMaxSide = 32000;
    // The memory a painting's size claims at once, whatever it holds: the composite image (4 bytes a
    // pixel) and the row spans. A painting that would need more is refused (5) before anything is
    // allocated or changed: 1 GiB takes a 16000 x 16000 painting, whose composite alone a machine must
    // be able to spare while the window, the layers' cells and their previews need their own memory.
    static constexpr int64_t kDefaultMemoryBudget = int64_t { 1 } << 30;

    // hosts: what lies above the canvas, role by role (see SCanvasHosts); an absent role gives its
    // defaults.
    explicit CCanvas(const SCanvasHosts& hosts = {});
    ~CCanvas() override;
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    // --- Virtual operations, in slot order. ---
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    // Points the layer manager's and the tracing manager's canvas at this one and sizes the 4 x 4 flat
    // relief map: 0 or 5.
    [[nodiscard]] virtual int32_t Init();
    virtual void SetSecondTool(CToolBase* tool);
    [[nodiscard]] virtual int32_t AttachToWidget(CWidget* widget);
    // Composites the dirty rows for display, redraws rect (canvas pixels, inclusive) in the view and
    // adds it to the current layer's dirty rectangle.
    [[nodiscard]] virtual int32_t RecompositeAndRedraw(const vCRect* rect, int32_t redraw);
    // The whole composite image from one layer, or from all when index < 0.
    [[nodiscard]] virtual int32_t RenderLayerComposite(int32_t index, int32_t opaquePaper, int32_t includeBelow);
    [[nodiscard]] virtual int32_t RenderLayerInto(CCanvasLayerRenderRequest* request, const vCRect* rect);
    [[nodiscard]] virtual int32_t ExportComposite(vCStream* stream, int32_t fileTypeId);
    [[nodiscard]] virtual int32_t RecompositeLayerArea(CLayerBase* layer);
    // Composites rect of image with the layer at layerIndex drawn through the compositor's transform
    // state: 0, or the compositor's failure (22 without a compositor).
    [[nodiscard]] virtual int32_t DrawTransformedLayer(
        CImage* image, const vCRect* rect, int32_t layerIndex, int32_t option);
    // Shows the running transform of a layer of this canvas in the composite: the compositor takes the
    // layer's cell record as its transform state and composites, with the layer drawn through it, the
    // area the layer covered at the last preview and the area it covers now; the view redraws that
    // area. 0 when there is nothing to show (no compositor, composite, running transform or layer of
    // this stack), else the compositor's failure. The end of the transform resets the state and the
    // stack composites the painting again.
    [[nodiscard]] virtual int32_t PreviewLayerTransform(CLayer* layer);
    // The running transform ended: the compositor's transform state is reset and the next preview
    // starts from the layer's untransformed place.
    void EndTransformPreview();
    // The compositor's transform state as a layer's transform host reports it (identity without one).
    void GetPreviewTransform(LayerPreviewTransform* state) const;
    [[nodiscard]] virtual int32_t SetPaper(CCanvasPresetInfo* record, int32_t set);
    virtual void UndoStoreRegion(SStrokeTarget* target, const vCRect* rect);
    virtual void UndoStoreRegionCells(SStrokeTarget* target, const vCRect* rect);
    virtual void UndoBeginStep(int32_t stepType);
    // 0, or the failure for which the step was dropped (the host's CommitStep).
    [[nodiscard]] virtual int32_t UndoEndStep();
    [[nodiscard]] virtual int32_t UndoRecordLayer(int32_t index);
    virtual void UndoStickerAdded(CLayerBase* layer, PXMsgWord a, PXMsgWord b);
    virtual void UndoStickerRemoved(CLayerBase* layer, PXMsgWord a, PXMsgWord b);
    virtual void UndoStickerChanged(CLayerBase* layer, PXMsgWord a, PXMsgWord b);
    virtual void UndoStickerChangedEx(CLayerBase* layer, PXMsgWord a, PXMsgWord b, PXMsgWord c);
    virtual int32_t IsProxy() const { return m_bProxy; }
    virtual void SetProxyFlag(int32_t proxy) { m_bProxy = proxy; }
    [[nodiscard]] virtual int32_t NewPainting(CProjectInfo* request);

    // The bytes a painting of w x h (each 0 .. kMaxSide) claims for its size (see kDefaultMemoryBudget).
    static int64_t PaintingBytes(int32_t w, int32_t h);
    // The most PaintingBytes a new painting may claim: kDefaultMemoryBudget unless set (tests set less).
    int64_t MemoryBudget() const { return m_memoryBudget; }
    void SetMemoryBudget(int64_t bytes) { m_memoryBudget = bytes; }
    // The most memory the cells of a painting being opened may take (its layers stay in memory while
    // they are read): half the machine's memory unless set (tests set less). A few bytes of run-length
    // data can stand for gigabytes of cells; past this the open fails (5) instead of the machine.
    int64_t CellMemoryBudget() const;
    void SetCellMemoryBudget(int64_t bytes) { m_cellMemoryBudget = bytes; }

    // --- Bookkeeping. ---
    // Cleans every row from the dirty first to the dirty last row and resets the four dirty bounds.
    void ResetDirtySpans();
    // Widens row y's span to [x0, x1] and the dirty bounds to hold it (x0 <= x1, 0 <= y < height).
    void AddDirtySpan(int32_t y, int32_t x0, int32_t x1);
    // Widens the spans of rows top .. bottom - 1 to [left, right - 1], cut to the painting.
    void AddDirtyRect(const vCRect& rect);
    // Makes the composite image and row spans for a painting of w x h (both 1 .. kMaxSide; anything
    // else gives 6 before anything changes or is allocated). 24 when the image cannot be made, 5 when
    // the spans cannot.
    [[nodiscard]] int32_t SetCanvasSize(int32_t w, int32_t h);
    [[nodiscard]] int32_t ResizePainting(const LayerResizeRecord* record, int32_t recordUndo);
    [[nodiscard]] int32_t RotatePainting90(int32_t direction, int32_t recordUndo);
    // Samples the composite under a canvas point into the sampled colour and metallic value; 0.
    [[nodiscard]] int32_t SampleColourAt(const vCRPoint* point);
    [[nodiscard]] int32_t GetSymmetryPoints(const vCRPoint* point, vCArray<vCRPoint>* out);
    void BeginSymmetryStroke() { }
    CPX3Renderer* GetCompositor() const;
    // What lies above the canvas, role by role; SetHosts({}) puts every default back.
    const SCanvasHosts& GetHosts() const { return m_Hosts; }
    void SetHosts(const SCanvasHosts& hosts) { m_Hosts = hosts; }
    // Each role, or its defaults when the canvas has none.
    CCanvasUndoHost& UndoHost() const { return HostOrDefaults(m_Hosts.undo); }
    CCanvasToolHost& ToolHost() const { return HostOrDefaults(m_Hosts.tools); }
    CCanvasScriptHost& ScriptHost() const { return HostOrDefaults(m_Hosts.script); }
    CCanvasZoomHost& ZoomHost() const { return HostOrDefaults(m_Hosts.zoom); }
    CCanvasInterfaceHost& InterfaceHost() const { return HostOrDefaults(m_Hosts.ui); }
    CTransformOverlayHost& OverlayHost() const { return HostOrDefaults(m_Hosts.overlay); }
    CCanvasStickerHost& StickerHost() const { return HostOrDefaults(m_Hosts.stickers); }
    CCanvasFillHost& FillHost() const { return HostOrDefaults(m_Hosts.fill); }
    CCanvasSymmetryHost& SymmetryHost() const { return HostOrDefaults(m_Hosts.symmetry); }

    // --- View transform (CCanvas_View.cpp). ---
    void ViewToCanvas(vCRPoint* point);
    void CanvasToView(vCRPoint* point);
    vCRPoint ViewToCanvasPoint(const vCRPoint* point);
    vCRPoint CanvasToViewPoint(const vCRPoint* point);
    void SetZoom(float zoom, int32_t redraw);
    void SetViewRotation(float turns, int32_t redraw);
    void SetViewOrigin(int32_t x, int32_t y, int32_t redraw);
    void SetViewTransform(float zoom, float turns, const vCRPoint* origin);
    [[nodiscard]] int32_t StepZoom(int32_t zoomIn);
    void ClampViewToWidget(int32_t redraw);
    void ScrollViewTo(const vCPoint* origin);
    void UpdateViewShadow(int32_t redraw);
    void RedrawView(int32_t redraw);
    void RedrawViewRect(const vCRect* rect, int32_t redraw);
    void InvalidateCanvasRect(const vCRect* rect, int32_t redraw);
    [[nodiscard]] int32_t BuildViewRectRegion(const vCRect* rect, CRegion* out, int32_t outer);
    // Fits the painting into the view widget: the fit message's form and the later attach's form.
    [[nodiscard]] int32_t FitViewToWidget();
    [[nodiscard]] int32_t FitViewOnAttach();

    // --- The live stroke's tail (CCanvas_StrokeTail.cpp). ---
    // Shows the tail over the painting (null or an empty tail: none), redrawing the area it left and
    // the area it covers now. The view widget's draw lays it over whatever it draws.
    void ShowStrokeTail(const CStrokeTail* tail);
    bool HasStrokeTail() const { return m_StrokeTail.count > 0; }

    // --- Display (CCanvas_Display.cpp). ---
    [[nodiscard]] static int32_t DrawHook(
        void* context, CWidget* widget, const vCRect& clip, CImage* image, uint32_t opacity);
    // The band job (context: the canvas, argument: an SRenderProcThreadData).
    static void RenderProcThread(void* context, uintptr_t arg);
    [[nodiscard]] static int32_t RenderBackground(CCanvas* canvas, const vCRect* rect, CImage* image);
    [[nodiscard]] static int32_t RenderAxisAligned(CCanvas* canvas, const vCRect* rect, CImage* image);
    [[nodiscard]] static int32_t RenderRotated(CCanvas* canvas, const vCRect* rect, CImage* image);

    // --- The composite made only where it is shown (CCanvas_Display.cpp). ---
    // The composite image is kept in square blocks of kStaleBlockSide pixels that are current, stale, or
    // current only in a level of rows (the rows that are multiples of a power of two). A new composite
    // image and a change of the whole layer stack leave every block stale; the draw hook composites the
    // stale blocks it is about to show, so that opening or changing a painting larger than the view costs
    // what is shown. A view box-reduced at zoom 0.5 or below draws from a level of rows (one row in two,
    // four, ... as DisplayLevelRows says), so only that level is composited for it: the first frame of a
    // huge painting fitted to the screen costs a fraction of the whole. Whoever reads the whole composite
    // (a saved preview, an export, a scaled copy, the zoom preview) completes it first. Stale pixels are
    // never shown. Blocks are small, so that a view showing part of the painting composites little
    // beyond the columns and rows it shows.
    static constexpr int32_t kStaleBlockSide = 64;
    // Marks every block stale.
    void MarkCompositeStale();
    // Composites the stale blocks that meet rect (canvas pixels, right and bottom exclusive), with any
    // dirty spans already marked, and resets the spans: 0, or the compositor's failure (the blocks stay
    // stale). 0 when nothing there is stale.
    [[nodiscard]] int32_t CompositeStaleIn(const vCRect& rect);
    // As CompositeStaleIn, for a view drawn from a level of rows (a power of two; 1 is every row): in the
    // blocks that meet rect (widened by one level, for a box cut by the painting's edge) only the level's
    // rows not yet current are composited, and those blocks hold that level afterwards.
    [[nodiscard]] int32_t CompositeLevelIn(const vCRect& rect, int32_t levelRows);
    // The rows of the composite that are current in every block that meets rect: 1 when each is current
    // whole, else the coarsest level they hold; 0 when one of them is stale.
    int32_t CurrentLevelIn(const vCRect& rect) const;
    // The whole composite current: CompositeStaleIn over the painting. With a progress reporter it is
    // made in kCompleteSteps strips of whole block rows, top to bottom, stepping the reporter once after
    // each (exactly kCompleteSteps steps, also where strips are empty or nothing is stale), so that a
    // long save of a huge painting moves its bar; the pixels are those of one pass.
    static constexpr int32_t kCompleteSteps = 16;
    [[nodiscard]] int32_t CompleteComposite(vCProgress* progress = nullptr);
    // The pixels of the painting in stale blocks (cut to the painting).
    int64_t StaleCompositePixels() const;
    // Marks the blocks that meet rect (canvas pixels, right and bottom exclusive) stale.
    void MarkCompositeStaleIn(const vCRect& rect);
    // RecompositeAndRedraw for a painting nobody watches while it changes (a script played without a
    // window): the blocks of the dirty rows and of rect (canvas pixels, inclusive), one pixel wider on
    // every side for the lighting, which shades a pixel from its neighbours' heights, are marked stale
    // instead of composited and the dirty rows are reset; rect joins the current layer's dirty rectangle
    // (the view is told at CompositeDeferred). A stale block is composited whole, so the picture made
    // later is the whole composite of the cells (a draw makes what it shows, a reader of the whole
    // composite completes it, CompositeDeferred makes the marked area). Without a compositor that
    // runs, or without block marks, this is RecompositeAndRedraw without the redraw. 0 or its
    // failure.
    [[nodiscard]] int32_t DeferRecomposite(const vCRect* rect);
    // Composites the stale blocks in the area DeferRecomposite marked since the last call and marks it
    // in the view for its next draw: 0, or the compositor's failure (the area is kept for the next call).
    [[nodiscard]] int32_t CompositeDeferred();
    // The canvas pixels (right and bottom exclusive, cut to the painting) the display samples to draw
    // clip, a rectangle of the view widget's image: the whole painting when the view is rotated.
    vCRect ShownCanvasRect(const vCRect& clip) const;

    // --- Touch strokes and view input (the widget hooks; CCanvas_Touch.cpp). ---
    [[nodiscard]] static int32_t LeftDownHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
    [[nodiscard]] static int32_t LeftUpHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
    [[nodiscard]] static int32_t MouseMoveHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
    [[nodiscard]] static int32_t HeartbeatHook(void* context, CWidget* widget);
    [[nodiscard]] static int32_t RightDownHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
    [[nodiscard]] static int32_t MiddleDownHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
    [[nodiscard]] static int32_t WheelHook(
        void* context, CWidget* widget, intptr_t* handled, vCPoint point, vCPoint delta);
    [[nodiscard]] static int32_t GestureHook(
        void* context, CWidget* widget, intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase);
    [[nodiscard]] int32_t PrepareLayerForTool(CToolBase* tool, intptr_t* handled, vCPoint* point);
    // Finishes now the end of a stroke that its tool still holds for the heartbeat (rendered with what
    // the stroke has taken, its undo step closed), so that whatever comes next (an undo, another tool,
    // a command a recording writes after the stroke) finds the stroke complete. 0 when no end is held,
    // else the end's result.
    [[nodiscard]] int32_t FinishHeldStrokeEnd();
    [[nodiscard]] int32_t SampleUnderPointer();
    [[nodiscard]] int32_t DragMoveTool(CToolBase* tool);
    [[nodiscard]] int32_t DragRotateTool(CToolBase* tool);
    [[nodiscard]] int32_t DragZoomTool(CToolBase* tool);

    // --- Fields read by the compositor, the display and the tools. ---
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    CImage* GetCompositeImage() const { return m_pCompositeImage; }
    CLayerManager* GetLayerManager() { return &m_LayerManager; }
    CTracingManager* GetTracingManager() { return &m_TracingManager; }
    CImage8* GetFlatReliefMap() { return &m_FlatRelief; }
    CWidget* GetViewWidget() const { return m_pViewWidget; }
    CToolBase* GetCurrentTool() const { return m_pCurrentTool; }
    void SetCurrentTool(CToolBase* tool) { m_pCurrentTool = tool; }
    CToolBase* GetSecondTool() const { return m_pSecondTool; }
    CToolStore* GetToolStore() { return &m_ToolStore; }
    float GetZoom() const { return m_fZoom; }
    float GetViewRotation() const { return m_fRotation; }
    const vCRect& GetViewRect() const { return m_rView; }
    // Spans: rows 0 .. height - 1 (null before a painting size exists).
    int32_t* GetRowSpanStarts() { return m_aRowSpanStart.GetData(); }
    int32_t* GetRowSpanEnds() { return m_aRowSpanEnd.GetData(); }
    int32_t GetDirtyFirstRow() const { return m_nDirtyFirstRow; }
    int32_t GetDirtyLastRow() const { return m_nDirtyLastRow; }
    int32_t GetDirtyFirstColumn() const { return m_nDirtyFirstColumn; }
    int32_t GetDirtyLastColumn() const { return m_nDirtyLastColumn; }
    void SetDirtyBounds(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn);
    // The compositor's per-row hook runs for whole composites unless the mode word is 1.
    int32_t GetCanvasMode() const { return m_nCanvasMode; }
    void SetCanvasMode(int32_t mode) { m_nCanvasMode = mode; }
    int32_t IsHidden() const { return m_bHidden; }
    void SetHidden(int32_t hidden) { m_bHidden = hidden; }
    uint32_t GetSampledColour() const { return m_nSampledColour; }
    float GetSampledMetallic() const { return m_fSampledMetallic; }
    int32_t IsStrokeActive() const { return m_Stroke.m_bStrokeActive; }
    // The press and stroke in progress, which the tools' touch-stroke driver keeps.
    CCanvasStrokeSession& GetStrokeSession() { return m_Stroke; }
    int32_t IsViewGesture() const { return m_bViewGesture; }

    // --- View input, painting size and the message set (CCanvas_Gestures, _Size, _Messages.cpp). ---
    // The wheel pans (non-zero, the start) or zooms; message 0xFF001156 reads and writes it.
    int32_t GetWheelPans() const { return m_nWheelPans; }
    int32_t GetFlipH() const { return m_bFlipH; }
    int32_t GetFlipV() const { return m_bFlipV; }
    // The colour shown at a canvas point: the composite's sample where the painting lies under the view
    // widget, else the main backdrop's pixel there; opaque black without a compositor.
    uint32_t ColourAtPoint(const vCPoint* point);
    // Adds the image as a new current layer centred on the painting (scaled down to fit): 0 (also when
    // the image holds no paint and nothing is added; the engine then owns the image), or the stack's
    // code (the caller keeps the image).
    [[nodiscard]] int32_t ImportImageAsLayer(CImage* image);

protected:
    // The message set's cases (CCanvas_Messages.cpp): true when the case ends the message with *result,
    // false when it passes on to the tracing and layer managers.
    bool HandleCanvasMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set, int32_t* result);
    // The table of those cases and their bodies (CCanvas_Messages.cpp).
    struct CanvasMessages;
    [[nodiscard]] int32_t OnNewPaintingMessage(CProjectInfo* request);
    [[nodiscard]] int32_t OnDirtyRectMessage(PXMsgWord sender, const vCRect* rect);
    [[nodiscard]] int32_t OnRenderRequestMessage(CCanvasLayerRenderRequest* request);
    // The view changes of the message set and the wheel (overlay refreshed around them).
    void ApplyZoomNotice(float zoom);
    void ApplyRotationNotice(float turns);
    void MoveViewOriginTo(const vCPoint* origin);
    // Redraws the view rectangle through the main backdrop.
    void RefreshView();
    // The tracing image a new painting names, loaded through the backbone, or none announced: 0 or the
    // backbone's answer. A file that exists but cannot be read empties the request's path.
    [[nodiscard]] int32_t StartTracingImage(CProjectInfo* request);
    // One phase of a pinch (CCanvas_Gestures.cpp): 0 starts it, 1 previews, 2 previews and applies.
    void PinchStep(vCPoint point, const CGestureData& data, int32_t phase);
    // The pinch's steps: its start, the view rectangle for zoom z and pan (dx, dy) with the fingers at
    // point, the preview of a changed zoom or pan, and the end that applies the view once.
    void PinchBegin();
    vCRect PinchTarget(vCPoint point, float z, float dx, float dy) const;
    void PinchPreview(const vCRect& target, float z, float dx, float dy);
    void PinchEnd(const vCRect& target, float z);
    // The wheel's pan or zoom by a delta in wheel units.
    void WheelStep(vCPoint delta);

    int32_t m_nWheelPans { 1 };
    // The pinch in progress on this canvas: the zoom at its start, the last zoom and pan previewed,
    // whether the preview started and when it last moved, and whether the overlay was showing.
    struct SPinch {
        float baseZoom { 1.0f };
        float lastZoom { 1.0f };
        float lastDx { 0.0f };
        float lastDy { 0.0f };
        int32_t started { 0 };
        int32_t overlayWasShowing { 0 };
        CTimer previewTimer;
    };
    SPinch m_Pinch;
    // --- End of the view input, painting size and message set. ---

protected:
    // Records the widget the canvas is shown in, for a canvas that installs its own hooks on it.
    void SetViewWidget(CWidget* widget) { m_pViewWidget = widget; }
    // Replaces the composite image by a new w x h one and the row spans by clean ones: 0, 24 when the
    // image cannot be made, 5 when the spans cannot (the image is then dropped too).
    [[nodiscard]] int32_t MakeCompositeAndSpans(int32_t w, int32_t h);
    // Sizes the block marks to the composite image, every block stale: false when they cannot be made.
    bool MakeStaleBlocks(int32_t w, int32_t h);
    // Every block current, after a whole composite for display.
    void ClearStaleBlocks();
    // The view marks rect (canvas pixels, inclusive) for its next draw, and draws it now when redraw is
    // set; rect joins the current layer's dirty rectangle.
    void ShowChangedArea(const vCRect& rect, int32_t redraw);

    SCanvasHosts m_Hosts;
    int32_t m_bProxy { 0 };
    CWidget* m_pViewWidget { nullptr };
    CToolBase* m_pCurrentTool { nullptr };
    CToolBase* m_pSecondTool { nullptr };
    CToolStore m_ToolStore { -1 };
    int32_t m_nWidth { 0 };
    int32_t m_nHeight { 0 };
    int64_t m_memoryBudget { kDefaultMemoryBudget };
    int64_t m_cellMemoryBudget { -1 }; // -1: half the machine's memory
    float m_fZoom { 1.0f };
    float m_fRotation { 0.0f };
    CImage* m_pCompositeImage { nullptr };
    CCanvasStrokeSession m_Stroke;
    // Per row: the leftmost and rightmost dirty column (32-bit signed words).
    CMemBlockT<int32_t> m_aRowSpanStart;
    CMemBlockT<int32_t> m_aRowSpanEnd;
    int32_t m_nDirtyFirstRow { kCleanStart };
    int32_t m_nDirtyLastRow { kCleanEnd };
    int32_t m_nDirtyFirstColumn { kCleanStart };
    int32_t m_nDirtyLastColumn { kCleanEnd };
    vCRect m_rView {};
    vCRect m_rViewBounds {};
    int32_t m_bViewGesture { 0 };
    int32_t m_bFlipH { 0 };
    int32_t m_bFlipV { 0 };
    uint32_t m_nShadowColour { 0x60000000u };
    float m_fShadowWidth { 4.0f };
    vCPoint m_ptShadowOffset { 2, 2 };
    // One byte per composite block, row by row (0 current, 1 stale, 1 + n only the rows that are
    // multiples of 2^n current), and how many are not current.
    CMemBlockT<uint8_t> m_aStaleBlocks;
    int32_t m_nStaleColumns { 0 };
    int32_t m_nStaleRows { 0 };
    int32_t m_nStaleCount { 0 };
    // The level of rows the draw in progress reads (set by the draw hook for its bands).
    int32_t m_nDrawLevelRows { 1 };
    CMemBlockT<uint32_t> m_aShadowProfileH;
    CMemBlockT<uint32_t> m_aShadowProfileV;
    int32_t m_bShadowStale { 1 };
    vCRect m_rShadow {};
    // The canvas area the last transform preview drew the layer into (empty: none since the last end).
    vCRect m_rPreviewArea {};
    // The bounds of the blocks DeferRecomposite marked stale since the last CompositeDeferred (right
    // and bottom exclusive; empty: none).
    vCRect m_rDeferredArea {};
    CImage8 m_FlatRelief;
    CLayerManager m_LayerManager;
    CTracingManager m_TracingManager;
    // The live stroke's tail in canvas pixels, and the view pixels its last draw covered.
    CStrokeTail m_StrokeTail;
    vCRect m_rTailBox {};
    // The tail's path, width and box in view pixels at the current view transform.
    struct STailInView {
        vCRPoint points[CStrokeTail::kMaxPoints];
        int32_t count { 0 };
        float radius { 0 };
        vCRect box {};
    };
    void MapStrokeTail(STailInView* out);
    void DrawStrokeTail(const vCRect& clip, CImage* image);
    vCArray<SRenderProcThreadData> m_aBandRecords { -1 };
    uint32_t m_nSampledColour { 0xFF000000u };
    float m_fSampledMetallic { 0.0f };
    int32_t m_bTwoFingerTap { 0 };
    // Fields the table leaves to the implementer: the compositor's per-row hook switch (hook unless 1)
    // and the display's hidden flag.
    int32_t m_nCanvasMode { 0 };
    int32_t m_bHidden { 0 };
};
