// The paint layer's preview: a small opaque image of the paint over a light checkerboard, rebuilt from
// the cells only over the rectangle that is stale. Upsampling (at most 1.25 cells per preview pixel on
// either axis) is bilinear; downsampling averages the block of cells each pixel covers, reading the
// cells tile by tile in memory order (a whole big layer is read when its thumbnail is first shown, so
// this walk is what a layer row waits for).

#include <canvas/CLayer.h>

#include <canvas/CPaintCellNav.h>
#include <canvas/CellImageTransfer.h>

#include <foundation/CPixel.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kBilinearLimit = 0x14000;

// The checker colour of phase (cx, cy), each 0..2S - 1.
uint32_t Checker(int32_t cx, int32_t cy)
{
    const int32_t s = CLayer::kCheckerSize;
    return (cx >= s) == (cy >= s) ? CLayer::kCheckerDark : CLayer::kCheckerLight;
}

int32_t PositiveMod(int32_t v, int32_t m)
{
    int32_t r = v % m;
    return r < 0 ? r + m : r;
}

// The colour over the checker square: opaque.
uint32_t OverChecker(uint32_t colour, uint32_t checker)
{
    CPixel::BlendOverKeepAlpha(checker, colour);
    return checker;
}

// The coverage of a 16-bit coverage value: 255 - ((255 - low byte)(255 - high byte)) / 255.
uint32_t CoverageOf(uint16_t value)
{
    return 255u - ((255u - (value & 0xFFu)) * (255u - (value >> 8))) / 255u;
}

// The coverage of cell (x, y); 0 outside the image.
uint32_t CoverageAt(const CImNav16& nav, int64_t x, int64_t y)
{
    if (x < 0 || y < 0 || x >= nav.Width() || y >= nav.Height())
        return 0;
    return CoverageOf(nav.PixelRow(static_cast<int32_t>(y))[x]);
}

// Coverage sampled bilinearly at (sx, sy) in 16.16 with 8-bit fractions, each lerp rounded
// (... + 127) >> 8.
uint32_t CoverageBilinear(const CImNav16& nav, int32_t sx, int32_t sy)
{
    const int64_t x = sx >> 16;
    const int64_t y = sy >> 16;
    const uint32_t fx = static_cast<uint32_t>((sx >> 8) & 255);
    const uint32_t fy = static_cast<uint32_t>((sy >> 8) & 255);
    const uint32_t top = (CoverageAt(nav, x, y) * (256 - fx) + CoverageAt(nav, x + 1, y) * fx + 127) >> 8;
    const uint32_t bottom = (CoverageAt(nav, x, y + 1) * (256 - fx) + CoverageAt(nav, x + 1, y + 1) * fx + 127) >> 8;
    return (top * (256 - fy) + bottom * fy + 127) >> 8;
}

// Moves colour toward other by coverage v (0..255, w = (v x 0x810101) >> 23 of 256): both present:
// CPixel::Lerp; only colour: its alpha ((256 - w) alpha) >> 8; only other: other at alpha
// (other alpha x w) >> 8; neither: unchanged.
uint32_t CrossFade(uint32_t colour, uint32_t other, uint32_t v)
{
    if (v == 0)
        return colour;
    const uint32_t w = (v * 0x810101u) >> 23;
    const uint32_t ca = CPixel::A(colour);
    const uint32_t oa = CPixel::A(other);
    if (ca && oa) {
        uint32_t out = 0;
        CPixel::Lerp(out, colour, other, w);
        return out;
    }
    if (ca)
        return (colour & 0xFFFFFFu) | (((256u - w) * ca) >> 8) << 24;
    if (oa)
        return (other & 0xFFFFFFu) | ((oa * w) >> 8) << 24;
    return colour;
}

} // namespace

bool CLayer::CanCrossFade(CImage16* coverage, CLayer* other)
{
    return coverage && coverage->HasBuffer() && other && other->m_CellMap.IsAllocated()
        && other->GetWidth() == GetWidth() && other->GetHeight() == GetHeight();
}

int32_t CLayer::UpdateWholePreview(const vCRPoint& extent)
{
    return UpdateImageFromCells(vCRect { 0, 0, m_Image.Width(), m_Image.Height() }, extent, nullptr, nullptr);
}

