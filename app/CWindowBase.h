#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>

class CBackdrop;
class CBackdropHost;
class CMacWindow;
struct CGestureData;

// A window of the engine's interface. It owns one root widget, a CBackdrop whose offscreen image holds
// the window's pixels, and keeps it at the window's size; it turns the events of the touch pipeline and
// the idle tick into calls of the root's dispatchers; and (in CMacWindow) it places, shows, hides and
// orders the platform view that shows it. Every window is on the application's window list while it
// exists; the idle tick gives each listed window its heartbeat, broadcasts reach the main window's
// tree, and quitting closes every window.
// Sizes, positions and event points are pixels. Every event entry point (the On... operations) and Idle
// do nothing and return 0 while the window has no root; the key, timer and pointer entry points pass the
// dispatcher a handled word set to 0, and hand a non-zero dispatcher result to ReportErrorCode.
// Threads: main thread only; no locks.
// Ownership: a window belongs to whoever created it (the application for the main window); Close and
// CMacWindow::Delete delete it. It owns its root backdrop. The window list and the main-window pointer
// never own a window.
class CWindowBase : public vCBaseObject {
public:
    // Gesture phases of OnGesture: 0, 1, 2 start, continue and end a two-finger gesture; 10, 11, 12 a
    // three-finger gesture.
    static constexpr int32_t kThreeFingerPhase = 10;
    // How long after the application's start a press on a guarded widget is dropped (milliseconds).
    static constexpr uint32_t kPressGuardMs = 99;

    // Adds the window to the application's window list.
    CWindowBase();
    // Removes it from the list, then Teardown.
    virtual ~CWindowBase();
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;

    virtual int32_t HasPlatformView() = 0;
    // Sizes the window (and its view) to width x height pixels; 6 for a side below 1.
    [[nodiscard]] virtual int32_t SetViewSize(int32_t width, int32_t height, int32_t flag) = 0;
    // SetViewSize with fractions of the screen's size in pixels, each product truncated.
    [[nodiscard]] virtual int32_t SetScreenSize(float fx, float fy, int32_t flag) = 0;
    // With keepSize set and a root in place, the old root's size goes to the new root and the old root
    // is deleted; otherwise the new root is stored and an old one is let go without being deleted. A
    // root gets this window as its host.
    virtual void AttachRootWidget(CBackdrop* backdrop, int32_t keepSize);
    // Shows or hides the window; always 0.
    virtual int32_t Show(int32_t show) = 0;
    [[nodiscard]] virtual int32_t WindowHook7() = 0;
    virtual int32_t IsShown() = 0;
    // Removes the window's view and deletes the window; always 0.
    virtual int32_t Close() = 0;
    // The window's title operation; no titles on this platform: 0.
    [[nodiscard]] virtual int32_t WindowHook10(const vCString& title);
    virtual vCString GetTitle();
    [[nodiscard]] virtual int32_t SetPosition(int32_t x, int32_t y, int32_t flag) = 0;
    // SetPosition (x, y, 1).
    [[nodiscard]] virtual int32_t SetPositionPt(const vCPoint& point);
    // SetPosition with fractions of the screen's size in pixels, each product rounded half away from 0.
    [[nodiscard]] virtual int32_t SetScreenPosition(float fx, float fy, int32_t flag) = 0;
    // SetScreenPosition (x, y, 1).
    [[nodiscard]] virtual int32_t SetScreenPositionPt(const vCRPoint& point);
    virtual vCPoint GetPosition() = 0;
    virtual vCRect GetFrame() = 0;
    // CentreOnScreen (1).
    [[nodiscard]] virtual int32_t Centre();
    [[nodiscard]] virtual int32_t CentreOnScreen(int32_t flag) = 0;
    [[nodiscard]] virtual int32_t SetFrame(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flag) = 0;
    // SetViewSize here; CMacWindow keeps the view where it is.
    [[nodiscard]] virtual int32_t FitViewToSize(int32_t width, int32_t height, int32_t flag);
    // SetScreenSize.
    [[nodiscard]] virtual int32_t FitViewToScreenSize(float fx, float fy, int32_t flag);
    [[nodiscard]] virtual int32_t SetDisplayState(int32_t state, const vCRPoint& point, int32_t flag) = 0;
    virtual vCRect GetFrameForState(int32_t state, const vCRPoint& point, int32_t flag, int32_t* stateInOut) = 0;
    // Stores a new display state, tells WindowHook26 and, while the zoom flag is set, re-applies display
    // state 1. Nothing for the state already stored.
    virtual void SetState(int32_t state, int32_t flag);
    virtual void WindowHook26(int32_t state, int32_t flag) = 0;
    [[nodiscard]] virtual int32_t BringToFront() = 0;
    [[nodiscard]] virtual int32_t SetAlpha(float alpha) = 0;
    virtual float GetAlpha() = 0;
    virtual void WindowHook30() = 0;
    // The root's heartbeat.
    [[nodiscard]] virtual int32_t Idle();
    // Records the widget under the pointer in the root when the window is shown (the main window always
    // counts as shown) and the pointer is inside it; otherwise clears that record. 0.
    virtual int32_t TrackPointer();
    [[nodiscard]] virtual int32_t OnKeyDown(int32_t key);
    [[nodiscard]] virtual int32_t OnKeyUp(int32_t key);
    [[nodiscard]] virtual int32_t OnTimer(intptr_t timer);
    // Tracks the pointer, then dispatches the press unless the press guard drops it (see IsPressGuarded).
    [[nodiscard]] virtual int32_t OnLeftDown(vCPoint* point);
    [[nodiscard]] virtual int32_t OnLeftUp(vCPoint* point);
    [[nodiscard]] virtual int32_t OnMiddleDown(vCPoint* point);
    [[nodiscard]] virtual int32_t OnMiddleUp(vCPoint* point);
    // Dispatches a copy of the point; when the tree took the wheel, *handled := 1 and the result is 1.
    [[nodiscard]] virtual int32_t OnWheel(vCPoint* point, vCPoint delta, int32_t* handled);
    [[nodiscard]] virtual int32_t OnMouseMove(vCPoint* point);
    [[nodiscard]] virtual int32_t OnRightDown(vCPoint* point);
    [[nodiscard]] virtual int32_t OnRightUp(vCPoint* point);
    // Resizes the root (and its offscreen image). Nothing without a root, for a width below 8 or for the
    // root's current size. A failure is logged ("Window SetSize failed. Offscreen buffer error.") and the
    // application quits; the root keeps its size.
    virtual void SetSize(int32_t width, int32_t height);
    virtual void WindowHook45() = 0;
    // Phases below 10 go to the root's gesture dispatch, 10 and above to its three-finger handler as
    // phase - 10.
    virtual void OnGesture(vCPoint* point, const CGestureData* data, int32_t phase);
    virtual int32_t IsPointerInside() = 0;
    virtual void WindowHook48(int32_t value);
    [[nodiscard]] virtual int32_t WindowHook49();
    // Flag word := 0; deletes the root (clearing it as the interface target when it is that); clears the
    // main-window pointer when this is the main window.
    virtual void Teardown();

