// The fill tool's flood fill: the colour match with its soft edge, and the scanline fill that marks its
// coverage in the target layer's transit tiles.
//
// Notation: S the seed's colour, C a cell's colour (CPixel words, 8-bit channels), t the tolerance 0..1,
// b = nearest(t x 65535) the tolerance in coverage units, d2 the squared RGB distance of C from S.
// Coverage is 16-bit: 0 not covered, 65535 full. Nearest() rounds halves away from zero.

#include <tools/CFillTool.h>

#include <canvas/CCanvas.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTileRows.h>
#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>
#include <tools/BrushMath.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace brushmath;

uint32_t CFillTool::MatchCoverage(uint32_t seed, uint32_t cell, float tolerance, int32_t soft)
{
    const int64_t alphaS = seed >> 24, alphaC = cell >> 24;
    const int64_t b = Nearest(tolerance * 65535.0f);
    if (alphaS == 0) {
        // A transparent seed takes transparent cells whole and cells whose alpha stays below the
        // tolerance, falling linearly from 65535 to 0 at alpha_C x 257 = b: 65535 - alpha_C x 16842495 / b
        // (16842495 = 65535 x 257).
        if (alphaC == 0)
            return 65535;
        if (alphaC * 257 >= b)
            return 0; // b > alpha_C x 257 > 0 below, so the division never meets b = 0
        return soft ? static_cast<uint32_t>(65535 - alphaC * 16842495 / b) : 65535;
    }
    if (alphaC == 0)
        return 0;
    auto channel = [](uint32_t colour, int shift) { return static_cast<int64_t>((colour >> shift) & 0xFF); };
    const int64_t dr = channel(cell, 16) - channel(seed, 16);
    const int64_t dg = channel(cell, 8) - channel(seed, 8);
    const int64_t db = channel(cell, 0) - channel(seed, 0);
    const int64_t d2 = dr * dr + dg * dg + db * db;
    // Accepted while d2 <= nearest(3 t^2 x 65535): t = 1 accepts every colour (3 x 255^2 lies below).
    if (d2 > Nearest(3.0f * tolerance * tolerance * 65535.0f))
        return 0;
    if (!soft)
        return 65535;
    // q = nearest(sqrt(d2 x 21845)) x 65535 / b reaches 65535 at the threshold, so the coverage falls
    // linearly with the distance. b = 0 (tolerance 0) would divide by 0: only the seed's own colour
    // covers then, fully.
    int64_t coverage = 0;
    if (b == 0) {
        coverage = d2 == 0 ? 65535 : 0;
    } else {
        const int64_t q = static_cast<int64_t>(std::llround(std::sqrt(static_cast<double>(d2) * 21845.0))) * 65535 / b;
        coverage = 65535 - std::min<int64_t>(q, 65535);
    }
    // A cell thinner than the seed covers in proportion.
    if (alphaC < alphaS)
        coverage = coverage * alphaC / alphaS;
    return static_cast<uint32_t>(coverage);
}

