#pragma once

#include <foundation/ResultCode.h>

#include <app/CWindowBase.h>
#include <host/HostGraphicsTypes.h>
#include <widgets/CBackdrop.h>

#include <cstdint>

class CImage;
class PaletteViewController;
class VantorMainViewBase;
namespace host {
class GraphicsContext;
class View;
}

// A window shown by a platform view: the view of its view controller (a VantorMainViewBase, or a
// PaletteViewController for palette windows), a VantorView that draws the root's offscreen image and
// receives the touches. The window places, shows, hides and orders that view and converts between the
// view and the screen; it is the root backdrop's host.
// Units: the window works in pixels, the view in points; pixels = points x s, s the main screen's scale.
// Operations marked "not for the main window" do nothing for the main window: its view belongs to the
// main interface and its controller, and is laid out there.
// Screen points are the key window's coordinates; the key window is the display's root view.
// The glue operations (SendPointerDown ... DrawViewRect) are how a VantorView hands its events and its
// drawing to the window; each takes the window first and may be given null.
// Threads: main thread only; no locks.
// Ownership: a palette window owns the controller it made (and through it the view) and releases it when
// its view is removed or the window goes; the main window's controller belongs to the program and is
// never released by the window. Either way the controller's link back to a window that goes is cleared.
class CMacWindow : public CWindowBase {
public:
    CMacWindow();
    ~CMacWindow() override;

    int32_t HasPlatformView() override { return 1; }
    // Clamps to the screen (pixels); a size that covers the whole screen enters the application's
    // restored mode at the origin, a smaller one is centred. Places the view unscaled, stores the size
    // and sizes the root. 6 for a side below 1.
    [[nodiscard]] int32_t SetViewSize(int32_t width, int32_t height, int32_t flag) override;
    [[nodiscard]] int32_t SetScreenSize(float fx, float fy, int32_t flag) override;
    // View alpha 1 or 0 (ShowView); 0.
    int32_t Show(int32_t show) override;
    [[nodiscard]] int32_t WindowHook7() override { return kResultOK; }
    // With a view controller, whether the view's alpha is above 0; the main window's alpha is not read,
    // so the main window (and a window without controller) answers false.
    int32_t IsShown() override;
    // Removes and releases the view, then deletes the window. 0.
    int32_t Close() override;
    // Places the view at {x, y, width, height} pixels (PlaceView); 0.
    [[nodiscard]] int32_t SetPosition(int32_t x, int32_t y, int32_t flag) override;
    [[nodiscard]] int32_t SetScreenPosition(float fx, float fy, int32_t flag) override;
    // The view frame's origin in pixels, truncated; (0, 0) without a view.
    vCPoint GetPosition() override;
    // The view frame in pixels, truncated; {0, 0, width, height} without a view.
    vCRect GetFrame() override;
    [[nodiscard]] int32_t CentreOnScreen(int32_t flag) override;
    // Sizes (SetViewSize) and moves (SetPosition); answers 10 although it did both, or the failure of either.
    [[nodiscard]] int32_t SetFrame(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flag) override;
    // Clamps to the screen, keeps the view's origin and places it at the new size; stores the size and
    // sizes the root. 6 for a side below 1.
    [[nodiscard]] int32_t FitViewToSize(int32_t width, int32_t height, int32_t flag) override;
    // Applies the frame of GetFrameForState: empty on this platform, so the size becomes 0 x 0 and the
    // root keeps its size. 0.
    [[nodiscard]] int32_t SetDisplayState(int32_t state, const vCRPoint& point, int32_t flag) override;
    // The empty rectangle; the state is not changed.
    vCRect GetFrameForState(int32_t state, const vCRPoint& point, int32_t flag, int32_t* stateInOut) override;
    void WindowHook26(int32_t, int32_t) override { }
    [[nodiscard]] int32_t BringToFront() override;
    [[nodiscard]] int32_t SetAlpha(float alpha) override;
    // The view's alpha; 1.0 when nothing is read (the main window, no view).
    float GetAlpha() override;
    void WindowHook30() override { }
    void WindowHook45() override { }
    // Whether the application's pointer position (key-window pixels) lies in the view.
    int32_t IsPointerInside() override;

    virtual int32_t IsMacWindow() { return 1; }
    [[nodiscard]] virtual int32_t SendToBack();
    // Deletes the window. 0.
    [[nodiscard]] virtual int32_t Delete();
    virtual void WindowHook54() { }

    // --- The view controller. ---
    VantorMainViewBase* GetViewController() const { return m_viewController; }
    // Binds the window to a controller it does not own (the main view controller).
    void SetViewController(VantorMainViewBase* controller);
    // Tells the controller that it shows this window (setCMacWindow).
    void LinkViewController();
    // Called by a controller that goes before its window: the window drops it.
    void ForgetViewController(const VantorMainViewBase* controller);
    bool IsMainWindow() const;

