#include <ui/panels/CPX3PodColourPicker.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <imaging/PixelHooks.h>
#include <imaging/Resample.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/CDiamondPicker.h>
#include <ui/panels/CPX2Control.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CImWidget.h>
#include <widgets/CWidget.h>

#include <memory>

using ColourPicker::RoundUp;

namespace {

// What the painter reads when a custom picker image cannot be used: the interface text and the code.
void TellPainter(uint32_t text, int32_t code)
{
    ReportFailure(code, InterfaceText(text));
}

struct ImageDeleter {
    void operator()(CImage* image) const { PXDelete(image); }
};
using OwnedImage = std::unique_ptr<CImage, ImageDeleter>;

} // namespace

CPX3PodColourPicker::CPX3PodColourPicker(CPX3UIManager* manager)
    : CPX3PaneBase(manager)
    , m_controls(-1)
{
    m_paneId = kPaneId;
    m_panelStateId = kPanelStateId;
    m_titleBar = 0;
    m_closeButton = 0;
    m_titleRightButton = 0;
}

CPX3PodColourPicker::~CPX3PodColourPicker()
{
    for (int32_t i = 0; i < m_controls.GetCount(); ++i)
        PXDelete(m_controls[i]);
    PXDelete(m_pDiamond);
    DropCustomPicture();
}

void CPX3PodColourPicker::DropCustomPicture()
{
    PXDelete(m_pCustomPicture);
    m_pCustomPicture = nullptr;
}

CDiamondPicker* CPX3PodColourPicker::NewDiamondPicker()
{
    return PXNew<CDiamondPicker>();
}

int32_t CPX3PodColourPicker::AskBackboneInt(uint32_t id, int32_t start)
{
    int32_t value = start;
    (void)QueryBackbone(id, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&value),
        0); // unanswered, the start value
    return value;
}

CPX2Button* CPX3PodColourPicker::FindControl(uint32_t id) const
{
    for (int32_t i = 0; i < m_controls.GetCount(); ++i) {
        if (m_controls[i]->GetControlId() == static_cast<int32_t>(id))
            return m_controls[i];
    }
    return nullptr;
}

void CPX3PodColourPicker::ResetDrags()
{
    m_metallicLast = { -1, -1 };
    m_customLast = { -1, -1 };
    m_areaDrag.Reset();
    m_ringDrag.Reset();
}

void CPX3PodColourPicker::BindPickerControl(CWidget* widget)
{
    auto* control = PXNew<CPX2Button>(255.0f, 240.0f, 1.0f);
    if (!control)
        return;
    if (control->Bind(widget, this, 0, 0, static_cast<int32_t>(widget->GetID())) != kResultOK
        || m_controls.Add(control) != kResultOK)
        PXDelete(control);
}

int32_t CPX3PodColourPicker::OnWidgetsCreated(int32_t, int32_t)
{
    // The layout is drawn at scale 1; the pictures come at the screen's scale.
    const vCPoint size = ColourPicker::ScaleChildren(m_pLayout, ScreenScale());
    (void)ResizePane(size.x, size.y, 0); // a size always applies
    if (m_pSkin)
        (void)m_pSkin->SetSize(size.x, size.y, 0);
    (void)ColourPicker::PutSkinPicture(m_pSkin, kSkinPicture); // without it the skin stays plain

    m_pMetallic = m_pLayout->FindByID(kMetallicId);
    m_pArea = dynamic_cast<CImWidget*>(m_pLayout->FindByID(kAreaId));
    m_pRing = dynamic_cast<CImWidget*>(m_pLayout->FindByID(kRingId));
    // The quarter rings' shapes: their pictures (without one a widget stays a plain square).
    if (m_pRing)
        (void)ColourPicker::UsePicture(m_pRing, ColourPicker::kPodRingPicture);
    if (m_pArea)
        (void)ColourPicker::UsePicture(m_pArea, ColourPicker::kPodAreaPicture);
    if (m_pMetallic)
        (void)ColourPicker::UsePicture(m_pMetallic, ColourPicker::kPodMetallicPicture);
    for (CWidget* widget : { m_pMetallic, static_cast<CWidget*>(m_pArea), static_cast<CWidget*>(m_pRing) }) {
        if (widget)
            BindPickerControl(widget);
    }
    if (CWidget* label = m_pLayout->FindByID(kAutoTraceLabelId)) {
        BindPickerControl(label);
        BuildAutoTraceLabel(label);
    }
    m_pAreaMarker = m_pLayout->FindByID(kAreaMarkerId);
    m_pRingMarker = m_pLayout->FindByID(kRingMarkerId);
    if (!m_pAreaMarker || !m_pRingMarker)
        return kResultOutOfMemory;
    CPX3UIManager* manager = GetManager();
    (void)SetPickerMode(manager ? static_cast<int32_t>(manager->Options().PickerMode()) : m_mode,
        0); // a mode that cannot be drawn shows what it can
    return kResultOK;
}

