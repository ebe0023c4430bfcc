#include <app/CAppBase.h>

#include <app/BlueToothStylusInput.h>
#include <app/CAppWindow.h>
#include <app/CPenInput.h>
#include <app/CWindowBase.h>
#include <app/VantorMainViewBase.h>
#include <foundation/CThreadPool.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/SinCosTable.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemory.h>
#include <host/HostDisplay.h>
#include <host/HostFolders.h>
#include <host/HostScreen.h>
#include <widgets/CBackdrop.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

CAppBase::CAppBase()
{
    // The application object is built on the thread that runs start-up and the interface; progress
    // reports and other interface services compare against it.
    MarkMainThread();
    SetGlobalApp(this);
    BuildSinCosTable();
    // The font system (FreeType and fontconfig in host/) starts on first use, not here.
    vCString bundle;
    // Short of memory the bundle path and then the base folder stay empty; what is looked up under it is
    // then not found, and each lookup reports that.
    (void)bundle.SetFromUTF8(host::BundleFolder());
    (void)MakeBaseFolder(bundle, m_baseFolder);
    // Workers are created on demand, so the pool costs nothing until work is split into jobs. Without
    // memory for it, jobs find no pool and counters report 22. One worker per processor: batches are
    // split by the worker count, and the poster takes its own queued jobs while it waits, so more
    // threads than processors only add start-up, switching and joining at the end. A poster that finds
    // every worker busy queues its job; one on a worker runs it inline.
    const int32_t processors = static_cast<int32_t>(std::thread::hardware_concurrency());
    m_pThreadPool = PXNew<CThreadPool>(std::clamp(processors, 1, kMaxWorkers));
    CThreadPool::SetAppPool(m_pThreadPool);
    m_resourceFolderName = u"Resources";
    m_resourceFileName = u"system.vrf";
    m_stringFileName = u"system.vsf";
    // When the last sound has played, the next idle call stops the audio device (see OnIdle).
    m_soundVoices.SetSilenceHandler([this] { RequestIdleIn(0.0); });
}

