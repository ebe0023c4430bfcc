#include <tools/TubeBeadRows.h>

#if defined(PX_TUBE_BEAD_AVX2)

#include <tools/LanesAVX2.h>
#include <tools/TubeLanesAVX2.h>

#include <cstdlib>

// Compiled for AVX2 alone (no fused multiply-add): eight cells a lane group, each float step the
// baseline's in its order, the integer steps in 32-bit lanes. Why they fit: U is taken in lanes only
// within 0..256 and the paper range only when its ends lie within +-2^28 and move by less than 2^22, so
// |hi - lo| terms, B and the moved ends stay within +-2^29; T0's term is taken only below 2^30 and the
// deposit term nearest(alpha A b / 1760) below 2^29, so every sum stays below 2^31; (target - W) alpha
// lies below 2^24. A group outside those bounds goes through the baseline. The last group of a stretch
// masks its lanes past the stretch: their values and cells are neither read nor written.
namespace tubebead {

using lanes::Splat;
using tubelanes::Group;
using tubelanes::GroupOf;
using tubelanes::LoadFloats;
using tubelanes::LoadInts;
using tubelanes::StoreFloats;
using tubelanes::StoreInts;

namespace {

    // Four cells (8 bytes each) from p, and stored to p, the masked ones untouched.
    PX_TOOLS_AVX2 inline __m256i LoadCells(const PaintCell* p, __m256i mask, bool whole)
    {
        return whole ? lanes::LoadInts(p) : _mm256_maskload_epi64(reinterpret_cast<const long long*>(p), mask);
    }

    PX_TOOLS_AVX2 inline void StoreCells(PaintCell* p, __m256i mask, bool whole, __m256i v)
    {
        if (whole)
            lanes::StoreInts(p, v);
        else
            _mm256_maskstore_epi64(reinterpret_cast<long long*>(p), mask, v);
    }

    // Lanes where |v| < bound (NaN not).
    PX_TOOLS_AVX2 inline __m256 Below(__m256 v, float bound)
    {
        return _mm256_cmp_ps(_mm256_andnot_ps(Splat(-0.0f), v), Splat(bound), _CMP_LT_OQ);
    }

    // The second words (thickness, sheen byte, metal) of eight cells held in two registers of four.
    PX_TOOLS_AVX2 inline __m256i SecondWords(__m256i first, __m256i last)
    {
        const __m256i odd = _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7);
        return _mm256_blend_epi32(
            _mm256_permutevar8x32_epi32(first, odd), _mm256_permutevar8x32_epi32(last, odd), 0xF0);
    }

} // namespace

PX_TOOLS_AVX2 int32_t PreparePlainAVX2(const PlainDab& dab, const PlainCells& cells, int32_t count, const PlainOut& out)
{
    const __m256 pressure = Splat(dab.pressure), rise = Splat(dab.pressureRise);
    const __m256 colourAlpha = Splat(dab.colourAlpha);
    // Bias(b, 0.45) = b / ((1 / 0.45 - 2)(1 - b) + 1), 0 where that divisor is 0.
    const float gain = 0.45f;
    const __m256 slope = Splat(1.0f / gain - 2.0f), one = Splat(1.0f), zero = _mm256_setzero_ps();
    for (int32_t i = 0; i < count; i += 8) {
        const Group group = GroupOf(count - i);
        // p = p0 + rise u held to 0..1: max(x, 0) is 0 for NaN and -0, min(y, 1) keeps y below 1.
        const __m256 u = LoadFloats(cells.u + i, group);
        StoreFloats(
            out.p + i, _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(pressure, _mm256_mul_ps(rise, u)), zero), one), group);
        // The scrape: s = c Bias(b, 0.45) / 285, and min(s, 1) is 1 for NaN, as s < 1 ? s : 1.
        const __m256 c = lanes::Float(LoadInts(cells.coverage + i, group));
        const __m256 b = LoadFloats(cells.b + i, group);
        const __m256 divisor = _mm256_add_ps(_mm256_mul_ps(slope, _mm256_sub_ps(one, b)), one);
        const __m256 bias = lanes::Pick(_mm256_cmp_ps(divisor, zero, _CMP_EQ_OQ), zero, _mm256_div_ps(b, divisor));
        const __m256 strength = _mm256_min_ps(_mm256_div_ps(_mm256_mul_ps(c, bias), Splat(285.0f)), one);
        const __m256i thickness = LoadInts(out.thickness + i, group);
        const __m256i removed = lanes::Nearest(_mm256_mul_ps(lanes::Float(thickness), strength));
        StoreInts(out.thickness + i, lanes::Clamp(_mm256_sub_epi32(thickness, removed), 0, 65535), group);
        // alpha = nearest(a colourAlpha c) >> 8 within 0..255.
        const __m256 a = LoadFloats(cells.a + i, group);
        const __m256i alpha = _mm256_srai_epi32(lanes::Nearest(_mm256_mul_ps(_mm256_mul_ps(a, colourAlpha), c)), 8);
        StoreInts(out.alpha + i, lanes::Clamp(alpha, 0, 255), group);
    }
    return count;
}

namespace {

    // The paper range's ends of the dab, in every lane.
    struct RangeLanes {
        __m256i prevMin;
        __m256i prevMax;
        __m256i curMin;
        __m256i curMax;
    };

