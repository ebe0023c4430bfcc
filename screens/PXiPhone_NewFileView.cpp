#include <screens/PXiPhone_NewFileView.h>

#include <screens/GalleryViewText.h>
#include <screens/PXiPhone_HelpPage.h>
#include <screens/PickedPictures.h>

#include <app/CPenInput.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvasPresetInfo.h>
#include <document/DocumentNames.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/Verify.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <host/HostFileSystem.h>
#include <imaging/CImage.h>
#include <preview/CProxyCanvas.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3CanvasPreset.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/views/CActivityIndicator.h>
#include <ui/views/CButton.h>
#include <ui/views/CDocumentLock.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CPageControl.h>
#include <ui/views/CTextField.h>
#include <ui/views/CViewLayout.h>
#include <ui/views/CViewWindow.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using galleryview::Blanks;
using galleryview::EndsWithNoCase;
using galleryview::Tell;

constexpr const char16_t* kLayoutName = u"PXiPhone_NewFileView";
constexpr const char16_t* kPageLayoutName = u"PXiPhone_NewFileCanvasPage";
constexpr const char16_t* kHelpPageName = u"PXiPhone_HelpNewFile";
constexpr const char16_t* kCanvasFolder = u"Resources:Canvases";

bool IsPresetName(const std::string& name)
{
    vCString text;
    FromHostPath(name, text);
    return !name.empty() && name[0] != '.' && text.Length() >= 5
        && EndsWithNoCase(text, PXiPhone_NewFileView::kPresetExtension);
}

// Reads the preset file at path (a regular file only: a pipe or a device would hang the read). 0 or the
// open's or the read's failure.
int32_t ReadPreset(const std::string& path, CPX3CanvasPreset& preset)
{
    if (!host::IsRegularFile(path))
        return kResultNotFound;
    vCFile file;
    if (int32_t result = file.Open(std::string_view(path), vCFile::kModeRead))
        return result;
    const int32_t result = preset.ReadFromStream(&file);
    (void)file.Close(); // read only: nothing to lose
    return result;
}

// The preset's paper and a sample stroke rendered on the preview canvas through the pen curve of second
// parameter curveB, copied out as a picture of its own. Null when the preset cannot be read or the
// render fails.
CImage* RenderPreview(CProxyCanvas& canvas, const std::string& presetPath, float curveB)
{
    CPX3CanvasPreset preset;
    if (ReadPreset(presetPath, preset) != kResultOK || !canvas.GetCompositeImage())
        return nullptr;
    if (canvas.SetPaper(preset.GetSettings(), 1) != kResultOK)
        return nullptr;
    const vCRPoint start { static_cast<float>(RoundHalfAway(canvas.GetWidth() * 0.65)), 0.0f };
    if (canvas.RenderPaperSample(start, PXiPhone_NewFileView::kSampleColour, curveB) != kResultOK)
        return nullptr;
    auto* copy = PXNew<CImage>(canvas.GetCompositeImage());
    if (!copy || !copy->IsValid()) {
        PXDelete(copy);
        return nullptr;
    }
    return copy;
}

std::string PointText(CView* view)
{
    if (!view)
        return "none";
    const vCRect b = view->Bounds();
    const vCPoint at = view->ConvertTo(vCPoint { b.Width() / 2, b.Height() / 2 }, nullptr);
    return std::to_string(at.x) + " " + std::to_string(at.y);
}

// The named layout of the given stream, else of the bundle's new-painting layout file; null when neither
// holds it.
CView* LoadNewFileLayout(vCStream* given, const char16_t* name)
{
    vCFile file;
    vCStream* layout = given;
    if (!layout && vCFile::OpenAppRelative(&file, vCString(kNewFileLayoutFile), vCFile::kModeRead, 0) == kResultOK)
        layout = &file;
    return layout ? LoadLayout(vCString(name), layout) : nullptr;
}

} // namespace

// --- A page. ---

PXiPhone_NewFileCanvasPage::PXiPhone_NewFileCanvasPage(const vCString& fileName, const vCRect& frame, vCStream* layout)
    : m_fileName(fileName)
    , m_frame(frame)
    , m_layout(layout)
{
}

vCString PXiPhone_NewFileCanvasPage::TitleOf(const vCString& fileName)
{
    vCString name = fileName;
    for (int32_t i = name.Length() - 1; i >= 0; --i) {
        if (name[i] == u'/') {
            name = name.Right(name.Length() - i - 1);
            break;
        }
    }
    return name.Length() >= 5 ? name.Left(name.Length() - 4) : name;
}

