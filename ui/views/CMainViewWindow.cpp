#include <ui/views/CMainViewWindow.h>

#include <ui/views/CViewWindow.h>

#include <app/CMacWindow.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <widgets/CBackdrop.h>

CMainViewWindow::CMainViewWindow(host::RunLoop& loop)
    : m_runtime(loop)
{
}

CMainViewWindow::~CMainViewWindow()
{
    if (m_window)
        PXDelete(m_window->TakeFromSuperview());
}

int32_t CMainViewWindow::Attach()
{
    if (m_window)
        return kResultOK;
    CMacWindow* main = GetMainWindow();
    CBackdrop* backdrop = main ? main->GetRoot() : nullptr;
    if (!backdrop)
        return kResultUnavailable;
    auto* window = PXNew<CViewWindow>(m_runtime);
    if (!window)
        return kResultOutOfMemory;
    window->SetFrame(MakeRect(0, 0, backdrop->GetWidth(), backdrop->GetHeight()));
    if (int32_t result = backdrop->AddChild(window, 0)) {
        PXDelete(window);
        return result;
    }
    window->SetHeartbeatHook(&Heartbeat, this);
    m_window = window;
    m_window->SetNeedsDisplay();
    return kResultOK;
}

int32_t CMainViewWindow::Heartbeat(void*, CWidget* widget)
{
    // What the views changed since the last beat reaches the screen; a failed redraw is reported by the
    // backdrop's update and repainted by the next one.
    (void)widget->Update();
    return kResultOK;
}
