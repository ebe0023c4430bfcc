/*
 * Carries out a window's sizing, moving, showing, stacking and closing by turning each request
 * into an operation on the view of its controller. Sizes and positions are worked out in pixels
 * against the screen rectangle, handed to PlaceView, and the root backdrop is then resized through
 * SetRootSize. Moves reuse the stored m_width and m_height, so a size has to be set before a
 * position that depends on it. The controller pointer and its ownership flag change together,
 * which decides whether the controller is deleted with the window.
 */
#include <app/CMacWindow.h>

#include <app/CAppMac.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>

#include <cmath>

using host::Point;
using host::Rect;

namespace {

vCRect ScreenPixels()
{
    vCRect screen;
    GetScreenRect(screen, 0);
    return screen;
}

} // namespace

float CMacWindow::ScreenScale()
{
    vCAppServices* app = GetGlobalApp();
    float s = app ? app->GetScreenScale() : 1.0f;
    // NaN fails the comparison and infinity fails isfinite, so code dividing by the scale gets a
    // finite number above zero.
    return s > 0 && std::isfinite(s) ? s : 1.0f;
}

// The window on its view: the root's host, the controller links and the window operations; the
// platform-view operations are in CMacWindow_View.cpp, the touch glue and drawing in CMacWindow_Glue.cpp.

// --- The root's host. ---

void CMacWindow::RootHost::ConvertPointFromScreen(float& x, float& y)
{
    Point p { x, y };
    m_window.ConvertPointFromScreen(&p);
    x = p.x;
    y = p.y;
}

void CMacWindow::RootHost::ConvertPointToScreen(float& x, float& y)
{
    Point p { x, y };
    m_window.ConvertPointToScreen(&p);
    x = p.x;
    y = p.y;
}

void CMacWindow::RootHost::InvalidateViewRect(float left, float top, float width, float height)
{
    m_window.InvalidateViewRect({ left, top, width, height });
}

void CMacWindow::RootHost::Show(int32_t visible)
{
    m_window.Show(visible);
}

vCPoint CMacWindow::RootHost::GetPointerPosition()
{
    vCPoint where;
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->GetPointerPosition(where);
    return where;
}

// --- Construction. ---

CMacWindow::CMacWindow() = default;

CMacWindow::~CMacWindow()
{
    // The root outlives this part of the window (the base deletes it): it must not call back here.
    if (m_root && m_root->GetHost() == &m_rootHost)
        m_root->SetHost(nullptr);
    // The link is cleared only while it still names this window; a controller since linked to
    // another window keeps that link.
    if (m_viewController && m_viewController->getCMacWindow() == this)
        m_viewController->setCMacWindow(nullptr);
    // Has to run before the pointer is cleared, because it finds the controller to delete through
    // m_viewController.
    ReleaseOwnedController();
    m_viewController = nullptr;
}

void CMacWindow::SetViewController(VantorMainViewBase* controller)
{
    // Without this return, setting an owned controller again would delete it and then store the
    // dangling pointer.
    if (controller == m_viewController)
        return;
    ReleaseOwnedController();
    m_viewController = controller;
    m_ownsViewController = false;
}

void CMacWindow::LinkViewController()
{
    // SetViewController sets only the window's side of the link; this sets the controller's side.
    if (m_viewController)
        m_viewController->setCMacWindow(this);
}

void CMacWindow::ForgetViewController(const VantorMainViewBase* controller)
{
    // Nothing is deleted here, since the controller is already going; a controller other than the
    // current one is ignored.
    if (controller && controller == m_viewController) {
        m_viewController = nullptr;
        m_ownsViewController = false;
    }
}

void CMacWindow::ReleaseOwnedController()
{
    if (!m_ownsViewController || !m_viewController)
        return;
    // The members are cleared before the deletion, so a ForgetViewController call made while the
    // controller is destroyed finds no match.
    VantorMainViewBase* controller = m_viewController;
    m_viewController = nullptr;
    m_ownsViewController = false;
    controller->setCMacWindow(nullptr);
    PXDelete(controller);
}

