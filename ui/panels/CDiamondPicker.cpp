#include <ui/panels/CDiamondPicker.h>

#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <ui/panels/CPX3ColourPickerSupport.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CImWidget.h>
#include <widgets/CMaskWidget.h>
#include <widgets/CTxWidget.h>
#include <widgets/CWidget.h>
#include <widgets/CWidgetEffectCutout.h>
#include <widgets/CWidgetEffectGradient.h>
#include <widgets/CWidgetEffectShadow.h>
#include <widgets/CXFormWidget.h>

#include <algorithm>
#include <cmath>

using ColourPicker::RoundUp;
using ColourPicker::Unit;

namespace {

constexpr double kRootHalf = 0.70710678118654752;
constexpr uint32_t kMaskPointerAndWheel = 376;

// The effects of the picker's widgets. Each attach takes the effect (or deletes it on failure).
int32_t Attach(CWidget* widget, int32_t group, int32_t index, CWidgetEffectBase* effect)
{
    if (!effect)
        return kResultOutOfMemory;
    int32_t result = kResultBadArgument;
    if (group == 0)
        result = widget->AttachUnderEffect(effect, index, 0);
    else if (group == 1)
        result = widget->AttachOverEffect(effect, index, 0);
    else
        result = widget->AttachTopEffect(effect, index, 0);
    return result;
}

int32_t AddShadow(CWidget* widget, int32_t rs, uint32_t opacity, int32_t clip)
{
    auto* shadow = PXNew<CWidgetEffectShadow>();
    if (!shadow)
        return kResultOutOfMemory;
    (void)shadow->SetRadius(static_cast<float>(rs), 0); // a finite radius always sets
    (void)shadow->SetOffset({ rs, rs }, 0);
    (void)shadow->SetOpacity(opacity, 0);
    if (clip)
        (void)shadow->SetClip(clip, 0);
    return Attach(widget, 0, 0, shadow);
}

int32_t AddCutout(CWidget* widget, float radius, vCPoint offset)
{
    auto* cutout = PXNew<CWidgetEffectCutout>();
    if (!cutout)
        return kResultOutOfMemory;
    (void)cutout->SetRadius(radius, 0);
    (void)cutout->SetOffset(offset, 0);
    (void)cutout->SetOpacity(120, 0);
    return Attach(widget, 2, 0, cutout);
}

int32_t AddGradient(CWidget* widget, uint32_t opacity)
{
    auto* gradient = PXNew<CWidgetEffectGradient>();
    if (!gradient)
        return kResultOutOfMemory;
    (void)gradient->SetPoint(0xFFFFFFFFu, 0.0f, 0);
    (void)gradient->SetPoint(0xFF000000u, 1.0f, 0);
    (void)gradient->SetOpacity(opacity, 0);
    return Attach(widget, 2, 1, gradient);
}

// The light rim along one edge of a ring: the picture's alpha moved by (W fx + 0.5, H fy + 0.5) pixels
// (truncated). Nothing when |fx| or |fy| reaches 1.
int32_t AddBevelHighlight(CWidget* widget, CImageBase* picture, float fx, float fy, int32_t index)
{
    if (std::fabs(fx) >= 1.0f || std::fabs(fy) >= 1.0f)
        return kResultOK;
    const int32_t shiftX = static_cast<int32_t>(static_cast<float>(widget->GetWidth()) * fx + 0.5f);
    const int32_t shiftY = static_cast<int32_t>(static_cast<float>(widget->GetHeight()) * fy + 0.5f);
    return ColourPicker::AddAlphaHighlight(widget, picture, { shiftX, shiftY }, index);
}

// An image widget of w x h, visible, its image made (white until drawn).
CImWidget* NewImageWidget(int32_t w, int32_t h, int32_t* result)
{
    auto* widget = PXNew<CImWidget>();
    if (!widget) {
        *result = kResultOutOfMemory;
        return nullptr;
    }
    widget->SetColour(0xFFFFFFFFu, 0);
    *result = widget->SetSize(w, h, 0);
    if (*result == kResultOK && !widget->GetImage())
        *result = kResultOutOfMemory;
    if (*result == kResultOK)
        *result = widget->SetVisible(1, 0);
    if (*result != kResultOK) {
        PXDelete(widget);
        return nullptr;
    }
    return widget;
}

// Adds the child or deletes it: the add's result.
int32_t AddOrDelete(CWidget* parent, CWidget*& child)
{
    const int32_t result = parent->AddChild(child, 0);
    if (result != kResultOK) {
        PXDelete(child);
        child = nullptr;
    }
    return result;
}

} // namespace

