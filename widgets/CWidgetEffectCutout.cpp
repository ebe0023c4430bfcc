/*
 * Builds an inner shadow as a coverage mask and mixes a colour into the target through it. A size
 * change enters at RebuildShape, which sets the bounds, fills m_shape from the whole frame or from
 * an image's alpha, and then calls RebuildCoverage to derive m_coverage by blurring, shifting and
 * inverting. Render reads only the finished coverage, so the blur is not repeated for each draw.
 * Because the shape is cached, SetOffset can redo the coverage alone.
 */
#include <widgets/CWidgetEffectCutout.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CRLE8.h>
#include <imaging/PixelHooks.h>
#include <widgets/CWidget.h>
#include <widgets/EffectBlur.h>
#include <widgets/EffectPixels.h>

#include <algorithm>
#include <cstring>

using namespace EffectPixels;

CWidgetEffectCutout::CWidgetEffectCutout() = default;

CWidgetEffectCutout::~CWidgetEffectCutout()
{
    PXDelete(m_coverage);
    PXDelete(m_shape);
}

uint32_t CWidgetEffectCutout::GetType() const
{
    return kType;
}

int32_t CWidgetEffectCutout::SetColour(uint32_t colour, int32_t redraw)
{
    m_colour = colour;
    return OnChanged(redraw);
}

int32_t CWidgetEffectCutout::SetRadius(float radius, int32_t redraw)
{
    // The radius is used only while the coverage is computed, so a new value shows after the next
    // RebuildCoverage.
    m_radius = radius;
    return OnChanged(redraw);
}

int32_t CWidgetEffectCutout::UpdateBounds()
{
    return RebuildShape(nullptr);
}

int32_t CWidgetEffectCutout::UpdateBoundsForImage(CImage* image)
{
    return RebuildShape(TakesShapeOf(image) ? image : nullptr);
}

int32_t CWidgetEffectCutout::RebuildShape(CImage* image)
{
    const auto [w, h] = TakeOwnerFrame();
    // With an empty frame the earlier bounds, shape and coverage all stay as they were.
    if (w <= 0)
        return kResultOK;
    if (!m_shape)
        m_shape = PXNew<CRLE8>();
    if (!m_shape)
        return kResultOutOfMemory;
    // The shape must be complete before RebuildCoverage reads it; an error here returns with the
    // coverage untouched.
    if (int32_t r = image ? ShapeFromImage(image, w, h) : FullShape(w, h))
        return r;
    return RebuildCoverage();
}

int32_t CWidgetEffectCutout::FullShape(int32_t w, int32_t h)
{
    CImage8 full(w, h);
    if (!full.IsValid())
        return kResultOutOfMemory;
    {
        // The block ends the navigator's lifetime before BuildFromImage reads the same image.
        CImNav8 nav(&full);
        if (!nav.IsLocked())
            return kResultOutOfMemory;
        for (int32_t y = 0; y < nav.Height(); ++y)
            std::memset(nav.PixelRow(y), 255, static_cast<size_t>(nav.Width()));
    }
    return m_shape->BuildFromImage(&full) ? kResultOutOfMemory : kResultOK;
}

int32_t CWidgetEffectCutout::ShapeFromImage(CImage* image, int32_t w, int32_t h)
{
    // The shape is the image's alpha over the frame; where the image is smaller than the frame, the
    // shape is transparent instead of being read past the image.
    CImage frameImage(w, h);
    if (!frameImage.IsValid())
        return kResultOutOfMemory;
    // For a 100 x 40 frame and a 64 x 64 image this is 64 x 40: columns 64 to 99 are not copied,
    // and image rows from 40 down are ignored.
    const vCRect common { 0, 0, std::min(w, image->Width()), std::min(h, image->Height()) };
    if (common.right > 0 && common.bottom > 0) {
        CImNav src(image, &common);
        CImNav dst(&frameImage, &common);
        if (!src.IsLocked() || !dst.IsLocked())
            return kResultOutOfMemory;
        for (int32_t y = 0; y < src.Height(); ++y)
            std::memcpy(dst.PixelRow(y), src.PixelRow(y), sizeof(uint32_t) * static_cast<size_t>(src.Width()));
    }
    return m_shape->BuildFromImageChannel(&frameImage, RLEChannel::Alpha);
}

