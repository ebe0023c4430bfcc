// The tracing image drawn over the canvas display, after the display's bands drew the painting.

#include <canvas/CTracingManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CanvasViewGeometry.h>
#include <canvas/TracingPlacement.h>

#include <foundation/CPixel.h>
#include <foundation/MathConstants.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>

namespace {

// The picture's share of the tracing paper: a sample's alpha a becomes a x 121 >> 8 (at most 120), so the
// picture shows at a little under half strength on the white paper.
constexpr uint32_t kPictureAlphaScale = 121;
// The paper's strength at opacity 1: a display pixel moves 220/255 of the way toward the paper.
constexpr float kPaperStrength = 220.0f;

// The overlay's strength A for an opacity (held to 0..1; NaN gives 0): the integer part of
// opacity x 220 + 0.5.
uint32_t OverlayStrength(float opacity)
{
    const float o = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0f;
    return static_cast<uint32_t>(o * kPaperStrength + 0.5f);
}

// v rounded half away from zero into 64 bits; NaN gives 0 and values beyond 2^50 are held there (no
// canvas position comes near).
int64_t Round64(double v)
{
    constexpr double kLimit = 1125899906842624.0; // 2^50
    if (!(v == v))
        return 0;
    return static_cast<int64_t>(std::round(std::clamp(v, -kLimit, kLimit)));
}

} // namespace

int32_t CTracingManager::DrawOverlay(const vCRect* rect, CImage* destination)
{
    return DrawOver(rect, destination);
}

int32_t CTracingManager::DrawOverlayRotated(const vCRect* rect, CImage* destination)
{
    return DrawOver(rect, destination);
}

