#include <app/CMacWindow.h>

#include <app/CAppMac.h>
#include <app/CPenInput.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <host/HostGraphics.h>
#include <imaging/CImage.h>

using host::Point;
using host::Rect;

namespace {

void SetPointerFromKeyPoint(const Point& key, float s)
{
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->SetPointerPosition({ TruncateToInt32(key.x * s), TruncateToInt32(key.y * s) });
}

// The event's sample goes to the application's pen record and, with the event, to the root backdrop of
// the window it is handed to, where the canvas's strokes read its position and pressure. Both only while
// there is an application (without one there is no pen, and the widgets' point stands).
void WritePenSample(CMacWindow* window, const Point& view, float s, float pressure)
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
    if (window && window->GetRoot())
        window->GetRoot()->SetPointerSample(sample);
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
    return { TruncateToInt32(view.x * s), TruncateToInt32(view.y * s) };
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
    float inverse = 1.0f / CMacWindow::ScreenScale();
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

int32_t CMacWindow::SendPointer(CMacWindow* window, Point view, Point key, float pressure, PointerHandler handler)
{
    float s = ScreenScale();
    SetPointerFromKeyPoint(key, s);
    WritePenSample(window, view, s, pressure);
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
    WritePenSample(window, view, s, CPenSample::kNoPressure);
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
    WritePenSample(window, viewCentre, s, CPenSample::kNoPressure);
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
    DrawImageViewRect(window->GetRoot()->GetOffscreenImage(), context, dirty, bounds);
}

void CMacWindow::DrawImageViewRect(CImage* image, host::GraphicsContext* context, const Rect& dirty, const Rect& bounds)
{
    if (!image || !context)
        return;
    float s = ScreenScale();
    vCRect source { TruncateToInt32(dirty.x * s), TruncateToInt32(dirty.y * s),
        TruncateToInt32((dirty.x + dirty.width) * s), TruncateToInt32((dirty.y + dirty.height) * s) };
    // Measured from the view's bottom edge, as the drawing's origin is at the bottom left.
    vCPoint destination { TruncateToInt32(dirty.x * s), TruncateToInt32((bounds.height - dirty.y - dirty.height) * s) };
    ImageDrawTarget target { ClampToInt16(TruncateToInt32(bounds.y)), ClampToInt16(TruncateToInt32(bounds.x)),
        ClampToInt16(TruncateToInt32(bounds.height)), ClampToInt16(TruncateToInt32(bounds.width)) };
    // Always 0: an empty or unlockable area simply draws nothing.
    (void)image->DrawToContext(context, source, destination, target);
}

void CMacWindow::InstallImageDrawHook()
{
    if (!gImageDrawHook)
        gImageDrawHook = &DrawImageIntoHostContext;
}
