/*
 * Builds one row of the layers table from a layout and keeps its eye, opacity slider and merge
 * button in step with the layer that the row stands for. The row stores no layer number: it looks
 * for itself in the table whenever it needs one, then asks or tells the engine through the
 * interface manager with a small record passed by address. Touches on the slider's track come in
 * through the button's touch methods; while the finger is down only the label and grip change, and
 * the lift sends the opacity. The other methods use the outlets without a null check, so a row is
 * usable only after a full bind, which the factory method makes sure of.
 */
#include <screens/PXiPhone_LayerCell.h>

#include <screens/PXiPhone_LayersView.h>

#include <canvas/LayerMessages.h>
#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CViewLayout.h>
#include <ui/views/ViewImages.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr const char16_t* kLayoutName = u"PXiPhone_LayerCell";

// Both titles are built on the first call and shared by the rows as references, so relabelling a
// row makes no new string here.
const vCString& MergeDownTitle()
{
    static const vCString title(u"Merge Down");
    return title;
}
const vCString& MergeAllTitle()
{
    static const vCString title(u"Merge All");
    return title;
}

// "%ld%%" of value x 100 rounded half away from zero.
vCString PercentText(float value)
{
    // 0.5 gives "50%"; 0.125 gives 12.5, which rounds away from zero to "13%".
    vCString text;
    (void)text.SetFromUTF8(std::to_string(std::lround(static_cast<double>(value) * 100.0)) + "%");
    return text;
}

} // namespace

// The first touch already counts as a drag, so the grip jumps to the finger on a press that never
// moves.
void PXiPhone_LayerSliderTrack::TouchesBegan(vCPoint point)
{
    CButton::TouchesBegan(point);
    if (m_cell)
        m_cell->wasDragged(point);
}

void PXiPhone_LayerSliderTrack::TouchesMoved(vCPoint point)
{
    CButton::TouchesMoved(point);
    if (m_cell)
        m_cell->wasDragged(point);
}

// The lift goes to dragEnded, the one step of the gesture that may change the layer.
void PXiPhone_LayerSliderTrack::TouchesEnded(vCPoint point)
{
    CButton::TouchesEnded(point);
    if (m_cell)
        m_cell->dragEnded(point);
}

PXiPhone_LayerCell* PXiPhone_LayerCell::Make(PXiPhone_LayersView* screen, CPX3UIManager* manager,
    std::string reuseIdentifier, std::string* problems, vCStream* layouts)
{
    vCFile file;
    CView* layout = nullptr;
    if (layouts) {
        // The stream is shared by the rows and stands wherever the last reader left it, so it goes
        // back to the start first. If that fails the row is refused; the bundle's file is tried
        // only when no stream was given.
        if (layouts->Rewind() == kResultOK)
            layout = LoadLayout(kLayoutName, layouts);
    } else if (vCFile::OpenAppRelative(&file, vCString(kLayersLayoutFile), vCFile::kModeRead, 0) == kResultOK) {
        layout = LoadLayout(kLayoutName, &file);
    }
    if (!layout) {
        *problems = "the row's layout is missing from the bundle";
        return nullptr;
    }
    auto* cell = PXNew<PXiPhone_LayerCell>(screen, manager, std::move(reuseIdentifier), layout);
    VERIFY(cell && "out of memory making a layer row");
    // The constructor cannot return a failure, so it leaves the binding's problems in the row.
    // They are copied out before the row that holds them is deleted.
    if (!cell->m_layoutProblems.empty()) {
        *problems = cell->m_layoutProblems;
        PXDelete(cell);
        return nullptr;
    }
    return cell;
}

PXiPhone_LayerCell::PXiPhone_LayerCell(
    PXiPhone_LayersView* screen, CPX3UIManager* manager, std::string reuseIdentifier, CView* layout)
    : CTableViewCell(CellStyle::Default, std::move(reuseIdentifier))
    , m_screen(screen)
    , m_manager(manager)
{
    // Bound through a local of the track's own type because SetCell is not part of CButton, the
    // type of bSlider.
    PXiPhone_LayerSliderTrack* track = nullptr;
    CLayoutBinding binding;
    binding.Outlet("pNormalControls", &pNormalControls);
    binding.Outlet("bVisible", &bVisible);
    binding.Outlet("bSlider", &track);
    binding.Outlet("ivGrip", &ivGrip);
    binding.Outlet("lOpacityValue", &lOpacityValue);
    binding.Outlet("bMerge", &bMerge);
    // The handlers hold the bare row pointer; the controls that call them move under the row's
    // content view below.
    binding.Action("doToggleVisibility", [this](CControl&, uint32_t) { doToggleVisibility(); });
    binding.Action("doMergeDown", [this](CControl&, uint32_t) { doMergeDown(); });
    (void)binding.Bind(layout, &m_layoutProblems); // Make refuses a row with problems
    // The layout's views become the row's, in their order (the back one first, so it stays at the back).
    while (layout->SubviewCount() > 0)
        ContentView()->AddSubview(layout->SubviewAt(layout->SubviewCount() - 1)->TakeFromSuperview());
    // The loop has emptied the layout's root, so only the bare container is deleted here.
    PXDelete(layout);
    // After a failed bind some outlets may be null, and the lines below would use them.
    if (!m_layoutProblems.empty())
        return;
    track->SetCell(this);
    bSlider = track;
    ivGrip->SetUserInteractionEnabled(false); // touches on the grip go to the track under it
    bMerge->SetAlpha(0); // shown in edit mode only
}

