#pragma once

#include <foundation/CTimer.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <widgets/CBackdrop.h>

#include <cstdint>

class CUIManagerHost;
class vCStream;

// The root widget of the main window, loaded from the resource "Pinxora". Beyond what every backdrop
// does it lays out the canvas area (resource id 5) and the transform overlay's area (id 100912) when the
// window opens, keeps the painting's place relative to the canvas area's centre when the window is
// resized, composes the window title from the painting's name, carries out "Toggle Window Size", turns
// three-finger gestures into undo, redo and brush-size steps, deletes retired panes once per heartbeat
// and restores the main window's display state from the saved interface state.
// The three-finger state is one set for the whole process: one gesture at a time.
// Threads: main thread only. Ownership: made by start-up, owned by the main window once attached; the
// canvas area and the interface manager are not owned.
class CHCRBackdrop : public CBackdrop {
public:
    static constexpr uint32_t kCanvasAreaId = 5;
    static constexpr uint32_t kOverlayAreaId = 100912;
    static constexpr uint32_t kCanvasAreaAltId = 100903;
    static constexpr uint32_t kHandleImageFirst = 121000;
    static constexpr uint32_t kHandleImageSecond = 121001;
    static constexpr uint32_t kWindowStateTag = 0xFF003022u;
    static constexpr uint32_t kSizeProperty = 3000000100u;
    // The fill colour around the painting once the interface manager's settings exist.
    static constexpr uint32_t kCanvasSurround = 0xFFD5D5D5u;
    static constexpr int32_t kResultMissingWidget = 22;

    CHCRBackdrop();
    ~CHCRBackdrop() override;

    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    [[nodiscard]] int32_t OnKeyDown(intptr_t* handled, int32_t key) override;
    [[nodiscard]] int32_t OnHeartbeat() override;
    // At least 30 x 30; keeps the painting point at the canvas area's centre where it was.
    [[nodiscard]] int32_t SetSize(int32_t width, int32_t height, int32_t redraw) override;
    [[nodiscard]] int32_t DispatchLeftDown(intptr_t* handled, vCPoint point) override;
    // Finds and lays out the canvas area and the overlay area; 22 when either is missing.
    [[nodiscard]] int32_t LayoutContent() override;
    virtual int32_t IsPointerOverCanvasArea();
    [[nodiscard]] int32_t OnThreeFingerGesture(vCPoint point, const CGestureData* data, int32_t phase) override;

    [[nodiscard]] int32_t UpdateWindowTitle();
    [[nodiscard]] int32_t ToggleWindowSize();
    [[nodiscard]] int32_t ReadWindowState(uint32_t tag, vCStream* stream);
    // Script playback's unwinding calls it; nothing to do.
    [[nodiscard]] int32_t ResizeToWindow(int32_t, int32_t, int32_t) { return kResultOK; }

    CWidget* GetCanvasArea() const { return m_pCanvasArea; }
    CUIManagerHost* GetInterfaceManager() const { return m_pUIManager; }
    // The title last handed to the main window (the window's title operation shows nothing here).
    const vCString& GetLastTitle() const { return m_lastTitle; }

private:
    // The centre of the canvas area's parent in its own coordinates, halves rounded toward minus
    // infinity.
    vCPoint CanvasParentCentre() const;
    int32_t DecideThreeFingerGesture(int32_t x, int32_t y);
    [[nodiscard]] int32_t StepBrushSize(int32_t x, int32_t y);

    // The three-finger gesture in progress on this backdrop: whether its direction is decided (and
    // horizontal: a swipe, else a size drag), the timer of the swipe and of the size steps, the brush
    // size at its start and now, the last point and the start offset.
    struct SThreeFinger {
        int32_t decided { 0 };
        int32_t horizontal { 0 };
        CTimer timer;
        int32_t hasSize { 0 };
        float startSize { 0 };
        float currentSize { 0 };
        vCPoint lastPoint;
        int32_t startOffset { 0 };
    };

    CWidget* m_pCanvasArea { nullptr };
    // The transform overlay's area while the overlay is attached to it.
    CWidget* m_pOverlayArea { nullptr };
    CUIManagerHost* m_pUIManager { nullptr };
    vCString m_lastTitle;
    SThreeFinger m_ThreeFinger;
};
