#include <imaging/Resample.h>

#include <imaging/BilinearRows.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CRLE.h>
#include <imaging/CRLE8.h>
#include <imaging/CRLE8Reader.h>
#include <imaging/CRLEReader.h>
#include <imaging/ImageCopy.h>
#include <imaging/WholeImageSteps.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>

namespace {

constexpr int64_t kOne = 0x10000; // 1.0 in 16.16
constexpr int64_t kHalf = 0x8000;
constexpr int64_t kBoxStep = 0x20000; // reductions of 2x and more average boxes

// The source distance per destination pixel in 16.16: source size x 65536 / destination size.
struct Steps {
    int64_t x;
    int64_t y;
};

Steps StepsFor(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height)
{
    return { static_cast<int64_t>(sourceWidth) * kOne / width, static_cast<int64_t>(sourceHeight) * kOne / height };
}

// The position of destination pixel 0: one step in, less one source pixel, so the samples end on the
// last source pixel; for enlargements beyond 2x half a pixel before the first, which repeats it.
int64_t StartFor(int64_t step)
{
    return step >= kHalf ? step - kOne : -kHalf;
}

// The source rows a destination row at 16.16 position sy interpolates between.
struct RowPair {
    int32_t upper;
    int32_t lower;
};

RowPair RowsAt(int64_t sy, int32_t sourceHeight)
{
    if (sy < 0)
        return { 0, 0 };
    const int64_t iy = sy >> 16;
    if (iy >= sourceHeight - 1) {
        const int32_t last = static_cast<int32_t>(std::min<int64_t>(iy, sourceHeight - 1));
        return { last, last };
    }
    return { static_cast<int32_t>(iy), static_cast<int32_t>(iy + 1) };
}

// The source column at 16.16 position sx, and whether it has a right neighbour to interpolate with
// (not the last column, and not a position before column 0, which repeats column 0).
struct Column {
    int32_t ix;
    bool inside;
};

Column ColumnAt(int64_t sx, int32_t sourceWidth)
{
    if (sx < 0)
        return { 0, false };
    const int64_t ix = sx >> 16;
    if (ix < sourceWidth - 1)
        return { static_cast<int32_t>(ix), true };
    return { static_cast<int32_t>(std::min<int64_t>(ix, sourceWidth - 1)), false };
}

uint32_t Fraction(int64_t position)
{
    return static_cast<uint32_t>((position >> 8) & 255);
}

// Row interpolation weight for CPixel::Lerp: fy 0..255 mapped onto 0..256.
uint32_t LerpWeight(uint32_t fy)
{
    return (fy * 0x810101u) >> 23;
}

inline void Store(uint8_t& out, uint8_t value)
{
    out = value;
}
inline void Store(uint8_t& out, uint32_t value)
{
    out = Grey8FromPixel(value);
}
inline void Store(uint32_t& out, uint8_t value)
{
    out = PixelFromGrey8(value);
}
inline void Store(uint32_t& out, uint32_t value)
{
    out = value;
}

// The three bilinear kernels. inside: ix + 1 exists; otherwise the column repeats and only the rows
// interpolate.
struct Bilinear8 {
    using Pixel = uint8_t;
    static uint8_t Sample(const uint8_t* upper, const uint8_t* lower, Column c, uint32_t fx, uint32_t fy)
    {
        if (c.inside) {
            const uint32_t top = CPixel::LerpChannel(upper[c.ix], upper[c.ix + 1], fx);
            const uint32_t bottom = CPixel::LerpChannel(lower[c.ix], lower[c.ix + 1], fx);
            return static_cast<uint8_t>(CPixel::LerpChannel(top, bottom, fy));
        }
        return static_cast<uint8_t>(CPixel::LerpChannel(upper[c.ix], lower[c.ix], fy));
    }
};

struct Bilinear32 {
    using Pixel = uint32_t;
    static uint32_t Sample(const uint32_t* upper, const uint32_t* lower, Column c, uint32_t fx, uint32_t fy)
    {
        if (c.inside)
            return CPixel::Bilerp(upper[c.ix], upper[c.ix + 1], lower[c.ix], lower[c.ix + 1], fx, fy);
        uint32_t out;
        CPixel::Lerp(out, upper[c.ix], lower[c.ix], LerpWeight(fy));
        return out;
    }
};

// Alpha-weighted, so transparent neighbours do not darken the colour. In the repeated column two rows of
// equal alpha take the plain row interpolation; rows of different alpha are weighted by alpha there
// too, or the picture's last column would take the colour of transparent pixels below or above it.
struct AlphaBilinear32 {
    using Pixel = uint32_t;
    static uint32_t Sample(const uint32_t* upper, const uint32_t* lower, Column c, uint32_t fx, uint32_t fy)
    {
        if (c.inside)
            return CPixel::Bilinear(upper[c.ix], upper[c.ix + 1], lower[c.ix], lower[c.ix + 1], fx, fy);
        const uint32_t top = upper[c.ix];
        const uint32_t bottom = lower[c.ix];
        if (CPixel::A(top) != CPixel::A(bottom))
            return CPixel::Bilinear(top, top, bottom, bottom, 0, fy);
        uint32_t out;
        CPixel::Lerp(out, top, bottom, LerpWeight(fy));
        return out;
    }
};

// 16.16 positions sx = x0 + x * stepX, sy = y0 + y * stepY; 8-bit fractions fx = (sx >> 8) & 255,
// fy likewise; value = Kernel (upper row, lower row, column, fx, fy), stored converted.
template<typename Kernel, typename Destination>
void BilinearWalk(CImNavBase& destination, CImNavBase& source, Steps steps)
{
    using Source = typename Kernel::Pixel;
    const int32_t sourceWidth = source.Width();
    const int32_t sourceHeight = source.Height();
    const int64_t x0 = StartFor(steps.x);
    const int64_t y0 = StartFor(steps.y);
    for (int32_t y = 0; y < destination.Height(); ++y) {
        const int64_t sy = y0 + y * steps.y;
        const uint32_t fy = Fraction(sy);
        const RowPair rows = RowsAt(sy, sourceHeight);
        const auto* upper = reinterpret_cast<const Source*>(source.RowAddress(rows.upper));
        const auto* lower = reinterpret_cast<const Source*>(source.RowAddress(rows.lower));
        auto* out = reinterpret_cast<Destination*>(destination.RowAddress(y));
        int64_t sx = x0;
        for (int32_t x = 0; x < destination.Width(); ++x, sx += steps.x)
            Store(out[x], Kernel::Sample(upper, lower, ColumnAt(sx, sourceWidth), Fraction(sx), fy));
    }
}

// The per-column plan of a 32-bit row walk and its scratch rows, all in one block: per column ix, fx
// and inside, fx spread to four lanes with 256 - fx likewise; per cached row four channels and the pair
// alpha; two scratch pair alphas. The inside columns form one run [firstInside, endInside).
struct RowsWalkPlan {
    size_t width;
    uint16_t* hUpper;
    uint16_t* hLower;
    uint16_t* pairUpper;
    uint16_t* pairLower;
    uint16_t* pairScratch;
    const int32_t* columnIndex;
    const uint32_t* columnFraction;
    bilinear::Columns columns;
    size_t firstInside;
    size_t endInside;
};

size_t RowsWalkBlockBytes(size_t width)
{
    const size_t perColumn = sizeof(int32_t) + sizeof(uint32_t) + sizeof(uint8_t)
        + 2 * (4 * sizeof(uint16_t) + sizeof(uint16_t)) + 2 * sizeof(uint16_t) + 2 * 4 * sizeof(uint16_t);
    return width * perColumn;
}

// Lays the plan out in block (RowsWalkBlockBytes(width) bytes) and works out every destination column's
// source column, inside flag and fraction once.
RowsWalkPlan PlanRowsWalk(void* block, size_t width, int32_t sourceWidth, Steps steps)
{
    RowsWalkPlan plan {};
    plan.width = width;
    plan.hUpper = static_cast<uint16_t*>(block);
    plan.hLower = plan.hUpper + 4 * width;
    plan.pairUpper = plan.hLower + 4 * width;
    plan.pairLower = plan.pairUpper + width;
    plan.pairScratch = plan.pairLower + width;
    uint16_t* weightLanes = plan.pairScratch + 2 * width;
    uint16_t* weightRests = weightLanes + 4 * width;
    auto* columnIndex = reinterpret_cast<int32_t*>(weightRests + 4 * width);
    auto* columnFraction = reinterpret_cast<uint32_t*>(columnIndex + width);
    auto* columnInside = reinterpret_cast<uint8_t*>(columnFraction + width);

    int64_t sx = StartFor(steps.x);
    for (size_t x = 0; x < width; ++x, sx += steps.x) {
        const Column c = ColumnAt(sx, sourceWidth);
        columnIndex[x] = c.ix;
        columnInside[x] = c.inside ? 1 : 0;
        columnFraction[x] = Fraction(sx);
    }
    // Positions grow along the row, so the inside columns form one run [firstInside, endInside).
    size_t firstInside = 0;
    while (firstInside < width && !columnInside[firstInside])
        ++firstInside;
    size_t endInside = firstInside;
    while (endInside < width && columnInside[endInside])
        ++endInside;
    plan.firstInside = firstInside;
    plan.endInside = endInside;
    plan.columnIndex = columnIndex;
    plan.columnFraction = columnFraction;
    bilinear::SpreadColumnWeights(columnFraction, width, weightLanes, weightRests);
    plan.columns = bilinear::Columns { columnIndex, columnFraction, weightLanes, weightRests };
    return plan;
}

// The repeated columns lie at the two ends of the row: before the first inside column and after the
// last; they take the kernel's repeated-column rule.
template<bool AlphaWeighted>
inline void RepeatedColumns(
    const RowsWalkPlan& plan, uint32_t* out, const uint32_t* upper, const uint32_t* lower, uint32_t fy)
{
    using Kernel = std::conditional_t<AlphaWeighted, AlphaBilinear32, Bilinear32>;
    for (size_t x = 0; x < plan.firstInside; ++x)
        out[x] = Kernel::Sample(upper, lower, Column { plan.columnIndex[x], false }, plan.columnFraction[x], fy);
    for (size_t x = plan.endInside; x < plan.width; ++x)
        out[x] = Kernel::Sample(upper, lower, Column { plan.columnIndex[x], false }, plan.columnFraction[x], fy);
}

// Reducing: no two destination rows share a pair of source rows, so each row is made in one pass
// (bilinear::Row) with no stored horizontal step, except that of a lower row which the next destination
// row takes as its upper one (hKept and pairKept, source row keptRow). The alpha-weighted kernel has the
// pair alphas of both rows stored for its correction pass: the kept ones, or scratch (pairScratchUpper,
// pairScratchLower) for rows not kept.
template<bool AlphaWeighted>
void ReducingRowsWalk32(CImNavBase& destination, CImNavBase& source, Steps steps, const RowsWalkPlan& plan)
{
    const int32_t sourceHeight = source.Height();
    const int64_t y0 = StartFor(steps.y);
    const size_t width = plan.width;
    uint16_t* hKept = plan.hUpper;
    uint16_t* hSpare = plan.hLower;
    uint16_t* pairKept = plan.pairUpper;
    uint16_t* pairSpare = plan.pairLower;
    uint16_t* pairScratchUpper = plan.pairScratch;
    uint16_t* pairScratchLower = plan.pairScratch + width;
    int32_t keptRow = -1;
    for (int32_t y = 0; y < destination.Height(); ++y) {
        const int64_t sy = y0 + y * steps.y;
        const uint32_t fy = Fraction(sy);
        const RowPair rows = RowsAt(sy, sourceHeight);
        const bool lastRow = y + 1 == destination.Height();
        const bool keep = !lastRow && RowsAt(sy + steps.y, sourceHeight).upper == rows.lower;
        const bool cached = rows.upper == keptRow;
        const auto* upper = reinterpret_cast<const uint32_t*>(source.RowAddress(rows.upper));
        const auto* lower = reinterpret_cast<const uint32_t*>(source.RowAddress(rows.lower));
        auto* out = reinterpret_cast<uint32_t*>(destination.RowAddress(y));
        uint16_t* pairOfUpper = cached ? pairKept : pairScratchUpper;
        uint16_t* pairOfLower = keep ? pairSpare : pairScratchLower;
        bilinear::Row(out, upper, lower, plan.columns, plan.firstInside, plan.endInside, fy,
            { cached ? hKept : nullptr, keep ? hSpare : nullptr, AlphaWeighted ? pairOfUpper : nullptr,
                AlphaWeighted ? pairOfLower : nullptr });
        RepeatedColumns<AlphaWeighted>(plan, out, upper, lower, fy);
        if constexpr (AlphaWeighted)
            bilinear::AlphaFix(
                out, upper, lower, plan.columns, pairOfUpper, pairOfLower, plan.firstInside, plan.endInside, fy);
        keptRow = keep ? rows.lower : -1;
        if (keep) {
            std::swap(hKept, hSpare);
            std::swap(pairKept, pairSpare);
        }
    }
}

// Enlarging: the horizontal step of each source row is stored once and kept while the destination rows
// that read that row are written; a destination row is then lerp(hUpper, hLower, fy).
template<bool AlphaWeighted>
void EnlargingRowsWalk32(CImNavBase& destination, CImNavBase& source, Steps steps, const RowsWalkPlan& plan)
{
    const int32_t sourceHeight = source.Height();
    const int64_t y0 = StartFor(steps.y);
    const size_t width = plan.width;
    uint16_t* hUpper = plan.hUpper;
    uint16_t* hLower = plan.hLower;
    uint16_t* pairUpper = plan.pairUpper;
    uint16_t* pairLower = plan.pairLower;
    // h[4x + c] = lerp(row[ix] channel c, row[ix + 1] channel c, fx) and pair[x] (alpha-weighted only),
    // over the inside columns (bilinear::Horizontal).
    auto fillRow = [&](const uint32_t* row, uint16_t* h, uint16_t* pair) {
        bilinear::Horizontal(row, plan.columns, plan.firstInside, plan.endInside, h, AlphaWeighted ? pair : nullptr);
    };
    int32_t cachedUpper = -1;
    int32_t cachedLower = -1;
    for (int32_t y = 0; y < destination.Height(); ++y) {
        const int64_t sy = y0 + y * steps.y;
        const uint32_t fy = Fraction(sy);
        const RowPair rows = RowsAt(sy, sourceHeight);
        const auto* upper = reinterpret_cast<const uint32_t*>(source.RowAddress(rows.upper));
        const auto* lower = reinterpret_cast<const uint32_t*>(source.RowAddress(rows.lower));
        if (rows.upper != cachedUpper) {
            // Moving down one source row: the old lower row becomes the upper one.
            if (rows.upper == cachedLower) {
                std::swap(hUpper, hLower);
                std::swap(pairUpper, pairLower);
                cachedUpper = cachedLower;
            } else {
                fillRow(upper, hUpper, pairUpper);
                cachedUpper = rows.upper;
            }
            cachedLower = -1;
        }
        if (rows.lower != cachedLower) {
            if (rows.lower == cachedUpper) {
                std::copy(hUpper, hUpper + 4 * width, hLower);
                std::copy(pairUpper, pairUpper + width, pairLower);
            } else {
                fillRow(lower, hLower, pairLower);
            }
            cachedLower = rows.lower;
        }
        auto* out = reinterpret_cast<uint32_t*>(destination.RowAddress(y));
        bilinear::Vertical(reinterpret_cast<uint8_t*>(out), hUpper, hLower, 4 * width, fy);
        RepeatedColumns<AlphaWeighted>(plan, out, upper, lower, fy);
        if constexpr (AlphaWeighted)
            bilinear::AlphaFix(
                out, upper, lower, plan.columns, pairUpper, pairLower, plan.firstInside, plan.endInside, fy);
    }
}

// 32-bit to 32-bit bilinear sampling (plain, or alpha-weighted when AlphaWeighted), the same values
// as BilinearWalk with Bilinear32 or AlphaBilinear32, computed in an order that does each step once:
// every destination column's source column, inside flag and fx are worked out once per call; the
// horizontal step of Bilerp, h = lerp(row[ix], row[ix + 1], fx) on each channel, once per source row,
// kept while the destination rows that read that row are written; a destination row is then
// lerp(hUpper, hLower, fy) channel by channel (blue, green, red, alpha: the bytes of a pixel in
// memory). When reducing in y no two destination rows share their pair of source rows, so a row is
// made in one pass from the two source rows instead, and only a lower row's h that the next
// destination row starts from is stored. Afterwards the columns without a right neighbour take the kernel's
// repeated-column rule, and for the alpha-weighted kernel every pixel whose four alphas are not all equal takes
// CPixel::Bilinear, and all four transparent gives 0 (pairAlpha holds the common alpha of a column
// pair, 256 when the two differ). false when the buffers cannot be had; the caller then walks pixel by
// pixel.
template<bool AlphaWeighted> bool BilinearRowsWalk32(CImNavBase& destination, CImNavBase& source, Steps steps)
{
    const size_t width = static_cast<size_t>(destination.Width());
    void* block = PXAlloc(RowsWalkBlockBytes(width));
    if (!block)
        return false;
    const RowsWalkPlan plan = PlanRowsWalk(block, width, source.Width(), steps);
    if (steps.y >= kOne)
        ReducingRowsWalk32<AlphaWeighted>(destination, source, steps, plan);
    else
        EnlargingRowsWalk32<AlphaWeighted>(destination, source, steps, plan);
    PXFree(block);
    return true;
}

// The source box of destination column (or row) i: from (i x step) >> 16 up to ((i + 1) x step) >> 16,
// exclusive, so the boxes tile the source exactly. With minimumOne, at least one pixel.
struct Span {
    int32_t begin;
    int32_t end;
};

Span BoxSpan(int32_t i, int64_t step, int32_t sourceSize, bool minimumOne)
{
    int64_t begin = (i * step) >> 16;
    int64_t end = ((i + 1) * step) >> 16;
    if (minimumOne)
        end = std::max(end, begin + 1);
    begin = std::min<int64_t>(begin, sourceSize);
    end = std::min<int64_t>(end, sourceSize);
    return { static_cast<int32_t>(begin), static_cast<int32_t>(end) };
}

// Sums over one box, 64-bit so that no box size can overflow them.
struct BoxSum {
    uint64_t a { 0 };
    uint64_t r { 0 };
    uint64_t g { 0 };
    uint64_t b { 0 };
    void Add(uint8_t v) { r += v; }
    void Add(uint32_t p)
    {
        a += CPixel::A(p);
        r += CPixel::R(p);
        g += CPixel::G(p);
        b += CPixel::B(p);
    }
};

// Straight averages over a box of n pixels, converted to the destination's pixel size.
inline void StoreMean(uint8_t& out, const BoxSum& s, uint64_t n, bool sourceIsGrey)
{
    out = static_cast<uint8_t>(sourceIsGrey ? s.r / n : (s.r + s.g + s.b) / (3 * n));
}
inline void StoreMean(uint32_t& out, const BoxSum& s, uint64_t n, bool sourceIsGrey)
{
    if (sourceIsGrey)
        out = PixelFromGrey8(static_cast<uint32_t>(s.r / n));
    else
        out = CPixel::Pack(static_cast<uint32_t>(s.a / n), static_cast<uint32_t>(s.r / n),
            static_cast<uint32_t>(s.g / n), static_cast<uint32_t>(s.b / n));
}

// Destination pixel (x, y) = the straight mean of source columns BoxSpan (x) and rows BoxSpan (y), each
// channel alone (alpha included); n = columns x rows; a pixel whose box is empty is left as it was.
// readRow (row, begin, end, sum) adds the source pixels [begin, end) of row to sum.
template<typename Source, typename Destination, typename ReadRow>
void BoxWalk(CImNavBase& destination, int32_t sourceWidth, int32_t sourceHeight, Steps steps, ReadRow readRow)
{
    constexpr bool sourceIsGrey = sizeof(Source) == 1;
    for (int32_t y = 0; y < destination.Height(); ++y) {
        const Span rows = BoxSpan(y, steps.y, sourceHeight, false);
        auto* out = reinterpret_cast<Destination*>(destination.RowAddress(y));
        for (int32_t x = 0; x < destination.Width(); ++x) {
            const Span columns = BoxSpan(x, steps.x, sourceWidth, false);
            const uint64_t n = static_cast<uint64_t>(columns.end - columns.begin) * (rows.end - rows.begin);
            if (n == 0)
                continue;
            BoxSum sum;
            for (int32_t row = rows.begin; row < rows.end; ++row)
                readRow(row, columns.begin, columns.end, sum);
            StoreMean(out[x], sum, n, sourceIsGrey);
        }
    }
}

bool Usable(const CImNavBase* nav)
{
    return nav && nav->IsLocked();
}
bool Empty(const CImNavBase& nav)
{
    return nav.Width() <= 0 || nav.Height() <= 0;
}
bool ResampledSize(int32_t bytesPerPixel)
{
    return bytesPerPixel == 1 || bytesPerPixel == 4;
}

template<typename Source> void BoxReduceFromNav(CImNavBase& destination, CImNavBase& source, Steps steps)
{
    auto readRow = [&source](int32_t row, int32_t begin, int32_t end, BoxSum& sum) {
        const auto* in = reinterpret_cast<const Source*>(source.RowAddress(row));
        for (int32_t x = begin; x < end; ++x)
            sum.Add(in[x]);
    };
    if (destination.BytesPerPixel() == 1)
        BoxWalk<Source, uint8_t>(destination, source.Width(), source.Height(), steps, readRow);
    else
        BoxWalk<Source, uint32_t>(destination, source.Width(), source.Height(), steps, readRow);
}

// Destination pixel (x, y) covers columns x0 .. max(x0 + 1, x1) and rows likewise. A = sum of alpha,
// R, G, B = sums of channel x alpha (64-bit); alpha = A / n, colour = R / A etc.; A = 0 gives 0.
void AlphaBoxWalk(CImNavBase& destination, CImNavBase& source, Steps steps)
{
    for (int32_t y = 0; y < destination.Height(); ++y) {
        const Span rows = BoxSpan(y, steps.y, source.Height(), true);
        uint32_t* out = reinterpret_cast<uint32_t*>(destination.RowAddress(y));
        for (int32_t x = 0; x < destination.Width(); ++x) {
            const Span columns = BoxSpan(x, steps.x, source.Width(), true);
            uint64_t a = 0;
            uint64_t r = 0;
            uint64_t g = 0;
            uint64_t b = 0;
            for (int32_t row = rows.begin; row < rows.end; ++row) {
                const uint32_t* in = reinterpret_cast<const uint32_t*>(source.RowAddress(row));
                for (int32_t column = columns.begin; column < columns.end; ++column) {
                    const uint32_t p = in[column];
                    const uint32_t alpha = CPixel::A(p);
                    a += alpha;
                    r += CPixel::R(p) * alpha;
                    g += CPixel::G(p) * alpha;
                    b += CPixel::B(p) * alpha;
                }
            }
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            const uint64_t n = static_cast<uint64_t>(columns.end - columns.begin) * (rows.end - rows.begin);
            out[x] = CPixel::Pack(static_cast<uint32_t>(a / n), static_cast<uint32_t>(r / a),
                static_cast<uint32_t>(g / a), static_cast<uint32_t>(b / a));
        }
    }
}

} // namespace

