#pragma once

#include <foundation/GammaTables.h>

#include <cstdint>

// The engine's colour value and the operations on single pixels that images, widgets, the canvas and
// the tools share. A pixel is a plain 32-bit word 0xAARRGGBB with straight (not premultiplied)
// alpha; in memory its bytes are blue, green, red, alpha. Two pixels have the same colour when their
// low 24 bits are equal, whatever their alphas.
// The operations run per pixel in inner loops and must give the same bits on every machine, so they
// are integer arithmetic (Bilinear excepted, which is float with an explicit rounding rule), inline,
// and without branches beyond their early outs. Those early outs are part of the behaviour: they
// decide which word is written (coverage 0 leaves the word, 255 copies the whole source word, equal
// colours keep the destination's colour).
// Threads: stateless; any thread. Nothing to own.
class CPixel {
public:
    static constexpr uint32_t kColourMask = 0x00FFFFFFu;

    static constexpr uint32_t A(uint32_t p) { return p >> 24; }
    static constexpr uint32_t R(uint32_t p) { return (p >> 16) & 0xFFu; }
    static constexpr uint32_t G(uint32_t p) { return (p >> 8) & 0xFFu; }
    static constexpr uint32_t B(uint32_t p) { return p & 0xFFu; }
    static constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
    {
        return (a << 24) | (r << 16) | (g << 8) | b;
    }
    static constexpr bool SameColour(uint32_t p, uint32_t q) { return ((p ^ q) & kColourMask) == 0; }

    // Alpha 0..255 to a weight 0..256: 255 gives 256, 128 gives 129, 1 gives 1.
    static constexpr uint32_t AlphaToWeight(uint32_t a) { return (a * 0x40807Fu) >> 22; }

    // The shared 8-bit step: d moved toward s by w/256, rounding term 127 added before the shift
    // whichever way it moves, so with w <= 256 the result never passes s.
    static constexpr uint32_t LerpChannel(uint32_t d, uint32_t s, uint32_t w)
    {
        // Both directions are computed and one is selected, which compiles to a conditional move
        // instead of a branch that mispredicts on real pictures.
        uint32_t up = d + (((s - d) * w + 127u) >> 8);
        uint32_t down = d - (((d - s) * w + 127u) >> 8);
        return s >= d ? up : down;
    }

    // The four channels of a pixel spread to the four 16-bit lanes of a 64-bit word (blue in the
    // lowest lane, alpha in the highest), and back. Lane arithmetic lets LerpLanes step all four
    // channels at once.
    static constexpr uint64_t kLaneLow = 0x00FF00FF00FF00FFull;
    static constexpr uint64_t Spread(uint32_t p)
    {
        uint64_t x = p;
        x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
        return (x | (x << 8)) & kLaneLow;
    }
    static constexpr uint32_t Gather(uint64_t lanes)
    {
        uint64_t x = lanes & kLaneLow;
        x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
        return static_cast<uint32_t>(x | (x >> 16));
    }

    // LerpChannel on every lane of spread pixels d and s with one weight w (0..256), exactly. Per lane:
    // bit 8 of (s | 256) - d is set when s >= d; |s - d| * w + 127 is at most 65407, so no lane
    // carries into the next; up = d + step and down = (d | 256) - step stay inside their lanes whichever
    // is the one selected.
    static constexpr uint64_t LerpLanes(uint64_t d, uint64_t s, uint32_t w)
    {
        constexpr uint64_t kBit8 = 0x0100010001000100ull;
        const uint64_t rising = (((s | kBit8) - d) & kBit8) >> 8;
        const uint64_t upMask = rising * 0xFFFFu;
        const uint64_t magnitude = ((((s | kBit8) - d) & upMask) | (((d | kBit8) - s) & ~upMask)) & kLaneLow;
        const uint64_t step = ((magnitude * w + 0x007F007F007F007Full) >> 8) & kLaneLow;
        const uint64_t up = d + step;
        const uint64_t down = (d | kBit8) - step;
        return ((up & upMask) | (down & ~upMask)) & kLaneLow;
    }

    // The source colour composited over the destination at coverage a (0..255), straight alpha:
    // alpha out = 1 - (1 - a)(1 - dst alpha). 16-bit arithmetic.
    static void BlendOver(uint32_t& dst, uint32_t a, uint32_t src);

    // The destination's colour moved toward src's by a (0..255); the destination keeps its alpha,
    // except at a = 255, which copies the whole source word.
    static void MixColour(uint32_t& dst, uint32_t a, uint32_t src);

    // MixColour by the source's own alpha.
    static void BlendOverKeepAlpha(uint32_t& dst, uint32_t src) { MixColour(dst, A(src), src); }

