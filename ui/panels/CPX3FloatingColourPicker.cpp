/*
 * Shows a small pane in which a colour is picked from a hue ring and a lightness/saturation
 * diamond. OnWidgetsCreated must run first: it scales the layout, paints the shapes, adds the
 * markers and binds the controls. OnShow then loads a start colour and moves the pane to the
 * pointer. Pointer messages enter through OnPaneMessage; the drags turn a pixel into hue, or into
 * lightness and saturation, in m_picked, refresh RGB, redraw and broadcast. Painting, marker
 * placement and dragging share one geometry, so a change to one formula must be made in its
 * counterparts too.
 */
#include <ui/panels/CPX3FloatingColourPicker.h>

#include <app/CAppBase.h>
#include <app/CPaletteWindow.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/CDiamondPicker.h>
#include <ui/panels/CPX2Control.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CCoWidget.h>
#include <widgets/CImWidget.h>
#include <widgets/CWidgetEffectCutout.h>
#include <widgets/CWidgetEffectGradient.h>
#include <widgets/CWidgetEffectShadow.h>
#include <widgets/CXFormWidget.h>

#include <algorithm>
#include <cmath>

using ColourPicker::RoundUp;
using ColourPicker::Unit;

namespace {

// The square root of one half at float precision. DrawDiamondShape hands it to FillGreyDiamond as
// the factor that turns pixel offsets by 45 degrees.
constexpr double kRootHalfFloat = 0.70710677;

// Gives null when the allocation fails, which AttachTop accepts. Until AttachTop has run, the
// caller owns the effect.
CWidgetEffectBase* NewCutout(float radius)
{
    auto* cutout = PXNew<CWidgetEffectCutout>();
    if (cutout) {
        (void)cutout->SetRadius(radius, 0);
        (void)cutout->SetOffset({ 0, 0 }, 0);
        (void)cutout->SetOpacity(120, 0);
    }
    return cutout;
}

CWidgetEffectBase* NewGradient(uint32_t opacity)
{
    auto* gradient = PXNew<CWidgetEffectGradient>();
    if (gradient) {
        (void)gradient->SetPoint(0xFFFFFFFFu, 0.0f, 0);
        (void)gradient->SetPoint(0xFF000000u, 1.0f, 0);
        (void)gradient->SetOpacity(opacity, 0);
    }
    return gradient;
}

// The effects are looks: one that cannot be made or attached leaves the widget plain.
void AttachTop(CWidget* widget, CWidgetEffectBase* effect, int32_t index)
{
    // A failed attach may still have stored the effect in its slot. It is deleted only when the
    // slot does not hold it, since otherwise the widget would keep a dangling pointer.
    if (effect && widget->AttachTopEffect(effect, index, 0) != kResultOK
        && widget->Effects().GetTopEffect(index) != effect)
        PXDelete(effect);
}

} // namespace

CPX3FloatingColourPicker::CPX3FloatingColourPicker(CPX3UIManager* manager)
    : CPX3PaneBase(manager)
    , m_controls(-1)
{
    m_paneId = kPaneId;
    m_titleBar = 0;
    m_closeButton = 0;
    m_titleRightButton = 0;
    // Makes OnFadeComplete close the pane once it has faded out, rather than keep it hidden.
    m_retireWhenHidden = 1;
}

CPX3FloatingColourPicker::~CPX3FloatingColourPicker()
{
    // Only controls that were bound and added are in the array; BindControls deletes the rejected
    // ones itself.
    for (int32_t i = 0; i < m_controls.GetCount(); ++i)
        PXDelete(m_controls[i]);
}

// Inverse of the angle formula in PlaceMarkers. At scale 1 the point (237, 120) gives offsets 117
// and 0, a = 0.25, f = 0.25 and h = 0.15 / 0.8 = 0.1875.
float CPX3FloatingColourPicker::HueAtRingPoint(double x, double y, float scale)
{
    const double c = 120.0 * static_cast<double>(scale);
    // With x passed first, atan2 measures from straight down toward the right instead of from the
    // x axis. The result is -0.5 to 0.5 of a turn, so the left half needs the correction below.
    const double a = std::atan2(x - c, y - c) / static_cast<double>(kTwoPiF);
    double f = std::fmod(a, 1.0);
    if (f < 0.0)
        f += 1.0;
    // The ring uses fractions 0.1 to 0.9. A point in the gap at the bottom still gets a hue by
    // wrapping: straight down, f = 0 gives -0.125, which becomes 0.875.
    double h = std::fmod((f - 0.1) / 0.8, 1.0);
    if (h < 0.0)
        h += 1.0;
    return Unit(h);
}

