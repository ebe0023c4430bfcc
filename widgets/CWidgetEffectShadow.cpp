#include <widgets/CWidgetEffectShadow.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/CRLE8.h>
#include <imaging/PixelHooks.h>
#include <widgets/CWidget.h>
#include <widgets/EffectBlur.h>
#include <widgets/EffectPixels.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>

using namespace EffectPixels;

CWidgetEffectShadow::CWidgetEffectShadow()
{
    m_opacity = 200;
}

CWidgetEffectShadow::~CWidgetEffectShadow()
{
    PXDelete(m_shadowMask);
    PXDelete(m_casterMask);
}

uint32_t CWidgetEffectShadow::GetType() const
{
    return kType;
}

int32_t CWidgetEffectShadow::Margin() const
{
    // Held within 0 and the largest image side: a larger shadow could not be built anyway, and a
    // negative margin (a negative radius) would place the owner's pixels outside the work image.
    return std::max(TruncClamped(m_radius * 2.2f, CImage::kMaxSide), 0);
}

int32_t CWidgetEffectShadow::SetOffset(const vCPoint& offset, int32_t redraw)
{
    m_offset = ClampedOffset(offset);
    return OnChanged(redraw);
}

int32_t CWidgetEffectShadow::SetColour(uint32_t colour, int32_t redraw)
{
    m_colour = colour;
    return OnChanged(redraw);
}

int32_t CWidgetEffectShadow::SetRadius(float radius, int32_t redraw)
{
    m_radius = radius;
    return OnChanged(redraw);
}

int32_t CWidgetEffectShadow::SetClip(int32_t mode, int32_t redraw)
{
    if (mode < 0 || mode > 2)
        return kResultOK;
    m_clipInside = mode == 1 ? 1 : 0;
    m_clipOutside = mode == 2 ? 1 : 0;
    return OnChanged(redraw);
}

int32_t CWidgetEffectShadow::BuildProfiles(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return kResultOK;
    if (width > kMaxProfileLength || height > kMaxProfileLength)
        return kResultOutOfMemory;
    if (!m_horizontal.SetSize(static_cast<uint32_t>(width), 1) || !m_vertical.SetSize(static_cast<uint32_t>(height), 1))
        return kResultOutOfMemory;
    const float r = m_radius * 3.5f;
    // A radius from resource data may be huge or not finite: the taper never needs more entries than
    // the largest image side, and NaN gives none.
    const int32_t n = std::fabs(r) < 65536.0f ? RoundHalfAway(r) : (r > 0.0f ? 65536 : 0);
    const float s = 3.5f / std::max(r, 0.5f);
    // Each end of a profile of count entries rises over k = min(ceil(count / 2), n) entries along
    // g(i) = exp(-0.5 (s i)^2) (s i and its square in single precision, the exponential in double),
    // from about exp(-6) at the outer edge to 1.0 at depth k; the middle is 1.0.
    auto fill = [&](CMemBlockT<float>& profile, int32_t count) {
        const int32_t k = std::max(std::min((count + 1) / 2, n), 0);
        float* p = profile.GetData();
        for (int32_t i = 0; i < k; ++i) {
            const float si = s * static_cast<float>(i);
            const float square = si * si;
            const float g = static_cast<float>(std::exp(-0.5 * static_cast<double>(square)));
            p[k - 1 - i] = g;
            p[count - k + i] = g;
        }
        for (int32_t i = k; i < count - k; ++i)
            p[i] = 1.0f;
    };
    fill(m_horizontal, width);
    fill(m_vertical, height);
    return kResultOK;
}

void CWidgetEffectShadow::PlaceBounds(int32_t w, int32_t h)
{
    m_bounds = WidgetRects::Offset(m_bounds, m_offset.x, m_offset.y);
    if (m_clipInside) {
        m_bounds.left = std::max(m_bounds.left, 0);
        m_bounds.top = std::max(m_bounds.top, 0);
        m_bounds.right = std::min(m_bounds.right, w);
        m_bounds.bottom = std::min(m_bounds.bottom, h);
    }
}