    // p0 moved toward p1 by f/256 (f 0..255), every channel alpha included. Different colours move
    // without a rounding term; for equal colours only the alpha moves, with the rounding term.
    static void Lerp(uint32_t& out, uint32_t p0, uint32_t p1, uint32_t f);

    // Integer bilinear mix of top-left, top-right, bottom-left and bottom-right pixels with 8-bit
    // fractions: each channel lerps along x on both rows, then along y, with the shared 8-bit step.
    static uint32_t Bilerp(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy);

    // Alpha-weighted bilinear mix (float arithmetic, rounded half away from zero), so transparent
    // corners do not darken the result. Equal alphas take the integer Bilerp; all transparent gives 0.
    static uint32_t Bilinear(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy)
    {
        uint32_t alphas = A(tl);
        if (alphas == A(tr) && alphas == A(bl) && alphas == A(br))
            return alphas == 0 ? 0 : Bilerp(tl, tr, bl, br, fx, fy);
        return BilinearWeighted(tl, tr, bl, br, fx, fy);
    }

    // Bilinear in two steps, for many fy over the same corners and fx: the two rows mixed at fx once
    // (BilinearAlong), then At(fy) gives Bilinear(tl, tr, bl, br, fx, fy) with the same arithmetic.
    struct BilinearRows {
        // 0: every corner transparent; 1: equal alphas (the rows as lanes); 2: the weighted mix (the
        // rows' alpha and alpha-weighted channels, blue first).
        int32_t kind { 0 };
        uint64_t top { 0 };
        uint64_t bottom { 0 };
        float topValues[4] { 0, 0, 0, 0 };
        float bottomValues[4] { 0, 0, 0, 0 };
        uint32_t At(uint32_t fy) const
        {
            if (kind == 1)
                return Gather(LerpLanes(top, bottom, fy));
            return kind == 0 ? 0 : WeightedAt(fy);
        }
        uint32_t WeightedAt(uint32_t fy) const;
    };
    static BilinearRows BilinearAlong(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx);

    // dst laid over by src in 12-bit linear light (the gamma tables), straight alpha: alpha out =
    // 1 - (1 - dst alpha)(1 - src alpha). A transparent source changes nothing, an opaque one or a
    // transparent destination gives the source, an opaque destination takes MixColourGamma.
    static void BlendOverGamma(uint32_t& dst, uint32_t src, const GammaTables* tables);

    // An opaque destination's colour moved toward src's by src's alpha in 12-bit linear light; the
    // result is opaque. Equal colours change nothing (the alpha included).
    static void MixColourGamma(uint32_t& dst, uint32_t src, const GammaTables* tables);

private:
    // The gamma forms' edges, sa being src's alpha x 257: a clear source leaves dst as it is and an
    // opaque one replaces it. True when the source alone decided dst.
    static bool SourceDecides(uint32_t& dst, uint32_t src, uint32_t sa);
    static uint32_t BilinearWeighted(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy);
};

inline void CPixel::MixColour(uint32_t& dst, uint32_t a, uint32_t src)
{
    if (a == 0)
        return;
    if (a >= 255) {
        dst = src;
        return;
    }
    uint32_t d = dst;
    if (SameColour(d, src))
        return;
    // 8-bit channels, weight w in 0..256 (w/256 of the way to the source).
    uint32_t w = AlphaToWeight(a);
    dst = Pack(A(d), LerpChannel(R(d), R(src), w), LerpChannel(G(d), G(src), w), LerpChannel(B(d), B(src), w));
}

inline void CPixel::BlendOver(uint32_t& dst, uint32_t a, uint32_t src)
{
    // Coverage and alphas scaled to 16 bits (x 257, so 255 becomes 65535).
    uint32_t cover = a * 257u;
    if (cover == 0)
        return;
    if (cover >= 65535u) {
        dst = src;
        return;
    }
    uint32_t d = dst;
    uint32_t dstAlpha = A(d) * 257u;
    if (dstAlpha == 65535u) {
        MixColour(dst, a, src);
        return;
    }
    if (dstAlpha == 0) {
        dst = (src & kColourMask) | (a << 24);
        return;
    }
    // alphaOut = 1 - (1 - dstAlpha)(1 - cover), all 16-bit.
    uint32_t alphaOut = 65535u - (((65535u - dstAlpha) * (65535u - cover)) >> 16);
    if (SameColour(d, src)) {
        dst = (d & kColourMask) | ((alphaOut >> 8) << 24);
        return;
    }
    // Each channel = (cover * src + dstWeight * dst) / alphaOut, the division done as a multiply by
    // k = 0x01010101 / alphaOut and a shift by 24. cover + dstWeight stays within alphaOut, so
    // k * (cover * 255 + dstWeight * 255) fits in 32 bits.
    uint32_t dstWeight = (dstAlpha * (65535u - cover)) >> 16;
    uint32_t k = 16843009u / alphaOut;
    uint32_t r = (k * (cover * R(src) + dstWeight * R(d))) >> 24;
    uint32_t g = (k * (cover * G(src) + dstWeight * G(d))) >> 24;
    uint32_t b = (k * (cover * B(src) + dstWeight * B(d))) >> 24;
    dst = Pack(alphaOut >> 8, r, g, b);
}