namespace {

// A seed waiting on the fill's stack.
struct SFillSeed {
    int32_t x;
    int32_t y;
};

// The coverage of the source's colours: MatchCoverage with its last answer kept, since a fill meets
// long stretches of one colour (a cell where the source has no tile is colour 0).
class CoverageOf {
public:
    CoverageOf(uint32_t seed, float tolerance, int32_t soft)
        : m_seed(seed)
        , m_tolerance(tolerance)
        , m_soft(soft)
        , m_lastCoverage(CFillTool::MatchCoverage(seed, 0, tolerance, soft))
    {
    }
    uint32_t operator()(uint32_t colour)
    {
        if (colour != m_lastColour) {
            m_lastColour = colour;
            m_lastCoverage = CFillTool::MatchCoverage(m_seed, colour, m_tolerance, m_soft);
        }
        return m_lastCoverage;
    }
    // The colour last asked for and its coverage.
    uint32_t LastColour() const { return m_lastColour; }
    uint32_t LastCoverage() const { return m_lastCoverage; }

private:
    uint32_t m_seed;
    float m_tolerance;
    int32_t m_soft;
    uint32_t m_lastColour { 0 };
    uint32_t m_lastCoverage;
};

// The fast paths below take four cells at once: four transit values are one 64-bit word.
constexpr int32_t kQuad = 4;

uint64_t QuadOfTransit(const uint16_t* values)
{
    uint64_t word;
    std::memcpy(&word, values, sizeof(word));
    return word;
}

// Whether none of the four transit values is 0.
bool QuadAllCovered(uint64_t word)
{
    constexpr uint64_t kLow = 0x0001000100010001u, kHigh = 0x8000800080008000u;
    // A lane of 0 borrows through its top bit; a lane of 0x8000 or above has its top bit set already.
    return ((word - kLow) & ~word & kHigh) == 0;
}

// Whether the four cells from cells all have colour.
bool QuadAllOf(const PaintCell* cells, uint32_t colour)
{
    return ((cells[0].colour ^ colour) | (cells[1].colour ^ colour) | (cells[2].colour ^ colour)
               | (cells[3].colour ^ colour))
        == 0;
}

// A tile row of colour 0 and of coverage 0, read where the source or the transit tile is missing.
const PaintCell kBareCells[CPaintCellMap::kTileSize] {};
const uint16_t kBareTransit[CPaintCellMap::kTileSize] {};

// One row of the fill: the source's cells and the target's transit values of the tile holding the
// column last asked for, so a walk along the row looks a tile up once per 128 cells. A missing tile
// reads as bare cells or as coverage 0; its transit tile is made by the first value stored.
class FloodRow {
public:
    FloodRow(CPaintCellMap* target, CPaintCellMap* source, int32_t y)
        : m_target(target)
        , m_source(source)
        , m_y(y)
    {
    }
    uint32_t Colour(int32_t x)
    {
        Seek(x);
        return m_cells[x & kMask].colour;
    }
    uint16_t Transit(int32_t x)
    {
        Seek(x);
        return m_transit[x & kMask];
    }
    // Stores a non-zero value (its transit tile made first); 0 is not stored. false when the tile
    // cannot be made.
    bool Write(int32_t x, uint32_t value)
    {
        if (value == 0)
            return true;
        Seek(x);
        return Store(x & kMask, value);
    }

    // Covers the cells from x rightward (to end) while they are uncovered with non-zero coverage, a
    // tile stretch at a time; *stop the first cell that stopped the run (unchanged when none did).
    bool RunRight(int32_t x, int32_t end, CoverageOf& coverage, int32_t* stop)
    {
        while (x < end) {
            Seek(x);
            const int32_t at = x & kMask;
            const int32_t n = celltilerows::StretchLength(x, end);
            int32_t i = at;
            if (!CoverStretch(&i, at + n, coverage))
                return false;
            if (i < at + n) {
                *stop = x + (i - at);
                return true;
            }
            x += n;
        }
        return true;
    }
    // The same leftward from x (to 0).
    bool RunLeft(int32_t x, CoverageOf& coverage, int32_t* stop)
    {
        while (x >= 0) {
            Seek(x);
            const int32_t at = x & kMask;
            for (int32_t i = at; i >= 0; --i) {
                const uint32_t c = Covers(i, coverage);
                if (c == 0) {
                    *stop = x - (at - i);
                    return true;
                }
                if (!Store(i, c))
                    return false;
            }
            x -= at + 1;
        }
        return true;
    }