CImage* CLayer::GetImage()
{
    // The preview is only a thumbnail; a rebuild works on the image in memory and cannot fail.
    (void)BuildPendingPreview();
    return &m_Image;
}

int32_t CLayer::BuildPendingPreview()
{
    if (!m_bPreviewPending)
        return kResultOK;
    // Reading the preview does not make the layer look touched: the fresh flag stays as it was.
    const int32_t fresh = m_bFresh;
    const int32_t result
        = UpdateWholePreview(vCRPoint { static_cast<float>(GetWidth()), static_cast<float>(GetHeight()) });
    m_bFresh = fresh;
    return result;
}

int32_t CLayer::UpdateImageFromCells(const vCRect& rect, const vCRPoint& extent, CImage16* coverage, CLayer* other)
{
    if (m_bPreviewPending) {
        // A rebuild of the whole image is the pending preview; a partial one lands on the whole
        // preview made first, as it would have on the preview made when the cells arrived.
        m_bPreviewPending = 0;
        const bool whole
            = rect.left <= 0 && rect.top <= 0 && rect.right >= m_Image.Width() && rect.bottom >= m_Image.Height();
        if (!whole) {
            if (int32_t result
                = UpdateWholePreview(vCRPoint { static_cast<float>(GetWidth()), static_cast<float>(GetHeight()) })) {
                m_bPreviewPending = 1;
                return result;
            }
        }
    }
    if (!m_Image.HasBuffer() || !m_CellMap.IsAllocated() || m_Image.Width() == 0 || m_Image.Height() == 0)
        return kResultOK;
    const vCRect& bounds = m_CellMap.Bounds();
    if (bounds.left == bounds.right || bounds.top == bounds.bottom || extent.x < 0.0f || extent.y < 0.0f)
        return kResultOK;
    m_bFresh = 0;
    vCRect r { std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, m_Image.Width()),
        std::min(rect.bottom, m_Image.Height()) };
    if (r.right <= r.left || r.bottom <= r.top || extent.x == 0.0f || extent.y == 0.0f)
        return kResultOK;
    const double xScale = static_cast<double>(m_Image.Width()) / static_cast<double>(extent.x);
    const double yScale = static_cast<double>(m_Image.Height()) / static_cast<double>(extent.y);
    const int32_t stepX = RoundHalfAway(65536.0 / xScale);
    const int32_t stepY = RoundHalfAway(65536.0 / yScale);
    if (stepX <= kBilinearLimit || stepY <= kBilinearLimit)
        PreviewBilinear(r, xScale, yScale, stepX, coverage, other);
    else
        PreviewBox(r, extent, stepX, stepY, coverage, other);
    return kResultOK;
}

void CLayer::PreviewBilinear(
    const vCRect& r, double xScale, double yScale, int32_t stepX, CImage16* coverage, CLayer* other)
{
    const bool fade = CanCrossFade(coverage, other);
    CImNav16 coverageNav(fade ? coverage : nullptr);
    CPaintCellNav otherCells(fade ? &other->m_CellMap : &m_CellMap, nullptr);
    const int32_t s2 = 2 * kCheckerSize;
    CImNav image(&m_Image, &r);
    CPaintCellNav cells(&m_CellMap, nullptr);
    const int32_t sx0 = RoundHalfAway(r.left / xScale * 65536.0);
    // For preview pixel (c, row): sx = sx0 + c stepX, sy = round((top + row) / yScale x 65536), 16.16
    // cells; the colour is the bilinear mix of the four cells around (sx, sy) at 8-bit fractions.
    for (int32_t row = 0; row < r.Height(); ++row) {
        uint32_t* out = image.PixelRow(row);
        const int32_t sy = RoundHalfAway((r.top + row) / yScale * 65536.0);
        const int32_t cy = PositiveMod(r.top + row + m_Image.Height() / 2, s2);
        int32_t cx = PositiveMod(r.left + m_Image.Width() / 2, s2);
        int32_t sx = sx0;
        for (int32_t c = 0; c < r.Width(); ++c, sx += stepX) {
            uint32_t colour = 0;
            SampleCellColour(&colour, &cells, sx, sy);
            if (fade) {
                // The other layer's colour sampled the same way, weighed by the coverage there.
                uint32_t v = CoverageBilinear(coverageNav, sx, sy);
                if (v != 0) {
                    uint32_t otherColour = 0;
                    SampleCellColour(&otherColour, &otherCells, sx, sy);
                    colour = CrossFade(colour, otherColour, v);
                }
            }
            out[c] = OverChecker(colour, Checker(cx, cy));
            if (++cx == s2)
                cx = 0;
        }
    }
}