bool CMacWindow::IsMainWindow() const
{
    return GetMainWindow() == this;
}

host::View* CMacWindow::View() const
{
    return m_viewController ? m_viewController->GetView() : nullptr;
}

// --- Window operations. ---

int32_t CMacWindow::SetViewSize(int32_t width, int32_t height, int32_t)
{
    if (width < 1 || height < 1)
        return kResultBadArgument;
    vCRect screen = ScreenPixels();
    int32_t sw = screen.Width(), sh = screen.Height();
    int32_t w = std::min(width, sw), h = std::min(height, sh);
    Rect placed;
    // Both sides must reach the screen's size to take this branch. On a 2000 x 1000 screen a
    // request for 2500 x 600 is clamped to 2000 x 600 and centred at (0, 200).
    if (width >= sw && height >= sh) {
        if (auto* app = dynamic_cast<CAppMac*>(GetGlobalApp())) {
            app->SetRestoredMode(1);
            app->RestoreMainWindow();
        }
        placed = { 0, 0, static_cast<float>(w), static_cast<float>(h) };
    } else {
        placed = { static_cast<float>((sw - w) / 2), static_cast<float>((sh - h) / 2), static_cast<float>(w),
            static_cast<float>(h) };
    }
    // The rectangle is in pixels: placed like every other pixel rectangle (taking it as points would make
    // the view s times too large on a screen of scale s).
    PlaceView(placed);
    SetRootSize(w, h);
    return kResultOK;
}

int32_t CMacWindow::SetScreenSize(float fx, float fy, int32_t flag)
{
    vCRect screen = ScreenPixels();
    // Fractions of a pixel are dropped: half of 1001 gives 500. A product below 1 becomes 0 or
    // less, which SetViewSize refuses.
    return SetViewSize(TruncateToInt32(static_cast<float>(screen.Width()) * fx),
        TruncateToInt32(static_cast<float>(screen.Height()) * fy), flag);
}

int32_t CMacWindow::Show(int32_t show)
{
    if (m_viewController)
        ShowView(show != 0);
    return kResultOK;
}

int32_t CMacWindow::IsShown()
{
    if (!m_viewController)
        return 0;
    // Starting at 0 makes the answer "not shown" when GetViewAlpha writes nothing; GetAlpha starts
    // at 1 instead.
    float alpha = 0;
    GetViewAlpha(&alpha);
    return alpha > 0 ? 1 : 0;
}

int32_t CMacWindow::Close()
{
    // The destructor unlinks the controller and releases the one this window owns.
    RemoveView();
    // The object no longer exists after this, so no member may be touched and the caller must drop
    // its pointer.
    PXDelete(this);
    return kResultOK;
}

int32_t CMacWindow::SetPosition(int32_t x, int32_t y, int32_t)
{
    PlaceView(
        { static_cast<float>(x), static_cast<float>(y), static_cast<float>(m_width), static_cast<float>(m_height) });
    return kResultOK;
}

int32_t CMacWindow::SetScreenPosition(float fx, float fy, int32_t flag)
{
    vCRect screen = ScreenPixels();
    // Rounds where SetScreenSize truncates: half of 1001 gives 501 here.
    return SetPosition(RoundHalfAway(static_cast<float>(screen.Width()) * fx),
        RoundHalfAway(static_cast<float>(screen.Height()) * fy), flag);
}

vCPoint CMacWindow::GetPosition()
{
    if (!View())
        return { 0, 0 };
    Rect frame;
    GetViewFrame(&frame);
    return { TruncateToInt32(frame.x), TruncateToInt32(frame.y) };
}

