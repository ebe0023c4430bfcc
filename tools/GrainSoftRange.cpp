#include <tools/GrainSoftRange.h>

#include <foundation/Rounding.h>
#include <imaging/SimdForms.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>

namespace grainrange {

namespace {

    // The cached samples [from, end) of a row taken into its soft range in order, a run of kRunCells at a
    // time: the scaling is monotonic, so when the scaled least and greatest sample of a run lie inside the
    // range, none of the run's samples would move it and the run is passed over whole.
    template<typename Take>
    void TakeRuns(
        const uint8_t* row, int32_t from, int32_t end, const int32_t* scaled, const Take& take, const SoftRange& range)
    {
        constexpr int32_t kRunCells = 16;
        for (int32_t x = from; x < end;) {
            const int32_t runEnd = std::min(end, x + kRunCells);
            uint8_t low = 255, high = 0;
            for (int32_t i = x; i < runEnd; ++i) {
                low = std::min(low, row[i]);
                high = std::max(high, row[i]);
            }
            const int32_t a = scaled[low], b = scaled[high];
            if (std::min(a, b) >= range.least && std::max(a, b) <= range.most) {
                x = runEnd;
                continue;
            }
            for (; x < runEnd; ++x)
                take(x, scaled[row[x]]);
        }
    }

} // namespace

namespace {

    constexpr int32_t kOutside = 10000;

    bool InDisc(const Columns& columns, float dy2, int32_t x)
    {
        return FalloffIndex(columns, dy2, x) < kOutside;
    }

    // Row y's dy^2 (false when even its centre column lies outside the disc: dx^2 + dy^2 >= dy^2 in float
    // too, so a row whose dy^2 rounds to 10000 or more has no cell in it).
    bool RowDistance(const Disc& disc, int32_t y, float* dy2)
    {
        const float dy = (static_cast<float>(y) - disc.cy) * disc.k;
        if (RoundHalfAwayByAdding(dy * dy) >= kOutside)
            return false;
        *dy2 = dy * dy;
        return true;
    }

} // namespace

void Disc::RowAt(int32_t y, Row* row) const
{
    row->left = row->right = 0;
    if (!RowDistance(*this, y, &row->dy2))
        return;
    int32_t from = left, to = right;
    if (clip) {
        // Columns farther than the half chord plus 2 pixels from the centre lie outside: their squared
        // distance passes 10000 by at least 4 k^2 (0.04 for radii up to 1000), far more than the float
        // sum's rounding.
        const float chord = std::sqrt(std::max(0.0f, 10000.0f - row->dy2)) / k;
        from = std::max(from, static_cast<int32_t>(std::floor(cx - chord)) - 2);
        to = std::min(to, static_cast<int32_t>(std::ceil(cx + chord)) + 3);
    }
    while (from < to && !InDisc(columns, row->dy2, from))
        ++from;
    while (to > from && !InDisc(columns, row->dy2, to - 1))
        --to;
    row->left = from;
    row->right = to;
}

void Disc::Rows(int32_t first, int32_t count, Row* rows) const
{
    // The run of the row above (none while no row had a cell) and its dy^2.
    bool above = false;
    int32_t from = 0, to = 0;
    float aboveDy2 = 0;
    for (int32_t i = 0; i < count; ++i) {
        Row& row = rows[i];
        if (!above) {
            RowAt(first + i, &row);
        } else if (!RowDistance(*this, first + i, &row.dy2)) {
            row.left = row.right = 0;
        } else {
            // A smaller (or equal) dy^2 puts every column's sum at or below the row above's: the run holds
            // that row's and grows outward from it; a larger one puts them at or above: the run lies in
            // that row's and shrinks inward.
            if (row.dy2 <= aboveDy2) {
                while (from > left && InDisc(columns, row.dy2, from - 1))
                    --from;
                while (to < right && InDisc(columns, row.dy2, to))
                    ++to;
            } else {
                while (from < to && !InDisc(columns, row.dy2, from))
                    ++from;
                while (to > from && !InDisc(columns, row.dy2, to - 1))
                    --to;
            }
            row.left = from;
            row.right = to;
        }
        above = row.right > row.left;
        from = row.left;
        to = row.right;
        aboveDy2 = row.dy2;
    }
}

SoftRange RowRange(const Row& row, const Columns& columns, const int32_t* scaled, const int32_t* weights)
{
    SoftRange range;
    range.least = range.most = scaled[row.samples[row.left]];
    auto take = [&](int32_t x, int32_t value) {
        if (value <= range.most && value >= range.least)
            return;
        range.Take(value, weights[FalloffIndex(columns, row.dy2, x)]);
    };
    TakeRuns(row.samples, row.left + 1, row.right, scaled, take, range);
    return range;
}

void RowRangesBaseline(const Row* rows, int32_t count, const Columns& columns, const int32_t* scaled,
    const int32_t* weights, SoftRange* out)
{
    for (int32_t r = 0; r < count; ++r)
        if (rows[r].right > rows[r].left)
            out[r] = RowRange(rows[r], columns, scaled, weights);
}

void RowRanges(const Row* rows, int32_t count, const Columns& columns, const Scale& scale, const int32_t* scaled,
    const int32_t* weights, SoftRange* out)
{
#if defined(PX_GRAIN_RANGES_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2 && RowRangesAVX2(rows, count, columns, scale, weights, out))
        return;
#else
    (void)scale;
#endif
    RowRangesBaseline(rows, count, columns, scaled, weights, out);
}

namespace {