int32_t CWidgetEffectShadow::UpdateBounds()
{
    return RebuildShape(nullptr);
}

int32_t CWidgetEffectShadow::UpdateBoundsForImage(CImage* image)
{
    return RebuildShape(TakesShapeOf(image) ? image : nullptr);
}

int32_t CWidgetEffectShadow::RebuildShape(CImage* image)
{
    const auto [w, h] = OwnerFrameSize();
    if (w <= 0)
        return kResultOK;
    const int32_t m = Margin();
    m_bounds = { -m, -m, w + m, h + m };
    if (image) {
        if (int32_t r = BuildShadowMask(image, w, h))
            return r;
    } else {
        PXDelete(m_shadowMask);
        m_shadowMask = nullptr;
        // w + 2m stays within 32 bits: frames are at most 2^29 and m at most 32767.
        if (int32_t r = BuildProfiles(w + 2 * m, h + 2 * m))
            return r;
    }
    PlaceBounds(w, h);
    return kResultOK;
}

int32_t CWidgetEffectShadow::BuildShadowMask(CImage* image, int32_t w, int32_t h)
{
    const int32_t m = Margin();
    CImage work(w + 2 * m, h + 2 * m);
    if (!work.IsValid())
        return kResultOutOfMemory;
    // Only the part of the frame the image covers is read; the rest of the frame counts as transparent.
    const vCRect shape { 0, 0, std::min(w, image->Width()), std::min(h, image->Height()) };
    {
        CImNav dst(&work);
        if (!dst.IsLocked())
            return kResultOutOfMemory;
        if (!WidgetRects::IsEmpty(shape)) {
            CImNav src(image, &shape);
            if (!src.IsLocked())
                return kResultOutOfMemory;
            // work(x + m, y + m) = alpha x 257: the alpha spread to 16 bits in the low half.
            for (int32_t y = 0; y < src.Height(); ++y) {
                const uint32_t* in = src.PixelRow(y);
                uint32_t* out = dst.PixelRow(y + m) + m;
                for (int32_t x = 0; x < src.Width(); ++x)
                    out[x] = (in[x] >> 24) * 257u;
            }
        }
    }
    if (int32_t r = BlurEffectWorkImage(&work, m_radius))
        return r;
    if (m_clipOutside && !WidgetRects::IsEmpty(shape)) {
        CImNav dst(&work);
        CImNav src(image, &shape);
        if (!dst.IsLocked() || !src.IsLocked())
            return kResultOutOfMemory;
        // work(x + m - offset x, y + m - offset y) x= (256 - alpha(x, y)) / 256, the whole word: once
        // the offset is applied at drawing time this removes the shadow under the owner's pixels.
        for (int32_t y = 0; y < src.Height(); ++y) {
            const int32_t wy = y + m - m_offset.y;
            if (wy < 0 || wy >= dst.Height())
                continue;
            const uint32_t* in = src.PixelRow(y);
            uint32_t* out = dst.PixelRow(wy);
            for (int32_t x = 0; x < src.Width(); ++x) {
                const int32_t wx = x + m - m_offset.x;
                if (wx >= 0 && wx < dst.Width())
                    out[wx] = static_cast<uint32_t>((static_cast<uint64_t>(out[wx]) * (256u - (in[x] >> 24))) >> 8);
            }
        }
    }
    if (!m_shadowMask)
        m_shadowMask = PXNew<CRLE8>();
    if (!m_shadowMask)
        return kResultOutOfMemory;
    // Each coverage byte is bits 8..15 of the work pixel: the high byte of the blurred 16-bit value.
    if (m_shadowMask->BuildFromImageChannel(&work, RLEChannel::Green)) {
        PXDelete(m_shadowMask);
        m_shadowMask = nullptr;
        return kResultOutOfMemory;
    }
    return kResultOK;
}

int32_t CWidgetEffectShadow::Render(const vCRect& area, CImage* target, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    if (m_castFlag || m_casterIds.GetCount() > 0)
        return kResultOK;
    return RenderShadow(area, target, opacity);
}

