/*
 * Shows the engine's layers as a table, top layer first, and turns taps, swipes, drags and the add
 * sheet into engine commands. The engine holds the truth: counts and indices are asked for afresh,
 * and rows and layers are converted by counting from opposite ends. An edit runs its command
 * first, then compares the engine with what was expected, and only then animates the table or,
 * when the command was refused, brings the rows back in line and tells the user. Thumbnails are
 * held back while the screen is coming up and rendered in batches. Work that runs later checks a
 * life token before it touches the screen.
 */
#include <screens/PXiPhone_LayersView.h>

#include <screens/PXiPhone_LayerCell.h>
#include <screens/PickedPictures.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/LayerMessages.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/Verify.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CViewLayout.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>
#include <widgets/CImWidget.h>

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kPictureSide = 960;

constexpr const char16_t* kLayoutName = u"PXiPhone_LayersView";

} // namespace

// Either pointer may be null: without a manager the screen counts no layers, and without services
// the add sheet offers no camera and the picture list is empty.
PXiPhone_LayersView::PXiPhone_LayersView(CPX3UIManager* manager, CPlatformServices* services)
    : m_manager(manager)
    , m_services(services)
{
}

PXiPhone_LayersView::~PXiPhone_LayersView()
{
    // Delayed calls still queued for this screen are dropped; the life token guards the rest.
    if (CViewRuntime* runtime = IsViewLoaded() ? View()->Runtime() : nullptr)
        runtime->CancelPreviousPerformRequests(this);
    // The view tree belongs to the base class and is still standing here, so the table must lose
    // its pointers to this screen before the screen's own part is gone.
    if (tableLayers) {
        tableLayers->SetDataSource(nullptr);
        tableLayers->SetTableDelegate(nullptr);
        tableLayers->parentView = nullptr;
    }
    // The hook captured this screen, and a later layout pass of the root would call it.
    if (auto* root = IsViewLoaded() ? dynamic_cast<PXiPhone_LayersRootView*>(View()) : nullptr)
        root->SetAfterLayout(nullptr);
}

// The table keeps the top edge it has and takes the rest of the height at full width: bounds of
// 320 x 480 with a top of 44 give it 436 points. The hook runs last, when the table's new frame
// decides which rows are in sight.
void PXiPhone_LayersRootView::LayoutSubviews()
{
    if (!m_table)
        return;
    const vCRect bounds = Bounds();
    // A top below the bounds would give the table a negative height; clamped, the height is 0 at
    // worst.
    const int32_t top = std::clamp(m_table->Frame().top, 0, bounds.Height());
    m_table->SetFrame(MakeRect(0, top, bounds.Width(), bounds.Height() - top));
    if (m_afterLayout)
        m_afterLayout();
}

CView* PXiPhone_LayersView::LoadView()
{
    vCFile file;
    CView* root = nullptr;
    if (vCFile::OpenAppRelative(&file, vCString(kLayersLayoutFile), vCFile::kModeRead, 0) == kResultOK) {
        // Read whole into memory: the screen and every row are laid out from it without a file read.
        m_layouts = std::make_unique<vCMemFile>();
        if (m_layouts->WriteFromStream(&file, 0, file.GetSize()) != kResultOK || m_layouts->Rewind() != kResultOK)
            m_layouts.reset(); // the rows read the file themselves
        root = LoadLayout(kLayoutName, m_layouts ? static_cast<vCStream*>(m_layouts.get()) : &file);
    }
    std::string problems;
    // A failed bind is told but does not end the load: whichever outlets were bound are kept, and
    // the blocks below fill the gaps.
    if (root) {
        CLayoutBinding binding;
        binding.Outlet("tableLayers", &tableLayers);
        binding.Outlet("bAdd", &bAdd);
        binding.Outlet("bDone", &bDone);
        binding.Action("doLayerAdd", [this](CControl&, uint32_t) { doLayerAdd(); });
        binding.Action("doDone", [this](CControl&, uint32_t) { doDone(); });
        if (binding.Bind(root, &problems) != kResultOK)
            TellScreenProblem(kResultCreateFailure, "The layers screen's layout is incomplete: " + problems);
    } else {
        TellScreenProblem(kResultCreateFailure, "The layers screen's layout is missing from the bundle.");
        root = PXNew<CView>();
        VERIFY(root && "out of memory making the layers screen");
    }
    // Without its layout the screen still stands, so that it can be left: an empty table and the buttons.
    if (!tableLayers) {
        // Setting a row problem here also skips the trial row below and makes NumberOfRows answer
        // 0.
        tableLayers = root->AddNewSubview<PXiPhone_LayerViewTable>();
        m_rowProblems = "the screen's layout has no table";
    }
    // A plain button, so that later code can use bAdd without a null check.
    if (!bAdd)
        bAdd = root->AddNewSubview<CButton>();
    if (!bDone) {
        // The layout's doDone action cannot reach a button made here, so it gets its own.
        bDone = root->AddNewSubview<CButton>();
        bDone->SetTitle(u"Done", ControlState::Normal);
        bDone->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) { doDone(); });
    }
    // The done button goes to the bar, which shows it; the screen owns it.
    (void)bDone->TakeFromSuperview();
    // The plain root made when the layout is missing is not of this class and goes without the
    // table's layout and the hook.
    if (auto* layersRoot = dynamic_cast<PXiPhone_LayersRootView*>(root)) {
        layersRoot->SetTable(tableLayers);
        // The navigation gives the view its frame after the will-appear: the rows that come into sight
        // then get their thumbnails in one batch too.
        layersRoot->SetAfterLayout([this] {
            if (m_deferThumbnails)
                FillThumbnailsInSight();
        });
    }
    // The rows' layout is checked once: without it the table shows no rows, and the painter is told.
    if (m_rowProblems.empty()) {
        // A trial row, made only to fill m_rowProblems and deleted at once.
        if (PXiPhone_LayerCell* row
            = PXiPhone_LayerCell::Make(this, m_manager, kRowIdentifier, &m_rowProblems, m_layouts.get()))
            PXDelete(row);
        else
            TellScreenProblem(kResultCreateFailure, "The layer rows cannot be shown: " + m_rowProblems);
    }
    tableLayers->SetRowHeight(PXiPhone_LayerCell::kRowHeight);
    // Connected after the trial row, because NumberOfRows reads m_rowProblems and its answer must
    // be settled before the table asks.
    tableLayers->SetDataSource(this);
    tableLayers->SetTableDelegate(this);
    return root;
}

