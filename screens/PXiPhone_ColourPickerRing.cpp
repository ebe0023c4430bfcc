#include <screens/PXiPhone_ColourPickerRing.h>

#include <foundation/MathConstants.h>
#include <screens/PXiPhone_AlphaButton.h>
#include <screens/PXiPhone_ColourPicker.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kMsgColourHLS = ResourceIds::kMsgForegroundColour + 2;
// The hue's share of the ring, where it starts and the offset the angles are measured from, in turns.
constexpr float kHueSpan = 0.8f;
constexpr float kHueStart = 0.1f;
constexpr float kTurnOffset = 0.125f;

float Finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

PXiPhone_AlphaView::PXiPhone_AlphaView()
{
    SetType(kType);
    SetUserInteractionEnabled(true); // an image view takes no touches by default; this one tests them
}

void PXiPhone_AlphaView::SetAlphaImage(ViewImage image, int32_t scale)
{
    m_mask.Forget();
    m_scale = scale < 1 ? 1 : scale;
    SetImage(std::move(image));
}

const std::vector<uint8_t>* PXiPhone_AlphaView::AlphaMask()
{
    return m_mask.Of(Image().get());
}

std::optional<size_t> PXiPhone_AlphaView::MaskIndexAt(float x, float y)
{
    if (!AlphaMask())
        return std::nullopt;
    return m_mask.IndexAt(x, y, m_scale);
}

bool PXiPhone_AlphaView::PointInside(vCPoint point)
{
    if (!CImageView::PointInside(point))
        return false;
    if (!AlphaMask())
        return true; // no image (or no readable pixels): the whole view counts
    const std::optional<size_t> index = MaskIndexAt(static_cast<float>(point.x), static_cast<float>(point.y));
    return index && (*AlphaMask())[*index] != 0;
}

PXiPhone_HPickerView::PXiPhone_HPickerView()
{
    SetType(kType);
    m_indicator = AddNewSubview<CImageView>();
    m_indicator->SetFrame(MakeRect(0, 0, kIndicatorSize, kIndicatorSize));
    m_indicator->SetUserInteractionEnabled(false);
}

float PXiPhone_HPickerView::TurnOfHue(float hue)
{
    return kHueSpan * hue + kHueStart + kTurnOffset;
}

float PXiPhone_HPickerView::HueAt(float dx, float dy)
{
    // t = fmod(atan2(dx, dy) / 2 pi - 0.125, 1), plus 1 when negative: the turn from straight down, less
    // the offset; then the hue's part of it, h = fmod((t - 0.1) / 0.8, 1), plus 1 when negative.
    const double angle = std::atan2(static_cast<double>(Finite(dx)), static_cast<double>(Finite(dy)));
    auto t = static_cast<float>(std::fmod(angle / kTwoPi - static_cast<double>(kTurnOffset), 1.0));
    if (t < 0.0f)
        t += 1.0f;
    float h = std::fmod((t - kHueStart) / kHueSpan, 1.0f);
    if (h < 0.0f)
        h += 1.0f;
    return std::clamp(h, 0.0f, 1.0f);
}

void PXiPhone_HPickerView::SetColour(const C3RPoint& hls)
{
    const float w = static_cast<float>(Frame().Width());
    const float r = w / 2.0f - kIndicatorInset;
    const double a = kTwoPi * static_cast<double>(TurnOfHue(std::clamp(Finite(hls.x), 0.0f, 1.0f)));
    const double half = static_cast<double>(w) / 2.0;
    const double cx = half + static_cast<double>(r) * std::sin(a);
    const double cy = half + static_cast<double>(r) * std::cos(a);
    const vCRect size = m_indicator->Frame();
    m_indicator->SetFrame(MakeRect(
        RoundHalfAway(cx - size.Width() / 2.0), RoundHalfAway(cy - size.Height() / 2.0), size.Width(), size.Height()));
}

void PXiPhone_HPickerView::TouchesBegan(vCPoint point)
{
    TouchesMoved(point);
}

void PXiPhone_HPickerView::TouchesMoved(vCPoint point)
{
    if (!m_picker || !m_picker->Manager())
        return;
    const vCRect bounds = Bounds();
    const float x = static_cast<float>(std::clamp(point.x, 0, bounds.Width()));
    const float y = static_cast<float>(std::clamp(point.y, 0, bounds.Height()));
    const float half = static_cast<float>(Frame().Width()) / 2.0f;
    const float hue = HueAt(x - half, y - half);
    float hls[3] = { 0, 0, 0 };
    if (m_picker->Ask(kMsgColourHLS, hls) != kResultOK)
        return; // no colour to change this time
    hls[0] = hue;
    (void)m_picker->Tell(kMsgColourHLS, hls); // the engine clamps and announces
    m_picker->colourChanged(C3RPoint { hls[0], hls[1], hls[2] });
}
