/*
 * Computes a lightness and saturation square for one hue, draws it flipped so that saturation
 * rises upwards, and turns touches into new lightness and saturation values. InitPicker makes the
 * image at the view's current size, and SetColour then moves the indicator and recolours the image
 * if the hue has changed. A touch reads the engine's HLS colour, replaces two of its parts, sends
 * it back and refreshes the indicator, pip and labels directly. The cached hue links these steps:
 * it tells whether the image still fits the colour, and InitPicker must clear it.
 */
#include <screens/PXiPhone_ColourPickerSquare.h>

#include <screens/PXiPhone_ColourPicker.h>
#include <screens/PXiPhone_ColourPickerPips.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <ui/views/CImageView.h>
#include <ui/views/ViewPixels.h>
#include <widgets/EffectPixels.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kMsgColourHLS = ResourceIds::kMsgForegroundColour + 2;

// A fraction for a pixel or a position: NaN and infinities as 0, clamped to 0..1.
float Unit(float v)
{
    // The finite test comes first because std::clamp passes NaN through; infinity becomes 0 here,
    // not 1.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

} // namespace

PXiPhone_LSPickerView::PXiPhone_LSPickerView()
{
    SetType(kType);
    m_indicator = AddNewSubview<CImageView>();
    m_indicator->SetFrame(MakeRect(0, 0, kIndicatorSize, kIndicatorSize));
    m_indicator->SetUserInteractionEnabled(false);
}

PXiPhone_LSPickerView::~PXiPhone_LSPickerView()
{
    PXDelete(m_imLS);
}

void PXiPhone_LSPickerView::InitPicker()
{
    PXDelete(m_imLS);
    // Cleared at once so that the early return for an empty frame leaves no pointer to the deleted
    // image.
    m_imLS = nullptr;
    // Forgetting the hue makes the next SetColour fill the new image even if the hue is the same;
    // otherwise the square would stay white.
    m_hasHue = false;
    const vCRect frame = Frame();
    if (frame.Width() <= 0 || frame.Height() <= 0)
        return;
    m_imLS = PXNew<CImage>(frame.Width(), frame.Height());
    if (!m_imLS || !m_imLS->IsValid()) {
        PXDelete(m_imLS);
        m_imLS = nullptr;
        return; // short of memory the square shows nothing; the indicator still works
    }
    CImNav nav(m_imLS);
    if (!nav.IsLocked())
        return;
    // The alpha written here matters beyond the white fill, because the recolouring keeps each
    // pixel's alpha.
    for (int32_t y = 0; y < m_imLS->Height(); ++y)
        std::fill_n(nav.PixelRow(y), m_imLS->Width(), 0xFFFFFFFFu);
    SetNeedsDisplay();
}

void PXiPhone_LSPickerView::SetColour(const C3RPoint& hls)
{
    PositionIndicators(hls);
    // The image depends on the hue alone: a new lightness or saturation leaves it as it is.
    if (!m_hasHue || m_hue != hls.x)
        UpdatePickerImage(hls.x);
}

void PXiPhone_LSPickerView::PositionIndicators(const C3RPoint& hls)
{
    const vCRect frame = Frame();
    const vCRect size = m_indicator->Frame();
    // In a 200 by 200 view with a 20 point indicator, lightness 0.5 and saturation 0.75 give x =
    // 100 - 10 = 90 and y = 50 - 10 = 40. At the extremes half of the indicator lies outside the
    // view.
    const double x = frame.Width() * static_cast<double>(Unit(hls.y)) - size.Width() / 2.0;
    const double y = frame.Height() * (1.0 - static_cast<double>(Unit(hls.z))) - size.Height() / 2.0;
    m_indicator->SetFrame(MakeRect(RoundHalfAway(x), RoundHalfAway(y), size.Width(), size.Height()));
}