// Runs after LoadView and relies on the buttons and the table it left behind, which are non-null
// whether or not the layout was found.
void PXiPhone_LayersView::ViewDidLoad()
{
    if (m_manager)
        SetTitle(m_manager->InterfaceText(ResourceIds::kTextLayersTitle));
    SetRightBarButton(EditButton());
    SetLeftBarButton(bDone);
    if (m_manager) {
        // Rows keep 64 x 96 thumbnails: the engine is told only when its size differs.
        int32_t size[2] = { 0, 0 };
        (void)m_manager->QueryBackbone(ResourceIds::kMsgLayerImageSize, 0, reinterpret_cast<PXMsgWord>(size), 0);
        if (size[0] != PXiPhone_LayerCell::kThumbWidth || size[1] != PXiPhone_LayerCell::kThumbHeight) {
            size[0] = PXiPhone_LayerCell::kThumbWidth;
            size[1] = PXiPhone_LayerCell::kThumbHeight;
            (void)m_manager->NotifyBackbone(ResourceIds::kMsgLayerImageSize, 0, reinterpret_cast<PXMsgWord>(size), 0);
        }
    }
    // The destructor clears this pointer again.
    tableLayers->parentView = this;
}

void PXiPhone_LayersView::ViewWillAppear(bool)
{
    // The painting screen hides the bar; this screen shows it, with its title and buttons.
    if (CNavigationController* navigation = NavigationController())
        navigation->SetBarHidden(false);
    // Laid out before the reload, so the table has its frame when it works out which rows to ask
    // for.
    View()->LayoutSubviews();
    // Must be set before the reload: FillRow reads it and leaves the pictures empty, so that one
    // batch can make them at the end.
    m_deferThumbnails = true;
    tableLayers->ReloadData();
    updateButtonsForEditMode(-1);
    // Scrolls to the current layer before the batch below, so the rows this brings into sight are
    // part of it.
    selectLayer(-1, true);
    FillThumbnailsInSight();
}

// Collects the rows that have a cell but no picture and renders them with one engine query. Rows
// that already have a picture are left alone, so calling this again costs little, and a row whose
// thumbnail failed is tried again.
void PXiPhone_LayersView::FillThumbnailsInSight()
{
    if (!m_manager || !tableLayers)
        return;
    // The two lists run in parallel: entry i of the indices, and so of the thumbnails, belongs to
    // entry i of the cells.
    std::vector<PXiPhone_LayerCell*> cells;
    std::vector<int32_t> indices;
    for (int32_t row = 0; row < tableLayers->NumberOfRows(0); ++row) {
        auto* cell = dynamic_cast<PXiPhone_LayerCell*>(tableLayers->CellForRow(IndexPath { 0, row }));
        if (cell && cell->ImageView() && !cell->ImageView()->Image()) {
            cells.push_back(cell);
            indices.push_back(layerIndexFromRowIndex(row));
        }
    }
    if (cells.empty())
        return;
    std::vector<std::shared_ptr<CImage>> thumbnails = MakeThumbnails(indices);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i]->ImageView()->SetImage(std::move(thumbnails[i]));
}

void PXiPhone_LayersView::ViewDidAppear(bool)
{
    // From here on a row that scrolls into sight renders its own thumbnail in FillRow. The fill
    // below catches rows still without one.
    m_deferThumbnails = false;
    FillThumbnailsInSight();
    ReportRows("shown");
}

namespace {

// The view's centre converted out of its own coordinates: a 40 x 30 view starts from 20, 15. The
// places in a report go through the same conversion, so they can be compared with each other.
std::string At(CView* view)
{
    if (!view)
        return "nowhere";
    const vCRect bounds = view->Bounds();
    const vCPoint centre = view->ConvertTo(vCPoint { bounds.Width() / 2, bounds.Height() / 2 }, nullptr);
    return "at " + std::to_string(centre.x) + " " + std::to_string(centre.y);
}

} // namespace

