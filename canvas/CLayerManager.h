#pragma once

#include <canvas/CColouredPaperInfo.h>
#include <canvas/LayerTransformHost.h>
#include <canvas/LayerUndoHost.h>
#include <canvas/RangePreview.h>

#include <foundation/CResourcePool.h>
#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <vector>

class CCanvas;
class CImage;
class CImage8;
class CImageBase;
class CLayer;
class CLayerBase;
class CMemBlock;
class CPaintCellMap;
class CPX3Renderer;
class LayerTransformHost;
class vCProgress;
class vCStream;
struct LayerTransformRecord;
struct CCanvasPresetInfo;
struct CProjectInfo;

// The question of CLayerManager::CountLayers: the group to count in (-1: the whole stack), whether
// only content layers count, whether only the group's direct members count; the answer in count.
struct LayerCountQuery {
    int32_t group { -1 };
    int32_t contentOnly { 0 };
    int32_t directOnly { 0 };
    int32_t count { 0 };
};

// How the painting is resized: the new size, two words the stack does not read, the mode (0: the
// canvas grows or shrinks around the painting, which is placed at the offset; non-zero: the painting
// is scaled to the new size), the offset, and how a scaled layer samples its cells (handed to the
// layers as their PaintingResizeRecord).
// The images a layer's channel render fills (message 0xFF001019), each resized to the layer's size:
// the colour (32-bit), the height, the sheen and the metal (8-bit).
struct LayerChannelImages {
    CImage* colour { nullptr };
    CImage8* height { nullptr };
    CImage8* sheen { nullptr };
    CImage8* metal { nullptr };
};

// The request of the channel render: the layer's index, its four images, and whether the planes are
// lit: the paper's colour, sheen and metal behind the paint and the paper grain in the height.
struct LayerChannelRender {
    int32_t nIndex { 0 };
    LayerChannelImages* pImages { nullptr };
    int32_t bLit { 0 };
};

struct LayerResizeRecord {
    int32_t newWidth { 0 };
    int32_t newHeight { 0 };
    int32_t spare1 { 0 };
    int32_t spare2 { 0 };
    int32_t scaled { 0 };
    int32_t offsetX { 0 };
    int32_t offsetY { 0 };
    int32_t stretchType { 0 };
};

// Interface texts the stack names layers with.
namespace LayerText {
constexpr uint32_t kGroupName = 3000000209u;
constexpr uint32_t kFirstLayerName = 3000000210u;
constexpr uint32_t kLayerName = 3000000211u;
constexpr uint32_t kCopyWord = 3000000212u;
} // namespace LayerText

// The layer stack of a canvas: the ordered layers (index 0 at the bottom, composited first), the index
// of the current layer, the canvas paper and its coloured paper, and a pool of resources handed to it.
// It creates, inserts and removes layers, keeps every layer's group state (depth, enclosing group,
// opacity through its groups, listed and shown flags) in step after every change of the stack, keeps
// layer names unique, pages cells around saves, reads and writes the canvas-settings block and runs
// the layer commands that arrive as messages.
// Before every change it tells the installed undo recorder (CLayerUndoRecorder) what undo needs;
// notices and queries to the interface and the backbone go through the installed notice sink
// (CLayerNoticeHost, by default the process-wide message targets).
// Threads: main thread only, no locks; compositor bands read the layers and paper fields while no
// change runs.
// Ownership: embedded in its CCanvas. Owns its layers (deleted through their virtual destructors), the
// paper grain, the scaled grain, the coloured paper's grain unless a resource pool owns it, image1,
// image2, block and the pool. The recorders and the sink belong to whoever installs them.
class CLayerManager : public vCCmdTarget {
public:
    // The blend mode of a new group start (pass-through) and the name of a group end marker.
    static constexpr int32_t kGroupStartBlendMode = 26;
    static constexpr const char16_t* kGroupEndName = u"</Layer group>";
    // Tags of the canvas-settings block and its items.
    static constexpr uint32_t kSettingsTag = 0xFF003E00u;
    static constexpr uint32_t kItemGrain = 0xFF003E01u;
    static constexpr uint32_t kItemColour = 0xFF003E02u;
    static constexpr uint32_t kItemShine = 0xFF003E03u;
    static constexpr uint32_t kItemReflect = 0xFF003E04u;
    static constexpr uint32_t kItemOpacity = 0xFF003E05u;
    static constexpr uint32_t kItemDepth = 0xFF003E06u;
    static constexpr uint32_t kItemScale = 0xFF003E07u;
    static constexpr uint32_t kItemFlag = 0xFF003E08u;
    static constexpr uint32_t kItemOffset = 0xFF003E0Au;
    static constexpr uint32_t kItemName = 0xFF003E0Bu;
    // The image resource of the default canvas grain.
    static constexpr uint32_t kDefaultGrainResource = 80;

