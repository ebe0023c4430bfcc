/*
 * Lists the painting documents of the documents folder in a table, opens the chosen one or hands
 * it to the export handler. m_filePaths is the shared state: table rows, selection and buttons all
 * index it, so refilling it calls for a table reload and a button update, as ViewWillAppear does.
 * Opening runs from doPaintItemAtRow through ShowLoadPane, whose finished fade calls
 * StartBackgroundLoad, whose job ends in LoadDone; that either flips back to the painting or keeps
 * the gallery with a message. The fade, the job's completion and the posted result each hold a
 * weak reference to m_alive and do nothing once the screen is gone.
 */
#include <screens/PXiPhone_GalleryView.h>

#include <screens/GalleryViewText.h>
#include <screens/PXiPhone_HelpPage.h>

#include <canvas/CCanvasPresetInfo.h>
#include <document/DocumentNames.h>
#include <document/GalleryPreview.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <host/HostFileSystem.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CActivityIndicator.h>
#include <ui/views/CButton.h>
#include <ui/views/CDocumentLock.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CTextField.h>
#include <ui/views/CViewWindow.h>
#include <ui/views/ViewImages.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using galleryview::Blanks;
using galleryview::EndsWithNoCase;
using galleryview::kExtension;
using galleryview::Tell;

constexpr const char* kBrokenPainting = "Broken Painting";

// The file's date for its row: the local date and time to the minute; empty when it cannot be had.
vCString DateText(const vCString& path)
{
    std::string hostPath;
    int64_t seconds = 0;
    if (!ToHostPath(path, hostPath) || host::ModificationTime(hostPath, seconds) != host::HostError::None)
        return vCString();
    const auto when = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&when); // main thread only: the table's cells
    char text[32] = {};
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified. A date such as "2024-05-01 13:45" takes 16 characters plus the terminator.
    if (!local || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local) == 0)
        return vCString();
    vCString out;
    (void)out.SetFromUTF8(text); // short of memory the row shows no date
    return out;
}

// A row of the gallery: the preview at its own size (at most 64 x 96) on the left with a soft shadow
// frame, the title and the date beside it.
class GalleryCell : public CTableViewCell {
public:
    explicit GalleryCell(std::string identifier)
        : CTableViewCell(CellStyle::Subtitle, std::move(identifier))
    {
    }
    void LayoutSubviews() override
    {
        // The base class lays the row out first; without an image that layout stands, with one the
        // frames below replace it.
        CTableViewCell::LayoutSubviews();
        const ViewImage& image = ImageView()->Image();
        if (!image)
            return;
        const vCRect content = ContentView()->Bounds();
        // Limits the frame but never enlarges it, so a small preview keeps its own size.
        const int32_t w = std::min(image->Width(), PXiPhone_GalleryView::kPreviewWidth);
        const int32_t h = std::min(image->Height(), PXiPhone_GalleryView::kPreviewHeight);
        ImageView()->SetFrame(MakeRect(5, (content.Height() - h) / 2, w, h));
        // Uses the full preview width and not w, so titles line up in all rows however narrow a
        // preview is: with a width of 64 the text starts at 79.
        const int32_t textLeft = 5 + PXiPhone_GalleryView::kPreviewWidth + 10;
        const int32_t textWidth = std::max(content.Width() - textLeft, 0);
        // Title and date meet at the row's middle, the title 24 high above it and the date 20 high
        // below it.
        TextLabel()->SetFrame(MakeRect(textLeft, content.Height() / 2 - 24, textWidth, 24));
        DetailTextLabel()->SetFrame(MakeRect(textLeft, content.Height() / 2, textWidth, 20));
    }
};