float CDiamondPicker::DiamondRadius() const
{
    if (!m_pContainer)
        return 0.0f;
    const float w = static_cast<float>(m_pContainer->GetWidth());
    const float h = static_cast<float>(m_pContainer->GetHeight());
    return std::min(m_diamondSize * w / 2.0f, m_diamondSize * h / 2.0f) - 2.0f;
}

// Alpha by the distance d from the centre, with Ro and Ri the outer and inner radii:
//   d > Ro + 1 or d < Ri - 1: 0;  Ri <= d <= Ro: 255;
//   Ro < d <= Ro + 1: 255 - (d - Ro) x 255;  Ri - 1 <= d < Ri: 255 - (Ri - d) x 255  (half away from zero).
int32_t CDiamondPicker::BuildDiscMask(CImageBase* image, float outer, float inner)
{
    CImNavBase nav(image, nullptr);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    const int32_t bytes = nav.BytesPerPixel();
    if (bytes != 1 && bytes != 4)
        return kResultBadArgument;
    const int32_t w = nav.Width();
    const int32_t h = nav.Height();
    const double span = static_cast<double>(std::max(w, h) - 1);
    const double ro = span * static_cast<double>(outer) * 0.5 - 1.0;
    const double ri = span * static_cast<double>(inner) * 0.5 - 1.0;
    const double cx = (w - 1) / 2.0;
    const double cy = (h - 1) / 2.0;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = nav.RowAddress(y);
        for (int32_t x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            double alpha = 0.0;
            if (d > ro + 1.0 || d < ri - 1.0)
                alpha = 0.0;
            else if (d >= ri && d <= ro)
                alpha = 255.0;
            else if (d > ro)
                alpha = 255.0 - (d - ro) * 255.0;
            else
                alpha = 255.0 - (ri - d) * 255.0;
            const auto value = static_cast<uint8_t>(std::clamp(RoundHalfAway(alpha), 0, 255));
            row[static_cast<ptrdiff_t>(x) * bytes + (bytes == 4 ? 3 : 0)] = value;
        }
    }
    return kResultOK;
}

void CDiamondPicker::TakeTouches(CWidget* widget)
{
    widget->AddMessageMask(CWidget::kMaskGesture | kMaskPointerAndWheel, 0);
    widget->Hooks().SetPointerHook(&CDiamondPicker::OnPointerHook, this);
    widget->SetOpctFlag(128);
}

int32_t CDiamondPicker::Create(CWidget* parent, const vCRect& rect, vCCmdTarget* owner)
{
    if (owner)
        m_pOwner = owner;
    if (!parent)
        return kResultBadArgument;
    m_pParent = parent;
    const int32_t rs = RoundUp(ScreenScale());
    const bool madeContainer = m_pContainer == nullptr;
    if (madeContainer) {
        if (int32_t r = MakeContainer(rect))
            return r;
    }
    if (int32_t r = MakeBezel(rs))
        return r;
    if (int32_t r = MakeHueRing(rs))
        return r;
    if (int32_t r = MakeDiamond(rs))
        return r;
    if (int32_t r = MakeMarker(rs))
        return r;
    if (int32_t r = MakeHuePointer(rect, rs))
        return r;
    MakeCover();
    if (madeContainer) {
        if (int32_t r = m_pParent->AddChild(m_pContainer, 0)) {
            // The container and everything made in it go: a later call starts again.
            PXDelete(m_pContainer);
            m_pContainer = nullptr;
            m_pBezel = nullptr;
            m_pHueRing = nullptr;
            m_pDiamond = nullptr;
            m_pMarker = nullptr;
            m_pHuePointer = nullptr;
            m_pCover = nullptr;
            return r;
        }
    }
    return kResultOK;
}

int32_t CDiamondPicker::MakeContainer(const vCRect& rect)
{
    auto* container = PXNew<CWidget>();
    if (!container)
        return kResultOutOfMemory;
    int32_t result = container->SetSize(rect.Width(), rect.Height(), 0);
    if (result == kResultOK)
        result = container->SetPosition(rect.left, rect.top, 0);
    if (result == kResultOK)
        result = container->SetVisible(1, 0);
    if (result != kResultOK) {
        PXDelete(container);
        return result;
    }
    container->AddMessageMask(kMaskPointerAndWheel, 0);
    m_pContainer = container;
    return kResultOK;
}