    CLayerManager();
    ~CLayerManager() override;
    CLayerManager(const CLayerManager&) = delete;
    CLayerManager& operator=(const CLayerManager&) = delete;

    // The layer commands, queries and paper messages (id, sender, data, extra, set); 0 for an id the
    // stack does not handle. The paper messages are answered by HandlePaperMessage.
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    // --- The stack. ---
    // Makes a layer of the type (0 paint, 1..3 group markers, 4 text, 5 sticker) sized to the canvas
    // and inserts it at index (clamped to 0..count); Normalise follows unless a document is being
    // read. 5 for a type above 5 or no memory; a size or insertion failure deletes the layer.
    [[nodiscard]] int32_t CreateLayer(int32_t index, uint32_t type);
    // The command form: creates, names, records undo (recordUndo, at least 2 layers then), and with
    // makeCurrent makes the new layer current. Type -1 is a paint layer that gets the update flag.
    [[nodiscard]] int32_t AddLayer(bool makeCurrent, bool recordUndo, int32_t type, int32_t index, bool asInsert);
    // Removes one layer or, for a group start, the whole group; the current index stays on a layer.
    void RemoveLayerAt(int32_t index);
    // Removes the group that starts at index (start marker, members and end marker).
    void RemoveGroup(int32_t index);
    // Drops empty slots and recomputes every layer's group state, stored through SetGroupState.
    void Normalise();
    // current = index clamped to the stack; sends nothing.
    void SetCurrentLayer(int32_t index);
    // The paint layer at index (with the flag also a text or sticker layer), else the nearest one
    // below, else above; one found at another index is selected through message 0xFF001004.
    CLayerBase* FindPaintLayerAtOrBelow(int32_t index, bool withTextAndStickers);
    // Replaces the content layer at index by a new one of the type (undo replay). 2 for an empty stack
    // or slot, 6 for an index outside the stack.
    [[nodiscard]] int32_t ChangeLayerType(int32_t index, int32_t type);
    // Whether the delete command may delete the layer at index.
    bool CanDeleteLayer(int32_t index);
    void CountLayers(LayerCountQuery* query);
    // The index of the group end that closes the group starting at start (matching nested markers);
    // -1 when the group has none.
    int32_t FindGroupEnd(int32_t start) const;
    // out = base made unique among the layers' names; copyMode 1 adds or counts up the copy word.
    void MakeUniqueLayerName(vCString& out, const vCString& base, bool copyMode);
    // Pages every shown layer in (pageOut false) or every layer out (true); the last failure or 0.
    [[nodiscard]] int32_t PageLayers(bool pageOut);