namespace {

// The running sums of one box-filter block: alpha x red, alpha x green, alpha x blue, alpha and the
// number of cells n (empty and missing cells count in n).
struct BoxSum {
    uint64_t r, g, b, a, n;
    void Add(const PaintCell* cell)
    {
        ++n;
        if (!cell)
            return;
        const uint64_t alpha = cell->Alpha();
        a += alpha;
        r += alpha * CPixel::R(cell->colour);
        g += alpha * CPixel::G(cell->colour);
        b += alpha * CPixel::B(cell->colour);
    }
    // count cells in a row (at most 128 cells, so 255 x 255 x 128 fits 32-bit sums). With SSE2, four
    // cells at a time: their colours gathered into one register, widened to 16-bit channels, each
    // multiplied by its alpha (the alpha channel by 1, so that it sums the alpha itself) and added
    // into 32-bit lanes; the rest one at a time. The sums are those of the plain loop.
    void AddRun(const PaintCell* cells, int32_t count)
    {
        uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
        int32_t i = 0;
#if defined(__SSE2__)
        static_assert(sizeof(PaintCell) == 8 && offsetof(PaintCell, colour) == 0, "cells of 8 bytes, colour first");
        const __m128i zero = _mm_setzero_si128();
        const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
        const __m128i alphaLane = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
        __m128i even = zero; // lanes b, g, r, a of cells 0 and 2 of each four
        __m128i odd = zero; // the same of cells 1 and 3
        for (; i + 4 <= count; i += 4) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + i));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + i + 2));
            const __m128i colours = _mm_unpacklo_epi64(
                _mm_shuffle_epi32(first, _MM_SHUFFLE(3, 1, 2, 0)), _mm_shuffle_epi32(second, _MM_SHUFFLE(3, 1, 2, 0)));
            const __m128i low = _mm_unpacklo_epi8(colours, zero); // cells 0 and 1: b g r a b g r a
            const __m128i high = _mm_unpackhi_epi8(colours, zero); // cells 2 and 3
            const __m128i lowAlpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, 0xFF), 0xFF);
            const __m128i highAlpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, 0xFF), 0xFF);
            const __m128i lowProducts
                = _mm_mullo_epi16(_mm_or_si128(_mm_and_si128(low, colourLanes), alphaLane), lowAlpha);
            const __m128i highProducts
                = _mm_mullo_epi16(_mm_or_si128(_mm_and_si128(high, colourLanes), alphaLane), highAlpha);
            even = _mm_add_epi32(even, _mm_unpacklo_epi16(lowProducts, zero));
            odd = _mm_add_epi32(odd, _mm_unpackhi_epi16(lowProducts, zero));
            even = _mm_add_epi32(even, _mm_unpacklo_epi16(highProducts, zero));
            odd = _mm_add_epi32(odd, _mm_unpackhi_epi16(highProducts, zero));
        }
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi32(even, odd));
        sb = lanes[0];
        sg = lanes[1];
        sr = lanes[2];
        sa = lanes[3];
#endif
        for (; i < count; ++i) {
            const uint32_t colour = cells[i].colour;
            const uint32_t alpha = colour >> 24;
            sa += alpha;
            // Each product fits 16 bits (at most 255 x 255).
            sr += static_cast<uint16_t>(alpha * ((colour >> 16) & 0xFFu));
            sg += static_cast<uint16_t>(alpha * ((colour >> 8) & 0xFFu));
            sb += static_cast<uint16_t>(alpha * (colour & 0xFFu));
        }
        a += sa;
        r += sr;
        g += sg;
        b += sb;
        n += static_cast<uint64_t>(count);
    }
    // The block's colour: alpha sum / n, each channel sum / alpha sum; transparent for an alpha sum of 0.
    uint32_t Colour() const
    {
        if (a == 0 || n == 0)
            return 0;
        return CPixel::Pack(static_cast<uint32_t>(a / n), static_cast<uint32_t>(r / a), static_cast<uint32_t>(g / a),
            static_cast<uint32_t>(b / a));
    }
};

