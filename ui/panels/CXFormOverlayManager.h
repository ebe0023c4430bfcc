#pragma once

#include <app/CTransformOverlayHost.h>
#include <canvas/LayerTransformHost.h>
#include <foundation/CTimer.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>

#include <cstdint>
#include <vector>

class CCanvas;
class CImage;
class CPX3MenuManager;
class CWidget;
struct CGestureData;

// The on-canvas transform overlay: while one object of the painting (a layer, several layers, a placed
// sticker, the tracing image: the target) is moved, scaled, turned, mirrored or reshaped, it draws a
// dashed outline with handles over the canvas view, turns presses, drags, the wheel, keys, two-finger
// gestures and its popup menu into changes of the live transform record, and hands every change to the
// target's apply callback by code. It never changes the target itself: the target applies the record
// (and may correct it in its code-3 callback; the handles follow the correction).
// The overlay widget lies over the canvas view and uses the canvas's view mapping unchanged. While no
// transform is shown the widget lets every pointer event fall through to the canvas; while one is shown
// it takes them all and holds the keyboard focus.
// Threads: main thread only, no locks. Ownership: the program makes one and hands it to the backbone
// and the backdrop; it owns its three handle images (unless pooled) and nothing else: the canvas, the
// widget, the menu manager and the target belong to others. A target that goes away while it is the
// target tells the overlay first (EndTransform or DropTarget), so no callback reaches freed memory.
class CXFormOverlayManager : public vCCmdTarget, public CTransformOverlayHost {
public:
    // The codes the target's callback receives.
    enum Code : int32_t {
        kCodeStarted = 0,
        kCodeReleased = 1,
        kCodeChangeBegins = 2,
        kCodeChanged = 3,
        kCodeChangeEnds = 4,
        kCodeMoveToolMode = 6,
        kCodeShownOrHidden = 7,
        kCodeNextObject = 8,
        kCodePreviousObject = 9,
        kCodeCancel = 10,
        kCodeApply = 11,
    };
    // Handle indices: corners 0, 2, 4, 6 (top-left, top-right, bottom-right, bottom-left), edges 1, 3,
    // 5, 7 (top, right, bottom, left), the inside and the rotation band around the outline.
    static constexpr int32_t kHandleNone = -1;
    static constexpr int32_t kHandleInside = 9;
    static constexpr int32_t kHandleBand = 10;
    // The popup menu's list id and its entries (each id is also the entry's interface text).
    static constexpr int32_t kMenuId = 121002;
    static constexpr uint32_t kEntryGroupBreak = 3000000014u;
    static constexpr uint32_t kEntryApply = 3000000269u;
    static constexpr uint32_t kEntryCancel = 3000000270u;
    static constexpr uint32_t kEntryMirrorH = 3000000271u;
    static constexpr uint32_t kEntryMirrorV = 3000000272u;
    static constexpr uint32_t kEntryResetAll = 3000000273u;
    static constexpr uint32_t kEntryResetPosition = 3000000274u;
    static constexpr uint32_t kEntryResetScale = 3000000275u;
    static constexpr uint32_t kEntryResetRotation = 3000000276u;
    // The outline's colour until the interface tint arrives, and the tint of a grey interface colour.
    static constexpr uint32_t kDefaultTint = 0x80D0B0FFu;
    static constexpr uint32_t kGreyTint = 0xCCCCCCu;
    // Key codes the overlay answers.
    static constexpr int32_t kKeyLeft = -256;
    static constexpr int32_t kKeyRight = -255;
    static constexpr int32_t kKeyUp = -254;
    static constexpr int32_t kKeyDown = -253;
    // The move tool's id: choosing any other tool applies the transform.
    static constexpr int32_t kMoveToolId = 4910;
    // Scale limits of drags and gestures, and the wheel's lower limit.
    static constexpr float kSmallestScale = 0.02f;
    static constexpr float kLargestScale = 50.0f;
    static constexpr float kSmallestWheelScale = 0.01f;
    // Width of the rotation band around the outline, in widget pixels at zoom 1.
    static constexpr float kBandWidth = 24.0f;

    CXFormOverlayManager();
    ~CXFormOverlayManager() override;
    CXFormOverlayManager(const CXFormOverlayManager&) = delete;
    CXFormOverlayManager& operator=(const CXFormOverlayManager&) = delete;