int32_t CPX3PodColourPicker::GetDefaultPosition(vCRPoint* point, int32_t*)
{
    const vCRect view = MainViewPixels();
    const float s = ScreenScale();
    point->x = static_cast<float>(view.Width()) - 5.0f * s - static_cast<float>(m_pPaneWidget->GetWidth());
    point->y = static_cast<float>(view.Height()) - 51.0f * s - static_cast<float>(m_pLayout->GetHeight());
    return 2;
}

void CPX3PodColourPicker::ShowColourWidgets(int32_t visible)
{
    for (CWidget* widget :
        { static_cast<CWidget*>(m_pArea), static_cast<CWidget*>(m_pRing), m_pAreaMarker, m_pRingMarker }) {
        if (widget)
            (void)widget->SetVisible(visible, 0); // a plain flag
    }
}

void CPX3PodColourPicker::UseSkinPicture(uint32_t id)
{
    (void)ColourPicker::PutSkinPicture(m_pSkin, id); // without the picture the skin keeps its image
}

int32_t CPX3PodColourPicker::SetPickerMode(int32_t mode, int32_t redraw)
{
    if (mode < 0 || mode > kTintToneMode)
        return kResultBadArgument;
    m_mode = mode;
    m_customImage = 0;
    DropCustomPicture();
    if (mode == kTintToneMode) {
        if (!m_pDiamond) {
            m_pDiamond = NewDiamondPicker();
            const int32_t side = RoundUp(200.0 * static_cast<double>(ScreenScale()));
            if (m_pDiamond && m_pDiamond->Create(m_pLayout, { 0, 0, side, side }, nullptr) != kResultOK
                && !m_pDiamond->GetContainer()) {
                PXDelete(m_pDiamond);
                m_pDiamond = nullptr;
            }
            if (!m_pDiamond) {
                // Without the diamond the pane would be empty: it stays a working picker in mode 2.
                TellPainter(ResourceIds::kTextPaneUnavailable, kResultCreateFailure);
                return SetPickerMode(2, redraw);
            }
        }
        ShowColourWidgets(0);
        m_pDiamond->SetVisible(1);
        UseSkinPicture(kTintSkinPicture);
    } else {
        if (m_pDiamond)
            m_pDiamond->SetVisible(0);
        ShowColourWidgets(1);
        UseSkinPicture(kSkinPicture);
    }
    if (int32_t r = DrawArea(0))
        return r;
    if (int32_t r = DrawRing(0))
        return r;
    (void)SetAutoTraceState(AskBackboneInt(ResourceIds::kMsgTracingAuto, 0), 0); // always 0
    if (int32_t r = PlaceMarkers(0))
        return r;
    if (redraw && m_pPaneWidget)
        (void)m_pPaneWidget->Update(); // a failed redraw repaints at the next full draw
    return kResultOK;
}

int32_t CPX3PodColourPicker::SetAutoTraceState(int32_t on, int32_t redraw)
{
    const int32_t tracing = AskBackboneInt(ResourceIds::kMsgTracingExists, 0);
    CPX2Button* labelControl = FindControl(kAutoTraceLabelId);
    CWidget* label = labelControl ? labelControl->GetWidget() : nullptr;
    CWidget* cover = m_pLayout ? m_pLayout->FindByID(kAutoTraceCoverId) : nullptr;
    const int32_t covered = on && tracing ? 1 : 0;
    if (m_mode == kTintToneMode && m_pDiamond)
        m_pDiamond->SetAutoTraceCover(covered, 0);
    else if (m_mode != kTintToneMode)
        ShowColourWidgets(!covered);
    if (label)
        (void)label->SetVisible(covered, 0); // a plain flag
    if (cover)
        (void)cover->SetVisible(covered, 0);
    if (redraw && m_pLayout)
        (void)m_pLayout->Update(); // a failed redraw repaints at the next full draw
    return kResultOK;
}