// The gallery's view: the table over a strip of buttons along the bottom, the name pane along the
// top and the loading pane over everything.
class GalleryScreenView : public CView {
public:
    // Holds a button of 32 with a margin of 6 above and below it.
    static constexpr int32_t kStrip = 44;
    PXiPhone_GalleryView* screen { nullptr };
    void LayoutSubviews() override
    {
        // LoadView sets screen last, so a layout that happens while the view is still being built
        // does nothing.
        if (!screen)
            return;
        const vCRect b = Bounds();
        // In a view of 1024 x 768 the table is 724 high and the buttons start at y 730; Export
        // begins at x 452 and Help at 936, which leaves 8 at the right edge.
        const int32_t tableHeight = std::max(b.Height() - kStrip, 0);
        if (screen->tvTable)
            screen->tvTable->SetFrame(MakeRect(0, 0, b.Width(), tableHeight));
        if (screen->bNew)
            screen->bNew->SetFrame(MakeRect(8, tableHeight + 6, 150, 32));
        if (screen->bExport)
            screen->bExport->SetFrame(MakeRect(b.Width() / 2 - 60, tableHeight + 6, 120, 32));
        if (screen->bHelp)
            screen->bHelp->SetFrame(MakeRect(b.Width() - 88, tableHeight + 6, 80, 32));
        if (screen->namePane)
            screen->namePane->SetFrame(MakeRect(0, 0, b.Width(), 60));
        // The frame is relative to the name pane, not to the screen: 12 above, 36 high and 12
        // below fill the pane's 60.
        if (screen->nameEdit)
            screen->nameEdit->SetFrame(MakeRect(12, 12, std::max(b.Width() - 24, 0), 36));
        if (screen->loadPane)
            screen->loadPane->SetFrame(MakeRect(0, 0, b.Width(), b.Height()));
        if (screen->loadInd)
            screen->loadInd->SetFrame(MakeRect(b.Width() / 2 - 20, b.Height() / 2 - 20, 40, 40));
    }
};

// The button belongs to no view yet; the caller has to place it.
CButton* MakeButton(const char16_t* title)
{
    auto* button = PXNew<CButton>();
    VERIFY(button && "out of memory making the gallery");
    button->SetTitle(vCString(title), ControlState::Normal);
    return button;
}

} // namespace

// --- The table. ---

void PXiPhone_GalleryViewTable::TouchesBegan(vCPoint point)
{
    // Kept for TouchesEnded, which judges the swipe by the whole way from here.
    m_start = point;
    CTableView::TouchesBegan(point);
}

void PXiPhone_GalleryViewTable::TouchesEnded(vCPoint point)
{
    // The table finishes its own handling first, so a swipe is told in addition to it and not in
    // its place.
    CTableView::TouchesEnded(point);
    const int32_t dx = point.x - m_start.x;
    // The sideways way must be more than twice the vertical one: 100 across and 40 down passes
    // (100 > 80), 100 across and 50 down does not. This keeps slanted scrolling from counting as a
    // swipe.
    const int32_t dy = point.y - m_start.y;
    // A swipe to either side: far enough, and mostly sideways.
    if (gallery && std::abs(dx) > kSwipeDistance && std::abs(dx) > 2 * std::abs(dy)) {
        const vCPoint offset = ContentOffset();
        // The start point decides which row is meant. Adding the scroll offset turns it into a
        // point in the table's content: y 30 in a table scrolled by 200 is 230.
        gallery->handleSwipeFrom(vCPoint { m_start.x + offset.x, m_start.y + offset.y });
    }
}

void PXiPhone_GalleryViewTable::TappedAt(vCPoint point)
{
    if (!IsEditing()) {
        CTableView::TappedAt(point);
        return;
    }
    // The gallery's rows stay selectable while their delete controls show.
    if (SelectRowTappedAt(point).IsValid() && gallery)
        gallery->updateButtonStates();
}

// --- The screen. ---

PXiPhone_GalleryView::PXiPhone_GalleryView(CPX3UIManager* manager, CDocumentLock* lock, CPlatformServices* services)
    : m_manager(manager)
    , m_lock(lock)
    , m_services(services)
{
}

PXiPhone_GalleryView::~PXiPhone_GalleryView()
{
    // The runtime is reached through the view, so a screen whose view was never loaded has nothing
    // to cancel.
    if (CViewRuntime* runtime = IsViewLoaded() ? View()->Runtime() : nullptr) {
        runtime->CancelPreviousPerformRequests(this);
        // A hold of touches this screen began ends with it.
        if (m_ignoreToken != 0)
            (void)runtime->EndIgnoringInteraction(m_ignoreToken);
    }
    if (tvTable) {
        // The table points back at this screen in three places, all set in LoadView. They are
        // cleared so that a call from a table that is still there cannot reach a destroyed screen.
        tvTable->SetDataSource(nullptr);
        tvTable->SetTableDelegate(nullptr);
        tvTable->gallery = nullptr;
    }
}