    // --- Set-up. ---
    // Stores the widget (null detaches: the hooks stay on a widget that goes with its tree) and installs
    // the hooks; the widget lets the pointer through until a transform is shown.
    void AttachToWidget(CWidget* widget);
    // Takes the handle images (owned from now on unless pooled; the centre image is kept, never drawn).
    void SetHandleImages(CImage* corner, CImage* edge, CImage* centre);
    // Gives it the bundle's handle pictures (our own drawings "XFormCornerHandle" and
    // "XFormEdgeHandle") at the screen's scale; a picture that is missing leaves that handle undrawn,
    // with hit boxes of 20 x 20 pixels.
    void LoadHandleImages();
    // The popup menu manager the context click shows the menu with (not owned; null: no menu).
    void SetMenuManager(CPX3MenuManager* menus) { m_pMenus = menus; }
    void SetCanvas(CCanvas* canvas) { m_pCanvas = canvas; }

    // --- The transform. ---
    // Starts transforming target: the record's corners are filled from its bounds and position and it is
    // copied (the caller's record need not outlive the call); the previous target is let go first.
    void StartTransform(CXFormInfo* record, XFormApplyProc callback, void* target, int64_t userValue) override;
    // Ends the transform when target is the current one (code 1); with another object only hides.
    void EndTransform(void* target, int32_t redraw) override;
    // The target is going away: when it is the current one the overlay lets it go without calling it
    // again (no code 1: its callback may not run on a half-destroyed object) and hides.
    void DropTarget(void* target) override;
    // Tells the target the live record changed (code 3); 0.
    int32_t CommitChanges(int32_t ignored, int32_t redraw);
    // 1 while a transform is shown (shown, with a target and a callback), else 0.
    int32_t IsShowing() const;

    // --- Geometry, drawing and hit testing (CXFormOverlayManager_Geometry.cpp). ---
    void UpdateHandles(int32_t redraw);
    void InvalidateOverlay(const vCRPoint corners[4]);
    // The handle under a widget point (see the handle indices), -1 for none.
    int32_t HitTest(vCPoint point);

    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    // --- What the backdrop, the backbone and the canvas's host reach it through. ---
    void AttachOverlay(CWidget* widget, CImage* corner, CImage* edge) override;
    int32_t OnOverlayMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        return OnMessage(id, sender, data, extra, set);
    }
    int32_t IsOverlayShowing() override { return IsShowing(); }
    void ShowOverlay(int32_t show, int32_t redraw) override;
    void RefreshOverlay() override { UpdateHandles(1); }
    CWidget* GetOverlayWidget() override { return m_pWidget; }
    int32_t IsOverlaySender(PXMsgWord sender) override { return sender == reinterpret_cast<PXMsgWord>(this) ? 1 : 0; }
    void EndCurrentTransform(int32_t redraw) override { EndTransform(m_pTarget, redraw); }

    // A popup menu choice: 2 when the menu is the overlay's, else 0.
    int32_t OnMenuCommand(int32_t menuId, uint32_t command);

    // --- State, for the owner and the tests. ---
    const CXFormInfo& GetLiveRecord() const { return m_live; }
    const CXFormInfo& GetStartRecord() const { return m_start; }
    void* GetTarget() const { return m_pTarget; }
    CWidget* GetWidget() const { return m_pWidget; }
    CCanvas* GetCanvas() const { return m_pCanvas; }
    int32_t GetShown() const { return m_nShown; }
    int32_t IsDimmed() const { return m_nDimmed; }
    uint32_t GetTint() const { return m_nTint; }
    const vCRPoint* GetViewCorners() const { return m_aViewCorners; }
    CImage* GetCornerImage() const { return m_pCornerImage; }
    CImage* GetEdgeImage() const { return m_pEdgeImage; }
    // The popup menu's entries as they would open now (from the start record's flags and the live
    // record), the checked ones and the disabled ones.
    void FillMenu(std::vector<uint32_t>* ids, std::vector<uint32_t>* checked, std::vector<uint32_t>* disabled) const;
    // Makes the tint from a packed colour 0xAARRGGBB (the tint's alpha stays).
    void SetTintFromColour(uint32_t colour);

    // The widget hooks.
    static int32_t DrawHook(void* context, CWidget* widget, const vCRect& clip, CImage* image, uint32_t opacity);
    static int32_t KeyDownHook(void* context, CWidget* widget, intptr_t* handled, int32_t key);
    static int32_t ContextClickHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
    static int32_t TrackPointerHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t phase);
    static int32_t WheelHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point, vCPoint delta);
    static int32_t GestureHook(
        void* context, CWidget* widget, intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase);
    static int32_t HeartbeatHook(void* context, CWidget* widget);