// Waits for the table's update time plus the usual delay, so that the places are read after the
// rows have stopped moving. The event text is copied into the call, as the caller's string may be
// gone by then.
void PXiPhone_LayersView::ReportWhenSettled(const std::string& event)
{
    if (m_report)
        PerformLater([event](PXiPhone_LayersView& screen) { screen.ReportRows(event); },
            CTableView::kUpdateSeconds + kDelaySeconds);
}

// Writes one line for the report callback, for example "shown: 2 rows; add at 300 22; edit at ..."
// followed by the rows. It does nothing without a callback, so callers need not check.
void PXiPhone_LayersView::ReportRows(const std::string& event)
{
    if (!m_report || !tableLayers)
        return;
    std::string line = event + ": " + std::to_string(tableLayers->NumberOfRows(0)) + " rows; add " + At(bAdd)
        + "; edit " + At(EditButton()) + "; done " + At(bDone);
    for (int32_t row = 0; row < tableLayers->NumberOfRows(0); ++row) {
        auto* cell = dynamic_cast<PXiPhone_LayerCell*>(tableLayers->CellForRow(IndexPath { 0, row }));
        // The table may have no layer cell for this row; it is left out, but the row numbers of
        // the others still hold.
        if (!cell)
            continue;
        const vCPoint right = cell->ConvertTo(vCPoint { cell->Bounds().Width(), 0 }, nullptr);
        line += "; row " + std::to_string(row) + " " + At(cell) + " right " + std::to_string(right.x) + " eye "
            + At(cell->bVisible);
    }
    m_report(line);
}

void PXiPhone_LayersView::ViewWillDisappear(bool)
{
    // Three layers with the middle one hidden give "left: 3 layers; visible 1 0 1".
    if (m_report && m_manager) {
        // The engine's layers as the screen leaves them, top first.
        std::string line = "left: " + std::to_string(layerCount()) + " layers; visible";
        for (int32_t index = layerCount() - 1; index >= 0; --index) {
            LayerValueRecord record;
            record.nIndex = index;
            (void)m_manager->QueryBackbone(
                ResourceIds::kMsgLayerVisibility, 0, reinterpret_cast<PXMsgWord>(&record), 0);
            line += record.value.f == 1.0f ? " 1" : " 0";
        }
        m_report(line);
    }
    // The screen coming back shows the layers as they are now.
    if (CNavigationController* navigation = NavigationController()) {
        // Only another screen that is already on top with its view loaded is asked to redraw.
        if (CViewController* top = navigation->TopViewController(); top && top != this && top->IsViewLoaded())
            top->View()->SetNeedsDisplay();
    }
}

// Asked from the engine on every call and not cached: the edits below call it before and after a
// command to see whether the command took effect. A negative answer counts as 0.
int32_t PXiPhone_LayersView::layerCount() const
{
    if (!m_manager)
        return 0;
    int32_t count = 0;
    (void)m_manager->QueryBackbone(ResourceIds::kMsgLayerCount, 0, reinterpret_cast<PXMsgWord>(&count), 0);
    return std::max(count, 0);
}

// With 4 layers row 0 is layer 3 and row 3 is layer 0. The row is not checked against the count,
// and the result holds only until the number of layers changes.
int32_t PXiPhone_LayersView::layerIndexFromRowIndex(int32_t row) const
{
    return m_manager ? layerCount() - 1 - row : -1;
}

// The same subtraction the other way round: of 4 layers, layer 3 is row 0. After an add or a
// delete the same layer index gives another row, so it matters on which side of the command this
// is called.
int32_t PXiPhone_LayersView::rowIndexFromLayerIndex(int32_t index) const
{
    return m_manager ? layerCount() - 1 - index : -1;
}

// -1 without a manager or when the query leaves the index untouched; callers take it as no current
// layer.
int32_t PXiPhone_LayersView::CurrentLayer() const
{
    int32_t index = -1;
    if (m_manager)
        (void)m_manager->QueryBackbone(ResourceIds::kMsgLayerCurrent, 0, reinterpret_cast<PXMsgWord>(&index), 0);
    return index;
}

// The index goes in through nIndex and the serial comes back in nSecond. MoveRow uses it to
// recognise a layer whose index has changed.
int32_t PXiPhone_LayersView::SerialOfLayer(int32_t index) const
{
    LayerValueRecord record;
    record.nIndex = index;
    if (m_manager)
        (void)m_manager->QueryBackbone(ResourceIds::kMsgLayerSerialOfLayer, 0, reinterpret_cast<PXMsgWord>(&record), 0);
    return record.nSecond;
}

// Layer 5 travels as the words 5 and 0, layer -1 as -1 and -1, so that both read the same as one
// 64-bit number. The manager is used unchecked here, so callers test it first.
int32_t PXiPhone_LayersView::Run(uint32_t command, int32_t layer, bool managerSends)
{
    // The argument is 64 bits wide: the index's sign extension travels in the second word.
    return m_manager->ExecuteCommand(
        command, static_cast<PXMsgWord>(layer), layer < 0 ? -1 : 0, managerSends ? m_manager : nullptr, 0);
}