// The base class lays out first, then the thumbnail gets its fixed box. The row is 96 + 8 = 104
// high, so a top of 4 leaves 4 points above and below the picture.
void PXiPhone_LayerCell::LayoutSubviews()
{
    CTableViewCell::LayoutSubviews();
    if (ImageView())
        ImageView()->SetFrame(MakeRect(8, 4, kThumbWidth, kThumbHeight));
}

// Compares the table's cells with this row one by one and turns the matching row into a layer
// index. A stored index would go stale as soon as a row above or below is added, deleted or moved.
int32_t PXiPhone_LayerCell::getLayerIndex() const
{
    if (!m_manager || !m_screen || !m_screen->tableLayers)
        return -1;
    PXiPhone_LayerViewTable* table = m_screen->tableLayers;
    const int32_t rows = table->NumberOfRows(0);
    for (int32_t row = 0; row < rows; ++row) {
        if (table->CellForRow(IndexPath { 0, row }) == this)
            return m_screen->layerIndexFromRowIndex(row);
    }
    return -1;
}

void PXiPhone_LayerCell::SetMergeTitle(const vCString& title)
{
    bMerge->SetTitle(title, ControlState::Normal);
}

// Both sets of controls stay in the row and trade alpha and touches, so switching modes builds
// nothing.
void PXiPhone_LayerCell::setEditing(bool editing)
{
    pNormalControls->SetAlpha(editing ? 0.0f : 1.0f);
    bMerge->SetAlpha(editing ? 1.0f : 0.0f);
    // The controls that do not show take no touches.
    pNormalControls->SetUserInteractionEnabled(!editing);
    bMerge->SetUserInteractionEnabled(editing);
    // Layer 0 has nothing below it to merge into, so its button merges everything. An index of -1
    // leaves the title that was set when the row was filled.
    if (editing) {
        const int32_t index = getLayerIndex();
        if (index >= 1)
            SetMergeTitle(MergeDownTitle());
        else if (index == 0)
            SetMergeTitle(MergeAllTitle());
    }
}

// Index and answer travel in the same record. True means that the question was asked, not that it
// was answered: the query's result is dropped, and an unanswered one yields 0.
bool PXiPhone_LayerCell::AskLayerValue(uint32_t message, int32_t index, float& value) const
{
    if (!m_manager || index < 0)
        return false;
    LayerValueRecord record;
    record.nIndex = index;
    record.value.f = 0.0f;
    (void)m_manager->QueryBackbone(message, 0, reinterpret_cast<PXMsgWord>(&record), 0);
    value = record.value.f;
    return true;
}

// Reads the engine's present value and sends the opposite, 1 - 1 = 0 or 1 - 0 = 1. The eye is then
// set from the value sent, without a second query.
void PXiPhone_LayerCell::doToggleVisibility()
{
    const int32_t index = getLayerIndex();
    float value = 0.0f;
    if (!AskLayerValue(ResourceIds::kMsgLayerVisibility, index, value))
        return;
    LayerValueRecord record;
    record.nIndex = index;
    record.value.f = 1.0f - value;
    (void)m_manager->ExecuteCommand(
        ResourceIds::kParamToggleSpecificLayerVisible, reinterpret_cast<PXMsgWord>(&record), 0, m_manager, 0);
    updateVisibilityButton(record.value.f == 1.0f ? 1 : 0);
    if (m_screen)
        m_screen->ReportRows("visibility");
}

void PXiPhone_LayerCell::updateVisibilityButton(int32_t state)
{
    if (state == -1) {
        float value = 0.0f;
        if (!AskLayerValue(ResourceIds::kMsgLayerVisibility, getLayerIndex(), value))
            return;
        state = value == 1.0f ? 1 : 0;
    }
    bVisible->SetTag(state == 1 ? 1 : 0); // which eye shows (1: the open one), readable without the picture
    bVisible->SetImage(ViewImageNamed(state == 1 ? "PXIP_EyeVisDark" : "PXIP_EyeInvisDark"), ControlState::Normal);
}

