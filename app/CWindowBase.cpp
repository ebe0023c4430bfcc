#include <app/CWindowBase.h>

#include <app/CAppBase.h>
#include <app/CMacWindow.h>
#include <foundation/CTimer.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <widgets/CBackdrop.h>

namespace {

CMacWindow*& MainWindowSlot()
{
    static CMacWindow* mainWindow = nullptr;
    return mainWindow;
}

// The widget toolkit's question during shut-down: is there still a main window?
int32_t HasMainWindow()
{
    return GetMainWindow() ? 1 : 0;
}

int32_t Reported(int32_t result)
{
    if (result)
        ReportErrorCode(result);
    return result;
}

} // namespace

CWindowBase::CWindowBase()
{
    if (!gWidgetMainWindowHook)
        gWidgetMainWindowHook = &HasMainWindow;
    // A window that cannot be listed still works; it only misses its heartbeat.
    (void)CAppBase::RegisterWindow(this, 1);
}

CWindowBase::~CWindowBase()
{
    // Taking a window off the list cannot fail.
    (void)CAppBase::RegisterWindow(this, 0);
    Teardown();
}

void CWindowBase::ReleaseRoot(CBackdrop* root)
{
    if (!root)
        return;
    if (root->GetHost() && root->GetHost() == GetRootHost())
        root->SetHost(nullptr);
    if (CBackdrop::GetMainBackdrop() == root)
        CBackdrop::SetMainBackdrop(nullptr);
}

void CWindowBase::AttachRootWidget(CBackdrop* backdrop, int32_t keepSize)
{
    CBackdrop* old = m_root;
    if (old == backdrop) {
        // Attaching the root again only renews its links.
    } else if (old && keepSize) {
        int32_t width = old->GetWidth();
        int32_t height = old->GetHeight();
        ReleaseRoot(old);
        m_root = nullptr;
        PXDelete(old);
        m_root = backdrop;
        // Attaching cannot fail: a root that cannot take the old size keeps its own, and the failure goes
        // to the error hook.
        if (backdrop) {
            if (int32_t r = backdrop->SetSize(width, height, 1))
                ReportErrorCode(r);
        }
    } else {
        // The old root is let go, not deleted: it must no longer present through this window.
        ReleaseRoot(old);
        m_root = backdrop;
    }
    if (backdrop) {
        backdrop->SetHost(GetRootHost());
        if (static_cast<CWindowBase*>(GetMainWindow()) == this)
            CBackdrop::SetMainBackdrop(backdrop);
    }
}

int32_t CWindowBase::WindowHook10(const vCString&)
{
    return kResultOK;
}

vCString CWindowBase::GetTitle()
{
    return vCString();
}

int32_t CWindowBase::SetPositionPt(const vCPoint& point)
{
    return SetPosition(point.x, point.y, 1);
}

int32_t CWindowBase::SetScreenPositionPt(const vCRPoint& point)
{
    return SetScreenPosition(point.x, point.y, 1);
}

int32_t CWindowBase::Centre()
{
    return CentreOnScreen(1);
}

int32_t CWindowBase::FitViewToSize(int32_t width, int32_t height, int32_t flag)
{
    return SetViewSize(width, height, flag);
}

int32_t CWindowBase::FitViewToScreenSize(float fx, float fy, int32_t flag)
{
    return SetScreenSize(fx, fy, flag);
}

void CWindowBase::SetState(int32_t state, int32_t flag)
{
    if (state == m_displayState)
        return;
    m_displayState = state;
    WindowHook26(state, flag);
    // Re-applying the state only places the view again, which answers 0 on this platform.
    if (m_zoomFlag)
        (void)SetDisplayState(1, { -1.0f, -1.0f }, 0);
}

int32_t CWindowBase::Idle()
{
    if (!m_root)
        return kResultOK;
    return m_root->DispatchHeartbeat();
}

int32_t CWindowBase::TrackPointer()
{
    if (!m_root)
        return kResultOK;
    // The main window's view is laid out by the main interface and is on screen whenever the application
    // runs, but IsShown answers false for it (its alpha is not read). Taking that answer here would clear
    // the record of the widget under the pointer on every press, and the main backdrop's press guard
    // could never match: the main window counts as shown.
    bool shown = IsShown() || static_cast<CWindowBase*>(GetMainWindow()) == this;
    if (shown && IsPointerInside()) {
        m_root->TrackPointer();
    } else {
        // Setting the tracking flag to its own value clears both records of the widget under the pointer.
        m_root->SetPointerTracking(m_root->IsPointerTracking());
    }
    return kResultOK;
}

int32_t CWindowBase::OnKeyDown(int32_t key)
{
    if (!m_root)
        return kResultOK;
    intptr_t handled = 0;
    return Reported(m_root->DispatchKeyDown(&handled, key));
}

int32_t CWindowBase::OnKeyUp(int32_t key)
{
    if (!m_root)
        return kResultOK;
    intptr_t handled = 0;
    return Reported(m_root->DispatchKeyUp(&handled, key));
}

int32_t CWindowBase::OnTimer(intptr_t timer)
{
    if (!m_root)
        return kResultOK;
    intptr_t handled = 0;
    return Reported(m_root->DispatchTimer(&handled, timer));
}