    // --- Canvas settings and paper. ---
    // Copies the coloured paper out of the stack (set false) or into it (set true, clamping the
    // strength; rebuild replaces the grain by a copy of the info's and rebuilds the scaled grain).
    void AccessPaperSettings(CColouredPaperInfo* info, bool set, bool rebuild);
    // Copies the canvas paper out of the stack or into it (see CCanvasPresetInfo).
    void AccessCanvasPaper(CCanvasPresetInfo* record, bool set);
    // paperGrain becomes a copy of image (none for null); nothing when it is the same object.
    void SetPaperGrain(CImage8* image);
    [[nodiscard]] int32_t WriteCanvasSettings(vCStream* stream, bool withImages);
    [[nodiscard]] int32_t ReadCanvasSettings(vCStream* stream);
    [[nodiscard]] int32_t ReadCanvasSettingsItem(vCStream* stream, uint32_t tag, int64_t length);
    // Empties the stack and the pool and makes the first paint layer of a new painting from the
    // project's size and paper record.
    [[nodiscard]] int32_t NewDocument(const CProjectInfo* project);
    // Resizes every layer and moves or rescales the paper with the painting (after the canvas has its
    // new size).
    [[nodiscard]] int32_t ResizeLayers(const LayerResizeRecord* record, const vCPoint* oldSize);
    [[nodiscard]] int32_t RotateLayers90(int32_t direction);
    // Records the undo snapshot of the layer at index (clamped to the top) when the stack has layers.
    void SnapshotLayer(int32_t index);
    // The paper messages 0xFF001006 and 0xFF001181..0xFF001186: their answer, with *handled set to
    // true; *handled false for any other id.
    [[nodiscard]] int32_t HandlePaperMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set, bool* handled);

    // --- What the canvas asks of the stack beyond these. ---
    // Applies the running layer transform, if any (the canvas calls it when a tool other than the
    // transform tools is chosen): as EndLayerTransform(true).
    [[nodiscard]] int32_t ApplyLayerTransform();
    // Ends the running layer transform (message 0xFF001021; apply false for data and extra 0): the
    // layer's transform ends, the compositor's preview is reset and the stack recomposited (0xFF001001
    // with 1). An apply of a record that moves the cells tells the recording, posts 0xFF00000D, keeps
    // the whole layer in one pixel undo step (its failure is returned and nothing moves) and then
    // transforms the cells; the position lock and lock all refuse with 0xFF0010CD. 0 when no
    // transform runs. ender is the message's sender: a layer whose overlay cancelled its transform has
    // already marked it ended, and is known by it.
    // The placement of an imported layer ends here too: its cancel removes the layer and the import's
    // undo step (and the recording's import event), the current index going back to the layer below;
    // its apply moves the cells and the import's undo step is taken again with the placed cells.
    // A group's or all layers' transform ends likewise (see StartLayerTransform).
    [[nodiscard]] int32_t EndLayerTransform(bool apply, const void* ender = nullptr);
    // The canvas area that the layer at index covers once record moves its painted cells: the box
    // around the mapped corners of its painted bounds (the quadrilateral in the distortion modes), one
    // pixel wider on each side for the sampling, clipped to the canvas. Empty for a blank layer, an
    // index outside the stack or a record that maps nothing sound.
    vCRect GetTransformedBounds(int32_t index, const LayerTransformRecord& record);
    // The answer to the question asked before a text or sticker layer is transformed (message
    // 0xFF00113A): 2 applies, 1 rasterises the layer and applies, 0 cancels, each through 0xFF001021 to
    // the backbone; any other answer does nothing.
    [[nodiscard]] int32_t OnTransformAnswer(int64_t answer);
    // The move tool's start at a canvas point. Without search the current layer is offered the point
    // and starts its transform. With search, from the top down, the first layer without lock all and
    // position lock, shown in the stack, that takes the move there becomes current (its transform
    // started): 0; 2 when none takes it; another answer of a layer as it is. 0 without a backbone.
    [[nodiscard]] int32_t PickLayerAtPoint(const vCRPoint& point, bool search);
    // Starts the on-canvas transform of the layer at index (message 0xFF001020) through the canvas's
    // transform host: a locked layer refuses with 0xFF0010CD, a content layer starts its own, a group
    // end does nothing. A group start, or an index outside the stack (every layer), starts the
    // transform of the range: its group from the end marker up to the start, or the whole stack. The
    // overlay then shows the union of the painted bounds of the range's layers that may move (no lock
    // all, no position lock); a range with nothing painted shows no overlay (0). A locked group start
    // refuses with 0xFF0010CD; a canvas without the overlay refuses (10). Each change of the overlay's
    // record previews the range through the compositor (the area shown before and the area covered
    // now are composited again); a cancel changes no cell; an apply records one undo step holding every
    // layer of the range before any of them moves, then transforms each movable paint layer: the first
    // failure is returned (the step stays, so undo brings back every layer changed before it).
    // Before the apply of a distorting transform (unequal scales or free corners) of a range holding a
    // text or sticker layer the interface is asked (0xFF001139) and its answer (0xFF00113A) ends it.
    [[nodiscard]] int32_t StartLayerTransform(int64_t index);
    // Whether the apply of the running transform of the range at index (as StartLayerTransform takes
    // it) asks first: the record distorts (unequal scales or free corners) and a movable layer of the
    // range is a text or sticker layer.
    bool TransformTouchesTextOrStickers(int64_t index, const CXFormInfo& record);
    // The overlay's callback for a range's transform (target: the stack).
    static int32_t OnGroupTransform(
        void* target, uint32_t userLow, uint32_t userHigh, CXFormInfo* record, int32_t code);
    // The range whose transform runs: a group start, -1 for every layer, -2 for none.
    int32_t GetGroupTransformIndex() const { return m_GroupTransform.index; }
    // The layer's four planes for an export: its colour over the paper, its height stretched to 0..255,
    // its sheen and its metal, each of the layer's size (see LayerChannelRender). 6 for an index that
    // is not a content layer or a missing image, 5 when an image cannot be sized, else 0.
    [[nodiscard]] int32_t RenderLayerToImage(LayerChannelRender* record);

    // --- Images into layers. ---
    // How FillLayerFromImage places an image that is not of the layer's size.
    static constexpr int32_t kPlaceStretched = 0; // over the whole layer
    static constexpr int32_t kPlaceFitted = 1; // inside the layer, proportions kept, centred
    static constexpr int32_t kPlaceCovering = 2; // over the whole layer, proportions kept, centred, cropped
    static constexpr int32_t kPlaceCentred = 3; // unscaled, centred, clipped
    static constexpr int32_t kPlaceTiled = 4; // repeated from a centred tile
    // Makes a new paint layer above the current one from the image and makes it current: the image at
    // its own size and centred when it fits in the painting, else fitted into it (an image of the
    // painting's size lands top-left aligned, cell for cell). One undo step takes the layer out again.
    // 0 when made; 2 when nothing of the image holds paint (no layer is left); in both cases the image
    // is deleted unless a resource pool keeps it. 6 for no image or one without pixels, 5 when no layer
    // can be made; then the caller keeps the image. When the canvas has the transform overlay, the new
    // layer's placement transform then starts (see EndLayerTransform for its end).
    [[nodiscard]] int32_t ImportImageAsLayer(CImage* image);
    // Lays the image into the current paint layer: an image of the layer's size cell for cell,
    // top-left aligned; any other by the placement mode, over emptied cells (an unknown mode leaves the
    // layer empty). With addThickness every cell holding paint then gets kImageThickness more
    // thickness (at most 65535), so that the lit painting shows the picture's body. Then the layer is
    // shown and its preview rebuilt. 6 when the current layer is no paint layer, the lock refusal when
    // it is locked, 0 without an image.
    [[nodiscard]] int32_t FillLayerFromImage(CImage* image, int32_t mode, bool addThickness = false);
    // The thickness an image fill with addThickness, or a tracing laid into a layer, gives every painted
    // cell, so that the lit painting shows the picture's body.
    static constexpr int32_t kImageThickness = 60;
    // Every cell of the map holding paint (alpha above 0) gets amount more thickness, at most 65535;
    // empty cells and missing tiles stay as they are. 0, or 5 when the map cannot be paged in.
    [[nodiscard]] static int32_t AddPaintThickness(CPaintCellMap* map, int32_t amount);
    // Lays the tracing image, placed as its record says, over the current paint layer's colours in one
    // pixel undo step (TracingIntoLayer.cpp). 6 when the current layer is no paint layer, the lock
    // refusal when it is locked, 0 without an image, 5 when the image cannot be locked.
    [[nodiscard]] int32_t TraceColoursIntoLayer(CImage* image, const class CTracingImageDef& record);

    // --- Access for the canvas, the compositor and the commands. ---
    void SetCanvas(CCanvas* canvas) { m_pCanvas = canvas; }
    CCanvas* GetCanvas() const { return m_pCanvas; }
    LayerArray& GetLayers() { return m_aLayers; }
    const LayerArray& GetLayers() const { return m_aLayers; }
    int32_t GetCount() const { return m_aLayers.GetCount(); }
    // The layer at index clamped to the stack; null for an empty stack.
    CLayerBase* GetLayerAt(int32_t index) const;
    int32_t GetCurrent() const { return m_nCurrent; }
    int32_t GetAutoName() const { return m_bAutoName; }
    void SetAutoName(int32_t on) { m_bAutoName = on; }
    uint32_t GetColour2() const { return m_nColour2; }
    void SetColour2(uint32_t colour) { m_nColour2 = colour; }
    uint32_t GetPaperColour() const { return m_nPaperColour; }
    float GetPaperShine() const { return m_fPaperShine; }
    float GetPaperDepth() const { return m_fPaperDepth; }
    float GetPaperReflect() const { return m_fPaperReflect; }
    float GetPaperScale() const { return m_fPaperScale; }
    float GetPaperOpacity() const { return m_fPaperOpacity; }
    // Export switches the paper opacity for the length of one composite and puts it back.
    void SetPaperOpacity(float opacity) { m_fPaperOpacity = opacity; }
    int32_t GetPaperFlag() const { return m_nPaperFlag; }
    const vCString& GetPaperName() const { return m_sPaperName; }
    CImage8* GetPaperGrain() const { return m_pPaperGrain; }
    vCRPoint GetGrainOffset() const { return m_ptGrainOffset; }
    // The grain offset and paper scale as a resize left them, put back by the undo of a resize.
    void SetGrainOffset(const vCRPoint& offset) { m_ptGrainOffset = offset; }
    void SetPaperScale(float scale) { m_fPaperScale = scale; }
    int32_t GetGrainOffsetRead() const { return m_bGrainOffsetRead; }
    CResourcePool& GetPool() { return m_Pool; }
    const CColouredPaperInfo& GetPaperInfo() const { return m_PaperInfo; }
    CImage* GetScaledGrain() const { return m_pScaledGrain; }

    // --- Hosts: the subsystems that arrive later. ---
    void SetUndoRecorder(CLayerUndoRecorder* recorder) { m_pUndo = recorder; }
    CLayerUndoRecorder* GetUndoRecorder() const { return m_pUndo; }
    void SetScriptRecorder(CLayerScriptRecorder* recorder) { m_pScript = recorder; }
    CLayerScriptRecorder* GetScriptRecorder() const { return m_pScript; }
    // Null restores the process-wide message targets.
    void SetNoticeHost(CLayerNoticeHost* sink) { m_pNotices = sink; }
    // The document reader's state, which the reader sets for the length of a load: busy while a painting
    // loads (CreateLayer then skips Normalise), and the load scale of a painting loaded at another size
    // (1.0 otherwise).
    void SetReaderState(bool busy, float loadScale)
    {
        m_bReaderBusy = busy;
        m_fLoadScale = loadScale;
    }

    // The paper scale curve f(s) (f(0) = 0.5, f(0.5) = 1, f(1) = 4), its inverse, and a scale s that
    // follows a change of size by k: the inverse of max(0.5, f(s) k).
    static float PaperScaleCurve(float s);
    static float PaperScaleInverse(float f);
    static float RescalePaperScale(float s, float k);

