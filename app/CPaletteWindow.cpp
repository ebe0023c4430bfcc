#include <app/CPaletteWindow.h>

#include <app/CAppBase.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <widgets/CBackdrop.h>

int32_t CPaletteWindow::ForwardKey(int32_t key, KeyEdge edge)
{
    intptr_t handled = 0;
    int32_t result = 0;
    if (m_root) {
        result = edge == KeyEdge::Down ? m_root->DispatchKeyDown(&handled, key) : m_root->DispatchKeyUp(&handled, key);
        if (result)
            ReportErrorCode(result);
    }
    // A key the palette's widgets leave goes to the main window's.
    CMacWindow* main = GetMainWindow();
    if (handled != 0 || !main || main == this)
        return result;
    return edge == KeyEdge::Down ? main->OnKeyDown(key) : main->OnKeyUp(key);
}

int32_t CPaletteWindow::OnKeyDown(int32_t key)
{
    return ForwardKey(key, KeyEdge::Down);
}

int32_t CPaletteWindow::OnKeyUp(int32_t key)
{
    return ForwardKey(key, KeyEdge::Up);
}

int32_t CPaletteWindow::Create(const vCRect* rect, int32_t style, int32_t shadow)
{
    return Build(rect, style, shadow, false);
}

int32_t CPaletteWindow::CreatePlain(const vCRect* rect)
{
    return Build(rect, m_style, 0, true);
}

int32_t CPaletteWindow::Build(const vCRect* rect, int32_t style, int32_t shadow, bool popover)
{
    vCAppServices* app = GetGlobalApp();
    // No idle work runs while the window is built.
    if (app)
        app->StopRunning();
    vCRect r = rect ? *rect : vCRect {};
    m_flags = 0;
    m_style = style;
    SetViewController(nullptr);
    host::Rect frame { static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.Width()),
        static_cast<float>(r.Height()) };
    if (popover)
        CreatePopoverView(&m_viewController, frame);
    else
        CreatePaletteView(&m_viewController, frame, shadow);
    LinkViewController();

    auto* backdrop = PXNew<CBackdrop>();
    if (!backdrop) {
        PXDelete(this);
        if (app)
            app->StartRunning();
        return 0;
    }
    AttachRootWidget(backdrop, 1);
    // The fill colour keeps its own alpha: the pane's corners show what lies beneath.
    backdrop->SetTransparent(1);
    SetRootSize(r.Width(), r.Height());
    // As the application does for every window it makes: without this the root never renders its
    // offscreen image, so the view shows nothing, and the root's hit test (which reads that image's
    // alpha when the pane sets a threshold) lets every touch through to the window below.
    if (backdrop->LayoutContent() == kResultOK)
        backdrop->EnableDrawing();
    if (app)
        app->StartRunning();
    return 1;
}

int32_t CPaletteWindow::SetBounds(const vCRect* rect)
{
    if (!rect)
        return kResultOK;
    SetRootSize(rect->Width(), rect->Height());
    if (m_viewController)
        PlaceView({ static_cast<float>(rect->left), static_cast<float>(rect->top), static_cast<float>(m_width),
            static_cast<float>(m_height) });
    return kResultOK;
}
