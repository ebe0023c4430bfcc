// Start-up of the painting application: the main backdrop, the backbone, the main window with its first
// painting, and the restart painting that brings back the work of the last session.
#include <app/CHCRApp.h>

#include <app/CAppStartHost.h>
#include <app/CAppWindow.h>
#include <app/CHCRBackdrop.h>
#include <app/CUIManagerHost.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStringTable.h>
#include <host/HostGraphicsTypes.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr int32_t kResultStartFailure = 24;
constexpr int32_t kResultNoFolder = 16;
constexpr int32_t kMaxWindowSide = 1024;

std::atomic<int32_t>& LargerScreenSide()
{
    static std::atomic<int32_t> side { CHCRApp::kDefaultLargerScreenSide };
    return side;
}

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

} // namespace

int32_t GetLargerScreenSideValue()
{
    return LargerScreenSide().load();
}

void SetLargerScreenSideValue(int32_t side)
{
    LargerScreenSide().store(side);
}

void CHCRApp::GetString(uint32_t id, vCString& out)
{
    vCStringTable::GetString(out, m_stringTable, id, 0);
}

void CHCRApp::DiscardBackdrop(CHCRBackdrop* backdrop)
{
    if (!backdrop)
        return;
    // Nothing may keep pointing at the backdrop once it is gone: the interface manager's main backdrop,
    // the main window's root and the process-wide main backdrop.
    if (m_pUIManager && m_pUIManager->GetMainBackdrop() == backdrop)
        m_pUIManager->SetMainBackdrop(nullptr);
    if (CMacWindow* main = GetMainWindow(); main && main->GetRoot() == backdrop)
        main->AttachRootWidget(nullptr, 0);
    if (CBackdrop::GetMainBackdrop() == backdrop)
        CBackdrop::SetMainBackdrop(nullptr);
    PXDelete(backdrop);
}

int32_t CHCRApp::StartUp()
{
    // From here on every failure the engine reports reaches the painter.
    SetErrorHookHost(&m_errorReporter);
    // The start sequence reports its own failure; nothing more can start without resources or services.
    if (int32_t r = RunStartSequence(vCString()))
        return r;
    m_startState = 1;

    vCRect screen;
    GetScreenRect(screen, 0);
    m_largerScreenSide = std::max(screen.right - screen.left, screen.bottom - screen.top);
    SetLargerScreenSideValue(m_largerScreenSide);

    if (!m_pUIManager)
        SetUIManager(CreateUIManager());
    if (!m_pUIManager) {
        ReportError(kResultStartFailure, vCString(u"Error creating the interface manager."));
        return kResultStartFailure;
    }

    CHCRBackdrop* backdrop = PXNew<CHCRBackdrop>();
    if (!backdrop) {
        ReportError(kResultStartFailure, vCString(u"Error creating the Backdrop."));
        return kResultStartFailure;
    }
    if (int32_t r = backdrop->LoadFromResByName(vCString(u"Pinxora"), nullptr, nullptr)) {
        ReportError(r, vCString(u"Error getting Pinxora Backdrop from resources."));
        DiscardBackdrop(backdrop);
        return r;
    }
    vCString backdropName;
    GetString(kTextBackdropName, backdropName);
    backdrop->SetName(backdropName);

    if (!m_pBackbone && m_pStartHost)
        SetBackbone(m_pStartHost->CreateBackbone());
    if (!m_pBackbone) {
        DiscardBackdrop(backdrop);
        return kResultStartFailure;
    }
    SetBackboneTarget(m_pBackbone);
    SetUITarget(m_pUIManager);
    m_pUIManager->SetMainBackdrop(backdrop);
    // Without a canvas and a renderer no painting can open: a failed initialisation ends the start.
    if (int32_t r = m_pStartHost->InitBackbone(m_pBackbone)) {
        DiscardBackdrop(backdrop);
        return r;
    }
    m_pStartHost->SetCompositorSuspended(m_pBackbone, 1);

    int32_t r = m_pUIManager->Initialise() ? kResultStartFailure : OpenMainWindow(backdrop);
    if (r) {
        DiscardBackdrop(backdrop);
        m_pStartHost->SetCompositorSuspended(m_pBackbone, 0);
        return r;
    }
    if (m_pUIManager->PostInitialise() || m_pUIManager->AnnounceCurrentTool()) {
        m_pStartHost->SetCompositorSuspended(m_pBackbone, 0);
        return kResultStartFailure;
    }
    StartRunning();
    r = OpenRestartPainting();
    // The compositor is let go on every way out: a start that failed here still shows the first
    // painting.
    m_pStartHost->SetCompositorSuspended(m_pBackbone, 0);
    if (r)
        return r;
    m_startState = 2;
    NotifyBackbone(ResourceIds::kMsgLayerStackChanged, 0, 0, 0);
    StartRunning();
    // A failed draw is reported by the update itself and leaves only a stale image that the next
    // invalidation repaints; the application runs either way.
    (void)backdrop->Update();
    return kResultOK;
}