// The record goes by address, and callers pass one from their own stack, so it has to be used up
// before the command returns.
int32_t PXiPhone_LayersView::RunWithRecord(uint32_t command, const void* record)
{
    return m_manager->ExecuteCommand(command, reinterpret_cast<PXMsgWord>(record), 0, m_manager, 0);
}

void PXiPhone_LayersView::PerformLater(std::function<void(PXiPhone_LayersView&)> call, double delay)
{
    // Without a loaded view or a runtime the call is dropped, not run at once.
    CViewRuntime* runtime = IsViewLoaded() ? View()->Runtime() : nullptr;
    if (!runtime)
        return;
    // The queued call holds the token weakly, so it does not keep it alive. When the token has
    // expired, the screen pointer in the call is not touched.
    std::weak_ptr<int> alive = m_alive;
    runtime->PerformAfterDelay(this, delay, [this, alive, call = std::move(call)] {
        if (!alive.expired())
            call(*this);
    });
}

void PXiPhone_LayersView::Refused(const std::string& what)
{
    TellScreenProblem(kResultBadArgument, what);
}

// Reloads the table when its number of rows differs from the engine's layers, and says whether it
// did. Only the counts are compared: a changed order with the same count goes unnoticed here.
bool PXiPhone_LayersView::MatchEngine()
{
    if (!tableLayers || tableLayers->NumberOfRows(0) == layerCount())
        return false;
    tableLayers->ReloadData();
    return true;
}

void PXiPhone_LayersView::updateButtonsForEditMode(int32_t count)
{
    // -1 asks the engine; callers that have just counted the layers pass the number.
    if (count == -1)
        count = layerCount();
    // With a single layer there is nothing to delete, reorder or merge, so edit mode cannot be
    // entered. Add and Done rest while editing, which leaves the edit button as the way out.
    EditButton()->SetEnabled(count > 1);
    bAdd->SetEnabled(!IsEditing());
    bDone->SetEnabled(!IsEditing());
}

void PXiPhone_LayersView::SetEditing(bool editing, bool animated)
{
    // The base class goes first, so that IsEditing already gives the new state to the button
    // update below and to rows the table asks for meanwhile.
    CViewController::SetEditing(editing, animated);
    if (!tableLayers)
        return;
    tableLayers->SetEditing(editing, animated);
    // Only the visible rows are told here; a row that comes into sight later gets its mode in
    // CellForRow.
    for (CTableViewCell* cell : tableLayers->VisibleCells()) {
        if (auto* row = dynamic_cast<PXiPhone_LayerCell*>(cell))
            row->setEditing(editing);
    }
    // Puts the table's selection back on the engine's current layer when edit mode ends.
    if (!editing)
        selectLayer(-1, false);
    updateButtonsForEditMode(-1);
}

// An index of -1 stands for the engine's current layer; if there is none either, the selection
// stays as it is.
void PXiPhone_LayersView::selectLayer(int32_t index, bool scroll)
{
    if (!m_manager || !tableLayers)
        return;
    if (index == -1)
        index = CurrentLayer();
    if (index == -1)
        return;
    const IndexPath path { 0, rowIndexFromLayerIndex(index) };
    // The row is worked out from the engine's count, while the table may still hold another number
    // of rows in the middle of a change.
    if (path.row < 0 || path.row >= tableLayers->NumberOfRows(0))
        return;
    tableLayers->SelectRow(path, true, ScrollPosition::None);
    if (scroll)
        tableLayers->ScrollToRow(path, ScrollPosition::Middle, false);
}

// A problem with the rows' layout hides the layers altogether, so the table does not ask for rows
// that cannot be built.
int32_t PXiPhone_LayersView::NumberOfRows(CTableView&, int32_t)
{
    return m_rowProblems.empty() ? layerCount() : 0;
}

int32_t PXiPhone_LayersView::HeightForRow(CTableView&, IndexPath)
{
    return PXiPhone_LayerCell::kRowHeight;
}

CTableViewCell* PXiPhone_LayersView::CellForRow(CTableView& table, IndexPath path)
{
    // A row from the reuse pool still shows its former layer, so it is filled again below just
    // like a new one.
    auto* cell = dynamic_cast<PXiPhone_LayerCell*>(table.DequeueReusableCell(kRowIdentifier));
    if (!cell) {
        std::string problems;
        cell = PXiPhone_LayerCell::Make(this, m_manager, kRowIdentifier, &problems, m_layouts.get());
    }
    if (!cell) {
        // The bundle changed under the program since the screen checked the rows' layout: a blank row
        // stands in, so the table keeps its shape.
        auto* blank = PXNew<CTableViewCell>(CellStyle::Default, kBlankRowIdentifier);
        VERIFY(blank && "out of memory making a layer row");
        return blank;
    }
    if (m_manager)
        FillRow(*cell, layerIndexFromRowIndex(path.row));
    // Set on every row handed out, as a reused one may have been put away in the other mode. It
    // comes after FillRow, whose merge title stays when the row cannot yet find itself in the
    // table.
    cell->setEditing(IsEditing());
    return cell;
}

