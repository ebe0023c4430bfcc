#include <tools/GrainSoftRange.h>

#include <imaging/SimdForms.h>

#include <algorithm>
#include <climits>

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

    // Whether the scaled samples of row's cells all lie within range.
    bool InsideRange(const Row& row, const int32_t* scaled, const DiscRange& range)
    {
        uint8_t low = 255, high = 0;
        for (int32_t x = row.left; x < row.right; ++x) {
            low = std::min(low, row.samples[x]);
            high = std::max(high, row.samples[x]);
        }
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