int32_t CPX3FloatingColourPicker::ApplyRingAlpha(CImageBase* image, float outer, float inner)
{
    // Callers see one failure code, whatever the mask builder answered.
    return CDiamondPicker::BuildDiscMask(image, outer, inner) == kResultOK ? kResultOK : kResultOutOfMemory;
}

void CPX3FloatingColourPicker::SetStartColour(const float* rgbhls)
{
    // The flag, not the array, says whether a colour is waiting. OnShow clears it, so a colour
    // given here serves a single show.
    m_hasPendingStart = rgbhls != nullptr;
    if (rgbhls)
        std::copy(rgbhls, rgbhls + 6, m_pendingStart);
}

int32_t CPX3FloatingColourPicker::OnWidgetsCreated(int32_t, int32_t)
{
    // Scaling comes before everything else because the markers below are centred by the layout's
    // final width and height.
    const float s = ScreenScale();
    // The layout is drawn at scale 1; the pictures come at the screen's scale.
    const vCPoint size = ColourPicker::ScaleChildren(m_pLayout, s);
    (void)ResizePane(size.x, size.y, 0); // a size always applies
    if (m_pSkin)
        (void)m_pSkin->SetSize(size.x, size.y, 0);
    (void)ColourPicker::PutSkinPicture(m_pSkin, kSkinPicture); // without it the skin stays plain
    // A missing id or a widget of another type gives null. The picker then works without that
    // part, so later code tests each of these four pointers.
    m_pDiamond = dynamic_cast<CImWidget*>(m_pLayout->FindByID(kDiamondId));
    m_pRing = dynamic_cast<CImWidget*>(m_pLayout->FindByID(kRingId));
    m_pStartSwatch = dynamic_cast<CCoWidget*>(m_pLayout->FindByID(kStartSwatchId));
    m_pNewSwatch = dynamic_cast<CCoWidget*>(m_pLayout->FindByID(kNewSwatchId));
    if (m_pRing) {
        (void)ColourPicker::UsePicture(m_pRing, ColourPicker::kFloatingRingPicture); // else a plain square
        // The highlight: the ring's alpha moved up by 15 s.
        (void)ColourPicker::AddAlphaHighlight(
            m_pRing, m_pRing->GetImage(), { 0, -RoundUp(15.0 * static_cast<double>(s)) }, 2);
        // Painting has to come before CompressImage below, because PaintRing writes to
        // uncompressed pixels.
        PaintRing();
        AttachTop(m_pRing, NewCutout(5.0f * s), 0);
        AttachTop(m_pRing, NewGradient(25), 1);
        (void)m_pRing->CompressImage(); // an uncompressed ring draws the same
    }
    if (m_pDiamond)
        DrawDiamondShape();
    // Unlike a missing picture or effect, a marker that cannot be made fails the whole creation,
    // and the controls stay unbound.
    if (int32_t r = MakeDiamondMarker())
        return r;
    if (int32_t r = MakeHueMarker())
        return r;
    BindControls();
    return kResultOK;
}

// Every ring pixel that shows (alpha not 0) takes HLSToRGB (its hue, 0.5, 1.0), alpha kept.
void CPX3FloatingColourPicker::PaintRing()
{
    // A compressed image is unpacked first, as its pixels cannot be written directly. If that or
    // the lock fails, the ring keeps its picture unpainted.
    CImage* image = m_pRing->GetImage();
    if (!image || (image->IsCompressed() && image->Decompress() != kResultOK))
        return;
    CImNav nav(image);
    if (!nav.IsLocked())
        return;
    const float s = ScreenScale();
    // RingDrag uses the same HueAtRingPoint, so the hue under the pointer is the hue painted
    // there.
    ColourPicker::RepaintShownPixels(nav,
        [s](int32_t x, int32_t y, uint32_t alpha) { return ColourPicker::RingPixel(alpha, HueAtRingPoint(x, y, s)); });
}