int32_t CPX3PodColourPicker::OnShow(int32_t, int32_t, int32_t, int32_t)
{
    CPX3UIManager* manager = GetManager();
    const int32_t mode = manager ? static_cast<int32_t>(manager->Options().PickerMode()) : m_mode;
    // A mode changed while the pane was away is taken with its widgets (and the diamond made when
    // needed); the custom image stays while the mode is the same.
    if (mode != m_mode || (mode == kTintToneMode && !m_pDiamond))
        (void)SetPickerMode(mode, 0); // a mode that cannot be drawn shows what it can
    if (m_mode != kTintToneMode)
        (void)DrawRing(0); // a ring that cannot be locked keeps its pixels
    (void)DrawArea(0);
    float metallic = 0.0f;
    (void)QueryBackbone(ResourceIds::kMsgMetallicValue, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&metallic), 0); // unanswered, 0
    (void)DrawMetallicControl(metallic, 0);
    (void)PlaceMarkers(0);
    (void)SetAutoTraceState(AskBackboneInt(ResourceIds::kMsgTracingAuto, 0), 0);
    return kResultOK;
}

void CPX3PodColourPicker::OnColourChanged()
{
    if (m_customImage)
        (void)DrawRing(0);
    else if (m_mode == 2 || m_mode == kTintToneMode)
        (void)DrawArea(0);
    else if (m_mode == 0 || m_mode == 1)
        (void)DrawRing(0);
    (void)PlaceMarkers(0);
    if (m_pLayout)
        (void)m_pLayout->Update(); // a failed redraw repaints at the next full draw
}

void CPX3PodColourPicker::ForgetWidgets()
{
    for (int32_t i = 0; i < m_controls.GetCount(); ++i)
        PXDelete(m_controls[i]);
    m_controls.Truncate(0);
    // The diamond's widgets go with the tree: the picker object goes with them.
    PXDelete(m_pDiamond);
    m_pDiamond = nullptr;
    m_pMetallic = nullptr;
    m_pArea = nullptr;
    m_pRing = nullptr;
    m_pAreaMarker = nullptr;
    m_pRingMarker = nullptr;
}

int32_t CPX3PodColourPicker::OnPaneMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord, int32_t set)
{
    if (!m_pLayout && id != ResourceIds::kMsgPickerModeNotice)
        return kResultOK;
    switch (id) {
    case ResourceIds::kMsgLoadTracing:
    case ResourceIds::kMsgTracingImage:
        return SetAutoTraceState(AskBackboneInt(ResourceIds::kMsgTracingAuto, 0), 1);
    case ResourceIds::kMsgTracingAuto:
        if (set && data)
            return SetAutoTraceState(*reinterpret_cast<const int32_t*>(data), 1);
        return kResultOK;
    case ResourceIds::kMsgNoTracing:
        return SetAutoTraceState(0, 1);
    case ResourceIds::kMsgControlHeld:
        return OnPickerControlHeld(sender);
    case ResourceIds::kMsgControlClicked:
        return OnPickerControlReleased(sender);
    case ResourceIds::kMsgControlRightRelease:
        return OnPickerControlRightUp(sender);
    case ResourceIds::kMsgControlPointer:
        return OnPickerControlPointer(sender, data);
    case ResourceIds::kMsgMetallicValue:
        if (set && data)
            (void)DrawMetallicControl(*reinterpret_cast<const float*>(data), 1);
        return kResultOK;
    case ResourceIds::kMsgInterfaceClosing:
        ForgetWidgets();
        DestroyWidgets();
        return kResultOK;
    case ResourceIds::kMsgCustomPickerStream:
        return LoadCustomPickerFromStream(reinterpret_cast<vCStream*>(data));
    case ResourceIds::kMsgCustomPickerFromImage:
        return SetCustomPickerImage(reinterpret_cast<CImage*>(data), 1);
    case ResourceIds::kMsgPickerModeNotice:
        if (!data)
            return kResultOK;
        if (!set) {
            *reinterpret_cast<int32_t*>(data) = m_mode;
            return kResultOK;
        }
        if (m_pLayout)
            (void)SetPickerMode(*reinterpret_cast<const int32_t*>(data), 1); // shows what it can
        return kResultOK;
    case ResourceIds::kMsgForegroundChanged:
        OnColourChanged();
        return kResultOK;
    default:
        return kResultOK;
    }
}

