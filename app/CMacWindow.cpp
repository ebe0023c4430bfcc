#include <app/CMacWindow.h>

#include <app/CAppMac.h>
#include <app/CPenInput.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <host/HostGraphics.h>
#include <imaging/CImage.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using host::Point;
using host::Rect;

// The main screen's points-to-pixels factor s; 1 without an application or for a scale that is no
// number above 0.
float ScreenScale()
{
    vCAppServices* app = GetGlobalApp();
    float s = app ? app->GetScreenScale() : 1.0f;
    return s > 0 && std::isfinite(s) ? s : 1.0f;
}

// Float to int toward zero, limited to the int range (not a number gives 0).
int32_t Truncate(float v)
{
    if (std::isnan(v))
        return 0;
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    return static_cast<int32_t>(std::clamp(v, -kLimit, kLimit));
}

// Float to int, halves away from zero, limited as Truncate. std::round is exact where adding 0.5 is
// not (0.49999997f + 0.5f rounds up to 1 in single precision).
int32_t RoundHalfAway(float v)
{
    if (std::isnan(v))
        return 0;
    return Truncate(std::round(v));
}

vCRect ScreenPixels()
{
    vCRect screen;
    GetScreenRect(screen, 0);
    return screen;
}

int16_t ClampToInt16(float v)
{
    int32_t i = Truncate(v);
    return static_cast<int16_t>(
        std::clamp<int32_t>(i, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

void SetPointerFromKeyPoint(const Point& key, float s)
{
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->SetPointerPosition({ Truncate(key.x * s), Truncate(key.y * s) });
}

void WritePenSample(const Point& view, float s, float pressure)
{
    CPenInput* pen = GetPenInput();
    if (!pen)
        return;
    // {x, y, pressure, 1, 0, 0, 0, 1}: the further stylus words at their defaults.
    CPenSample sample;
    sample.x = view.x * s;
    sample.y = view.y * s;
    sample.pressure = pressure;
    pen->SetSample(&sample);
}

// Whether the window still exists (every live window is on the window list).
bool IsListedWindow(const CWindowBase* window)
{
    for (CWindowBase* listed : GetWindowList())
        if (listed == window)
            return true;
    return false;
}

vCPoint PixelPoint(const Point& view, float s)
{
    return { Truncate(view.x * s), Truncate(view.y * s) };
}

// The engine's image drawer over a host graphics context: the pixels are handed over as they are (a
// 32-bit image declared premultiplied, as the backdrop premultiplies a see-through picture before it
// presents it), flipped by the target height when it is at least 1 (the drawing's origin is the view's
// bottom left, as the request's destination is), and scaled by 1 / s.
void DrawImageIntoHostContext(const ImageDrawRequest& request)
{
    auto* gc = static_cast<host::GraphicsContext*>(request.context);
    if (!gc || !request.pixels || request.columns < 1 || request.rows < 1)
        return;
    host::PixelFormat format;
    if (request.bitsPerPixel == 32)
        format = host::PixelFormat::Premultiplied32;
    else if (request.bitsPerPixel == 8)
        format = host::PixelFormat::Gray8;
    else
        return;
    float inverse = 1.0f / ScreenScale();
    gc->Save();
    float height = static_cast<float>(request.target.bottom - request.target.top);
    if (height >= 1) {
        gc->Translate(0, height);
        gc->Scale(1, -1);
    }
    Rect destination { static_cast<float>(request.destination.x) * inverse,
        static_cast<float>(request.destination.y) * inverse, static_cast<float>(request.columns) * inverse,
        static_cast<float>(request.rows) * inverse };
    // Like the drawing layer it stands in for, the first row lands at the top of the destination in
    // y-up terms.
    gc->DrawImage({ request.pixels, request.columns, request.rows, request.rowBytes, format }, destination,
        host::ImageFilter::Nearest, host::ImageRows::BottomUp);
    gc->Restore();
}

} // namespace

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
    if (m_viewController && m_viewController->getCMacWindow() == this)
        m_viewController->setCMacWindow(nullptr);
    ReleaseOwnedController();
    m_viewController = nullptr;
}

void CMacWindow::SetViewController(VantorMainViewBase* controller)
{
    if (controller == m_viewController)
        return;
    ReleaseOwnedController();
    m_viewController = controller;
    m_ownsViewController = false;
}

void CMacWindow::LinkViewController()
{
    if (m_viewController)
        m_viewController->setCMacWindow(this);
}

void CMacWindow::ForgetViewController(const VantorMainViewBase* controller)
{
    if (controller && controller == m_viewController) {
        m_viewController = nullptr;
        m_ownsViewController = false;
    }
}

void CMacWindow::ReleaseOwnedController()
{
    if (!m_ownsViewController || !m_viewController)
        return;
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
    return 0;
}

int32_t CMacWindow::SetScreenSize(float fx, float fy, int32_t flag)
{
    vCRect screen = ScreenPixels();
    return SetViewSize(
        Truncate(static_cast<float>(screen.Width()) * fx), Truncate(static_cast<float>(screen.Height()) * fy), flag);
}

int32_t CMacWindow::Show(int32_t show)
{
    if (m_viewController)
        ShowView(show != 0);
    return 0;
}

int32_t CMacWindow::IsShown()
{
    if (!m_viewController)
        return 0;
    float alpha = 0;
    GetViewAlpha(&alpha);
    return alpha > 0 ? 1 : 0;
}

int32_t CMacWindow::Close()
{
    // The destructor unlinks the controller and releases the one this window owns.
    RemoveView();
    PXDelete(this);
    return 0;
}

int32_t CMacWindow::SetPosition(int32_t x, int32_t y, int32_t)
{
    PlaceView(
        { static_cast<float>(x), static_cast<float>(y), static_cast<float>(m_width), static_cast<float>(m_height) });
    return 0;
}

int32_t CMacWindow::SetScreenPosition(float fx, float fy, int32_t flag)
{
    vCRect screen = ScreenPixels();
    return SetPosition(RoundHalfAway(static_cast<float>(screen.Width()) * fx),
        RoundHalfAway(static_cast<float>(screen.Height()) * fy), flag);
}

vCPoint CMacWindow::GetPosition()
{
    if (!View())
        return { 0, 0 };
    Rect frame;
    GetViewFrame(&frame);
    return { Truncate(frame.x), Truncate(frame.y) };
}

vCRect CMacWindow::GetFrame()
{
    if (!View())
        return { 0, 0, m_width, m_height };
    Rect frame;
    GetViewFrame(&frame);
    return { Truncate(frame.x), Truncate(frame.y), Truncate(frame.x + frame.width), Truncate(frame.y + frame.height) };
}

int32_t CMacWindow::CentreOnScreen(int32_t flag)
{
    vCRect screen = ScreenPixels();
    return SetPosition(screen.Width() / 2 - m_width / 2, screen.Height() / 2 - m_height / 2, flag);
}

int32_t CMacWindow::SetFrame(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flag)
{
    SetViewSize(width, height, 1);
    SetPosition(x, y, flag);
    return kResultBadFormat;
}

int32_t CMacWindow::FitViewToSize(int32_t width, int32_t height, int32_t)
{
    if (width < 1 || height < 1)
        return kResultBadArgument;
    vCRect screen = ScreenPixels();
    int32_t w = std::min(width, screen.Width()), h = std::min(height, screen.Height());
    Rect frame { 0, 0, static_cast<float>(w), static_cast<float>(h) };
    GetViewFrame(&frame);
    PlaceView({ frame.x, frame.y, static_cast<float>(w), static_cast<float>(h) });
    SetRootSize(w, h);
    return 0;
}

int32_t CMacWindow::SetDisplayState(int32_t state, const vCRPoint& point, int32_t flag)
{
    int32_t newState = m_displayState;
    vCRect frame = GetFrameForState(state, point, flag, &newState);
    SetState(newState, 1);
    SetRootSize(frame.right - frame.left, frame.bottom - frame.top);
    PlaceViewUnscaled({ static_cast<float>(frame.left), static_cast<float>(frame.top), static_cast<float>(m_width),
        static_cast<float>(m_height) });
    return 0;
}

vCRect CMacWindow::GetFrameForState(int32_t, const vCRPoint&, int32_t, int32_t*)
{
    return { 0, 0, 0, 0 };
}

int32_t CMacWindow::BringToFront()
{
    BringViewToFront();
    return 0;
}

int32_t CMacWindow::SetAlpha(float alpha)
{
    SetViewAlpha(alpha);
    return 0;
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
    frame.x = 0;
    frame.y = 0;
    ConvertPointFromScreen(&p);
    return frame.Contains(p) ? 1 : 0;
}

int32_t CMacWindow::SendToBack()
{
    SendViewToBack();
    return 0;
}

int32_t CMacWindow::Delete()
{
    PXDelete(this);
    return 0;
}

// --- Platform-view operations. ---

int32_t CMacWindow::PlaceView(const Rect& pixels)
{
    host::View* view = View();
    if (IsMainWindow() || !view)
        return 0;
    float s = ScreenScale();
    view->SetBounds({ 0, 0, pixels.width / s, pixels.height / s });
    view->SetCenter({ (pixels.x + pixels.width / 2) / s, (pixels.y + pixels.height / 2) / s });
    return 0;
}

void CMacWindow::PlaceViewUnscaled(const Rect& rect)
{
    host::View* view = View();
    if (IsMainWindow() || !view)
        return;
    view->SetBounds({ 0, 0, rect.width, rect.height });
    view->SetCenter({ rect.x + rect.width / 2, rect.y + rect.height / 2 });
}

int32_t CMacWindow::GetViewFrame(Rect* out)
{
    host::View* view = View();
    if (!view || !out)
        return 0;
    float s = ScreenScale();
    Rect bounds = view->Bounds();
    *out = { bounds.x * s, bounds.y * s, bounds.width * s, bounds.height * s };
    if (!IsMainWindow()) {
        Point centre = view->Center();
        out->x += centre.x * s - out->width / 2;
        out->y += centre.y * s - out->height / 2;
    }
    return 0;
}

void CMacWindow::InvalidateViewRect(const Rect& pixels)
{
    host::View* view = View();
    if (!view)
        return;
    float s = ScreenScale();
    view->SetNeedsDisplayInRect({ pixels.x / s, pixels.y / s, pixels.width / s, pixels.height / s });
}

// The view's own conversion works in points; the window's callers (the root backdrop, the pointer
// position) give key-window pixels, so the point goes through points and back.
void CMacWindow::ConvertPointThroughView(Point* point, ScreenDirection direction)
{
    host::View* view = View();
    if (!m_viewController || !point)
        return;
    if (!view) {
        *point = {};
        return;
    }
    float s = ScreenScale();
    Point points { point->x / s, point->y / s };
    Point converted = direction == ScreenDirection::ToScreen ? view->ConvertPointTo(points, nullptr)
                                                             : view->ConvertPointFrom(points, nullptr);
    *point = { converted.x * s, converted.y * s };
}

void CMacWindow::ConvertPointToScreen(Point* point)
{
    ConvertPointThroughView(point, ScreenDirection::ToScreen);
}

void CMacWindow::ConvertPointFromScreen(Point* point)
{
    ConvertPointThroughView(point, ScreenDirection::FromScreen);
}

void CMacWindow::ShowView(int32_t show)
{
    SetViewAlpha(show ? 1.0f : 0.0f);
}

void CMacWindow::SetViewAlpha(float alpha)
{
    host::View* view = View();
    if (IsMainWindow() || !view)
        return;
    view->SetAlpha(alpha);
    if (view->Alpha() <= 0 && !view->IsHidden())
        view->SetHidden(true);
    else if (view->Alpha() > 0 && view->IsHidden())
        view->SetHidden(false);
}

void CMacWindow::GetViewAlpha(float* out)
{
    host::View* view = View();
    if (IsMainWindow() || !view || !out)
        return;
    *out = view->Alpha();
}

void CMacWindow::BringViewToFront()
{
    host::View* view = View();
    if (IsMainWindow() || !view || !view->Superview())
        return;
    view->Superview()->BringSubviewToFront(view);
}

void CMacWindow::SendViewToBack()
{
    host::View* view = View();
    if (IsMainWindow() || !view || !view->Superview())
        return;
    view->Superview()->SendSubviewToBack(view);
}

void CMacWindow::RemoveView()
{
    host::View* view = View();
    if (IsMainWindow() || !view)
        return;
    view->RemoveFromSuperview();
    // A view shown in a popover has no superview here, and is released all the same.
    ReleaseOwnedController();
}

int32_t CMacWindow::SetViewInteractionEnabled(int32_t enabled)
{
    host::View* view = View();
    if (!IsMainWindow() && view)
        view->SetUserInteractionEnabled(enabled != 0);
    return 0;
}

int32_t CMacWindow::SetViewPositionBias(int32_t horizontal, int32_t vertical)
{
    if (!IsMainWindow() && m_viewController)
        m_viewController->GetView()->SetPositionBias(horizontal, vertical);
    return 0;
}

bool CMacWindow::IsViewInPopover()
{
    host::View* view = View();
    if (!view || view->IsHidden())
        return false;
    auto* palette = dynamic_cast<PaletteViewController*>(m_viewController);
    return palette && palette->isInPopover();
}

PaletteViewController* CMacWindow::MakePaletteController(VantorMainViewBase** out, const Rect& frame)
{
    VantorMainViewBase* main = GetMainViewController();
    if (!main || !out)
        return nullptr;
    auto* controller = PXNew<PaletteViewController>(main->GetView()->GetRunLoop(), frame);
    if (!controller)
        return nullptr;
    if (out == &m_viewController) {
        ReleaseOwnedController();
        m_ownsViewController = true;
    }
    *out = controller;
    VantorView* view = controller->GetView();
    view->SetBackgroundColor({ 0, 0, 0, 0 });
    view->SetMultipleTouchEnabled(true);
    return controller;
}

int32_t CMacWindow::CreatePaletteView(VantorMainViewBase** out, const Rect& pixels, int32_t shadow)
{
    float s = ScreenScale();
    PaletteViewController* controller
        = MakePaletteController(out, Rect { pixels.x / s, pixels.y / s, pixels.width / s, pixels.height / s });
    if (!controller)
        return 0;
    // FIXME: host views draw no shadows; a palette asked for one (offset 3, 3, opacity 0.4, radius 4)
    // shows without it.
    (void)shadow;
    GetMainViewController()->GetView()->AddSubview(controller->GetView());
    return 0;
}

int32_t CMacWindow::CreatePopoverView(VantorMainViewBase** out, const Rect& rect)
{
    MakePaletteController(out, rect);
    return 0;
}

// --- Glue. ---

int32_t CMacWindow::SendPointer(CMacWindow* window, Point view, Point key, float pressure, PointerHandler handler)
{
    float s = ScreenScale();
    SetPointerFromKeyPoint(key, s);
    WritePenSample(view, s, pressure);
    if (window) {
        vCPoint p = PixelPoint(view, s);
        (window->*handler)(&p);
    }
    return 0;
}

int32_t CMacWindow::SendClick(CMacWindow* window, Point view, Point key, PointerHandler press, PointerHandler release)
{
    float s = ScreenScale();
    SetPointerFromKeyPoint(key, s);
    WritePenSample(view, s, CPenSample::kNoPressure);
    if (window) {
        vCPoint p = PixelPoint(view, s);
        (window->*press)(&p);
        // The press may have closed the window; the release then goes nowhere.
        if (IsListedWindow(window))
            (window->*release)(&p);
    }
    return 0;
}

int32_t CMacWindow::SendPointerDown(CMacWindow* window, Point view, Point key, float pressure)
{
    return SendPointer(window, view, key, pressure, &CWindowBase::OnLeftDown);
}

int32_t CMacWindow::SendPointerMove(CMacWindow* window, Point view, Point key, float pressure)
{
    return SendPointer(window, view, key, pressure, &CWindowBase::OnMouseMove);
}

int32_t CMacWindow::SendPointerUp(CMacWindow* window, Point view, Point key, float pressure)
{
    return SendPointer(window, view, key, pressure, &CWindowBase::OnLeftUp);
}

int32_t CMacWindow::SendMiddleClick(CMacWindow* window, Point view, Point key)
{
    return SendClick(window, view, key, &CWindowBase::OnMiddleDown, &CWindowBase::OnMiddleUp);
}

int32_t CMacWindow::SendRightClick(CMacWindow* window, Point view, Point key)
{
    return SendClick(window, view, key, &CWindowBase::OnRightDown, &CWindowBase::OnRightUp);
}

int32_t CMacWindow::SendGesture(
    CMacWindow* window, Point viewCentre, Point keyCentre, float scale, float rotation, Point delta, int32_t phase)
{
    float s = ScreenScale();
    SetPointerFromKeyPoint(keyCentre, s);
    WritePenSample(viewCentre, s, CPenSample::kNoPressure);
    if (window) {
        vCPoint point { RoundHalfAway(viewCentre.x * s), RoundHalfAway(viewCentre.y * s) };
        CGestureData data { scale, rotation, delta.x * s, delta.y * s };
        window->OnGesture(&point, &data, phase);
    }
    return 0;
}

bool CMacWindow::HitTestViewPoint(CMacWindow* window, Point view)
{
    if (!window || !window->GetRoot())
        return false;
    return window->GetRoot()->HitTest(PixelPoint(view, ScreenScale())) != 0;
}

void CMacWindow::DrawViewRect(CMacWindow* window, host::GraphicsContext* context, const Rect& dirty, const Rect& bounds)
{
    if (!window || !window->GetRoot() || !context)
        return;
    CImage* image = window->GetRoot()->GetOffscreenImage();
    if (!image)
        return;
    float s = ScreenScale();
    vCRect source { Truncate(dirty.x * s), Truncate(dirty.y * s), Truncate((dirty.x + dirty.width) * s),
        Truncate((dirty.y + dirty.height) * s) };
    // Measured from the view's bottom edge, as the drawing's origin is at the bottom left.
    vCPoint destination { Truncate(dirty.x * s), Truncate((bounds.height - dirty.y - dirty.height) * s) };
    ImageDrawTarget target { ClampToInt16(bounds.y), ClampToInt16(bounds.x), ClampToInt16(bounds.height),
        ClampToInt16(bounds.width) };
    image->DrawToContext(context, source, destination, target);
}

void CMacWindow::InstallImageDrawHook()
{
    if (!gImageDrawHook)
        gImageDrawHook = &DrawImageIntoHostContext;
}