void PXiPhone_LSPickerView::UpdatePickerImage(float hue)
{
    m_hasHue = true;
    // The hue is kept as passed, not clamped, because SetColour compares it with its raw argument.
    // It is recorded even without an image, so an unchanged hue is not tried again.
    m_hue = hue;
    ++m_builds;
    if (m_imLS && m_imLS->Height() > 0) {
        CImNav nav(m_imLS);
        if (nav.IsLocked()) {
            const int32_t width = m_imLS->Width();
            const int32_t height = m_imLS->Height();
            const float h = Unit(hue);
            // Pixel (x, y) = HLS(h, x / (W - 1), y / (H - 1)), alpha kept; a side of one pixel is 0 along it.
            const float dl = width > 1 ? 1.0f / static_cast<float>(width - 1) : 0.0f;
            const float ds = height > 1 ? 1.0f / static_cast<float>(height - 1) : 0.0f;
            for (int32_t y = 0; y < height; ++y) {
                uint32_t* row = nav.PixelRow(y);
                // Saturation is constant along a row. Unit also catches a product that rounds to
                // just above 1 on the last row.
                const float s = Unit(static_cast<float>(y) * ds);
                for (int32_t x = 0; x < width; ++x)
                    SetPackedColourFromHLS(&row[x], h, Unit(static_cast<float>(x) * dl), s);
            }
        }
    }
    SetNeedsDisplay();
}

C3RPoint PXiPhone_LSPickerView::LightnessSaturationAt(float x, float y) const
{
    const vCRect frame = Frame();
    // In a 200 by 100 view the point (50, 25) gives lightness 0.25 and saturation 0.75. A
    // zero-sized frame makes the quotients non-finite, which Unit turns into lightness 0 and
    // saturation 1. The hue in the result is only a placeholder.
    const float l = Unit(x / static_cast<float>(frame.Width()));
    const float s = 1.0f - Unit(y / static_cast<float>(frame.Height()));
    return C3RPoint { 0.0f, l, s };
}

int32_t PXiPhone_LSPickerView::DrawContent(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (!m_imLS)
        return kResultOK;
    // The clip is cut to the image, not the view, because the loops below index the image's rows
    // and columns directly.
    const vCRect area { std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, m_imLS->Width()),
        std::min(clip.bottom, m_imLS->Height()) };
    if (area.Width() <= 0 || area.Height() <= 0)
        return kResultOK;
    EffectPixels::LocalNav out(image, area);
    CImNav in(m_imLS);
    if (!out.IsLocked() || !in.IsLocked())
        return kResultOutOfMemory;
    // Local row y shows image row H - 1 - y (saturation up); premultiplied source-over at opacity
    // (o + 1) >> 8.
    const uint32_t o1 = std::min<uint32_t>(opacity, 255u) + 1u;
    // With 100 rows, local row 0 reads image row 99, the full saturation. Opacity 255 becomes a
    // factor of 256, which the shift by 8 turns into no fading.
    const int32_t last = m_imLS->Height() - 1;
    for (int32_t y = 0; y < out.Height(); ++y) {
        const uint32_t* src = in.PixelRow(last - (out.Y0 + y));
        uint32_t* row = out.Row(y);
        for (int32_t x = 0; x < out.Width(); ++x)
            row[x] = ViewPixels::Over(ViewPixels::Fade(src[out.X0 + x], o1), row[x]);
    }
    return kResultOK;
}

void PXiPhone_LSPickerView::TouchesBegan(vCPoint point)
{
    TouchesMoved(point);
}

void PXiPhone_LSPickerView::TouchesMoved(vCPoint point)
{
    if (!m_picker || !m_picker->Manager())
        return;
    const vCRect bounds = Bounds();
    // The upper limit is the full width, not width - 1, so lightness 1 can be reached; a drag
    // beyond the view holds at its edge.
    const float x = static_cast<float>(std::clamp(point.x, 0, bounds.Width()));
    const float y = static_cast<float>(std::clamp(point.y, 0, bounds.Height()));
    float hls[3] = { 0, 0, 0 };
    // The message carries all three parts, so the current hue has to be read before the colour can
    // be sent back.
    if (m_picker->Ask(kMsgColourHLS, hls) != kResultOK)
        return; // no colour to change this time
    const C3RPoint ls = LightnessSaturationAt(x, y);
    hls[1] = ls.y;
    hls[2] = ls.z;
    (void)m_picker->Tell(kMsgColourHLS, hls); // the engine announces the change
    const C3RPoint colour { hls[0], hls[1], hls[2] };
    // The hue is unchanged, so only the indicator moves; the image needs no rebuild.
    PositionIndicators(colour);
    if (m_picker->colourPip)
        m_picker->colourPip->UpdatePipColour(colour, true);
    m_picker->updateHLSLabels(colour);
}