// Takes the index from the caller and passes real values, not -1, so the row need not look for
// itself in a table that may not hold it yet.
void PXiPhone_LayersView::FillRow(PXiPhone_LayerCell& cell, int32_t index)
{
    LayerValueRecord record;
    record.nIndex = index;
    record.value.f = 0.0f;
    (void)m_manager->QueryBackbone(ResourceIds::kMsgLayerVisibility, 0, reinterpret_cast<PXMsgWord>(&record), 0);
    cell.updateVisibilityButton(record.value.f == 1.0f ? 1 : 0);
    cell.SetMergeTitle(index != 0 ? u"Merge Down" : u"Merge All");
    // Cleared between the two queries, or an unanswered opacity query would show the visibility as
    // an opacity.
    record.value.f = 0.0f;
    (void)m_manager->QueryBackbone(ResourceIds::kMsgLayerOpacity, 0, reinterpret_cast<PXMsgWord>(&record), 0);
    cell.updateLayerOpacity(record.value.f);
    // While thumbnails are held back, the null image also wipes the old picture of a reused row
    // and marks the row for FillThumbnailsInSight.
    cell.ImageView()->SetImage(m_deferThumbnails ? nullptr : MakeThumbnail(index));
}

// One index yields one entry, so front() exists even on failure; the entry is then null.
std::shared_ptr<CImage> PXiPhone_LayersView::MakeThumbnail(int32_t index) const
{
    return MakeThumbnails({ index }).front();
}

// Finds the part of the 64 x 96 box that the painting covers. A canvas of 2048 x 1536 has the
// scales 64 / 2048 = 0.03125 and 96 / 1536 = 0.0625; the smaller one gives 64 x 48, placed at left
// 0 and top (96 - 48) / 2 = 24.
vCRect PXiPhone_LayersView::ThumbnailArea() const
{
    constexpr int32_t kWidth = PXiPhone_LayerCell::kThumbWidth;
    constexpr int32_t kHeight = PXiPhone_LayerCell::kThumbHeight;
    CCanvas* canvas = nullptr;
    if (m_manager)
        (void)m_manager->QueryBackbone(ResourceIds::kMsgCurrentCanvas, 0, reinterpret_cast<PXMsgWord>(&canvas), 0);
    // Without a usable canvas there is no aspect to keep, and a size of 0 would be divided by
    // below, so the whole box is taken.
    if (!canvas || canvas->GetWidth() <= 0 || canvas->GetHeight() <= 0)
        return vCRect { 0, 0, kWidth, kHeight };
    // The painting fitted into the box, its aspect kept, centred.
    const double scale = std::min(
        static_cast<double>(kWidth) / canvas->GetWidth(), static_cast<double>(kHeight) / canvas->GetHeight());
    const int32_t width = std::clamp(static_cast<int32_t>(RoundHalfAway(canvas->GetWidth() * scale)), 1, kWidth);
    // A very flat painting would round to no height at all: 10000 x 50 scales to 64 x 0.32, which
    // is raised to 1.
    const int32_t height = std::clamp(static_cast<int32_t>(RoundHalfAway(canvas->GetHeight() * scale)), 1, kHeight);
    const int32_t left = (kWidth - width) / 2;
    const int32_t top = (kHeight - height) / 2;
    return vCRect { left, top, left + width, top + height };
}

namespace {

// The rendered thumbnail placed at area of a clear image of the row's box; null short of memory.
std::shared_ptr<CImage> PlaceThumbnail(CImage* rendered, const vCRect& area)
{
    auto* copy = PXNew<CImage>(PXiPhone_LayerCell::kThumbWidth, PXiPhone_LayerCell::kThumbHeight);
    if (!copy)
        return nullptr;
    bool placed = false;
    // The sizes must match exactly, because the copy below takes the area's width and height from
    // the rendered image without clipping.
    if (copy->HasBuffer() && rendered->Width() == area.Width() && rendered->Height() == area.Height()) {
        // Both navigators end with this block, before the image they look at is deleted or handed
        // on.
        CImNav to(copy);
        CImNav from(rendered);
        placed = to.IsLocked() && from.IsLocked();
        // The whole box is cleared first, so the bands beside or above a fitted painting hold no
        // leftover pixels.
        for (int32_t y = 0; placed && y < copy->Height(); ++y)
            std::fill_n(to.PixelRow(y), copy->Width(), 0u);
        for (int32_t y = 0; placed && y < area.Height(); ++y)
            std::copy_n(from.PixelRow(y), area.Width(), to.PixelRow(area.top + y) + area.left);
    }
    if (!placed) {
        PXDelete(copy);
        return nullptr;
    }
    return AdoptViewImage(copy);
}

} // namespace

