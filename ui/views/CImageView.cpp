/*
 * Places an image in a view according to its content mode and composites it into the target.
 * DrawContent turns the mode into a destination area and hands it to DrawImageInto, a free
 * function that does the clipping, scaling and blending for any caller. Changing the image or the
 * mode only stores it and asks for a redraw; the frame changes only through SizeToFit.
 */
#include <ui/views/CImageView.h>

#include <ui/views/ViewPixels.h>

#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/EffectPixels.h>

#include <algorithm>

CImageView::CImageView()
{
    SetType(kType);
    SetUserInteractionEnabled(false);
}

void CImageView::SetImage(ViewImage image)
{
    m_image = std::move(image);
    SetNeedsDisplay();
}

void CImageView::SetContentMode(ContentMode mode)
{
    m_mode = mode;
    SetNeedsDisplay();
}

void CImageView::SizeToFit()
{
    // Without an image the frame keeps its size rather than collapsing to nothing.
    if (!m_image)
        return;
    const vCRect f = Frame();
    SetFrame(MakeRect(f.left, f.top, m_image->Width(), m_image->Height()));
}

int32_t CImageView::DrawContent(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (!m_image)
        return kResultOK;
    const vCRect b = Bounds();
    vCRect area = b;
    // Both other modes keep the image's own size. When centred, an image larger than the view gets
    // a negative offset: 30 wide in 20 gives -5, and the clip trims the overhang.
    if (m_mode != ContentMode::ScaleToFill) {
        const int32_t w = m_image->Width();
        const int32_t h = m_image->Height();
        const int32_t x = m_mode == ContentMode::Centre ? (b.Width() - w) / 2 : 0;
        const int32_t y = m_mode == ContentMode::Centre ? (b.Height() - h) / 2 : 0;
        area = MakeRect(x, y, w, h);
    }
    return DrawImageInto(image, clip, area, m_image.get(), opacity);
}

int32_t DrawImageInto(CImage* target, const vCRect& clip, const vCRect& area, CImage* source, uint32_t opacity)
{
    const vCRect r { std::max(clip.left, area.left), std::max(clip.top, area.top), std::min(clip.right, area.right),
        std::min(clip.bottom, area.bottom) };
    // Nothing to show counts as success, not failure. The test also keeps the divisions by the
    // area's width and height below from dividing by zero.
    if (!source || r.Width() <= 0 || r.Height() <= 0 || area.Width() <= 0 || area.Height() <= 0)
        return kResultOK;
    EffectPixels::LocalNav out(target, r);
    CImNav in(source);
    // The one failure reported here, and it comes before any pixel is written.
    if (!out.IsLocked() || !in.IsLocked())
        return kResultOutOfMemory;
    const int64_t sw = source->Width();
    const int64_t sh = source->Height();
    // Nearest pixel: destination (x, y) of the area reads source ((x - left) sw / w, (y - top) sh / h) in
    // integers; premultiplied source-over with the source scaled by (opacity + 1) >> 8:
    // d = s' + d (255 - a') / 255.
    const uint32_t o1 = std::min<uint32_t>(opacity, 255u) + 1u;
    for (int32_t y = 0; y < out.Height(); ++y) {
        // Rows of the navigator count from its own start, so Y0 brings them back to local space
        // before the area's top is taken off. With an area 10 high and a source of 5 rows, the
        // last row reads 9 * 5 / 10 = 4. The product is taken in 64 bits so that large sizes
        // cannot overflow.
        const int64_t sy = (static_cast<int64_t>(out.Y0 + y - area.top) * sh) / area.Height();
        const uint32_t* src = in.PixelRow(static_cast<int32_t>(sy));
        uint32_t* row = out.Row(y);
        for (int32_t x = 0; x < out.Width(); ++x) {
            const int64_t sx = (static_cast<int64_t>(out.X0 + x - area.left) * sw) / area.Width();
            const uint32_t mixed = ViewPixels::Over(ViewPixels::Fade(src[sx], o1), row[x]);
            row[x] = mixed;
        }
    }
    return kResultOK;
}