CView* PXiPhone_NewFileCanvasPage::LoadView()
{
    CView* root = LoadNewFileLayout(m_layout, kPageLayoutName);
    if (!root) {
        TellScreenProblem(kResultCreateFailure, "The new-painting page's layout is missing from the bundle.");
        root = CViewController::LoadView();
    } else {
        CLayoutBinding binding;
        binding.Outlet("canvasPage", &canvasPage);
        binding.Outlet("canvasName", &canvasName);
        std::string problems;
        if (binding.Bind(root, &problems) != kResultOK)
            TellScreenProblem(kResultCreateFailure, "The new-painting page's layout is incomplete: " + problems);
    }
    root->SetFrame(m_frame);
    if (canvasName)
        canvasName->SetText(TitleOf(m_fileName));
    return root;
}

void PXiPhone_NewFileCanvasPage::SetPreview(ViewImage image)
{
    if (canvasPage)
        canvasPage->SetImage(std::move(image));
}

// --- The screen. ---

PXiPhone_NewFileView::PXiPhone_NewFileView(
    CPX3UIManager* manager, CDocumentLock* lock, float scale, vCString canvasFolder, vCStream* layout)
    : m_manager(manager)
    , m_lock(lock)
    , m_scale(scale)
    , m_canvasFolder(std::move(canvasFolder))
    , m_layout(layout)
{
    if (m_canvasFolder.IsEmpty()) {
        vCFolderRef folder;
        if (folder.SetFromAppRelative(vCString(kCanvasFolder), 0) == kResultOK)
            m_canvasFolder = folder.GetStoredPath();
    }
    if (!m_canvasFolder.IsEmpty() && m_canvasFolder[m_canvasFolder.Length() - 1] != u'/')
        (void)m_canvasFolder.AppendChars(u"/"); // as with +=: short of memory the text stays as it was
}

PXiPhone_NewFileView::~PXiPhone_NewFileView()
{
    if (CViewRuntime* runtime = IsViewLoaded() ? View()->Runtime() : nullptr) {
        runtime->CancelPreviousPerformRequests(this);
        if (m_ignoreToken != 0)
            (void)runtime->EndIgnoringInteraction(m_ignoreToken);
    }
    if (pageScroller)
        pageScroller->SetDelegate(nullptr);
    // The pages' views leave the scroller before the screen's view goes.
    m_pages.clear();
}

CView* PXiPhone_NewFileView::LoadView()
{
    CView* root = LoadNewFileLayout(m_layout, kLayoutName);
    if (!root) {
        m_layoutProblems = "the layout is missing";
        TellScreenProblem(kResultCreateFailure, "The new-painting screen's layout is missing from the bundle.");
        return CViewController::LoadView();
    }
    CLayoutBinding binding;
    binding.Outlet("bOK", &bOK);
    binding.Outlet("bBack", &bBack);
    binding.Outlet("bHelp", &bHelp);
    binding.Outlet("createPane", &createPane);
    binding.Outlet("createInd", &createInd);
    binding.Outlet("textName", &textName);
    binding.Outlet("pageScroller", &pageScroller);
    binding.Outlet("pageControl", &pageControl);
    binding.Action("doOK", [this](CControl&, uint32_t) { doOK(); });
    binding.Action("doBack", [this](CControl&, uint32_t) { doBack(); });
    binding.Action("doHelp", [this](CControl&, uint32_t) { doHelp(); });
    binding.Action("changePage", [this](CControl&, uint32_t) { changePage(); });
    if (binding.Bind(root, &m_layoutProblems) != kResultOK)
        TellScreenProblem(kResultCreateFailure, "The new-painting screen's layout is incomplete: " + m_layoutProblems);
    return root;
}

void PXiPhone_NewFileView::ViewDidLoad()
{
    if (bBack)
        SetLeftBarButton(static_cast<CButton*>(bBack->TakeFromSuperview()));
    if (bOK)
        SetRightBarButton(static_cast<CButton*>(bOK->TakeFromSuperview()));
    if (m_manager)
        SetTitle(m_manager->InterfaceText(ResourceIds::kTextNewFileTitle));
    if (textName)
        textName->SetShouldReturn([this](CTextField&) { return textFieldShouldReturn(); });
    if (pageScroller) {
        pageScroller->SetPagingEnabled(true);
        pageScroller->SetDelegate(this);
    }
    if (createPane) {
        createPane->SetAlpha(0.0f);
        createPane->SetHidden(true);
    }
    MakePreviewCanvas();
    setupPresetList();
}