int32_t CWidgetEffectCutout::RebuildCoverage()
{
    if (!m_shape)
        return kResultOK;
    if (!m_coverage)
        m_coverage = PXNew<CRLE8>();
    if (!m_coverage)
        return kResultOutOfMemory;
    // The margin gives the blur room to spread past the shape. Radius 10 gives 22, so a 100 x 40
    // frame needs a 144 x 84 work image. The lower limit of 0 keeps a negative radius from making
    // the work image smaller than the shape.
    const int32_t m = std::max(TruncClamped(m_radius * 2.2f, CImage::kMaxSide), 0);
    const int32_t W = m_bounds.right - m_bounds.left;
    const int32_t H = m_bounds.bottom - m_bounds.top;
    // The loops below read W values from each of H shape rows, so a shape of another size must not
    // get past this point.
    if (W <= 0 || H <= 0 || m_shape->Width() != W || m_shape->Height() != H)
        return kResultOK;
    CImage work(W + 2 * m, H + 2 * m);
    CImage8 S(W, H);
    if (!work.IsValid() || !S.IsValid())
        return kResultOutOfMemory;
    {
        CImNav wn(&work);
        CImNav8 sn(&S);
        if (!wn.IsLocked() || !sn.IsLocked())
            return kResultOutOfMemory;
        // work(x + m, y + m) = v x 257 and S(x, y) = v for each shape value v.
        for (int32_t y = 0; y < H; ++y) {
            CRLECursor cursor;
            m_shape->SeekTo(cursor, 0, y);
            uint32_t* out = wn.PixelRow(y + m) + m;
            uint8_t* s = sn.PixelRow(y);
            for (int32_t x = 0; x < W; ++x) {
                const uint32_t v = m_shape->ReadByte(cursor);
                // Multiplying by 257 stretches 0..255 over 0..65535 (255 x 257 = 65535), matching
                // the 16 bits read back after the blur.
                out[x] = v * 257u;
                s[x] = static_cast<uint8_t>(v);
            }
        }
    }
    if (BlurEffectWorkImage(&work, m_radius)) {
        // Without a blurred shape there is no coverage: nothing is drawn until a rebuild succeeds.
        PXDelete(m_coverage);
        m_coverage = nullptr;
        return kResultOutOfMemory;
    }
    {
        CImNav wn(&work);
        CImNav8 sn(&S);
        if (!wn.IsLocked() || !sn.IsLocked())
            return kResultOutOfMemory;
        // S(x, y) = ((S + 1) x (0xFFFF - blurred(x + m - offset x, y + m - offset y))) >> 16: the shape
        // times the part of the shifted blurred shape missing there; 255 where the shifted position
        // leaves the work image.
        for (int32_t y = 0; y < H; ++y) {
            // Subtracting the offset moves the blurred shape by it: with offset (1, 1), pixel (0,
            // 0) looks up the place one pixel up and left of the shape's corner, where the blur is
            // weaker, so the top and left edges get more coverage.
            const int32_t Y = y + m - m_offset.y;
            uint8_t* s = sn.PixelRow(y);
            for (int32_t x = 0; x < W; ++x) {
                const int32_t X = x + m - m_offset.x;
                // Reached when the offset is larger than the margin: with m = 22 and offset x =
                // 30, column 0 gives X = -8.
                if (Y < 0 || Y >= wn.Height() || X < 0 || X >= wn.Width()) {
                    s[x] = 255;
                    continue;
                }
                const uint32_t blurred = wn.PixelRow(Y)[X] & 0xFFFFu;
                // Adding 1 lets a full shape value reach 255: 256 x 65535 >> 16 is 255 with no
                // blur there, 127 for a blurred value of 32768, and 0 for 65535. A shape value of
                // 0 stays 0.
                s[x] = static_cast<uint8_t>(((s[x] + 1u) * (0xFFFFu - blurred)) >> 16);
            }
        }
    }
    if (m_coverage->BuildFromImage(&S))
        return kResultOutOfMemory;
    return kResultOK;
}

int32_t CWidgetEffectCutout::SetOffset(const vCPoint& offset, int32_t redraw)
{
    m_offset = ClampedOffset(offset);
    // The offset is baked into the coverage, so it must be rebuilt before the redraw. On an error
    // the new offset stays stored but the owner is not invalidated.
    if (int32_t r = RebuildCoverage())
        return r;
    return m_owner ? m_owner->InvalidateExtent(redraw) : kResultOK;
}

int32_t CWidgetEffectCutout::Render(const vCRect& area, CImage* target, uint32_t opacity)
{
    if (!m_coverage || m_coverage->Width() <= 0)
        return kResultOK;
    LocalNav nav(target, area);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    // Each pixel moves toward the colour by ((opacity + 1) x v) >> 8, v the coverage at (x, y).
    for (int32_t y = 0; y < nav.Height(); ++y) {
        CRLECursor cursor;
        // The area may begin inside a row, so the cursor is placed at its first column; the loop
        // then takes one value per pixel, in order.
        m_coverage->SeekTo(cursor, nav.X0, nav.Y0 + y);
        uint32_t* row = nav.Row(y);
        for (int32_t x = 0; x < nav.Width(); ++x)
            PixelMixHook(&row[x], Strength(opacity, m_coverage->ReadByte(cursor)), &m_colour);
    }
    return kResultOK;
}