// Returns one entry for each index, in the same order, so callers can pair them by position. An
// entry is null when its widget, its rendering or its copy failed; the others are not affected.
std::vector<std::shared_ptr<CImage>> PXiPhone_LayersView::MakeThumbnails(const std::vector<int32_t>& indices) const
{
    std::vector<std::shared_ptr<CImage>> thumbnails(indices.size());
    if (!m_manager || indices.empty())
        return thumbnails;
    // Widgets without a parent rebuild their images at their size; the layer stack renders into them at
    // the painting's aspect, and the row's box shows them centred.
    const vCRect area = ThumbnailArea();
    // Sized once and not grown afterwards: the requests keep pointers to the widgets, which a
    // reallocation would leave dangling.
    std::vector<CImWidget> widgets(indices.size());
    std::vector<CThumbnailRequest> requests(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        // The request's widget then stays unset, which the last loop tests before it uses the
        // picture.
        if (widgets[i].SetSize(area.Width(), area.Height(), 0) != kResultOK)
            continue; // no image: this row gets no thumbnail
        requests[i].widget = &widgets[i];
        // The layer keeps its preview at the rows' size: only what changed since is rebuilt from the
        // cells (a whole rebuild reads every cell of the layer, 25 MB for 2048 x 1536), the rest is the
        // preview scaled.
        requests[i].wholeLayer = 0;
        requests[i].fullRefresh = 0;
    }
    // Points into the vectors above and is needed only during the query. One query covers the
    // whole batch.
    LayerThumbnailRecord record;
    record.request = requests.data();
    record.indices = indices.data();
    record.count = static_cast<int32_t>(indices.size());
    (void)m_manager->QueryBackbone(ResourceIds::kMsgLayerThumbnail, 0, reinterpret_cast<PXMsgWord>(&record), 0);
    for (size_t i = 0; i < indices.size(); ++i) {
        CImage* rendered = widgets[i].GetImage();
        if (!requests[i].widget || !rendered || !rendered->HasBuffer())
            continue;
        thumbnails[i] = PlaceThumbnail(rendered, area);
    }
    return thumbnails;
}

EditingStyle PXiPhone_LayersView::EditingStyleForRow(CTableView&, IndexPath)
{
    // In edit mode the delete controls show; out of it a swipe across a row offers its delete.
    return layerCount() > 1 ? EditingStyle::Delete : EditingStyle::None;
}

// The table reports rows and the engine wants layers; deleteLayer does the rest, including the
// row's animation.
void PXiPhone_LayersView::CommitEditingStyle(CTableView&, EditingStyle style, IndexPath path)
{
    if (style == EditingStyle::Delete)
        deleteLayer(layerIndexFromRowIndex(path.row));
}

// A tap makes the layer current in the engine; the table has already marked the row itself.
void PXiPhone_LayersView::DidSelectRow(CTableView&, IndexPath path)
{
    if (m_manager)
        (void)Run(ResourceIds::kParamSelectSpecificLayer, layerIndexFromRowIndex(path.row), true);
}

// Deletes in the engine first and then in the table, so that the table finds the new count when
// its update ends.
void PXiPhone_LayersView::deleteLayer(int32_t index)
{
    const int32_t count = layerCount();
    if (count < 2 || !m_manager)
        return;
    // Worked out before the command, while the count still matches the rows: of 3 layers, layer 2
    // is row 0, but after the delete the same sum would give -1.
    const int32_t row = rowIndexFromLayerIndex(index);
    (void)Run(ResourceIds::kParamDeleteSpecificLayer, index, true);
    // Success is judged by the count, which must have dropped by exactly one; the command's own
    // result is not used.
    if (layerCount() != count - 1) {
        // Refused (a locked layer): the rows stay as the engine's layers are.
        (void)MatchEngine();
        Refused("The layer could not be deleted: it is locked or it is the last layer.");
        return;
    }
    tableLayers->BeginUpdates();
    tableLayers->DeleteRows({ IndexPath { 0, row } }, RowAnimation::Middle);
    // If the table cannot carry out the update, a full reload replaces the animation.
    if (tableLayers->EndUpdates() != kResultOK)
        (void)MatchEngine();
    updateButtonsForEditMode(-1);
    selectLayer(-1, false); // the engine's current layer after the delete
    ReportWhenSettled("deleted");
    // Two layers before means one now, and nothing is left to edit. Edit mode ends in a later
    // call, not inside the table's own commit of the delete.
    if (count == 2 && tableLayers->IsEditing())
        PerformLater([](PXiPhone_LayersView& screen) { screen.SetEditing(false, true); });
}

void PXiPhone_LayersView::MoveRow(CTableView& table, IndexPath from, IndexPath to)
{
    if (!m_manager)
        return;
    // A move leaves the number of layers alone, so both rows convert with the same count: of 3
    // layers, row 0 dragged to row 2 is layer 2 going to 0.
    const int32_t source = layerIndexFromRowIndex(from.row);
    const int32_t target = layerIndexFromRowIndex(to.row);
    if (target == 0) {
        // The moved row becomes the bottom one; the row that was at the bottom rises by one.
        if (auto* moved = dynamic_cast<PXiPhone_LayerCell*>(table.CellForRow(from)))
            moved->SetMergeTitle(u"Merge All");
        if (auto* bottom = dynamic_cast<PXiPhone_LayerCell*>(table.CellForRow(to)))
            bottom->SetMergeTitle(u"Merge Down");
    }
    // Noted before the move; afterwards the layer at the target must carry the same serial, or the
    // engine has refused.
    const int32_t serial = SerialOfLayer(source);
    LayerPairRecord record { source, 0, target };
    (void)RunWithRecord(ResourceIds::kParamMoveSpecificLayer, &record);
    (void)Run(ResourceIds::kParamSelectSpecificLayer, target, true);
    // The table moves the row itself; when the engine refused (the layer is not where the row went),
    // the rows are shown as the layers are, once the table's move has ended.
    if (SerialOfLayer(target) != serial) {
        // Reloaded directly, because a refused move leaves the count unchanged and MatchEngine
        // would see no difference.
        PerformLater([](PXiPhone_LayersView& screen) { screen.tableLayers->ReloadData(); });
        Refused("The layer could not be moved: it is locked.");
    }
}