int32_t CWidgetEffectShadow::PartsToDraw(const vCRect& area, bool outsideOnly, vCRect parts[4]) const
{
    if (!outsideOnly || !m_owner) {
        parts[0] = area;
        return 1;
    }
    vCRect frame = m_owner->GetFrame();
    m_owner->ParentToLocalRect(frame);
    return SubtractRect(area, frame, parts);
}

int32_t CWidgetEffectShadow::RenderShadow(const vCRect& area, CImage* target, uint32_t opacity)
{
    const uint32_t o1 = std::min<uint32_t>(opacity, 255u) + 1u;
    const int32_t m = Margin();
    const int32_t mx = m - m_offset.x;
    const int32_t my = m - m_offset.y;
    const uint32_t rgb = m_colour & 0x00FFFFFFu;
    if (m_shadowMask) {
        // Mask rule: owner-local (x, y) reads coverage v at mask (x + mx, y + my); the pixel moves
        // toward the colour by the strength (o1 x v) >> 8.
        LocalNav nav(target, area);
        if (!nav.IsLocked())
            return kResultOutOfMemory;
        for (int32_t y = 0; y < nav.Height(); ++y) {
            CRLECursor cursor;
            m_shadowMask->SeekTo(cursor, nav.X0 + mx, nav.Y0 + y + my);
            uint32_t* row = nav.Row(y);
            for (int32_t x = 0; x < nav.Width(); ++x) {
                const uint32_t v = m_shadowMask->ReadByte(cursor);
                PixelMixHook(&row[x], (o1 * v) >> 8, &m_colour);
            }
        }
        return kResultOK;
    }
    return DrawParts(area, target, [&](const LocalNav& nav) {
        // Profile rule: a = o1 x V[y + my] x H[x + mx] in single precision, rounded half away from zero,
        // at most 255; the colour at alpha a goes through the blend hook.
        WalkProfiles(nav, m_horizontal, m_vertical, mx, my, o1, [&](uint32_t& pixel, float a) {
            const uint32_t alpha = static_cast<uint32_t>(std::min(RoundSmallNonNegative(a), 255));
            const uint32_t colour = rgb | (alpha << 24);
            PixelBlendHook(&pixel, &colour);
        });
    });
}

int32_t CWidgetEffectShadow::DrawParts(
    const vCRect& area, CImage* target, const std::function<void(const LocalNav&)>& draw) const
{
    vCRect parts[4];
    const int32_t count = PartsToDraw(area, m_clipOutside != 0, parts);
    for (int32_t i = 0; i < count; ++i) {
        LocalNav nav(target, parts[i]);
        if (!nav.IsLocked())
            return kResultOutOfMemory;
        draw(nav);
    }
    return kResultOK;
}

int32_t CWidgetEffectShadow::AddCaster(uint32_t id, int32_t redraw)
{
    if (m_casterIds.Add(id))
        return kResultOutOfMemory;
    return m_owner ? m_owner->InvalidateExtent(redraw) : kResultOK;
}

void CWidgetEffectShadow::RemoveCaster(uint32_t id, int32_t redraw)
{
    for (int32_t i = m_casterIds.GetCount() - 1; i >= 0; --i) {
        if (m_casterIds[i] == id)
            m_casterIds.RemoveAt(i);
    }
    // An area the dirty region cannot take is repainted by the next full draw.
    if (m_owner)
        (void)m_owner->InvalidateExtent(redraw);
}

int32_t CWidgetEffectShadow::GetCasterCount() const
{
    return m_casterIds.GetCount();
}

uint32_t CWidgetEffectShadow::GetCaster(int32_t index) const
{
    const int32_t count = m_casterIds.GetCount();
    if (count == 0)
        return 0;
    return m_casterIds[std::clamp(index, 0, count - 1)];
}

void CWidgetEffectShadow::SetCastStamp(int32_t stamp)
{
    m_castStamp = stamp;
}
