// The palette knife's blades (types 0 and 1): the head profile, the head's reset at a stroke's start,
// what each head cell takes up from the layer (PickUpIntoHeadCell) and what every cell under a dab
// receives (RenderDab): paint pushed along and laid down with a ridge where the blade's load runs out.
//
// Notation: nearest() rounds halves away from zero; integer divisions truncate toward zero; pf and
// pf' are the step's and the previous step's pressure factors; "x moved toward t by w" is
// x + ((w |t - x| + 127) >> 8) toward t; noise() is the tools' value noise seeded with the generator's
// z word.

#include <tools/CPaletteKnifeNew.h>

#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <tools/BrushMath.h>

#include <algorithm>
#include <cmath>

using namespace brushmath;

namespace {

uint32_t WithAlpha(uint32_t colour, int64_t alpha)
{
    const uint32_t a = alpha <= 0 ? 0u : (alpha >= 255 ? 255u : static_cast<uint32_t>(alpha));
    return (colour & CPixel::kColourMask) | (a << 24);
}

float Gauss35(float x)
{
    const float y = 3.5f * x;
    return std::exp(-0.5f * y * y);
}

// 3. The profile weight wp at the stroke's ends, which fade in and out with a ragged edge: the fade f
//    from the noise at (u, v) (the tap's dab, phase 4, by the colour load), wp 0 below lo and ramping up
//    to hi.
[[gnu::always_inline]] inline float EndFade(
    float wp, uint32_t seed, int32_t patternOffset, float colourLoad, int32_t phase, float u, float v, float width)
{
    float f = 0, lo = 0.5f, hi = 0.73f;
    if (phase == 4) {
        const float nz = static_cast<float>(CToolBase::ToolValueNoise(
            seed, WrapAdd(Nearest((0.8f * width + 40.0f) * u), patternOffset), Nearest(v * 20000.0f * width)));
        lo = 0.1f + 0.3f * (1.0f - colourLoad);
        hi = lo + 0.23f;
        f = Gauss35(u - 0.5f) + nz / 65535.0f * lo - 0.2f;
    } else {
        const float nz = static_cast<float>(
            CToolBase::ToolValueNoise(seed, WrapAdd(Nearest(40.0f * u), patternOffset), Nearest(v * 20000.0f * width)));
        const float z = phase == 0 || phase == 3 ? 1.0f - u : u;
        f = Gauss35(z) + nz / 65535.0f * 0.5f * 0.95f;
    }
    if (f <= lo)
        return 0;
    if (f < hi)
        return wp * ((f - lo) / (hi - lo));
    return wp;
}

// 10. A thin deposit (a < 33) covers less where the paper stands high: the coverage c it leaves; a
//     blade with no paint left wipes the cell's alpha toward its own (ah) by nearest(wipe).
[[gnu::always_inline]] inline int64_t ThinDeposit(
    PaintCell* cell, int64_t c, int64_t a, int64_t ah, int32_t gmin, int32_t gmax, int64_t g2, float wipe)
{
    float span = static_cast<float>(std::max<int64_t>(gmax, g2) - gmin);
    if (!(span > 1.0f))
        span = 1.0f;
    const float r = static_cast<float>(g2 - gmin) / span;
    const float m = static_cast<float>(a) / 32.0f;
    c = std::clamp<int64_t>(Nearest(static_cast<float>(c) * (static_cast<float>(c) + static_cast<float>(256 - c) * m)
                                * (m + (1.0f - m) * r))
            >> 8,
        0, 255);
    if (cell->thickness == 0 && a == 0 && cell->Alpha() != 0) {
        const int32_t by = Nearest(wipe);
        const int32_t alpha = MoveToward(static_cast<int32_t>(cell->Alpha()), static_cast<int32_t>(ah), by);
        cell->colour = WithAlpha(cell->colour, alpha);
    }
    return c;
}

} // namespace

void CPaletteKnifeNew::RecomputeDerived()
{
    // Every denominator stays above 0.05 over the whole head (a and c stay within 0..0.9025).
    const float g = 0.85f + 0.12f * std::fmin(1.0f, m_rSizeSnapshot);
    for (int32_t i = 0; i < kHeadCells; ++i) {
        if (m_nMode == kTypePointed) {
            const float t = static_cast<float>(i) / 120.0f;
            const float c = (0.95f * t * t) * (0.95f * t * t);
            m_aHeadProfile[i].a = 0.95f * c / (1.0f - 0.8888889f * (1.0f - c));
            m_aHeadProfile[i].b = 0.95f * (1.0f - t * t);
        } else {
            const float t = 0.94f * (static_cast<float>(i) - 59.5f) / 59.5f;
            const float a = 0.9025f - t * t;
            m_aHeadProfile[i].a = a / (1.0f - 0.93617022f * (1.0f - a));
            m_aHeadProfile[i].b = 1.0f - 0.95f * a / (1.0f + (1.0f - a) * (1.0f / g - 2.0f));
        }
    }
}

