/*
 * Shades the target with one colour whose alpha is the product of two one-dimensional fades, so a
 * W by H area needs only W + H exponentials instead of one per pixel. The setters and RebuildImage
 * merely mark the profiles stale. The next Draw that has a nonzero opacity recomputes them through
 * ComputeProfiles and FillProfile, then multiplies them pixel by pixel. ParseChunk feeds the same
 * setters from resource data, so loaded and programmed settings take one path.
 */
#include <widgets/CShadWidget.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <imaging/CImage.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/EffectPixels.h>
#include <widgets/WidgetChunks.h>

#include <algorithm>
#include <cmath>

namespace {

// g (d) = exp (-0.5 (s d)^2): s d in single precision, the exponential in double, stored as a float.
float Fade(float s, int32_t d)
{
    const float sd = s * static_cast<float>(d);
    return static_cast<float>(std::exp(-0.5 * static_cast<double>(sd) * static_cast<double>(sd)));
}

} // namespace

CShadWidget::CShadWidget()
{
    SetType(kType);
    m_colour = 0xFF000000u;
}

CShadWidget::~CShadWidget() = default;

CShadWidget* CShadWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CShadWidget>(name, stream, index);
}

// There is no picture to build, so this only defers the work: several changes before the next Draw
// cost one recomputation.
int32_t CShadWidget::RebuildImage()
{
    m_stale = 1;
    return kResultOK;
}

// Replaces the whole mask. AddSides and RemoveSides come through here too, so no change of sides
// can miss the stale mark.
int32_t CShadWidget::SetSides(uint32_t sides, int32_t redraw)
{
    m_sides = sides;
    m_stale = 1;
    return InvalidateSelf(redraw);
}

int32_t CShadWidget::AddSides(uint32_t sides, int32_t redraw)
{
    return SetSides(m_sides | sides, redraw);
}

int32_t CShadWidget::RemoveSides(uint32_t sides, int32_t redraw)
{
    return SetSides(m_sides & ~sides, redraw);
}

// A negative radius fades over the whole length, 0 gives no fade, and a positive one fades over
// about 3.5 times its value in pixels.
int32_t CShadWidget::SetRadius(float radius, int32_t redraw)
{
    m_radius = radius;
    m_stale = 1;
    return InvalidateSelf(redraw);
}

void CShadWidget::FillProfile(float* p, int32_t count, bool nearFade, bool farFade) const
{
    // An axis with no chosen side stays at 1.0 throughout and so leaves the product in Draw to the
    // other axis.
    std::fill(p, p + count, 1.0f);
    if (!nearFade && !farFade)
        return;
    if (m_radius < 0.0f) {
        // The fade spans the whole length: s = 3.5 / (count - 1). A single entry has no length to
        // fade over (the division would be by zero): it stays 1.0.
        if (count < 2)
            return;
        // With count 8, s is 0.5: a far fade runs from 1.0 at entry 0 to exp(-6.125), about
        // 0.0022, at entry 7.
        const float s = 3.5f / static_cast<float>(count - 1);
        for (int32_t i = 0; i < count; ++i) {
            if (nearFade && farFade) {
                // exp (-0.5 (2 s i - 3.5)^2): 1.0 in the middle, about 0.0022 at both ends.
                const float u = 2.0f * s * static_cast<float>(i) - 3.5f;
                p[i] = static_cast<float>(std::exp(-0.5 * static_cast<double>(u) * static_cast<double>(u)));
            } else if (farFade) {
                p[i] = Fade(s, i);
            } else {
                // The near fade is the same curve mirrored: 1.0 at the last entry, faintest at the
                // first.
                p[count - 1 - i] = Fade(s, i);
            }
        }
        return;
    }
    // A fade of n = round (3.5 R) entries at each chosen end, s = 3.5 / max (0.5, 3.5 R).
    const float scaled = 3.5f * m_radius;
    // The lower bound of 0.5 keeps the division defined for radius 0, where n is 0 and the loop
    // below writes nothing.
    const float s = 3.5f / std::max(0.5f, scaled);
    const int32_t n = static_cast<int32_t>(std::min(std::lround(scaled), static_cast<long>(count)));
    // With both ends fading, each gets at most half the length, rounded up. For count 5 they may
    // meet at entry 2, where both write 1.0, so neither overwrites the other's fade.
    const int32_t m = nearFade && farFade ? std::min(n, (count + 1) / 2) : std::min(n, count);
    // Radius 2 gives s = 0.5 and n = 7. With count 10 and a far fade, entries 3 to 9 go from 1.0
    // down to about 0.011, and entries 0 to 2 keep 1.0.
    for (int32_t d = 0; d < m; ++d) {
        if (farFade)
            p[count - m + d] = Fade(s, d);
        if (nearFade)
            p[m - 1 - d] = Fade(s, d);
    }
}