    // The lay of the group of cells from i on; false, with nothing written, where a lane's values could
    // leave the bounds above or its thin paint catches on the grain.
    PX_TOOLS_AVX2 inline bool LayGroup(const RangeLanes& range, bool tap, const LayCells& in, int32_t i,
        const Group& group, PaintCell* cells, int32_t* alphaOut)
    {
        const __m256i flagBit = lanes::SplatInt(0x10000);
        // The paper range at u and the grain within it.
        const __m256i bigU = lanes::Nearest(_mm256_mul_ps(Splat(256.0f), LoadFloats(in.u + i, group)));
        __m256i ok = _mm256_and_si256(
            _mm256_cmpgt_epi32(bigU, lanes::SplatInt(-1)), _mm256_cmpgt_epi32(lanes::SplatInt(257), bigU));
        const __m256i hi = lanes::MoveToward(range.prevMax, range.curMax, bigU);
        const __m256i lo = lanes::MoveToward(range.prevMin, range.curMin, bigU);
        const __m256i g = _mm256_max_epi32(_mm256_min_epi32(LoadInts(in.grain + i, group), hi), lo);
        // W and B from the cell's wet flag; T0.
        const __m256i first = LoadCells(cells + i, group.firstCells, group.whole);
        const __m256i last = LoadCells(cells + i + 4, group.lastCells, group.whole);
        const __m256i second = SecondWords(first, last);
        const __m256i wet = _mm256_cmpeq_epi32(_mm256_and_si256(second, flagBit), flagBit);
        const __m256i thickness = LoadInts(in.thickness + i, group);
        const __m256i wetT = _mm256_and_si256(wet, thickness);
        const __m256i base = _mm256_add_epi32(g, _mm256_andnot_si256(wet, _mm256_srai_epi32(thickness, 1)));
        const __m256i alpha = LoadInts(in.alpha + i, group);
        const __m256 alphaF = lanes::Float(alpha);
        __m256i t0 = thickness;
        if (!tap) {
            const __m256 taken = _mm256_div_ps(
                _mm256_mul_ps(_mm256_mul_ps(LoadFloats(in.height + i, group), lanes::Float(wetT)), alphaF),
                Splat(255.0f));
            ok = _mm256_and_si256(ok, _mm256_castps_si256(Below(taken, 1073741824.0f)));
            t0 = _mm256_sub_epi32(thickness, _mm256_cvttps_epi32(taken));
        }
        // The target and the thickness moved toward it.
        const __m256i amount = LoadInts(in.amount + i, group);
        const __m256 deposit = _mm256_div_ps(
            _mm256_mul_ps(_mm256_mul_ps(alphaF, lanes::Float(amount)), LoadFloats(in.b + i, group)), Splat(1760.0f));
        ok = _mm256_and_si256(ok, _mm256_castps_si256(Below(deposit, 536870912.0f)));
        // Thin paint (A <= 32) catches on the grain: the baseline's. Lanes past the stretch count as fit.
        ok = _mm256_and_si256(ok, _mm256_cmpgt_epi32(amount, lanes::SplatInt(32)));
        if (_mm256_movemask_epi8(_mm256_or_si256(ok, _mm256_andnot_si256(group.mask, _mm256_set1_epi32(-1)))) != -1)
            return false;
        const __m256i target = lanes::Clamp(
            _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(lanes::Nearest(deposit), wetT), lo), base), 0, 65535);
        const __m256i moved = _mm256_mullo_epi32(_mm256_sub_epi32(target, wetT), alpha);
        const __m256i laid = lanes::Clamp(_mm256_add_epi32(t0, _mm256_srai_epi32(moved, 8)), 0, 65535);
        // The flag where alpha c != 0 (the wrapping product, as the baseline's on this processor).
        const __m256i bare
            = _mm256_cmpeq_epi32(_mm256_mullo_epi32(alpha, LoadInts(in.coverage + i, group)), _mm256_setzero_si256());
        const __m256i word = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(second, lanes::SplatInt(-65536)), laid),
            _mm256_andnot_si256(bare, flagBit));
        const __m256i firstWords = _mm256_permutevar8x32_epi32(word, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
        const __m256i lastWords = _mm256_permutevar8x32_epi32(word, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
        StoreCells(cells + i, group.firstCells, group.whole, _mm256_blend_epi32(first, firstWords, 0xAA));
        StoreCells(cells + i + 4, group.lastCells, group.whole, _mm256_blend_epi32(last, lastWords, 0xAA));
        StoreInts(alphaOut + i, alpha, group);
        return true;
    }

} // namespace

PX_TOOLS_AVX2 int32_t LayAVX2(const LayDab& dab, const LayCells& in, int32_t count, PaintCell* cells, int32_t* alphaOut)
{
    const auto within = [](int32_t v) { return v > -(1 << 28) && v < (1 << 28); };
    const auto nearby = [](int32_t x, int32_t y) { return std::llabs(static_cast<int64_t>(y) - x) < (1 << 22); };
    if (!within(dab.prevMin) || !within(dab.prevMax) || !within(dab.curMin) || !within(dab.curMax)
        || !nearby(dab.prevMin, dab.curMin) || !nearby(dab.prevMax, dab.curMax)) {
        LayBaseline(dab, in, 0, count, cells, alphaOut);
        return count;
    }
    const RangeLanes range { lanes::SplatInt(dab.prevMin), lanes::SplatInt(dab.prevMax), lanes::SplatInt(dab.curMin),
        lanes::SplatInt(dab.curMax) };
    for (int32_t i = 0; i < count; i += 8) {
        if (!LayGroup(range, dab.tap, in, i, GroupOf(count - i), cells, alphaOut))
            LayBaseline(dab, in, i, i + 8 < count ? i + 8 : count, cells, alphaOut);
    }
    return count;
}

} // namespace tubebead

#endif
