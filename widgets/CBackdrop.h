#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCGeometry.h>
#include <imaging/CRegion.h>
#include <widgets/CPenSample.h>
#include <widgets/CWidget.h>

#include <cstdint>

class CGradient;
class CImage;
class CImage8;
class vCMemFile;
class vCResIndex;
class vCStream;

// What a backdrop needs of the window that shows it. The window layer implements it; tests use a
// fake. Screen conversions work on floats; the view is told of redrawn rectangles as floats.
// Threads: main thread only. Owned by the window layer; the backdrop only points at it.
class CBackdropHost {
public:
    virtual ~CBackdropHost() = default;
    virtual void ConvertPointFromScreen(float& x, float& y) = 0;
    virtual void ConvertPointToScreen(float& x, float& y) = 0;
    virtual void InvalidateViewRect(float left, float top, float width, float height) = 0;
    virtual void Show(int32_t visible) = 0;
    // The pointer position in screen coordinates.
    virtual vCPoint GetPointerPosition() = 0;
};

// A cursor widget and its hot spot, kept by the backdrop that owns the widget.
struct CBackdropCursorRecord {
    CWidget* widget { nullptr };
    int32_t hotX { 0 };
    int32_t hotY { 0 };
};

// A rectangle of the offscreen image moved by an offset; it becomes dirty at the next update.
struct CBackdropMovedRect {
    vCRect rect;
    vCPoint offset;
};

// The root widget of a window. It owns the offscreen image into which the whole tree is drawn, paints
// its own background (a colour, a fill image tiled or stretched, and a linear or radial gradient over
// either), collects dirty rectangles and redraws them on Update, keeps the cursor widgets, the keyboard
// focus and the widget under the pointer, and routes every input event either into its own tree or to
// the top of the process-wide stack of modal backdrops. Presenting goes through a CBackdropHost.
// The implementation is split: CBackdrop.cpp (image, background, redraw) and CBackdrop_Input.cpp
// (dispatch, modal stack, focus, cursors, pointer tracking).
// Threads: main thread only. The modal stack, the list of live backdrops and the pointer capture are
// process-wide and unguarded.
// A backdrop also comes from widget resource data (type 'bkdp'); its block adds the chunks of its
// background, cursors and full-screen flag to the plain widget's (CBackdrop_Resources.cpp).
// Ownership: owns the offscreen image, the cursor widgets of the cursor records, a cursor widget set
// directly, and the fill image and gradient unless they are pooled. The host, the focused widget, the
// widgets under the pointer and the press-guard widgets are not owned.
class CBackdrop : public CWidget {
public:
    static constexpr uint32_t kType = 'bkdp';
    static constexpr uint32_t kDefaultFillColour = 0xFF303050;
    // Notices sent to the top modal backdrop when none of its widgets took a press; the data word is
    // the point in the modal backdrop's parent space, packed as in PackPoint.
    static constexpr uint32_t kMsgModalLeftPress = 0xF0000005;
    static constexpr uint32_t kMsgModalMiddlePress = 0xF0000006;
    static constexpr uint32_t kMsgModalRightPress = 0xF0000007;

    // Mask 0xFFFFFFFF: a backdrop receives every kind of event.
    CBackdrop();
    // Leaves the modal stack, deletes the offscreen image and the owned cursors, releases the fill image
    // and the gradient unless pooled.
    ~CBackdrop() override;
    CBackdrop(const CBackdrop&) = delete;
    CBackdrop& operator=(const CBackdrop&) = delete;

    CBackdrop* AsBackdrop() override { return this; }

    // --- Resource data (CBackdrop_Resources.cpp). ---
    // What the backdrop's block collects for the steps after its last chunk: the cursors to create
    // (resource names and hot spots, in order), the default cursor's name, the fill image's and the
    // gradient's resource names and the full-screen flag. It lives only while ReadData runs.
    class CBWidgetDataHolder : public CWidgetDataHolder {
    public:
        vCArray<vCString> cursorNames;
        vCArray<vCPoint> cursorHotSpots;
        vCString defaultCursorName;
        vCString fillImageName;
        int32_t fullScreen { 0 };
        vCString gradientName;
    };

