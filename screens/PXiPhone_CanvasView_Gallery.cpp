// The painting screen's way out to the gallery: a changed painting is saved first, in the background.
#include <screens/PXiPhone_CanvasView.h>

#include <screens/GalleryViewText.h>
#include <screens/PXiPhone_GalleryView.h>

#include <canvas/CCanvasPresetInfo.h>
#include <document/DocumentNames.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CActivityIndicator.h>
#include <ui/views/CDocumentLock.h>
#include <ui/views/CLabel.h>
#include <ui/views/CNavigationController.h>

#include <cctype>
#include <memory>
#include <string>

namespace {

// Whether a description's name counts as none: empty, the unnamed marker, or the untitled text.
bool IsUnnamed(const vCString& name, const CPX3UIManager& manager)
{
    return name.IsEmpty() || name == vCString(CProjectInfo::kNoName)
        || name == manager.InterfaceText(document_names::kTextUntitledPainting);
}

using galleryview::Trimmed;

// The name a painting is saved under: trimmed, without a ".ptg" ending in any case, trimmed again.
std::string SaveName(const std::string& name)
{
    std::string out = Trimmed(name);
    if (out.size() >= 4) {
        std::string ending = out.substr(out.size() - 4);
        for (char& c : ending)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ending == ".ptg")
            out = Trimmed(out.substr(0, out.size() - 4));
    }
    return out;
}

vCString GeneratedName()
{
    vCString name;
    (void)MakeUniquePaintingName(name, vCString()); // always 0
    return name;
}

} // namespace

void PXiPhone_CanvasView::openGalleryView()
{
    if (!m_manager || currentSaveState() != kSaveIdle || (Runtime() && Runtime()->IsIgnoringInteraction()))
        return;
    int32_t saved = 1;
    Query(ResourceIds::kMsgGallerySaved, &saved);
    if (saved != 0) {
        // Unchanged since it was last saved or opened: nothing to save.
        PushGallery();
        return;
    }
    CProjectInfo* info = nullptr;
    Query(ResourceIds::kMsgDocumentInfo, &info);
    if (!info)
        return;
    if (IsUnnamed(info->sName, *m_manager))
        info->sName = GeneratedName();
    ShowSavePane(info->sName);
}

void PXiPhone_CanvasView::ShowSavePane(const vCString& name)
{
    CViewRuntime* runtime = Runtime();
    if (!savePane || !runtime || !m_lock) {
        ReportFailure(kResultUnavailable, vCString(u"The painting cannot be saved from this screen."));
        return;
    }
    savePane->SetHidden(false);
    View()->BringSubviewToFront(savePane);
    if (saveTitle)
        saveTitle->SetText(name);
    std::weak_ptr<int> alive = m_alive;
    runtime->BeginAnimations("save pane");
    runtime->SetAnimationDidStop([this, alive](const std::string&, bool) {
        if (!alive.expired())
            StartBackgroundSave();
    });
    savePane->SetAlpha(1.0f);
    if (saveInd)
        saveInd->StartAnimating();
    runtime->CommitAnimations();
}

void PXiPhone_CanvasView::StartBackgroundSave()
{
    CViewRuntime* runtime = Runtime();
    if (!runtime)
        return;
    // No touch may start a command, a stroke or a screen change while the job runs; the document lock
    // holds the idle loop off engine work for as long.
    m_ignoreToken = runtime->BeginIgnoringInteraction();
    auto results = std::make_shared<std::pair<int32_t, int32_t>>(kResultOK, kResultOK);
    std::weak_ptr<int> alive = m_alive;
    // The painting is named here, on the main thread, where the description lives; the job only saves.
    vCString name;
    if (!SaveNameNow(name))
        results->first = kResultUnavailable;
    m_lock->RunJob(
        *runtime,
        [this, results, name] {
            if (!name.IsEmpty())
                BackgroundSave(name, &results->first, &results->second);
        },
        [this, alive, results] {
            if (!alive.expired())
                SaveDone(results->first, results->second);
        });
}

bool PXiPhone_CanvasView::SaveNameNow(vCString& name)
{
    CProjectInfo* info = nullptr;
    Query(ResourceIds::kMsgDocumentInfo, &info);
    void* canvas = nullptr;
    Query(ResourceIds::kMsgCurrentCanvas, &canvas);
    if (!info || !canvas)
        return false;
    if (!IsUnnamed(info->sName, *m_manager)) {
        const std::string usable = SaveName(info->sName.ToUTF8());
        if (!usable.empty())
            (void)name.SetFromUTF8(usable); // short of memory the name stays empty and is generated
    }
    if (name.IsEmpty())
        name = GeneratedName();
    info->sName = name;
    return true;
}

void PXiPhone_CanvasView::BackgroundSave(const vCString& name, int32_t* paintingResult, int32_t* restartResult)
{
    // The name becomes one file name in the documents folder only through the documents' sanitiser.
    m_currentSaveState = kSavePainting;
    *paintingResult = SavePaintingAs(name, document_names::PaintingFolder::Documents);
    m_currentSaveState = kSaveRestart;
    *restartResult = SaveRestartPaintingDocument();
    m_currentSaveState = kSaveIdle;
}

void PXiPhone_CanvasView::SaveDone(int32_t paintingResult, int32_t restartResult)
{
    if (CViewRuntime* runtime = Runtime()) {
        (void)runtime->EndIgnoringInteraction(m_ignoreToken); // this job's own hold
        runtime->BeginAnimations("save pane");
        if (savePane)
            savePane->SetAlpha(0.0f);
        if (saveInd)
            saveInd->StopAnimating();
        runtime->CommitAnimations();
    }
    m_ignoreToken = 0;
    if (restartResult != kResultOK)
        ReportFailure(restartResult, vCString(u"The restart painting could not be saved."));
    if (paintingResult != kResultOK) {
        // The painting stays open here, changed, so the painter can try again.
        ReportFailure(paintingResult, vCString(u"The painting could not be saved, so the gallery is not shown."));
        return;
    }
    PushGallery();
}

void PXiPhone_CanvasView::PushGallery()
{
    CNavigationController* navigation = NavigationController();
    if (!navigation)
        return;
    std::unique_ptr<CViewController> gallery
        = m_makeGallery ? m_makeGallery() : std::make_unique<PXiPhone_GalleryView>(m_manager, m_lock, m_services);
    if (!gallery)
        return;
    (void)navigation->Push(std::move(gallery), NavigationAnimation::Flip); // refused only during a flip
}