bool CWindowBase::IsPressGuarded()
{
    if (!m_root)
        return false;
    CWidget* under = m_root->GetWidgetUnderPointer();
    vCArray<CWidget*>& guards = m_root->GetPressGuards();
    if (!under || guards.GetCount() == 0)
        return false;
    vCAppServices* app = GetGlobalApp();
    if (!app || app->GetStartTimer().GetElapsedMs() > kPressGuardMs)
        return false;
    for (int32_t i = guards.GetCount() - 1; i >= 0; --i) {
        if (guards[i] == under)
            return true;
    }
    return false;
}

int32_t CWindowBase::OnLeftDown(vCPoint* point)
{
    if (!m_root || !point)
        return kResultOK;
    TrackPointer();
    if (IsPressGuarded())
        return kResultOK;
    intptr_t handled = 0;
    return Reported(m_root->DispatchLeftDown(&handled, *point));
}

int32_t CWindowBase::DispatchPointer(vCPoint* point, PointerDispatcher dispatch, PointerStep steps)
{
    if (!m_root || !point)
        return kResultOK;
    if (steps == PointerStep::Track || steps == PointerStep::TrackThenYield)
        TrackPointer();
    intptr_t handled = 0;
    int32_t r = Reported((m_root->*dispatch)(&handled, *point));
    if (steps == PointerStep::TrackThenYield || steps == PointerStep::Yield)
        CAppBase::YieldToSystem();
    return r;
}

int32_t CWindowBase::OnLeftUp(vCPoint* point)
{
    return DispatchPointer(point, &CBackdrop::DispatchLeftUp, PointerStep::None);
}

int32_t CWindowBase::OnMiddleDown(vCPoint* point)
{
    return DispatchPointer(point, &CBackdrop::DispatchMiddleDown, PointerStep::TrackThenYield);
}

int32_t CWindowBase::OnMiddleUp(vCPoint* point)
{
    return DispatchPointer(point, &CBackdrop::DispatchMiddleUp, PointerStep::Yield);
}

int32_t CWindowBase::OnWheel(vCPoint* point, vCPoint delta, int32_t* handledOut)
{
    if (!m_root || !point)
        return kResultOK;
    intptr_t handled = 0;
    vCPoint copy = *point;
    if (int32_t r = Reported(m_root->DispatchWheel(&handled, delta, copy)))
        return r;
    if (handled) {
        if (handledOut)
            *handledOut = 1;
        return 1;
    }
    return kResultOK;
}

int32_t CWindowBase::OnMouseMove(vCPoint* point)
{
    return DispatchPointer(point, &CBackdrop::DispatchMouseMove, PointerStep::Track);
}

int32_t CWindowBase::OnRightDown(vCPoint* point)
{
    return DispatchPointer(point, &CBackdrop::DispatchRightDown, PointerStep::TrackThenYield);
}

int32_t CWindowBase::OnRightUp(vCPoint* point)
{
    return DispatchPointer(point, &CBackdrop::DispatchRightUp, PointerStep::Yield);
}

void CWindowBase::SetSize(int32_t width, int32_t height)
{
    if (!m_root || width < 8)
        return;
    if (m_root->GetWidth() == width && m_root->GetHeight() == height)
        return;
    if (int32_t r = m_root->SetSize(width, height, 1)) {
        LogError(r, vCString(u"Window SetSize failed. Offscreen buffer error."));
        // Quitting closes (deletes) every window, this one included, while the caller of this resize may
        // still use it: the application quits at its next idle tick instead of now.
        if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
            app->RequestQuit();
    }
}

void CWindowBase::SetRootSize(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    SetSize(width, height);
}

void CWindowBase::OnGesture(vCPoint* point, const CGestureData* data, int32_t phase)
{
    if (!m_root || !point)
        return;
    if (phase < kThreeFingerPhase) {
        intptr_t handled = 0;
        Reported(m_root->DispatchGesture(&handled, *point, data, phase));
    } else {
        Reported(m_root->OnThreeFingerGesture(*point, data, phase - kThreeFingerPhase));
    }
}

void CWindowBase::WindowHook48(int32_t) { }

int32_t CWindowBase::WindowHook49()
{
    return kResultOK;
}

void CWindowBase::Teardown()
{
    m_flags = 0;
    if (CBackdrop* root = m_root) {
        if (GetUITarget() == root)
            SetUITarget(nullptr);
        ReleaseRoot(root);
        m_root = nullptr;
        PXDelete(root);
    }
    // Cleared with or without an application object: a pointer left behind would name a deleted window.
    if (static_cast<CWindowBase*>(MainWindowSlot()) == this)
        MainWindowSlot() = nullptr;
}

int32_t CWindowBase::HandleRootMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    if (!m_root)
        return kResultOK;
    return m_root->HandleMessage(id, sender, data, extra);
}

vCArray<CWindowBase*>& GetWindowList()
{
    static vCArray<CWindowBase*> windows;
    return windows;
}

CMacWindow* GetMainWindow()
{
    return GetGlobalApp() ? MainWindowSlot() : nullptr;
}

void SetMainWindow(CMacWindow* window)
{
    MainWindowSlot() = window;
    CBackdrop::SetMainBackdrop(window ? window->GetRoot() : nullptr);
}