    // Pushes one seed per stretch of coverable, uncovered cells between left and right (covered
    // cells are passed over inside a stretch). false when the stack cannot grow.
    bool PushStretches(int32_t left, int32_t right, CoverageOf& coverage, vCArray<SFillSeed>& stack)
    {
        bool inSpan = false;
        for (int32_t x = left; x <= right;) {
            Seek(x);
            const int32_t n = celltilerows::StretchLength(x, right + 1);
            const int32_t at = x & kMask;
            for (int32_t i = at; i < at + n;) {
                if (i + kQuad <= at + n && PassQuad(i, coverage, &inSpan)) {
                    i += kQuad;
                    continue;
                }
                if (m_transit[i] == 0) {
                    if (coverage(m_cells[i].colour) == 0) {
                        inSpan = false;
                    } else if (!inSpan) {
                        if (stack.Add({ x + (i - at), m_y }))
                            return false;
                        inSpan = true;
                    }
                }
                ++i;
            }
            x += n;
        }
        return true;
    }

private:
    static constexpr int32_t kMask = CPaintCellMap::kTileSize - 1;
    // The coverage the cell at column offset i of the held tile takes: 0 when it is covered already.
    uint32_t Covers(int32_t i, CoverageOf& coverage) const
    {
        if (m_transit[i] != 0)
            return 0;
        return coverage(m_cells[i].colour);
    }
    // Covers the held tile's cells from *i to end while they are uncovered with non-zero coverage;
    // *i the first cell that stopped (end when none did). Four cells of the last colour at once while
    // they are uncovered.
    bool CoverStretch(int32_t* i, int32_t end, CoverageOf& coverage)
    {
        int32_t k = *i;
        while (k < end) {
            const uint32_t c = coverage.LastCoverage();
            if (c != 0 && m_made && k + kQuad <= end && QuadOfTransit(m_transit + k) == 0
                && QuadAllOf(m_cells + k, coverage.LastColour())) {
                const uint64_t quad = c * 0x0001000100010001u;
                std::memcpy(m_transit + k, &quad, sizeof(quad));
                k += kQuad;
                continue;
            }
            const uint32_t one = Covers(k, coverage);
            if (one == 0)
                break;
            if (!Store(k, one))
                return false;
            ++k;
        }
        *i = k;
        return true;
    }
    // Passes over the four cells from i when what they do to the stretch scan is known without
    // pushing: (a) all covered, which leaves the scan as it was, or all of the last colour and (b) of
    // coverage 0, or (c) inside a stretch with non-zero coverage. false when they must be looked at
    // one by one.
    bool PassQuad(int32_t i, const CoverageOf& coverage, bool* inSpan) const
    {
        if (QuadAllCovered(QuadOfTransit(m_transit + i)))
            return true;
        if (!QuadAllOf(m_cells + i, coverage.LastColour()))
            return false;
        if (coverage.LastCoverage() == 0) {
            // At least one of them is an uncovered cell of coverage 0, which ends the stretch.
            *inSpan = false;
            return true;
        }
        return *inSpan;
    }
    // Stores a non-zero value at offset i of the held tile's row, making the transit tile first.
    bool Store(int32_t i, uint32_t value)
    {
        if (!m_made) {
            uint16_t* made = celltilerows::TransitAt(m_target, m_column << CPaintCellMap::kTileShift, m_y, true);
            if (!made)
                return false;
            m_transit = made;
            m_made = true;
        }
        m_transit[i] = static_cast<uint16_t>(value);
        return true;
    }
    void Seek(int32_t x)
    {
        const int32_t column = x >> CPaintCellMap::kTileShift;
        if (column == m_column)
            return;
        m_column = column;
        const PaintCell* cells = celltilerows::CellsAt(m_source, x & ~kMask, m_y, false);
        uint16_t* transit = celltilerows::TransitAt(m_target, x & ~kMask, m_y, false);
        m_cells = cells ? cells : kBareCells;
        // The bare row is only read: Store makes the tile before it writes.
        m_transit = transit ? transit : const_cast<uint16_t*>(kBareTransit);
        m_made = transit != nullptr;
    }
    CPaintCellMap* m_target;
    CPaintCellMap* m_source;
    int32_t m_y;
    int32_t m_column { -1 };
    const PaintCell* m_cells { kBareCells };
    uint16_t* m_transit { const_cast<uint16_t*>(kBareTransit) };
    bool m_made { false }; // m_transit points into a transit tile, not at the bare row
};

// Fills row's run from the seed x: the seed itself (its coverage written even when 0, which is not
// stored), then left and right until a covered cell or a cell of coverage 0 stops each side; *left and
// *right the cells that stopped them or the row's ends. false when a transit tile cannot be made.
bool FillRun(FloodRow& row, int32_t x, int32_t width, CoverageOf& coverage, int32_t* left, int32_t* right)
{
    if (!row.Write(x, coverage(row.Colour(x))))
        return false;
    int32_t stop = -1;
    if (!row.RunLeft(x - 1, coverage, &stop))
        return false;
    *left = std::max(stop, 0);
    *right = x;
    if (x < width - 1) {
        stop = width;
        if (!row.RunRight(x + 1, width, coverage, &stop))
            return false;
        *right = std::min(stop, width - 1);
    }
    return true;
}

} // namespace

