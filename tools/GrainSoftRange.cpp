#include <tools/GrainSoftRange.h>

#include <imaging/SimdForms.h>
#include <tools/SweptRowSteps.h>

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
    // The least (v - bound) w that moves a bound: ((v - bound) w + 127) >> 8 is 1 from 129 on.
    constexpr int64_t kLeastMove = 129;

    bool InDisc(const Columns& columns, float dy2, int32_t x)
    {
        return FalloffIndex(columns, dy2, x) < kOutside;
    }

    // Row y's dy^2 (false when even its centre column lies outside the disc: dx^2 + dy^2 >= dy^2 in float
    // too, so a row whose dy^2 rounds to 10000 or more has no cell in it).
    bool RowDistance(const Disc& disc, int32_t y, float* dy2)
    {
        const float dy = (static_cast<float>(y) - disc.cy) * disc.k;
        if (sweptrows::NearestByAdding(dy * dy) >= kOutside)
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

    // The least and greatest of the samples [left, right) (left below right; the row readable 8 bytes past
    // right).
    void SampleBounds(const uint8_t* samples, int32_t left, int32_t right, uint8_t* low, uint8_t* high)
    {
#if defined(__SSE2__)
        // 16 lanes at a time, the last 16 (or 8) cells overlapping the lanes before them where the row is no
        // whole number of 16s (a cell taken twice changes neither bound); a row of fewer than 8 cells reads
        // 8 bytes and puts 255 and 0 in the lanes past its cells.
        const int32_t width = right - left;
        __m128i lows, highs;
        if (width >= 16) {
            auto at = [&](int32_t x) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x)); };
            lows = at(left);
            highs = lows;
            for (int32_t x = left + 16; x < right - 16; x += 16) {
                lows = _mm_min_epu8(lows, at(x));
                highs = _mm_max_epu8(highs, at(x));
            }
            lows = _mm_min_epu8(lows, at(right - 16));
            highs = _mm_max_epu8(highs, at(right - 16));
        } else {
            auto at = [&](int32_t x) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + x)); };
            if (width >= 8) {
                lows = _mm_unpacklo_epi64(at(left), at(right - 8));
            } else {
                // The first width bytes of a window into eight 255s then eight 0s are 255.
                alignas(16) static constexpr uint8_t kCells[16]
                    = { 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0 };
                const __m128i cells = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCells + 8 - width));
                // The lanes past the cells (the high eight among them, loaded as 0) are 255 in lows, 0 in highs.
                const __m128i row = at(left);
                lows = _mm_or_si128(row, _mm_andnot_si128(cells, _mm_set1_epi8(-1)));
                highs = _mm_and_si128(row, cells);
            }
            if (width >= 8)
                highs = lows;
        }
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
#else
        uint8_t least = 255, most = 0;
        for (int32_t x = left; x < right; ++x) {
            least = std::min(least, samples[x]);
            most = std::max(most, samples[x]);
        }
        *low = least;
        *high = most;
#endif
    }

    // Whether row's soft range lies within range, so that measuring the row cannot widen range: its first
    // sample (which sets the row's range) lies inside, and its samples beyond a bound of range all lie too
    // near it, or weigh too little, to move that bound. A bound's move is monotonic in the bound (the
    // weights lying in 0..256): from a bound at or inside range.most, a row's upper bound can pass
    // range.most only where a sample v above it would move range.most itself, ((v - most) w + 127) >> 8
    // >= 1, that is (v - most) w >= 129; likewise below. v is at most the row's greatest scaled sample and
    // w at most bounds[the falloff index of the row's centre column], dx^2 being 0 there and no less
    // elsewhere.
    inline bool CannotWiden(const Row& row, const int32_t* scaled, const int32_t* bounds, const DiscRange& range)
    {
        const int32_t first = scaled[row.samples[row.left]];
        if (first < range.least || first > range.most)
            return false;
        uint8_t low = 255, high = 0;
        SampleBounds(row.samples, row.left, row.right, &low, &high);
        const int32_t a = scaled[low], b = scaled[high];
        const int32_t least = std::min(a, b), most = std::max(a, b);
        if (least >= range.least && most <= range.most)
            return true;
        const float half = row.dy2 + 0.5f;
        const int64_t weight = bounds[half < 10000.0f ? static_cast<int32_t>(half) : kOutside];
        return (int64_t { most } - range.most) * weight < kLeastMove
            && (int64_t { range.least } - least) * weight < kLeastMove;
    }

} // namespace