private:
    // One drag at a time: the press, the record and the geometry at the press.
    struct DragState {
        int32_t handle { kHandleNone };
        vCPoint pressPoint { 0, 0 };
        vCRPoint pressCanvas { 0.0f, 0.0f };
        CXFormInfo start {};
        vCRPoint startCentre { 0.0f, 0.0f };
        vCRPoint pivot { 0.0f, 0.0f };
        vCRPoint startVector { 0.0f, 0.0f };
        float startAngle { 0.0f };
        float startDistance { 0.0f };
        vCPoint lastPoint { 0, 0 };
        bool modal { false };
    };
    struct GestureState {
        CXFormInfo start {};
        vCRPoint pivot { 0.0f, 0.0f };
        vCRPoint lastPan { 0.0f, 0.0f };
        bool active { false };
    };

    // Whether shown, target, callback, canvas and widget are all set.
    bool IsActiveForInput() const;
    // Shown, a target and a callback, not inside the callback: messages may act.
    bool IsActiveForMessages() const;
    void Notify(int32_t code, CXFormInfo* record);
    void NotifyChangeEnds();
    void ApplyOrCancel(int32_t apply);
    // The user cancels: code 10 with the start record, which becomes the live record, then the end.
    void CancelByUser();
    void SetPointerTaking(bool take);
    void TakeFocus();
    void ReleaseFocusToBackdrop();
    void PushModal();
    void PopModal();
    float Zoom() const;
    float ViewTurns() const;
    vCRPoint ToCanvas(vCPoint point);
    void InvalidateDrawn();
    // The corners of the live record in canvas pixels.
    void CanvasCorners(vCRPoint out[4]) const;
    // Draws one outline edge.
    void DrawEdge(const vCRect& clip, CImage* image, vCRPoint a, vCRPoint b);
    int32_t Draw(const vCRect& clip, CImage* image);
    bool HitBox(vCPoint point, vCRPoint centre, float hx, float hy, float angle) const;

    // Input (CXFormOverlayManager_Input.cpp).
    int32_t OnPointer(intptr_t* handled, vCPoint point, int32_t phase);
    void OnPress(intptr_t* handled, vCPoint point);
    void OnDragMove(vCRPoint p);
    void DragFreeQuad(vCRPoint p, vCRPoint d, float angle);
    void DragAffine(vCRPoint p, vCRPoint d, float angle);
    float DragRotation(float angle) const;
    void OnWheel(intptr_t* handled, vCPoint point, vCPoint delta);
    void OnGesture(intptr_t* handled, const CGestureData* data, int32_t phase);
    void CarryOnDrag();
    bool ShiftHeld() const;
    bool ShortcutHeld() const;

    // Keys and the menu (CXFormOverlayManager_Menu.cpp).
    void OnKey(intptr_t* handled, int32_t key);
    void OnContextClick(intptr_t* handled, vCPoint point);

    CImage* m_pCornerImage { nullptr };
    CImage* m_pEdgeImage { nullptr };
    CImage* m_pCentreImage { nullptr };
    CCanvas* m_pCanvas { nullptr };
    CWidget* m_pWidget { nullptr };
    int32_t m_nShown { 0 };
    vCRPoint m_aViewCorners[4] {};
    vCRPoint m_aDrawnCorners[4] {};
    bool m_bDrawnValid { false };
    uint32_t m_nTint { kDefaultTint };
    void* m_pTarget { nullptr };
    uint32_t m_nUserLow { 0 };
    uint32_t m_nUserHigh { 0 };
    XFormApplyProc m_pApply { nullptr };
    CXFormInfo m_start {};
    CXFormInfo m_live {};
    int32_t m_nInCallback { 0 };
    int32_t m_nDimmed { 0 };
    CTimer m_ChangeTimer;
    bool m_bSnap { true };
    // The move tool's mode as its last change announced it (0 moves the current layer).
    int32_t m_nMoveToolMode { 0 };
    CPX3MenuManager* m_pMenus { nullptr };
    DragState m_drag;
    GestureState m_gesture;
};