void PXiPhone_NewFileView::MakePreviewCanvas()
{
    // The preview paints with the painting's compositor; without a backbone it composites nothing.
    auto* backbone = dynamic_cast<CHCRBackbone*>(GetBackboneTarget());
    std::shared_ptr<CProxyCanvas> canvas(
        PXNew<CProxyCanvas>(backbone ? backbone->GetRenderer() : nullptr), [](CProxyCanvas* made) { PXDelete(made); });
    if (!canvas) {
        Tell(kResultOutOfMemory, "The canvas previews could not be made.");
        return;
    }
    canvas->SetProxyFlag(2);
    int32_t result = canvas->Init();
    if (result == kResultOK) {
        CProjectInfo project;
        project.nWidth = kPreviewWidth;
        project.nHeight = kPreviewHeight;
        project.sName = vCString();
        result = canvas->OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&project), 0, 1);
    }
    if (result == kResultOK && !canvas->GetCompositeImage())
        result = kResultOutOfMemory;
    if (result != kResultOK) {
        // The pages show no previews; the rest of the screen works.
        Tell(result, "The canvas previews could not be made (result " + std::to_string(result) + ").");
        return;
    }
    m_proxy = std::move(canvas);
}

std::vector<vCString> PXiPhone_NewFileView::ListPresetFiles(const vCString& folder)
{
    std::vector<vCString> out;
    std::string hostFolder;
    std::vector<host::FolderEntry> entries;
    if (folder.IsEmpty() || !ToHostPath(folder, hostFolder)
        || host::ListFolder(hostFolder, entries) != host::HostError::None)
        return out;
    if (hostFolder.back() != '/')
        hostFolder += '/';
    for (const host::FolderEntry& entry : entries) {
        if (entry.name.empty() || entry.name[0] == '.')
            continue;
        if (!entry.isFolder) {
            if (IsPresetName(entry.name)) {
                vCString name;
                FromHostPath(entry.name, name);
                out.push_back(name);
            }
            continue;
        }
        // A category: its presets, one level down.
        std::vector<host::FolderEntry> inner;
        if (host::ListFolder(hostFolder + entry.name, inner) != host::HostError::None)
            continue;
        for (const host::FolderEntry& file : inner) {
            if (file.isFolder || !IsPresetName(file.name))
                continue;
            vCString name;
            FromHostPath(entry.name + "/" + file.name, name);
            out.push_back(name);
        }
    }
    return out;
}

void PXiPhone_NewFileView::setupPresetList()
{
    if (m_filePaths.empty())
        m_filePaths = ListPresetFiles(m_canvasFolder);
    m_pages.clear();
    m_pages.resize(m_filePaths.size());
    m_queued.assign(m_filePaths.size(), false);
    m_renderQueue.clear();
    const int32_t count = static_cast<int32_t>(m_filePaths.size());
    if (pageScroller) {
        const vCRect b = pageScroller->Bounds();
        pageScroller->SetContentSize(vCPoint { b.Width() * count, b.Height() });
    }
    loadScrollViewWithPage(0);
    loadScrollViewWithPage(1);
    if (pageControl) {
        pageControl->SetNumberOfPages(count);
        pageControl->SetCurrentPage(0);
    }
}

PXiPhone_NewFileCanvasPage* PXiPhone_NewFileView::PageAt(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(m_pages.size()))
        return nullptr;
    return m_pages[static_cast<size_t>(index)].get();
}

void PXiPhone_NewFileView::loadScrollViewWithPage(int32_t page)
{
    if (page < 0 || page >= static_cast<int32_t>(m_filePaths.size()) || !pageScroller)
        return;
    const size_t index = static_cast<size_t>(page);
    const vCRect b = pageScroller->Bounds();
    if (!m_pages[index]) {
        m_pages[index] = std::make_unique<PXiPhone_NewFileCanvasPage>(
            m_filePaths[index], MakeRect(0, 0, b.Width(), b.Height()), m_layout);
        if (!m_queued[index]) {
            m_queued[index] = true;
            m_renderQueue.push_back(page);
        }
    }
    CView* view = m_pages[index]->View();
    if (!view->Superview()) {
        view->SetFrame(MakeRect(b.Width() * page, 0, b.Width(), b.Height()));
        pageScroller->ContentView()->AddSubview(view);
    }
    RenderNext();
}

