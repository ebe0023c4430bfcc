#include <canvas/RealColourMix.h>

#include <foundation/CPixel.h>
#include <foundation/Rounding.h>
#include <imaging/ColourModels.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Which mix colour each sextant's triangle entries 0..2 take: the mixes of sextant i with i + 2, i + 3
// and i + 4 (mod 6).
constexpr int32_t kTriangleMixIndex[RealMixTable::kSextants][3] = {
    { 0, 6, 2 }, // red: + green, + cyan, + blue
    { 5, 8, 4 }, // yellow: + cyan, + blue, + magenta
    { 1, 7, 0 }, // green: + blue, + magenta, + red
    { 3, 6, 5 }, // cyan: + magenta, + red, + yellow
    { 2, 8, 1 }, // blue: + red, + yellow, + green
    { 4, 7, 3 }, // magenta: + yellow, + green, + cyan
};

// The pure hue of each sextant, channels 0 or 1.
constexpr float kPureHue[RealMixTable::kSextants][3] = {
    { 1, 0, 0 },
    { 1, 1, 0 },
    { 0, 1, 0 },
    { 0, 1, 1 },
    { 0, 0, 1 },
    { 1, 0, 1 },
};

struct Hls {
    float h, l, s;
};

Hls PackedToHls(uint32_t p)
{
    Hls v;
    RGBToHLS(static_cast<float>(CPixel::R(p)) / 255.0f, static_cast<float>(CPixel::G(p)) / 255.0f,
        static_cast<float>(CPixel::B(p)) / 255.0f, &v.h, &v.l, &v.s);
    return v;
}

// The colour of (h, l, s) with alpha byte a.
uint32_t HlsToPacked(float h, float l, float s, uint32_t a)
{
    uint32_t p = a << 24;
    SetPackedColourFromHLS(&p, h, l, s);
    return p;
}

// round(6 h) as a sextant, 6 becoming 0.
int32_t Sextant(float h)
{
    int32_t k = RoundHalfAway(6.0f * h);
    return k >= 6 ? k - 6 : k;
}

// The sextant beside k toward the exact position h6 = 6 h (k itself when equal). A hue just below a
// full turn (h6 > 5 with k = 0) leans toward 5, and its position counts as h6 - 6.
int32_t NeighbourSextant(int32_t k, float* h6)
{
    if (*h6 > 5.0f && k == 0) {
        *h6 -= 6.0f;
        return 5;
    }
    if (*h6 > static_cast<float>(k))
        return k + 1 == 6 ? 0 : k + 1;
    if (*h6 < static_cast<float>(k))
        return k == 0 ? 5 : k - 1;
    return k;
}

// Every colour channel of from moved toward to by (|to - from| g) >> 8; from's alpha kept.
uint32_t StepToward(uint32_t from, uint32_t to, uint32_t g)
{
    auto channel = [g](uint32_t f, uint32_t t) { return t >= f ? f + (((t - f) * g) >> 8) : f - (((f - t) * g) >> 8); };
    return CPixel::Pack(CPixel::A(from), channel(CPixel::R(from), CPixel::R(to)),
        channel(CPixel::G(from), CPixel::G(to)), channel(CPixel::B(from), CPixel::B(to)));
}

// The combined alpha of two coverages in 16 bits: 65535 - ((65535 - a16)(65535 - b16) >> 16).
uint32_t CombinedAlpha16(uint32_t a16, uint32_t b16)
{
    return 65535u ^ (((65535u - a16) * (65535u - b16)) >> 16);
}

// Hues in neighbouring or equal sextants: the hue moves from b's toward a's along the shorter way, the
// saturation keeps the mixed chroma, and the lightness darkens when the two pure hues mix below half
// lightness.
uint32_t MixNearHues(
    const Hls& a, const Hls& b, uint32_t aA, uint32_t bA, float u, float lightness, double chroma, uint32_t alphaOut)
{
    uint32_t pa = HlsToPacked(a.h, 0.5f, 1.0f, aA);
    uint32_t pb = HlsToPacked(b.h, 0.5f, 1.0f, bA);
    uint32_t pm = pa;
    CPixel::BlendOver(pm, bA, pb);
    Hls m = PackedToHls(pm);
    float l = lightness;
    if (m.l < 0.5f)
        l = l * 2.0f * m.l;
    float h;
    if (a.h < b.h && b.h - a.h > 0.5f)
        h = b.h + u * (a.h + 1.0f - b.h);
    else if (a.h > b.h && a.h - b.h > 0.5f)
        h = (b.h + 1.0f) + u * (a.h - b.h - 1.0f);
    else
        h = b.h + u * (a.h - b.h);
    if (h >= 1.0f)
        h -= 1.0f;
    // S = min(1, C sm / (1 - 2 |0.5 - L|)); at L = 0 or 1 the colour is black or white whatever S is.
    double room = 1.0 - 2.0 * std::fabs(0.5 - static_cast<double>(l));
    double s = room > 0.0 ? std::min(1.0, chroma * static_cast<double>(m.s) / room) : 1.0;
    return HlsToPacked(h, l, static_cast<float>(s), alphaOut);
}