void CPaletteKnifeNew::UpdateHeadColour()
{
    // The knife carries no colour of its own: with auto-clean (or changed settings) it starts clean,
    // otherwise it keeps the colour it picked up; its load is emptied either way.
    const bool clean = m_fAutoClean || m_fReloadHead;
    const uint32_t metal = static_cast<uint32_t>(Nearest(255.0f * Unit(GetColourParameter())));
    for (CHeadRecord& cell : m_CurHead.m_aHeadCells) {
        if (clean)
            cell.colour = 0;
        cell.thickness = 0;
        cell.sheen = 250;
        cell.metal = metal;
    }
}

void CPaletteKnifeNew::PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index)
{
    const float p1 = m_aHeadProfile[index].a;
    const float p2 = m_aHeadProfile[index].b;
    const float pf = m_rPressureFactor;
    const float cap = pf * 2000.0f * 0.79999995f;
    const float k = 0.7f + 0.3f * (static_cast<float>(head->metal) / 255.0f * 0.5f);
    const float b = pf * k + 0.5f;
    const int64_t h20 = 20 * static_cast<int64_t>(head->thickness >> 16);
    // L: what the blade lays from an amount x: nearest(min(cap, B k min(cap, P2 x))).
    auto laid = [&](float x) -> int64_t { return Nearest(std::fmin(cap, b * k * std::fmin(cap, p2 * x))); };
    auto store = [&](int64_t first, int64_t kept) {
        head->thickness = (Word16(kept >= 1 ? kept / 20 : 0) << 16) | Word16(first);
    };

    if (!cell) {
        const int64_t l = laid(static_cast<float>(h20));
        const int64_t rest = h20 - l;
        store(l, rest);
        if (rest > 0 && CPixel::A(head->colour) != 0)
            head->colour = WithAlpha(head->colour, 255);
        return;
    }

    const int64_t a = cell->Alpha();
    const int64_t t = cell->thickness;
    int64_t w = cell->Flag() ? t * 256 / 3 : 0;
    int64_t g = Nearest(0.7f * static_cast<float>(a) * p2);
    const bool dryOpaque = (!cell->Flag() || t == 0) && a >= 252;
    if (dryOpaque)
        w = Nearest(pf * static_cast<float>(a) * p1 / 8.0f);
    int64_t l = 0, kept = 0;
    if (h20 <= w) {
        l = laid(static_cast<float>(w + h20));
        kept = h20 + std::max<int64_t>(0, w - l);
    } else {
        l = laid(static_cast<float>(h20 - w));
        kept = std::max<int64_t>(0, h20 - l);
    }
    if (dryOpaque)
        kept = 0;
    store(l, kept);
    if (Word16(l) == 0 && kept / 20 == 0)
        g = Nearest(0.5f * pf * static_cast<float>(a));

    const uint32_t oldAlpha = CPixel::A(head->colour);
    if (g != 0) {
        // W + h20 > 0 whenever W is not 0 (a pressure factor mapped below 0 could make a dry cell's W
        // negative: then the cell gives as if it held nothing), and W > h20 >= 0 in the second case.
        int64_t c = w != 0 && w + h20 > 0 ? std::min<int64_t>(g - (g * w / (w + h20)) / 2, 255) : g / 2;
        if (w > h20)
            c = g - (g * h20 / w) / 2;
        c = std::clamp<int64_t>(c, 0, 255);
        if (oldAlpha != 0) {
            CPixel::BlendOverGamma(head->colour, WithAlpha(cell->colour, c), &GetGammaTables());
            const int32_t s = static_cast<int32_t>((static_cast<uint32_t>(c) * 8454401u) >> 23);
            head->metal = static_cast<uint32_t>(MoveToward(static_cast<int32_t>(head->metal), cell->metal, s));
            head->sheen = static_cast<uint32_t>(
                MoveToward(static_cast<int32_t>(head->sheen), static_cast<int32_t>(cell->Sheen()), s));
        } else {
            head->metal = cell->metal;
            head->sheen = cell->Sheen();
            head->colour = WithAlpha(cell->colour, c);
        }
    }
    if (l >= 1 && CPixel::A(head->colour) != 0) {
        head->colour = WithAlpha(head->colour, 255);
    } else if (static_cast<int64_t>(oldAlpha) > g) {
        // A dry opaque cell scrapes the blade clean.
        const int64_t alpha
            = w != 0 && !cell->Flag() ? 0 : Nearest(0.9f * static_cast<float>(oldAlpha) + 0.1f * static_cast<float>(g));
        head->colour = WithAlpha(head->colour, alpha);
    }
}

