#include <tools/HeadPickUp.h>

#if defined(PX_HEAD_PICK_UP_AVX2)

#include <foundation/CPixel.h>
#include <tools/BrushMath.h>
#include <tools/LanesAVX2.h>

#include <algorithm>
#include <climits>
#include <initializer_list>

// Compiled for AVX2 alone: the oil brush's one-record give-off and opacity step on eight 32-bit lanes; see
// the header.
#define PX_AVX2 PX_TOOLS_AVX2

namespace headpickup {

using lanes::Clamp;
using lanes::Float;
using lanes::LoadInts;
using lanes::Nearest;
using lanes::Splat;
using lanes::SplatInt;
using lanes::StoreInts;

namespace {

    // std::fmin on eight lanes: a where a <= b or b is NaN, else b (so a NaN on either side gives the
    // other). The values are results of arithmetic, never signalling NaNs, and zeros of either sign only
    // reach a rounding to the nearest integer, which gives 0 for both.
    PX_AVX2 inline __m256 Min(__m256 a, __m256 b)
    {
        const __m256 takeA = _mm256_or_ps(_mm256_cmp_ps(a, b, _CMP_LE_OQ), _mm256_cmp_ps(b, b, _CMP_UNORD_Q));
        return _mm256_blendv_ps(b, a, takeA);
    }

    // Where mask is set, yes; else no.
    PX_AVX2 inline __m256i PickInts(__m256i mask, __m256i yes, __m256i no)
    {
        return _mm256_blendv_epi8(no, yes, mask);
    }

    PX_AVX2 inline __m256i Max0(__m256i v)
    {
        return _mm256_max_epi32(v, _mm256_setzero_si256());
    }

    // Lanes at or beyond +-2^22.
    PX_AVX2 inline __m256i Beyond(__m256i v)
    {
        return _mm256_or_si256(
            _mm256_cmpgt_epi32(v, SplatInt((1 << 22) - 1)), _mm256_cmpgt_epi32(SplatInt(-(1 << 22) + 1), v));
    }