// One run of a cell row that lies in one block and one tile column: block c, first column inside the
// tile and length.
struct BoxPiece {
    int32_t block, first, count;
};

// The cells [spanLeft, spanRight) of a row cut at the block edges xs and at the tile edges, gathered by
// tile column (index: column - the first column of the span).
std::vector<std::vector<BoxPiece>> CutIntoPieces(const std::vector<int64_t>& xs, int64_t spanLeft, int64_t spanRight)
{
    std::vector<std::vector<BoxPiece>> columns;
    if (spanLeft >= spanRight)
        return columns;
    const int64_t firstColumn = spanLeft >> CPaintCellMap::kTileShift;
    columns.resize(static_cast<size_t>(((spanRight - 1) >> CPaintCellMap::kTileShift) - firstColumn + 1));
    const int32_t blocks = static_cast<int32_t>(xs.size()) - 1;
    for (int32_t c = 0; c < blocks; ++c) {
        int64_t x = std::max(spanLeft, xs[static_cast<size_t>(c)]);
        const int64_t end = std::min(spanRight, xs[static_cast<size_t>(c) + 1]);
        while (x < end) {
            const int64_t column = x >> CPaintCellMap::kTileShift;
            const int64_t stop = std::min(end, (column + 1) << CPaintCellMap::kTileShift);
            columns[static_cast<size_t>(column - firstColumn)].push_back(BoxPiece {
                c, static_cast<int32_t>(x & (CPaintCellMap::kTileSize - 1)), static_cast<int32_t>(stop - x) });
            x = stop;
        }
    }
    return columns;
}

// A box walk's block edges: preview pixel (c, r) covers cells [xs[c], xs[c + 1]) x [ys[r], ys[r + 1]);
// the cells [spanLeft, spanRight) of a row lie in the map, which is mapH cells high.
struct BoxGrid {
    std::vector<int64_t> xs, ys;
    int32_t width, height;
    int64_t spanLeft, spanRight, mapH;
};

// Tile by tile, each tile's cells read in memory order: for every cell row of the tile inside the
// rectangle's rows, the runs of each block. A missing tile (or a map that could not be paged in) only
// adds to the counts.
void SumBoxesByTile(CPaintCellMap& map, CPaintCellNav& cells, const BoxGrid& grid, std::vector<BoxSum>& sums)
{
    const std::vector<std::vector<BoxPiece>> columns = CutIntoPieces(grid.xs, grid.spanLeft, grid.spanRight);
    const int64_t top = std::max<int64_t>(0, grid.ys[0]);
    const int64_t bottom = std::min<int64_t>(grid.mapH, grid.ys[static_cast<size_t>(grid.height)]);
    const int32_t firstColumn = static_cast<int32_t>(grid.spanLeft >> CPaintCellMap::kTileShift);
    for (int64_t tileTop = (top >> CPaintCellMap::kTileShift) << CPaintCellMap::kTileShift; tileTop < bottom;
         tileTop += CPaintCellMap::kTileSize) {
        const int64_t y0 = std::max(top, tileTop);
        const int64_t y1 = std::min(bottom, tileTop + CPaintCellMap::kTileSize);
        // The first preview row holding cell row y0.
        size_t firstRow = 0;
        while (grid.ys[firstRow + 1] <= y0)
            ++firstRow;
        for (size_t t = 0; t < columns.size(); ++t) {
            const int32_t n = static_cast<int32_t>(tileTop >> CPaintCellMap::kTileShift) * map.TilesAcross()
                + firstColumn + static_cast<int32_t>(t);
            CPaintCellMap::CPaintCellTile* tile = cells.Failed() ? nullptr : map.LoadTile(n);
            void* pixels = nullptr;
            if (tile && (tile->LockPixels(&pixels) != kResultOK || !pixels))
                tile = nullptr;
            size_t row = firstRow;
            for (int64_t y = y0; y < y1; ++y) {
                while (grid.ys[row + 1] <= y)
                    ++row;
                BoxSum* rowSums = &sums[row * static_cast<size_t>(grid.width)];
                if (!tile) {
                    for (const BoxPiece& piece : columns[t])
                        rowSums[piece.block].n += static_cast<uint64_t>(piece.count);
                    continue;
                }
                const PaintCell* line
                    = static_cast<const PaintCell*>(pixels) + ((y - tileTop) << CPaintCellMap::kTileShift);
                for (const BoxPiece& piece : columns[t])
                    rowSums[piece.block].AddRun(line + piece.first, piece.count);
            }
            if (tile) {
                // Tiles in memory have nothing to undo on unlock.
                (void)tile->UnlockPixels();
            }
        }
    }
}