namespace {

// The checks before source is resampled into destination: 6 for a navigator that cannot be used, a
// source side past maxSourceSide or a pixel size without resampling; 0 (nothing to do) for an empty
// destination or source; a plain copy for equal sizes. nullopt when the resample goes ahead.
std::optional<int32_t> NavPrelude(CImNavBase* destination, CImNavBase* source, int32_t maxSourceSide)
{
    if (!Usable(destination) || !Usable(source))
        return kResultBadArgument;
    if (Empty(*destination))
        return kResultOK;
    if (source->Width() > maxSourceSide || source->Height() > maxSourceSide)
        return kResultBadArgument;
    if (destination->Width() == source->Width() && destination->Height() == source->Height())
        return CopyNav(destination, source);
    if (!ResampledSize(destination->BytesPerPixel()) || !ResampledSize(source->BytesPerPixel()))
        return kResultBadArgument;
    // An empty source has no pixel to sample; the destination stays as it was.
    if (Empty(*source))
        return kResultOK;
    return std::nullopt;
}

} // namespace

int32_t BoxReduceNav(CImNavBase* destination, CImNavBase* source)
{
    if (auto refused = NavPrelude(destination, source, std::numeric_limits<int32_t>::max()))
        return *refused;
    const Steps steps = StepsFor(source->Width(), source->Height(), destination->Width(), destination->Height());
    if (source->BytesPerPixel() == 1)
        BoxReduceFromNav<uint8_t>(*destination, *source, steps);
    else
        BoxReduceFromNav<uint32_t>(*destination, *source, steps);
    return kResultOK;
}