// Builds the whole view tree once. Subviews added later lie in front, so the table and buttons
// come first, then the name pane, then the loading pane that must cover everything.
CView* PXiPhone_GalleryView::LoadView()
{
    auto* view = PXNew<GalleryScreenView>();
    VERIFY(view && "out of memory making the gallery");
    view->SetBackgroundColour(0xFF2B2F3Au);
    tvTable = view->AddNewSubview<PXiPhone_GalleryViewTable>();
    tvTable->SetRowHeight(kRowHeight);
    tvTable->SetDataSource(this);
    tvTable->SetTableDelegate(this);
    tvTable->gallery = this;
    bNew = MakeButton(u"New Painting");
    bNew->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) { doNewFileSelector(); });
    view->AddSubview(bNew);
    bExport = MakeButton(u"Export");
    bExport->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) { doFileExportSelector(); });
    view->AddSubview(bExport);
    bHelp = MakeButton(u"Help");
    bHelp->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) { doHelp(); });
    view->AddSubview(bHelp);
    // Not added to the view: ViewDidLoad hands it to the navigation bar, which is why it gets its
    // own frame here and has none in GalleryScreenView's layout.
    bBack = MakeButton(u"Painting");
    bBack->SetFrame(MakeRect(0, 0, 90, 32));
    bBack->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) { doBack(); });

    namePane = view->AddNewSubview<CView>();
    namePane->SetBackgroundColour(0xFF454A58u);
    nameEdit = namePane->AddNewSubview<CTextField>();
    nameEdit->SetShouldReturn([this](CTextField&) { return textFieldShouldReturn(); });
    // Escape closes the pane and renames nothing.
    nameEdit->SetCancel([this](CTextField&) {
        CloseNamePane(false);
        Report("not renamed");
    });
    // The pane exists from the start but is fully transparent until a name is to be edited.
    namePane->SetAlpha(0.0f);

    loadPane = view->AddNewSubview<CView>();
    loadPane->SetBackgroundColour(0xC0000000u);
    loadInd = loadPane->AddNewSubview<CActivityIndicator>();
    loadPane->SetAlpha(0.0f);
    // Hidden as well as transparent; ShowLoadPane has to undo both.
    loadPane->SetHidden(true);
    // From here on layouts reach the members, all of which are made by now.
    view->screen = this;
    return view;
}

void PXiPhone_GalleryView::ViewDidLoad()
{
    SetLeftBarButton(bBack);
}

void PXiPhone_GalleryView::ViewWillAppear(bool)
{
    if (CNavigationController* navigation = NavigationController())
        navigation->SetBarHidden(false);
    SetTitle(vCString(u"Gallery"));
    // The table gets its frame before it is filled, so that scrolling the current row to the
    // middle works with a real height.
    View()->LayoutSubviews();
    // The order matters: the table asks for its rows from m_filePaths, so the list is read before
    // the reload; the selection is made after the reload, and the buttons come last because they
    // depend on the selection.
    loadFilePaths();
    tvTable->ReloadData();
    // Editing stays on for the whole visit, so taps on rows take the second branch of
    // PXiPhone_GalleryViewTable::TappedAt.
    tvTable->SetEditing(true, false);
    const int32_t current = indexOfCurrentLoadedPainting();
    if (current != -1)
        tvTable->SelectRow(IndexPath { 0, current }, false, ScrollPosition::Middle);
    updateButtonStates();
}