// The diamond's shape: half = width x 0.5 - 2, r = half / sqrt 2, u and v the offsets from the centre
// times sqrt(1/2), d = max(|u - v|, |u + v|): d < r opaque grey 0x808080; r <= d <= r + 1 alpha
// 255 - round((d - r) x 255); beyond transparent.
void CPX3FloatingColourPicker::DrawDiamondShape()
{
    CImage* image = m_pDiamond->GetImage();
    if (!image || (image->IsCompressed() && image->Decompress() != kResultOK))
        return;
    {
        // The inner block ends the navigator's life before Refresh uses the image.
        CImNav nav(image);
        if (!nav.IsLocked())
            return;
        // The 2 pixel margin leaves room for the faded edge. A width of 104 gives half = 50 and r
        // = 35.36; a point 50 pixels right of the centre has u = 35.36 and so lies exactly on the
        // edge.
        const double half = m_pDiamond->GetWidth() * 0.5 - 2.0;
        ColourPicker::FillGreyDiamond(nav, half / std::sqrt(2.0), kRootHalfFloat);
    }
    (void)m_pDiamond->Refresh(0); // a failed redraw repaints at the next full draw
}

int32_t CPX3FloatingColourPicker::MakeDiamondMarker()
{
    // A second call keeps the existing marker, so the layout does not get two.
    if (m_pDiamondMarker)
        return kResultOK;
    const float s = ScreenScale();
    auto* marker = PXNew<CImWidget>();
    if (!marker)
        return kResultOutOfMemory;
    marker->SetColour(0xFFFFFFFFu, 0);
    marker->SetActive(0);
    // Rounded up to whole pixels: 8 at scale 1, 12 at scale 1.5.
    const int32_t side = RoundUp(8.0 * static_cast<double>(s));
    // The size must be set before the image is asked for, and the mask needs that image. The
    // centre of the layout is only a first position; PlaceMarkers moves the marker at each show.
    if (marker->SetSize(side, side, 0) != kResultOK || !marker->GetImage()
        || marker->SetPosition(m_pLayout->GetWidth() / 2, m_pLayout->GetHeight() / 2, 0) != kResultOK
        || marker->SetVisible(1, 0) != kResultOK || ApplyRingAlpha(marker->GetImage(), 1.0f, 0.98f) != kResultOK) {
        PXDelete(marker);
        return kResultOutOfMemory;
    }
    if (auto* shadow = PXNew<CWidgetEffectShadow>()) {
        (void)shadow->SetRadius(s, 0);
        (void)shadow->SetOffset({ RoundUp(s), RoundUp(s) }, 0);
        (void)shadow->SetOpacity(220, 0);
        // The same ownership test as in AttachTop, here for the slot under the widget.
        if (marker->AttachUnderEffect(shadow, 0, 0) != kResultOK && marker->Effects().GetUnderEffect(0) != shadow)
            PXDelete(shadow);
    }
    if (m_pLayout->AddChild(marker, 0) != kResultOK) {
        PXDelete(marker);
        return kResultOutOfMemory;
    }
    // Stored only after the layout has accepted the marker, so a failed attempt leaves the member
    // null.
    m_pDiamondMarker = marker;
    return kResultOK;
}

