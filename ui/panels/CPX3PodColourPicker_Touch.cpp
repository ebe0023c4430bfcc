// The pod picker's touches: the metallic drag, the colour area and ring drags (the press reads the
// backbone's colour, moves change a drag record and the sample magnifier, the release commits), and the
// sampling of a custom picker image. Positions are the touched widget's pixels, clamped into it; t, d
// and the quarter-ring geometry are those of the drawing.

#include <ui/panels/CPX3PodColourPicker.h>

#include <app/CAppBase.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/CPX2Control.h>
#include <ui/panels/CPX3SmallPanes.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CImWidget.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using ColourPicker::RoundUp;
using ColourPicker::Unit;

namespace {

vCPoint Pointer()
{
    vCPoint pointer { 0, 0 };
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->GetPointerPosition(pointer);
    return pointer;
}

// A grey of value v, or the colour of (h, l, s) when it is not one: the record's R, G, B.
void SetRGB(CColourFloats& colour, bool grey, float v, float h, float l, float s)
{
    if (grey) {
        colour.R = colour.G = colour.B = Unit(v);
        return;
    }
    HLSToRGB(Unit(h), Unit(l), Unit(s), &colour.R, &colour.G, &colour.B);
}

CPX3SampleMagnifier* Magnifier(CPX3UIManager* manager, vCCmdTarget* owner, int32_t create)
{
    return manager
        ? dynamic_cast<CPX3SampleMagnifier*>(manager->Panes().GetPane(CPX3SampleMagnifier::kPaneId, owner, create, 0))
        : nullptr;
}

} // namespace

int32_t CPX3PodColourPicker::OnPickerControlPointer(PXMsgWord control, PXMsgWord data)
{
    auto* sender = dynamic_cast<CPX2Control*>(reinterpret_cast<vCCmdTarget*>(control));
    if (!sender || !data)
        return kResultOK;
    const auto* event = reinterpret_cast<const int32_t*>(data);
    const vCPoint point { event[0], event[1] };
    const int32_t kind = event[2];
    const auto id = static_cast<uint32_t>(sender->GetControlId());
    if (id != kRingId && id != kAreaId && id != kMetallicId)
        return kResultOK;
    if (kind == 0) {
        if (CPX3UIManager* manager = GetManager())
            (void)manager->Panes().HidePendingPane(1); // always 0
    }
    if (id == kRingId && m_pRing)
        (void)ColourDrag(m_ringDrag, m_pRing, point, kind, true);
    else if (id == kAreaId && m_pArea && m_customImage)
        return CustomSamplingDrag(point, kind);
    else if (id == kAreaId && m_pArea)
        (void)ColourDrag(m_areaDrag, m_pArea, point, kind, false);
    else if (id == kMetallicId && m_pMetallic)
        (void)MetallicDrag(point, kind);
    return 2;
}

// v = 2 atan2(dy, dx) / pi of the touch (0 along the bottom edge, 1 up the right edge).
int32_t CPX3PodColourPicker::MetallicDrag(vCPoint point, int32_t kind)
{
    if (kind != 0 && kind != 1)
        return kResultOK;
    if (kind == 0)
        m_metallicLast = { -1, -1 };
    const int32_t w = m_pMetallic->GetWidth();
    const int32_t h = m_pMetallic->GetHeight();
    const vCPoint at = ColourPicker::ClampInto(point, w, h);
    if (at.x == m_metallicLast.x && at.y == m_metallicLast.y)
        return kResultOK;
    m_metallicLast = at;
    float value = Unit(ColourPicker::Quarter(at.x, at.y, w, h).t);
    return NotifyBackbone(
        ResourceIds::kMsgMetallicValue, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&value), 0);
}

void CPX3PodColourPicker::FeedMagnifier(ColourPicker::DragState& state, int32_t alreadyShown)
{
    // The magnifier is looked up each time: one that closed in between is not touched.
    CPX3SampleMagnifier* magnifier = Magnifier(GetManager(), this, 0);
    if (!magnifier)
        return;
    vCPoint pointer = Pointer();
    uint32_t colour = ColourPicker::PackOpaque(state.record.colour);
    (void)magnifier->ShowSampleAt(&pointer, &colour, alreadyShown, 0); // one without swatch stays
}

int32_t CPX3PodColourPicker::ColourDrag(
    ColourPicker::DragState& state, CWidget* widget, vCPoint point, int32_t kind, bool ring)
{
    if (kind == 2) {
        const int32_t result = NotifyBackbone(ResourceIds::kMsgColourRecord, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(&state.record), 0);
        if (CPX3SampleMagnifier* magnifier = Magnifier(GetManager(), this, 0); magnifier && magnifier->IsShown())
            (void)magnifier->Hide(1, 1, 0, 0); // a refusing hide leaves it up
        state.magnifier = nullptr;
        return result;
    }
    if (kind != 0 && kind != 1)
        return kResultOK;
    if (kind == 0) {
        state.last = { -1, -1 };
        state.record = {};
        (void)QueryBackbone(ResourceIds::kMsgColourRecord, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(&state.record), 0); // unanswered, black
        state.magnifier = Magnifier(GetManager(), this, 1);
        if (state.magnifier) {
            const int32_t shown = state.magnifier->IsShown();
            FeedMagnifier(state, shown);
            if (!shown)
                (void)state.magnifier->Show(0, 1, 0, 0, this); // a magnifier that cannot show stays away
        }
    }
    const int32_t w = widget->GetWidth();
    const int32_t h = widget->GetHeight();
    const vCPoint at = ColourPicker::ClampInto(point, w, h);
    if (at.x == state.last.x && at.y == state.last.y)
        return kResultOK;
    state.last = at;
    const ColourPicker::QuarterPoint p = ColourPicker::Quarter(at.x, at.y, w, h);
    const double t = Unit(p.t);
    if (ring) {
        UpdateFromRing(state.record.colour, t);
    } else {
        const double inner = RoundUp(96.0 * static_cast<double>(ScreenScale()));
        const double span = (w - 1) - inner;
        double u = span > 0.0 ? (std::sqrt(p.d2) - inner) / span : 0.0;
        u = Unit(u); // at most 1, 0 when not above 0 (and for NaN)
        UpdateFromArea(state.record.colour, t, u);
    }
    FeedMagnifier(state, 0);
    return kResultOK;
}

