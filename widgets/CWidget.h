#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCResourceObject.h>
#include <imaging/CRegion.h>
#include <widgets/CPositioner.h>
#include <widgets/CWidgetAncestors.h>
#include <widgets/CWidgetEffectSet.h>
#include <widgets/CWidgetHooks.h>
#include <widgets/CWidgetOpaqueParts.h>
#include <widgets/CWidgetUserData.h>

#include <cstdint>

class CBackdrop;
class CImage;
class vCMemFile;
class vCResIndex;
class vCStream;
class CWidget;
class CWidgetEffectBase;

// What widget code needs of the window layer above it, as process-wide hooks (null until the window
// layer installs them; main thread only, never swapped while a dispatch runs):
// - gWidgetMainWindowHook answers whether the application still has a main window; the heartbeat
//   stops walking the tree once it answers 0 (during shut-down). Null counts as "yes".
// - gWidgetDestroyHook is told of every widget being destroyed, before anything of it is torn down, so
//   that the window layer's own records naming it can be cleared. The backdrops' records (keyboard
//   focus, widgets under the pointer) are cleared by the destructor itself, hook or no hook.
using WidgetMainWindowProc = int32_t (*)();
using WidgetDestroyProc = void (*)(CWidget* widget);
extern WidgetMainWindowProc gWidgetMainWindowHook;
extern WidgetDestroyProc gWidgetDestroyHook;

// A node of the engine's own user interface: every panel, button, label, image and the canvas's view is
// a tree of widgets under the root widget of a window (a CBackdrop, which derives from this class). A
// widget has a frame in its parent's space, children (index 0 is the frontmost), visibility and
// activity, an opacity, a message mask with sixteen callback hooks (CWidgetHooks), three groups of four
// effects (CWidgetEffectSet), a layout record and user data slots (CWidgetUserData). It is a resource
// object of type 'wdgt'; a widget whose type is 'wdgt' is a plain container that draws nothing of its
// own. The split of its extent into opaque and see-through parts is a CWidgetOpaqueParts, and the
// searches up the tree a CWidgetAncestors view (Ancestors()).
// Operations that change what is shown take a trailing redraw argument: non-zero redraws at once through
// the root (Update), zero only marks areas dirty for the next update.
// The implementation is split by concern: CWidget.cpp (tree, focus, properties, conversions),
// CWidget_Layout.cpp, CWidget_Dispatch.cpp and CWidget_Drawing.cpp.
// Threads: main thread only; nothing locks. The pointer capture, the gesture target and the top modal
// widget are process-wide values of the dispatch, unguarded.
// Ownership: a widget owns its children, its effects and its user objects (all made with PXNew and
// deleted with PXDelete); deleting a widget deletes its subtree. The parent, the focus child and the
// hook contexts are not owned. A widget does not leave its parent's child array when deleted: whoever
// deletes a child removes it (RemoveChildAt).
class CWidget : public vCResourceObject {
public:
    static constexpr uint32_t kType = 'wdgt';

    // Message mask bits.
    static constexpr uint32_t kMaskKey = 1;
    static constexpr uint32_t kMaskTimer = 2;
    static constexpr uint32_t kMaskHeartbeat = 4;
    static constexpr uint32_t kMaskPointerMove = 8;
    static constexpr uint32_t kMaskLeft = 16;
    static constexpr uint32_t kMaskMiddle = 32;
    static constexpr uint32_t kMaskRight = 64;
    static constexpr uint32_t kMaskMessages = 128;
    static constexpr uint32_t kMaskWheel = 256;
    static constexpr uint32_t kMaskGesture = 512;
    // The bits the pointer hook adds: moves, the three buttons and the wheel.
    static constexpr uint32_t kMaskPointerHook = 376;

    // Hook slots.
    enum HookIndex : int32_t {
        kHookKeyDown = 0,
        kHookKeyUp = 1,
        kHookTimer = 2,
        kHookHeartbeat = 3,
        kHookMouseMove = 4,
        kHookLeftDown = 5,
        kHookLeftUp = 6,
        kHookMiddleDown = 7,
        kHookMiddleUp = 8,
        kHookRightDown = 9,
        kHookRightUp = 10,
        kHookMessage = 11,
        kHookDraw = 12,
        kHookWheel = 13,
        kHookGesture = 14,
        kHookPointer = 15,
        kHookCount = 16
    };
    static_assert(kHookCount == CWidgetHooks::kSlots);

