#include <tools/HeadRows.h>

#if defined(PX_HEAD_ROWS_AVX2)

#include <tools/LanesAVX2.h>

#include <cstddef>

// Compiled for AVX2 alone: a head table's running sums in 64-bit integer lanes and a window's two tables
// resolved in four double lanes, the baseline's steps in the same order; see the header.
#define PX_AVX2 PX_TOOLS_AVX2

namespace headrows {

namespace {

    // A table's eight values as two registers of four double lanes: weight, alpha, red, green | blue,
    // thickness, sheen, metal (TableValues' order, so each register is stored whole).
    struct SumLanes {
        __m256d low;
        __m256d high;
    };
    static_assert(sizeof(TableValues) == 8 * sizeof(double) && offsetof(TableValues, blue) == 4 * sizeof(double));

    // Four 64-bit integers within 2^51 of zero as doubles, exactly: each added to the bits of 1.5 x 2^52
    // puts it in that double's mantissa, and the double less 1.5 x 2^52 is the integer.
    PX_AVX2 inline __m256d DoublesOf(__m256i v)
    {
        const __m256d magic = _mm256_set1_pd(6755399441055744.0);
        return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(v, _mm256_castpd_si256(magic))), magic);
    }

    PX_AVX2 inline __m256i LoadSums(const int64_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }

    // windowsums::AddRecord on the lanes: the weight lane takes v x 1 = v; without alpha nothing else. The
    // record's values come widened from one load: its colour's bytes (blue, green, red, alpha) and its
    // four words, each to a 64-bit lane.
    PX_AVX2 inline void AddRecordLanes(SumLanes* sums, const CHeadRecord& record, float weight)
    {
        const double v = weight;
        const uint32_t alpha = CPixel::A(record.colour);
        if (alpha == 0) {
            sums->low = _mm256_blend_pd(sums->low, _mm256_add_pd(sums->low, _mm256_setr_pd(v, 0, 0, 0)), 0x1);
            return;
        }
        const double va = v * static_cast<double>(alpha);
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&record));
        const __m256i bytes = _mm256_cvtepu8_epi64(words);
        // 1, 1, red, green and blue, thickness & 0xFFFF, sheen, metal.
        const __m256i low
            = _mm256_blend_epi32(_mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(1, 2, 0, 0)), _mm256_set1_epi64x(1), 0x0F);
        const __m256i high = _mm256_blend_epi32(
            _mm256_and_si256(_mm256_cvtepu32_epi64(words), _mm256_setr_epi64x(0, 0xFFFF, -1, -1)), bytes, 0x03);
        const __m256d vs = _mm256_set1_pd(v), vas = _mm256_set1_pd(va);
        sums->low = _mm256_add_pd(sums->low, _mm256_mul_pd(_mm256_blend_pd(vas, vs, 0x1), DoublesOf(low)));
        sums->high = _mm256_add_pd(sums->high, _mm256_mul_pd(_mm256_blend_pd(vas, vs, 0xC), DoublesOf(high)));
    }

    // windowsums::AddWhole on the lanes: the count, then the running sums' differences.
    PX_AVX2 inline void AddWholeLanes(SumLanes* sums, const SHeadSums& end, const SHeadSums& begin, int32_t count)
    {
        // alpha, red, green, blue and blue, thickness, sheen, metal: both within the seven words.
        const __m256i first = _mm256_sub_epi64(LoadSums(&end.alpha), LoadSums(&begin.alpha));
        const __m256i second = _mm256_sub_epi64(LoadSums(&end.blue), LoadSums(&begin.blue));
        const __m256i low = _mm256_blend_epi32(
            _mm256_permute4x64_epi64(first, _MM_SHUFFLE(2, 1, 0, 0)), _mm256_set1_epi64x(count), 0x03);
        sums->low = _mm256_add_pd(sums->low, DoublesOf(low));
        sums->high = _mm256_add_pd(sums->high, DoublesOf(second));
    }

} // namespace