CAppBase::~CAppBase()
{
    // Later sends must find no interface to reach once the application is going.
    SetUITarget(nullptr);
    // The voices stop, and the device stops mixing, before the pools free the sounds they play.
    m_soundVoices.SetDevice(nullptr);
    for (CResourcePool& pool : m_pools)
        pool.DeleteAll();
    if (CThreadPool::AppPool() == m_pThreadPool)
        CThreadPool::SetAppPool(nullptr);
    PXDelete(m_pThreadPool);
    m_pThreadPool = nullptr;
    // The font system lives as long as the process: host/ ends it, not the application object.
    m_stringTable.Clear();
    m_resources.Close();
    m_secondResources.Close();
    (void)m_resourceFile.Close(); // read only, and a destructor has no one to report to
    (void)m_secondFile.Close(); // as above
    if (m_pPenInput) {
        m_pPenInput->Close();
        PXDelete(m_pPenInput);
        m_pPenInput = nullptr;
    }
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
    // The headset stylus's microphone is released with the application (nothing when it never read).
    BlueToothStylusInput::stopReadingBlueToothData();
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
    return kResultOK;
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

namespace {

// The main window's root backdrop, or null.
CBackdrop* MainRoot()
{
    CMacWindow* main = GetMainWindow();
    return main ? main->GetRoot() : nullptr;
}

} // namespace

void CAppBase::ShowCursor()
{
    CBackdrop* root = MainRoot();
    if (root && root->GetCursorWidget() && root->GetCursorWidget()->IsVisible())
        root->HideCursor();
    SetSystemCursorVisible(1);
}

int32_t CAppBase::IsCursorVisible()
{
    return m_systemCursorHidden == 0;
}

void CAppBase::HideWidgetCursor()
{
    if (CBackdrop* root = MainRoot())
        root->HideCursor();
}

void CAppBase::ShowWidgetCursor()
{
    if (IsCursorVisible())
        HideCursor();
    if (CBackdrop* root = MainRoot())
        root->ShowCursor();
}

int32_t CAppBase::IsWidgetCursorVisible()
{
    CBackdrop* root = MainRoot();
    if (!root)
        return 0;
    CWidget* cursor = root->GetCursorWidget();
    bool widgetCursorShown = cursor && cursor->IsVisible();
    return widgetCursorShown && !IsCursorVisible() ? 1 : 0;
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
    if (CWindowBase* mainWindow = GetMainWindow())
        return mainWindow->HandleRootMessage(id, sender, data, extra);
    return kResultOK;
}

int32_t CAppBase::OnIdle(PXMsgWord)
{
    if (m_quitPending) {
        m_quitPending = 0;
        Quit();
        return kResultOK;
    }
    (void)m_soundVoices.StopDeviceWhenSilent(); // whether it stopped tells nothing more here
    if (!m_running)
        return 2;
    if (int32_t result = OnAppIdle())
        return result;
    if (!GetMainWindow())
        return kResultOK;
    // A heartbeat may close windows: the list is read by index and its length checked at every step.
    vCArray<CWindowBase*>& windows = GetWindowList();
    for (int32_t i = 0; i < windows.GetCount(); ++i) {
        if (int32_t result = windows[i]->Idle())
            return result;
    }
    return kResultOK;
}

void CAppBase::RequestIdleIn(double seconds)
{
    std::lock_guard<std::mutex> lock(m_idleRequestMutex);
    if (m_idleRequest)
        m_idleRequest(seconds);
}

double CAppBase::GetInputTime() const
{
    return host::MainInputTime();
}

void CAppBase::SetIdleRequestHandler(std::function<void(double)> handler)
{
    std::lock_guard<std::mutex> lock(m_idleRequestMutex);
    m_idleRequest = std::move(handler);
}

int32_t CAppBase::OnAppIdle()
{
    return kResultOK;
}

int32_t CAppBase::PumpEvents()
{
    int32_t result = OnIdle(0);
    return result == 2 ? 0 : result;
}

int32_t CAppBase::ProcessPendingEvents()
{
    return kResultOK;
}

int32_t CAppBase::Run()
{
    return kResultOK;
}

int32_t CAppBase::RunJob(CThreadPool::JobFunction fn, uintptr_t arg)
{
    if (!g_fThreading) {
        fn(arg);
        return kResultOK;
    }
    if (!m_pThreadPool)
        return kResultUnavailable;
    auto* job = PXNew<CThreadPool::CSimpleJob>(fn, nullptr);
    if (!job)
        return kResultOutOfMemory;
    m_pThreadPool->Run(job, arg, 1);
    return kResultOK;
}

int32_t CAppBase::RunHandlerJob(CThreadPool::HandlerFunction fn, void* context, uintptr_t arg)
{
    if (!g_fThreading) {
        fn(context, arg);
        return kResultOK;
    }
    if (!m_pThreadPool)
        return kResultUnavailable;
    auto* job = PXNew<CThreadPool::CHandlerJob>(fn, context, nullptr);
    if (!job)
        return kResultOutOfMemory;
    m_pThreadPool->Run(job, arg, 1);
    return kResultOK;
}

int32_t CAppBase::RegisterWindow(CWindowBase* window, int32_t add)
{
    vCArray<CWindowBase*>& windows = GetWindowList();
    if (add)
        return windows.Add(window) ? kResultOutOfMemory : kResultOK;
    for (int32_t i = windows.GetCount() - 1; i >= 0; --i) {
        if (windows[i] == window)
            windows.RemoveAt(i);
    }
    return kResultOK;
}

int32_t CAppBase::InitResources()
{
    vCString resourcePath = m_resourceFolderName;
    resourcePath += vCString(u":");
    resourcePath += m_resourceFileName;
    (void)RegisterImageFileTypes(); // a type that finds no memory is left out; the rest still open
    // The file stays open for the life of the application: resource loaders seek in it.
    if (vCFile::OpenAppRelative(&m_resourceFile, resourcePath, vCFile::kModeRead, 0) != kResultOK)
        return kResultOK;
    if (int32_t result = m_resources.Attach(&m_resourceFile)) {
        (void)m_resourceFile.Close(); // read only; the attach failure is the one reported
        return result;
    }
    vCString stringPath = m_resourceFolderName;
    stringPath += vCString(u":");
    stringPath += m_stringFileName;
    if (!RelativePathExists(stringPath, 0))
        return kResultOK;
    return m_stringTable.LoadFromFile(stringPath, 1);
}

int32_t CAppBase::OnCloseRequest()
{
    return 2;
}

int32_t CAppBase::OnSuspend()
{
    return kResultOK;
}

int32_t CAppBase::OnResume()
{
    return kResultOK;
}

int32_t CAppBase::OnStart(const vCString&)
{
    return kResultOK;
}

int32_t CAppBase::OnStartFailed()
{
    return kResultOK;
}

int32_t CAppBase::ReportError(int32_t, const vCString&)
{
    return kResultOK;
}

int32_t CAppBase::IsLeftButtonDown()
{
    return 0;
}

int32_t CAppBase::IsMiddleButtonDown()
{
    return 0;
}

int32_t CAppBase::IsRightButtonDown()
{
    return 0;
}

uint32_t CAppBase::GetScreenPixel(int32_t, int32_t)
{
    return 0xFF000000u;
}

uint32_t CAppBase::GetPixelUnderPointer()
{
    vCPoint where;
    GetPointerPosition(where);
    return GetScreenPixel(where.x, where.y);
}

void CAppBase::UpdateCursorPosition()
{
    if (!GetMainWindow() || !m_cursorTracking)
        return;
    if (CBackdrop* root = MainRoot()) {
        // A cursor that could not move stays where it was until the pointer's next move places it.
        (void)root->MoveCursorToPointer();
    }
}

int32_t CAppBase::SetClipboardText(const vCString&)
{
    return 2;
}

int32_t CAppBase::GetClipboardText(vCString&)
{
    return kResultOK;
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
    if (m_pPenInput)
        return kResultOK;
    m_pPenInput = PXNew<CPenInput>();
    if (!m_pPenInput)
        return kResultOutOfMemory;
    m_pPenInput->Reset();
    return m_pPenInput->Open();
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
    return 1.0f;
}

vCRRect CAppBase::GetMainScreenBounds() const
{
    std::optional<host::Screen> screen = host::MainScreen();
    if (!screen)
        return vCRRect {};
    host::Rect bounds = screen->Bounds();
    return { bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height };
}

CAppWindow* CAppBase::NewWindow()
{
    return PXNew<CAppWindow>();
}

CAppWindow* CAppBase::NewMainWindow()
{
    CAppWindow* window = NewWindow();
    if (!window)
        return nullptr;
    window->SetViewController(GetMainViewController());
    window->LinkViewController();
    SetMainWindow(window);
    return window;
}

int32_t CAppBase::CreateWindow(CBackdrop* root, int32_t width, int32_t height)
{
    if (!root)
        return kResultBadArgument;
    CAppWindow* window = NewMainWindow();
    if (!window)
        return kResultOutOfMemory;
    window->AttachRootWidget(root, 0);
    if (width < 1 || height < 1) {
        width = root->GetWidth();
        height = root->GetHeight();
    }
    if (width < 1 || height < 1) {
        host::Rect frame;
        window->GetViewFrame(&frame);
        width = static_cast<int32_t>(frame.x + frame.width) - static_cast<int32_t>(frame.x);
        height = static_cast<int32_t>(frame.y + frame.height) - static_cast<int32_t>(frame.y);
    }
    window->SetRootSize(width, height);
    if (int32_t r = root->LayoutContent()) {
        window->AttachRootWidget(nullptr, 0);
        return r;
    }
    root->EnableDrawing();
    // The first draw: a failed one is reported by the backdrop's update itself and leaves only a stale
    // image that the next invalidation repaints; the window exists either way.
    (void)root->InvalidateRect({ 0, 0, root->GetWidth(), root->GetHeight() }, 1);
    window->Show(1);
    return kResultOK;
}

int32_t CAppBase::CreateMainWindow(CBackdrop* root, int32_t width, int32_t height)
{
    return CreateWindow(root, width, height);
}