void PXiPhone_NewFileView::RenderNext()
{
    if (m_rendering || m_renderQueue.empty())
        return;
    if (!m_proxy) {
        m_renderQueue.clear(); // no preview canvas: the pages stay without previews
        return;
    }
    CViewRuntime* runtime = IsViewLoaded() ? View()->Runtime() : nullptr;
    if (!runtime && m_lock)
        return; // not in a window yet: the renders start when the screen has appeared
    const int32_t page = m_renderQueue.front();
    m_renderQueue.pop_front();
    const std::string path = vCString::Concat(m_canvasFolder, m_filePaths[static_cast<size_t>(page)]).ToUTF8();
    std::shared_ptr<CProxyCanvas> canvas = m_proxy;
    // The pen curve is the main thread's: the render takes its value from here.
    const float curveB = GetPressureCurveB();
    if (!m_lock) {
        // Without the lock the painting's work is held off by: here and now.
        ++m_renderCount;
        if (CImage* image = RenderPreview(*canvas, path, curveB))
            m_pages[static_cast<size_t>(page)]->SetPreview(AdoptViewImage(image));
        RenderNext();
        return;
    }
    // One render at a time, off the main thread under the document lock (the preview shares the
    // painting's compositor); the picture reaches its page on the main thread.
    m_rendering = true;
    auto result = std::make_shared<CImage*>(nullptr);
    std::weak_ptr<int> alive = m_alive;
    m_lock->RunJob(
        *runtime, [canvas, path, curveB, result] { *result = RenderPreview(*canvas, path, curveB); },
        [this, alive, page, result] {
            if (alive.expired()) {
                PXDelete(*result);
                return;
            }
            m_rendering = false;
            ++m_renderCount;
            if (*result)
                m_pages[static_cast<size_t>(page)]->SetPreview(AdoptViewImage(*result));
            RenderNext();
        });
}

// --- Paging. ---

void PXiPhone_NewFileView::ScrollViewDidScroll(CScrollView& scroller)
{
    // The scroll the page dots started does not move the dots again.
    if (pageControlUsed)
        return;
    const int32_t width = scroller.Bounds().Width();
    if (width <= 0)
        return;
    const double x = scroller.ContentOffset().x;
    const int32_t page = static_cast<int32_t>(std::floor((x - width / 2.0) / width)) + 1;
    if (pageControl)
        pageControl->SetCurrentPage(page);
    loadScrollViewWithPage(page - 1);
    loadScrollViewWithPage(page + 1);
}

void PXiPhone_NewFileView::changePage()
{
    if (!pageControl || !pageScroller)
        return;
    const int32_t page = pageControl->CurrentPage();
    loadScrollViewWithPage(page - 1);
    loadScrollViewWithPage(page);
    loadScrollViewWithPage(page + 1);
    const vCRect b = pageScroller->Bounds();
    pageControlUsed = true;
    pageScroller->ScrollRectToVisible(MakeRect(b.Width() * page, 0, b.Width(), b.Height()), true);
}

// --- Appearing. ---

void PXiPhone_NewFileView::ViewWillAppear(bool)
{
    (void)View(); // a screen being pushed is told before its view is first made
    if (CNavigationController* navigation = NavigationController())
        navigation->SetBarHidden(false);
    if (textName && m_manager)
        textName->SetText(m_manager->InterfaceText(document_names::kTextUntitledPainting));
}

void PXiPhone_NewFileView::ViewDidAppear(bool)
{
    RenderNext();
    if (!m_report)
        return;
    std::string line = "shown: " + std::to_string(m_filePaths.size()) + " pages";
    for (size_t i = 0; i < m_filePaths.size(); ++i)
        line += (i == 0 ? ": " : ", ") + PXiPhone_NewFileCanvasPage::TitleOf(m_filePaths[i]).ToUTF8();
    line += "; ok at " + PointText(bOK) + "; name at " + PointText(textName);
    Report(line);
}

void PXiPhone_NewFileView::ViewWillDisappear(bool)
{
    if (textName)
        textName->ResignFirstResponder();
}

void PXiPhone_NewFileView::ViewDidDisappear(bool)
{
    Report("gone");
}

