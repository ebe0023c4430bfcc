#include <tools/GrainSoftRange.h>

#include <imaging/SimdForms.h>

#include <algorithm>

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

} // namespace grainrange