int32_t CFillTool::FloodFill(int32_t seedX, int32_t seedY, SStrokeTarget* target, CPaintCellMap* source)
{
    // A scanline fill with an explicit stack of seeds over 8-connected cells of non-zero coverage. A
    // popped seed not yet covered has its row filled left and right until a covered cell or a cell of
    // coverage 0 stops each run; the run's ends L and R are the cells that stopped it (or the row's
    // ends), so the rows above and below, scanned from L to R, reach the diagonal neighbours too. Each
    // stretch of coverable, still uncovered cells there pushes one seed. Non-zero coverage in the
    // transit tiles marks a cell done, so nothing else records where the fill has been. The first seed
    // is filled from even when its own coverage is 0. The cells, the dirty spans, the rows reached and
    // the undo blocks do not depend on the order the seeds are taken in.
    // Out of memory (the stack cannot grow, or a transit tile cannot be made) ends the fill with 5: its
    // transit tiles are freed, so the layer stays as it was.
    CPaintCellMap* map = target->cells->Map();
    const int32_t width = map->Width(), height = map->Height();
    // Held while the fill runs, so that paged-out maps are paged in.
    CPaintCellNav write(map, nullptr), read(source, nullptr);
    CoverageOf coverage(m_SeedColour, Unit(m_rTolerance), m_fSoftEdge);
    vCArray<SFillSeed> stack { -1 };
    auto fail = [map]() {
        map->FreeTransitTiles();
        return kResultOutOfMemory;
    };
    if (stack.Add({ seedX, seedY }))
        return fail();
    while (stack.GetCount() > 0) {
        const SFillSeed seed = stack[stack.GetCount() - 1];
        stack.Truncate(stack.GetCount() - 1);
        const int32_t x = seed.x, y = seed.y;
        FloodRow row(map, source, y);
        if (row.Transit(x) != 0)
            continue; // filled by a run since it was pushed
        int32_t left = 0, right = 0;
        if (!FillRun(row, x, width, coverage, &left, &right))
            return fail();
        for (const int32_t next : { y + 1, y - 1 }) {
            FloodRow neighbour(map, source, next);
            if (next >= 0 && next < height && !neighbour.PushStretches(left, right, coverage, stack))
                return fail();
        }
        // The run's bookkeeping: the dirty span, the rows reached and the undo blocks of the run, saved
        // before the stroke end changes its cells.
        m_pCanvas->AddDirtySpan(y, left, right);
        m_nFillTop = std::min(m_nFillTop, y);
        m_nFillBottom = std::max(m_nFillBottom, y);
        const vCRect run { left, y, right + 1, y + 1 };
        m_pCanvas->UndoStoreRegion(target, &run);
    }
    return kResultOK;
}