// Layer 0 has no layer below it, so the index must be at least 1. As with a delete, a count that
// did not drop by one is taken as a refusal.
void PXiPhone_LayersView::mergeLayerDown(int32_t index)
{
    if (index < 1 || !m_manager)
        return;
    const int32_t count = layerCount();
    (void)Run(ResourceIds::kParamMergeSpecificLayerDown, index, false);
    if (layerCount() != count - 1) {
        (void)MatchEngine();
        Refused("The layer could not be merged down: it or the layer below is locked.");
        return;
    }
    FinishLayerMerge(index);
}

// Called after the engine has merged, so n is the new count while the table still has n + 1 rows.
// Merging layer 2 of 4 gives n = 3: row 3 - 2 = 1 goes, and row 2, the old place of layer 1, gets
// a new picture.
void PXiPhone_LayersView::FinishLayerMerge(int32_t index)
{
    const int32_t n = layerCount();
    tableLayers->BeginUpdates();
    tableLayers->DeleteRows({ IndexPath { 0, n - index } }, RowAnimation::Middle);
    const int32_t below = n - index + 1;
    if (below >= 0) {
        if (auto* row = dynamic_cast<PXiPhone_LayerCell*>(tableLayers->CellForRow(IndexPath { 0, below })))
            row->ImageView()->SetImage(MakeThumbnail(index - 1));
    }
    if (tableLayers->EndUpdates() != kResultOK)
        (void)MatchEngine();
    // SetEditing updates the buttons itself, so only the other branch has to.
    if (n == 1)
        SetEditing(false, true);
    else
        updateButtonsForEditMode(n);
}

void PXiPhone_LayersView::mergeAllLayers()
{
    if (!m_manager)
        return;
    const int32_t count = layerCount();
    (void)Run(ResourceIds::kCmdMergeAllLayers, 0, false);
    // A single layer stays at one whether or not the command did anything, so only a larger stack
    // can show a refusal.
    if (count > 1 && layerCount() != 1) {
        (void)MatchEngine();
        Refused("The layers could not be merged: a layer is locked.");
        return;
    }
    FinishMergeAll();
}

void PXiPhone_LayersView::FinishMergeAll()
{
    // The table's own count, which is still the one from before the merge.
    const int32_t rows = tableLayers->NumberOfRows(0);
    std::vector<IndexPath> gone;
    // Stops short of the last row, which stays for the merged layer: with 4 rows, rows 0 to 2 go
    // and row 3 shows layer 0's new picture. With no rows or one, nothing is deleted.
    for (int32_t row = 0; row + 1 < rows; ++row)
        gone.push_back(IndexPath { 0, row });
    tableLayers->BeginUpdates();
    tableLayers->DeleteRows(gone, RowAnimation::Middle);
    if (rows > 0 && m_manager) {
        if (auto* last = dynamic_cast<PXiPhone_LayerCell*>(tableLayers->CellForRow(IndexPath { 0, rows - 1 })))
            last->ImageView()->SetImage(MakeThumbnail(0));
    }
    if (tableLayers->EndUpdates() != kResultOK)
        (void)MatchEngine();
    // One layer is left, so edit mode ends; this also brings the selection and the buttons up to
    // date.
    SetEditing(false, true);
}

void PXiPhone_LayersView::doLayerAdd()
{
    if (!m_manager)
        return;
    // The list pairs each button's text with its id, and the sheet's buttons are added in the same
    // order. The index that comes back on dismissal is looked up here, so the list must not change
    // while the sheet shows.
    m_addList.clear();
    vCString text;
    m_manager->GetCommandText(ResourceIds::kCmdAddNewLayer, text);
    m_addList.emplace_back(text, ResourceIds::kCmdAddNewLayer);
    m_manager->GetCommandText(ResourceIds::kCmdDuplicateLayer, text);
    m_addList.emplace_back(text, ResourceIds::kCmdDuplicateLayer);
    m_addList.emplace_back(
        m_manager->InterfaceText(ResourceIds::kTextLayerFromPhoto), ResourceIds::kTextLayerFromPhoto);
    if (m_services && m_services->HasCamera())
        m_addList.emplace_back(
            m_manager->InterfaceText(ResourceIds::kTextLayerFromCamera), ResourceIds::kTextLayerFromCamera);
    m_addList.emplace_back(m_manager->InterfaceText(ResourceIds::kTextCancel), ResourceIds::kTextCancel);
    CViewWindow* window = View()->Window();
    if (!window)
        return;
    auto* sheet = PXNew<CModalView>(ModalKind::Sheet);
    VERIFY(sheet && "out of memory making the add sheet");
    sheet->SetTitle(m_manager->InterfaceText(ResourceIds::kTextAddLayerTitle));
    sheet->SetTag(static_cast<int32_t>(kAddSheetTag));
    for (const auto& entry : m_addList)
        (void)sheet->AddButton(entry.first);
    // Cancel was added last, so its index follows the number of entries, which depends on the
    // camera.
    sheet->SetCancelButtonIndex(sheet->ButtonCount() - 1);
    std::weak_ptr<int> alive = m_alive;
    // The sheet may be dismissed after the screen has gone, hence the token check before the
    // screen is used.
    sheet->SetDismissHandler([this, alive](int32_t index) {
        if (!alive.expired())
            addSheetClicked(index);
    });
    // The button's frame is in its parent's coordinates, but the sheet is placed in the window, so
    // the corner is converted when there is a parent.
    const vCRect at = bAdd->Frame();
    const vCPoint corner = bAdd->Superview() ? bAdd->Superview()->ConvertTo(vCPoint { at.left, at.top }, window)
                                             : vCPoint { at.left, at.top };
    sheet->Show(*window, MakeRect(corner.x, corner.y, at.Width(), at.Height()));
    if (m_report) {
        std::string line = "sheet shown";
        for (int32_t i = 0; i < sheet->ButtonCount(); ++i)
            line += "; '" + m_addList[static_cast<size_t>(i)].first.ToUTF8() + "' " + At(sheet->Button(i));
        m_report(line);
    }
}