    // n / d for 0 <= n < 2^24 and d 3 or 20: n (exact as a float) times the single-precision 1 / d,
    // truncated. That factor lies above 1 / d, so the product never falls below floor(n / d), and its excess
    // (n x 1e-8 for 3, n x 7.5e-10 for 20) stays below 1 / d, so the product stays below floor(n / d) + 1
    // before rounding and at most that after: one less where the remainder n - d q is negative. A
    // multiplication and a few integer steps where a division's latency would hold up each group.
    template<int32_t kDivisor> PX_AVX2 inline __m256i SmallQuotient(__m256i n)
    {
        static_assert(kDivisor == 3 || kDivisor == 20);
        const __m256i q
            = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), Splat(1.0f / static_cast<float>(kDivisor))));
        const __m256i times = kDivisor == 3 ? _mm256_add_epi32(q, _mm256_slli_epi32(q, 1))
                                            : _mm256_add_epi32(_mm256_slli_epi32(q, 4), _mm256_slli_epi32(q, 2));
        return _mm256_add_epi32(q, _mm256_srai_epi32(_mm256_sub_epi32(n, times), 31));
    }

    // The eight pairs of 32-bit words from p on: the first words of the pairs and the second.
    PX_AVX2 inline void Pairs(const int* p, __m256i* first, __m256i* second)
    {
        const __m256 low = _mm256_loadu_ps(reinterpret_cast<const float*>(p));
        const __m256 high = _mm256_loadu_ps(reinterpret_cast<const float*>(p + 8));
        // Per half the words of pairs 0, 1, 4, 5 | 2, 3, 6, 7, whose 64-bit quarters are then put in order.
        *first = _mm256_permute4x64_epi64(
            _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0));
        *second = _mm256_permute4x64_epi64(
            _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0));
    }

    // The thickness words of eight records from head on.
    PX_AVX2 inline __m256i ThicknessWords(const CHeadRecord* head)
    {
        const float* words = reinterpret_cast<const float*>(head);
        // Records 0 and 1 in one register, 2 and 3 in the next...: per half [t t t t] of two records,
        // then [t0 t2 t4 t6 | t1 t3 t5 t7], then in order.
        const __m256 a = _mm256_shuffle_ps(_mm256_loadu_ps(words), _mm256_loadu_ps(words + 8), _MM_SHUFFLE(1, 1, 1, 1));
        const __m256 b
            = _mm256_shuffle_ps(_mm256_loadu_ps(words + 16), _mm256_loadu_ps(words + 24), _MM_SHUFFLE(1, 1, 1, 1));
        const __m256 c = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        return _mm256_permutevar8x32_epi32(_mm256_castps_si256(c), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }

    // The colour words of eight records from head on, as ThicknessWords takes the thickness words.
    PX_AVX2 inline __m256i ColourWords(const CHeadRecord* head)
    {
        const float* words = reinterpret_cast<const float*>(head);
        const __m256 a = _mm256_shuffle_ps(_mm256_loadu_ps(words), _mm256_loadu_ps(words + 8), _MM_SHUFFLE(0, 0, 0, 0));
        const __m256 b
            = _mm256_shuffle_ps(_mm256_loadu_ps(words + 16), _mm256_loadu_ps(words + 24), _MM_SHUFFLE(0, 0, 0, 0));
        const __m256 c = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        return _mm256_permutevar8x32_epi32(_mm256_castps_si256(c), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }

    // Eight colour words (in record order) written over the colour words of the records from head on, their
    // other words left as they are: records 2k and 2k + 1 share a register, their colours in lanes 0 and 4.
    PX_AVX2 inline void StoreColourWords(CHeadRecord* head, __m256i colours)
    {
        __m256i* out = reinterpret_cast<__m256i*>(head);
        for (int32_t k = 0; k < 4; ++k) {
            const __m256i placed
                = _mm256_permutevar8x32_epi32(colours, _mm256_setr_epi32(2 * k, 0, 0, 0, 2 * k + 1, 0, 0, 0));
            _mm256_storeu_si256(out + k, _mm256_blend_epi32(_mm256_loadu_si256(out + k), placed, 0x11));
        }
    }

    // What both brushes read of eight records from base on and their cells: the load and L20 = 20 x the
    // load, the cell's colour, W (the thickness x 256 of a wet cell, below 2^24; 0 where wet paint is
    // ignored) and CW = W / 3, the outflow o, and whether the record lies over the canvas.
    struct Records {
        __m256i load, l20, colour, w, cw, onCanvas;
        __m256 o;
    };

    PX_AVX2 inline Records Read(const CHeadRecord* head, const PaintCell* cells, const bool* over,
        const CProfilePair* profile, int32_t base, bool ignoreWet)
    {
        Records r;
        r.load = _mm256_srli_epi32(ThicknessWords(head + base), 16);
        r.l20 = _mm256_mullo_epi32(r.load, SplatInt(20));
        __m256i second;
        Pairs(reinterpret_cast<const int*>(cells) + 2 * base, &r.colour, &second);
        __m256i profileA, profileB;
        Pairs(reinterpret_cast<const int*>(profile) + 2 * base, &profileA, &profileB);
        r.o = _mm256_castsi256_ps(profileB);
        r.onCanvas
            = _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(over + base))),
                _mm256_setzero_si256());
        const __m256i w = _mm256_slli_epi32(_mm256_and_si256(second, SplatInt(0xFFFF)), 8);
        const __m256i wet = _mm256_cmpeq_epi32(_mm256_and_si256(second, SplatInt(1 << 16)), SplatInt(1 << 16));
        r.w = ignoreWet ? _mm256_setzero_si256() : _mm256_and_si256(w, wet);
        r.cw = SmallQuotient<3>(r.w);
        return r;
    }

} // namespace

