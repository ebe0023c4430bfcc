#include <imaging/RotatedDraw.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <foundation/CPixel.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Fixed-point values are kept far beyond any image (2^40 is 2^24 pixels) but inside 64 bits, so no
// scale, however small, makes the walk overflow; positions that far out sample transparency.
constexpr double kFixedLimit = 1099511627776.0; // 2^40

// v x 65536 rounded half away from zero, clamped to +-2^40; a NaN counts as far outside.
int64_t ToFixed(float v)
{
    const double scaled = static_cast<double>(v) * 65536.0;
    if (std::isnan(scaled))
        return static_cast<int64_t>(kFixedLimit);
    return std::llround(std::clamp(scaled, -kFixedLimit, kFixedLimit));
}

// A walk position narrowed for the sampler; beyond 32 bits it is more than 32767 pixels outside any
// image, which the clamped value still is.
int32_t ToSamplePosition(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// v rounded half away from zero after clamping to 0 .. limit.
int32_t RoundClamped(float v, int32_t limit)
{
    return static_cast<int32_t>(std::round(std::clamp(v, 0.0f, static_cast<float>(limit))));
}

bool Finite(float v)
{
    return std::isfinite(v);
}

struct Mapping {
    float c; // cos (angle)
    float s; // sin (angle)
    float k; // 1 / scale
    float cx; // centre in destination pixels
    float cy;
};

Mapping MappingFor(float angle, float k, float cx, float cy)
{
    const double a = angle;
    return { static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), k, cx, cy };
}

// Destination pixel (X, Y) samples the source at
//   sx = W/2 - 0.5 + k (c (X - cx) - s (Y - cy)),  sy = H/2 - 0.5 + k (s (X - cx) + c (Y - cy)),
// walked in 16.16: the area's top-left position and the steps (per column c k, s k; per row -s k,
// c k) are each rounded once, then added. Samples come from CImNav::SampleBilinear over the whole
// source (transparent outside it).
void WalkInverse(CImNav& destination, const CImNav& source, const Mapping& m, DrawBlend blend)
{
    CImageBase* image = destination.Image();
    const float firstX = static_cast<float>(destination.Area().left - image->Origin().x);
    const float firstY = static_cast<float>(destination.Area().top - image->Origin().y);
    const float halfW = static_cast<float>(source.Width()) * 0.5f - 0.5f;
    const float halfH = static_cast<float>(source.Height()) * 0.5f - 0.5f;
    const float dx = firstX - m.cx;
    const float dy = firstY - m.cy;
    const int64_t startX = ToFixed(halfW + m.k * (m.c * dx - m.s * dy));
    const int64_t startY = ToFixed(halfH + m.k * (m.s * dx + m.c * dy));
    const int64_t columnStepX = ToFixed(m.c * m.k);
    const int64_t columnStepY = ToFixed(m.s * m.k);
    const int64_t rowStepX = ToFixed(-m.s * m.k);
    const int64_t rowStepY = ToFixed(m.c * m.k);

    int64_t rowX = startX;
    int64_t rowY = startY;
    for (int32_t y = 0; y < destination.Height(); ++y, rowX += rowStepX, rowY += rowStepY) {
        uint32_t* out = destination.PixelRow(y);
        int64_t px = rowX;
        int64_t py = rowY;
        for (int32_t x = 0; x < destination.Width(); ++x, px += columnStepX, py += columnStepY) {
            uint32_t sample;
            source.SampleBilinear(&sample, ToSamplePosition(px), ToSamplePosition(py));
            if (blend == DrawBlend::Blend)
                CPixel::BlendOver(out[x], CPixel::A(sample), sample);
            else
                out[x] = sample;
        }
    }
}

// Locks the area of the destination and the whole source and walks it; 5 when either is not locked.
int32_t DrawArea(CImage* destination, CImage* source, const vCRect& area, const Mapping& m, DrawBlend blend)
{
    CImNav to(destination, &area);
    CImNav from(source);
    if (!to.IsLocked() || !from.IsLocked() || to.BytesPerPixel() != 4 || from.BytesPerPixel() != 4)
        return kResultOutOfMemory;
    WalkInverse(to, from, m, blend);
    return kResultOK;
}

} // namespace

int32_t DrawImageTransformed(CImage* destination, CImage* source, float angle, float scale, float centreX,
    float centreY, vCRect& touched, DrawBlend blend)
{
    touched = vCRect {};
    if (!destination || !source)
        return kResultBadArgument;
    if (!Finite(angle) || !Finite(scale) || !Finite(centreX) || !Finite(centreY))
        return kResultBadArgument;
    const float k = 1.0f / scale;
    // A picture scaled to nothing covers no pixel.
    if (scale == 0.0f || !Finite(k))
        return kResultOK;

    const Mapping m = MappingFor(angle, k, static_cast<float>(destination->Width()) * centreX,
        static_cast<float>(destination->Height()) * centreY);
    const float hw = static_cast<float>(source->Width()) * 0.5f * scale;
    const float hh = static_cast<float>(source->Height()) * 0.5f * scale;
    const float ex = std::max(std::fabs(m.c * hw - m.s * hh), std::fabs(m.c * hw + m.s * hh));
    const float ey = std::max(std::fabs(m.s * hw + m.c * hh), std::fabs(m.c * hh - m.s * hw));

    const int32_t width = destination->Width();
    const int32_t height = destination->Height();
    const vCRect area { RoundClamped(m.cx - ex - 2.0f, width), RoundClamped(m.cy - ey - 2.0f, height),
        RoundClamped(m.cx + ex + 2.0f, width), RoundClamped(m.cy + ey + 2.0f, height) };
    if (area.left >= area.right || area.top >= area.bottom)
        return kResultOK;
    touched = area;
    return DrawArea(destination, source, area, m, blend);
}

int32_t DrawImageTransformedBlended(
    CImage* destination, CImage* source, float angle, float scale, float centreX, float centreY, vCRect& touched)
{
    return DrawImageTransformed(destination, source, angle, scale, centreX, centreY, touched, DrawBlend::Blend);
}

int32_t RotateImage(
    CImage* destination, CImage* source, float angle, vCRPoint centre, const vCRect& clip, DrawBlend blend)
{
    if (!destination || !source)
        return kResultBadArgument;
    if (!Finite(angle) || !Finite(centre.x) || !Finite(centre.y))
        return kResultBadArgument;

    vCRRect bounds;
    RotatedRRectBounds(bounds,
        vCRRect { 0.0f, 0.0f, static_cast<float>(source->Width()), static_cast<float>(source->Height()) }, angle);
    const float halfW = (bounds.right - bounds.left) * 0.5f;
    const float halfH = (bounds.bottom - bounds.top) * 0.5f;
    const int32_t width = destination->Width();
    const int32_t height = destination->Height();
    vCRect area { RoundClamped(centre.x - halfW - 2.0f, width), RoundClamped(centre.y - halfH - 2.0f, height),
        RoundClamped(centre.x + halfW + 2.0f, width), RoundClamped(centre.y + halfH + 2.0f, height) };
    if (area.left >= area.right || area.top >= area.bottom)
        return kResultOK;
    area = { std::max(area.left, clip.left), std::max(area.top, clip.top), std::min(area.right, clip.right),
        std::min(area.bottom, clip.bottom) };
    if (area.left >= area.right || area.top >= area.bottom)
        return kResultOK;
    return DrawArea(destination, source, area, MappingFor(angle, 1.0f, centre.x, centre.y), blend);
}