void PXiPhone_GalleryView::ViewDidAppear(bool)
{
    // Everything below only builds the report, so it is skipped when nobody listens.
    if (!m_report)
        return;
    // What the list holds, and where each row in sight and its detail button are (window points).
    std::string line = "listed " + std::to_string(m_filePaths.size());
    for (size_t i = 0; i < m_filePaths.size(); ++i)
        line += (i == 0 ? ": " : ", ") + m_filePaths[i].ToUTF8();
    line += "; selected " + std::to_string(SelectedIndex());
    for (int32_t row = 0; row < tvTable->NumberOfRows(0); ++row) {
        CTableViewCell* cell = tvTable->CellForRow(IndexPath { 0, row });
        // A row without a cell or a detail button has no place to report and is passed over.
        if (!cell || !cell->AccessoryButton())
            continue;
        const vCRect b = cell->AccessoryButton()->Bounds();
        const vCPoint at = cell->AccessoryButton()->ConvertTo(vCPoint { b.Width() / 2, b.Height() / 2 }, nullptr);
        line += "; row " + std::to_string(row) + " detail at " + std::to_string(at.x) + " " + std::to_string(at.y);
    }
    for (const auto& [label, button] : { std::pair<const char*, CButton*> { "new", bNew }, { "export", bExport } }) {
        if (!button)
            continue;
        const vCRect b = button->Bounds();
        const vCPoint at = button->ConvertTo(vCPoint { b.Width() / 2, b.Height() / 2 }, nullptr);
        line += std::string("; ") + label + " at " + std::to_string(at.x) + " " + std::to_string(at.y);
    }
    Report(line);
}

void PXiPhone_GalleryView::Report(const std::string& line)
{
    if (m_report)
        m_report(line);
}

// True promises a path that is not empty. Callers append the file name to it directly, with no
// separator of their own, so the path must already end with one.
bool PXiPhone_GalleryView::DocumentsFolder(vCString& out)
{
    vCFolderRef folder;
    (void)GetDocumentsFolderPath(folder); // always 0: the folder's validity tells
    if (!folder.IsValid())
        return false;
    out = folder.GetStoredPath();
    return !out.IsEmpty();
}

// Reduces a name to what identifies the painting: "Sunset .ptg" and " Sunset" both give "Sunset".
// The ending matches in any case, but the case of the rest is kept.
vCString PXiPhone_GalleryView::NameKey(const vCString& name)
{
    vCString key = vCString::TrimmedCopy(name, Blanks());
    if (EndsWithNoCase(key, kExtension)) {
        key = key.Left(key.Length() - 4);
        // Blanks that stood before the ending are at the end only now, hence the second trim.
        key.Trim(Blanks());
    }
    return key;
}

bool PXiPhone_GalleryView::KeysMatch(const vCString& a, const vCString& b)
{
    const vCString ka = NameKey(a);
    const vCString kb = NameKey(b);
    // Empty keys are settled before the comparison: two of them match, one alone never does. So a
    // file called "Sunset.ptg" does not count as open while no painting has a name.
    if (ka.IsEmpty() || kb.IsEmpty())
        return ka.IsEmpty() && kb.IsEmpty();
    return ka == kb;
}

vCString PXiPhone_GalleryView::CurrentPaintingName() const
{
    CProjectInfo* info = nullptr;
    // The address of info travels as the message's argument, and the answer is written through it.
    // When nothing answers, info stays null and the name is empty.
    if (m_manager)
        (void)m_manager->QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0);
    return info ? info->sName : vCString();
}

void PXiPhone_GalleryView::loadFilePaths()
{
    vCString folder;
    // The two failures differ: without a documents folder the old list stays, while a folder that
    // cannot be listed empties it.
    if (!DocumentsFolder(folder))
        return; // the list keeps what it had
    std::string hostFolder;
    std::vector<host::FolderEntry> entries;
    if (!ToHostPath(folder, hostFolder) || host::ListFolder(hostFolder, entries) != host::HostError::None) {
        m_filePaths.clear();
        return;
    }
    // Collected aside and moved in at the end, so the list is replaced in one step. The order is
    // the one ListFolder gives; nothing is sorted here.
    std::vector<vCString> names;
    for (const host::FolderEntry& entry : entries) {
        // Hidden files (".DS_Store", a bare ".ptg") and folders are no paintings; nor is anything that
        // is not a regular file, such as a link to a folder.
        if (entry.isFolder || entry.name.empty() || entry.name[0] == '.')
            continue;
        vCString name;
        FromHostPath(entry.name, name);
        // The file itself is looked at last, and only for names with the right ending.
        if (EndsWithNoCase(name, kExtension) && host::IsRegularFile(hostFolder + entry.name))
            names.push_back(name);
    }
    m_filePaths = std::move(names);
}