// Hues two to four sextants apart: the mix starts from the table's mix colour of the two sextants, leans
// toward the neighbouring sextants' mix by the hues' offsets, and is then approached from b (u <= 0.5)
// or left toward a (u > 0.5), never lighter than the lightness the shares ask for.
uint32_t MixFarHues(const RealMixTable* table, uint32_t a, uint32_t b, const Hls& ha, const Hls& hb, float u,
    float smix, float lightness, double chroma, uint32_t alphaOut)
{
    const int32_t ka = Sextant(ha.h);
    const int32_t kb = Sextant(hb.h);
    const int32_t k = ((ka - kb) % 6 + 6) % 6;
    const float* p = table->aTriangles[kb][k - 2];

    float a6 = 6.0f * ha.h;
    float b6 = 6.0f * hb.h;
    const int32_t na = NeighbourSextant(ka, &a6);
    const int32_t nb = NeighbourSextant(kb, &b6);
    const float* q;
    int32_t entry = (na < nb ? na + 6 : na) - nb - 2;
    if (std::abs(na - nb) <= 1 || entry < 0) {
        // Neighbouring sextants (also across the turn, 0 beside 5): the pure hue of a's neighbour.
        q = kPureHue[na];
    } else {
        q = table->aTriangles[nb][entry];
    }

    // f = ob + u (oa - ob); RGB' = P + (Q - P) f.
    const float ob = std::fabs(b6 - static_cast<float>(kb));
    const float oa = std::fabs(a6 - static_cast<float>(ka));
    const float f = ob + u * (oa - ob);
    float rgb[3];
    for (int32_t c = 0; c < 3; ++c)
        rgb[c] = p[c] + (q[c] - p[c]) * f;
    Hls mixed;
    RGBToHLS(rgb[0], rgb[1], rgb[2], &mixed.h, &mixed.l, &mixed.s);

    // L'' = L + C (2 L L' - L); X = (H', L'', Smix S'), opaque.
    const double l2d = static_cast<double>(lightness)
        + chroma
            * (2.0 * static_cast<double>(lightness) * static_cast<double>(mixed.l) - static_cast<double>(lightness));
    const float l2 = static_cast<float>(l2d);
    const uint32_t x = HlsToPacked(mixed.h, l2, smix * mixed.s, 255u);

    uint32_t result;
    float target;
    if (u <= 0.5f) {
        const uint32_t g = static_cast<uint32_t>(RoundHalfAway(u * 512.0f));
        result = StepToward(b, x, g);
        target = hb.l + 2.0f * u * (l2 - hb.l);
    } else {
        const uint32_t g = static_cast<uint32_t>(RoundHalfAway((u - 0.5f) * 512.0f));
        result = StepToward(x, a, g);
        target = l2 + (2.0f * u - 1.0f) * (ha.l - l2);
    }
    const uint32_t hi = std::max({ CPixel::R(result), CPixel::G(result), CPixel::B(result) });
    const uint32_t lo = std::min({ CPixel::R(result), CPixel::G(result), CPixel::B(result) });
    const float lx = static_cast<float>(hi + lo) / 512.0f;
    if (lx > target) {
        Hls r = PackedToHls(result);
        result = HlsToPacked(r.h, target, r.s, CPixel::A(result));
    }
    return (result & CPixel::kColourMask) | ((alphaOut >> 8) << 24);
}

} // namespace

RealMixTable& GetRealMixTable()
{
    static RealMixTable table = [] {
        RealMixTable t;
        BuildRealMixTable(&t);
        return t;
    }();
    return table;
}