protected:
    // Notices and queries through the sink (route UI or Backbone; set 1 notice, 0 query).
    int32_t SendNotice(LayerNoticeRoute route, uint32_t id, PXMsgWord data, PXMsgWord extra, int32_t set = 1);
    // The canvas size new layers take (0 x 0 without a canvas).
    vCPoint CanvasSize() const;
    // 1 when the stack belongs to a preview canvas.
    int32_t IsProxyCanvas() const;
    // The compositor of the canvas (its lighting switch); null without a canvas or compositor.
    CPX3Renderer* Compositor() const;
    // Posts 0xFF001001 to the backbone: the stack changed (structural 1) or a property changed (0).
    int32_t StackChanged(int32_t structural);

public:
    // The interface text of id (the string table's error text without one).
    static vCString InterfaceText(uint32_t id);

private:
    // Deletes the layer in slot index and removes the slot.
    void DeleteSlot(int32_t index);
    // Clamps current into the stack (0 for an empty stack).
    void ClampCurrent();
    // Tells a text layer that its editing ends (flag 0) or goes on (1).
    void NotifyTextEdit(CLayerBase* layer, int32_t flag);
    // Deletes scaledGrain and rebuilds it from paperInfo (see the scaled grain rule).
    void RebuildScaledGrain();
    // Deletes paperInfo's grain unless pooled; none afterwards.
    void ReleasePaperInfoGrain();
    // The offset that centres the paper grain on the canvas.
    void CentreGrainOffset();
    // Message 0xFF001006 for the canvas (index -1) or a layer, and the coloured-paper messages.
    [[nodiscard]] int32_t PaperSettingsMessage(CCanvasPresetInfo* record, int64_t index, int32_t set);
    [[nodiscard]] int32_t ColouredPaperMessage(uint32_t id, PXMsgWord data, int32_t set);

    // Fields of the stack, in this order.
    LayerArray m_aLayers { -1 };
    int32_t m_nCurrent { 0 };
    int32_t m_bAutoName { 0 };
    uint32_t m_nColour2 { 0xFFFFFFFAu };
    uint32_t m_nPaperColour { 0xFFFFFFFAu };
    float m_fPaperShine { 0.2f };
    float m_fPaperDepth { 0.5f };
    float m_fPaperReflect { 0.0f };
    float m_fPaperScale { 0.5f };
    float m_fPaperOpacity { 1.0f };
    int32_t m_nPaperFlag { 1 };
    vCString m_sPaperName;
    CImage8* m_pPaperGrain { nullptr };
    vCRPoint m_ptGrainOffset { 0.0f, 0.0f };
    int32_t m_bGrainOffsetRead { 0 };
    // image1, block and image2 are made with PXNew by whoever fills them and deleted with PXDelete.
    CImage* m_pImage1 { nullptr };
    CMemBlock* m_pBlock { nullptr };
    CImageBase* m_pImage2 { nullptr };
    CCanvas* m_pCanvas { nullptr };
    CResourcePool m_Pool;
    CColouredPaperInfo m_PaperInfo;
    CImage* m_pScaledGrain { nullptr };

    // Hosts and reader state.
    CLayerUndoRecorder* m_pUndo { nullptr };
    CLayerScriptRecorder* m_pScript { nullptr };
    CLayerNoticeHost* m_pNotices { nullptr };
    bool m_bReaderBusy { false };
    // Set by the answer that rasterises a text or sticker layer before its transform is applied;
    // the end of the transform clears it.
    int32_t m_bTransformRasterise { 0 };
    float m_fLoadScale { 1.0f };
    // The imported layer being placed (its serial number) and whether its import kept an undo step;
    // placing is 0 when no placement runs.
    struct Placement {
        int32_t placing { 0 };
        int32_t serial { 0 };
        int32_t recorded { 0 };
    };
    Placement m_Placement;
    // The running transform of a group or of every layer: the range (-2 none), the overlay's latest
    // record, whether one came, whether the overlay ended it, and the canvas area its last preview
    // covered.
    struct GroupTransform {
        int32_t index { -2 };
        CXFormInfo record {};
        int32_t hasRecord { 0 };
        int32_t done { 0 };
        vCRect shown {};
        // The painted bounds of each layer of the range (from its last index up), found once: the
        // cells do not change while the overlay runs. Empty until found; cleared with a change of
        // the stack.
        std::vector<vCRect> painted {};
    };
    GroupTransform m_GroupTransform;
    // The range flattened when its transform starts, drawn by each preview; cleared when the stack
    // changes or the transform ends (a preview then flattens it again or draws layer by layer).
    RangePreview m_RangePreview;

    // Layer commands, merge, duplicate and rasterise