PX_AVX2 bool OilGiveOffAVX2(const CHeadRecord* head, const PaintCell* cells, const bool* over, const OilDab& dab,
    const OilTerms& terms, Given* out)
{
    static_assert(kHeadCells % 8 == 0 && sizeof(CHeadRecord) == 16 && sizeof(PaintCell) == 8);
    const __m256 p = Splat(dab.p);
    const bool takes = dab.th > 0.5f;
    const __m256 kScale = Splat(2.0f * dab.th - 1.0f);
    __m256i beyond = _mm256_setzero_si256();
    for (int32_t base = 0; base < kHeadCells; base += 8) {
        const Records r = Read(head, cells, over, terms.profile, base, dab.ignoreWet);
        const __m256i load = r.load, l20 = r.l20, w = r.w, cw = r.cw, onCanvas = r.onCanvas;
        const __m256 o = r.o;
        const __m256 outFactor = _mm256_loadu_ps(terms.outFactor + base);
        const __m256 ka = Float(_mm256_srli_epi32(r.colour, 24));
        const __m256i sa = Nearest(_mm256_mul_ps(_mm256_loadu_ps(terms.strengthO + base), ka));
        const __m256i pa = Nearest(_mm256_mul_ps(_mm256_loadu_ps(terms.strengthC + base), ka));
        __m256i kt = _mm256_setzero_si256();
        if (takes) {
            const __m256 n = _mm256_loadu_ps(terms.noise + base);
            kt = Nearest(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(kScale, n), Splat(dab.pr)), Splat(500.0f)));
        }

        // The paint given off: Out(x) = nearest(min(P, outFactor min(P, o x))) of x = L20 - CW where the
        // head holds more than the wet paint under it, else CW + L20; off the canvas x = L20. Every x lies
        // below 2^23, so its float is the 64-bit integer's.
        const __m256i fuller = _mm256_cmpgt_epi32(l20, cw);
        const __m256i wetter = _mm256_andnot_si256(fuller, onCanvas);
        __m256i x = PickInts(fuller, _mm256_sub_epi32(l20, cw), _mm256_add_epi32(cw, l20));
        x = PickInts(onCanvas, x, l20);
        const __m256i given = Nearest(Min(p, _mm256_mul_ps(outFactor, Min(p, _mm256_mul_ps(o, Float(x))))));
        beyond = _mm256_or_si256(beyond, _mm256_or_si256(Beyond(given), Beyond(kt)));

        // The load kept (x 20): over the canvas max(0, L20 - OUT - kt), or, taking paint up, L20 + max(0, CW -
        // OUT - kt); off it L20 - OUT where that is above 0. Each at least 0 and below 2^24 (the load and W
        // below 2^21 and 2^24 / 3, OUT and kt beyond +-2^22 refused).
        const __m256i kept = Max0(_mm256_sub_epi32(_mm256_sub_epi32(l20, given), kt));
        const __m256i taken = _mm256_add_epi32(l20, Max0(_mm256_sub_epi32(_mm256_sub_epi32(cw, given), kt)));
        __m256i newL20 = PickInts(wetter, taken, kept);
        newL20 = PickInts(onCanvas, newL20, Max0(_mm256_sub_epi32(l20, given)));
        const __m256i newLoad = dab.keepsLoad ? load : SmallQuotient<20>(newL20);

        // Ridge-shaped streaks over the canvas: OUT + E (n^4 - 1) OUT.
        __m256i deposit = given;
        if (dab.ridged) {
            const __m256 g0 = Float(given);
            const __m256i ridged = Nearest(_mm256_add_ps(g0, _mm256_mul_ps(_mm256_loadu_ps(terms.ridge + base), g0)));
            deposit = PickInts(onCanvas, ridged, given);
        }
        const __m256i thickness
            = _mm256_or_si256(_mm256_slli_epi32(Clamp(newLoad, 0, 65535), 16), Clamp(deposit, 0, 65535));
        StoreInts(out->thickness + base, thickness);
        StoreInts(out->given + base, deposit);
        StoreInts(out->sa + base, sa);
        StoreInts(out->pa + base, pa);
        StoreInts(out->w + base, w);
        StoreInts(out->cw + base, cw);
        StoreInts(out->l20 + base, l20);
    }
    return _mm256_testz_si256(beyond, beyond) != 0;
}