// The hue marker's triangle (H = 26 s + 1 high, 2 H / sqrt 3 wide, pointing down, m = (width - 1) / 2):
// a pixel (j, i) is grey 0x989898 inside |m - j| < m (1 - i / (H - 1)) and within R + 1 of (m, R + 1)
// with R = 65 s; each edge fades over one pixel, alpha 256 - 256 x overshoot, the two products / 256.
int32_t CPX3FloatingColourPicker::MakeHueMarker()
{
    if (m_pHueMarker)
        return kResultOK;
    const float s = ScreenScale();
    const int32_t height = static_cast<int32_t>(26.0f * s + 1.0f);
    // The width follows from an equilateral triangle of this height. At scale 1 the height is 27
    // and the width 54 / 1.732 = 31.18, rounded to 31.
    const int32_t width = RoundHalfAway(2.0 * height / std::sqrt(3.0));
    auto* triangle = PXNew<CImWidget>();
    // Two widgets are needed: the triangle carries the pixels, while the holder around it is what
    // PlaceMarkers turns and moves.
    auto* holder = PXNew<CXFormWidget>();
    if (!triangle || !holder || triangle->SetSize(width, height, 0) != kResultOK || !triangle->GetImage()) {
        PXDelete(triangle);
        PXDelete(holder);
        return kResultOutOfMemory;
    }
    triangle->SetActive(0);
    (void)triangle->SetVisible(1, 0); // a plain flag
    {
        CImNav nav(triangle->GetImage());
        if (!nav.IsLocked()) {
            PXDelete(triangle);
            PXDelete(holder);
            return kResultOutOfMemory;
        }
        // At scale 1, m is 15 and the radius 65.
        const double m = (width - 1) / 2.0;
        const double radius = 65.0 * static_cast<double>(s);
        for (int32_t i = 0; i < height; ++i) {
            uint32_t* row = nav.PixelRow(i);
            // Shrinks linearly from m in the top row to 0 in the last: with m = 15 and 27 rows,
            // row 13 gives 15 x (1 - 13 / 26) = 7.5. The height test avoids a division by zero for
            // a single row.
            const double halfWidth = m * (1.0 - (height > 1 ? static_cast<double>(i) / (height - 1) : 0.0));
            for (int32_t j = 0; j < width; ++j) {
                const double side = std::fabs(m - j) - halfWidth;
                // Distance outside a circle centred below the triangle, which makes the top edge a
                // shallow arc. At scale 1 the pixel (15, 0) is 66 from the centre (15, 66),
                // overshoots by 1 and becomes transparent; (15, 1) overshoots by 0 and is full.
                const double top = std::hypot(j - m, i - (radius + 1.0)) - radius;
                const int32_t a = side <= 0.0 ? 256 : std::clamp(RoundHalfAway(256.0 - 256.0 * side), 0, 256);
                const int32_t b = top <= 0.0 ? 256 : std::clamp(RoundHalfAway(256.0 - 256.0 * top), 0, 256);
                // Full coverage gives 256 x 256 / 256 = 256, which would be shifted out of the 32
                // bits and leave alpha 0, hence the limit of 255.
                const auto alpha = static_cast<uint32_t>(std::min(a * b / 256, 255));
                row[j] = alpha << 24 | 0x989898u;
            }
        }
    }
    AttachTop(triangle, NewCutout(5.0f * s), 0);
    holder->SetActive(0);
    int32_t result = holder->SetVisible(1, 0);
    if (result == kResultOK)
        result = holder->SetOpacity(204, 0);
    if (result == kResultOK)
        result = holder->SetContentSize(width, height, 0);
    if (result == kResultOK) {
        result = holder->AddChild(triangle, 0);
        if (result != kResultOK)
            PXDelete(triangle);
        // From here the triangle is either the holder's or already deleted. Clearing the pointer
        // keeps the cleanup at the end from deleting it again.
        triangle = nullptr;
    }
    if (result == kResultOK)
        result = holder->SetScale(1.0f, 0, 1, 0);
    if (result == kResultOK)
        result = holder->SetCentre(
            { static_cast<float>(m_pLayout->GetWidth()) / 2.0f, static_cast<float>(m_pLayout->GetHeight()) / 2.0f }, 1,
            0);
    if (result == kResultOK) {
        AttachTop(holder, NewGradient(77), 1);
        result = m_pLayout->AddChild(holder, 0);
    }
    // One exit for every failed step above; each step runs only while the result is still good.
    if (result != kResultOK) {
        PXDelete(triangle);
        PXDelete(holder);
        return kResultOutOfMemory;
    }
    m_pHueMarker = holder;
    return kResultOK;
}

void CPX3FloatingColourPicker::BindControls()
{
    CWidget* widgets[] = { m_pDiamond, m_pRing, m_pStartSwatch, m_pNewSwatch };
    // A widget that is missing, or whose control cannot be made or bound, is skipped. The picker
    // still opens, but that part does not respond.
    for (CWidget* widget : widgets) {
        if (!widget)
            continue;
        if (widget == m_pStartSwatch || widget == m_pNewSwatch)
            widget->AddMessageMask(kSwatchMask, 0);
        auto* control = PXNew<CPX2Button>(255.0f, 240.0f, 1.0f);
        if (!control)
            continue;
        // The control joins the array only after binding to this pane, and the array is what the
        // destructor frees.
        if (control->Bind(widget, this, 0, 0, -1) != kResultOK || m_controls.Add(control) != kResultOK)
            PXDelete(control);
    }
}