public:
    // The delete command: 6 when the layer may not be deleted; a content layer goes alone, a group
    // start with the run its undo step holds (the start marker alone when the group has no end).
    [[nodiscard]] int32_t DeleteLayer(int32_t index);
    // The clear command: a paint layer loses its paint, a text or sticker layer is replaced by an empty
    // paint layer. 0 outside the stack, 6 for a group marker.
    [[nodiscard]] int32_t ClearLayer(int32_t index);
    // Moves a layer, or a group start with its whole group, so that it ends at the record's target.
    // The source is clamped and the target set to where the layer landed (a group's start marker stops
    // where the whole group fits), both written back before the step is recorded, so that the record
    // names the move exactly.
    void MoveLayer(LayerPairRecord* record, bool recordUndo);
    // Takes back the move a record written back by MoveLayer names: the layer at its target goes back
    // to its source with the layers the move took along. Records nothing.
    void UndoMove(const LayerPairRecord& record);
    // Merges the upper of the record's two layers into the lower one.
    [[nodiscard]] int32_t MergeLayerDown(LayerPairRecord* record, bool recordUndo);
    // Replaces the whole stack by one new paint layer holding its composite; on a failed composite the
    // stack and the undo history stay as they were.
    [[nodiscard]] int32_t MergeAllLayers(bool recordUndo);
    // Replaces the group that starts at start (start marker down to its end marker) by one paint layer.
    [[nodiscard]] int32_t MergeGroup(int32_t start, bool recordUndo);
    // Copies a content layer to the record's target, or a group start with its whole group.
    [[nodiscard]] int32_t DuplicateLayer(LayerPairRecord* record, bool recordUndo);
    // Replaces a text or sticker layer by a paint layer holding its pixels; records and sends nothing.
    [[nodiscard]] int32_t RasteriseLayer(int32_t index);
    // Rasterises the layer at index, or every layer of the group that starts there, or with an index
    // outside the stack every layer; one undo record per replaced layer when recordUndo; then the
    // notice 0xFF001030 to the interface.
    [[nodiscard]] int32_t RasteriseLayerOrGroup(int32_t index, bool recordUndo = true);

