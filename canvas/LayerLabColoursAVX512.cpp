#include <canvas/LayerOverRowsAVX512.h>

#if defined(PX_LAYER_OVER_AVX512)

#include <canvas/LayerBlendModeNumbers.h>

#include <imaging/ColourCurves.h>

#include <bit>
#include <cstring>
#include <immintrin.h>
#include <limits>

#include <foundation/WideLaneWarnings.h>

#define PX_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq")))

namespace layerrows {

namespace {

    // The channel's encoded byte: round half away from zero of the clamped sRGB encoding x 255.
    uint32_t EncodedByte(float c)
    {
        const float scaled = EncodeSRGB(c) * 255.0f;
        return static_cast<uint32_t>(static_cast<int32_t>(scaled + 0.5f)) & 0xFFu;
    }

    // What the lanes read: the linear value of every channel byte (x the float nearest 1/255, decoded),
    // and the encoding's thresholds: threshold[k] (k 1..255) is the least float whose encoded byte is k or
    // more. The byte rises with the value (the encoding and the rounding never fall), so a value's byte is
    // the number of thresholds at or below it.
    // The halving search reads the thresholds level by level: the step s's candidates are the thresholds
    // s + 2 s j (j = 0 .. 128 / s - 1), laid out per level so that a lane's candidate is entry
    // position / 2s of its level, read with register permutes rather than loads.
    struct LabTables {
        alignas(64) float linear[256];
        alignas(64) float threshold[256];
        alignas(64) float level1[128];
        alignas(64) float level2[64];
        alignas(64) float level4[32];
        alignas(64) float level8[16];
        alignas(64) float level16[16]; // 8 used
        alignas(64) float level32[16]; // 4 used
        alignas(64) float level64[16]; // 2 used
    };

    LabTables BuildLabTables()
    {
        LabTables tables {};
        for (uint32_t c = 0; c < 256; ++c)
            tables.linear[c] = LineariseSRGB(static_cast<float>(c) * (1.0f / 255.0f));
        // Every byte above 0 lies between 0 (byte 0) and 2 (byte 255): a search over the positive floats'
        // bits, which order them.
        tables.threshold[0] = -std::numeric_limits<float>::infinity();
        for (uint32_t k = 1; k < 256; ++k) {
            uint32_t low = 0, high = std::bit_cast<uint32_t>(2.0f);
            while (high - low > 1) {
                const uint32_t middle = low + (high - low) / 2;
                if (EncodedByte(std::bit_cast<float>(middle)) >= k)
                    high = middle;
                else
                    low = middle;
            }
            tables.threshold[k] = std::bit_cast<float>(high);
        }
        float* levels[] = { tables.level1, tables.level2, tables.level4, tables.level8, tables.level16, tables.level32,
            tables.level64 };
        for (uint32_t level = 0; level < 7; ++level) {
            const uint32_t step = 1u << level;
            for (uint32_t j = 0; j < 16 || step + 2 * step * j < 256; ++j)
                levels[level][j] = step + 2 * step * j < 256 ? tables.threshold[step + 2 * step * j] : 0.0f;
        }
        return tables;
    }

    const LabTables& Tables()
    {
        static const LabTables tables = BuildLabTables();
        return tables;
    }

    PX_AVX512 inline __m512 Float(float v)
    {
        return _mm512_set1_ps(v);
    }

    PX_AVX512 inline __m512d Double(double v)
    {
        return _mm512_set1_pd(v);
    }

    // The cube root of 1 <= m < 2: a line through its ends, then three Halley steps
    // r (r^3 + 2m) / (2r^3 + m), each of which cubes the relative error (1.3% at first).
    PX_AVX512 inline __m512d CubeRootOfMantissa(__m512d m)
    {
        __m512d r = _mm512_add_pd(Double(0.74), _mm512_mul_pd(Double(0.26), m));
        for (int32_t step = 0; step < 3; ++step) {
            const __m512d cube = _mm512_mul_pd(_mm512_mul_pd(r, r), r);
            r = _mm512_div_pd(_mm512_mul_pd(r, _mm512_add_pd(cube, _mm512_add_pd(m, m))),
                _mm512_add_pd(_mm512_add_pd(cube, cube), m));
        }
        return r;
    }

