#pragma once

#include <cstdint>

// The soft range of the paper grain under a dab, row by row (CToolBase::RunGrainJob's measure). A row's
// samples are taken left to right: the first sets its range; each later sample beyond it moves the bound
// it passes by the cell's falloff weight w / 256 of the gap, bound += ((value - bound) w + 127) >> 8 on
// the magnitude. The cell's weight is weights[i], i = trunc(dx^2 + dy^2 + 0.5) its falloff index (the
// single-precision sum, so nearest() of the squared distance), for the cells of the disc (i < 10000).
// The baseline takes one row at a time; the AVX2 form takes eight rows at once, one lane a row, walking
// their columns together with the same integer and single-precision steps (no fused multiply-add), so
// every row's range is the baseline's. RowRanges picks the AVX2 form where ChosenSimdForms says so.
// Threads: pure functions of their arguments; any thread.
namespace grainrange {

struct SoftRange {
    int32_t least { 0 };
    int32_t most { 0 };

    // Takes value with weight w: a value beyond a bound moves it by w / 256 of the gap (rounded).
    void Take(int32_t value, int32_t weight)
    {
        if (value > most)
            most += ((value - most) * weight + 127) >> 8;
        else if (value < least)
            least -= ((least - value) * weight + 127) >> 8;
    }
};

// A grain sample g (0..255) scaled by the strength: (g - 255 for a negative strength) strength, shifted
// down by 8 when shifted. Monotonic in g.
struct Scale {
    int32_t strength { 0 };
    bool shifted { true };

    int32_t operator()(int32_t g) const
    {
        const int32_t value = (strength < 0 ? g - 255 : g) * strength;
        return shifted ? value >> 8 : value;
    }
};

// The squared column distances dx^2 of the columns from left on: dx2[x - left].
struct Columns {
    const float* dx2 { nullptr };
    int32_t left { 0 };
};

// One row of the disc: its samples (samples[x], readable for x in [left - 8, right + 8): the wide form
// reads eight bytes at a time from where a block of columns meets the row), the cells [left, right) that
// lie in the disc and its dy^2.
struct Row {
    const uint8_t* samples { nullptr };
    int32_t left { 0 };
    int32_t right { 0 };
    float dy2 { 0 };
};

// The falloff index of column x on a row at dy2 (kFalloffEntries = 10000 and above outside the disc).
inline int32_t FalloffIndex(const Columns& columns, float dy2, int32_t x)
{
    const float half = columns.dx2[x - columns.left] + dy2 + 0.5f;
    return half < 10000.0f ? static_cast<int32_t>(half) : 10000;
}

// The rows of one grain job's disc: the centre (cx, cy), k = 100 / max(1, r) (squared distances in
// hundredths of the radius index the falloff table), the job's columns [left, right) with their squared
// distances dx^2 (dx = (x - cx) k, columns.dx2[x - left]), and whether the columns farther than the half
// chord plus 2 from the centre may be passed over (clip: radii up to 1000). A row's cells in the disc are
// those of its columns whose falloff index (the single-precision nearest(dx^2 + dy^2)) lies below 10000;
// they form one run, as the index only grows with |x - cx| (each float step is monotonic).
struct Disc {
    float cx { 0 };
    float cy { 0 };
    float k { 0 };
    bool clip { false };
    int32_t left { 0 };
    int32_t right { 0 };
    Columns columns;

    // Row y's cells in the disc, found afresh: [row->left, row->right) (right <= left when none) and its dy^2.
    void RowAt(int32_t y, Row* row) const;
    // The rows first, first + 1, ... of count rows into rows[0..count), as RowAt finds each. A row's run
    // is found from the row above it: of two rows the one nearer the centre row (the smaller dy^2) holds
    // the other's run, so the run above grows or shrinks into this row's by the few columns the chord moves.
    void Rows(int32_t first, int32_t count, Row* rows) const;
};

// The soft range of one row (right > left), every sample taken in turn; scaled[g] is Scale's value of g.
SoftRange RowRange(const Row& row, const Columns& columns, const int32_t* scaled, const int32_t* weights);

// The soft ranges of count rows into out (rows with right <= left are left as they are), by the chosen
// form. scaled holds scale's 256 values; weights the 10000 falloff weights.
void RowRanges(const Row* rows, int32_t count, const Columns& columns, const Scale& scale, const int32_t* scaled,
    const int32_t* weights, SoftRange* out);

// The greatest of the falloff weights at or past each index: bounds[i] = max(weights[i..10000)) for i
// below 10000, and bounds[10000] = 0 (10001 entries).
void BoundWeights(const int32_t* weights, int32_t* bounds);

// What the rows of one disc span together: the least of their soft ranges' lower bounds and the
// greatest of their upper bounds (any: some row has a cell). The weights must lie in 0..256 and the
// squared distances must not be negative; bounds is BoundWeights' table of the weights. With such
// weights no move passes the sample it moves toward, so a row's soft range lies within its own least
// and greatest sample, and a row whose samples all lie inside what the rows measured so far span cannot
// widen it; nor can a row whose first sample lies inside and whose samples beyond it lie too near it
// for the row's greatest weight (no cell of a row weighs more than bounds[] at its centre column) to
// move a bound by one. The lead rows and the rows around the widest, eight in all, are measured first,
// then the rest outward from those, eight at a time of those that might widen the span so far. The
// answer is the one every row measured would give, whichever rows lead; leastRow and mostRow name the
// first row measured whose soft range reached the least and the greatest (-1 when none has cells): a
// stroke's next dab, which covers nearly the same grain, measures the rows there first, so that its
// first group nearly always spans what the disc spans and the other rows are passed over.
struct DiscRange {
    int32_t least { 0 };
    int32_t most { 0 };
    bool any { false };
    int32_t leastRow { -1 };
    int32_t mostRow { -1 };
};
// The rows (indices into the disc's rows) to measure first: -1, a row outside the disc's rows or one
// without cells is no lead.
struct DiscLeads {
    int32_t least { -1 };
    int32_t most { -1 };
};
DiscRange MeasureDisc(const Row* rows, int32_t count, const Columns& columns, const Scale& scale, const int32_t* scaled,
    const int32_t* weights, const int32_t* bounds, DiscLeads leads = {});

// The baseline form alone, and the AVX2 form alone (call it only where ProcessorRunsAVX2). The AVX2 form
// answers false, having written nothing, for rows whose samples lie too far apart to reach from one
// another by a 32-bit offset.
void RowRangesBaseline(const Row* rows, int32_t count, const Columns& columns, const int32_t* scaled,
    const int32_t* weights, SoftRange* out);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_GRAIN_RANGES_AVX2 1
bool RowRangesAVX2(
    const Row* rows, int32_t count, const Columns& columns, const Scale& scale, const int32_t* weights, SoftRange* out);
#endif

} // namespace grainrange