inline void CPixel::Lerp(uint32_t& out, uint32_t p0, uint32_t p1, uint32_t f)
{
    if (SameColour(p0, p1)) {
        out = (p0 & kColourMask) | (LerpChannel(A(p0), A(p1), f) << 24);
        return;
    }
    // c0 + f * (c1 - c0) / 256, the division truncating toward zero so each channel moves toward c1
    // from either side by the same amount.
    auto channel = [f](uint32_t c0, uint32_t c1) {
        int32_t delta = static_cast<int32_t>(c1) - static_cast<int32_t>(c0);
        return static_cast<uint32_t>(static_cast<int32_t>(c0) + static_cast<int32_t>(f) * delta / 256);
    };
    out = Pack(channel(A(p0), A(p1)), channel(R(p0), R(p1)), channel(G(p0), G(p1)), channel(B(p0), B(p1)));
}

inline uint32_t CPixel::Bilerp(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy)
{
    // Per channel: top = lerp(tl, tr, fx), bottom = lerp(bl, br, fx), lerp(top, bottom, fy);
    // 8-bit fractions, all four channels at once in 16-bit lanes.
    const uint64_t top = LerpLanes(Spread(tl), Spread(tr), fx);
    const uint64_t bottom = LerpLanes(Spread(bl), Spread(br), fx);
    return Gather(LerpLanes(top, bottom, fy));
}

inline bool CPixel::SourceDecides(uint32_t& dst, uint32_t src, uint32_t sa)
{
    if (sa == 0)
        return true;
    if (sa == 65535u) {
        dst = src;
        return true;
    }
    return false;
}

inline void CPixel::MixColourGamma(uint32_t& dst, uint32_t src, const GammaTables* tables)
{
    const uint32_t sa = A(src) * 257u;
    if (SourceDecides(dst, src, sa))
        return;
    uint32_t d = dst;
    if (SameColour(d, src))
        return;
    // Per channel, 12-bit linear values ld = L(d), ls = L(s): ld moved toward ls by sa / 65536 with the
    // magnitude rounded to nearest, then back through the 12-to-8 table.
    auto channel = [tables, sa](uint32_t dc, uint32_t sc) -> uint32_t {
        uint32_t ld = tables->to12[dc];
        uint32_t ls = tables->to12[sc];
        uint32_t l = ld <= ls ? ld + (((ls - ld) * sa + 32767u) >> 16) : ld - (((ld - ls) * sa + 32767u) >> 16);
        return tables->to8[l];
    };
    dst = Pack(255u, channel(R(d), R(src)), channel(G(d), G(src)), channel(B(d), B(src)));
}

inline void CPixel::BlendOverGamma(uint32_t& dst, uint32_t src, const GammaTables* tables)
{
    // 16-bit alphas: sa, da = alpha x 257.
    const uint32_t sa = A(src) * 257u;
    if (SourceDecides(dst, src, sa))
        return;
    uint32_t d = dst;
    uint32_t da = A(d) * 257u;
    if (da == 65535u) {
        MixColourGamma(dst, src, tables);
        return;
    }
    if (da == 0) {
        dst = src;
        return;
    }
    // alphaOut = 65535 - ((65535 - da)(65535 - sa) >> 16), both factors below 2^16.
    uint32_t alphaOut = 65535u - (((65535u - da) * (65535u - sa)) >> 16);
    if (SameColour(d, src)) {
        dst = (d & kColourMask) | ((alphaOut >> 8) << 24);
        return;
    }
    // channel = E((L(s) x sa + L(d) x w) / alphaOut), w = da (65536 - sa) >> 16; sa + w never passes
    // alphaOut, so the quotient stays within the 12-bit table.
    uint32_t w = (da * (65536u - sa)) >> 16;
    auto channel = [tables, sa, w, alphaOut](uint32_t dc, uint32_t sc) -> uint32_t {
        return tables->to8[(tables->to12[sc] * sa + tables->to12[dc] * w) / alphaOut];
    };
    dst = Pack(alphaOut >> 8, channel(R(d), R(src)), channel(G(d), G(src)), channel(B(d), B(src)));
}