int32_t CPX3PodColourPicker::OnPickerControlHeld(PXMsgWord)
{
    return kResultOK;
}

int32_t CPX3PodColourPicker::OnPickerControlRightUp(PXMsgWord)
{
    return kResultOK;
}

int32_t CPX3PodColourPicker::OnPickerControlReleased(PXMsgWord control)
{
    auto* sender = dynamic_cast<CPX2Control*>(reinterpret_cast<vCCmdTarget*>(control));
    if (sender && sender->GetControlId() == static_cast<int32_t>(kAutoTraceLabelId))
        (void)ColourPicker::TurnAutoTraceOff(); // a failing command is told by the interface manager
    return kResultOK;
}

int32_t CPX3PodColourPicker::LoadCustomPickerFromStream(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    (void)stream->Seek(0); // a stream that cannot rewind fails to decode below
    OwnedImage image(PXNew<CImage>());
    // The hardened decoders refuse pictures beyond the load budget before allocating them.
    if (!image || ReadImageFromStream(stream, image.get()) != kResultOK || !image->HasBuffer()) {
        TellPainter(ResourceIds::kTextFillTextureNotImage, kResultCreateFailure);
        return kResultOK;
    }
    if (SetCustomPickerImage(image.get(), 1) != kResultOK)
        TellPainter(ResourceIds::kTextFileNotRead, kResultCreateFailure);
    return kResultOK;
}

// Each area pixel: opaque white with the custom pixel blended over it by the custom pixel's alpha
// (CPixel::BlendOverKeepAlpha), its colour written while the area pixel keeps its own alpha.
int32_t CPX3PodColourPicker::SetCustomPickerImage(CImage* image, int32_t redraw)
{
    if (!image || !image->HasBuffer())
        return kResultCreateFailure;
    if (!m_pArea || !m_pArea->GetImage())
        return kResultUnavailable;
    CImage* area = m_pArea->GetImage();
    if (area->IsCompressed() && area->Decompress() != kResultOK)
        return kResultCreateFailure;
    // The picture as the area shows it: resampled to the area's size when it has another.
    OwnedImage shown;
    if (image->Width() != area->Width() || image->Height() != area->Height()) {
        shown.reset(PXNew<CImage>(area->Width(), area->Height()));
        if (!shown || !shown->HasBuffer() || ScaleImage32(shown.get(), image) != kResultOK) {
            TellPainter(ResourceIds::kTextSwatchBadList, kResultCreateFailure);
            return kResultOK;
        }
    } else {
        shown.reset(PXNew<CImage>(image));
        if (!shown || !shown->HasBuffer())
            return kResultCreateFailure;
    }
    CImage* source = shown.get();
    // Everything is checked before anything changes: a refused image leaves the pane as it was.
    OwnedImage frame(ColourPicker::LoadPicture(kCustomFramePicture));
    if (!frame)
        return kResultUnavailable;
    if (frame->Width() != area->Width() || frame->Height() != area->Height())
        return kResultCreateFailure;
    (void)SetPickerMode(2, 0); // mode 2 with its skin and ring; the area is covered below
    {
        CImNav in(source);
        CImNav out(m_pArea->GetImage());
        if (!in.IsLocked() || !out.IsLocked())
            return kResultCreateFailure;
        for (int32_t y = 0; y < out.Height(); ++y) {
            const uint32_t* from = in.PixelRow(y);
            uint32_t* to = out.PixelRow(y);
            for (int32_t x = 0; x < out.Width(); ++x) {
                uint32_t white = 0xFFFFFFFFu;
                BlendPixelKeepAlpha(&white, &from[x]);
                to[x] = (to[x] & 0xFF000000u) | (white & 0x00FFFFFFu);
            }
        }
    }
    if (m_pAreaMarker)
        (void)m_pAreaMarker->SetVisible(0, 0); // a plain flag
    m_customImage = 1;
    m_pCustomPicture = shown.release();
    (void)DrawRing(redraw); // drawn as in mode 1
    (void)m_pArea->Refresh(redraw); // a failed redraw repaints at the next full draw
    return kResultOK;
}