int32_t CDiamondPicker::MakeBezel(int32_t rs)
{
    if (m_pBezel)
        return kResultOK;
    const int32_t w = m_pContainer->GetWidth();
    const int32_t h = m_pContainer->GetHeight();
    auto* bezel = PXNew<CMaskWidget>();
    auto* mask = PXNew<CImage8>(w, h);
    if (!bezel || !mask || !mask->HasBuffer()) {
        PXDelete(bezel);
        PXDelete(mask);
        return kResultOutOfMemory;
    }
    // The bezel is the outer rim of the ring: from 11/13 to 1 of the picker's size.
    int32_t result = BuildDiscMask(mask, 1.0f, 1.0f - 2.0f * (1.0f - m_ringOuter));
    if (result == kResultOK)
        result = bezel->SetSize(w, h, 0);
    if (result == kResultOK)
        result = bezel->SetMask(mask, 0, 0);
    else
        PXDelete(mask);
    if (result == kResultOK)
        result = bezel->SetVisible(1, 0);
    if (result != kResultOK) {
        PXDelete(bezel);
        return result;
    }
    bezel->SetColour(0xFFD7D7D7u, 0);
    TakeTouches(bezel);
    // The effects are looks: one that cannot be made leaves the bezel plain.
    (void)AddBevelHighlight(bezel, mask, 0.0f, (1.0f - m_ringOuter) / 4.0f, 2);
    (void)AddCutout(bezel, static_cast<float>(rs), { rs, rs });
    (void)AddGradient(bezel, 25);
    (void)bezel->CompressMask(); // an uncompressed mask draws the same
    m_pBezel = bezel;
    CWidget* added = bezel;
    if (int32_t r = AddOrDelete(m_pContainer, added)) {
        m_pBezel = nullptr;
        return r;
    }
    return kResultOK;
}

int32_t CDiamondPicker::MakeHueRing(int32_t rs)
{
    if (m_pHueRing)
        return kResultOK;
    const int32_t cw = m_pContainer->GetWidth();
    const int32_t ch = m_pContainer->GetHeight();
    int32_t result = kResultOK;
    CImWidget* ring = NewImageWidget(
        RoundUp(m_ringOuter * static_cast<float>(cw)), RoundUp(m_ringOuter * static_cast<float>(ch)), &result);
    if (!ring)
        return result;
    result = ring->SetPosition(cw / 2 - ring->GetWidth() / 2, ch / 2 - ring->GetHeight() / 2, 0);
    if (result == kResultOK)
        result = BuildDiscMask(ring->GetImage(), 1.0f, m_ringInner / m_ringOuter);
    if (result != kResultOK) {
        PXDelete(ring);
        return result;
    }
    m_pHueRing = ring;
    (void)AddBevelHighlight(ring, ring->GetImage(), 0.0f, -((m_ringOuter - m_ringInner) / m_ringOuter) / 4.0f, 2);
    (void)DrawHueRing(0); // a ring whose image cannot be locked stays white
    (void)AddCutout(ring, 5.0f * static_cast<float>(rs), { 0, 0 });
    (void)AddGradient(ring, 25);
    (void)AddShadow(ring, rs, 120, 0);
    TakeTouches(ring);
    CWidget* added = ring;
    if (int32_t r = AddOrDelete(m_pContainer, added)) {
        m_pHueRing = nullptr;
        return r;
    }
    return kResultOK;
}

