#include <widgets/CWidgetEffectGradient.h>

#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/BlendModes.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/CWidget.h>
#include <widgets/EffectPixels.h>

#include <algorithm>
#include <cmath>

using namespace EffectPixels;

namespace {

constexpr int32_t kLastEntry = CGradient::kTableSize - 1;

// round (x), halves away from zero, held within +-2^30 so that no product of the rules can overflow
// (angles and centres come from resource data: a huge or non-finite value gives an edge entry).
int64_t ClampedRound(float x)
{
    constexpr float kLimit = 1073741824.0f;
    if (!(x > -kLimit))
        return -static_cast<int64_t>(kLimit);
    if (!(x < kLimit))
        return static_cast<int64_t>(kLimit);
    return std::llround(x);
}

} // namespace

CWidgetEffectGradient::CWidgetEffectGradient() = default;

CWidgetEffectGradient::~CWidgetEffectGradient()
{
    PXDelete(m_cached);
}

uint32_t CWidgetEffectGradient::GetType() const
{
    return kType;
}

int32_t CWidgetEffectGradient::SetAngle(float angle, int32_t redraw)
{
    m_angle = angle;
    return OnChanged(redraw);
}

int32_t CWidgetEffectGradient::SetGradientType(int32_t type, int32_t redraw)
{
    m_type = type;
    return OnChanged(redraw);
}

int32_t CWidgetEffectGradient::SetCentre(float x, float y, int32_t redraw)
{
    m_centreX = x;
    m_centreY = y;
    return OnChanged(redraw);
}

int32_t CWidgetEffectGradient::SetBlendMode(uint32_t mode, int32_t redraw)
{
    if (!GetBlendProc(mode))
        return kResultBadArgument;
    m_blendMode = mode;
    return OnChanged(redraw);
}

int32_t CWidgetEffectGradient::SetPoint(uint32_t colour, float location, int32_t redraw)
{
    if (m_gradient.SetPoint(colour, location) < 0)
        return kResultBadArgument;
    return OnChanged(redraw);
}

int32_t CWidgetEffectGradient::UpdateBounds()
{
    if (TakeOwnerFrame().x <= 0)
        return kResultOK;
    PXDelete(m_cached);
    m_cached = nullptr;
    return kResultOK;
}

CWidgetEffectGradient::Rule CWidgetEffectGradient::MakeRule(int32_t W, int32_t H, int32_t linearStart) const
{
    Rule rule {};
    rule.type = m_type;
    rule.W = W;
    rule.H = H;
    if (m_type == kLinear) {
        if (m_angle == 0.0f) {
            rule.type = -1;
            return rule;
        }
        // a = angle x 2 pi; L = |W s| + |H c|, the projection of the frame on the direction; the steps
        // walk the 4096 entries (16.16) across it, and the frame's middle maps to the table's middle.
        const float a = m_angle * kTwoPiF;
        const float s = static_cast<float>(std::sin(static_cast<double>(a)));
        const float c = static_cast<float>(std::cos(static_cast<double>(a)));
        const float L = std::fabs(static_cast<float>(W) * s) + std::fabs(static_cast<float>(H) * c);
        rule.stepX = ClampedRound(((s / L) * 65535.0f) * -4095.0f);
        rule.stepY = ClampedRound(((c / L) * 65535.0f) * 4095.0f);
        rule.start = linearStart - (W * rule.stepX) / 2 - (H * rule.stepY) / 2;
        return rule;
    }
    if (m_type != kRadial && m_type != kAngular)
        return rule;
    rule.cx = static_cast<int32_t>(ClampedRound(m_centreX * static_cast<float>(W)));
    rule.cy = static_cast<int32_t>(ClampedRound(m_centreY * static_cast<float>(H)));
    const float fx = m_centreX <= 0.5f ? 1.0f - m_centreX : m_centreX;
    const float fy = m_centreY <= 0.5f ? 1.0f - m_centreY : m_centreY;
    const float dx = fx * static_cast<float>(W);
    const float dy = fy * static_cast<float>(H);
    rule.R = std::sqrt(dx * dx + dy * dy);
    float o = ((1.0f - m_angle) - 0.25f) * kTwoPiF;
    if (o > kTwoPiF)
        o -= kTwoPiF;
    if (o < 0.0f)
        o += kTwoPiF;
    rule.offset = o + kPiF;
    return rule;
}

