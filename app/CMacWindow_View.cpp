/*
 * Places, shows, fades, stacks and removes the host view behind a window, and makes the
 * controllers for palette and popover views. Rectangles and points given in pixels are divided by
 * ScreenScale() on the way into the view and multiplied by it on the way out. The setters leave
 * the main window's view alone, while reading the frame, invalidating and converting points work
 * for it too. New controllers come from MakePaletteController, and the window owns the one kept in
 * m_viewController until RemoveView or a replacement releases it.
 */
#include <app/CMacWindow.h>

#include <app/CAppMac.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>

#include <algorithm>
#include <cmath>

using host::Point;
using host::Rect;

// The size goes into the bounds and the position into the centre. At scale 2, pixels {100, 40,
// 200, 80} give bounds of 100 x 40 and the centre (100, 40).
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

// No scale is applied, so the rectangle must already be in the view's points.
void CMacWindow::PlaceViewUnscaled(const Rect& rect)
{
    host::View* view = View();
    if (IsMainWindow() || !view)
        return;
    view->SetBounds({ 0, 0, rect.width, rect.height });
    view->SetCenter({ rect.x + rect.width / 2, rect.y + rect.height / 2 });
}

// Returns 0 in every case and leaves out untouched when there is no view, so the caller should set
// it beforehand.
int32_t CMacWindow::GetViewFrame(Rect* out)
{
    host::View* view = View();
    if (!view || !out)
        return 0;
    float s = ScreenScale();
    Rect bounds = view->Bounds();
    *out = { bounds.x * s, bounds.y * s, bounds.width * s, bounds.height * s };
    // Undoes PlaceView's centring: at scale 2 the centre (100, 40) less half of 200 x 80 gives the
    // origin (100, 40) again. The main window reports its bounds alone.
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
    // A controller without a view turns the point into the origin, whereas without a controller
    // the point stays as it was.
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
    // The alpha is read back, so the hidden state follows the value the view holds and not the
    // argument. SetHidden is called only when that state has to change.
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
    return kResultOK;
}

int32_t CMacWindow::SetViewPositionBias(int32_t horizontal, int32_t vertical)
{
    if (!IsMainWindow() && m_viewController)
        m_viewController->GetView()->SetPositionBias(horizontal, vertical);
    return kResultOK;
}

// A hidden view counts as not in a popover, whatever its controller says.
bool CMacWindow::IsViewInPopover()
{
    host::View* view = View();
    if (!view || view->IsHidden())
        return false;
    auto* palette = dynamic_cast<PaletteViewController*>(m_viewController);
    return palette && palette->isInPopover();
}

// The frame is in points. Without a main view controller, whose run loop the new controller needs,
// or when allocation fails, the answer is null and *out keeps its value.
PaletteViewController* CMacWindow::MakePaletteController(VantorMainViewBase** out, const Rect& frame)
{
    VantorMainViewBase* main = GetMainViewController();
    if (!main || !out)
        return nullptr;
    auto* controller = PXNew<PaletteViewController>(main->GetView()->GetRunLoop(), frame);
    if (!controller)
        return nullptr;
    // Only the window's own slot makes the window the owner. The old controller is released after
    // the new one exists, so a failed allocation leaves it in place, and before *out is
    // overwritten, while the slot still names it.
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
    // A controller was made, so the main view controller is known to exist here.
    GetMainViewController()->GetView()->AddSubview(controller->GetView());
    return 0;
}

// The view is given no superview here. The result is 0 even when no controller was made, so
// success shows only in *out.
int32_t CMacWindow::CreatePopoverView(VantorMainViewBase** out, const Rect& rect)
{
    MakePaletteController(out, rect);
    return 0;
}