int32_t CShadWidget::ComputeProfiles()
{
    const int32_t W = GetWidth();
    const int32_t H = GetHeight();
    // An empty widget is no error, but the profiles stay stale; Draw tests the mark again after
    // this call and paints nothing.
    if (W < 1 || H < 1)
        return kResultOK;
    if (W > EffectPixels::kMaxProfileLength || H > EffectPixels::kMaxProfileLength)
        return kResultOutOfMemory;
    if (!m_horizontal.SetSize(static_cast<uint32_t>(W), 1) || !m_vertical.SetSize(static_cast<uint32_t>(H), 1))
        return kResultOutOfMemory;
    // Horizontal: left is the near end, right the far end; vertical: top near, bottom far.
    FillProfile(m_horizontal.GetData(), W, (m_sides & kLeft) != 0, (m_sides & kRight) != 0);
    FillProfile(m_vertical.GetData(), H, (m_sides & kTop) != 0, (m_sides & kBottom) != 0);
    // Cleared only once both profiles are filled, so after a failure the next Draw tries again.
    m_stale = 0;
    return kResultOK;
}

int32_t CShadWidget::Draw(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    if (m_stale) {
        if (int32_t r = ComputeProfiles())
            return r;
        if (m_stale)
            return kResultOK;
    }
    EffectPixels::LocalNav nav(image, clip);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    // Capped at 255 because the profiles never exceed 1.0, which keeps the rounded alpha within
    // one byte.
    const float o = static_cast<float>(std::min<uint32_t>(opacity, 255u));
    // The colour's own alpha byte is dropped; the alpha written comes from the opacity and the
    // profiles alone.
    const uint32_t rgb = m_colour & 0x00FFFFFFu;
    const int64_t W = m_horizontal.GetCount();
    const int64_t H = m_vertical.GetCount();
    // a = round (opacity x V[top + y] x H[left + x]) in single precision; the colour at alpha a goes
    // through the pixel writer.
    for (int32_t y = 0; y < nav.Height(); ++y) {
        // The sum is taken in 64 bits so it cannot overflow, and rows outside the profile are
        // skipped rather than read out of bounds.
        const int64_t vy = static_cast<int64_t>(nav.Y0) + y;
        if (vy < 0 || vy >= H)
            continue;
        const float V = m_vertical[static_cast<uint32_t>(vy)];
        uint32_t* row = nav.Row(y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const int64_t hx = static_cast<int64_t>(nav.X0) + x;
            if (hx < 0 || hx >= W)
                continue;
            // Opacity 255 with both profiles at 0.5 gives 63.75, which rounds to alpha 64.
            const float a = o * V * m_horizontal[static_cast<uint32_t>(hx)];
            const uint32_t source
                = rgb | ((static_cast<uint32_t>(EffectPixels::RoundSmallNonNegative(a)) & 0xFFu) << 24);
            PixelWriteHook(&row[x], &source);
        }
    }
    return kResultOK;
}

int32_t CShadWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    if (!data)
        return CCoWidget::ParseChunk(tag, data, holder);
    if (tag == 'swrd') {
        float radius = 0;
        if (int32_t r = WidgetChunks::ReadReal(data, radius)) {
            // The log gets the general read failure, while the caller gets the reader's own code.
            LogError(kResultReadFailure, vCString(u"ShadWidget swrd."));
            return r;
        }
        return SetRadius(radius, 1);
    }
    static constexpr WidgetChunks::FlagChunk kSides[] = {
        { 'swst', kTop, u"ShadWidget swst." },
        { 'swsb', kBottom, u"ShadWidget swsb." },
        { 'swsl', kLeft, u"ShadWidget swsl." },
        { 'swsr', kRight, u"ShadWidget swsr." },
    };
    int32_t result = kResultOK;
    if (auto side = WidgetChunks::ReadFlagChunk(data, tag, kSides, result)) {
        if (result)
            return result;
        // A cleared flag removes its side. This matters for the bottom, which is on by default and
        // can only be turned off from data by such a chunk.
        return side->set ? AddSides(side->chunk->flag, 0) : RemoveSides(side->chunk->flag, 0);
    }
    return CCoWidget::ParseChunk(tag, data, holder);
}

int32_t CShadWidget::ReadData(vCStream* stream)
{
    CWidgetDataHolder holder;
    return ReadChunksAndHierarchy(stream, &holder, kResultReadFailure);
}
