/*
 * Draws filled rectangles and scaled images pixel by pixel into a shared RGBA or 8-bit alpha
 * image. Each operation first cuts its rectangle to the target and the clips with Bounded, then
 * locks the target and the masks once through Locked, and passes each remaining pixel to Put. Put
 * weights the source by Coverage and the global alpha before blending. Colour, blend, alpha and
 * clips live in one State value, so saving and restoring are a push and a pop of the whole.
 */
#include <ui/views/CDrawContext.h>

#include <ui/views/ViewPixels.h>

#include <foundation/Rounding.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>

#include <algorithm>

namespace {

// Multiply, premultiplied, per channel: d' = s d / 255 + s (255 - da) / 255 + d (255 - sa) / 255,
// rounded, at most 255 (alpha by the same rule gives sa + da - sa da / 255).
uint32_t MultiplyOver(uint32_t s, uint32_t d)
{
    const uint32_t sa = s >> 24;
    const uint32_t da = d >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFFu;
        const uint32_t dc = (d >> shift) & 0xFFu;
        // Two opaque greys of 128 give 128 * 128 = 16384, as both other terms are zero, and (16384
        // + 127) / 255 = 64. Even the largest possible sum, 3 * 255 * 255, fits easily in 32 bits.
        const uint32_t sum = sc * dc + sc * (255u - da) + dc * (255u - sa);
        out |= std::min<uint32_t>(255u, (sum + 127u) / 255u) << shift;
    }
    return out;
}

} // namespace

CDrawContext::CDrawContext(ViewImage image)
    : m_image(std::move(image))
{
}

CDrawContext::CDrawContext(std::shared_ptr<CImage8> alpha)
    : m_alpha(std::move(alpha))
{
}

int32_t CDrawContext::Width() const
{
    return m_alpha ? m_alpha->Width() : m_image ? m_image->Width() : 0;
}

int32_t CDrawContext::Height() const
{
    return m_alpha ? m_alpha->Height() : m_image ? m_image->Height() : 0;
}

void CDrawContext::SetGlobalAlpha(float alpha)
{
    // The scale ends at 256, not 255: 0.5 becomes 128 and 1 becomes 256, which Put divides out
    // exactly. Values outside 0 to 1 are clamped.
    m_state.alpha = static_cast<uint32_t>(std::clamp(RoundHalfAway(alpha * 256.0f), 0, 256));
}

void CDrawContext::ClipToMask(const vCRect& rect, std::shared_ptr<CImage8> mask)
{
    // Clips are kept as a list, not merged, because each mask is scaled over its own rectangle.
    m_state.clips.push_back(Clip { rect, std::move(mask) });
}

void CDrawContext::SaveState()
{
    // The copy includes the clip list, so clips added later vanish on restore; the masks
    // themselves are shared, not copied.
    m_saved.push_back(m_state);
}

void CDrawContext::RestoreState()
{
    if (m_saved.empty())
        return;
    m_state = std::move(m_saved.back());
    m_saved.pop_back();
}

vCRect CDrawContext::Bounded(const vCRect& rect) const
{
    // Rectangles that do not meet give a zero or negative width or height, which callers must test
    // before drawing.
    vCRect r { std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, Width()),
        std::min(rect.bottom, Height()) };
    for (const Clip& clip : m_state.clips) {
        r = vCRect { std::max(r.left, clip.rect.left), std::max(r.top, clip.rect.top),
            std::min(r.right, clip.rect.right), std::min(r.bottom, clip.rect.bottom) };
    }
    return r;
}

// The navigators of one operation: the target and every clip mask, locked once.
struct CDrawContext::Locked {
    explicit Locked(const CDrawContext& context)
        : rgba(context.m_image.get())
        , alpha(context.m_alpha.get())
    {
        // Holds one entry per clip, in the same order, as Coverage uses one index for both lists.
        // A missing or empty mask gives a null entry, and that clip then limits by its rectangle
        // alone.
        for (const Clip& clip : context.m_state.clips)
            masks.push_back(clip.mask && clip.mask->Width() > 0 && clip.mask->Height() > 0
                    ? std::make_unique<CImNav8>(clip.mask.get())
                    : nullptr);
    }
    bool IsReady(const CDrawContext& context) const
    {
        // Only the navigator of the target in use has to be locked; the other was made from a null
        // image.
        if (context.m_alpha ? !alpha.IsLocked() : !rgba.IsLocked())
            return false;
        return std::all_of(masks.begin(), masks.end(), [](const auto& mask) { return !mask || mask->IsLocked(); });
    }
    CImNav rgba;
    CImNav8 alpha;
    std::vector<std::unique_ptr<CImNav8>> masks;
};

