#include <screens/PXiPhone_LayerCell.h>

#include <screens/PXiPhone_LayersView.h>

#include <canvas/LayerMessages.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/ViewImages.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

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
    vCString text;
    (void)text.SetFromUTF8(std::to_string(std::lround(static_cast<double>(value) * 100.0)) + "%");
    return text;
}

} // namespace

void PXiPhone_LayerSliderTrack::TouchesBegan(vCPoint point)
{
    CButton::TouchesBegan(point);
    m_cell.wasDragged(point);
}

void PXiPhone_LayerSliderTrack::TouchesMoved(vCPoint point)
{
    CButton::TouchesMoved(point);
    m_cell.wasDragged(point);
}

void PXiPhone_LayerSliderTrack::TouchesEnded(vCPoint point)
{
    CButton::TouchesEnded(point);
    m_cell.dragEnded(point);
}

PXiPhone_LayerCell::PXiPhone_LayerCell(PXiPhone_LayersView* screen, CPX3UIManager* manager, std::string reuseIdentifier)
    : CTableViewCell(CellStyle::Default, std::move(reuseIdentifier))
    , m_screen(screen)
    , m_manager(manager)
{
    // The row's layout: the thumbnail at the left, then the eye, the track with its grip and the
    // percentage; the merge button lies over the normal controls and shows only in edit mode.
    pNormalControls = ContentView()->AddNewSubview<CView>();
    bVisible = pNormalControls->AddNewSubview<CButton>();
    bVisible->SetFrame(MakeRect(0, 30, 44, 44));
    bVisible->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) { doToggleVisibility(); });
    auto* track = PXNew<PXiPhone_LayerSliderTrack>(*this);
    pNormalControls->AddSubview(track);
    bSlider = track;
    bSlider->SetFrame(MakeRect(kTrackX, 40, kTrackWidth, 24));
    bSlider->SetBackgroundColour(0xFF505050u);
    ivGrip = pNormalControls->AddNewSubview<CImageView>();
    ivGrip->SetFrame(MakeRect(kTrackX, 38, kGripWidth, 28));
    ivGrip->SetBackgroundColour(0xFFE0E0E0u);
    ivGrip->SetUserInteractionEnabled(false);
    lOpacityValue = pNormalControls->AddNewSubview<CLabel>();
    lOpacityValue->SetFrame(MakeRect(kTrackX + kTrackWidth + 8, 40, 56, 24));
    bMerge = ContentView()->AddNewSubview<CButton>();
    bMerge->SetTitle(MergeDownTitle(), ControlState::Normal);
    bMerge->SetAlpha(0);
    bMerge->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) { doMergeDown(); });
}

void PXiPhone_LayerCell::LayoutSubviews()
{
    CTableViewCell::LayoutSubviews();
    const vCRect content = ContentView()->Bounds();
    if (ImageView())
        ImageView()->SetFrame(MakeRect(8, 4, kThumbWidth, kThumbHeight));
    pNormalControls->SetFrame(
        MakeRect(kThumbWidth + 16, 0, std::max(content.Width() - kThumbWidth - 16, 0), kRowHeight));
    bMerge->SetFrame(MakeRect(kThumbWidth + 16, 30, 140, 44));
}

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

void PXiPhone_LayerCell::setEditing(bool editing)
{
    pNormalControls->SetAlpha(editing ? 0.0f : 1.0f);
    bMerge->SetAlpha(editing ? 1.0f : 0.0f);
    // The controls that do not show take no touches.
    pNormalControls->SetUserInteractionEnabled(!editing);
    bMerge->SetUserInteractionEnabled(editing);
    if (editing) {
        const int32_t index = getLayerIndex();
        if (index >= 1)
            SetMergeTitle(MergeDownTitle());
        else if (index == 0)
            SetMergeTitle(MergeAllTitle());
    }
}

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
        CPX3UIManager::kCmdToggleLayerVisible, reinterpret_cast<PXMsgWord>(&record), 0, m_manager, 0);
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

float PXiPhone_LayerCell::FractionAt(vCPoint point) const
{
    const int32_t width = bSlider->Frame().Width();
    const int32_t gw = ivGrip->Frame().Width();
    const int32_t span = width - gw;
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
    float shown = old;
    if (old != f) {
        LayerValueRecord record;
        record.nIndex = index;
        record.value.f = f;
        (void)m_manager->NotifyBackbone(ResourceIds::kMsgLayerOpacity, 0, reinterpret_cast<PXMsgWord>(&record), 0);
        // What the engine made of it (a locked layer keeps its opacity).
        (void)AskLayerValue(ResourceIds::kMsgLayerOpacity, index, shown);
    }
    ShowOpacityLabel(shown);
    PlaceGrip(shown);
}

void PXiPhone_LayerCell::updateLayerOpacity(float value)
{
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
    m_screen->PerformLater([index](PXiPhone_LayersView& screen) {
        if (index < 1)
            screen.mergeAllLayers();
        else
            screen.mergeLayerDown(index);
    });
}