// The area's record update by the mode (every stored value at most 1; grey v means R = G = B = v):
//   0 H = t, L = u    1 H = t, S = u    2 L = t, S = u    3 R = t, G = u    4 R = t, B = u    5 B = t, G = u
void CPX3PodColourPicker::UpdateFromArea(CColourFloats& c, double td, double ud) const
{
    const float t = Unit(td);
    const float u = Unit(ud);
    c.H = Unit(c.H);
    c.L = Unit(c.L);
    c.S = Unit(c.S);
    switch (DrawingMode()) {
    case 0:
        c.H = t;
        c.L = u;
        SetRGB(c, !(c.S != 0.0f && u != 0.0f && u != 1.0f), u, t, u, c.S);
        break;
    case 1:
        c.H = t;
        c.S = u;
        SetRGB(c, !(u != 0.0f && c.L != 0.0f && c.L != 1.0f), c.L, t, c.L, u);
        break;
    case 2:
        c.L = t;
        c.S = u;
        SetRGB(c, !(u != 0.0f && t != 0.0f && t != 1.0f), t, c.H, t, u);
        break;
    case 3:
        ColourPicker::SetHLSFromRGB(c, t, u, Unit(c.B));
        break;
    case 4:
        ColourPicker::SetHLSFromRGB(c, t, Unit(c.G), u);
        break;
    case 5:
        ColourPicker::SetHLSFromRGB(c, Unit(c.R), u, t);
        break;
    default:
        break;
    }
}

// The ring's record update by the mode: 0 S = t, 1 L = t, 2 H = t, 3 B = t, 4 G = t, 5 R = t, 6 nothing.
void CPX3PodColourPicker::UpdateFromRing(CColourFloats& c, double td) const
{
    const float t = Unit(td);
    c.H = Unit(c.H);
    c.L = Unit(c.L);
    c.S = Unit(c.S);
    switch (DrawingMode()) {
    case 0:
        c.S = t;
        SetRGB(c, !(t != 0.0f && c.L != 0.0f && c.L != 1.0f), c.L, c.H, c.L, t);
        break;
    case 1:
        c.L = t;
        SetRGB(c, !(c.S != 0.0f && t != 0.0f && t != 1.0f), t, c.H, t, c.S);
        break;
    case 2:
        c.H = t;
        SetRGB(c, !(c.S != 0.0f && c.L != 0.0f && c.L != 1.0f), c.L, t, c.L, c.S);
        break;
    case 3:
        ColourPicker::SetHLSFromRGB(c, Unit(c.R), Unit(c.G), t);
        break;
    case 4:
        ColourPicker::SetHLSFromRGB(c, Unit(c.R), t, Unit(c.B));
        break;
    case 5:
        ColourPicker::SetHLSFromRGB(c, t, Unit(c.G), Unit(c.B));
        break;
    default:
        break;
    }
}

// A custom picture's pixel under the finger becomes the colour at once (no magnifier); a pixel that is
// transparent in the area or in the custom picture changes nothing.
int32_t CPX3PodColourPicker::CustomSamplingDrag(vCPoint point, int32_t kind)
{
    if (kind == 2)
        return 2;
    if (kind == 1 && point.x == m_customLast.x && point.y == m_customLast.y)
        return 2;
    m_customLast = point;
    CImage* area = m_pArea->GetImage();
    if (!area || point.x < 0 || point.y < 0 || point.x >= area->Width() || point.y >= area->Height())
        return kind == 0 ? kResultOK : 2;
    uint32_t pixel = 0;
    {
        CImNav nav(area);
        if (!nav.IsLocked())
            return kind == 0 ? kResultOK : 2;
        pixel = nav.PixelRow(point.y)[point.x];
    }
    uint32_t custom = 0xFF000000u;
    if (m_pCustomPicture && point.x < m_pCustomPicture->Width() && point.y < m_pCustomPicture->Height()) {
        CImNav nav(m_pCustomPicture);
        if (nav.IsLocked())
            custom = nav.PixelRow(point.y)[point.x];
    }
    if (!(pixel & 0xFF000000u) || !(custom & 0xFF000000u))
        return kind == 0 ? kResultOK : 2;
    float rgb[3] = { static_cast<float>((pixel >> 16) & 0xFFu) / 255.0f,
        static_cast<float>((pixel >> 8) & 0xFFu) / 255.0f, static_cast<float>(pixel & 0xFFu) / 255.0f };
    const int32_t answer = NotifyBackbone(
        ColourPicker::kMsgColourRGB, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(rgb), 0);
    if (kind == 0)
        return answer;
    return answer == 0 ? 2 : answer;
}