private:
    // How a copy is named: as its source, unique, or unique as a copy (with the copy word).
    enum class CopyName { Same, Unique, AsCopy };
    static bool IsEditLocked(const CLayerBase* layer);
    [[nodiscard]] int32_t RefuseLocked();
    // The layer side of the transform overlay of this stack's canvas; null without one.
    LayerTransformHost* TransformHost() const;
    // The paint layer whose on-canvas transform runs, with its index; null when none runs.
    CLayer* RunningTransformLayer(int32_t* index) const;
    // The group's or all layers' transform: start, preview, end.
    [[nodiscard]] int32_t StartGroupTransform(int32_t index);
    [[nodiscard]] int32_t PreviewGroupTransform();
    [[nodiscard]] int32_t EndGroupTransform(bool apply);
    [[nodiscard]] int32_t ApplyGroupTransform(int32_t index, const LayerTransformRecord& record, int32_t rasterise);
    // The first and last index of the range a group or all-layer transform moves (start >= last).
    void GroupRange(int32_t index, int32_t* first, int32_t* last) const;
    // Whether the layer at i of a range moves with it: a content layer without lock all and position lock.
    bool MovesWithRange(int32_t i) const;
    // The cell record of the overlay's record for a layer of the canvas's size.
    LayerTransformRecord GroupCellRecord() const;
    // The canvas area the range covers under record (identity: where it lies now).
    vCRect GroupTransformedBounds(const LayerTransformRecord& record);
    // The canvas box that layer's painted bounds cover under record; empty for empty bounds.
    vCRect TransformedBox(CLayer* layer, const vCRect& painted, const LayerTransformRecord& record);
    // Starts the placement transform of an imported layer when the canvas has the overlay; recorded
    // tells whether the import kept an undo step.
    void StartPlacement(CLayer* layer, bool recorded);
    // The end of the placement of the imported layer at index; recorded: the import kept an undo step.
    [[nodiscard]] int32_t EndPlacement(bool apply, bool recorded, int32_t index, const LayerTransformRecord* record);
    [[nodiscard]] int32_t ApplyTransformToLayer(int32_t index, const LayerTransformRecord& record, int32_t rasterise);
    void PostDocumentChanged();
    void RefreshLayer(CLayerBase* layer);
    int32_t ClampIndex(int64_t index) const;
    // The table of the messages without a group of their own and their bodies (CLayerManager_Messages.cpp).
    struct StackMessages;
    [[nodiscard]] int32_t OnSelectMessage(int32_t* index, int32_t set);
    [[nodiscard]] int32_t OnAddMessage(int32_t type, bool asInsert);
    [[nodiscard]] int32_t OnValueRecordMessage(
        uint32_t id, struct LayerValueRecord* record, bool noRecord, int32_t set);
    [[nodiscard]] int32_t QueryLayerValue(uint32_t id, CLayerBase* layer, struct LayerValueRecord* record);
    // The value queries that ask about the stack rather than one layer (serials, blank, clearable, can
    // delete): true when id is one of them and the record is answered.
    bool AnswerStackValueQuery(uint32_t id, struct LayerValueRecord* record);
    // The setting side of the value messages on the layer at index.
    [[nodiscard]] int32_t SetLayerValue(uint32_t id, int32_t index, CLayerBase* layer, struct LayerValueRecord* record);
    [[nodiscard]] int32_t SetLayerName(int32_t index, CLayerBase* layer, const vCString* name);
    void SetLayerLock(uint32_t id, int32_t index, CLayerBase* layer, int32_t on);
    [[nodiscard]] int32_t SoloLayer(int32_t index);
    static bool HasClearableContent(CLayerBase* layer);
    CLayerBase* FindLayerBySerial(int32_t serial, int32_t index, bool inStack);
    [[nodiscard]] int32_t OnCellFlagsMessage(uint32_t id, int64_t index);
    [[nodiscard]] int32_t OnPaperGrainQuery(int64_t index, CImage8** out);
    void RevealLayer(int32_t index);
    bool IsKnownResource(class vCResourceObject* object);
    [[nodiscard]] int32_t OnClearSelectionMessage(int64_t index);
    [[nodiscard]] int32_t OnRasteriseMessage(int64_t index);
    [[nodiscard]] int32_t OnImageSizeMessage(int32_t* pair, int32_t set);
    [[nodiscard]] int32_t OnThumbnailMessage(const struct LayerThumbnailRecord* record);
    // The paint layer a thumbnail asks for (index -1: the current one); null for any other entry.
    CLayer* ThumbnailLayer(int32_t index);
    // Rebuilds the stale previews of the layers at indices[0, count) (each layer once) at once on the
    // application's workers, one layer a job, and waits for them; the fresh flags are kept.
    void RebuildStalePreviews(const int32_t* indices, int32_t count);
    [[nodiscard]] int32_t OnLayerImageQuery(int64_t index, CImage** out);
    // How many layers a move of the layer at index takes: a group start with its members and end marker
    // (down to the bottom without an end marker), any other layer alone.
    int32_t MovedBlockSize(int32_t index) const;
    // Where the top of n layers moved from source towards target lands.
    int32_t BlockLanding(int32_t source, int32_t n, int32_t target) const;
    // Moves the n layers from source down as one block, in their order, so that the top lands at
    // BlockLanding(source, n, target).
    void MoveBlock(int32_t source, int32_t n, int32_t target);
    [[nodiscard]] int32_t DuplicateContentLayer(LayerPairRecord* record, bool recordUndo, vCProgress* progress);
    [[nodiscard]] int32_t DuplicateGroup(LayerPairRecord* record, bool recordUndo, vCProgress* progress);
    // The merge of a group's layers between end and start into its paint layer at paintIndex, or into a
    // new layer of the size of the content layer at contentIndex: 0 with *target set, or the failure
    // (a new layer is then deleted).
    [[nodiscard]] int32_t CompositeGroupInto(
        int32_t end, int32_t start, int32_t paintIndex, int32_t contentIndex, vCProgress* progress, CLayer** target);
    // The group from start down to end replaced by target (kept in place when it is the group's layer at
    // paintIndex, else inserted at end and deleted when it cannot be).
    [[nodiscard]] int32_t ReplaceGroupByLayer(CLayer* target, int32_t end, int32_t start, int32_t paintIndex);
    // The group from start down to end (markers only) replaced by one empty paint layer.
    [[nodiscard]] int32_t ReplaceGroupByEmptyLayer(int32_t end, int32_t start);
    // Creates a layer of the source's type at index and copies the source into it, named as asked.
    [[nodiscard]] int32_t CopyLayerInto(int32_t index, CLayerBase* source, CopyName naming);
};

// The default paper of new paintings: colour 0xFFFFFFFA, opacity 255, scale 0.5, depth 0.5, shine 0.3,
// reflect 0, lighting on, no name, no grain, and the default coloured paper {no grain, 0.5, (0, 0),
// 1.0}. Built on first use, never changed.
const CCanvasPresetInfo& DefaultCanvasPaper();
const CColouredPaperInfo& DefaultColouredPaper();