// With a cross-fade, cell by cell through the navigators: the sums of both layers' blocks and the
// blocks' coverage sums beside.
void SumBoxesCrossFade(CPaintCellNav& cells, CPaintCellNav& otherCells, const CImNav16& coverageNav,
    const BoxGrid& grid, std::vector<BoxSum>& sums, std::vector<BoxSum>& otherSums, std::vector<uint64_t>& coverageSums)
{
    const int64_t spanLeft = grid.spanLeft;
    for (int32_t row = 0; row < grid.height; ++row) {
        const size_t at = static_cast<size_t>(row) * static_cast<size_t>(grid.width);
        const int64_t y0 = std::max<int64_t>(0, grid.ys[static_cast<size_t>(row)]);
        const int64_t y1 = std::min<int64_t>(grid.mapH, grid.ys[static_cast<size_t>(row) + 1]);
        for (int64_t y = y0; y < y1 && spanLeft < grid.spanRight; ++y) {
            cells.Position(static_cast<int32_t>(spanLeft), static_cast<int32_t>(y));
            otherCells.Position(static_cast<int32_t>(spanLeft), static_cast<int32_t>(y));
            size_t c = 0;
            for (int64_t x = spanLeft; x < grid.spanRight; ++x) {
                while (c + 1 < grid.xs.size() - 1 && x >= grid.xs[c + 1])
                    ++c;
                sums[at + c].Add(cells.NextCell(1));
                otherSums[at + c].Add(otherCells.NextCell(1));
                coverageSums[at + c] += CoverageAt(coverageNav, x, y);
            }
        }
    }
}

// The blocks' colours over the checkerboard into rect r of the preview image; with a cross-fade
// (non-empty otherSums) each moved toward the other layer's block by its mean coverage.
void WriteBoxes(CImage* preview, const vCRect& r, const std::vector<BoxSum>& sums, const std::vector<BoxSum>& otherSums,
    const std::vector<uint64_t>& coverageSums)
{
    const bool fade = !otherSums.empty();
    const int32_t width = r.Width();
    const int32_t s2 = 2 * CLayer::kCheckerSize;
    CImNav image(preview, &r);
    for (int32_t row = 0; row < r.Height(); ++row) {
        const size_t at = static_cast<size_t>(row) * static_cast<size_t>(width);
        uint32_t* out = image.PixelRow(row);
        const int32_t cy = PositiveMod(r.top + row + preview->Height() / 2, s2);
        int32_t cx = PositiveMod(r.left + preview->Width() / 2, s2);
        for (int32_t c = 0; c < width; ++c) {
            const BoxSum& sum = sums[at + static_cast<size_t>(c)];
            uint32_t colour = sum.Colour();
            if (fade && sum.n != 0) {
                // The block's mean coverage moves the colour toward the other layer's block average.
                const uint32_t v = static_cast<uint32_t>(coverageSums[at + static_cast<size_t>(c)] / sum.n);
                colour = CrossFade(colour, otherSums[at + static_cast<size_t>(c)].Colour(), v);
            }
            out[c] = OverChecker(colour, Checker(cx, cy));
            if (++cx == s2)
                cx = 0;
        }
    }
}

} // namespace