    // Offers an engine message to the root's widget tree; 0 without a root.
    [[nodiscard]] virtual int32_t HandleRootMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);

    // Whether a left press now would be dropped: the root has a widget under the pointer, that widget is
    // on the root's press-guard list, and no more than kPressGuardMs have passed since the application
    // started (its start timer's millisecond clock, unsigned 32-bit difference).
    bool IsPressGuarded();

    // Stores the size and resizes the root to it (SetSize), leaving any view alone: how the application
    // sizes a window it has just made around its root, and the last step of every sizing operation.
    void SetRootSize(int32_t width, int32_t height);

    CBackdrop* GetRoot() const { return m_root; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetFlags() const { return m_flags; }
    void SetFlags(int32_t flags) { m_flags = flags; }
    int32_t GetRestoreWord() const { return m_restoreWord; }
    void SetRestoreWord(int32_t word) { m_restoreWord = word; }
    int32_t GetDisplayState() const { return m_displayState; }
    // Stores the display state without SetState's side effects (the main backdrop restores it so).
    void SetDisplayStateWord(int32_t state) { m_displayState = state; }
    int32_t GetZoomFlag() const { return m_zoomFlag; }
    void SetZoomFlag(int32_t flag) { m_zoomFlag = flag; }

protected:
    // What a pointer entry point does around its dispatch: track the pointer before (presses and
    // moves), give the system a turn after (middle and right buttons).
    enum class PointerStep { None, Track, Yield, TrackThenYield };
    using PointerDispatcher = int32_t (CBackdrop::*)(intptr_t* handled, vCPoint point);
    // The root's dispatcher at *point with a handled word of 0; 0 without a root or point.
    [[nodiscard]] int32_t DispatchPointer(vCPoint* point, PointerDispatcher dispatch, PointerStep steps);

    // What the root backdrop is given as its host: the platform side of the window (null here, so a
    // root converts nothing and presents nowhere).
    virtual CBackdropHost* GetRootHost() { return nullptr; }
    // Detaches a root that this window lets go or deletes: no host, and no longer the main backdrop.
    void ReleaseRoot(CBackdrop* root);

    int32_t m_flags { 0 };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    CBackdrop* m_root { nullptr };
    int32_t m_restoreWord { 0 };
    int32_t m_displayState { 0 };
    int32_t m_zoomFlag { 1 };
};

// The application's windows in creation order (not owned). Built on first use and kept to the end of the
// process.
vCArray<CWindowBase*>& GetWindowList();
// The main window while there is an application object, else null.
CMacWindow* GetMainWindow();
// Records the main window (null clears it); the application does this when it creates the main window.
// The window's root becomes the main backdrop of the widget toolkit.
void SetMainWindow(CMacWindow* window);