    // Allocate a backdrop, load it from its 'bkdp' chunk by id or name and return it; null (the
    // backdrop deleted) when the load fails. The widget factory creates 'bkdp' children through the
    // second one.
    static CBackdrop* CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    static CBackdrop* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);
    // Reads the backdrop's block: its chunks, the children it names, then the fill image, the
    // gradient and the cursor widgets by resource name from the same stream, the default cursor and
    // the full-screen size. 0 or a result code; failures are logged, and what was read before a
    // failure stays.
    [[nodiscard]] int32_t ReadData(vCStream* stream) override;
    // The backdrop's own tags ('bshw' 'imag' 'colr' 'curs' 'dcur' 'fscr' 'grop' 'grcx' 'grcy' 'grac'
    // 'grad' 'gran'); every other tag goes to CWidget::ParseChunk.
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;
    // The shown flag of the 'bshw' chunk (1 unless the data says otherwise), kept for the window layer.
    int32_t IsShown() const { return m_shown; }

    // --- Size, visibility, pixels. ---
    // Creates (first call, then makes the backdrop visible) or resizes the offscreen image; 5 when it
    // cannot be created or has no pixels. Empties the dirty region, then CWidget::SetSize.
    [[nodiscard]] int32_t SetSize(int32_t width, int32_t height, int32_t redraw) override;
    [[nodiscard]] int32_t SetSizePt(const vCPoint& size, int32_t redraw) override;
    // CWidget::SetVisible; tells the host when the flag changed.
    [[nodiscard]] int32_t SetVisible(int32_t visible, int32_t redraw) override;
    // The offscreen pixel at a backdrop point, 0 outside the image.
    uint32_t GetPixelAt(vCPoint point) const;
    CImage* GetOffscreenImage() const { return m_offscreen; }
    void SetHost(CBackdropHost* host) { m_host = host; }
    CBackdropHost* GetHost() const { return m_host; }

    // --- Screen conversions through the host (identity without one), rounding half away from zero. ---
    void ScreenToLocal(vCPoint& point);
    void LocalToScreen(vCPoint& point);
    void ScreenToLocalRect(vCRect& rect);
    void LocalToScreenRect(vCRect& rect);
    // The window mapping that ends the widgets' window conversions: the screen conversions above for a
    // root backdrop, the widget chain for a backdrop nested in a tree.
    void WindowToLocal(vCPoint& point) override;
    void WindowToLocalRect(vCRect& rect) override;
    void LocalToWindow(vCPoint& point) override;
    void LocalToWindowRect(vCRect& rect) override;

    // --- Background. ---
    void SetFillColour(uint32_t colour) { m_fillColour = colour; }
    uint32_t GetFillColour() const { return m_fillColour; }
    // Takes the image (released when replaced or at destruction unless pooled). Mode 0 tiles from the
    // backdrop origin; any other value stretches it over the whole offscreen image.
    void SetFillImage(CImage* image, int32_t mode);
    CImage* GetFillImage() const { return m_fillImage; }
    // Takes the gradient (released as the fill image).
    void SetGradient(CGradient* gradient);
    CGradient* GetGradient() const { return m_gradient; }
    void SetGradientOpacity(int32_t opacity) { m_gradientOpacity = opacity; }
    int32_t GetGradientOpacity() const { return m_gradientOpacity; }
    // Angle in turns (1.0 = 360 degrees); 0 draws one colour per row.
    void SetGradientAngle(float turns) { m_gradientAngle = turns; }
    float GetGradientAngle() const { return m_gradientAngle; }
    void SetRadialGradient(int32_t radial, float centreX, float centreY);
    int32_t IsRadialGradient() const { return m_radial; }
    // The radial gradient's centre as fractions of the backdrop's width and height.
    float GetGradientCentreX() const { return m_centreX; }
    float GetGradientCentreY() const { return m_centreY; }
    void SetTransparent(int32_t transparent) { m_transparent = transparent; }
    int32_t IsTransparent() const { return m_transparent; }
    // The background for rect (local backdrop pixels); 5 for a pixel-less image.
    [[nodiscard]] int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity) override;

    // --- Invalidation and redraw. ---
    // Clips rect to the backdrop and adds it to the dirty region unless dirty tracking is suspended.
    [[nodiscard]] int32_t InvalidateRect(const vCRect& rect, int32_t redraw) override;
    [[nodiscard]] int32_t QueueCopy(const vCRect& rect, const vCPoint& offset) override;
    [[nodiscard]] virtual int32_t AddMovedRect(const vCRect& rect, const vCPoint& offset);
    virtual void ClearDirtyRegion();
    const CRegion& GetDirtyRegion() const { return m_dirty; }
    // Redraws the dirty region into the offscreen image and presents it through the host.
    [[nodiscard]] int32_t Update() override;
    // Redraws the dirty region without emptying or presenting it; the new stamp, or the first error.
    [[nodiscard]] virtual int32_t RenderDirtyRegion();
    [[nodiscard]] virtual int32_t RenderTreeToImage(const vCRect& rect);
    virtual void SuspendUpdates(int32_t suspend);
    virtual int32_t IsUpdateSuspended() const { return m_updateSuspend > 0; }
    virtual void SuspendDirtyTracking(int32_t suspend);
    virtual int32_t IsDirtyTrackingSuspended() const { return m_dirtySuspend > 0; }
    virtual void EnableDrawing() { m_drawingEnabled = 1; }
    virtual int32_t IsDrawingEnabled() const { return m_drawingEnabled; }
    virtual int32_t GetStamp() const { return m_stamp; }
    [[nodiscard]] virtual int32_t LayoutContent() { return 0; }
    virtual CWidget* GetTitleWidget() { return nullptr; }
    [[nodiscard]] virtual int32_t AnimateContent() { return 0; }
    virtual CBackdrop* GetSelf() { return this; }
    virtual CBackdrop* GetSelfAlternate() { return this; }

    // --- Hit testing and shape. ---
    int32_t HitTest(vCPoint point) override;
    // Sets the mask's bytes over the overlap with the backdrop to 255; 5 when it cannot be locked.
    [[nodiscard]] virtual int32_t FillShapeMask(CImage8* mask);

    // --- Focus (CBackdrop_Input.cpp). ---
    void SetFocusChild(CWidget* child, CWidget* focusWidget, int32_t notify) override;
    CWidget* GetFocusedWidget() const { return m_focused; }

    // --- Modal stack: process-wide, last in first out. 5 when it cannot grow. ---
    [[nodiscard]] virtual int32_t PushModal(CBackdrop* backdrop);
    [[nodiscard]] virtual int32_t PushModalExclusive(CBackdrop* backdrop);
    // Removes this backdrop's own entry (its topmost one), which is the top entry when this backdrop
    // is on top; other backdrops' entries stay. Nothing happens when this backdrop is not on the stack.
    virtual void PopModal();
    static CBackdrop* GetTopModalBackdrop();
    static int32_t GetModalCount();

    // --- Dispatch: modal routing and pointer-capture replay before the widget dispatch. ---
    int32_t HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override;
    [[nodiscard]] int32_t DispatchKeyDown(intptr_t* handled, int32_t key) override;
    [[nodiscard]] int32_t DispatchKeyUp(intptr_t* handled, int32_t key) override;
    [[nodiscard]] int32_t DispatchTimer(intptr_t* handled, intptr_t timer) override;
    [[nodiscard]] int32_t DispatchHeartbeat() override;
    [[nodiscard]] int32_t DispatchMouseMove(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchLeftDown(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchLeftUp(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchMiddleDown(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchMiddleUp(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchWheel(intptr_t* handled, vCPoint delta, vCPoint point) override;
    [[nodiscard]] int32_t DispatchRightDown(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchRightUp(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchGesture(
        intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase) override;
    [[nodiscard]] virtual int32_t Heartbeat() { return DispatchHeartbeat(); }
    // Three-finger gestures from the window: (point, gesture data, phase 0 start, 1 move, 2 end). Nothing
    // here, 0; the main window's backdrop replaces it.
    [[nodiscard]] virtual int32_t OnThreeFingerGesture(vCPoint, const CGestureData*, int32_t) { return 0; }
    // The data word of the modal press notices.
    static PXMsgWord PackPoint(vCPoint point);
    static vCPoint UnpackPoint(PXMsgWord word);

    // --- Cursors. ---
    // The record owns the widget from now on; 5 when the array cannot grow.
    [[nodiscard]] virtual int32_t AddCursor(CWidget* widget, vCPoint hotSpot);
    // Replaces the cursor widget (a widget set here that no record owns is deleted when replaced unless
    // pooled); null shows the system pointer.
    [[nodiscard]] virtual int32_t SetCursorWidget(CWidget* widget, vCPoint hotSpot);
    // 6 when out of range or not found; the cursor is then unchanged.
    [[nodiscard]] virtual int32_t SelectCursor(int32_t index);
    [[nodiscard]] virtual int32_t SelectCursorById(uint32_t id);
    [[nodiscard]] virtual int32_t SelectCursorByName(const vCString& name);
    [[nodiscard]] virtual int32_t MoveCursorToPointer();
    virtual void HideCursor();
    virtual void ShowCursor();
    virtual int32_t IsCursorVisible();
    virtual CWidget* GetCursorWidget() const { return m_cursor; }
    virtual int32_t GetCursorCount() const { return m_cursorRecords.GetCount(); }
    virtual CWidget* GetCursor(int32_t index) const;

    // --- Pointer tracking. ---
    virtual void SetPointerTracking(int32_t on);
    virtual int32_t IsPointerTracking() const { return m_pointerTracking; }
    virtual CWidget* GetWidgetUnderPointer() const { return m_underPointer; }
    virtual CWidget* GetSecondaryWidgetUnderPointer() const { return m_secondaryUnderPointer; }
    virtual CWidget* GetVisibleWidgetUnderPointer() const;
    virtual CWidget* GetVisibleSecondaryWidgetUnderPointer() const;
    virtual void TrackPointer();
    // The main window's root backdrop, which receives the secondary widget under the pointer; set by
    // the window layer (null in headless use).
    static void SetMainBackdrop(CBackdrop* backdrop) { s_mainBackdrop = backdrop; }
    static CBackdrop* GetMainBackdrop() { return s_mainBackdrop; }

    vCArray<CWidget*>& GetPressGuards() { return m_pressGuards; }

    // The sample of the latest pointer event the window dispatched into this (root) backdrop: its
    // position in window pixels, pressure and stylus words; null before the first. The window sets it
    // before it dispatches the event, so what the event drives (the canvas's strokes) reads the event's
    // own position and pressure here. A stroke's end marks its pressure used (kStalePressure).
    void SetPointerSample(const CPenSample& sample)
    {
        m_pointerSample = sample;
        m_hasPointerSample = 1;
    }
    const CPenSample* GetPointerSample() const { return m_hasPointerSample ? &m_pointerSample : nullptr; }
    void MarkPointerPressureStale() { m_pointerSample.pressure = CPenSample::kStalePressure; }

    // Clears every record of every live backdrop that names the widget (focus, widgets under the
    // pointer, press guards). The widget destructor calls it for every widget, before the window
    // layer's gWidgetDestroyHook.
    static void ForgetWidget(CWidget* widget);

protected:
    [[nodiscard]] int32_t DrawBackground(const vCRect& rect, CImage* image);
    [[nodiscard]] int32_t RenderRect(const vCRect& rect);
    void PremultiplyRect(const vCRect& rect);
    // The point taken from this backdrop to screen and into the top modal backdrop's parent space.
    vCPoint ConvertToModal(vCPoint point, CBackdrop* modal);
    [[nodiscard]] int32_t PushModalWithMode(CBackdrop* backdrop, int32_t mode);
    static void RemoveFromModalStack(CBackdrop* backdrop);
    void SetCursorOwned(CWidget* widget);
    bool IsRecordCursor(const CWidget* widget) const;

    CImage* m_offscreen { nullptr };
    CRegion m_dirty;
    CWidget* m_focused { nullptr };
    int32_t m_drawingEnabled { 0 };
    int32_t m_updateSuspend { 0 };
    int32_t m_dirtySuspend { 0 };
    CBackdropHost* m_host { nullptr };
    int32_t m_shown { 1 };
    CWidget* m_cursor { nullptr };
    vCPoint m_cursorHotSpot { 0, 0 };
    vCArray<CBackdropCursorRecord> m_cursorRecords { -1 };
    CImage* m_fillImage { nullptr };
    int32_t m_fillImageMode { 0 };
    int32_t m_gradientOpacity { 200 };
    CGradient* m_gradient { nullptr };
    uint32_t m_fillColour { kDefaultFillColour };
    float m_gradientAngle { 0 };
    int32_t m_radial { 0 };
    float m_centreX { 0.5f };
    float m_centreY { 0.5f };
    int32_t m_pointerTracking { 0 };
    CWidget* m_underPointer { nullptr };
    CWidget* m_secondaryUnderPointer { nullptr };
    vCArray<CWidget*> m_pressGuards { -1 };
    int32_t m_stamp { 0 };
    int32_t m_transparent { 0 };
    vCArray<CBackdropMovedRect> m_movedRects { -1 };
    CPenSample m_pointerSample;
    int32_t m_hasPointerSample { 0 };

private:
    // The backdrop's chunks by payload: a value, a real (a failed read leaves the field as it was) or a
    // text; names takes what the steps after the last chunk need, and is null when nothing collects.
    [[nodiscard]] int32_t ParseValueChunk(uint32_t tag, vCMemFile* data, CBWidgetDataHolder* names);
    [[nodiscard]] int32_t ParseRealChunk(uint32_t tag, vCMemFile* data);
    [[nodiscard]] int32_t ParseTextChunk(uint32_t tag, vCMemFile* data, CBWidgetDataHolder* names);
    // A read 'curs' entry "name|x,y": its name and hot spot added to names when there are names.
    [[nodiscard]] static int32_t AddCursorEntry(const vCString& text, CBWidgetDataHolder* names);
    // A change of the radial geometry shows at the next update when a gradient is already drawn.
    void GradientGeometryChanged();

    // Live backdrops, linked for ForgetWidget.
    CBackdrop* m_nextLive { nullptr };
    static inline CBackdrop* s_firstLive { nullptr };
    static inline CBackdrop* s_mainBackdrop { nullptr };
};