// The diamond's shape: with Rd = R / sqrt 2 and (dx, dy) the offsets from the image centre,
// m = max(|p - q|, |p + q|) with p = dx sqrt(1/2), q = dy sqrt(1/2) (= (|dx| + |dy|) / sqrt 2);
// m < Rd: 0xFF808080; Rd <= m <= Rd + 1: alpha 255 - round((m - Rd) x 255); beyond: transparent.
int32_t CDiamondPicker::MakeDiamond(int32_t rs)
{
    if (m_pDiamond)
        return kResultOK;
    const int32_t cw = m_pContainer->GetWidth();
    const int32_t ch = m_pContainer->GetHeight();
    int32_t result = kResultOK;
    CImWidget* diamond = NewImageWidget(
        RoundUp(m_diamondSize * static_cast<float>(cw)), RoundUp(m_diamondSize * static_cast<float>(ch)), &result);
    if (!diamond)
        return result;
    result = diamond->SetPosition(cw / 2 - diamond->GetWidth() / 2, ch / 2 - diamond->GetHeight() / 2, 0);
    if (result != kResultOK) {
        PXDelete(diamond);
        return result;
    }
    {
        CImNav nav(diamond->GetImage());
        if (!nav.IsLocked()) {
            PXDelete(diamond);
            return kResultOutOfMemory;
        }
        ColourPicker::FillGreyDiamond(nav, static_cast<double>(DiamondRadius()) / std::sqrt(2.0), kRootHalf);
    }
    (void)AddShadow(diamond, rs, 120, 0);
    TakeTouches(diamond);
    m_pDiamond = diamond;
    CWidget* added = diamond;
    if (int32_t r = AddOrDelete(m_pContainer, added)) {
        m_pDiamond = nullptr;
        return r;
    }
    return kResultOK;
}

int32_t CDiamondPicker::MakeMarker(int32_t rs)
{
    if (m_pMarker)
        return kResultOK;
    int32_t result = kResultOK;
    CImWidget* marker = NewImageWidget(8 * rs, 8 * rs, &result);
    if (!marker)
        return result;
    marker->SetActive(0);
    result = marker->SetPosition(m_pContainer->GetWidth() / 2 - marker->GetWidth() / 2,
        m_pContainer->GetHeight() / 2 - marker->GetHeight() / 2, 0);
    if (result == kResultOK)
        result = BuildDiscMask(marker->GetImage(), 1.0f, 0.98f);
    if (result != kResultOK) {
        PXDelete(marker);
        return result;
    }
    (void)AddShadow(marker, rs, 220, 0);
    m_pMarker = marker;
    CWidget* added = marker;
    if (int32_t r = AddOrDelete(m_pContainer, added)) {
        m_pMarker = nullptr;
        return r;
    }
    return kResultOK;
}

namespace {

// The pointer triangle (w x h, grey 0x989898 pointing down): at row y its half width is
// hw = ((w - 1) / 2)(1 - y / (h - 1)); with e = |x - (w - 1) / 2| a pixel is opaque when e <= hw, of alpha
// the top byte of a x 0xFF9898 with a = 256 - (e - hw) x 256 when hw < e < hw + 1, else clear. The wide
// edge then follows the arc of radius Rc = (max(W, H) - 1) / 4 - 1 about ((w - 1) / 2, Rc + 1): a pixel
// at distance dist > Rc keeps the top byte of f x (pixel >> 8) as alpha, f = 256 - (dist - Rc) x 256 below
// Rc + 1 and 0 beyond.
void DrawPointerTriangle(CImNav& nav, double rc)
{
    const int32_t w = nav.Width();
    const int32_t h = nav.Height();
    const double mid = (w - 1) / 2.0;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = nav.PixelRow(y);
        const double hw = mid * (1.0 - (h > 1 ? static_cast<double>(y) / (h - 1) : 0.0));
        for (int32_t x = 0; x < w; ++x) {
            const double e = std::fabs(x - mid);
            uint32_t pixel = 0x00989898u;
            if (e <= hw) {
                pixel = 0xFF989898u;
            } else if (e < hw + 1.0) {
                const auto a = static_cast<uint64_t>(std::max(RoundHalfAway(256.0 - (e - hw) * 256.0), 0));
                pixel = static_cast<uint32_t>((a * 0xFF9898u) >> 24) << 24 | 0x989898u;
            }
            const double dist = std::hypot(x - mid, y - (rc + 1.0));
            if (dist > rc) {
                const uint64_t f = dist < rc + 1.0
                    ? static_cast<uint64_t>(std::max(RoundHalfAway(256.0 - (dist - rc) * 256.0), 0))
                    : 0;
                pixel = static_cast<uint32_t>(((f * (pixel >> 8)) >> 24) & 0xFFu) << 24 | (pixel & 0xFFFFFFu);
            }
            row[x] = pixel;
        }
    }
}

} // namespace