int32_t CHCRApp::OpenMainWindow(CHCRBackdrop* backdrop)
{
    // Setting the title cannot fail.
    (void)SetTitleFromString(kTextAppTitle);
    if (!backdrop)
        return kResultStartFailure;

    vCRect screen;
    GetScreenRect(screen, 0);
    vCRect fitted;
    FitRectCentred(fitted, { 0, 0, screen.right - screen.left, screen.bottom - screen.top },
        { 0, 0, kMaxWindowSide, kMaxWindowSide });
    const int32_t w = fitted.right - fitted.left, h = fitted.bottom - fitted.top;
    if (m_pUIManager)
        m_pUIManager->SetScreenSize(w, h);
    const int32_t width = std::clamp(w, 400, 10000);
    const int32_t height = std::clamp(h, 300, 10000);

    vCString name;
    GetString(kTextFirstPaintingName, name);
    // Without the first painting there is nothing to paint on: its failure ends the start.
    if (m_pStartHost) {
        if (int32_t r = m_pStartHost->NewPainting(this, std::max(width, 100), std::max(height, 100), name,
                m_pUIManager ? m_pUIManager->GetCurrentUnits() : 0))
            return r;
    }

    CAppWindow* window = NewMainWindow();
    if (!window)
        return kResultOutOfMemory;

    host::Rect frame { 0, 0, static_cast<float>(width), static_cast<float>(height) };
    window->GetViewFrame(&frame);
    if (int32_t r = backdrop->SetSize(static_cast<int32_t>(frame.x + frame.width) - static_cast<int32_t>(frame.x),
            static_cast<int32_t>(frame.y + frame.height) - static_cast<int32_t>(frame.y), 0))
        return r;
    window->AttachRootWidget(backdrop, 1);
    if (int32_t r = backdrop->LayoutContent()) {
        // Let go without deleting: start-up deletes the backdrop it made.
        window->AttachRootWidget(nullptr, 0);
        return r;
    }
    backdrop->EnableDrawing();
    // A whole backdrop that is not queued would never be drawn: that failure ends the start too.
    if (int32_t r = backdrop->InvalidateRect({ 0, 0, backdrop->GetWidth(), backdrop->GetHeight() }, 0)) {
        window->AttachRootWidget(nullptr, 0);
        return r;
    }
    NotifyBackbone(ResourceIds::kMsgFitView, 0, 0, 0);
    window->WindowHook48(1);
    window->Show(1);
    if (m_pUIManager)
        m_pUIManager->SetScreenSize(
            RoundHalfAway(static_cast<float>(width)), RoundHalfAway(static_cast<float>(height)));
    return ProcessPendingEvents();
}

bool CHCRApp::GetRestartPaintingPath(vCString& out)
{
    vCFRef file;
    if (::GetRestartPaintingPath(file) != kResultOK)
        return false;
    file.GetPath(out);
    return !out.IsEmpty();
}

int32_t CHCRApp::OpenRestartPainting()
{
    if (!m_backdropReady)
        return kResultOK;
    vCString path;
    if (!GetRestartPaintingPath(path))
        return kResultNoFolder;
    vCString name;
    GetString(kTextFirstPaintingName, name);
    // A missing file leaves the first painting in place, and so does one that cannot be read: the open
    // leaves the open painting as it was, so the start goes on with the first painting. The painter is
    // told of the one that could not be read, by its name; the file stays, as it may be the only copy.
    if (!m_pStartHost || !FileExistsAtPath(path))
        return kResultOK;
    if (int32_t r = m_pStartHost->OpenPainting(this, path, name)) {
        vCString before;
        vCString after;
        GetString(ResourceIds::kTextRestartPaintingUnread, before);
        vCStringTable::GetString(after, m_stringTable, ResourceIds::kTextRestartPaintingUnread, 1);
        if (IsMissingText(before) || IsMissingText(after)) {
            before = u"The painting kept from the last session in ";
            after = u" could not be read; the program starts with a new painting.";
        }
        vCString message = vCString::Concat(before, path);
        message += after;
        ReportFailure(r, message);
    }
    return kResultOK;
}

bool CHCRApp::IsPaintingModified()
{
    int32_t modified = 0;
    return QueryBackbone(ResourceIds::kMsgModifiedFlag, Word(this), Word(&modified), 0) == 0 && modified != 0;
}

void CHCRApp::SaveRestartPainting()
{
    vCString path;
    if (PrepareRestartSave(path))
        FinishRestartSave(WriteRestartPainting(path));
}

bool CHCRApp::PrepareRestartSave(vCString& path)
{
    m_restartSaveResult = kResultOK;
    if (!m_pStartHost)
        return false;
    if (int32_t r = m_pStartHost->WriteGallerySavedMarker())
        LogError(r, vCString(u"The gallery's saved marker could not be written."));
    void* canvas = nullptr;
    QueryBackbone(ResourceIds::kMsgCurrentCanvas, Word(this), Word(&canvas), 0);
    if (!IsPaintingModified() || !canvas)
        return false;
    // Without a folder there is nowhere to save: that is the save's failure, told as one.
    if (!GetRestartPaintingPath(path))
        path = vCString();
    return true;
}

int32_t CHCRApp::WriteRestartPainting(const vCString& path)
{
    if (path.IsEmpty() || !m_pStartHost)
        return kResultNotFound;
    return m_pStartHost->SavePainting(this, path);
}

void CHCRApp::FinishRestartSave(int32_t result)
{
    // Leaving for the background or quitting can only carry on: a failed save is told to the painter,
    // and the previous restart painting stays as it was.
    m_restartSaveResult = result;
    if (m_restartSaveResult)
        ReportFailure(m_restartSaveResult, vCString(u"The painting could not be kept as the restart painting."));
}