vCRect CMacWindow::GetFrame()
{
    if (!View())
        return { 0, 0, m_width, m_height };
    Rect frame;
    GetViewFrame(&frame);
    // The right and bottom edges are truncated after adding, so the width can differ from the
    // truncated width: x 10.6 and width 20.6 give edges 10 and 31, 21 pixels apart.
    return { TruncateToInt32(frame.x), TruncateToInt32(frame.y), TruncateToInt32(frame.x + frame.width),
        TruncateToInt32(frame.y + frame.height) };
}

int32_t CMacWindow::CentreOnScreen(int32_t flag)
{
    vCRect screen = ScreenPixels();
    // Each half is truncated separately, which can differ by a pixel from SetViewSize: screen 1000
    // and width 501 give 250 here, 249 there.
    return SetPosition(screen.Width() / 2 - m_width / 2, screen.Height() / 2 - m_height / 2, flag);
}

int32_t CMacWindow::SetFrame(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flag)
{
    // The size goes first because SetViewSize centres the view and SetPosition uses the stored
    // size; the move then replaces the centred origin.
    if (int32_t r = SetViewSize(width, height, 1))
        return r;
    if (int32_t r = SetPosition(x, y, flag))
        return r;
    return kResultBadFormat;
}

int32_t CMacWindow::FitViewToSize(int32_t width, int32_t height, int32_t)
{
    if (width < 1 || height < 1)
        return kResultBadArgument;
    vCRect screen = ScreenPixels();
    int32_t w = std::min(width, screen.Width()), h = std::min(height, screen.Height());
    // Only the origin is used after the read; the preset leaves it at (0, 0) when there is no
    // view.
    Rect frame { 0, 0, static_cast<float>(w), static_cast<float>(h) };
    GetViewFrame(&frame);
    PlaceView({ frame.x, frame.y, static_cast<float>(w), static_cast<float>(h) });
    SetRootSize(w, h);
    return kResultOK;
}

int32_t CMacWindow::SetDisplayState(int32_t state, const vCRPoint& point, int32_t flag)
{
    // Starts as the current state, so SetState receives that unless GetFrameForState writes
    // another through the pointer.
    int32_t newState = m_displayState;
    vCRect frame = GetFrameForState(state, point, flag, &newState);
    SetState(newState, 1);
    SetRootSize(frame.right - frame.left, frame.bottom - frame.top);
    // Reads m_width and m_height after SetRootSize, so swapping the two steps would place the view
    // with the previous size.
    PlaceViewUnscaled({ static_cast<float>(frame.left), static_cast<float>(frame.top), static_cast<float>(m_width),
        static_cast<float>(m_height) });
    return kResultOK;
}

vCRect CMacWindow::GetFrameForState(int32_t, const vCRPoint&, int32_t, int32_t*)
{
    return { 0, 0, 0, 0 };
}

int32_t CMacWindow::BringToFront()
{
    BringViewToFront();
    return kResultOK;
}

int32_t CMacWindow::SetAlpha(float alpha)
{
    SetViewAlpha(alpha);
    return kResultOK;
}

float CMacWindow::GetAlpha()
{
    float alpha = 1.0f;
    GetViewAlpha(&alpha);
    return alpha;
}

int32_t CMacWindow::IsPointerInside()
{
    vCPoint pointer;
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->GetPointerPosition(pointer);
    Point p { static_cast<float>(pointer.x), static_cast<float>(pointer.y) };
    Rect frame;
    GetViewFrame(&frame);
    // The pointer is converted into the view's own coordinates, so the frame must start at zero or
    // its offset would count twice. With the view at (100, 50), pointer (150, 80) becomes (50, 30)
    // and is tested against the size alone.
    frame.x = 0;
    frame.y = 0;
    ConvertPointFromScreen(&p);
    return frame.Contains(p) ? 1 : 0;
}

int32_t CMacWindow::SendToBack()
{
    SendViewToBack();
    return kResultOK;
}

int32_t CMacWindow::Delete()
{
    // Unlike Close, this does not call RemoveView first; the destructor still releases an owned
    // controller.
    PXDelete(this);
    return kResultOK;
}