int32_t CWidgetEffectGradient::Entry(const Rule& rule, int32_t x, int32_t y)
{
    int64_t entry = -1;
    switch (rule.type) {
    case kLinear:
        // (start + stepY y + stepX x) >> 16, arithmetic.
        entry = (rule.start + rule.stepY * y + rule.stepX * x) >> 16;
        break;
    case kRadial: {
        // (4095 / R) x distance from the centre (squares summed as integers), rounded.
        const int64_t dx = x - rule.cx;
        const int64_t dy = y - rule.cy;
        const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
        entry = ClampedRound((4095.0f / rule.R) * d);
        break;
    }
    case kAngular: {
        // t = atan2 (y - cy, x - cx) + offset, wrapped below 2 pi; entry = t x 4095 / 2 pi, rounded.
        float t = static_cast<float>(std::atan2(static_cast<double>(y - rule.cy), static_cast<double>(x - rule.cx)))
            + rule.offset;
        if (t > kTwoPiF)
            t -= kTwoPiF;
        entry = ClampedRound(t * 651.7395f);
        break;
    }
    default:
        return -1;
    }
    // A rounded centre, an odd size or an angle outside 0..1 can land just outside the table.
    return static_cast<int32_t>(std::clamp<int64_t>(entry, 0, kLastEntry));
}

uint32_t CWidgetEffectGradient::ColourAt(const Rule& rule, int32_t x, int32_t y)
{
    if (rule.type == -1)
        return m_gradient.GetColourAt(y, rule.H);
    return m_gradient.GetTable()[Entry(rule, x, y)];
}

int32_t CWidgetEffectGradient::UpdateBoundsForImage(CImage* image)
{
    if (!TakesShapeOf(image))
        return UpdateBounds();
    const auto [w, h] = TakeOwnerFrame();
    if (w <= 0)
        return kResultOK;
    if (m_type < kLinear || m_type > kAngular) {
        PXDelete(m_cached);
        m_cached = nullptr;
        return kResultOK;
    }
    if (!m_cached)
        m_cached = PXNew<CImage>();
    if (!m_cached || m_cached->SetSize(w, h))
        return kResultOutOfMemory;
    if (m_gradient.IsDirty())
        m_gradient.RebuildTable();
    const Rule rule = MakeRule(w, h, 0x7FF7001);
    // The cache holds the rule's colour with alpha the top byte of (colour >> 8) x (a + 1), a the owner
    // image's alpha; where the image is smaller than the frame, a is 0.
    CImNav dst(m_cached);
    if (!dst.IsLocked())
        return kResultOutOfMemory;
    const vCRect common { 0, 0, std::min(w, image->Width()), std::min(h, image->Height()) };
    CImNav src(image, &common);
    const bool haveSource = common.right > 0 && common.bottom > 0;
    if (haveSource && !src.IsLocked())
        return kResultOutOfMemory;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* out = dst.PixelRow(y);
        const uint32_t* in = haveSource && y < src.Height() ? src.PixelRow(y) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t a = in && x < src.Width() ? in[x] >> 24 : 0;
            out[x] = ScaleByOpacity(ColourAt(rule, x, y), a);
        }
    }
    return kResultOK;
}

int32_t CWidgetEffectGradient::Render(const vCRect& area, CImage* target, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    const BlendProc blend = GetBlendProc(m_blendMode);
    if (!blend)
        return kResultOK;
    if (!m_cached && (m_type < kLinear || m_type > kAngular))
        return kResultOK;
    LocalNav nav(target, area);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    if (m_cached) {
        // top = the cached pixel at the same owner-local position scaled by the opacity.
        CImNav cache(m_cached);
        if (!cache.IsLocked())
            return kResultOutOfMemory;
        for (int32_t y = 0; y < nav.Height(); ++y) {
            const int32_t cy = nav.Y0 + y;
            if (cy < 0 || cy >= cache.Height())
                continue;
            const uint32_t* in = cache.PixelRow(cy);
            uint32_t* row = nav.Row(y);
            for (int32_t x = 0; x < nav.Width(); ++x) {
                const int32_t cx = nav.X0 + x;
                if (cx < 0 || cx >= cache.Width())
                    continue;
                const uint32_t top = ScaleByOpacity(in[cx], opacity);
                const uint32_t bottom = row[x];
                blend(&row[x], &top, &bottom);
            }
        }
        return kResultOK;
    }
    if (m_gradient.IsDirty())
        m_gradient.RebuildTable();
    const Rule rule = MakeRule(m_bounds.right - m_bounds.left, m_bounds.bottom - m_bounds.top, 0x7FF8000);
    // top = the rule's colour at owner-local (x, y) scaled by the opacity; bottom = the pixel.
    for (int32_t y = 0; y < nav.Height(); ++y) {
        uint32_t* row = nav.Row(y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const uint32_t top = ScaleByOpacity(ColourAt(rule, nav.X0 + x, nav.Y0 + y), opacity);
            const uint32_t bottom = row[x];
            blend(&row[x], &top, &bottom);
        }
    }
    return kResultOK;
}