int32_t IsRealMixEnabled(const RealMixTable* table)
{
    return std::atomic_ref<const int32_t>(table->nEnabled).load(std::memory_order_relaxed);
}

void SetRealMixEnabled(RealMixTable* table, int32_t enabled)
{
    std::atomic_ref<int32_t>(table->nEnabled).store(enabled, std::memory_order_relaxed);
}

void BuildRealMixTable(RealMixTable* table)
{
    *table = RealMixTable {};
    std::memcpy(table->aMixColours, kRealMixDefaults, sizeof(kRealMixDefaults));
    BuildRealMixTriangles(table);
}

void BuildRealMixTriangles(RealMixTable* table)
{
    for (int32_t i = 0; i < RealMixTable::kSextants; ++i) {
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t c = table->aMixColours[kTriangleMixIndex[i][k]];
            table->aTriangles[i][k][0] = static_cast<float>(CPixel::R(c)) / 255.0f;
            table->aTriangles[i][k][1] = static_cast<float>(CPixel::G(c)) / 255.0f;
            table->aTriangles[i][k][2] = static_cast<float>(CPixel::B(c)) / 255.0f;
        }
        for (int32_t c = 0; c < 3; ++c)
            table->aTriangles[i][3][c] = kPureHue[i][c];
    }
}

void RealMix(uint32_t* out, const RealMixTable* table, uint32_t a, uint32_t b)
{
    const uint32_t aA = CPixel::A(a);
    const uint32_t bA = CPixel::A(b);
    const uint32_t aA16 = aA * 257u;
    const uint32_t bA16 = bA * 257u;
    if (CPixel::SameColour(a, b)) {
        if (bA == 255)
            *out = b;
        else if (bA == 0)
            *out = a;
        else if (aA == 0)
            *out = b;
        else
            *out = (a & CPixel::kColourMask) | ((255u - (((65535u - aA16) * (65535u - bA16)) >> 24)) << 24);
        return;
    }
    if (bA16 == 65535u) {
        *out = b;
        return;
    }
    if (bA16 == 0) {
        *out = a;
        return;
    }
    if (aA16 == 0) {
        *out = b;
        return;
    }
    const Hls ha = PackedToHls(a);
    const Hls hb = PackedToHls(b);
    if (ha.s == 0.0f || hb.s == 0.0f || ha.l == 0.0f || ha.l == 1.0f || hb.l == 0.0f || hb.l == 1.0f) {
        // Greys, black and white have no hue to mix: plain coverage.
        uint32_t p = a;
        CPixel::BlendOver(p, bA, b);
        *out = p;
        return;
    }
    // w = bA16 / ao16 is b's share of the combined coverage, u = 1 - w a's.
    const uint32_t alphaOut = CombinedAlpha16(aA16, bA16);
    const float w = static_cast<float>(bA16) / static_cast<float>(alphaOut);
    const float u = 1.0f - w;
    const float lightness = hb.l + u * (ha.l - hb.l);
    const double ca = static_cast<double>(ha.s) * (1.0 - 2.0 * std::fabs(0.5 - static_cast<double>(ha.l)));
    const double cb = static_cast<double>(hb.s) * (1.0 - 2.0 * std::fabs(0.5 - static_cast<double>(hb.l)));
    const double chroma = cb + static_cast<double>(u) * (ca - cb);
    const float smix = hb.s + u * (ha.s - hb.s);
    const int32_t d = std::abs(Sextant(ha.h) - Sextant(hb.h));
    if (d < 2 || d == 5)
        *out = MixNearHues(ha, hb, aA, bA, u, lightness, chroma, alphaOut >> 8);
    else
        *out = MixFarHues(table, a, b, ha, hb, u, smix, lightness, chroma, alphaOut);
}

