/*
 * Ties a view controller to its view and window, and keeps the process-wide slot for the main
 * controller.
 */
#include <app/VantorMainViewBase.h>

#include <app/CMacWindow.h>

namespace {

VantorMainViewBase*& MainViewControllerSlot()
{
    static VantorMainViewBase* controller = nullptr;
    return controller;
}

} // namespace

VantorMainViewBase::VantorMainViewBase(host::RunLoop* loop, const host::Rect& frame)
    : m_view(loop, frame)
{
    m_view.SetViewController(this);
}

VantorMainViewBase::~VantorMainViewBase()
{
    // The window, the slot and the view each drop their pointer to this controller here, before
    // m_view is destroyed as a member.
    if (m_pCMacWin)
        m_pCMacWin->ForgetViewController(this);
    if (MainViewControllerSlot() == this)
        MainViewControllerSlot() = nullptr;
    m_view.SetViewController(nullptr);
}

void SetMainViewController(VantorMainViewBase* controller)
{
    MainViewControllerSlot() = controller;
}

VantorMainViewBase* GetMainViewController()
{
    return MainViewControllerSlot();
}