bool PXiPhone_NewFileView::textFieldShouldReturn()
{
    if (textName)
        textName->ResignFirstResponder();
    return true;
}

void PXiPhone_NewFileView::doBack()
{
    if (CNavigationController* navigation = NavigationController())
        (void)navigation->Pop(NavigationAnimation::Flip); // refused only during a flip
}

void PXiPhone_NewFileView::doHelp()
{
    if (CNavigationController* navigation = NavigationController())
        (void)navigation->Push(
            std::make_unique<PXiPhone_HelpPage>(vCString(kHelpPageName)), NavigationAnimation::Flip); // as above
}

void PXiPhone_NewFileView::Report(const std::string& line)
{
    if (m_report)
        m_report(line);
}

// --- Creation. ---

vCString PXiPhone_NewFileView::NewPaintingName() const
{
    // The typed name, trimmed; leading dots are dropped too, since a name that begins with one would be
    // a hidden file, which the gallery does not list.
    vCString typed = vCString::TrimmedCopy(textName ? textName->Text() : vCString(), Blanks());
    typed.TrimLeadingChar(u'.');
    typed.Trim(Blanks());
    if (typed.IsEmpty() && m_manager)
        typed = m_manager->InterfaceText(document_names::kTextUntitledPainting);
    // One file name in the paintings folder that names nothing yet (separators replaced, "." and ".."
    // refused, numbered when taken); the painting is named without the extension.
    vCString name;
    (void)MakeUniquePaintingName(name, typed); // always 0
    if (EndsWithNoCase(name, galleryview::kExtension))
        name = name.Left(name.Length() - 4);
    return name;
}

vCPoint PXiPhone_NewFileView::NewPaintingSize()
{
    CViewWindow* window = IsViewLoaded() ? View()->Window() : nullptr;
    const vCRect bounds = window ? window->Bounds() : View()->Bounds();
    return vCPoint { RoundHalfAway(static_cast<double>(bounds.Width()) * static_cast<double>(m_scale)),
        RoundHalfAway(static_cast<double>(bounds.Height()) * static_cast<double>(m_scale)) };
}

void PXiPhone_NewFileView::doOK()
{
    if (textName)
        textName->ResignFirstResponder();
    CViewRuntime* runtime = View()->Runtime();
    if (!runtime || !m_lock || !m_manager || !createPane) {
        Tell(kResultUnavailable, "A new painting cannot be made from this screen.");
        return;
    }
    if (m_ignoreToken != 0)
        return; // a painting is being made already
    createPane->SetHidden(false);
    View()->BringSubviewToFront(createPane);
    std::weak_ptr<int> alive = m_alive;
    runtime->BeginAnimations("create pane");
    runtime->SetAnimationDidStop([this, alive](const std::string&, bool) {
        if (!alive.expired())
            StartCreate();
    });
    createPane->SetAlpha(1.0f);
    if (createInd)
        createInd->StartAnimating();
    runtime->CommitAnimations();
}

