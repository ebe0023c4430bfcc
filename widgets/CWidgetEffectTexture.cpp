/*
 * Blends a tint or a repeating texture over a target, one pixel at a time. The bounds updates come
 * first: they settle m_bounds and m_shape, and Render centres the tiles by the first and limits
 * the drawing by the second. A null m_shape means no limit, so a plain owner and an image owner
 * take different branches in Render. The setters only store a value and report it through
 * OnChanged; the next Render picks it up.
 */
#include <widgets/CWidgetEffectTexture.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/BlendModes.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <widgets/CWidget.h>
#include <widgets/EffectPixels.h>

#include <algorithm>
#include <cstring>

using namespace EffectPixels;

CWidgetEffectTexture::CWidgetEffectTexture() = default;

CWidgetEffectTexture::~CWidgetEffectTexture()
{
    PXDelete(m_shape);
    ReleaseTexture();
}

uint32_t CWidgetEffectTexture::GetType() const
{
    return kType;
}

// The pointer is cleared in both cases, but only an image outside the pool is deleted.
void CWidgetEffectTexture::ReleaseTexture()
{
    if (m_texture && !m_texture->IsPooled())
        PXDelete(m_texture);
    m_texture = nullptr;
}

int32_t CWidgetEffectTexture::SetTexture(CImageBase* image, int32_t redraw)
{
    // The depth is checked before anything is released, so a refused image leaves the current
    // texture in place. Render relies on this check: it treats whatever is not 32-bit as 8-bit.
    if (image && image->BitsPerPixel() != 32 && image->BitsPerPixel() != 8)
        return kResultBadArgument;
    // Setting the same image again must not release it, or the pointer stored next would be
    // dangling.
    if (image != m_texture)
        ReleaseTexture();
    m_texture = image;
    return OnChanged(redraw);
}

int32_t CWidgetEffectTexture::SetColour(uint32_t colour, int32_t redraw)
{
    m_tint = colour;
    return OnChanged(redraw);
}

int32_t CWidgetEffectTexture::SetBlendMode(uint32_t mode, int32_t redraw)
{
    if (!GetBlendProc(mode))
        return kResultBadArgument;
    m_blendMode = mode;
    return OnChanged(redraw);
}

int32_t CWidgetEffectTexture::UpdateBounds()
{
    // Without a positive width the call stops here and a shape from an earlier call is kept.
    if (TakeOwnerFrame().x <= 0)
        return kResultOK;
    // A shape left from an earlier image would still limit the drawing in Render.
    PXDelete(m_shape);
    m_shape = nullptr;
    return kResultOK;
}

int32_t CWidgetEffectTexture::UpdateBoundsForImage(CImage* image)
{
    if (!TakesShapeOf(image))
        return UpdateBounds();
    const auto [w, h] = TakeOwnerFrame();
    if (w <= 0)
        return kResultOK;
    // The shape image is reused from call to call; SetSize fits it to the new frame.
    if (!m_shape)
        m_shape = PXNew<CImage8>();
    if (!m_shape || m_shape->SetSize(w, h))
        return kResultOutOfMemory;
    // Shape byte (x, y) = the owner image's alpha there; 0 where the image is smaller than the frame
    // (SetSize cleared the bytes).
    const vCRect common { 0, 0, std::min(w, image->Width()), std::min(h, image->Height()) };
    if (common.right <= 0 || common.bottom <= 0)
        return kResultOK;
    // Both navigators cover the same common rectangle, so one pair of x and y serves source and
    // shape.
    CImNav src(image, &common);
    CImNav8 dst(m_shape, &common);
    if (!src.IsLocked() || !dst.IsLocked())
        return kResultOutOfMemory;
    for (int32_t y = 0; y < src.Height(); ++y) {
        const uint32_t* in = src.PixelRow(y);
        uint8_t* out = dst.PixelRow(y);
        for (int32_t x = 0; x < src.Width(); ++x)
            out[x] = static_cast<uint8_t>(in[x] >> 24);
    }
    return kResultOK;
}

