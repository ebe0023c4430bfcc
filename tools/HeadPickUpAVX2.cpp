#include <tools/HeadPickUp.h>

#if defined(PX_HEAD_PICK_UP_AVX2)

#include <tools/LanesAVX2.h>

// Compiled for AVX2 alone: the oil brush's one-record give-off on eight 32-bit lanes; see the header.
#define PX_AVX2 PX_TOOLS_AVX2

namespace headpickup {

using lanes::Clamp;
using lanes::Float;
using lanes::Nearest;
using lanes::Quotient;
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
        r.cw = Quotient(r.w, SplatInt(3));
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
        // OUT - kt); off it L20 - OUT where that is above 0. Each below 2^24, so the float quotient by 20
        // is at most one off and the remainder mends it.
        const __m256i kept = Max0(_mm256_sub_epi32(_mm256_sub_epi32(l20, given), kt));
        const __m256i taken = _mm256_add_epi32(l20, Max0(_mm256_sub_epi32(_mm256_sub_epi32(cw, given), kt)));
        __m256i newL20 = PickInts(wetter, taken, kept);
        newL20 = PickInts(onCanvas, newL20, Max0(_mm256_sub_epi32(l20, given)));
        const __m256i newLoad = dab.keepsLoad ? load : Quotient(newL20, SplatInt(20));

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
        const __m256i thickness = _mm256_or_si256(
            _mm256_slli_epi32(Clamp(Quotient(rest, SplatInt(20)), 0, 65535), 16), Clamp(given, 0, 65535));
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

} // namespace headpickup

#endif