int32_t ScaleNav(CImNavBase* destination, CImNavBase* source, ResampleFilter filter)
{
    if (auto refused = NavPrelude(destination, source, kMaxScaleSource))
        return *refused;

    const Steps steps = StepsFor(source->Width(), source->Height(), destination->Width(), destination->Height());
    if (filter == ResampleFilter::Box && steps.x >= kBoxStep && steps.y >= kBoxStep)
        return BoxReduceNav(destination, source);

    const bool toGrey = destination->BytesPerPixel() == 1;
    if (source->BytesPerPixel() == 1) {
        if (toGrey)
            BilinearWalk<Bilinear8, uint8_t>(*destination, *source, steps);
        else
            BilinearWalk<Bilinear8, uint32_t>(*destination, *source, steps);
    } else {
        if (toGrey)
            BilinearWalk<Bilinear32, uint8_t>(*destination, *source, steps);
        else if (!BilinearRowsWalk32<false>(*destination, *source, steps))
            BilinearWalk<Bilinear32, uint32_t>(*destination, *source, steps);
    }
    return kResultOK;
}

int32_t ScaleNavBilinear32(CImNavBase* destination, CImNavBase* source)
{
    if (!Usable(destination) || !Usable(source))
        return kResultBadArgument;
    if (Empty(*destination))
        return kResultOK;
    if (destination->BytesPerPixel() != 4 || source->BytesPerPixel() != 4)
        return kResultBadArgument;
    if (destination->Width() == source->Width() && destination->Height() == source->Height())
        return CopyNav(destination, source);
    if (Empty(*source))
        return kResultOK;

    const Steps steps = StepsFor(source->Width(), source->Height(), destination->Width(), destination->Height());
    if (steps.x < kBoxStep && steps.y < kBoxStep) {
        if (!BilinearRowsWalk32<true>(*destination, *source, steps))
            BilinearWalk<AlphaBilinear32, uint32_t>(*destination, *source, steps);
    } else
        AlphaBoxWalk(*destination, *source, steps);
    return kResultOK;
}