int32_t PXiPhone_GalleryView::indexOfCurrentLoadedPainting() const
{
    CProjectInfo* info = nullptr;
    if (m_manager)
        (void)m_manager->QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0);
    if (!info)
        return -1;
    vCString name = info->sName;
    // The open painting's name may come without its ending, while the list holds full file names,
    // so "Sunset" is looked up as "Sunset.ptg".
    if (!EndsWithNoCase(name, kExtension))
        (void)name.AppendChars(kExtension); // as with +=: short of memory the text stays as it was
    for (size_t i = 0; i < m_filePaths.size(); ++i) {
        // Case is ignored here, unlike in the keys of NameKey. The first match wins.
        if (m_filePaths[i].Length() == name.Length() && m_filePaths[i].CompareNoCase(name) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t PXiPhone_GalleryView::SelectedIndex() const
{
    if (!tvTable)
        return -1;
    const IndexPath selected = tvTable->SelectedRow();
    // The table may still hold a selection from a longer list: row 5 with three paintings left
    // gives -1. Callers index m_filePaths with the result and rely on this test.
    if (!selected.IsValid() || selected.row >= static_cast<int32_t>(m_filePaths.size()))
        return -1;
    return selected.row;
}

void PXiPhone_GalleryView::updateButtonStates()
{
    // Call this after every change of the list or the selection. The condition is the same one
    // that doFileExportSelector tests.
    if (bExport)
        bExport->SetEnabled(SelectedIndex() != -1);
}

// --- Rows. ---

int32_t PXiPhone_GalleryView::NumberOfRows(CTableView&, int32_t)
{
    return static_cast<int32_t>(m_filePaths.size());
}

CTableViewCell* PXiPhone_GalleryView::CellForRow(CTableView& table, IndexPath path)
{
    // The cast fails for a null as well as for a cell of another class; a new cell is made in both
    // cases.
    auto* cell = dynamic_cast<GalleryCell*>(table.DequeueReusableCell(kRowIdentifier));
    if (!cell)
        cell = PXNew<GalleryCell>(kRowIdentifier);
    VERIFY(cell && "out of memory making a gallery row");
    cell->SetAccessory(CellAccessory::DetailDisclosureButton);
    // A row outside the list still gets a cell, because the table expects one.
    if (path.row < 0 || path.row >= static_cast<int32_t>(m_filePaths.size()))
        return cell;
    const vCString& fileName = m_filePaths[static_cast<size_t>(path.row)];
    vCString title = fileName;
    // At least one character must remain: "a.ptg" has length 5 and shows as "a", while a bare
    // ".ptg" would stay as it is.
    if (title.Length() >= 5 && EndsWithNoCase(title, kExtension))
        title = title.Left(title.Length() - 4);
    cell->TextLabel()->SetText(title);
    vCString folder;
    if (DocumentsFolder(folder)) {
        const vCString file = vCString::Concat(folder, fileName);
        // Every painting the program makes shows its stored preview fitted into the row; only a file
        // that cannot be read as one shows the broken-painting picture.
        vCRPoint size {};
        CImage* preview = DrawPaintingPreview(
            file, static_cast<float>(kPreviewWidth), static_cast<float>(kPreviewHeight), &size, nullptr);
        cell->ImageView()->SetImage(preview ? AdoptViewImage(preview) : ViewImageNamed(kBrokenPainting, 1));
        cell->DetailTextLabel()->SetText(DateText(file));
    }
    // Laid out again now because the frames depend on the image that was just set.
    cell->LayoutSubviews();
    return cell;
}

void PXiPhone_GalleryView::DidSelectRow(CTableView&, IndexPath)
{
    updateButtonStates();
}

void PXiPhone_GalleryView::AccessoryButtonTapped(CTableView& table, IndexPath path)
{
    // Selecting the row first is required and not just for show: after the fade
    // StartBackgroundLoad opens the selected row, not the one passed along here.
    table.SelectRow(path, false, ScrollPosition::Middle);
    updateButtonStates();
    doPaintItemAtRow(path.row);
}

// --- Opening. ---

void PXiPhone_GalleryView::doPaintSelected()
{
    const int32_t row = SelectedIndex();
    if (row != -1)
        doPaintItemAtRow(row);
}

// The row serves for the range test and the already-open test alone. The load itself reads the
// selection later, so callers must pass the selected row, as both do.
void PXiPhone_GalleryView::doPaintItemAtRow(int32_t row)
{
    if (row < 0 || row >= static_cast<int32_t>(m_filePaths.size()))
        return;
    if (KeysMatch(m_filePaths[static_cast<size_t>(row)], CurrentPaintingName())) {
        // Already open: nothing to load.
        Report("open " + m_filePaths[static_cast<size_t>(row)].ToUTF8() + ": already open");
        FlipBack();
        return;
    }
    ShowLoadPane();
}

void PXiPhone_GalleryView::ShowLoadPane()
{
    CViewRuntime* runtime = View()->Runtime();
    // Tested before anything is shown, so the pane cannot be left covering a screen on which no
    // load will start.
    if (!runtime || !m_lock || !loadPane) {
        Tell(kResultUnavailable, "The painting cannot be opened from this screen.");
        return;
    }
    loadPane->SetHidden(false);
    View()->BringSubviewToFront(loadPane);
    std::weak_ptr<int> alive = m_alive;
    runtime->BeginAnimations("load pane");
    // The load waits for the end of the fade, so the pane is fully in sight before the work
    // begins.
    runtime->SetAnimationDidStop([this, alive](const std::string&, bool) {
        if (!alive.expired())
            StartBackgroundLoad();
    });
    loadPane->SetAlpha(1.0f);
    if (loadInd)
        loadInd->StartAnimating();
    runtime->CommitAnimations();
}

void PXiPhone_GalleryView::StartBackgroundLoad()
{
    CViewRuntime* runtime = View()->Runtime();
    if (!runtime || !m_lock)
        return;
    // Read again instead of being passed in, because the list and the selection can change during
    // the fade.
    const int32_t row = SelectedIndex();
    if (row == -1) {
        // Nothing is selected (the list may have emptied meanwhile): nothing is loaded, and touches,
        // never held off, stay on.
        LoadDone(kResultOK, kResultOK, false);
        return;
    }
    // No touch may start a command, a stroke or a screen change while the job runs; the document lock
    // holds the idle loop off engine work for as long.
    m_ignoreToken = runtime->BeginIgnoringInteraction();
    // A copy and not a reference: the job uses it while m_filePaths may be replaced.
    const vCString fileName = m_filePaths[static_cast<size_t>(row)];
    const bool alreadyOpen = KeysMatch(fileName, CurrentPaintingName());
    // Asked before the job starts, so that the job needs neither the manager nor this screen; it
    // captures no this and can finish after the screen has gone.
    void* canvas = nullptr;
    if (m_manager)
        (void)m_manager->QueryBackbone(ResourceIds::kMsgCurrentCanvas, 0, reinterpret_cast<PXMsgWord>(&canvas), 0);
    struct Results {
        int32_t open { kResultOK };
        int32_t restart { kResultOK };
        bool opened { false };
    };
    // Shared by the job, which fills it, and the completion, which reads it; it lives until both
    // are done.
    auto results = std::make_shared<Results>();
    std::weak_ptr<int> alive = m_alive;
    Report("open " + fileName.ToUTF8() + ": loading");
    m_lock->RunJob(
        *runtime,
        [results, fileName, alreadyOpen, canvas] {
            if (alreadyOpen)
                return;
            results->opened = true;
            results->open = OpenPaintingFromGallery(fileName);
            // The restart painting is saved only after a successful open and when there was a
            // canvas, so a failed open leaves the earlier one in place.
            if (results->open == kResultOK && canvas)
                results->restart = SaveRestartPaintingDocument();
        },
        [this, alive, results] {
            if (!alive.expired())
                LoadDone(results->open, results->restart, results->opened);
        });
}

// Opens the painting in the calling thread and returns the open result; a failed restart save
// shows only through LoadDone. For a painting that is already open it returns kResultOK without
// loading.
int32_t PXiPhone_GalleryView::doBackgroundFileLoadWithPath(const vCString& fileName)
{
    int32_t open = kResultOK;
    int32_t restart = kResultOK;
    const bool opened = !KeysMatch(fileName, CurrentPaintingName());
    if (opened) {
        open = OpenPaintingFromGallery(fileName);
        void* canvas = nullptr;
        if (m_manager)
            (void)m_manager->QueryBackbone(ResourceIds::kMsgCurrentCanvas, 0, reinterpret_cast<PXMsgWord>(&canvas), 0);
        if (open == kResultOK && canvas)
            restart = SaveRestartPaintingDocument();
    }
    CViewRuntime* runtime = IsViewLoaded() ? View()->Runtime() : nullptr;
    // Without a runtime there is no queue to post to, so the end is handled at once, before the
    // return.
    if (!runtime) {
        LoadDone(open, restart, opened);
        return open;
    }
    std::weak_ptr<int> alive = m_alive;
    runtime->Post([this, alive, open, restart, opened] {
        if (!alive.expired())
            LoadDone(open, restart, opened);
    });
    return open;
}

// The common end of every load. opened tells whether a load was tried at all, not whether it
// succeeded; openResult tells that.
void PXiPhone_GalleryView::LoadDone(int32_t openResult, int32_t restartResult, bool opened)
{
    if (CViewRuntime* runtime = IsViewLoaded() ? View()->Runtime() : nullptr) {
        // Only the hold this screen's job began is ended here.
        if (m_ignoreToken != 0)
            (void)runtime->EndIgnoringInteraction(m_ignoreToken);
        // A load that never showed the pane, such as one through doBackgroundFileLoadWithPath, has
        // nothing to fade out.
        if (loadPane && loadPane->Alpha() != 0.0f) {
            runtime->BeginAnimations("load pane");
            loadPane->SetAlpha(0.0f);
            if (loadInd)
                loadInd->StopAnimating();
            runtime->CommitAnimations();
        }
    }
    // Cleared so that the destructor does not end the same hold a second time.
    m_ignoreToken = 0;
    if (!opened) {
        // Nothing was loaded; the gallery stays unless the painting was already the open one.
        if (SelectedIndex() != -1)
            FlipBack();
        return;
    }
    if (openResult != kResultOK) {
        // The open painting is as it was; the gallery stays so that the painter can choose again.
        Tell(openResult, "The painting could not be opened (result " + std::to_string(openResult) + ").");
        Report("open failed " + std::to_string(openResult));
        return;
    }
    // A failed restart save is told, but the painting is open all the same, so the screen still
    // flips back to it.
    if (restartResult != kResultOK)
        Tell(restartResult, "The restart painting could not be saved (result " + std::to_string(restartResult) + ").");
    Report("opened");
    FlipBack();
}

void PXiPhone_GalleryView::FlipBack()
{
    if (CNavigationController* navigation = NavigationController())
        (void)navigation->Pop(NavigationAnimation::Flip); // refused only during a flip
}

void PXiPhone_GalleryView::doBack()
{
    FlipBack();
}

void PXiPhone_GalleryView::doHelp()
{
    // Each visit makes a new help page, and the navigation controller is given ownership of it.
    if (CNavigationController* navigation = NavigationController())
        (void)navigation->Push(std::make_unique<PXiPhone_HelpPage>(vCString(u"PXiPhone_HelpGallery")),
            NavigationAnimation::Flip); // refused only during a flip
}

void PXiPhone_GalleryView::doFileExportSelector()
{
    const int32_t row = SelectedIndex();
    vCString folder;
    // Returns without a message: the Export button is disabled while nothing is selected.
    if (row == -1 || !DocumentsFolder(folder))
        return;
    if (!m_exportHandler) {
        Tell(kResultBadFormat, "Exporting paintings is not available in this version.");
        return;
    }
    const vCString& fileName = m_filePaths[static_cast<size_t>(row)];
    // Passes the full path and the bare name as UTF-8: for "Sunset.ptg" the second is "Sunset".
    m_exportHandler(vCString::Concat(folder, fileName).ToUTF8(), NameKey(fileName).ToUTF8());
}