    // ln u to about 1e-7 for positive normal u: e ln 2 + ln m with u = m 2^e, ln m = 2 atanh t,
    // t = (m - 1) / (m + 1) <= 1/3, as its series to t^11.
    PX_AVX512 inline __m512d RoughLog(__m512d u)
    {
        const __m512d m = _mm512_getmant_pd(u, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
        const __m512d e = _mm512_getexp_pd(u);
        const __m512d t = _mm512_div_pd(_mm512_sub_pd(m, Double(1.0)), _mm512_add_pd(m, Double(1.0)));
        const __m512d t2 = _mm512_mul_pd(t, t);
        __m512d series = Double(1.0 / 11.0);
        for (const double c : { 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0 })
            series = _mm512_add_pd(_mm512_mul_pd(series, t2), Double(c));
        return _mm512_add_pd(
            _mm512_mul_pd(e, Double(0.6931471805599453)), _mm512_mul_pd(_mm512_mul_pd(Double(2.0), t), series));
    }

    // u^e for the single-precision third e, as the double power rounded to single precision, for eight
    // positive normal u; unsure marks the lanes whose value lies too near the midpoint between two floats
    // for the estimate to decide their rounding.
    // The estimate: cbrt(u) = cbrt(m 2^rem) 2^q (e = 3q + rem, rem 0..2), times u^(e - 1/3) =
    // 1 + d + d^2 / 2 with d = (e - 1/3) ln u (|d| < 5e-8): relative error below 1e-14 all told. A value
    // farther than 2^-40 of itself from both midpoints around its float rounds there whichever way the
    // double power errs.
    PX_AVX512 inline __m256 PowThird(__m512d u, __mmask8* unsure)
    {
        const __m512d e = _mm512_getexp_pd(u);
        const __m512d q = _mm512_roundscale_pd(_mm512_div_pd(e, Double(3.0)), _MM_FROUND_TO_NEG_INF);
        const __m512d rem = _mm512_sub_pd(e, _mm512_mul_pd(q, Double(3.0)));
        __m512d root = CubeRootOfMantissa(_mm512_getmant_pd(u, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero));
        const __m512d scale = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(rem, Double(1.0), _CMP_EQ_OQ),
            _mm512_mask_blend_pd(
                _mm512_cmp_pd_mask(rem, Double(2.0), _CMP_EQ_OQ), Double(1.0), Double(1.5874010519681994)),
            Double(1.2599210498948732));
        root = _mm512_scalef_pd(_mm512_mul_pd(root, scale), q);
        const double excess = static_cast<double>(1.0f / 3.0f) - 1.0 / 3.0;
        const __m512d d = _mm512_mul_pd(Double(excess), RoughLog(u));
        const __m512d factor
            = _mm512_add_pd(Double(1.0), _mm512_add_pd(d, _mm512_mul_pd(_mm512_mul_pd(d, d), Double(0.5))));
        const __m512d value = _mm512_mul_pd(root, factor);
        const __m256 rounded = _mm512_cvtpd_ps(value);
        const __m256i bits = _mm256_castps_si256(rounded);
        const __m512d here = _mm512_cvtps_pd(rounded);
        const __m512d above = _mm512_cvtps_pd(_mm256_castsi256_ps(_mm256_add_epi32(bits, _mm256_set1_epi32(1))));
        const __m512d below = _mm512_cvtps_pd(_mm256_castsi256_ps(_mm256_sub_epi32(bits, _mm256_set1_epi32(1))));
        const __m512d margin = _mm512_mul_pd(value, Double(0x1p-40));
        const __m512d upMid = _mm512_mul_pd(_mm512_add_pd(here, above), Double(0.5));
        const __m512d downMid = _mm512_mul_pd(_mm512_add_pd(here, below), Double(0.5));
        *unsure = _mm512_cmp_pd_mask(_mm512_sub_pd(upMid, value), margin, _CMP_LE_OQ)
            | _mm512_cmp_pd_mask(_mm512_sub_pd(value, downMid), margin, _CMP_LE_OQ);
        return rounded;
    }