void BoundWeights(const int32_t* weights, int32_t* bounds)
{
    bounds[kOutside] = 0;
    for (int32_t i = kOutside - 1; i >= 0; --i)
        bounds[i] = std::max(weights[i], bounds[i + 1]);
}

DiscRange MeasureDisc(const Row* rows, int32_t count, const Columns& columns, const Scale& scale, const int32_t* scaled,
    const int32_t* weights, const int32_t* bounds, DiscLeads leads)
{
    constexpr int32_t kGroupRows = 8;
    DiscRange range { INT32_MAX, INT32_MIN, false, -1, -1 };
    if (count <= 0)
        return range;
    // Rows are measured in groups of up to eight (their indices beside them), each group's soft ranges
    // taken into the span (the first row to reach its least and its greatest noted).
    Row group[kGroupRows];
    int32_t indices[kGroupRows];
    int32_t grouped = 0;
    SoftRange ranges[kGroupRows];
    auto measureGroup = [&] {
        RowRanges(group, grouped, columns, scale, scaled, weights, ranges);
        for (int32_t i = 0; i < grouped; ++i) {
            range.any = true;
            if (ranges[i].least < range.least) {
                range.least = ranges[i].least;
                range.leastRow = indices[i];
            }
            if (ranges[i].most > range.most) {
                range.most = ranges[i].most;
                range.mostRow = indices[i];
            }
        }
        grouped = 0;
    };
    auto hasCells = [&](int32_t r) { return r >= 0 && r < count && rows[r].right > rows[r].left; };
    // The first group, measured whatever it holds: the lead rows, then the rows around the widest.
    const int32_t lead[2] = { hasCells(leads.least) ? leads.least : -1,
        hasCells(leads.most) && leads.most != leads.least ? leads.most : -1 };
    auto isLead = [&](int32_t r) { return r == lead[0] || r == lead[1]; };
    auto add = [&](int32_t r) {
        group[grouped] = rows[r];
        indices[grouped++] = r;
    };
    for (const int32_t r : lead)
        if (r >= 0)
            add(r);
    int32_t widest = 0;
    for (int32_t r = 1; r < count; ++r)
        if (rows[r].right - rows[r].left > rows[widest].right - rows[widest].left)
            widest = r;
    const int32_t firstCount = std::min(kGroupRows - grouped, count);
    const int32_t first = std::clamp(widest - firstCount / 2, 0, count - firstCount);
    for (int32_t r = first; r < first + firstCount; ++r)
        if (rows[r].right > rows[r].left && !isLead(r))
            add(r);
    if (grouped > 0)
        measureGroup();
    // The rest outward from those, in groups of up to eight that might widen the span so far: the span
    // grows with each group, so fewer of the outer rows are walked.
    for (int32_t below = first - 1, above = first + firstCount; below >= 0 || above < count;) {
        const int32_t r
            = (above < count && (below < 0 || above - (first + firstCount) <= first - 1 - below)) ? above++ : below--;
        if (rows[r].right > rows[r].left && !isLead(r) && !(range.any && CannotWiden(rows[r], scaled, bounds, range))) {
            add(r);
            if (grouped == kGroupRows)
                measureGroup();
        }
    }
    if (grouped > 0)
        measureGroup();
    return range;
}

} // namespace grainrange
