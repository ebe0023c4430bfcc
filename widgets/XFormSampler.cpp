/*
 * Fills a run of output pixels from one image along a straight 16.16 walk. Sample first writes the
 * samples at both ends of the run that lack a full set of four source pixels, which leaves a
 * middle part that can be read without bounds checks. A horizontal walk does that part through a
 * column table and two stepped source rows, kept in one scratch block between calls. Other walks,
 * or a failed allocation, go through the gathering walk or pixel by pixel.
 */
#include <widgets/XFormSampler.h>

#include <foundation/vCMemory.h>
#include <imaging/BilinearRows.h>

namespace XFormSampling {

namespace {

    // Whether the four pixels of the sample at (u, v) lie inside the level.
    bool Inside(const Level& level, int64_t u, int64_t v)
    {
        // The + 1 covers the right and lower neighbours: with width 4, column 2 passes (3 < 4) and
        // column 3 does not.
        return u >= 0 && v >= 0 && (u >> 16) + 1 < level.width && (v >> 16) + 1 < level.height;
    }

    // Bytes per column of the scratch: index, fraction, four spread weights and four rests, and two
    // rows' four horizontal steps and pair alpha.
    constexpr size_t kBytesPerColumn
        = sizeof(int32_t) + sizeof(uint32_t) + 8 * sizeof(uint16_t) + 10 * sizeof(uint16_t);

} // namespace

RowSampler::~RowSampler()
{
    PXFree(m_block);
}

bool RowSampler::Reserve(size_t columns)
{
    if (columns <= m_capacity)
        return true;
    // Allocated before the old block is freed, so a failure leaves the old scratch and its table
    // usable.
    void* block = PXAlloc(columns * kBytesPerColumn);
    if (!block)
        return false;
    PXFree(m_block);
    m_block = block;
    m_capacity = columns;
    // The 4-byte arrays come before the 2-byte ones, which keeps each aligned. For 100 columns
    // they start at bytes 0, 400, 800, 1600, 2400, 3200, 4000 and 4200, ending at 4400.
    m_index = static_cast<int32_t*>(block);
    m_fraction = reinterpret_cast<uint32_t*>(m_index + columns);
    m_lanes = reinterpret_cast<uint16_t*>(m_fraction + columns);
    m_rests = m_lanes + 4 * columns;
    m_h[0] = m_rests + 4 * columns;
    m_h[1] = m_h[0] + 4 * columns;
    m_pair[0] = m_h[1] + 4 * columns;
    m_pair[1] = m_pair[0] + columns;
    m_tableEnd = 0;
    return true;
}

void RowSampler::PrepareColumns(const Level& level, int64_t u, size_t first, size_t end)
{
    if (m_tableEnd != 0 && m_tablePixels == level.pixels && m_tableU == u && m_tableStep == level.dU
        && m_tableFirst == first && m_tableEnd == end)
        return;
    // Entries are indexed by output column, not from first. With u = dU = 0x8000, columns 0, 1 and
    // 2 get index 0, 1, 1 and fraction 128, 0, 128.
    int64_t position = u + static_cast<int64_t>(first) * level.dU;
    for (size_t x = first; x < end; ++x, position += level.dU) {
        m_index[x] = static_cast<int32_t>(position >> 16);
        m_fraction[x] = static_cast<uint32_t>((position >> 8) & 255);
    }
    bilinear::SpreadColumnWeights(m_fraction + first, end - first, m_lanes + 4 * first, m_rests + 4 * first);
    m_tablePixels = level.pixels;
    // The kept rows were stepped with the previous columns, so they must go with the old table.
    m_keptRow[0] = m_keptRow[1] = -1;
    m_tableU = u;
    m_tableStep = level.dU;
    m_tableFirst = first;
    m_tableEnd = end;
}

RowSampler::Stepped RowSampler::StepRow(const Level& level, int64_t iy, int64_t other)
{
    for (int32_t slot = 0; slot < 2; ++slot) {
        if (m_keptRow[slot] == iy)
            return { m_h[slot], m_pair[slot] };
    }
    // Made into the slot that does not hold the other row of the pair.
    const int32_t slot = m_keptRow[0] == other ? 1 : 0;
    bilinear::Horizontal(level.pixels + iy * level.rowPixels, { m_index, m_fraction, m_lanes, m_rests }, m_tableFirst,
        m_tableEnd, m_h[slot], m_pair[slot]);
    // Moving from rows 4 and 5 to 5 and 6 finds row 5 kept and overwrites only row 4.
    m_keptRow[slot] = iy;
    return { m_h[slot], m_pair[slot] };
}

void RowSampler::Sample(const Level& level, uint32_t* out, int32_t n, int64_t u, int64_t v, bool wide)
{
    auto at = [&](size_t i, int64_t start, int64_t step) { return start + static_cast<int64_t>(i) * step; };
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    // The samples inside the level form one run [first, end): the walk is straight. The ends are
    // sampled one by one.
    size_t first = 0;
    while (first < count && !Inside(level, at(first, u, level.dU), at(first, v, level.dV))) {
        out[first] = level.Sample(at(first, u, level.dU), at(first, v, level.dV));
        ++first;
    }
    size_t end = count;
    while (end > first && !Inside(level, at(end - 1, u, level.dU), at(end - 1, v, level.dV))) {
        --end;
        out[end] = level.Sample(at(end, u, level.dU), at(end, v, level.dV));
    }
    if (first == end)
        return;
    // With dV 0 all samples share two source rows and one vertical fraction. Space is reserved for
    // count, not end - first, because the arrays are indexed by output column.
    if (level.dV == 0 && Reserve(count)) {
        PrepareColumns(level, u, first, end);
        const int64_t iy = v >> 16;
        const Stepped upper = StepRow(level, iy, iy + 1);
        const Stepped lower = StepRow(level, iy + 1, iy);
        const uint32_t fy = static_cast<uint32_t>((v >> 8) & 255);
        bilinear::Vertical(
            reinterpret_cast<uint8_t*>(out + first), upper.h + 4 * first, lower.h + 4 * first, 4 * (end - first), fy);
        const uint32_t* upperRow = level.pixels + iy * level.rowPixels;
        bilinear::AlphaFix(out, upperRow, upperRow + level.rowPixels, { m_index, m_fraction, m_lanes, m_rests },
            upper.pair, lower.pair, first, end, fy);
        return;
    }
    if (wide) {
        bilinear::Walk(out + first, level.pixels, level.rowPixels, at(first, u, level.dU), at(first, v, level.dV),
            level.dU, level.dV, end - first);
        return;
    }
    for (size_t i = first; i < end; ++i)
        out[i] = level.Sample(at(i, u, level.dU), at(i, v, level.dV));
}

} // namespace XFormSampling