    // The Lab function of sixteen floats: u^(1/3) (the single-precision third, as a double power rounded)
    // above 0.008856, else 7.787 u + 16/116. Lanes the estimate cannot decide take the power itself.
    PX_AVX512 inline __m512 LabF(__m512 u)
    {
        const __mmask16 knee = _mm512_cmp_ps_mask(u, Float(0.008856f), _CMP_GT_OQ);
        const __m512 straight = _mm512_add_ps(_mm512_mul_ps(Float(7.787f), u), Float(16.0f / 116.0f));
        if (knee == 0)
            return straight;
        // Lanes below the knee are given 1 so that the estimate sees only positive normal values.
        const __m512 safe = _mm512_mask_blend_ps(knee, Float(1.0f), u);
        __mmask8 unsureLow, unsureHigh;
        const __m256 low = PowThird(_mm512_cvtps_pd(_mm512_castps512_ps256(safe)), &unsureLow);
        const __m256 high = PowThird(_mm512_cvtps_pd(_mm512_extractf32x8_ps(safe, 1)), &unsureHigh);
        __m512 power = _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
        uint32_t unsure = (static_cast<uint32_t>(unsureLow) | static_cast<uint32_t>(unsureHigh) << 8) & knee;
        if (unsure != 0) {
            alignas(64) float lanes[16], values[16];
            _mm512_store_ps(lanes, power);
            _mm512_store_ps(values, u);
            for (; unsure != 0; unsure &= unsure - 1) {
                const int32_t lane = std::countr_zero(unsure);
                lanes[lane] = PowSingle(values[lane], 1.0f / 3.0f);
            }
            power = _mm512_load_ps(lanes);
        }
        return _mm512_mask_blend_ps(knee, straight, power);
    }

    // Its inverse: the cube above the knee 0.20689304, the linear piece below.
    PX_AVX512 inline __m512 LabFInverse(__m512 u)
    {
        const __m512 cube = _mm512_mul_ps(_mm512_mul_ps(u, u), u);
        const __m512 straight = _mm512_div_ps(_mm512_sub_ps(u, Float(16.0f / 116.0f)), Float(7.787f));
        return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(u, Float(0.20689304f), _CMP_GT_OQ), straight, cube);
    }

    // Entry index (0 .. 16 x rows - 1) of a table of rows x 16 floats, for rows 1, 2, 4 or 8.
    template<int Rows> PX_AVX512 inline __m512 Entry(const float* table, __m512i index)
    {
        if constexpr (Rows == 1) {
            return _mm512_permutexvar_ps(index, _mm512_load_ps(table));
        } else if constexpr (Rows == 2) {
            return _mm512_permutex2var_ps(_mm512_load_ps(table), index, _mm512_load_ps(table + 16));
        } else {
            const __mmask16 upper = _mm512_test_epi32_mask(index, _mm512_set1_epi32(16 * Rows / 2));
            return _mm512_mask_blend_ps(upper, Entry<Rows / 2>(table, index), Entry<Rows / 2>(table + 8 * Rows, index));
        }
    }

    // One halving step of size Step: the lanes whose value reaches their candidate move to it.
    template<int Step, int Rows> PX_AVX512 inline __m512i Halve(__m512i position, __m512 c, const float* level)
    {
        constexpr int kShift = std::countr_zero(static_cast<unsigned>(2 * Step));
        const __m512 bound = Entry<Rows>(level, _mm512_srli_epi32(position, kShift));
        return _mm512_mask_add_epi32(
            position, _mm512_cmp_ps_mask(c, bound, _CMP_GE_OQ), position, _mm512_set1_epi32(Step));
    }

    // The encoded byte of sixteen channel values: the count of thresholds at or below each, found in
    // eight halving steps (a NaN encodes as 1, byte 255).
    PX_AVX512 inline __m512i EncodedBytes(__m512 c, const LabTables& tables)
    {
        __m512i position = _mm512_maskz_mov_epi32(
            _mm512_cmp_ps_mask(c, Float(tables.threshold[128]), _CMP_GE_OQ), _mm512_set1_epi32(128));
        position = Halve<64, 1>(position, c, tables.level64);
        position = Halve<32, 1>(position, c, tables.level32);
        position = Halve<16, 1>(position, c, tables.level16);
        position = Halve<8, 1>(position, c, tables.level8);
        position = Halve<4, 2>(position, c, tables.level4);
        position = Halve<2, 4>(position, c, tables.level2);
        position = Halve<1, 8>(position, c, tables.level1);
        return _mm512_mask_mov_epi32(position, _mm512_cmp_ps_mask(c, c, _CMP_UNORD_Q), _mm512_set1_epi32(255));
    }