int32_t CPX3FloatingColourPicker::OnShow(int32_t, int32_t, int32_t, int32_t)
{
    float start[6] {};
    // A colour handed over in advance wins over the current one and is used up here, so the next
    // show asks the backbone again.
    if (m_hasPendingStart) {
        std::copy(m_pendingStart, m_pendingStart + 6, start);
        m_hasPendingStart = false;
    } else {
        // These initial values, opaque black, stay in force when the query gets no answer.
        CColourFloats current { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
        (void)QueryBackbone(ResourceIds::kMsgForegroundColour, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(&current), 0); // unanswered, black
        start[0] = current.R;
        start[1] = current.G;
        start[2] = current.B;
        start[3] = current.H;
        start[4] = current.L;
        start[5] = current.S;
    }
    // The local order is R, G, B, H, L, S. The start colour is kept apart from the picked one so
    // that the start swatch can restore it.
    m_start = { Unit(start[0]), Unit(start[1]), Unit(start[2]), Unit(start[3]), Unit(start[4]), Unit(start[5]), 1.0f };
    m_picked = m_start;

    vCPoint pointer { 0, 0 };
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->GetPointerPosition(pointer);
    vCPoint reference { m_pLayout->GetWidth() / 2, m_pLayout->GetHeight() / 2 };
    // The centre of the start swatch goes under the pointer; without a swatch, the centre of the
    // layout does. With a swatch centre at x = 120, a pane left of 0 and the pointer at 500, the
    // window goes to x = 380.
    if (m_pStartSwatch) {
        const vCRect& frame = m_pStartSwatch->GetFrame();
        reference = { frame.left + frame.Width() / 2, frame.top + frame.Height() / 2 };
    }
    const vCRect& pane = m_pPaneWidget->GetFrame();
    if (m_pWindow) {
        (void)m_pWindow->SetPosition(pointer.x - reference.x - pane.left, pointer.y - reference.y - pane.top,
            1); // placing a view always answers 0
    } else if (CWidget* parent = m_pPaneWidget->GetParent()) {
        // Without a window of its own the pane is placed inside its parent, so the pointer must
        // first be converted to the parent's coordinates.
        parent->WindowToLocal(pointer);
        (void)m_pPaneWidget->SetPosition(pointer.x - reference.x, pointer.y - reference.y, 0); // finite: places
    }
    if (m_pStartSwatch)
        m_pStartSwatch->SetColour(ColourPicker::PackOpaque(m_picked), 0);
    if (m_pNewSwatch)
        m_pNewSwatch->SetColour(ColourPicker::PackOpaque(m_picked), 0);
    RecolourDiamond(0);
    PlaceMarkers(0);
    return kResultOK;
}

// x = clamp((column - (w - 1) / 2) / half, -1, 1) with half = w x 0.5 - 2; y = (row - (h - 1) / 2) /
// (half (1 - |x|)) in -1..1 (+-1 by the sign of the row offset at the side corners); L = x / 2 + 0.5,
// S = 1 - (y / 2 + 0.5); the pixel becomes SetPackedColourFromHLS (picked hue, L, S), alpha kept.
void CPX3FloatingColourPicker::RecolourDiamond(int32_t redraw)
{
    // Depends on hue alone, so it runs when the hue may have changed, and DiamondDrag does without
    // it.
    if (!m_pDiamond || !m_pDiamond->GetImage())
        return;
    {
        CImNav nav(m_pDiamond->GetImage());
        if (!nav.IsLocked())
            return;
        // For a 104 x 104 image, half is 50 and both centres are 51.5. Column 64, row 59 gives x =
        // 0.25, L = 0.625, a column half of 37.5, y = 7.5 / 37.5 = 0.2 and S = 0.4.
        const double half = nav.Width() * 0.5 - 2.0;
        const double cx = (nav.Width() - 1) / 2.0;
        const double cy = (nav.Height() - 1) / 2.0;
        const float hue = Unit(m_picked.H);
        for (int32_t col = 0; col < nav.Width(); ++col) {
            const double x = half > 0.0 ? std::clamp((col - cx) / half, -1.0, 1.0) : 0.0;
            const double columnHalf = half * (1.0 - std::fabs(x));
            const auto lightness = static_cast<float>(x / 2.0 + 0.5);
            for (int32_t row = 0; row < nav.Height(); ++row) {
                uint32_t* pixel = nav.PixelRow(row) + col;
                // Pixels outside the diamond are transparent and are skipped. The alpha drawn by
                // DrawDiamondShape therefore has to be in the image already.
                if (!(*pixel & 0xFF000000u))
                    continue;
                const double dy = row - cy;
                // The column half shrinks to 0 at the side corners; taking the sign there avoids
                // dividing by zero. The clamp gives the faded rim the colour of the nearest edge
                // in its column.
                const double y = columnHalf > 0.0 ? std::clamp(dy / columnHalf, -1.0, 1.0) : (dy >= 0.0 ? 1.0 : -1.0);
                SetPackedColourFromHLS(pixel, hue, lightness, static_cast<float>(1.0 - (y / 2.0 + 0.5)));
            }
        }
    }
    (void)m_pDiamond->InvalidateFrame(redraw); // a failed redraw repaints at the next full draw
}

// Callers that pass 1 do so after their other changes, so that one repaint shows them all.
void CPX3FloatingColourPicker::PlaceMarkers(int32_t redraw)
{
    const float s = ScreenScale();
    if (m_pDiamondMarker && m_pDiamond) {
        const vCRect& frame = m_pDiamond->GetFrame();
        const double w = frame.Width();
        const double h = frame.Height();
        const double half = w * 0.5 - 2.0;
        // Reverses the mapping of RecolourDiamond. With half = 50, L = 0.625 gives ox = 12.5 and
        // mx = 51.5 + 12.5 = 64; S = 0.4 gives 2 x 37.5 x 0.1 = 7.5 and my = 59, the pixel that
        // holds this colour.
        const double ox = 2.0 * half * (static_cast<double>(Unit(m_picked.L)) - 0.5);
        const int32_t mx = RoundHalfAway((w - 1.0) / 2.0 + ox);
        const int32_t my = RoundHalfAway(
            (h - 1.0) / 2.0 + 2.0 * (half - std::fabs(ox)) * (0.5 - static_cast<double>(Unit(m_picked.S))));
        (void)m_pDiamondMarker->SetPosition(frame.left + mx - m_pDiamondMarker->GetWidth() / 2,
            frame.top + my - m_pDiamondMarker->GetHeight() / 2, 0); // a finite position always places
    }
    if (m_pHueMarker) {
        // The angle as a fraction of a turn from straight down, undoing HueAtRingPoint: H = 0.1875
        // gives t = 0.25, the rightmost point of the ring.
        const float t = 0.8f * Unit(m_picked.H) + 0.1f;
        (void)m_pHueMarker->SetRotation(1.5f - t, 0, 1, 0); // a finite turn always sets
        const float c = 120.0f * s;
        const float rho = 117.0f * s;
        // At scale 1 and t = 0.25 the centre is x = 10 + 120 + 117 = 247, y = 130.
        const float angle = kTwoPiF * t;
        (void)m_pHueMarker->SetCentre(
            { 10.0f * s + c + rho * std::sin(angle), 10.0f * s + c + rho * std::cos(angle) }, 1, 0); // finite
    }
    // The skin is invalidated as a whole, so the places the markers have left are repainted as
    // well.
    if (redraw && m_pSkin) {
        (void)m_pSkin->InvalidateFrame(0); // a failed redraw repaints at the next full draw
        (void)m_pLayout->Update();
    }
}

void CPX3FloatingColourPicker::ShowPicked(int32_t redraw)
{
    if (m_pNewSwatch)
        m_pNewSwatch->SetColour(ColourPicker::PackOpaque(m_picked), redraw);
}

void CPX3FloatingColourPicker::Broadcast()
{
    // Receivers get a pointer to m_picked itself, which changes with the next pick.
    if (vCAppServices* app = GetGlobalApp())
        (void)app->BroadcastMessage(ResourceIds::kMsgColourFromInterface, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(&m_picked), 0); // a notice: the answer tells nothing
}

int32_t CPX3FloatingColourPicker::OnPaneMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t)
{
    switch (id) {
    case ResourceIds::kMsgControlHeld:
        return OnPickerControlHeld(sender, data, extra);
    case ResourceIds::kMsgControlClicked:
        return OnPickerControlReleased(sender, data, extra);
    case ResourceIds::kMsgControlRightRelease:
        return OnPickerControlRightUp(sender, data, extra);
    case ResourceIds::kMsgControlPointer:
        return OnPickerControlPointer(sender, data, extra);
    default:
        return kResultOK;
    }
}

