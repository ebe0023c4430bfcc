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
#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>
#include <tools/BrushMath.h>

#include <algorithm>
#include <cmath>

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

// The source's colours as the fill compares them: a cell where the source has no tile is colour 0.
class SourceReader {
public:
    SourceReader(CPaintCellMap* source, uint32_t seed, float tolerance, int32_t soft)
        : m_nav(source, nullptr)
        , m_seed(seed)
        , m_tolerance(tolerance)
        , m_soft(soft)
    {
    }
    uint32_t CoverageAt(int32_t x, int32_t y)
    {
        const PaintCell* cell = m_nav.SeekCell(x, y);
        return CFillTool::MatchCoverage(m_seed, cell ? cell->colour : 0, m_tolerance, m_soft);
    }

private:
    CPaintCellNav m_nav;
    uint32_t m_seed;
    float m_tolerance;
    int32_t m_soft;
};

} // namespace

int32_t CFillTool::FloodFill(int32_t seedX, int32_t seedY, SStrokeTarget* target, CPaintCellMap* source)
{
    // A scanline fill with an explicit stack of seeds. A popped seed's row is filled left and right
    // until a covered cell or a cell of coverage 0 stops each run; the run's ends L and R are the cells
    // that stopped it (or the row's ends), so the rows above and below, scanned from L to R, reach the
    // diagonal neighbours too. Each stretch of coverable, still uncovered cells there pushes one seed
    // (the row below first, so the row above is taken first). Non-zero coverage in the transit tiles
    // marks a cell done, so nothing else records where the fill has been.
    // Out of memory (the stack cannot grow, or a transit tile cannot be made) ends the fill with 5: its
    // transit tiles are freed, so the layer stays as it was.
    CPaintCellMap* map = target->cells->Map();
    const int32_t width = map->Width(), height = map->Height();
    CPaintCellNav write(map, nullptr);
    SourceReader colours(source, m_SeedColour, Unit(m_rTolerance), m_fSoftEdge);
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
        // 1. The popped cell, written even with coverage 0.
        (void)write.SeekTransit(x, y);
        if (write.WriteTransitNext(static_cast<uint16_t>(colours.CoverageAt(x, y))))
            return fail();
        // 2. The left run.
        int32_t left = 0;
        for (int32_t xl = x - 1; xl >= 0; --xl) {
            uint32_t c = 0;
            if (write.SeekTransit(xl, y) != 0 || (c = colours.CoverageAt(xl, y)) == 0) {
                left = xl;
                break;
            }
            if (write.WriteTransitNext(static_cast<uint16_t>(c)))
                return fail();
        }
        // 3. The right run.
        int32_t right = x;
        if (x < width - 1) {
            right = width - 1;
            for (int32_t xr = x + 1; xr < width; ++xr) {
                uint32_t c = 0;
                if (write.SeekTransit(xr, y) != 0 || (c = colours.CoverageAt(xr, y)) == 0) {
                    right = xr;
                    break;
                }
                if (write.WriteTransitNext(static_cast<uint16_t>(c)))
                    return fail();
            }
        }
        // 4. The row below, then the row above: one seed per stretch of coverable uncovered cells.
        for (const int32_t row : { y + 1, y - 1 }) {
            if (row < 0 || row >= height)
                continue;
            bool inSpan = false;
            for (int32_t xs = left; xs <= right; ++xs) {
                if (write.SeekTransit(xs, row) != 0)
                    continue;
                if (colours.CoverageAt(xs, row) == 0) {
                    inSpan = false;
                } else if (!inSpan) {
                    if (stack.Add({ xs, row }))
                        return fail();
                    inSpan = true;
                }
            }
        }
        // 5. The run's bookkeeping: the dirty span, the rows reached and the undo blocks of the run,
        //    saved before the stroke end changes its cells.
        m_pCanvas->AddDirtySpan(y, left, right);
        m_nFillTop = std::min(m_nFillTop, y);
        m_nFillBottom = std::max(m_nFillBottom, y);
        const vCRect run { left, y, right + 1, y + 1 };
        m_pCanvas->UndoStoreRegion(target, &run);
    }
    return kResultOK;
}