    // kr r + kg g + kb b, summed in that order.
    PX_AVX512 inline __m512 Mix(__m512 r, __m512 g, __m512 b, float kr, float kg, float kb)
    {
        return _mm512_add_ps(
            _mm512_add_ps(_mm512_mul_ps(Float(kr), r), _mm512_mul_ps(Float(kg), g)), _mm512_mul_ps(Float(kb), b));
    }

    struct Lab {
        __m512 fx, fy, fz;
    };

    // The Lab function of X, Y and Z of sixteen words' channels (through the linear table); with wholeLab
    // false only fy is worked out.
    PX_AVX512 inline Lab LabOf(__m512i words, const LabTables& tables, bool wholeLab)
    {
        const __m512i byte = _mm512_set1_epi32(0xFF);
        const __m512 r = _mm512_i32gather_ps(_mm512_and_si512(_mm512_srli_epi32(words, 16), byte), tables.linear, 4);
        const __m512 g = _mm512_i32gather_ps(_mm512_and_si512(_mm512_srli_epi32(words, 8), byte), tables.linear, 4);
        const __m512 b = _mm512_i32gather_ps(_mm512_and_si512(words, byte), tables.linear, 4);
        Lab lab;
        lab.fy = LabF(Mix(r, g, b, 0.2126f, 0.7152f, 0.0722f));
        if (wholeLab) {
            lab.fx = LabF(_mm512_div_ps(Mix(r, g, b, 0.4124f, 0.3576f, 0.1805f), Float(0.95047f)));
            lab.fz = LabF(_mm512_div_ps(Mix(r, g, b, 0.0193f, 0.1192f, 0.9505f), Float(1.08883f)));
        } else {
            lab.fx = lab.fz = lab.fy;
        }
        return lab;
    }

} // namespace

PX_AVX512 void LabColoursAVX512(int32_t mode, const uint32_t* bottom, const uint32_t* top, uint32_t* colours)
{
    const LabTables& tables = Tables();
    const __m512i b = _mm512_loadu_si512(bottom);
    const __m512i t = _mm512_loadu_si512(top);
    // Colour: the bottom's lightness with the top's a and b; luminosity the other way round.
    const bool colour = mode == layermodes::kColour;
    const Lab whole = LabOf(colour ? t : b, tables, true);
    const Lab light = LabOf(colour ? b : t, tables, false);
    const __m512 labL = _mm512_sub_ps(_mm512_mul_ps(Float(1.16f), light.fy), Float(0.16f));
    const __m512 labA = _mm512_sub_ps(whole.fx, whole.fy);
    const __m512 labB = _mm512_sub_ps(whole.fy, whole.fz);
    const __m512 fy = _mm512_div_ps(_mm512_add_ps(labL, Float(0.16f)), Float(1.16f));
    const __m512 x = _mm512_mul_ps(Float(0.95047f), LabFInverse(_mm512_add_ps(fy, labA)));
    const __m512 y = LabFInverse(fy);
    const __m512 z = _mm512_mul_ps(Float(1.08883f), LabFInverse(_mm512_sub_ps(fy, labB)));
    // The matrix's rows as written for the one-pixel form: each a sum of the three products in order
    // (a difference of a positive constant is the sum of its negation, bit for bit).
    const __m512i red = EncodedBytes(Mix(x, y, z, 3.2406f, -1.5372f, -0.4986f), tables);
    const __m512i green = EncodedBytes(Mix(x, y, z, -0.9689f, 1.8758f, 0.0415f), tables);
    const __m512i blue = EncodedBytes(Mix(x, y, z, 0.0557f, -0.2040f, 1.0570f), tables);
    _mm512_storeu_si512(
        colours, _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(red, 16), _mm512_slli_epi32(green, 8)), blue));
}

PX_AVX512 void LabFunctionAVX512(const float* u, float* out)
{
    _mm512_storeu_ps(out, LabF(_mm512_loadu_ps(u)));
}

uint32_t LabEncodedByte(float c)
{
    const float* threshold = Tables().threshold;
    if (c != c)
        return 255;
    uint32_t position = 0;
    for (uint32_t step = 128; step >= 1; step /= 2) {
        if (c >= threshold[position + step])
            position += step;
    }
    return position;
}

} // namespace layerrows

#endif