    void TakeInto(DiscRange* range, const Row* rows, int32_t count, const SoftRange* ranges)
    {
        for (int32_t r = 0; r < count; ++r) {
            if (rows[r].right <= rows[r].left)
                continue;
            range->any = true;
            range->least = std::min(range->least, ranges[r].least);
            range->most = std::max(range->most, ranges[r].most);
        }
    }

    // The least and greatest of the samples [left, right) (left below right).
    void SampleBounds(const uint8_t* samples, int32_t left, int32_t right, uint8_t* low, uint8_t* high)
    {
#if defined(__SSE2__)
        // From 16 cells on, 16 lanes at a time, the last 16 cells overlapping the lanes before them where
        // the row is no whole number of 16s (a cell taken twice changes neither bound).
        if (right - left >= 16) {
            auto at = [&](int32_t x) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x)); };
            __m128i lows = at(left), highs = lows;
            for (int32_t x = left + 16; x < right - 16; x += 16) {
                lows = _mm_min_epu8(lows, at(x));
                highs = _mm_max_epu8(highs, at(x));
            }
            lows = _mm_min_epu8(lows, at(right - 16));
            highs = _mm_max_epu8(highs, at(right - 16));
            // Halve the lanes four times: the bounds end in the lowest byte.
            lows = _mm_min_epu8(lows, _mm_srli_si128(lows, 8));
            highs = _mm_max_epu8(highs, _mm_srli_si128(highs, 8));
            lows = _mm_min_epu8(lows, _mm_srli_si128(lows, 4));
            highs = _mm_max_epu8(highs, _mm_srli_si128(highs, 4));
            lows = _mm_min_epu8(lows, _mm_srli_si128(lows, 2));
            highs = _mm_max_epu8(highs, _mm_srli_si128(highs, 2));
            lows = _mm_min_epu8(lows, _mm_srli_si128(lows, 1));
            highs = _mm_max_epu8(highs, _mm_srli_si128(highs, 1));
            *low = static_cast<uint8_t>(_mm_cvtsi128_si32(lows) & 255);
            *high = static_cast<uint8_t>(_mm_cvtsi128_si32(highs) & 255);
            return;
        }
#endif
        uint8_t least = 255, most = 0;
        for (int32_t x = left; x < right; ++x) {
            least = std::min(least, samples[x]);
            most = std::max(most, samples[x]);
        }
        *low = least;
        *high = most;
    }

    // Whether the scaled samples of row's cells all lie within range.
    bool InsideRange(const Row& row, const int32_t* scaled, const DiscRange& range)
    {
        uint8_t low = 255, high = 0;
        SampleBounds(row.samples, row.left, row.right, &low, &high);
        const int32_t a = scaled[low], b = scaled[high];
        return std::min(a, b) >= range.least && std::max(a, b) <= range.most;
    }

} // namespace

DiscRange MeasureDisc(const Row* rows, int32_t count, const Columns& columns, const Scale& scale, const int32_t* scaled,
    const int32_t* weights)
{
    constexpr int32_t kFirstRows = 8;
    DiscRange range { INT32_MAX, INT32_MIN, false };
    if (count <= 0)
        return range;
    int32_t widest = 0;
    for (int32_t r = 1; r < count; ++r)
        if (rows[r].right - rows[r].left > rows[widest].right - rows[widest].left)
            widest = r;
    const int32_t firstCount = std::min(kFirstRows, count);
    const int32_t first = std::clamp(widest - firstCount / 2, 0, count - firstCount);
    SoftRange ranges[kFirstRows];
    RowRanges(rows + first, firstCount, columns, scale, scaled, weights, ranges);
    TakeInto(&range, rows + first, firstCount, ranges);
    // The rest outward from those, in groups of up to eight that reach outside the span so far: the span
    // grows with each group, so fewer of the outer rows are walked.
    Row group[kFirstRows];
    int32_t grouped = 0;
    auto measureGroup = [&] {
        RowRanges(group, grouped, columns, scale, scaled, weights, ranges);
        TakeInto(&range, group, grouped, ranges);
        grouped = 0;
    };
    for (int32_t below = first - 1, above = first + firstCount; below >= 0 || above < count;) {
        const int32_t r
            = (above < count && (below < 0 || above - (first + firstCount) <= first - 1 - below)) ? above++ : below--;
        if (rows[r].right > rows[r].left && !(range.any && InsideRange(rows[r], scaled, range))) {
            group[grouped++] = rows[r];
            if (grouped == kFirstRows)
                measureGroup();
        }
    }
    if (grouped > 0)
        measureGroup();
    return range;
}

} // namespace grainrange