void PXiPhone_NewFileView::StartCreate()
{
    CViewRuntime* runtime = View()->Runtime();
    if (!runtime || !m_lock || !m_manager || m_ignoreToken != 0)
        return;
    // No touch may start a command, a stroke or a screen change while the job runs; the document lock
    // holds the idle loop off engine work for as long.
    m_ignoreToken = runtime->BeginIgnoringInteraction();
    struct Job {
        vCString name;
        vCPoint size {};
        std::string presetPath; // empty: no preset
        bool hasCanvas { false };
        bool saveFirst { false };
        vCString openName; // the open painting's file name, when it is saved first
        int32_t saved { kResultOK };
        int32_t made { kResultOK };
        int32_t restart { kResultOK };
    };
    auto job = std::make_shared<Job>();
    job->name = NewPaintingName();
    job->size = NewPaintingSize();
    const int32_t current = pageControl ? pageControl->CurrentPage() : 0;
    if (current >= 0 && current < static_cast<int32_t>(m_filePaths.size()))
        job->presetPath = vCString::Concat(m_canvasFolder, m_filePaths[static_cast<size_t>(current)]).ToUTF8();
    void* canvas = nullptr;
    (void)m_manager->QueryBackbone(ResourceIds::kMsgCurrentCanvas, 0, reinterpret_cast<PXMsgWord>(&canvas), 0);
    job->hasCanvas = canvas != nullptr;
    // The open painting goes into the paintings folder first when it changed since it was last saved
    // there, so that nothing of it is lost.
    int32_t gallerySaved = 1;
    (void)m_manager->QueryBackbone(ResourceIds::kMsgGallerySaved, 0, reinterpret_cast<PXMsgWord>(&gallerySaved), 0);
    CProjectInfo* info = nullptr;
    (void)m_manager->QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0);
    if (gallerySaved == 0 && job->hasCanvas && info) {
        job->saveFirst = true;
        job->openName = vCString::TrimmedCopy(info->sName, Blanks());
        if (job->openName.IsEmpty() || job->openName == vCString(CProjectInfo::kNoName)) {
            (void)MakeUniquePaintingName(job->openName, vCString()); // always 0
            info->sName = job->openName;
        }
    }
    if (CScriptRecordHost* scripts = m_manager->GetScriptRecorder())
        scripts->StopAll();
    Report("creating " + job->name.ToUTF8() + " " + std::to_string(job->size.x) + " x " + std::to_string(job->size.y));
    // The interface hears that a document is being made before the backbone makes it.
    (void)m_manager->OnMessage(ResourceIds::kMsgCreatingDocument, 0, 0, 0, 1); // the manager always answers 0
    std::weak_ptr<int> alive = m_alive;
    m_lock->RunJob(
        *runtime,
        [job] {
            if (job->saveFirst) {
                job->saved = SavePaintingAs(job->openName, document_names::PaintingFolder::Documents);
                if (job->saved != kResultOK)
                    return;
            }
            // The preset of the current page, or a fresh preset's defaults when it cannot be read.
            auto preset = std::make_unique<CPX3CanvasPreset>();
            if (!job->presetPath.empty() && ReadPreset(job->presetPath, *preset) != kResultOK)
                preset = std::make_unique<CPX3CanvasPreset>();
            CProjectInfo description;
            description.nWidth = job->size.x;
            description.nHeight = job->size.y;
            description.sName = job->name;
            description.sPath = vCString();
            description.fResolution = 72.0f;
            description.pCanvasSettings = preset->GetSettings();
            vCCmdTarget sender;
            job->made
                = sender.NotifyBackbone(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&description), 0);
            if (job->made == kResultOK && job->hasCanvas)
                job->restart = SaveRestartPaintingDocument();
        },
        [this, alive, job] {
            if (!alive.expired())
                CreateDone(job->saved, job->made, job->restart);
        });
}

void PXiPhone_NewFileView::HideCreatePane()
{
    CViewRuntime* runtime = IsViewLoaded() ? View()->Runtime() : nullptr;
    if (runtime && m_ignoreToken != 0)
        (void)runtime->EndIgnoringInteraction(m_ignoreToken); // only the hold this screen began
    m_ignoreToken = 0;
    if (!runtime || !createPane)
        return;
    runtime->BeginAnimations("create pane");
    createPane->SetAlpha(0.0f);
    if (createInd)
        createInd->StopAnimating();
    runtime->CommitAnimations();
}

void PXiPhone_NewFileView::CreateDone(int32_t savedResult, int32_t newResult, int32_t restartResult)
{
    HideCreatePane();
    if (savedResult != kResultOK) {
        // The open painting stays open and unsaved: no new painting replaces it.
        Tell(savedResult,
            "The open painting could not be saved, so no new painting was made (result " + std::to_string(savedResult)
                + ").");
        Report("create failed " + std::to_string(savedResult));
        return;
    }
    if (newResult != kResultOK) {
        Tell(newResult, "The new painting could not be made (result " + std::to_string(newResult) + ").");
        Report("create failed " + std::to_string(newResult));
        return;
    }
    if (restartResult != kResultOK)
        Tell(restartResult, "The restart painting could not be saved (result " + std::to_string(restartResult) + ").");
    Report("created");
    // Back to the painting screen; this screen and the gallery go with the pop.
    PopToPainting();
}

void PXiPhone_NewFileView::PopToPainting()
{
    CNavigationController* navigation = NavigationController();
    if (!navigation || navigation->PopToRoot(NavigationAnimation::Flip))
        return;
    // Refused during a flip: once more when it has ended.
    CViewRuntime* runtime = IsViewLoaded() ? View()->Runtime() : nullptr;
    std::weak_ptr<int> alive = m_alive;
    if (runtime)
        runtime->PerformAfterDelay(this, CNavigationController::kFlipSeconds + 0.1, [this, alive] {
            if (!alive.expired())
                PopToPainting();
        });
}