PX_AVX2 bool RollerGiveOffAVX2(const CHeadRecord* head, const PaintCell* cells, const bool* over, const RollerDab& dab,
    const CProfilePair* profile, Given* out)
{
    const __m256 outMax = Splat(dab.outMax);
    __m256i beyond = _mm256_setzero_si256();
    for (int32_t base = 0; base < kHeadCells; base += 8) {
        const Records r = Read(head, cells, over, profile, base, false);
        // OUT = nearest(min(OUTMAX, flow)): over the canvas o x L20 (x 30 at a tap), off it 30 o x L20
        // (L20 below 2^21, so its float is the 64-bit integer's).
        const __m256 l20 = Float(r.l20);
        __m256 flow = _mm256_mul_ps(r.o, l20);
        if (dab.tap)
            flow = _mm256_mul_ps(flow, Splat(30.0f));
        flow = _mm256_blendv_ps(
            _mm256_mul_ps(_mm256_mul_ps(Splat(30.0f), r.o), l20), flow, _mm256_castsi256_ps(r.onCanvas));
        const __m256i given = Nearest(Min(outMax, flow));
        beyond = _mm256_or_si256(beyond, Beyond(given));
        // The load kept: the rest L20 + CW - OUT (CW 0 off the canvas) / 20 where above 0, below 2^24.
        const __m256i rest = Max0(_mm256_sub_epi32(_mm256_add_epi32(r.l20, r.cw), given));
        const __m256i thickness
            = _mm256_or_si256(_mm256_slli_epi32(Clamp(SmallQuotient<20>(rest), 0, 65535), 16), Clamp(given, 0, 65535));
        const __m256i pa = Nearest(_mm256_mul_ps(r.o, Float(_mm256_srli_epi32(r.colour, 24))));
        StoreInts(out->thickness + base, thickness);
        StoreInts(out->given + base, given);
        StoreInts(out->pa + base, pa);
        StoreInts(out->w + base, r.w);
        StoreInts(out->cw + base, r.cw);
        StoreInts(out->l20 + base, r.l20);
    }
    return _mm256_testz_si256(beyond, beyond) != 0;
}

namespace {

    PX_AVX2 inline __m256i Alphas(__m256i colour)
    {
        return _mm256_srli_epi32(colour, 24);
    }

    // headpaint::WithAlpha: the colour's channels and the alpha, taken as unsigned, held to 255.
    PX_AVX2 inline __m256i WithAlphas(__m256i colour, __m256i alpha)
    {
        return _mm256_or_si256(_mm256_and_si256(colour, SplatInt(0x00FFFFFF)),
            _mm256_slli_epi32(_mm256_min_epu32(alpha, SplatInt(255)), 24));
    }

    // CPixel::Lerp(out, from, to, f) on eight lanes (f 0..255): each channel from + f (to - from) / 256, the
    // quotient truncated toward zero; where the colours' channels are the same, those and the alpha moved
    // by the rounded 8-bit step (CPixel::LerpChannel).
    PX_AVX2 inline __m256i LerpColours(__m256i from, __m256i to, __m256i f)
    {
        const __m256i byte = SplatInt(0xFF);
        __m256i general = _mm256_setzero_si256();
        for (int32_t shift : { 0, 8, 16, 24 }) {
            const __m256i c0 = _mm256_and_si256(_mm256_srli_epi32(from, shift), byte);
            const __m256i c1 = _mm256_and_si256(_mm256_srli_epi32(to, shift), byte);
            const __m256i product = _mm256_mullo_epi32(f, _mm256_sub_epi32(c1, c0));
            // Toward zero: a negative product is raised by 255 before the arithmetic shift.
            const __m256i quotient = _mm256_srai_epi32(
                _mm256_add_epi32(product, _mm256_and_si256(_mm256_srai_epi32(product, 31), byte)), 8);
            general = _mm256_or_si256(general, _mm256_slli_epi32(_mm256_add_epi32(c0, quotient), shift));
        }
        const __m256i a0 = Alphas(from), a1 = Alphas(to);
        const __m256i rounding = SplatInt(127);
        const __m256i up = _mm256_add_epi32(
            a0, _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(a1, a0), f), rounding), 8));
        const __m256i down = _mm256_sub_epi32(
            a0, _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(a0, a1), f), rounding), 8));
        const __m256i rises = _mm256_cmpeq_epi32(_mm256_max_epu32(a1, a0), a1);
        const __m256i same = _mm256_or_si256(
            _mm256_and_si256(from, SplatInt(0x00FFFFFF)), _mm256_slli_epi32(PickInts(rises, up, down), 24));
        const __m256i sameColour = _mm256_cmpeq_epi32(
            _mm256_and_si256(_mm256_xor_si256(from, to), SplatInt(0x00FFFFFF)), _mm256_setzero_si256());
        return PickInts(sameColour, same, general);
    }

} // namespace

