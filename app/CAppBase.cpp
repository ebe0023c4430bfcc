#include <app/CAppBase.h>

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/SinCosTable.h>
#include <foundation/vCFileTypeInfo.h>
#include <host/HostFolders.h>

#include <algorithm>
#include <thread>
#include <utility>

CAppBase::CAppBase()
{
    // The application object is built on the thread that runs start-up and the interface; progress
    // reports and other interface services compare against it.
    MarkMainThread();
    SetGlobalApp(this);
    BuildSinCosTable();
    // FIXME: start the font system here.
    vCString bundle;
    bundle.SetFromUTF8(host::BundleFolder());
    MakeBaseFolder(bundle, m_baseFolder);
    // Workers are created on demand, so the pool costs nothing until work is split into jobs. Without
    // memory for it, jobs find no pool and counters report 22.
    m_pThreadPool = PXNew<CThreadPool>(kMaxWorkers);
    CThreadPool::SetAppPool(m_pThreadPool);
    m_resourceFolderName = u"Resources";
    m_resourceFileName = u"system.vrf";
    m_stringFileName = u"system.vsf";
}

CAppBase::~CAppBase()
{
    // Later sends must find no interface to reach once the application is going.
    SetUITarget(nullptr);
    // FIXME: stop all sound voices here.
    for (CResourcePool& pool : m_pools)
        pool.DeleteAll();
    if (CThreadPool::AppPool() == m_pThreadPool)
        CThreadPool::SetAppPool(nullptr);
    PXDelete(m_pThreadPool);
    m_pThreadPool = nullptr;
    // FIXME: end the font system; clear the string table and both resource indexes; close and free the
    // pen input.
    ClearRegisteredFileTypes();
    m_messageHub.RemoveAll();
    if (GetGlobalApp() == this)
        SetGlobalApp(nullptr);
}

int32_t CAppBase::MakeBaseFolder(const vCString& bundlePath, vCString& out)
{
    vCString folder(bundlePath);
    if (folder.AppendUnits(u"/AppResources", 13))
        return kResultOutOfMemory;
    if (folder[folder.Length() - 1] != u'/' && folder.AppendUnits(u"/", 1))
        return kResultOutOfMemory;
    out = std::move(folder);
    return kResultOK;
}

void CAppBase::OnPreQuit() { }

int32_t CAppBase::IsQuitRequested()
{
    return m_quitRequested;
}

void CAppBase::Quit()
{
    m_quitRequested = 1;
}

uint32_t CAppBase::GetAppCode()
{
    return m_appCode;
}

void CAppBase::SetAppCode(uint32_t code)
{
    m_appCode = code;
}

int32_t CAppBase::IsKeyDown(int32_t)
{
    return 0;
}

int32_t CAppBase::IsShiftDown()
{
    return IsKeyDown(kKeyShift);
}

int32_t CAppBase::IsCommandDown()
{
    return IsKeyDown(kKeyCommand);
}

int32_t CAppBase::IsAltDown()
{
    return IsKeyDown(kKeyAlt);
}

int32_t CAppBase::IsControlDown()
{
    return IsKeyDown(kKeyControl);
}

void CAppBase::GetPointerPosition(vCPoint& out)
{
    out = m_pointerPosition;
}

int32_t CAppBase::SetPointerPosition(const vCPoint& point)
{
    m_pointerPosition = point;
    return 0;
}

int32_t CAppBase::PushCursorState()
{
    if (m_cursorStatePushed)
        return m_savedCursorVisible;
    m_savedCursorVisible = IsCursorVisible();
    m_savedWidgetCursorVisible = IsWidgetCursorVisible();
    m_cursorStatePushed = 1;
    if (!m_savedCursorVisible) {
        ShowCursor();
        return 0;
    }
    return m_savedCursorVisible;
}

void CAppBase::PopCursorState()
{
    if (!m_cursorStatePushed)
        return;
    m_cursorStatePushed = 0;
    if (m_savedCursorVisible)
        ShowCursor();
    else if (m_savedWidgetCursorVisible)
        ShowWidgetCursor();
    else
        HideCursor();
}

void CAppBase::HideAllCursors()
{
    HideCursor();
    HideWidgetCursor();
}

void CAppBase::HideCursor()
{
    SetSystemCursorVisible(0);
}

void CAppBase::ShowCursor()
{
    // FIXME: when there is a main window whose root backdrop shows its cursor widget, hide that widget
    // cursor first.
    SetSystemCursorVisible(1);
}

int32_t CAppBase::IsCursorVisible()
{
    return m_systemCursorHidden == 0;
}

void CAppBase::HideWidgetCursor()
{
    // FIXME: forward to the main window's root backdrop.
}

void CAppBase::ShowWidgetCursor()
{
    if (IsCursorVisible())
        HideCursor();
    // FIXME: forward to the main window's root backdrop.
}

int32_t CAppBase::IsWidgetCursorVisible()
{
    // FIXME: the root backdrop's widget-cursor state (and not IsCursorVisible) once windows exist; with
    // no main window it is false.
    return 0;
}

int32_t CAppBase::GetPointerShape()
{
    return 0;
}

void CAppBase::SetPointerShape(int32_t) { }

void CAppBase::DisableCursorTracking()
{
    m_cursorTracking = 0;
}

void CAppBase::EnableCursorTracking()
{
    m_cursorTracking = 1;
}

void CAppBase::SetSystemCursorVisible(int32_t) { }

int32_t CAppBase::IsRunning()
{
    return m_running;
}

void CAppBase::StartRunning()
{
    m_running = 1;
}

void CAppBase::StopRunning()
{
    m_running = 0;
}

int32_t CAppBase::BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    if (int32_t result = OnCommand(id, sender, data, extra))
        return result;
    if (int32_t result = PostToListeners(id, sender, data, extra))
        return result;
    // FIXME: when there is a main window with a root backdrop, return its HandleMessage (id, sender,
    // data, extra), which dispatches down the widget tree.
    return 0;
}

int32_t CAppBase::AddMessageListener(vCCmdTarget* target)
{
    return m_messageHub.AddListener(target);
}

void CAppBase::RemoveMessageListener(vCCmdTarget* target)
{
    m_messageHub.RemoveListener(target);
}

int32_t CAppBase::PostToListeners(uint32_t id, PXMsgWord a, PXMsgWord b, PXMsgWord c)
{
    return m_messageHub.OnCommand(id, a, b, c);
}

int32_t CAppBase::StartServices()
{
    int32_t workers = std::max(1, GetProcessorCount());
    g_nWorkerCount = workers;
    g_fThreading = 1;
    // FIXME: create and open the pen input (5 when it cannot be made).
    return kResultOK;
}

int32_t CAppBase::StopServices()
{
    return kResultOK;
}

int32_t CAppBase::GetProcessorCount()
{
    return static_cast<int32_t>(std::thread::hardware_concurrency());
}

CResourcePool* CAppBase::GetResourcePool(int32_t pool)
{
    if (pool < 0 || pool >= kResourcePoolCount)
        return nullptr;
    return &m_pools[pool];
}

float CAppBase::GetScreenScale() const
{
    // FIXME: the platform layer reads the main screen's scale.
    return 1.0f;
}

vCRRect CAppBase::GetMainScreenBounds() const
{
    // FIXME: the platform layer reads the main screen's bounds; without a screen they are all 0.
    return vCRRect {};
}
