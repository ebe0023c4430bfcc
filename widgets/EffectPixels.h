#pragma once

#include <foundation/vCGeometry.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <cmath>
#include <cstdint>

// The pixel rules every widget effect shares, written once: a colour scaled by an opacity, a coverage
// turned into a strength, rounding half away from zero, and the walk over the part of the target that
// an effect's area covers.
// Threads: stateless helpers; the caller's thread. Nothing to own.
namespace EffectPixels {

// c's colour with alpha the top byte of (c >> 8) x (o + 1), o 0..255: about alpha x (o + 1) / 256.
inline constexpr uint32_t ScaleByOpacity(uint32_t c, uint32_t o)
{
    return (c & 0x00FFFFFFu) | ((((c >> 8) * ((o > 255 ? 255 : o) + 1u)) >> 24) << 24);
}

// The top byte of (c >> 8) x f, placed as an alpha byte (f 0..256).
inline constexpr uint32_t ScaledTopByte(uint32_t c, uint32_t f)
{
    return (((c >> 8) * f) >> 24) << 24;
}

// c's colour with alpha the top byte of (c >> 8) x f (f 0..256).
inline constexpr uint32_t ScaleAlphaBy(uint32_t c, uint32_t f)
{
    return (c & 0x00FFFFFFu) | ScaledTopByte(c, f);
}

// A coverage v (0..255) times an opacity o: ((o + 1) x v) >> 8.
inline constexpr uint32_t Strength(uint32_t o, uint32_t v)
{
    return (((o > 255 ? 255 : o) + 1u) * v) >> 8;
}

// round(x), halves away from zero, in single precision.
inline int32_t RoundHalfAway(float x)
{
    return static_cast<int32_t>(std::lround(x));
}

// trunc(x) held within -limit..limit, 0 for NaN: sizes derived from a radius read from resource data
// (a huge or non-finite radius must not overflow the conversion or the sizes built on it).
inline int32_t TruncClamped(float x, int32_t limit)
{
    if (!(x == x))
        return 0;
    const float bound = static_cast<float>(limit);
    return static_cast<int32_t>(x < -bound ? -bound : (x > bound ? bound : x));
}

// round(x), halves away from zero, for 0 <= x < 2^24 (the products of opacities and profile values in
// the drawing loops): t = trunc(x), and x - t is exact, so the comparison with 0.5 decides as lround
// would, without its call.
inline int32_t RoundSmallNonNegative(float x)
{
    const int32_t t = static_cast<int32_t>(x);
    return t + ((x - static_cast<float>(t)) >= 0.5f ? 1 : 0);
}

// An effect offset from data held within +-2^29, as widget frames are, so that bounds moved by it and
// positions shifted by it stay inside 32 bits.
inline vCPoint ClampedOffset(const vCPoint& offset)
{
    constexpr int32_t kLimit = 1 << 29;
    auto clamp = [](int32_t v) { return v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v); };
    return { clamp(offset.x), clamp(offset.y) };
}

// The longest fall-off profile that shadows and shades build (4 MB of floats): a widget frame may be
// up to 2^29 pixels long, and a profile of that length would be gigabytes set aside and cleared for a
// picture no image can show. Longer profiles are refused as if memory had run out.
constexpr int32_t kMaxProfileLength = 1 << 20;

// The target locked over an area given in owner-local coordinates. The navigator clamps the area to the
// image, so the first locked pixel stands for owner-local (X0, Y0), which may lie inside the area.
class LocalNav {
public:
    LocalNav(CImage* target, const vCRect& area)
        : m_nav(target, &area)
    {
        const vCPoint origin = target ? target->Origin() : vCPoint { 0, 0 };
        X0 = m_nav.Area().left - origin.x;
        Y0 = m_nav.Area().top - origin.y;
    }
    bool IsLocked() const { return m_nav.IsLocked(); }
    int32_t Width() const { return m_nav.Width(); }
    int32_t Height() const { return m_nav.Height(); }
    uint32_t* Row(int32_t y) const { return m_nav.PixelRow(y); }

    int32_t X0 { 0 };
    int32_t Y0 { 0 };

private:
    CImNav m_nav;
};

// The walk of a soft shape's two profiles over a locked part: for each pixel whose row y + my lies in
// vertical and whose column x + mx lies in horizontal (x, y counted in the part), cell(pixel, amount)
// with amount = scale x V[y + my] x H[x + mx] in single precision, multiplied in that order.
template<typename Profile, typename Cell>
void WalkProfiles(const LocalNav& nav, const Profile& horizontal, const Profile& vertical, int32_t mx, int32_t my,
    uint32_t scale, Cell cell)
{
    const uint32_t hCount = horizontal.GetCount();
    const uint32_t vCount = vertical.GetCount();
    for (int32_t y = 0; y < nav.Height(); ++y) {
        const int64_t vy = static_cast<int64_t>(nav.Y0) + y + my;
        if (vy < 0 || vy >= vCount)
            continue;
        const float V = vertical[static_cast<uint32_t>(vy)];
        uint32_t* row = nav.Row(y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const int64_t hx = static_cast<int64_t>(nav.X0) + x + mx;
            if (hx < 0 || hx >= hCount)
                continue;
            cell(row[x], static_cast<float>(scale) * V * horizontal[static_cast<uint32_t>(hx)]);
        }
    }
}

} // namespace EffectPixels