PX_AVX2 void OilOpacityAVX2(CHeadRecord* head, const PaintCell* cells, const bool* over, const uint32_t* ha,
    const Given& given, const OilOpacityDab& dab)
{
    const float th = dab.th;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_cmpeq_epi32(zero, zero);
    const bool thinned = th > 0.5f;
    // The loaded colour thinned: alpha (k + 1) / 256 with k = nearest((1 - 0.9 (2 th - 1)) 255).
    const uint32_t k = static_cast<uint32_t>(brushmath::Nearest((1.0f - 0.9f * (2.0f * th - 1.0f)) * 255.0f));
    const uint32_t pulled = (dab.colour & 0x00FFFFFFu) | (std::min((CPixel::A(dab.colour) * (k + 1)) >> 8, 255u) << 24);
    const __m256i pulledColour = SplatInt(static_cast<int32_t>(pulled));
    const __m256i pulledClear
        = SplatInt(static_cast<int32_t>((pulled & 0x00FFFFFFu) | (std::min((CPixel::A(pulled) * 5) / 32, 255u) << 24)));
    for (int32_t i = 0; i < kHeadCells; i += 8) {
        const __m256i colour = ColourWords(head + i);
        __m256i cell, cellSecond;
        Pairs(reinterpret_cast<const int*>(cells) + 2 * i, &cell, &cellSecond);
        const __m256i onCanvas = _mm256_cmpgt_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(over + i))), _mm256_setzero_si256());
        const __m256i alpha = Alphas(colour);
        const __m256i before = LoadInts(reinterpret_cast<const int32_t*>(ha) + i);
        const __m256i sa = LoadInts(given.sa + i), pa = LoadInts(given.pa + i);
        const __m256i gave = LoadInts(given.given + i);
        // Nothing given off, or a head without alpha: the alpha eased toward SA, or grown toward PA.
        const __m256i idle = _mm256_or_si256(_mm256_cmpgt_epi32(SplatInt(1), gave), _mm256_cmpeq_epi32(alpha, zero));
        const __m256i eases = _mm256_cmpgt_epi32(before, sa);
        const __m256i eased = WithAlphas(colour,
            Nearest(_mm256_add_ps(_mm256_mul_ps(Splat(0.07f), _mm256_cvtepi32_ps(sa)),
                _mm256_mul_ps(Splat(0.93f), _mm256_cvtepi32_ps(before)))));
        const __m256i belowPa = _mm256_xor_si256(_mm256_cmpgt_epi32(alpha, pa), ones);
        const __m256i grownFrom
            = PickInts(_mm256_cmpeq_epi32(alpha, zero), _mm256_and_si256(cell, SplatInt(0x00FFFFFF)), colour);
        const __m256i grown = Max0(Nearest(_mm256_mul_ps(Splat(th), _mm256_cvtepi32_ps(_mm256_sub_epi32(pa, alpha)))));
        const __m256i grew = WithAlphas(grownFrom, _mm256_add_epi32(alpha, grown));
        __m256i idleColour = PickInts(eases, eased, PickInts(belowPa, grew, colour));
        // Wet paint under a head with no load: the alpha PA.
        const __m256i wet = _mm256_and_si256(_mm256_cmpgt_epi32(LoadInts(given.w + i), zero),
            _mm256_cmpeq_epi32(_mm256_srli_epi32(ThicknessWords(head + i), 16), zero));
        const __m256i wetColour = WithAlphas(colour, pa);
        // Thinned paint takes on the canvas's colour, then is pulled back toward the loaded colour.
        __m256i thinColour = colour;
        __m256i thins = zero;
        if (thinned) {
            thins = belowPa;
            const __m256i j
                = Nearest(_mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(pa), Splat(2.0f * th - 1.0f)), Splat(5.0f)));
            const __m256i step = _mm256_min_epi32(j, SplatInt(256));
            const __m256i onCanvas = _mm256_xor_si256(_mm256_cmpeq_epi32(Alphas(cell), zero), ones);
            const __m256i taken = LerpColours(colour, cell, _mm256_min_epu32(step, SplatInt(255)));
            const __m256i faded = WithAlphas(
                colour, _mm256_srli_epi32(_mm256_mullo_epi32(alpha, _mm256_sub_epi32(SplatInt(256), step)), 8));
            thinColour = PickInts(onCanvas, taken, faded);
            if (dab.loaded) {
                const __m256i thinAlpha = Alphas(thinColour);
                const __m256i clear = _mm256_cmpeq_epi32(thinAlpha, zero);
                __m256i back;
                if (CPixel::A(pulled) != 0)
                    back = LerpColours(thinColour, pulledColour, SplatInt(40));
                else
                    back = WithAlphas(thinColour, _mm256_srli_epi32(_mm256_mullo_epi32(thinAlpha, SplatInt(216)), 8));
                thinColour = PickInts(clear, pulledClear, back);
            }
        }
        __m256i result = PickInts(wet, wetColour, PickInts(thins, thinColour, colour));
        result = PickInts(idle, idleColour, result);
        result = PickInts(onCanvas, result, colour);
        StoreColourWords(head + i, result);
    }
}