// This handler and the next two do nothing here; being virtual, they let a derived picker react
// without replacing OnPaneMessage.
int32_t CPX3FloatingColourPicker::OnPickerControlHeld(PXMsgWord, PXMsgWord, PXMsgWord)
{
    return kResultOK;
}

int32_t CPX3FloatingColourPicker::OnPickerControlReleased(PXMsgWord, PXMsgWord, PXMsgWord)
{
    return kResultOK;
}

int32_t CPX3FloatingColourPicker::OnPickerControlRightUp(PXMsgWord, PXMsgWord, PXMsgWord)
{
    return kResultOK;
}

int32_t CPX3FloatingColourPicker::OnPickerControlPointer(PXMsgWord control, PXMsgWord data, PXMsgWord)
{
    // The sender arrives as an integer that must hold a vCCmdTarget pointer; the dynamic cast then
    // rejects senders that are not controls.
    auto* sender = dynamic_cast<CPX2Control*>(reinterpret_cast<vCCmdTarget*>(control));
    if (!sender || !data)
        return kResultOK;
    // The data is read as three integers: x, y and the kind of event, which NextPoint interprets.
    const auto* event = reinterpret_cast<const int32_t*>(data);
    const vCPoint point { event[0], event[1] };
    switch (static_cast<uint32_t>(sender->GetControlId())) {
    case kRingId:
        RingDrag(point, event[2]);
        // Both drags answer 2, even when the point itself was ignored.
        return 2;
    case kDiamondId:
        DiamondDrag(point, event[2]);
        return 2;
    case kStartSwatchId:
        if (m_pStartSwatch && m_pNewSwatch) {
            // Copies the whole start colour, so RGB and HLS stay in step without a conversion. The
            // hue may differ, hence the recoloured diamond.
            m_picked = m_start;
            m_pNewSwatch->SetColour(m_pStartSwatch->GetColour() | 0xFF000000u, 0);
            RecolourDiamond(0);
            PlaceMarkers(1);
            Broadcast();
        }
        return kResultOK;
    case kNewSwatchId:
        (void)Hide(0, 1, 0, 0); // a refusing hide leaves the picker open
        return kResultOK;
    default:
        return kResultOK;
    }
}