int32_t CWidgetEffectTexture::Render(const vCRect& area, CImage* target, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    const BlendProc blend = GetBlendProc(m_blendMode);
    if (!blend)
        return kResultOK;
    LocalNav nav(target, area);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    // Adding 1 makes full opacity an exact factor: shape 255 at opacity 255 gives (255 * 256) >> 8
    // = 255, and the 1 added below makes it 256, which is unity. Opacity 127 gives 127 + 1 = 128,
    // one half.
    const uint32_t o1 = std::min<uint32_t>(opacity, 255u) + 1u;
    const uint32_t T = ScaleByOpacity(m_tint, opacity);
    const uint32_t rgb = m_tint & 0x00FFFFFFu;
    const int32_t W = m_bounds.right - m_bounds.left;
    const int32_t H = m_bounds.bottom - m_bounds.top;

    CImNav8 shapeNav(m_shape);
    if (m_shape && !shapeNav.IsLocked())
        return kResultOutOfMemory;
    const bool deep = m_texture && m_texture->BitsPerPixel() == 32;
    CImNav texture32(deep ? m_texture : nullptr);
    CImNav8 texture8(m_texture && !deep ? m_texture : nullptr);
    // Only a texture that exists can fail to lock; without one, both navigators were given null.
    if (m_texture && !(deep ? texture32.IsLocked() : texture8.IsLocked()))
        return kResultOutOfMemory;
    const int32_t tw = deep ? texture32.Width() : texture8.Width();
    const int32_t th = deep ? texture32.Height() : texture8.Height();
    // The sizes are divisors in wrap, so an empty texture has to stop here.
    if (m_texture && (tw <= 0 || th <= 0))
        return kResultOutOfMemory;
    // The texel of owner-local (x, y): ((x + (tw - W) / 2) mod tw, (y + (th - H) / 2) mod th), the halves
    // truncating toward zero and negative remainders made positive: centred, repeating.
    auto wrap = [](int64_t v, int32_t n) {
        // The remainder in C++ takes the sign of v: -1 % 16 is -1, which becomes 15.
        int64_t r = v % n;
        return static_cast<int32_t>(r < 0 ? r + n : r);
    };
    for (int32_t y = 0; y < nav.Height(); ++y) {
        const int32_t ly = nav.Y0 + y;
        uint32_t* row = nav.Row(y);
        const uint8_t* shapeRow = m_shape && ly >= 0 && ly < shapeNav.Height() ? shapeNav.PixelRow(ly) : nullptr;
        const int32_t ty = m_texture ? wrap(static_cast<int64_t>(ly) + (th - H) / 2, th) : 0;
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const int32_t lx = nav.X0 + x;
            // With W = 100 and tw = 16 the shift is -42, so column 42 shows texel 0 and one tile
            // fills columns 42 to 57, the middle of the owner. Column 0 gives -42, remainder -10,
            // texel 6.
            const int32_t tx = m_texture ? wrap(static_cast<int64_t>(lx) + (tw - W) / 2, tw) : 0;
            uint32_t top = T;
            if (m_shape) {
                // Pixels outside the shape image count as strength 0.
                const uint32_t s = shapeRow && lx >= 0 && lx < shapeNav.Width() ? shapeRow[lx] : 0;
                if (deep) {
                    const uint32_t t = texture32.PixelRow(ty)[tx];
                    top = ScaleAlphaBy(t, 1u + ((s * o1) >> 8));
                } else if (m_texture) {
                    const uint32_t t = texture8.PixelRow(ty)[tx];
                    // T already carries the opacity, so only texel and shape are multiplied here:
                    // t = 127 and s = 255 give (128 * 255) >> 8 = 127, then a factor of 128.
                    top = rgb | ScaledTopByte(T, (((t + 1u) * s) >> 8) + 1u);
                } else {
                    top = rgb | ScaledTopByte(T, s + 1u);
                }
            } else if (deep) {
                top = ScaleByOpacity(texture32.PixelRow(ty)[tx], opacity);
            } else if (m_texture) {
                top = rgb | ScaledTopByte(T, texture8.PixelRow(ty)[tx] + 1u);
            }
            // The blend writes into row[x], so the old pixel is passed as a copy that the write
            // cannot change.
            const uint32_t bottom = row[x];
            blend(&row[x], &top, &bottom);
        }
    }
    return kResultOK;
}