PX_AVX2 void FindPickUpPositionsAVX2(const PickUpLine& line, PickUpPositions* out)
{
    static_assert(kHeadCells % 8 == 0 && kHeadCells < 128);
    const __m256 x0 = Splat(line.x0), y0 = Splat(line.y0), dx = Splat(line.dx), dy = Splat(line.dy);
    const __m256 left = Splat(line.left), top = Splat(line.top), right = Splat(line.right);
    const __m256 bottom = Splat(line.bottom), zero = _mm256_setzero_ps(), steps = Splat(120.0f);
    const __m256i none = SplatInt(-1), byte = SplatInt(0xFF);
    // The cells of the lanes before each group's: the previous group's last position's in every lane,
    // placed before the group's own seven first.
    __m256i lastX = SplatInt(INT32_MIN), lastY = lastX;
    const __m256i shift = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    uint64_t inside[2] = { 0, 0 }, starts[2] = { 0, 0 };
    for (int32_t i = 0; i < kHeadCells; i += 8) {
        const __m256 at = _mm256_cvtepi32_ps(_mm256_add_epi32(SplatInt(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        const __m256 px = _mm256_sub_ps(_mm256_add_ps(x0, _mm256_div_ps(_mm256_mul_ps(dx, at), steps)), left);
        const __m256 py = _mm256_sub_ps(_mm256_add_ps(y0, _mm256_div_ps(_mm256_mul_ps(dy, at), steps)), top);
        const __m256 takes
            = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(px, zero, _CMP_GE_OQ), _mm256_cmp_ps(py, zero, _CMP_GE_OQ)),
                _mm256_and_ps(_mm256_cmp_ps(px, right, _CMP_LT_OQ), _mm256_cmp_ps(py, bottom, _CMP_LT_OQ)));
        const __m256i in = _mm256_castps_si256(takes);
        const __m256i cx = _mm256_blendv_epi8(none, _mm256_cvttps_epi32(px), in);
        const __m256i cy = _mm256_blendv_epi8(none, _mm256_cvttps_epi32(py), in);
        StoreInts(out->cx + i, cx);
        StoreInts(out->cy + i, cy);
        StoreInts(out->fx + i,
            _mm256_and_si256(in, _mm256_and_si256(_mm256_cvttps_epi32(_mm256_mul_ps(px, Splat(256.0f))), byte)));
        StoreInts(out->fy + i,
            _mm256_and_si256(in, _mm256_and_si256(_mm256_cvttps_epi32(_mm256_mul_ps(py, Splat(256.0f))), byte)));
        // Each lane's previous cell: the group's own shifted up one lane, the first lane taking the last
        // group's last.
        const __m256i previousX = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(cx, shift), lastX, 1);
        const __m256i previousY = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(cy, shift), lastY, 1);
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(cx, previousX), _mm256_cmpeq_epi32(cy, previousY));
        const uint64_t begins = static_cast<uint64_t>(~_mm256_movemask_ps(_mm256_castsi256_ps(same)) & 0xFF);
        const uint64_t takesBits = static_cast<uint64_t>(_mm256_movemask_ps(takes));
        inside[i >> 6] |= takesBits << (i & 63);
        starts[i >> 6] |= begins << (i & 63);
        lastX = _mm256_permutevar8x32_epi32(cx, SplatInt(7));
        lastY = _mm256_permutevar8x32_epi32(cy, SplatInt(7));
    }
    starts[kHeadCells >> 6] |= uint64_t { 1 } << (kHeadCells & 63);
    out->inside[0] = inside[0];
    out->inside[1] = inside[1];
    out->starts[0] = starts[0];
    out->starts[1] = starts[1];
}

} // namespace headpickup

#endif
