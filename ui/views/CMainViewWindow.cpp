#include <ui/views/CMainViewWindow.h>

#include <ui/views/CViewWindow.h>

#include <app/CMacWindow.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <host/HostDisplay.h>
#include <widgets/CBackdrop.h>

CMainViewWindow::CMainViewWindow(host::Display& display, std::string helperPath)
    : m_display(display)
    , m_helperPath(std::move(helperPath))
    , m_runtime(display.Loop())
{
}

CMainViewWindow::~CMainViewWindow()
{
    if (!m_window)
        return;
    m_display.SetDropHandler(nullptr);
    m_services.reset();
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
    window->Hooks().SetHeartbeatHook(&Heartbeat, this);
    m_window = window;
    m_window->SetNeedsDisplay();
    m_services = std::make_unique<CPlatformServices>(m_window, m_helperPath);
    // A refused file is told by the services themselves (stderr and an alert); nothing more to do here.
    m_display.SetDropHandler([this](const std::string& path) { (void)m_services->AcceptDroppedFile(path); });
    return kResultOK;
}

int32_t CMainViewWindow::Heartbeat(void*, CWidget* widget)
{
    // What the views changed since the last beat reaches the screen; a failed redraw is reported by the
    // backdrop's update and repainted by the next one.
    (void)widget->Update();
    return kResultOK;
}