    // Widget notifications broadcast through the application when the keyboard focus moves; the sender
    // is the widget concerned.
    static constexpr uint32_t kMsgFocusGained = 0xF0000000;
    static constexpr uint32_t kMsgFocusLost = 0xF0000001;

    // Hidden, active, no parent, an empty frame, opacity 255, mask 128 (engine messages only).
    CWidget();
    // Clears the process-wide records naming this widget, tells gWidgetDestroyHook, notifies the effects
    // of its frame area, then deletes its children, effects and user objects.
    ~CWidget() override;

    // --- Message handlers: called by the dispatchers when no hook is installed; 0 in CWidget. ---
    [[nodiscard]] virtual int32_t OnKeyDown(intptr_t* handled, int32_t key);
    [[nodiscard]] virtual int32_t OnKeyUp(intptr_t* handled, int32_t key);
    [[nodiscard]] virtual int32_t OnTimer(intptr_t* handled, intptr_t timer);
    [[nodiscard]] virtual int32_t OnHeartbeat();
    [[nodiscard]] virtual int32_t OnMouseMove(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t OnLeftDown(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t OnLeftUp(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t OnMiddleDown(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t OnMiddleUp(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t OnWheel(intptr_t* handled, vCPoint delta, vCPoint point);
    [[nodiscard]] virtual int32_t OnRightDown(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t OnRightUp(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t OnGesture(intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase);

    // Offers an engine message to this widget (its message hook, else OnCommand) and then to its
    // children front to back; the first non-zero answer ends it. Gate: visible, active, mask bit 128.
    virtual int32_t HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);

    // --- Hooks: sixteen slots of (callback, context), by HookIndex. ---
    CWidgetHooks& Hooks() { return m_hooks; }
    const CWidgetHooks& Hooks() const { return m_hooks; }

    // ORs the bits in; with propagate set the parent does the same, up to the root.
    virtual void AddMessageMask(uint32_t bits, int32_t propagate);
    // Clears the bits on this widget only.
    virtual void RemoveMessageMask(uint32_t bits);
    virtual uint32_t GetMessageMask() const;
    // Stores the propagate flag and invalidates the frame.
    virtual void SetPropFlag(int32_t value, int32_t redraw);
    virtual int32_t GetPropFlag() const;

    [[nodiscard]] virtual int32_t RenderInto(const vCRect& clip, CImage* image, uint32_t opacity);

    // --- User data: eight values and eight objects. ---
    CWidgetUserData& UserData() { return m_userData; }
    const CWidgetUserData& UserData() const { return m_userData; }

    // --- Size, position and layout. ---
    [[nodiscard]] virtual int32_t SetSize(int32_t width, int32_t height, int32_t redraw);
    [[nodiscard]] virtual int32_t SetSizePt(const vCPoint& size, int32_t redraw);
    [[nodiscard]] virtual int32_t SetWidth(int32_t width, int32_t redraw);
    [[nodiscard]] virtual int32_t SetHeight(int32_t height, int32_t redraw);
    [[nodiscard]] virtual int32_t SetPosition(int32_t x, int32_t y, int32_t redraw);
    [[nodiscard]] virtual int32_t SetPositionPt(const vCPoint& point, int32_t redraw);
    [[nodiscard]] virtual int32_t SetX(int32_t x, int32_t redraw);
    [[nodiscard]] virtual int32_t SetY(int32_t y, int32_t redraw);
    [[nodiscard]] virtual int32_t MoveBy(int32_t dx, int32_t dy, int32_t redraw);
    [[nodiscard]] virtual int32_t MoveByPt(const vCPoint& delta, int32_t redraw);
    // Computes the frame from the positioner and the parent's frame, invalidates what changed and lays
    // out the children after a size change. Redraw: the root redraws at the end, also when nothing
    // changed.
    [[nodiscard]] virtual int32_t Layout(int32_t redraw);
    CPositioner& GetPositioner() { return m_positioner; }
    const CPositioner& GetPositioner() const { return m_positioner; }

    // --- Properties. ---
    // Always 0 in CWidget: hiding and showing must work on teardown and error paths, so an area the
    // dirty region cannot take is left to the next full draw.
    [[nodiscard]] virtual int32_t SetVisible(int32_t visible, int32_t redraw);
    virtual void SetActive(int32_t active);
    // No clamping; drawing treats the stored value as at most 255. Always 0 in CWidget, as SetVisible.
    [[nodiscard]] virtual int32_t SetOpacity(uint32_t opacity, int32_t redraw);
    virtual void SetSiprFlag(int32_t value);
    virtual void SetOpctFlag(uint32_t value);
    virtual void SetObltFlag(int32_t value);
    virtual void SetMoveByCopyFlag(int32_t value);
    virtual void SetFocsFlag(int32_t value);
    virtual int32_t IsVisible() const;
    virtual int32_t IsActive() const;
    virtual uint32_t GetOpacity() const;
    virtual int32_t GetWidth() const;
    virtual int32_t GetHeight() const;
    virtual uint32_t GetOpctFlag() const;
    virtual int32_t GetObltFlag() const;
    virtual int32_t GetMoveByCopyFlag() const;
    virtual int32_t GetFocsFlag() const;
    virtual int32_t GetSiprFlag() const;
    CWidget* GetParent() const { return m_parent; }
    const vCRect& GetFrame() const { return m_frame; }
    const vCRect& GetExtent() const { return m_extent; }
    // Set by the backdrop's modal stack when it pushes the widget; read only by the backdrop.
    int32_t GetModalMode() const { return m_modalMode; }
    void SetModalMode(int32_t mode) { m_modalMode = mode; }
    // Whether the type is 'wdgt': a container that draws nothing of its own.
    bool IsPlain() const { return GetType() == kType; }

    // The root backdrop: without a parent this widget when it is a backdrop, else null; otherwise the
    // parent's answer.
    virtual CBackdrop* GetBackdrop();
    // This widget as a backdrop, or null; CBackdrop answers itself.
    virtual CBackdrop* AsBackdrop();
    // The topmost ancestor (this widget when it has no parent).
    CWidget* GetRoot();

    // Opaque parts of the extent (local space) that the widget draws fully by itself.
    CWidgetOpaqueParts& OpaqueParts() { return m_opaqueParts; }
    const CWidgetOpaqueParts& OpaqueParts() const { return m_opaqueParts; }

    // --- Tree and focus. ---
    // Puts the child at the front (index 0), sets its parent and lays it out; 5 when the array cannot
    // grow (the child is not added), 6 for a null child.
    [[nodiscard]] virtual int32_t AddChild(CWidget* child, int32_t redraw);
    // As AddChild at index clamped to 0..count (count appends at the back); 6 for a null child.
    [[nodiscard]] virtual int32_t InsertChild(CWidget* child, int32_t index, int32_t redraw);
    // This widget when its name matches, else the first match in the subtree, front to back, depth first.
    virtual CWidget* FindChildByName(const vCString& name);
    virtual CWidget* FindByID(uint32_t id);
    // -1 when absent.
    virtual int32_t IndexOfChild(const CWidget* child) const;
    virtual CWidget* GetFocusChild() const;
    [[nodiscard]] virtual int32_t TakeFocus(int32_t notify);
    [[nodiscard]] virtual int32_t RequestFocus(int32_t notify);
    virtual int32_t GetChildCount() const;
    // The child at index clamped into the array; null without children.
    virtual CWidget* GetChild(int32_t index) const;
    // Removal deletes the child; an index outside the array, or a child that is not found, changes
    // nothing and only redraws when asked. All return 0.
    [[nodiscard]] virtual int32_t RemoveChild(CWidget* child, int32_t redraw);
    [[nodiscard]] virtual int32_t RemoveChildAt(int32_t index, int32_t redraw);
    [[nodiscard]] virtual int32_t RemoveChildByName(const vCString& name, int32_t redraw);
    [[nodiscard]] virtual int32_t RemoveChildByID(uint32_t id, int32_t redraw);
    [[nodiscard]] virtual int32_t RemoveAllChildren(int32_t redraw);
    // As the removals but the child is kept alive and its parent pointer is left for the caller.
    [[nodiscard]] virtual int32_t UnlinkChild(CWidget* child, int32_t redraw);
    [[nodiscard]] virtual int32_t UnlinkChildAt(int32_t index, int32_t redraw);
    // The deepest, frontmost visible active widget accepting the local point, or null.
    virtual CWidget* ChildAtPoint(vCPoint point);
    // 1 plus the counts of all descendants.
    virtual int32_t CountWidgets() const;

    // --- Coordinate conversions (in place; rectangles move by the same offset). ---
    virtual void LocalToParent(vCPoint& point) const;
    virtual void LocalToParentRect(vCRect& rect) const;
    virtual void ParentToLocal(vCPoint& point) const;
    virtual void ParentToLocalRect(vCRect& rect) const;
    // Between this widget and the window; a root CWidget leaves the value unchanged, the root backdrop
    // ends the chain with its own window mapping.
    virtual void WindowToLocal(vCPoint& point);
    virtual void WindowToLocalRect(vCRect& rect);
    virtual void LocalToWindow(vCPoint& point);
    virtual void LocalToWindowRect(vCRect& rect);
    // Between this widget and the root's local space (the root's own frame origin is not added).
    virtual void BackdropToLocal(vCPoint& point) const;
    virtual void BackdropToLocalRect(vCRect& rect) const;
    virtual void LocalToBackdrop(vCPoint& point) const;
    virtual void LocalToBackdropRect(vCRect& rect) const;

    // --- Drawing content and invalidation. ---
    // The widget's own content in local coordinates; nothing in CWidget.
    [[nodiscard]] virtual int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity);
    // The underlay pass's content; nothing in every widget class.
    [[nodiscard]] virtual int32_t DrawOverlay(const vCRect& clip, CImage* image, uint32_t opacity);
    // rect in local space. Without a parent: 0 (the root backdrop replaces this and collects the rect).
    [[nodiscard]] virtual int32_t InvalidateRect(const vCRect& rect, int32_t redraw);
    // rect in the parent's space.
    [[nodiscard]] virtual int32_t InvalidateParentRect(const vCRect& rect, int32_t redraw);
    [[nodiscard]] virtual int32_t InvalidateFrameRect(const vCRect& rect, int32_t redraw);
    [[nodiscard]] virtual int32_t InvalidateExtent(int32_t redraw);
    [[nodiscard]] virtual int32_t InvalidateFrame(int32_t redraw);
    // The parent's Update, up to the root, whose backdrop redraws its dirty region.
    [[nodiscard]] virtual int32_t Update();

    // --- Move by copy (only with the move-by-copy flag). ---
    [[nodiscard]] virtual int32_t MoveByCopy(const vCRect& oldFrame, const vCRect& newFrame);
    [[nodiscard]] virtual int32_t CopyMovedArea(const vCPoint& offset, const vCRect& region);
    [[nodiscard]] virtual int32_t CopyRegionInBackdrop(const CRegion& region, const vCPoint& offset);
    // Queues a copy of rect (backdrop space) moved by offset in the offscreen image at the next update.
    // Only a root backdrop has an offscreen image: 0 and nothing queued in CWidget.
    [[nodiscard]] virtual int32_t QueueCopy(const vCRect& rect, const vCPoint& offset);

    // --- Hit testing. ---
    // Non-zero when the hit-testable word is set; shaped widgets replace it.
    virtual int32_t HitTest(vCPoint point);
    virtual int32_t HitTestAt(vCPoint point);
    // Whether the point lies inside the widget's shape or is enclosed by it; a plain hit test here,
    // image widgets also look for hits on both sides of the point.
    virtual int32_t HitTestEnclosed(vCPoint point) { return HitTest(point); }
    // The widget's coverage into an 8-bit image of its size for effects; nothing in CWidget.
    [[nodiscard]] virtual int32_t RenderShape(CImage* mask);
    // Adds to region the areas of widgets in front of this one (this widget's parent space, plus
    // offset), up to the root.
    [[nodiscard]] virtual int32_t CollectCoveringAreas(CRegion& region, const vCPoint& offset);

    // --- Effects: three groups (0 under, 1 over, 2 top) of four. ---
    // Deletes the effect at index, stores the new one, sets its group and owner, recomputes its bounds
    // and the extent. 6 for a null effect or an index above 3.
    [[nodiscard]] virtual int32_t AttachUnderEffect(CWidgetEffectBase* effect, int32_t index, int32_t redraw);
    [[nodiscard]] virtual int32_t AttachOverEffect(CWidgetEffectBase* effect, int32_t index, int32_t redraw);
    [[nodiscard]] virtual int32_t AttachTopEffect(CWidgetEffectBase* effect, int32_t index, int32_t redraw);
    [[nodiscard]] virtual int32_t OnEffectChanged(CWidgetEffectBase* effect, int32_t redraw);
    [[nodiscard]] virtual int32_t RebuildEffects();
    // rect in this widget's parent space.
    [[nodiscard]] virtual int32_t NotifyEffectsOfArea(CWidget* changed, const vCRect& rect);
    // The extent: the frame, united with the effects' bounds (moved by the frame's top-left) when any
    // effect has bounds.
    virtual void UpdateEffectExtent();
    // This widget's own effect slots, to read, find and delete effects; effects are added through the
    // Attach operations above. Deleting one leaves the extent as it is until UpdateEffectExtent.
    CWidgetEffectSet& Effects() { return m_effects; }
    const CWidgetEffectSet& Effects() const { return m_effects; }
    // The first effect of that type here (under, over, top, each 0..3), else the parent's answer.
    virtual CWidgetEffectBase* FindEffect(uint32_t type);

    // --- Ancestors. ---
    // The searches up the tree from this widget, the nearest ancestor first.
    CWidgetAncestors Ancestors() const { return CWidgetAncestors(*this); }
    // Where those searches go from this widget: the parent (null at the root). A transform widget's
    // content container, which has no parent, answers the transform widget that owns it.
    virtual CWidget* GetSearchParent() const { return m_parent; }

    // Unlinks from the current parent and adds to the new one; 6 for a null parent.
    [[nodiscard]] virtual int32_t Reparent(CWidget* newParent, int32_t redraw);
    // Unlinks from the parent and clears the parent pointer; 0 without a parent.
    [[nodiscard]] virtual int32_t DetachFromParent(int32_t redraw);
    // Moves this widget to the back of its parent's children.
    [[nodiscard]] virtual int32_t SendToBack(int32_t redraw);
    [[nodiscard]] virtual int32_t MoveChildToBack(int32_t index, int32_t redraw);

    // --- Resource data (CWidget_Resources.cpp). ---
    // What a widget data block collects for use after its last chunk: the 'hier' entries as parallel
    // arrays of resource names and type codes, in the order read. Classes with tags of their own derive
    // their holders from it.
    class CWidgetDataHolder {
    public:
        virtual ~CWidgetDataHolder() = default;
        vCArray<vCString> names;
        vCArray<uint32_t> types;
    };

    // Positions the stream at this widget's resource chunk (type GetType(), by id or by name) and reads
    // it through ReadData. A null stream, or the application's resource file, means the application's
    // file with its own index (6 without an application object); another stream is searched through
    // index when given, else by a scan from its position. 0 or a result code.
    [[nodiscard]] virtual int32_t LoadFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    [[nodiscard]] virtual int32_t LoadFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);
    // Allocate a CWidget, load it and return it; null (the widget deleted) when the load fails.
    static CWidget* CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    static CWidget* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);
    // Reads one widget data block at the stream's position ({u32 size, chunks}) and builds the
    // children it names. 0 or a result code; failures are logged. A class with tags of its own
    // replaces it: a holder of its own, ReadDataChunks, any steps of its own, ConstructHierarchy.
    [[nodiscard]] virtual int32_t ReadData(vCStream* stream);
    // Applies one chunk whose tag has been read; its payload starts at the memory stream's position.
    // A class's parser handles its own tags and passes the rest to its base's; this one ends the chain
    // with 6 ("Unrecognised chunk in widget.") for a tag it does not know.
    [[nodiscard]] virtual int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder);
    // Creates the holder's children in order through the widget factory, this widget the parent
    // (each new child goes to the front). 23 after logging the name of an entry that failed; the
    // children made before it stay.
    [[nodiscard]] virtual int32_t ConstructHierarchy(CWidgetDataHolder* holder, vCStream* stream);

    virtual int32_t ReservedA();
    virtual int32_t ReservedB();

    // 1 when the focus chain from the root reaches this widget.
    virtual int32_t IsOnFocusPath();
    // Deletes every child (first to last) and frees the array.
    virtual void DeleteChildren();
    // Stores the parent pointer only.
    virtual void SetParentRaw(CWidget* parent);
    // When visible and active: the focus child becomes child and the parent is told, with this widget as
    // its child. The root backdrop ends the chain (records the widget and announces the change).
    virtual void SetFocusChild(CWidget* child, CWidget* focusWidget, int32_t notify);

    // --- Drawing walks. ---
    // Occlusion-aware drawing of the subtree for clip (parent space); reports in covered (local space)
    // the part of clip it has fully drawn.
    [[nodiscard]] virtual int32_t DrawTree(const vCRect& clip, CImage* image, uint32_t opacity, vCRect& covered);
    // Painter's order: under effects, content, over effects, children back to front, top effects.
    [[nodiscard]] virtual int32_t DrawChild(const vCRect& clip, CImage* image, uint32_t opacity);
    // DrawChild of the children from index down to 0, then the top effects.
    [[nodiscard]] virtual int32_t DrawChildrenFrom(const vCRect& clip, CImage* image, uint32_t opacity, int32_t index);

    // Layout calls RebuildImage after a size change and PrepareDraw after every frame change; 0 here.
    [[nodiscard]] virtual int32_t RebuildImage();
    [[nodiscard]] virtual int32_t PrepareDraw();

    // The effects of one group (0 under, 1 over, 2 top) drawn for clip into image.
    [[nodiscard]] virtual int32_t DrawEffectGroup(int32_t group, const vCRect& clip, CImage* image, uint32_t opacity);
    [[nodiscard]] virtual int32_t RenderEffectGroupInto(
        int32_t group, const vCRect& clip, CImage* image, uint32_t opacity);
    // The extent (local space), through InvalidateRect when opaque, else InvalidateThroughChildren.
    [[nodiscard]] virtual int32_t InvalidateAll(int32_t redraw);
    // Marks dirty only where the widget or its descendants actually draw.
    [[nodiscard]] virtual int32_t InvalidateThroughChildren(const vCRect& rect, int32_t redraw);
    // Draws what lies under root in rect (root's parent space) into image.
    [[nodiscard]] virtual int32_t RenderToImage(const vCRect& rect, CWidget* root, CImage* image);

    // --- Dispatch. Points are in this widget's parent space (for the root, backdrop space). ---
    [[nodiscard]] virtual int32_t DispatchKeyDown(intptr_t* handled, int32_t key);
    [[nodiscard]] virtual int32_t DispatchKeyUp(intptr_t* handled, int32_t key);
    [[nodiscard]] virtual int32_t DispatchTimer(intptr_t* handled, intptr_t timer);
    [[nodiscard]] virtual int32_t DispatchHeartbeat();
    [[nodiscard]] virtual int32_t DispatchMouseMove(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t DispatchLeftDown(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t DispatchLeftUp(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t DispatchMiddleDown(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t DispatchMiddleUp(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t DispatchWheel(intptr_t* handled, vCPoint delta, vCPoint point);
    [[nodiscard]] virtual int32_t DispatchRightDown(intptr_t* handled, vCPoint point);
    [[nodiscard]] virtual int32_t DispatchRightUp(intptr_t* handled, vCPoint point);
    // The frontmost, deepest visible active widget accepting the point; the search ends once result is
    // set. Always 0: the answer is *result (left alone when nothing is found).
    virtual int32_t FindWidgetAt(CWidget** result, vCPoint point);
    [[nodiscard]] virtual int32_t DispatchGesture(
        intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase);

    // The draw hook when installed, else Draw.
    [[nodiscard]] virtual int32_t DrawWithHook(const vCRect& clip, CImage* image, uint32_t opacity);

    // Calls the pointer hook with a local point and a phase (0 when no pointer hook is installed). The
    // root backdrop uses it to replay moves and the release to the captured widget.
    [[nodiscard]] int32_t CallPointerHook(intptr_t* handled, vCPoint point, int32_t phase);

    // The process-wide values of the dispatch. The pointer capture is the widget that took a press
    // through its pointer hook (cleared by the root backdrop after the release); the gesture target the
    // widget that took the start of the current gesture; the top modal widget is the last entry of the
    // backdrops' modal stack, which keeps it current. Each is cleared when the widget it names dies.
    static CWidget* GetPointerCapture() { return s_pointerCapture; }
    static void SetPointerCapture(CWidget* widget) { s_pointerCapture = widget; }
    static CWidget* GetGestureTarget() { return s_gestureTarget; }
    static void SetGestureTarget(CWidget* widget) { s_gestureTarget = widget; }
    static CWidget* GetTopModal() { return s_topModal; }
    static void SetTopModal(CWidget* widget) { s_topModal = widget; }

    // The root backdrop's side of a focus change: when widget differs from focusRecord, the record
    // becomes widget, the focus-lost notification goes out with the previous widget as sender and, when
    // notify is set, the focus-gained notification with the new one (through the application's
    // BroadcastMessage; nothing is sent without an application).
    static void AnnounceFocusChange(CWidget*& focusRecord, CWidget* widget, int32_t notify);

protected:
    // The messages logged by the framing of a data block; the backdrop's block has its own wording.
    struct DataBlockMessages {
        const char16_t* readSize;
        const char16_t* setSize;
        const char16_t* readBlock;
        const char16_t* rewind;
        const char16_t* readTag;
        const char16_t* parseChunk;
    };
    static const DataBlockMessages kWidgetBlockMessages;

    // Steps 1 to 6 of ReadData: reads the block into memory and applies its chunks through ParseChunk
    // (virtual, so the most derived parser sees every tag). 0 or a result code, logged with messages.
    [[nodiscard]] int32_t ReadDataChunks(
        vCStream* stream, CWidgetDataHolder* holder, const DataBlockMessages& messages = kWidgetBlockMessages);
    // ReadDataChunks with the default messages, then ConstructHierarchy; a failed hierarchy is logged
    // under logCode.
    [[nodiscard]] int32_t ReadChunksAndHierarchy(vCStream* stream, CWidgetDataHolder* holder, int32_t logCode);
    // The steps of Layout for a new frame: the frame taken (the extent moved with it, or the image,
    // effects and children laid out again for a new size), then, when visible, the parent's areas
    // under the old and new extents marked (or the pixels moved by copy) and the effects told.
    [[nodiscard]] int32_t TakeFrame(const vCRect& frame, const vCRect& oldFrame, bool sameSize);
    [[nodiscard]] int32_t InvalidateMove(
        const vCRect& oldFrame, const vCRect& oldExtent, const vCRect& frame, bool sameSize, bool plain);
    // A read payload of a chunk that sets the widget's own state (actv, focs, oblt, opac, opct, prop,
    // sipr, vsbl); opac is stored as it is, with no clamping and no invalidation.
    void ApplyStateChunk(uint32_t tag, uint32_t value);
    // The tree being read from resource data, held within 64 levels below the widget whose data is
    // read and 16384 widgets made for it, so that a file naming a widget inside its own subtree, or
    // one subtree many times at every level, is refused instead of recursing or exploding. A
    // TreeLevel counts one level for as long as it lives; the outermost starts a new count.
    // ConstructHierarchy opens one for the children; a class whose block names other widgets (a
    // backdrop's cursors) opens one around its children and those, made with CreateTreeWidgetByName.
    class TreeLevel {
    public:
        TreeLevel();
        ~TreeLevel();
        TreeLevel(const TreeLevel&) = delete;
        TreeLevel& operator=(const TreeLevel&) = delete;
    };
    // CreateWidgetByName for one more widget of the tree being read, inside a TreeLevel: null after
    // "Widget hierarchy too deep." or "Widget hierarchy too large." (24) when it would pass a limit.
    static CWidget* CreateTreeWidgetByName(const vCString& name, vCStream* stream);

    [[nodiscard]] int32_t AttachEffect(int32_t group, CWidgetEffectBase* effect, int32_t index, int32_t redraw);
    // The extent in local space.
    vCRect LocalExtent() const;
    // The whole area after a change of visibility or opacity: InvalidateAll for a plain widget, else the
    // extent through InvalidateRect.
    [[nodiscard]] int32_t InvalidateWhole();
    // Adds a child's area the way AddChild does, by the child's type.
    void InvalidateChildArea(CWidget* child);
    // Forgets child as the focus child when it is.
    void ForgetFocusChild(const CWidget* child);
    // A key press (down) or release along the focus path, then the widget's hook or handler.
    [[nodiscard]] int32_t DispatchKey(intptr_t* handled, int32_t key, bool down);
    // The passes of one layered walk: DrawChild draws effects, content and children; RenderInto renders
    // effects, the overlay and children.
    struct LayerSteps {
        int32_t (CWidget::*effects)(int32_t group, const vCRect& clip, CImage* image, uint32_t opacity);
        int32_t (CWidget::*content)(const vCRect& clip, CImage* image, uint32_t opacity);
        int32_t (CWidget::*child)(const vCRect& clip, CImage* image, uint32_t opacity);
    };
    // Walks the widget within clip: effect group 0 over the extent, the content inside the frame, group
    // 1, the children back to front inside the frame, group 2.
    [[nodiscard]] int32_t DrawLayers(const vCRect& clip, CImage* image, uint32_t opacity, const LayerSteps& steps);
    // Takes child index out of the children (deleting it with destroy) and marks its area; for an index
    // outside the children only the redraw.
    [[nodiscard]] int32_t DetachChildAt(int32_t index, int32_t redraw, bool destroy);
    // Redraws now when redraw is set and hands back result (a failed redraw is reported where it fails).
    int32_t RedrawIfAsked(int32_t redraw, int32_t result = 0);
    // Lays the widget out after a change of its size and marks its extent, then RedrawIfAsked.
    [[nodiscard]] int32_t ResizeAndMark(int32_t redraw);
    bool IsInsideFrame(vCPoint point) const;
    bool IsTopModal() const { return s_topModal == this; }
    bool PassesGate(uint32_t bit) const { return m_visible && m_active && (m_messageMask & bit) != 0; }
    // The opacity for the widget's own drawing: ((opacity field + 1) x incoming) >> 8, at most 255.
    uint32_t OwnOpacity(uint32_t incoming) const;
    [[nodiscard]] int32_t DrawOpaqueParts(const vCRect& clip, CImage* image, uint32_t eff);

    CWidgetUserData m_userData;
    CWidgetHooks m_hooks { *this };
    uint32_t m_messageMask { kMaskMessages };
    vCRect m_frame;
    vCRect m_extent;
    vCArray<CWidget*> m_children { -1 };
    CWidget* m_parent { nullptr };
    int32_t m_siprFlag { 0 };
    int32_t m_focsFlag { 1 };
    int32_t m_visible { 0 };
    int32_t m_active { 1 };
    CWidget* m_focusChild { nullptr };
    int32_t m_modalMode { 0 };
    uint32_t m_opacity { 255 };
    uint32_t m_opctFlag { 0 };
    int32_t m_propFlag { 1 };
    int32_t m_obltFlag { 0 };
    int32_t m_moveByCopyFlag { 0 };
    CWidgetEffectSet m_effects;
    CPositioner m_positioner;
    CWidgetOpaqueParts m_opaqueParts { *this };
    int32_t m_drawing { 0 };

private:
    // The shared steps of the dispatchers (CWidget_Dispatch.cpp). WalkChildren gives each child in
    // array order to call (the count read again each time); it answers true when the dispatch ends
    // there: with a child's non-zero result, or with 0 when the handled word is set after a child.
    template<typename Call> bool WalkChildren(const intptr_t* handled, int32_t& result, Call call);
    // The pointer route: the mask gate, the frame test, the children with local points, the hit test,
    // then own(local). With the top-modal exception, the modal widget passes both tests wherever the
    // point lies.
    enum class ModalException { None, TopModalPasses };
    template<typename ChildCall, typename OwnCall>
    [[nodiscard]] int32_t DispatchPoint(
        intptr_t* handled, vCPoint point, uint32_t maskBit, ModalException modal, ChildCall child, OwnCall own);
    // The hook in slot index when one is installed (called as Proc with its context, this and args),
    // else the widget's handler.
    template<typename Proc, typename Handler, typename... Args>
    [[nodiscard]] int32_t HookOrHandler(int32_t index, Handler handler, Args... args);
    // A press's own step: focus, pointer capture with the pointer hook, else the hook or the handler;
    // a focus-taking widget takes the press.
    [[nodiscard]] int32_t OwnLeftDown(intptr_t* handled, vCPoint local);
    // The middle and right buttons share one route, named by its mask bit, hook slot, dispatcher and
    // handler.
    struct ButtonRoute {
        uint32_t maskBit;
        int32_t hook;
        int32_t (CWidget::*dispatch)(intptr_t* handled, vCPoint point);
        int32_t (CWidget::*handler)(intptr_t* handled, vCPoint point);
    };
    [[nodiscard]] int32_t DispatchButton(intptr_t* handled, vCPoint point, ButtonRoute route);

    static inline CWidget* s_pointerCapture { nullptr };
    static inline CWidget* s_gestureTarget { nullptr };
    static inline CWidget* s_topModal { nullptr };

    // The hook tree walks the mask and the child array of each widget it passes.
    friend class CWidgetHooks;
};