PX_AVX2 void RunningSumsAVX2(const CHeadRecord* table, SHeadSums* running)
{
    // first: alpha, alpha x red, green, blue (the colour's bytes blue, green, red, alpha widened, alpha's
    // lane replaced by 1, times alpha, put in the sums' order); second: alpha x the thickness's low 16
    // bits, the sheen and the metal, all cleared where the record has no alpha.
    __m256i first = _mm256_setzero_si256(), second = _mm256_setzero_si256();
    const __m256i one = _mm256_setr_epi64x(0, 0, 0, 1);
    const __m256i keep = _mm256_setr_epi64x(0xFFFF, -1, -1, 0);
    const __m256i byOne = _mm256_setr_epi64x(0, 1, 1, 0);
    const __m256i tail = _mm256_setr_epi64x(-1, -1, -1, 0);
    running[0] = {};
    for (int32_t k = 0; k < kHeadCells; ++k) {
        const __m128i record = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&table[k]));
        const uint32_t alpha = table[k].colour >> 24;
        const __m256i a = _mm256_set1_epi64x(alpha);
        const __m256i channels = _mm256_blend_epi32(_mm256_cvtepu8_epi64(record), one, 0xC0);
        first
            = _mm256_add_epi64(first, _mm256_permute4x64_epi64(_mm256_mul_epu32(channels, a), _MM_SHUFFLE(0, 1, 2, 3)));
        const __m256i words
            = _mm256_and_si256(_mm256_permute4x64_epi64(_mm256_cvtepu32_epi64(record), _MM_SHUFFLE(3, 3, 2, 1)), keep);
        const __m256i factors = _mm256_blend_epi32(a, byOne, 0x3C);
        const __m256i has = _mm256_cmpgt_epi64(a, _mm256_setzero_si256());
        second = _mm256_add_epi64(second, _mm256_and_si256(_mm256_mul_epu32(words, factors), has));
        SHeadSums* next = &running[k + 1];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&next->alpha), first);
        _mm256_maskstore_epi64(reinterpret_cast<long long*>(&next->thickness), tail, second);
    }
}

PX_AVX2 bool ResolveTableAVX2(
    TableValues* out, const CHeadRecord* table, const SHeadSums* running, const WindowSpan& span)
{
    static_assert(offsetof(SHeadSums, blue) == 3 * sizeof(int64_t) && sizeof(SHeadSums) == 7 * sizeof(int64_t));
    SumLanes sums { _mm256_setzero_pd(), _mm256_setzero_pd() };
    AddRecordLanes(&sums, table[span.first], span.firstWeight);
    if (!span.single) {
        AddWholeLanes(&sums, running[span.wholeEnd], running[span.wholeBegin], span.wholeEnd - span.wholeBegin);
        if (span.wholeEnd < kHeadCells)
            AddRecordLanes(&sums, table[span.wholeEnd], span.lastWeight);
    }
    // windowsums::Resolve: every quotient takes the sums before any is divided.
    const double weight = _mm256_cvtsd_f64(sums.low);
    const double alpha
        = _mm_cvtsd_f64(_mm_unpackhi_pd(_mm256_castpd256_pd128(sums.low), _mm256_castpd256_pd128(sums.low)));
    const bool has = !(alpha == 0 || weight == 0);
    if (has) {
        sums.low = _mm256_div_pd(sums.low, _mm256_setr_pd(1.0, weight, alpha, alpha));
        sums.high = _mm256_div_pd(sums.high, _mm256_setr_pd(alpha, alpha, weight, weight));
    }
    double* values = &out->weight;
    _mm256_storeu_pd(values, sums.low);
    _mm256_storeu_pd(values + 4, sums.high);
    return has;
}

PX_AVX2 void ResolveWindowAVX2(
    Window* out, const CHeadRecord* const* tables, const SHeadSums (*running)[kHeadCells + 1], const WindowSpan& span)
{
    for (int32_t table = 0; table < 2; ++table)
        out->has[table] = ResolveTableAVX2(&out->values[table], tables[table], running[table], span);
}

} // namespace headrows

#endif