// The hue pointer: the triangle drawn by DrawPointerTriangle, cut out, in a transform widget at rect's
// corner with a gradient and a shadow.
int32_t CDiamondPicker::MakeHuePointer(const vCRect& rect, int32_t rs)
{
    if (m_pHuePointer)
        return kResultOK;
    const float cw = static_cast<float>(m_pContainer->GetWidth());
    const float ch = static_cast<float>(m_pContainer->GetHeight());
    const double hp = static_cast<double>(ch - ch * (m_ringInner + (m_ringOuter - m_ringInner) / 2.0f)) / 2.0 + 1.0;
    int32_t result = kResultOK;
    CImWidget* triangle = NewImageWidget(RoundHalfAway(2.0 * hp / std::sqrt(3.0)), RoundUp(hp), &result);
    if (!triangle)
        return result;
    triangle->SetActive(0);
    {
        CImNav nav(triangle->GetImage());
        if (!nav.IsLocked()) {
            PXDelete(triangle);
            return kResultOutOfMemory;
        }
        DrawPointerTriangle(nav, (static_cast<double>(std::max(cw, ch)) - 1.0) / 4.0 - 1.0);
    }
    (void)AddCutout(triangle, 5.0f * static_cast<float>(rs), { 0, 0 });
    auto* holder = PXNew<CXFormWidget>();
    if (!holder) {
        PXDelete(triangle);
        return kResultOutOfMemory;
    }
    holder->SetActive(0);
    result = holder->SetVisible(1, 0);
    if (result == kResultOK)
        result = holder->SetOpacity(204, 0);
    if (result == kResultOK)
        result = holder->SetContentSize(triangle->GetWidth(), triangle->GetHeight(), 0);
    if (result == kResultOK) {
        CWidget* content = triangle;
        result = AddOrDelete(holder, content);
        triangle = nullptr;
    }
    if (result == kResultOK)
        result = holder->SetScale(1.0f, 0, 1, 0);
    if (result == kResultOK)
        result = holder->SetCentre({ static_cast<float>(rect.left) + static_cast<float>(holder->GetWidth()) / 2.0f,
                                       static_cast<float>(rect.top) + static_cast<float>(holder->GetHeight()) / 2.0f },
            1, 0);
    if (result != kResultOK) {
        PXDelete(triangle);
        PXDelete(holder);
        return result;
    }
    (void)AddGradient(holder, 77);
    (void)AddShadow(holder, rs, 120, 1);
    m_pHuePointer = holder;
    CWidget* added = holder;
    if (int32_t r = AddOrDelete(m_pContainer, added)) {
        m_pHuePointer = nullptr;
        return r;
    }
    return kResultOK;
}

void CDiamondPicker::MakeCover()
{
    if (m_pCover || !m_pDiamond)
        return;
    CTxWidget* cover = CTxWidget::CreateFromRes(kCoverId, nullptr, nullptr);
    if (!cover)
        return;
    (void)cover->SetVisible(m_coverOn, 0); // a plain flag
    CWidget* added = cover;
    if (AddOrDelete(m_pDiamond, added) == kResultOK)
        m_pCover = cover;
}

void CDiamondPicker::SetVisible(int32_t visible)
{
    if (m_pContainer)
        (void)m_pContainer->SetVisible(visible ? 1 : 0, 1); // showing a widget always answers 0
}

void CDiamondPicker::SetAutoTraceCover(int32_t on, int32_t redraw)
{
    on = on ? 1 : 0;
    if (on == m_coverOn)
        return;
    m_coverOn = on;
    if (m_pHuePointer)
        (void)m_pHuePointer->SetVisible(!on, 0);
    if (m_pMarker)
        (void)m_pMarker->SetVisible(!on, 0);
    if (m_pCover)
        (void)m_pCover->SetVisible(on, 0);
    (void)DrawHueRing(0); // a ring whose image cannot be locked keeps its colours
    (void)DrawToneDiamond(m_hue, redraw);
}

