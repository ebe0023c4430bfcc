#include <imaging/BlendRowsAVX2.h>

#if defined(PX_BLEND_AVX2)

#include <immintrin.h>

// Every function here is compiled for AVX2 (and nothing beyond it: no fused multiply-add), the rest of
// the library for the baseline processor. The loops are those of BlendModes.cpp's OverRowSSE2 on
// eight 32-bit lanes; the byte unpacks and packs work within each 128-bit half, so a half holds four
// pixels exactly as the four-lane form does.
#define PX_AVX2 __attribute__((target("avx2")))

namespace blendrows {

namespace {

    PX_AVX2 inline __m256i Load(const uint32_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    PX_AVX2 inline void Store(uint32_t* p, __m256i v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }

    // The eight-bit mask of the 32-bit lanes where mask is all ones.
    PX_AVX2 inline int LaneBits(__m256i mask)
    {
        return _mm256_movemask_ps(_mm256_castsi256_ps(mask));
    }

    PX_AVX2 inline __m256i Select(__m256i mask, __m256i yes, __m256i no)
    {
        return _mm256_or_si256(_mm256_and_si256(mask, yes), _mm256_andnot_si256(mask, no));
    }

    // LerpChannel on sixteen 16-bit lanes of d and s (0..255), weights w (0..256), rest = 256 - w:
    //   (d * rest + s * w + 127 + (s < d)) >> 8, below 2^16 throughout, so exact in unsigned lanes.
    PX_AVX2 inline __m256i LerpLanes16(__m256i d, __m256i s, __m256i w, __m256i rest)
    {
        const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(d, rest), _mm256_mullo_epi16(s, w));
        const __m256i falling = _mm256_cmpgt_epi16(d, s); // -1 where s < d
        return _mm256_srli_epi16(_mm256_sub_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(127)), falling), 8);
    }

    // Eight pixels of CPixel::MixColour (b, ta, t) for an opaque b: each colour channel moved toward t's by
    // w = ta + (ta >> 7) (AlphaToWeight); b keeps its alpha.
    PX_AVX2 inline __m256i MixColourEight(__m256i b, __m256i t, __m256i ta)
    {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i w32 = _mm256_add_epi32(ta, _mm256_srli_epi32(ta, 7));
        const __m256i w16 = _mm256_or_si256(w32, _mm256_slli_epi32(w32, 16));
        const __m256i wLow = _mm256_unpacklo_epi32(w16, w16);
        const __m256i wHigh = _mm256_unpackhi_epi32(w16, w16);
        const __m256i whole = _mm256_set1_epi16(256);
        const __m256i low = LerpLanes16(
            _mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(t, zero), wLow, _mm256_sub_epi16(whole, wLow));
        const __m256i high = LerpLanes16(
            _mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(t, zero), wHigh, _mm256_sub_epi16(whole, wHigh));
        const __m256i alphaMask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
        return _mm256_or_si256(
            _mm256_andnot_si256(alphaMask, _mm256_packus_epi16(low, high)), _mm256_and_si256(b, alphaMask));
    }

    // x * y on 32-bit lanes whose values fit in 16 bits, the product kept whole.
    PX_AVX2 inline __m256i Multiply16(__m256i x, __m256i y)
    {
        return _mm256_or_si256(_mm256_mullo_epi16(x, y), _mm256_slli_epi32(_mm256_mulhi_epu16(x, y), 16));
    }

    // ((k * sum) mod 2^32) >> 24 on eight 32-bit lanes, from the 64-bit products of even and odd lanes.
    PX_AVX2 inline __m256i ProductTopByte(__m256i k, __m256i sum)
    {
        const __m256i even = _mm256_mul_epu32(k, sum);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(k, 32), _mm256_srli_epi64(sum, 32));
        return _mm256_and_si256(
            _mm256_or_si256(_mm256_srli_epi64(even, 24), _mm256_slli_epi64(_mm256_srli_epi64(odd, 24), 32)),
            _mm256_set1_epi32(255));
    }

    // k = 16843009 / alphaOut for eight lanes: the double quotient truncated, which is the integer
    // quotient (alphaOut below 2^16 puts a fractional quotient at least 2^-16 from a whole number, far
    // beyond the division's rounding error). Four lanes per double division.
    PX_AVX2 inline __m256i Reciprocals(__m256i alphaOut)
    {
        const __m256d numerator = _mm256_set1_pd(16843009.0);
        const __m128i low
            = _mm256_cvttpd_epi32(_mm256_div_pd(numerator, _mm256_cvtepi32_pd(_mm256_castsi256_si128(alphaOut))));
        const __m128i high
            = _mm256_cvttpd_epi32(_mm256_div_pd(numerator, _mm256_cvtepi32_pd(_mm256_extracti128_si256(alphaOut, 1))));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }

    // Eight pixels of CPixel::BlendOver (b, ta, t) with both alphas strictly between 0 and 255, in the
    // pixel procedure's 16-bit steps: cover = ta * 257, dstAlpha = ba * 257,
    //   alphaOut = 65535 - (((65535 - dstAlpha) * (65535 - cover)) >> 16)
    //   dstWeight = (dstAlpha * (65535 - cover)) >> 16, k = 16843009 / alphaOut
    //   channel = (k * (cover * S + dstWeight * D)) >> 24 (unsigned 32-bit), alpha = alphaOut >> 8,
    // and equal colours keep b's colour with that alpha. Lanes outside that case are not selected.
    PX_AVX2 inline __m256i GeneralOverEight(__m256i b, __m256i t, __m256i ta, __m256i ba)
    {
        const __m256i ones16 = _mm256_set1_epi32(65535);
        const __m256i cover = _mm256_add_epi32(_mm256_slli_epi32(ta, 8), ta);
        const __m256i dstAlpha = _mm256_add_epi32(_mm256_slli_epi32(ba, 8), ba);
        const __m256i invCover = _mm256_sub_epi32(ones16, cover);
        const __m256i alphaOut
            = _mm256_sub_epi32(ones16, _mm256_mulhi_epu16(_mm256_sub_epi32(ones16, dstAlpha), invCover));
        const __m256i dstWeight = _mm256_mulhi_epu16(dstAlpha, invCover);
        const __m256i k = Reciprocals(alphaOut);
        const __m256i byte = _mm256_set1_epi32(255);
        const __m256i alphaByte = _mm256_slli_epi32(_mm256_srli_epi32(alphaOut, 8), 24);
        __m256i result = alphaByte;
        for (int shift = 0; shift <= 16; shift += 8) {
            const __m128i count = _mm_cvtsi32_si128(shift);
            const __m256i s = _mm256_and_si256(_mm256_srl_epi32(t, count), byte);
            const __m256i d = _mm256_and_si256(_mm256_srl_epi32(b, count), byte);
            const __m256i sum = _mm256_add_epi32(Multiply16(cover, s), Multiply16(dstWeight, d));
            result = _mm256_or_si256(result, _mm256_sll_epi32(ProductTopByte(k, sum), count));
        }
        const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
        const __m256i sameColour
            = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_xor_si256(t, b), colour), _mm256_setzero_si256());
        return Select(sameColour, _mm256_or_si256(_mm256_and_si256(b, colour), alphaByte), result);
    }

    enum class TopCoverage { OwnAlpha, Atop };

    // One group of eight of CPixel::BlendOver (b, ta, t) by its five cases, as OverRowSSE2 does for four:
    // ta 0 keeps b; ta 255 gives t; a transparent b gives t; an opaque b takes MixColourEight; both
    // alphas strictly between 0 and 255 take GeneralOverEight, worked out only for groups holding such
    // a pixel. Atop first makes its source: coverage ((t >> 8) * (ba + 1)) >> 24 as t's alpha, which over
    // opaque bottoms is ta itself. Merged in place (inPlace: out is bottom) an untouched group is not
    // written.
    template<TopCoverage Coverage>
    PX_AVX2 inline void BlendEight(uint32_t* out, __m256i t, const uint32_t* bottom, bool inPlace)
    {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i full = _mm256_set1_epi32(255);
        __m256i ta = _mm256_srli_epi32(t, 24);
        if (LaneBits(_mm256_cmpeq_epi32(ta, zero)) == 255) {
            if (!inPlace)
                Store(out, Load(bottom));
            return;
        }
        if constexpr (Coverage == TopCoverage::OwnAlpha) {
            if (LaneBits(_mm256_cmpeq_epi32(ta, full)) == 255) {
                Store(out, t);
                return;
            }
        }
        const __m256i b = Load(bottom);
        const __m256i ba = _mm256_srli_epi32(b, 24);
        if constexpr (Coverage == TopCoverage::Atop) {
            if (LaneBits(_mm256_cmpeq_epi32(ba, full)) != 255) {
                ta = ProductTopByte(_mm256_srli_epi32(t, 8), _mm256_add_epi32(ba, _mm256_set1_epi32(1)));
                t = _mm256_or_si256(_mm256_and_si256(t, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(ta, 24));
            }
        }
        const __m256i keepsBottom = _mm256_cmpeq_epi32(ta, zero);
        const __m256i givesTop = _mm256_or_si256(_mm256_cmpeq_epi32(ta, full), _mm256_cmpeq_epi32(ba, zero));
        const __m256i copied = _mm256_or_si256(keepsBottom, givesTop);
        const int keeps = LaneBits(keepsBottom);
        if (keeps == 255 && inPlace)
            return;
        if (LaneBits(copied) == 255) {
            Store(out, Select(keepsBottom, b, t));
            return;
        }
        const __m256i opaqueBottom = _mm256_cmpeq_epi32(ba, full);
        __m256i result = MixColourEight(b, t, ta);
        if (LaneBits(_mm256_or_si256(copied, opaqueBottom)) != 255)
            result = Select(opaqueBottom, result, GeneralOverEight(b, t, ta, ba));
        result = Select(givesTop, t, result);
        Store(out, Select(keepsBottom, b, result));
    }

    // Sixteen pixels at a time settle sixteen transparent tops merged in place (and, for Normal, sixteen
    // opaque tops) with one test; other pairs of groups go through BlendEight.
    template<TopCoverage Coverage>
    PX_AVX2 int32_t OverRowAVX2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
    {
        const bool inPlace = out == bottom;
        const __m256i zero = _mm256_setzero_si256();
        const __m256i full = _mm256_set1_epi32(255);
        int32_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m256i t0 = Load(top + i);
            const __m256i t1 = Load(top + i + 8);
            if (inPlace && LaneBits(_mm256_cmpeq_epi32(_mm256_srli_epi32(_mm256_or_si256(t0, t1), 24), zero)) == 255)
                continue;
            if constexpr (Coverage == TopCoverage::OwnAlpha) {
                if (LaneBits(_mm256_cmpeq_epi32(_mm256_srli_epi32(_mm256_and_si256(t0, t1), 24), full)) == 255) {
                    Store(out + i, t0);
                    Store(out + i + 8, t1);
                    continue;
                }
            }
            BlendEight<Coverage>(out + i, t0, bottom + i, inPlace);
            BlendEight<Coverage>(out + i + 8, t1, bottom + i + 8, inPlace);
        }
        for (; i + 8 <= count; i += 8)
            BlendEight<Coverage>(out + i, Load(top + i), bottom + i, inPlace);
        return i;
    }

} // namespace

PX_AVX2 int32_t NormalAVX2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    return OverRowAVX2<TopCoverage::OwnAlpha>(out, top, bottom, count);
}

PX_AVX2 int32_t AtopAVX2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count)
{
    return OverRowAVX2<TopCoverage::Atop>(out, top, bottom, count);
}

} // namespace blendrows

#endif