    // --- Platform-view operations. Rectangles are {x, y, width, height}. ---
    // Not for the main window: the view's bounds become {0, 0, w / s, h / s}, its centre
    // ((x + w / 2) / s, (y + h / 2) / s). 0.
    int32_t PlaceView(const host::Rect& pixels);
    // Not for the main window: as PlaceView with the values taken as points.
    void PlaceViewUnscaled(const host::Rect& rect);
    // With a view: out := the view's bounds x s; except for the main window the origin is then moved to
    // where the view's centre puts it in its superview. Without a view out is not changed. 0.
    int32_t GetViewFrame(host::Rect* out);
    // With a view controller (the main window included): the view redraws the rectangle (pixels). The
    // root backdrop calls it for every area it has redrawn.
    void InvalidateViewRect(const host::Rect& pixels);
    // Between the view's pixels and the key window's (screen) pixels; unchanged without a view
    // controller.
    void ConvertPointToScreen(host::Point* point);
    void ConvertPointFromScreen(host::Point* point);
    // Not for the main window: the view's alpha becomes 1 or 0; a view at alpha 0 is hidden, one above 0
    // is shown.
    void ShowView(int32_t show);
    void SetViewAlpha(float alpha);
    // Not for the main window: with a view, *out := its alpha.
    void GetViewAlpha(float* out);
    // Not for the main window: reorder the view among its superview's subviews.
    void BringViewToFront();
    void SendViewToBack();
    // Not for the main window: takes the view out of its superview and releases the controller the
    // window owns.
    void RemoveView();
    [[nodiscard]] int32_t SetViewInteractionEnabled(int32_t enabled);
    [[nodiscard]] int32_t SetViewPositionBias(int32_t horizontal, int32_t vertical);
    // False when the view is hidden, else whether the controller is shown in a popover.
    bool IsViewInPopover();
    // Palette views: nothing (0) unless the main view controller is registered. A new
    // PaletteViewController (owned by this window, stored in *out) whose view gets the frame
    // {x / s, y / s, w / s, h / s}, is transparent, takes several fingers and is added over the main
    // view. The popover form takes the rectangle as points and adds the view nowhere. 0.
    int32_t CreatePaletteView(VantorMainViewBase** out, const host::Rect& pixels, int32_t shadow);
    int32_t CreatePopoverView(VantorMainViewBase** out, const host::Rect& rect);

    // --- Glue operations used by the touch pipeline. Points: view points and key-window points. ---
    // Pointer position := key-window point x s (truncated); pen sample from the view point and pressure;
    // then the window's OnLeftDown / OnMouseMove / OnLeftUp at the view point x s (truncated). 0.
    static int32_t SendPointerDown(CMacWindow* window, host::Point view, host::Point key, float pressure);
    static int32_t SendPointerMove(CMacWindow* window, host::Point view, host::Point key, float pressure);
    static int32_t SendPointerUp(CMacWindow* window, host::Point view, host::Point key, float pressure);
    // A middle (right) press and release at once, without pressure. 0.
    static int32_t SendMiddleClick(CMacWindow* window, host::Point view, host::Point key);
    static int32_t SendRightClick(CMacWindow* window, host::Point view, host::Point key);
    // Pointer position from the key-window centre, pen sample from the view centre without pressure;
    // OnGesture at the view centre x s (rounded half away from zero) with {scale, rotation, dx x s,
    // dy x s}. 0.
    static int32_t SendGesture(CMacWindow* window, host::Point viewCentre, host::Point keyCentre, float scale,
        float rotation, host::Point delta, int32_t phase);
    // The root's hit test at the view point x s (truncated); false without window or root.
    static bool HitTestViewPoint(CMacWindow* window, host::Point view);
    // Draws the dirty rectangle (view points) of the root's offscreen image into the context of a view
    // with the given bounds (points); nothing without window or root.
    static void DrawViewRect(
        CMacWindow* window, host::GraphicsContext* context, const host::Rect& dirty, const host::Rect& bounds);

    // The same from any image: its pixels are taken at the dirty rectangle x s; nothing without image.
    static void DrawImageViewRect(
        CImage* image, host::GraphicsContext* context, const host::Rect& dirty, const host::Rect& bounds);

    // Installs the engine's image drawer (CImageBase::DrawToContext) over host graphics contexts, once.
    static void InstallImageDrawHook();

    // The main screen's points-to-pixels factor s; 1 without an application or for a scale that is no
    // number above 0.
    static float ScreenScale();

protected:
    CBackdropHost* GetRootHost() override { return &m_rootHost; }

    VantorMainViewBase* m_viewController { nullptr };
    bool m_ownsViewController { false };

private:
    // The root backdrop's view of this window.
    class RootHost : public CBackdropHost {
    public:
        explicit RootHost(CMacWindow& window)
            : m_window(window)
        {
        }
        void ConvertPointFromScreen(float& x, float& y) override;
        void ConvertPointToScreen(float& x, float& y) override;
        void InvalidateViewRect(float left, float top, float width, float height) override;
        void Show(int32_t visible) override;
        vCPoint GetPointerPosition() override;

    private:
        CMacWindow& m_window;
    };

    // The palette controller of both creation forms, stored in *out (and owned when out is this
    // window's own slot), its view see-through and taking several fingers; null without a registered
    // main view controller or memory.
    PaletteViewController* MakePaletteController(VantorMainViewBase** out, const host::Rect& frame);
    enum class ScreenDirection { ToScreen, FromScreen };
    void ConvertPointThroughView(host::Point* point, ScreenDirection direction);
    using PointerHandler = int32_t (CWindowBase::*)(vCPoint* point);
    // The glue's common steps: pointer position and pen sample, then the window's handler (or a press
    // and, while the window still exists, its release) at the view point in pixels.
    static int32_t SendPointer(
        CMacWindow* window, host::Point view, host::Point key, float pressure, PointerHandler handler);
    static int32_t SendClick(
        CMacWindow* window, host::Point view, host::Point key, PointerHandler press, PointerHandler release);
    // The view that shows the window, or null.
    host::View* View() const;
    void ReleaseOwnedController();

    RootHost m_rootHost { *this };
};