// The ring's hue: with cx = x - (w - 1) / 2 and cy = y - (h - 1) / 2 (rows grow downwards),
// hue = atan2(cx, cy) / 2 pi + 0.5: 0 straight up, 0.25 to the left, 0.5 down, 0.75 to the right; the
// colour is HLSToRGB (hue, 0.5, 1.0), each channel x 255 rounded, alpha kept.
int32_t CDiamondPicker::DrawHueRing(int32_t redraw)
{
    if (!m_pHueRing || !m_pHueRing->GetImage())
        return kResultOK;
    CImage* image = m_pHueRing->GetImage();
    if (image->IsCompressed() && image->Decompress() != kResultOK)
        return kResultCreateFailure;
    {
        CImNav nav(image);
        if (!nav.IsLocked())
            return kResultCreateFailure;
        const double cx0 = (nav.Width() - 1) / 2.0;
        const double cy0 = (nav.Height() - 1) / 2.0;
        ColourPicker::RepaintShownPixels(nav, [&](int32_t x, int32_t y, uint32_t alpha) {
            if (m_coverOn)
                return alpha | kCoverGrey;
            const double hue = std::atan2(x - cx0, y - cy0) / kTwoPi + 0.5;
            return ColourPicker::RingPixel(alpha, Unit(hue));
        });
    }
    (void)image->Compress(); // an uncompressed ring draws the same
    (void)m_pHueRing->InvalidateFrame(redraw); // a failed redraw repaints at the next full draw
    return kResultOK;
}

// The diamond's colours: u = (x - (w - 1) / 2) / R in -1..1; the column's half height half = R (1 - |u|);
// v = y - (h - 1) / 2; s' = v / half in -1..1 (+-1 by the sign of v where half < 0.00001);
// L = u / 2 + 0.5, S = 0.5 - s' / 2; the pixel becomes SetPackedColourFromHLS (hue, L, S), alpha kept.
int32_t CDiamondPicker::DrawToneDiamond(float hue, int32_t redraw)
{
    if (!m_pDiamond || !m_pContainer || !m_pDiamond->GetImage())
        return kResultOK;
    hue = Unit(hue);
    {
        CImNav nav(m_pDiamond->GetImage());
        if (!nav.IsLocked())
            return kResultOK;
        const double radius = DiamondRadius();
        const double cx = (nav.Width() - 1) / 2.0;
        const double cy = (nav.Height() - 1) / 2.0;
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const double u = radius > 0.0 ? std::clamp((x - cx) / radius, -1.0, 1.0) : 0.0;
            const double half = radius * (1.0 - std::fabs(u));
            const auto lightness = static_cast<float>(u / 2.0 + 0.5);
            for (int32_t y = 0; y < nav.Height(); ++y) {
                uint32_t* pixel = nav.PixelRow(y) + x;
                if (!(*pixel & 0xFF000000u))
                    continue;
                if (m_coverOn) {
                    *pixel = (*pixel & 0xFF000000u) | kCoverGrey;
                    continue;
                }
                const double v = y - cy;
                const double s = half < 0.00001 ? (v >= 0.0 ? 1.0 : -1.0) : std::clamp(v / half, -1.0, 1.0);
                SetPackedColourFromHLS(pixel, hue, lightness, static_cast<float>(0.5 - s / 2.0));
            }
        }
    }
    (void)m_pDiamond->InvalidateFrame(redraw); // a failed redraw repaints at the next full draw
    return kResultOK;
}

int32_t CDiamondPicker::PlaceMarkers(float hue, float lightness, float saturation, int32_t redraw)
{
    if (!m_pContainer || !m_pContainer->IsVisible())
        return kResultOK;
    hue = Unit(hue);
    lightness = Unit(lightness);
    saturation = Unit(saturation);
    const double radius = DiamondRadius();
    if (m_pMarker && m_pDiamond) {
        const double dx = 2.0 * (static_cast<double>(lightness) - 0.5) * radius;
        const int32_t x = RoundUp((m_pDiamond->GetWidth() - 1) / 2.0 + dx);
        const double dy = 2.0 * (0.5 - static_cast<double>(saturation)) * (radius - std::fabs(dx));
        const int32_t y = SaturateToInt32((m_pDiamond->GetHeight() - 1) / 2.0 + dy + 0.5);
        const vCRect frame = m_pDiamond->GetFrame();
        (void)m_pMarker->SetPosition(frame.left + x - m_pMarker->GetWidth() / 2,
            frame.top + y - m_pMarker->GetHeight() / 2, 0); // a finite position always places
    }
    if (m_pHuePointer) {
        const double w = m_pContainer->GetWidth();
        const double h = m_pContainer->GetHeight();
        (void)m_pHuePointer->SetRotation(1.0f - hue, 0, 1, 0); // a finite turn always sets
        const double theta = (static_cast<double>(hue) + 0.5) * kTwoPi;
        const double middle = h * static_cast<double>(m_ringInner + (m_ringOuter - m_ringInner) / 2.0f);
        const double r = (middle / 2.0 - 1.0) + (h - middle) / 4.0;
        (void)m_pHuePointer->SetCentre(
            { static_cast<float>(w / 2.0 + r * std::sin(theta)), static_cast<float>(h / 2.0 + r * std::cos(theta)) }, 1,
            1); // a finite pivot inside the picker always sets
    }
    if (redraw)
        (void)m_pContainer->Update(); // a failed redraw repaints at the next full draw
    m_hue = hue;
    m_lightness = lightness;
    m_saturation = saturation;
    return kResultOK;
}