namespace {

// The run-length form a compressed image reads from: a CImage's CRLE or a CImage8's CRLE8; both null
// for an image that is not compressed.
struct CompressedSource {
    const CRLE* colour { nullptr };
    const CRLE8* grey { nullptr };
    int32_t width { 0 };
    int32_t height { 0 };
};

CompressedSource CompressedSourceOf(CImageBase* image)
{
    CompressedSource source;
    if (!image->IsCompressed())
        return source;
    if (const CImage* colour = dynamic_cast<const CImage*>(image); colour && colour->Mask()) {
        source.colour = colour->Mask();
        source.width = source.colour->Width();
        source.height = source.colour->Height();
    } else if (const CImage8* grey = dynamic_cast<const CImage8*>(image); grey && grey->Mask()) {
        source.grey = grey->Mask();
        source.width = source.grey->Width();
        source.height = source.grey->Height();
    }
    return source;
}

// The checks before a compressed image is resampled into destination: 6 for a destination or image
// that cannot be used; 0 (nothing to do) for an empty destination, a pixel size without resampling, or
// an image that is not compressed or is empty. nullopt when the resample goes ahead from source.
std::optional<int32_t> CompressedPrelude(CImNavBase* destination, CImageBase* image, CompressedSource& source)
{
    if (!Usable(destination) || !image || !image->IsValid())
        return kResultBadArgument;
    if (Empty(*destination) || !ResampledSize(destination->BytesPerPixel()))
        return kResultOK;
    source = CompressedSourceOf(image);
    if ((!source.colour && !source.grey) || source.width <= 0 || source.height <= 0)
        return kResultOK;
    return std::nullopt;
}

// As BilinearWalk, sampling through a run-length reader: per row the reader is placed on rows
// sy >> 16 and (sy >> 16) + 1 (it clamps both), per column it samples at column sx >> 16 with
// fractions (sx >> 8) & 255 and fy; x grows by 0 or 1 source column per step for reductions below 2x,
// so most samples cost one read per row.
template<typename Reader, typename Destination> void ReaderWalk(CImNavBase& destination, Reader& reader, Steps steps)
{
    const int64_t x0 = StartFor(steps.x);
    const int64_t y0 = StartFor(steps.y);
    for (int32_t y = 0; y < destination.Height(); ++y) {
        const int64_t sy = y0 + y * steps.y;
        const int32_t row = static_cast<int32_t>(sy >> 16);
        reader.SeekTo(-1, row, row + 1);
        const uint32_t fy = Fraction(sy);
        auto* out = reinterpret_cast<Destination*>(destination.RowAddress(y));
        int64_t sx = x0;
        for (int32_t x = 0; x < destination.Width(); ++x, sx += steps.x) {
            if constexpr (std::is_same_v<Reader, CRLEReader>) {
                uint32_t value;
                reader.SampleBilinear(&value, static_cast<int32_t>(sx >> 16), Fraction(sx), fy);
                Store(out[x], value);
            } else {
                Store(out[x], reader.SampleBilinear(static_cast<int32_t>(sx >> 16), Fraction(sx), fy));
            }
        }
    }
}

template<typename Reader> void ReaderWalkTo(CImNavBase& destination, Reader& reader, Steps steps)
{
    if (destination.BytesPerPixel() == 1)
        ReaderWalk<Reader, uint8_t>(destination, reader, steps);
    else
        ReaderWalk<Reader, uint32_t>(destination, reader, steps);
}

// BoxWalk over a compressed source, for its pixel size and the destination's.
template<typename ReadRow>
void BoxWalkTo(CImNavBase& destination, const CompressedSource& source, Steps steps, ReadRow readRow)
{
    if (source.colour) {
        if (destination.BytesPerPixel() == 1)
            BoxWalk<uint32_t, uint8_t>(destination, source.width, source.height, steps, readRow);
        else
            BoxWalk<uint32_t, uint32_t>(destination, source.width, source.height, steps, readRow);
    } else {
        if (destination.BytesPerPixel() == 1)
            BoxWalk<uint8_t, uint8_t>(destination, source.width, source.height, steps, readRow);
        else
            BoxWalk<uint8_t, uint32_t>(destination, source.width, source.height, steps, readRow);
    }
}

} // namespace