void CLayer::PreviewBox(
    const vCRect& r, const vCRPoint& extent, int32_t stepX, int32_t stepY, CImage16* coverage, CLayer* other)
{
    const bool fade = CanCrossFade(coverage, other);
    const vCRect& bounds = m_CellMap.Bounds();
    const int32_t ox = RoundHalfAway(static_cast<double>(extent.x) / 2.0 - ((bounds.left + bounds.right) >> 1));
    const int32_t oy = RoundHalfAway(static_cast<double>(extent.y) / 2.0 - ((bounds.top + bounds.bottom) >> 1));
    const int64_t baseX = ox + ((int64_t { stepX } * r.left) >> 16);
    const int64_t baseY = oy + ((int64_t { stepY } * r.top) >> 16);
    const int32_t width = r.Width();
    const int32_t height = r.Height();
    // Pixel (c, row) covers cells [x(c), x(c + 1)) x [y(row), y(row + 1)) with x(c) = baseX +
    // ((c stepX) >> 16) and y(row) likewise. Over the block's cells inside the map: sums of a r, a g,
    // a b, a and the count n; the colour is alpha sum / n with each channel sum / alpha sum
    // (transparent for an alpha sum of 0).
    BoxGrid grid { std::vector<int64_t>(static_cast<size_t>(width) + 1),
        std::vector<int64_t>(static_cast<size_t>(height) + 1), width, height, 0, 0, 0 };
    for (int32_t c = 0; c <= width; ++c)
        grid.xs[static_cast<size_t>(c)] = baseX + ((int64_t { c } * stepX) >> 16);
    for (int32_t row = 0; row <= height; ++row)
        grid.ys[static_cast<size_t>(row)] = baseY + ((int64_t { row } * stepY) >> 16);
    // The navigator keeps the map paged in for the whole walk.
    CPaintCellNav cells(&m_CellMap, nullptr);
    grid.mapH = cells.Height();
    grid.spanLeft = std::max<int64_t>(0, grid.xs[0]);
    grid.spanRight = std::min<int64_t>(cells.Width(), grid.xs[static_cast<size_t>(width)]);
    // The sums of every block of the rectangle, row by row.
    std::vector<BoxSum> sums(static_cast<size_t>(width) * static_cast<size_t>(height));
    // With a cross-fade: the other layer's block averages and the blocks' coverage sums.
    std::vector<BoxSum> otherSums(fade ? sums.size() : 0);
    std::vector<uint64_t> coverageSums(fade ? sums.size() : 0);
    if (fade) {
        CImNav16 coverageNav(coverage);
        CPaintCellNav otherCells(&other->m_CellMap, nullptr);
        SumBoxesCrossFade(cells, otherCells, coverageNav, grid, sums, otherSums, coverageSums);
    } else
        SumBoxesByTile(m_CellMap, cells, grid, sums);
    WriteBoxes(&m_Image, r, sums, otherSums, coverageSums);
}

int32_t CLayer::RenderPreviewFitted()
{
    m_bFresh = 0;
    if (!m_Image.HasBuffer())
        return kResultOutOfMemory;
    if (int32_t result = m_Image.Clear())
        return result;
    // Every pixel is drawn anew below.
    m_bPreviewPending = 0;
    vCRect frame { 0, 0, m_Image.Width(), m_Image.Height() };
    vCRect content { 0, 0, GetWidth(), GetHeight() };
    vCRect area;
    FitRectCentred(area, content, frame);
    if (area.Width() > 0 && area.Height() > 0) {
        CPaintCellNav cells(&m_CellMap, nullptr);
        CImNav target(&m_Image, &area);
        if (int32_t result = ExportCellsToImageScaled(&cells, &target); result != kResultOK)
            return result;
    }
    CImNav image(&m_Image, nullptr);
    const int32_t s2 = 2 * kCheckerSize;
    for (int32_t y = 0; y < image.Height(); ++y) {
        uint32_t* out = image.PixelRow(y);
        const int32_t cy = PositiveMod(y + m_Image.Height() / 2, s2);
        for (int32_t x = 0; x < image.Width(); ++x)
            out[x] = OverChecker(out[x], Checker(PositiveMod(x + m_Image.Width() / 2, s2), cy));
    }
    return kResultOK;
}