void MixToolColours(uint32_t* out, const RealMixTable* table, uint32_t* a, uint32_t* b, float t)
{
    const uint32_t aA = CPixel::A(*a);
    const uint32_t bA = CPixel::A(*b);
    if (aA == 0) {
        *out = bA == 0
            ? 0u
            : (*b & CPixel::kColourMask) | (static_cast<uint32_t>(RoundHalfAway(static_cast<float>(bA) * t)) << 24);
        return;
    }
    if (bA == 0) {
        *out = (*a & CPixel::kColourMask)
            | (static_cast<uint32_t>(RoundHalfAway(static_cast<float>(aA) * (1.0f - t))) << 24);
        return;
    }
    if (!IsRealMixEnabled(table)) {
        CPixel::Lerp(*out, *a, *b, static_cast<uint32_t>(RoundHalfAway(256.0f * t)));
        return;
    }
    const float fa = static_cast<float>(aA);
    const uint32_t alpha = static_cast<uint32_t>(RoundHalfAway(fa + (static_cast<float>(bA) - fa) * t)) & 0xFFu;
    *a |= 0xFF000000u;
    *b = (*b & CPixel::kColourMask) | (static_cast<uint32_t>(RoundHalfAway(255.0f * t)) << 24);
    uint32_t mixed;
    RealMix(&mixed, table, *a, *b);
    *a = (mixed & CPixel::kColourMask) | (alpha << 24);
    *out = *a;
}

namespace {

// Thickness, sheen (byte & 0xFE, the flag kept) and metal of d moved toward s's by g (0..256) with the
// rounded 8-bit step.
void MoveCellQuantities(PaintCell* d, const PaintCell* s, uint32_t g)
{
    d->thickness = static_cast<uint16_t>(CellMove8(d->thickness, s->thickness, g));
    d->sheen = static_cast<uint8_t>((CellMove8(d->Sheen(), s->Sheen(), g) & PaintCell::kSheenMask) | d->Flag());
    d->metal = static_cast<uint8_t>(CellMove8(d->metal, s->metal, g));
}

} // namespace

void MixPaintCellsWatercolour(const RealMixTable* table, PaintCell* d, const PaintCell* s, float t)
{
    if (t == 0.0f)
        return;
    if (t == 1.0f) {
        *d = *s;
        return;
    }
    const uint32_t dA = d->Alpha();
    const uint32_t sA = s->Alpha();
    if (dA == 0) {
        d->colour = sA == 0 ? 0u
                            : (s->colour & CPixel::kColourMask)
                | (static_cast<uint32_t>(RoundHalfAway(static_cast<float>(sA) * t)) << 24);
    } else if (sA == 0) {
        d->colour = (d->colour & CPixel::kColourMask)
            | (static_cast<uint32_t>(RoundHalfAway(static_cast<float>(dA) * (1.0f - t))) << 24);
    } else {
        // ad, as: the two coverages; na the new one; ratio = as t / na is the source's share of it.
        const float ad = static_cast<float>(dA) / 255.0f;
        const float as = static_cast<float>(sA) / 255.0f;
        const float na = ad + (as - ad) * t;
        const float ratio = as * t / na;
        uint32_t colour;
        if (IsRealMixEnabled(table)) {
            const uint32_t source
                = (s->colour & CPixel::kColourMask) | (static_cast<uint32_t>(RoundHalfAway(ratio * 255.0f)) << 24);
            RealMix(&colour, table, d->colour | 0xFF000000u, source);
        } else {
            colour = StepToward(d->colour, s->colour, static_cast<uint32_t>(RoundHalfAway(ratio * 256.0f)));
        }
        d->colour = (colour & CPixel::kColourMask) | (static_cast<uint32_t>(RoundHalfAway(na * 255.0f)) << 24);
    }
    MoveCellQuantities(d, s, static_cast<uint32_t>(RoundHalfAway(256.0f * t)));
}

void MixPaintCellsSmudge(const RealMixTable*, PaintCell* d, const PaintCell* s, float t)
{
    if (t == 0.0f)
        return;
    if (t == 1.0f) {
        *d = *s;
        return;
    }
    const uint32_t g = static_cast<uint32_t>(RoundHalfAway(256.0f * t));
    const int32_t old = d->thickness;
    const uint32_t dA = d->Alpha();
    const uint32_t sA = s->Alpha();
    if (dA == 0) {
        if (sA != 0)
            d->colour = (s->colour & CPixel::kColourMask) | (((g * sA) >> 8) << 24);
    } else if (sA == 0) {
        d->colour = (d->colour & CPixel::kColourMask) | (((dA * (256u - g)) >> 8) << 24);
    } else {
        CPixel::Lerp(d->colour, d->colour, s->colour, g);
    }
    MoveCellQuantities(d, s, g);
    // Only an upward crossing of the wet threshold carries the source's flag.
    if (old < 32 && s->thickness >= 33 && d->thickness >= 33)
        d->SetFlag(s->Flag());
}