// Half the grip's width is taken off so that the finger holds the grip's middle. With a track of
// 200 and a grip of 20 the span is 180: a finger at 100 gives 90 / 180 = 0.5, one at 5 clamps to 0
// and one at 195 clamps to 1.
float PXiPhone_LayerCell::FractionAt(vCPoint point) const
{
    const int32_t width = bSlider->Frame().Width();
    const int32_t gw = ivGrip->Frame().Width();
    const int32_t span = width - gw;
    // A grip as wide as its track leaves no room to move, and the division below would be by zero.
    if (span <= 0)
        return 0.0f;
    const float x
        = std::clamp(static_cast<float>(point.x) - static_cast<float>(gw) / 2, 0.0f, static_cast<float>(span));
    return std::clamp(x / static_cast<float>(span), 0.0f, 1.0f);
}

void PXiPhone_LayerCell::ShowOpacityLabel(float value)
{
    lOpacityValue->SetText(PercentText(value));
}

// The reverse of FractionAt, in the coordinates of the track's parent, hence the added left edge.
// A track at 56, 200 wide, with a grip of 20 puts 0.5 at 56 + 90 = 146. The value is not clamped
// here, so it must already lie in 0..1.
void PXiPhone_LayerCell::PlaceGrip(float value)
{
    const vCRect track = bSlider->Frame();
    const vCRect grip = ivGrip->Frame();
    const int32_t x
        = track.left + static_cast<int32_t>(std::lround(static_cast<double>(value) * (track.Width() - grip.Width())));
    ivGrip->SetFrame(MakeRect(x, grip.top, grip.Width(), grip.Height()));
}

void PXiPhone_LayerCell::wasDragged(vCPoint point)
{
    if (!m_manager)
        return;
    // Only the label and the grip follow the finger; the engine hears of it when the finger lifts.
    const float f = FractionAt(point);
    ShowOpacityLabel(f);
    PlaceGrip(f);
}

void PXiPhone_LayerCell::dragEnded(vCPoint point)
{
    const float f = FractionAt(point);
    const int32_t index = getLayerIndex();
    float old = 0.0f;
    if (!AskLayerValue(ResourceIds::kMsgLayerOpacity, index, old))
        return;
    // Starts as the engine's value, so an unchanged opacity needs no message and no second query.
    float shown = old;
    if (old != f) {
        LayerValueRecord record;
        record.nIndex = index;
        record.value.f = f;
        (void)m_manager->NotifyBackbone(ResourceIds::kMsgLayerOpacity, 0, reinterpret_cast<PXMsgWord>(&record), 0);
        // What the engine made of it (a locked layer keeps its opacity).
        (void)AskLayerValue(ResourceIds::kMsgLayerOpacity, index, shown);
    }
    // Drawn again from the engine's value even when nothing was sent, which takes back a drag that
    // the engine did not accept.
    ShowOpacityLabel(shown);
    PlaceGrip(shown);
}

void PXiPhone_LayerCell::updateLayerOpacity(float value)
{
    // The parameter doubles as the answer: the query overwrites the -1, and the lines below show
    // what came back.
    if (value == -1.0f && !AskLayerValue(ResourceIds::kMsgLayerOpacity, getLayerIndex(), value))
        return;
    ShowOpacityLabel(value);
    PlaceGrip(value);
}

void PXiPhone_LayerCell::doSetLayerOpacity(float value)
{
    const int32_t index = getLayerIndex();
    if (!m_manager || index == -1)
        return;
    LayerValueRecord record;
    record.nIndex = index;
    record.value.f = value;
    (void)m_manager->NotifyBackbone(ResourceIds::kMsgLayerOpacity, 0, reinterpret_cast<PXMsgWord>(&record), 0);
    ShowOpacityLabel(value);
}

void PXiPhone_LayerCell::doMergeDown()
{
    if (!m_screen)
        return;
    // The layer is taken now; the merge runs a tenth of a second later on the screen, if it is still
    // there (the row may have been reused or freed by then).
    const int32_t index = getLayerIndex();
    // The call keeps a copy of the index and is handed the screen, so it touches nothing of the
    // row when it runs.
    m_screen->PerformLater([index](PXiPhone_LayersView& screen) {
        if (index < 1)
            screen.mergeAllLayers();
        else
            screen.mergeLayerDown(index);
    });
}
