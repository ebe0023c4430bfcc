#include <widgets/CWidgetEffectGlow.h>

#include <foundation/ResultCode.h>
#include <imaging/CRLE8.h>
#include <widgets/EffectPixels.h>

#include <algorithm>

using namespace EffectPixels;

namespace {

// Channel c (above 255) is held at 255: half its excess goes to R, the other half, with whatever R
// then has above 255 (R held at 255), goes to other.
void SpillThroughRed(int32_t& c, int32_t& R, int32_t& other)
{
    const int32_t e = c - 255;
    R += e >> 1;
    int32_t rest = e >> 1;
    if (R > 255) {
        rest += R - 255;
        R = 255;
    }
    other += rest;
    c = 255;
}

} // namespace

CWidgetEffectGlow::CWidgetEffectGlow()
{
    m_colour = 0xFFFFFF00u;
    m_radius = 10.0f;
    m_offset = { 0, 0 };
    m_opacity = 100;
}

CWidgetEffectGlow::~CWidgetEffectGlow() = default;

uint32_t CWidgetEffectGlow::GetType() const
{
    return kType;
}

void CWidgetEffectGlow::AddLight(uint32_t& pixel, uint32_t colour, uint32_t amount)
{
    if (amount == 0 || (colour >> 24) == 0 || (pixel & 0x00FFFFFFu) == 0x00FFFFFFu)
        return;
    // k = colour alpha x amount; each channel c += (k x colour channel) >> 16.
    const uint32_t k = (colour >> 24) * amount;
    int32_t R = static_cast<int32_t>(((pixel >> 16) & 0xFF) + ((k * ((colour >> 16) & 0xFF)) >> 16));
    int32_t G = static_cast<int32_t>(((pixel >> 8) & 0xFF) + ((k * ((colour >> 8) & 0xFF)) >> 16));
    int32_t B = static_cast<int32_t>((pixel & 0xFF) + ((k * (colour & 0xFF)) >> 16));
    // Spill: half of what passes 255 in one channel goes to each of the others, red first, then green,
    // then blue; what red cannot take passes on.
    if (R > 255) {
        G += (R - 255) >> 1;
        B += (R - 255) >> 1;
        R = 255;
    }
    if (G > 255)
        SpillThroughRed(G, R, B);
    if (B > 255) {
        SpillThroughRed(B, R, G);
        if (G > 255) {
            R = std::min(R + G - 255, 255);
            G = 255;
        }
    }
    pixel = 0xFF000000u | (static_cast<uint32_t>(R) << 16) | (static_cast<uint32_t>(G) << 8) | static_cast<uint32_t>(B);
}

int32_t CWidgetEffectGlow::Render(const vCRect& area, CImage* target, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    const uint32_t s = 2u + 2u * std::min<uint32_t>(opacity, 255u);
    const int32_t m = Margin();
    const int32_t mx = m - m_offset.x;
    const int32_t my = m - m_offset.y;
    return DrawParts(area, target, [&](const LocalNav& nav) {
        if (!m_shadowMask) {
            // amount = s x V x H in single precision, rounded half away from zero.
            WalkProfiles(nav, m_horizontal, m_vertical, mx, my, s, [&](uint32_t& pixel, float amount) {
                AddLight(pixel, m_colour, static_cast<uint32_t>(RoundSmallNonNegative(amount)));
            });
            return;
        }
        for (int32_t y = 0; y < nav.Height(); ++y) {
            uint32_t* row = nav.Row(y);
            // amount = (v x s) >> 8 with v the coverage at mask (x + mx, y + my).
            CRLECursor cursor;
            m_shadowMask->SeekTo(cursor, nav.X0 + mx, nav.Y0 + y + my);
            for (int32_t x = 0; x < nav.Width(); ++x)
                AddLight(row[x], m_colour, (m_shadowMask->ReadByte(cursor) * s) >> 8);
        }
    });
}