// Kind 0 starts a drag and forgets the last point, kind 1 continues it, and higher kinds are
// ignored. A start at (30, 40) is accepted, a move to (30, 40) is refused as a repeat, and a move
// to (31, 40) is accepted.
bool CPX3FloatingColourPicker::NextPoint(ColourPicker::DragState& state, vCPoint point, int32_t kind)
{
    if (kind == 0)
        state.last = { -1, -1 };
    else if (kind > 1)
        return false;
    if (point.x == state.last.x && point.y == state.last.y)
        return false;
    state.last = point;
    return true;
}

void CPX3FloatingColourPicker::RingDrag(vCPoint point, int32_t kind)
{
    if (!m_pRing || !NextPoint(m_ringDrag, point, kind))
        return;
    m_pRing->SetOpctFlag(1);
    // A point off the ring changes nothing, but NextPoint has already remembered it.
    if (!m_pRing->HitTest(point))
        return;
    m_picked.H = HueAtRingPoint(point.x, point.y, ScreenScale());
    // Only H was set, so RGB must be recomputed before the swatch and the broadcast use it. L and
    // S keep their values.
    ColourPicker::SetRGBFromHLS(m_picked);
    RecolourDiamond(0);
    ShowPicked(0);
    PlaceMarkers(1);
    Broadcast();
}