// An index outside the list, such as a negative one, does nothing.
void PXiPhone_LayersView::addSheetClicked(int32_t buttonIndex)
{
    if (!m_manager || buttonIndex < 0 || buttonIndex >= static_cast<int32_t>(m_addList.size()))
        return;
    const uint32_t id = m_addList[static_cast<size_t>(buttonIndex)].second;
    if (id == ResourceIds::kCmdAddNewLayer || id == ResourceIds::kCmdDuplicateLayer) {
        // Taken before the command; adding or duplicating must raise it by exactly one, or the
        // rows are matched with the engine and the refusal is told.
        const int32_t count = layerCount();
        (void)Run(id, 0, id == ResourceIds::kCmdAddNewLayer);
        if (layerCount() != count + 1) {
            (void)MatchEngine();
            Refused("The layer could not be added.");
            return;
        }
        InsertCurrentRow();
    } else if (id == ResourceIds::kTextLayerFromPhoto) {
        ShowPhotoList();
    }
}

// Asks which layer is current instead of assuming that the new one went on top. The engine already
// counts the new layer, so the row is its place after the insert: if layer 2 of now 4 is current,
// row 1 is inserted.
void PXiPhone_LayersView::InsertCurrentRow()
{
    const int32_t index = CurrentLayer();
    if (index == -1) {
        (void)MatchEngine();
        return;
    }
    tableLayers->BeginUpdates();
    tableLayers->InsertRows({ IndexPath { 0, rowIndexFromLayerIndex(index) } }, RowAnimation::Top);
    if (tableLayers->EndUpdates() != kResultOK)
        (void)MatchEngine();
    updateButtonsForEditMode(-1);
    selectLayer(-1, true);
    ReportWhenSettled("added");
}

// Uses the manager unchecked, which addSheetClicked has tested. The life token goes along with the
// handler, as the handler holds this screen's bare pointer.
void PXiPhone_LayersView::ShowPhotoList()
{
    CViewWindow* window = View()->Window();
    if (!window)
        return;
    ShowPictureList(*window, m_services ? m_services->PickerImages() : std::vector<std::string> {},
        m_manager->InterfaceText(ResourceIds::kTextLayerFromPhoto), m_manager->InterfaceText(ResourceIds::kTextCancel),
        bAdd->Frame(), m_alive, [this](const std::string& path) { (void)addLayerFromPicture(path); });
}

// Loads the picture and offers it to the engine as a new layer. The image belongs to this method
// until the engine accepts it, so both failure paths after the allocation delete it and the
// success path does not.
int32_t PXiPhone_LayersView::addLayerFromPicture(const std::string& path)
{
    if (!m_manager)
        return kResultUnavailable;
    auto* image = PXNew<CImage>();
    if (!image)
        return kResultOutOfMemory;
    int32_t result = LoadPickedPicture(path, kPictureSide, *image);
    if (result != kResultOK) {
        PXDelete(image);
        return result; // told
    }
    const int32_t count = layerCount();
    // Here the message's result counts, because it decides who owns the image from now on.
    result = m_manager->NotifyBackbone(ResourceIds::kMsgImportImage, 0, reinterpret_cast<PXMsgWord>(image), 0);
    if (result != kResultOK) {
        PXDelete(image); // refused: the image is still ours
        TellScreenProblem(result, path + " could not be added as a layer (result " + std::to_string(result) + ").");
        (void)MatchEngine();
        return result;
    }
    // Exactly one more layer can be animated in as a row; any other count calls for a reload.
    if (layerCount() == count + 1)
        InsertCurrentRow();
    else
        (void)MatchEngine();
    // A picture that was added closes the screen, while a failure above leaves it open.
    doDone();
    return kResultOK;
}

// Goes back to the screen below; without a navigation controller it does nothing.
void PXiPhone_LayersView::doDone()
{
    if (CNavigationController* navigation = NavigationController())
        (void)navigation->Pop(NavigationAnimation::Flip);
}
