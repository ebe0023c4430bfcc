#include <app/CWindowBase.h>

#include <app/CAppBase.h>
#include <foundation/vCAppServices.h>

namespace {

CWindowBase*& MainWindowSlot()
{
    static CWindowBase* mainWindow = nullptr;
    return mainWindow;
}

} // namespace

CWindowBase::CWindowBase()
{
    // A window that cannot be listed still works; it only misses its heartbeat.
    CAppBase::RegisterWindow(this, 1);
}

CWindowBase::~CWindowBase()
{
    CAppBase::RegisterWindow(this, 0);
    if (MainWindowSlot() == this)
        MainWindowSlot() = nullptr;
}

int32_t CWindowBase::Idle()
{
    return 0;
}

int32_t CWindowBase::HandleRootMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord)
{
    return 0;
}

vCArray<CWindowBase*>& GetWindowList()
{
    static vCArray<CWindowBase*> windows;
    return windows;
}

CWindowBase* GetMainWindow()
{
    return GetGlobalApp() ? MainWindowSlot() : nullptr;
}

void SetMainWindow(CWindowBase* window)
{
    MainWindowSlot() = window;
}