void CPX3FloatingColourPicker::DiamondDrag(vCPoint point, int32_t kind)
{
    if (!m_pDiamond || !NextPoint(m_diamondDrag, point, kind))
        return;
    const double w = m_pDiamond->GetWidth();
    const double h = m_pDiamond->GetHeight();
    const double half = w * 0.5 - 2.0;
    // The offsets are measured from the same centre as in RecolourDiamond, so the drag reads back
    // the colour painted under the point.
    const double dx = point.x - (w - 1.0) / 2.0;
    const double dy = point.y - (h - 1.0) / 2.0;
    if (half > 0.0) {
        const double x = std::clamp(dx / half, -1.0, 1.0);
        const double hh = half * (1.0 - std::fabs(x));
        // Not clamped, unlike in RecolourDiamond: a size of 1 or more is how the code below sees
        // that the point is outside.
        const double y = hh > 0.0 ? dy / hh : (dy == 0.0 ? 0.0 : dy / std::fabs(dy));
        bool changed = false;
        // Points three or more pixels above or below the edge of their column match neither branch
        // and leave the colour as it was.
        if (std::fabs(y) < 1.0) {
            m_picked.L = Unit(x / 2.0 + 0.5);
            m_picked.S = Unit(1.0 - (y / 2.0 + 0.5));
            changed = true;
        } else if (std::fabs(dy) - hh < 3.0) {
            // Just outside: the nearest point of the side in the point's quadrant, from the vertical
            // corner (t = 0) to the side corner (t = 1).
            const double ay = dy <= 0.0 ? -half : half;
            // The side runs from (0, ay) to (bx, 0), and t is the projection of the point onto it.
            // With half = 50, offsets 24.5 and 27.5 lie 2 pixels below the edge; t = (1225 + 1125)
            // / 5000 = 0.47, so L = 0.735.
            const double bx = dx <= 0.0 ? -half : half;
            const double ex = bx;
            const double ey = -ay;
            const double length2 = ex * ex + ey * ey;
            const double t = std::clamp(length2 > 0.0 ? (dx * ex + (dy - ay) * ey) / length2 : 0.0, 0.0, 1.0);
            m_picked.L = Unit(dx > 0.0 ? 0.5 + t / 2.0 : 0.5 - t / 2.0);
            // The upper sides are full saturation and the lower ones zero, matching y = -1 and y =
            // 1 in the painted diamond.
            m_picked.S = y <= -1.0 ? 1.0f : 0.0f;
            changed = true;
        }
        if (changed)
            ColourPicker::SetRGBFromHLS(m_picked);
    }
    ShowPicked(0);
    PlaceMarkers(1);
    Broadcast();
}

int32_t CPX3FloatingColourPicker::OnHide(int32_t, int32_t, int32_t a3, int32_t a4)
{
    // The commit goes to a single receiver, the owner if there is one and otherwise the manager,
    // while the hidden notice below is broadcast in either case.
    if (a3 == 0 && a4 == 0) {
        vCCmdTarget* to = GetOwner() ? GetOwner() : static_cast<vCCmdTarget*>(GetManager());
        if (to)
            (void)to->OnMessage(ResourceIds::kMsgColourFromInterface, reinterpret_cast<PXMsgWord>(to),
                reinterpret_cast<PXMsgWord>(&m_picked), 0, 1); // a notice: the answer tells nothing
    }
    if (vCAppServices* app = GetGlobalApp())
        (void)app->BroadcastMessage(ResourceIds::kMsgColourPickerHidden, reinterpret_cast<PXMsgWord>(this), 0,
            0); // a notice
    return kResultOK;
}

void CPX3FloatingColourPicker::OnFadeComplete()
{
    // The tag is read and reset before anything else, so one fade is handled once even if a call
    // below leads back here.
    const int32_t tag = m_fadeTag;
    m_fadeTag = -1;
    if (tag == 0) {
        if (m_pWindow)
            (void)m_pWindow->BringToFront(); // ordering views always answers 0
    } else if (tag == 1) {
        // After a fade out the widget is hidden and the panel state saved before OnHidden runs.
        // ClosePane stays last, and no member is used after it.
        if (m_pPaneWidget)
            (void)m_pPaneWidget->SetVisible(0, 1); // hiding a widget always answers 0
        (void)SavePanelState();
        (void)OnHidden();
        if (m_retireWhenHidden)
            ClosePane();
    }
}