uint32_t CDrawContext::Coverage(const Locked& locked, int32_t x, int32_t y) const
{
    // Starts at full weight and is multiplied down by each mask in turn, so two masks of 128 leave
    // (128 * 128 + 127) / 255 = 64.
    uint32_t weight = 255;
    for (size_t i = 0; i < m_state.clips.size(); ++i) {
        const Clip& clip = m_state.clips[i];
        if (!locked.masks[i])
            continue;
        // The mask scaled over the clip rectangle, nearest byte.
        const int64_t mx = int64_t { x - clip.rect.left } * clip.mask->Width() / clip.rect.Width();
        // Bounded has already put the pixel inside every clip, so the divisor is positive and the
        // index stays in the mask: for a clip 20 high over a mask of 5 rows, its last row reads 19
        // * 5 / 20 = 4.
        const int64_t my = int64_t { y - clip.rect.top } * clip.mask->Height() / clip.rect.Height();
        weight = (weight * locked.masks[i]->PixelRow(static_cast<int32_t>(my))[mx] + 127u) / 255u;
    }
    return weight;
}

void CDrawContext::Put(const Locked& locked, int32_t x, int32_t y, uint32_t source) const
{
    // The source weighted by the clip and the global alpha: every channel times w / 255 times a / 256.
    const uint32_t weight = Coverage(locked, x, y) * m_state.alpha;
    // The full weight is 255 * 256 = 65280, hence the divisor, and half of it rounds. A channel of
    // 200 at full coverage and alpha 128 becomes (200 * 32640 + 32767) / 65280 = 100.
    uint32_t s = 0;
    for (int shift = 0; shift < 32; shift += 8)
        s |= ((((source >> shift) & 0xFFu) * weight + 32767u) / 65280u) << shift;
    if (m_alpha) {
        // Drawing alpha 128 over a stored 128 gives 128 + (128 * 127 + 127) / 255 = 192.
        uint8_t& d = locked.alpha.PixelRow(y)[x];
        // Alpha only: a' = sa + da (255 - sa) / 255 for both blends (multiply's alpha rule is the same).
        d = static_cast<uint8_t>(std::min<uint32_t>(255u, (s >> 24) + (d * (255u - (s >> 24)) + 127u) / 255u));
        return;
    }
    uint32_t& d = locked.rgba.PixelRow(y)[x];
    d = m_state.blend == DrawBlend::Multiply ? MultiplyOver(s, d) : ViewPixels::Over(s, d);
}

void CDrawContext::FillRect(const vCRect& rect)
{
    const vCRect r = Bounded(rect);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    // Made after the empty test, so nothing is locked when there is nothing to draw.
    const Locked locked(*this);
    if (!locked.IsReady(*this))
        return;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            Put(locked, x, y, m_state.colour);
}

void CDrawContext::DrawImage(const vCRect& rect, const CImage& image)
{
    const vCRect r = Bounded(rect);
    if (r.Width() <= 0 || r.Height() <= 0 || image.Width() <= 0 || image.Height() <= 0)
        return;
    CImNav source(const_cast<CImage*>(&image)); // reading only: the navigator's lock is not a write
    const Locked locked(*this);
    if (!source.IsLocked() || !locked.IsReady(*this))
        return;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // Measured from the uncut rect, so clipping hides part of the picture without shifting or
        // rescaling it: with top -10, height 40 and a 20-row image, target row 0 reads source row
        // 10 * 20 / 40 = 5.
        const int64_t sy = int64_t { y - rect.top } * image.Height() / rect.Height();
        const uint32_t* row = source.PixelRow(static_cast<int32_t>(sy));
        for (int32_t x = r.left; x < r.right; ++x)
            Put(locked, x, y, row[int64_t { x - rect.left } * image.Width() / rect.Width()]);
    }
}