// Notation: the view rectangle V = {L, T, R, B} in the destination's pixels, centre c = ((L + R) >> 1,
// (T + B) >> 1), zoom z, rotation r turns; angle = -2 pi r. A display pixel (x, y) is taken at its centre,
// turned about c into the unrotated view, u = c + R(angle)((x + 0.5, y + 0.5) - c), and mapped to the
// canvas position p = (u - (L, T)) / z, mirrored inside the canvas (W - p.x, H - p.y) when flipped, as the
// display maps it. Canvas pixel space is p - 0.5 (pixel k's centre at k); it is carried in 16.16 with
// a step per display pixel of (mx cos(angle), my sin(angle)) / z (mx, my = -1 when mirrored). The
// image position is i = (p16 x s >> 16) + o (TracingPlacement, 16.16), sampled bilinearly with
// transparent pixels around the image (tiles wrap). Then:
//   S' = S with alpha (S.alpha x 121) >> 8
//   T  = white moved toward S' by S'.alpha          (CPixel::BlendOverKeepAlpha)
//   D  = D moved toward T by A = opacity x 220 + 0.5 (CPixel::MixColour)
// Only pixels whose centre lies on the canvas (0 <= p < W, H) change.
int32_t CTracingManager::DrawOver(const vCRect* rect, CImage* destination)
{
    if (!rect || !destination || !m_pCanvas || !m_pCanvas->GetViewWidget() || !m_pImage || !m_Def.m_fVisible)
        return 0;
    const uint32_t strength = OverlayStrength(m_Def.m_rOpacity);
    TracingPlacement placement;
    if (strength == 0 || !CurrentPlacement(&placement))
        return 0;
    const vCPoint o = destination->Origin();
    const vCRect clip
        = WidgetRects::Intersect(*rect, { -o.x, -o.y, destination->Width() - o.x, destination->Height() - o.y });
    if (WidgetRects::IsEmpty(clip))
        return 0;
    CImNav dst(destination, &clip);
    CImNav picture(m_pImage);
    if (!dst.IsLocked() || !picture.IsLocked() || dst.BytesPerPixel() != 4)
        return 5;

    const vCRect& v = m_pCanvas->GetViewRect();
    const double z = ClampViewZoom(m_pCanvas->GetZoom(), 1.0f);
    const int64_t canvasW = int64_t { m_pCanvas->GetWidth() } << 16;
    const int64_t canvasH = int64_t { m_pCanvas->GetHeight() } << 16;
    const double angle = -kTwoPi * static_cast<double>(m_pCanvas->GetViewRotation());
    const double cosA = angle == 0.0 ? 1.0 : std::cos(angle);
    const double sinA = angle == 0.0 ? 0.0 : std::sin(angle);
    const double cx = static_cast<double>((int64_t { v.left } + v.right) >> 1);
    const double cy = static_cast<double>((int64_t { v.top } + v.bottom) >> 1);
    const bool flipH = m_pCanvas->GetFlipH() != 0;
    const bool flipV = m_pCanvas->GetFlipV() != 0;
    const int64_t stepX = Round64((flipH ? -cosA : cosA) / z * 65536.0);
    const int64_t stepY = Round64((flipV ? -sinA : sinA) / z * 65536.0);

    // The picture read directly: interior samples of four opaque or equally clear pixels are the common
    // case; positions along the edges (and every wrapped one) go through SampleTracingImage.
    const auto* pixels = reinterpret_cast<const uint32_t*>(picture.Pixels());
    const int64_t stride = picture.RowPixels();
    const int64_t lastX = int64_t { placement.imageWidth - 1 } << 16;
    const int64_t lastY = int64_t { placement.imageHeight - 1 } << 16;
    const uint32_t paperWeight = CPixel::AlphaToWeight(strength);
    const uint64_t white = CPixel::Spread(0xFFFFFFFFu);

    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        const double rx = clip.left + 0.5 - cx;
        const double ry = y + 0.5 - cy;
        double canX = (cx + rx * cosA - ry * sinA - v.left) / z;
        double canY = (cy + rx * sinA + ry * cosA - v.top) / z;
        if (flipH)
            canX = m_pCanvas->GetWidth() - canX;
        if (flipV)
            canY = m_pCanvas->GetHeight() - canY;
        // 16.16 centre positions on the canvas (0.5 is pixel 0's centre).
        int64_t px = Round64(canX * 65536.0);
        int64_t py = Round64(canY * 65536.0);
        uint32_t* row = dst.PixelRow(y - clip.top) - clip.left;
        for (int32_t x = clip.left; x < clip.right; ++x, px += stepX, py += stepY) {
            if (px < 0 || py < 0 || px >= canvasW || py >= canvasH)
                continue;
            const int64_t ix = (((px - 32768) * placement.sx) >> 16) + placement.ox;
            const int64_t iy = (((py - 32768) * placement.sy) >> 16) + placement.oy;
            uint32_t sample = 0;
            if (!placement.tiled && ix >= 0 && iy >= 0 && ix < lastX && iy < lastY) {
                const uint32_t* p = pixels + (iy >> 16) * stride + (ix >> 16);
                sample = CPixel::Bilinear(p[0], p[1], p[stride], p[stride + 1], static_cast<uint32_t>((ix >> 8) & 255),
                    static_cast<uint32_t>((iy >> 8) & 255));
            } else {
                sample = SampleTracingImage(picture, placement, ix, iy);
            }
            // T = white moved toward the sample by its scaled alpha, D moved toward T by A: both are
            // CPixel::MixColour's channel steps (weights below 255, so the destination keeps its alpha),
            // taken on the four lanes at once with the alpha lane held.
            uint64_t paper = white;
            if (const uint32_t alpha = (CPixel::A(sample) * kPictureAlphaScale) >> 8)
                paper = CPixel::LerpLanes(white, CPixel::Spread(sample | 0xFF000000u), CPixel::AlphaToWeight(alpha));
            const uint32_t under = row[x];
            const uint64_t target = (paper & ~(uint64_t { 0xFF } << 48)) | (uint64_t { CPixel::A(under) } << 48);
            row[x] = CPixel::Gather(CPixel::LerpLanes(CPixel::Spread(under), target, paperWeight));
        }
    }
    return 0;
}