int32_t BoxReduceRLEToNav(CImNavBase* destination, CImageBase* image)
{
    CompressedSource source;
    if (auto refused = CompressedPrelude(destination, image, source))
        return *refused;
    const Steps steps = StepsFor(source.width, source.height, destination->Width(), destination->Height());
    // Each row segment of a box: a seek to (begin, row), then end - begin reads.
    CRLECursor cursor;
    if (source.colour) {
        const CRLE& mask = *source.colour;
        BoxWalkTo(*destination, source, steps, [&](int32_t row, int32_t begin, int32_t end, BoxSum& sum) {
            mask.SeekTo(cursor, begin, row);
            for (int32_t x = begin; x < end; ++x)
                sum.Add(mask.ReadPixel(cursor));
        });
    } else {
        const CRLE8& mask = *source.grey;
        BoxWalkTo(*destination, source, steps, [&](int32_t row, int32_t begin, int32_t end, BoxSum& sum) {
            mask.SeekTo(cursor, begin, row);
            for (int32_t x = begin; x < end; ++x)
                sum.Add(mask.ReadByte(cursor));
        });
    }
    return kResultOK;
}

int32_t ScaleRLEToNav(CImNavBase* destination, CImageBase* image, ResampleFilter filter)
{
    CompressedSource source;
    if (auto refused = CompressedPrelude(destination, image, source))
        return *refused;
    // 64-bit steps: source width x 65536 would pass 2^31 from a width of 32768 on.
    const Steps steps = StepsFor(source.width, source.height, destination->Width(), destination->Height());
    if (filter == ResampleFilter::Box && steps.x >= kBoxStep && steps.y >= kBoxStep)
        return BoxReduceRLEToNav(destination, image);
    if (source.colour) {
        CRLEReader reader(*source.colour);
        ReaderWalkTo(*destination, reader, steps);
    } else {
        CRLE8Reader reader(*source.grey);
        ReaderWalkTo(*destination, reader, steps);
    }
    return kResultOK;
}

int32_t ScaleImage(CImageBase* destination, CImageBase* source, ResampleFilter filter)
{
    return WholeImageSteps::Run(
        destination, source, WholeImageSteps::Area::Whole,
        [filter](CImNavBase* to, CImNavBase* from) { return ScaleNav(to, from, filter); },
        [filter](CImNavBase* to, CImageBase* from) { return ScaleRLEToNav(to, from, filter); });
}

int32_t ScaleImage32(CImageBase* destination, CImageBase* source)
{
    if (source && source->IsCompressed())
        return kResultBadArgument;
    return WholeImageSteps::Run(
        destination, source, WholeImageSteps::Area::Whole, ScaleNavBilinear32, [](CImNavBase*, CImageBase*) {
            return kResultBadArgument; // not reached: a compressed source was refused above
        });
}