int32_t CDiamondPicker::OnPointerHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t kind)
{
    auto* picker = static_cast<CDiamondPicker*>(context);
    if (handled)
        *handled = reinterpret_cast<intptr_t>(widget);
    const bool ring = widget == picker->m_pHueRing || widget == picker->m_pBezel;
    if (kind == 1) {
        picker->TrackPoint(widget, point);
    } else if (kind == 0) {
        if (!picker->m_coverOn)
            picker->TrackPoint(widget, point);
        else if (!ring)
            (void)ColourPicker::TurnAutoTraceOff(); // a failing command is told by the interface manager
    }
    return kResultOK;
}

void CDiamondPicker::TrackPoint(CWidget* widget, vCPoint point)
{
    if (!widget)
        return;
    float hue = m_hue;
    float lightness = m_lightness;
    float saturation = m_saturation;
    if (widget == m_pHueRing || widget == m_pBezel) {
        if (m_coverOn)
            return;
        // Halves of the touched widget's size, not (size - 1) / 2.
        hue = Unit(std::atan2(point.x - widget->GetWidth() / 2.0, point.y - widget->GetHeight() / 2.0) / kTwoPi + 0.5);
    } else {
        if (m_coverOn) {
            // The cover goes at once (marker and pointer back, colours back), so the picker never stays
            // greyed when the backbone's answer comes back as "unchanged".
            SetAutoTraceCover(0, 1);
            (void)ColourPicker::TurnAutoTraceOff(); // a failing command is told by the interface manager
            return;
        }
        const double radius = DiamondRadius();
        if (!(radius > 0.0))
            return;
        const double dx = point.x - (widget->GetWidth() - 1) / 2.0;
        const double v = point.y - (widget->GetHeight() - 1) / 2.0;
        const double u = std::clamp(dx / radius, -1.0, 1.0);
        const double half = radius * (1.0 - std::fabs(u));
        const double raw = half < 0.00001 ? (v >= 0.0 ? 1.0 : -1.0) : v / half;
        const double s = std::clamp(raw, -1.0, 1.0);
        lightness = Unit(u / 2.0 + 0.5);
        saturation = Unit(0.5 - s / 2.0);
        if (std::fabs(raw) >= 1.0) {
            // Above or below the diamond: the lightness of the nearest point of the edge from the
            // vertical corner A to the side corner B.
            const double ay = v <= 0.0 ? -radius : radius;
            const double bx = dx <= 0.0 ? -radius : radius;
            const double ex = bx;
            const double ey = -ay;
            const double length2 = ex * ex + ey * ey;
            double t = length2 > 0.0 ? (dx * ex + (v - ay) * ey) / length2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            lightness = Unit(dx <= 0.0 ? 0.5 - t / 2.0 : 0.5 + t / 2.0);
        }
    }
    SendColour(hue, lightness, saturation);
}

void CDiamondPicker::SendColour(float hue, float lightness, float saturation)
{
    CColourFloats colour { 0.0f, 0.0f, 0.0f, hue, lightness, saturation, 1.0f };
    ColourPicker::SetRGBFromHLS(colour);
    const auto data = reinterpret_cast<PXMsgWord>(&colour);
    if (!m_pOwner)
        (void)NotifyBackbone(ResourceIds::kMsgForegroundColour, reinterpret_cast<PXMsgWord>(this), data, 0);
    else
        (void)m_pOwner->OnMessage(ResourceIds::kMsgDiamondColour, reinterpret_cast<PXMsgWord>(this), data, 0, 1);
}