void CPaletteKnifeNew::RenderDab(
    PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt)
{
    const float u = position.x;
    const float v = position.y;
    const uint32_t seed = m_Random.z;
    const int32_t phase = m_nDabPhase;

    // 1. Across the blade, mirrored when flipped; the tap's dab jitters across it.
    float across = m_fHeadFlipped ? 1.0f - v : v;
    if (phase == 4) {
        const float n = static_cast<float>(
            ToolValueNoise(seed, WrapAdd(Nearest(u * 500000.0f), m_nPatternOffset), Nearest(v * 1000000.0f)));
        across = std::fmin(1.0f, std::fmax(0.0f, across + (n - 32768.0f) / 524287.0f));
    }
    // 2. The head there: colour with coverage a_h, deposit A_h, sheen, metal; the profile weight wp.
    CHeadRecord head;
    float wp = 0;
    SampleHeadRecord(&head, &wp, u, across, width);

    // 3. The stroke's ends fade in and out with a ragged edge.
    if (phase != -1)
        wp = EndFade(wp, seed, m_nPatternOffset, m_rColourLoad, phase, u, v, width);

    // 4. The coverage c, 0..255.
    const int64_t ah = CPixel::A(head.colour);
    int64_t c = std::clamp<int64_t>(Nearest(wp * static_cast<float>(ah) * static_cast<float>(coverage)) >> 8, 0, 255);

    // 5. The paper range moves from the previous dab's to this one's along the step (smoothstep).
    const int32_t ss = Nearest(256.0f * u * u * (3.0f - 2.0f * u));
    const int32_t gmin = MoveToward(m_PrevHead.grainMin, m_CurHead.grainMin, ss);
    const int32_t gmax = MoveToward(m_PrevHead.grainMax, m_CurHead.grainMax, ss);
    const int64_t gv = Between(grain, gmin, gmax);

    // 6. The height the blade rides on: the paper plus half the dry paint.
    const int64_t t = cell->thickness;
    const int64_t wet = cell->Flag() ? 256 : 0;
    const int64_t g2 = gv + ((t * (256 - wet)) >> 9);

    // 7. The deposit D, the gap below the blade plus the paint it lays.
    const int64_t a = Nearest(0.99f * static_cast<float>(head.thickness & 0xFFFFu));
    const int64_t d = std::clamp<int64_t>((gmin - g2) + (a * c) / 1900, 0, 65535);

    // 8. Wet paint is pushed away in proportion to the pressure along the step.
    const float p2 = std::fmin(1.0f, m_rPrevPressureFactor + (m_rPressureFactor - m_rPrevPressureFactor) * u);
    const int64_t x = std::max<int64_t>(0,
        Nearest(wp * p2 * p2 * static_cast<float>(c) * static_cast<float>(coverage) * static_cast<float>(wet) * 0x1p-24f
            * static_cast<float>(t + 280)));
    const int64_t removed = std::min(std::max<int64_t>(t - 5, 0), x);

    // 9. The thickness: what is left, plus c / 256 of the deposit above the wet paint.
    const int64_t e = std::max<int64_t>(0, d - (((t - removed) * wet) >> 8));
    cell->thickness = static_cast<uint16_t>(Word16((t - removed) + ((c * e) >> 8)));

    // 10. Thin deposits cover less where the paper stands high; a blade with no paint left wipes
    //     toward its own colour; a thick deposit is wet.
    if (a < 33)
        c = ThinDeposit(cell, c, a, ah, gmin, gmax, g2, p2 * static_cast<float>(coverage) * wp / 20.0f);
    else
        cell->SetFlag(1);

    // 11. The colour.
    if (c != 0)
        PaintCellDeposit(cell, WithAlpha(head.colour, c), static_cast<uint8_t>(head.sheen & PaintCell::kSheenMask),
            static_cast<uint8_t>(head.metal & 0xFF), &GetGammaTables());
}
