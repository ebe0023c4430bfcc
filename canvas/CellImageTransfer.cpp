#include <canvas/CellImageTransfer.h>

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTransformRows.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>

#include <algorithm>

namespace {

// The image navigator's usable size: 0 x 0 unless it holds 32-bit pixels.
int32_t ImageWidth(CImNav* image)
{
    return image->IsLocked() && image->BytesPerPixel() == 4 ? image->Width() : 0;
}
int32_t ImageHeight(CImNav* image)
{
    return image->IsLocked() && image->BytesPerPixel() == 4 ? image->Height() : 0;
}

// Writes count colours as cells {colour, second word 0} along row r of the navigator's area.
void WriteColourRow(CPaintCellNav* nav, int32_t r, const uint32_t* colours, int32_t count)
{
    nav->Position(0, r);
    for (int32_t c = 0; c < count; ++c) {
        const PaintCell cell { colours[c], 0, 0, 0 };
        nav->WriteCell(&cell);
    }
}

// Reads count cell colours of row r of the navigator's area (0 where a tile is missing).
void ReadColourRow(CPaintCellNav* nav, int32_t r, uint32_t* colours, int32_t count)
{
    nav->Position(0, r);
    for (int32_t c = 0; c < count; ++c) {
        const PaintCell* cell = nav->NextCell(1);
        colours[c] = cell ? cell->colour : 0;
    }
}

// The four cells around (ix, iy) of the area, empty outside it or in missing tiles.
void FetchFour(CPaintCellNav* nav, int32_t ix, int32_t iy, PaintCell cells[4])
{
    // Both columns and both rows inside the navigator, the map and one tile: one seek, the other
    // three cells beside it in the tile's rows (a missing tile holds four empty cells).
    constexpr int32_t kEdge = CPaintCellMap::kTileSize - 1;
    constexpr int32_t kRow = CPaintCellMap::kTileSize;
    const int32_t ax = nav->Left() + ix;
    const int32_t ay = nav->Top() + iy;
    if (ix >= 0 && iy >= 0 && ix + 1 < nav->Width() && iy + 1 < nav->Height() && nav->Map()
        && ax + 1 < nav->Map()->Width() && ay + 1 < nav->Map()->Height() && (ax & kEdge) != kEdge
        && (ay & kEdge) != kEdge) {
        if (const PaintCell* cell = nav->SeekCell(ix, iy)) {
            cells[0] = cell[0];
            cells[1] = cell[1];
            cells[2] = cell[kRow];
            cells[3] = cell[kRow + 1];
        } else {
            cells[0] = cells[1] = cells[2] = cells[3] = PaintCell {};
        }
        return;
    }
    const int32_t dx[4] = { 0, 1, 0, 1 };
    const int32_t dy[4] = { 0, 0, 1, 1 };
    for (int32_t i = 0; i < 4; ++i) {
        int32_t x = ix + dx[i];
        int32_t y = iy + dy[i];
        cells[i] = PaintCell {};
        if (x < 0 || y < 0 || x >= nav->Width() || y >= nav->Height())
            continue;
        if (const PaintCell* cell = nav->SeekCell(x, y))
            cells[i] = *cell;
    }
}

// FetchFour over a run of positions, remembering the tile the navigator holds: a neighbourhood inside
// that tile (both columns and rows inside it, the area and the map) is read from it without a seek.
class FourFetcher {
public:
    explicit FourFetcher(CPaintCellNav* nav)
        : m_nav(nav)
        , m_width(nav->Width())
        , m_height(nav->Height())
        , m_mapWidth(nav->Map() ? nav->Map()->Width() : 0)
        , m_mapHeight(nav->Map() ? nav->Map()->Height() : 0)
    {
    }

    void Fetch(int32_t ix, int32_t iy, PaintCell* c00, PaintCell* c10, PaintCell* c01, PaintCell* c11)
    {
        constexpr int32_t kEdge = CPaintCellMap::kTileSize - 1;
        constexpr int32_t kRow = CPaintCellMap::kTileSize;
        const int32_t ax = m_nav->Left() + ix, ay = m_nav->Top() + iy;
        if (ix >= 0 && iy >= 0 && ix + 1 < m_width && iy + 1 < m_height && ax + 1 < m_mapWidth && ay + 1 < m_mapHeight
            && (ax & kEdge) != kEdge && (ay & kEdge) != kEdge) {
            const int32_t tile = (ay >> CPaintCellMap::kTileShift) * 65536 + (ax >> CPaintCellMap::kTileShift);
            const int32_t offset = (ay & kEdge) * kRow + (ax & kEdge);
            if (tile != m_tile) {
                const PaintCell* cell = m_nav->SeekCell(ix, iy);
                m_cells = cell ? cell - offset : nullptr;
                m_tile = tile;
            }
            if (const PaintCell* cell = m_cells ? m_cells + offset : nullptr) {
                *c00 = cell[0];
                *c10 = cell[1];
                *c01 = cell[kRow];
                *c11 = cell[kRow + 1];
            } else {
                *c00 = *c10 = *c01 = *c11 = PaintCell {};
            }
            return;
        }
        PaintCell cells[4];
        FetchFour(m_nav, ix, iy, cells);
        *c00 = cells[0];
        *c10 = cells[1];
        *c01 = cells[2];
        *c11 = cells[3];
        m_tile = -1; // the navigator may hold another tile now
    }

private:
    CPaintCellNav* m_nav;
    int32_t m_width, m_height, m_mapWidth, m_mapHeight;
    int32_t m_tile { -1 };
    const PaintCell* m_cells { nullptr };
};

uint32_t* AllocColours(int64_t count)
{
    return static_cast<uint32_t*>(PXAlloc(static_cast<size_t>(count) * sizeof(uint32_t)));
}

// Box average of src [x0, x1) x [y0, y1): alpha = alpha sum / pixels, each channel = its alpha-weighted
// sum / alpha sum (integer divisions); 0 when the alpha sum is 0.
uint32_t BoxAverage(const uint32_t* src, int32_t stride, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    uint64_t alpha = 0;
    uint64_t red = 0;
    uint64_t green = 0;
    uint64_t blue = 0;
    for (int32_t y = y0; y < y1; ++y) {
        const uint32_t* row = src + static_cast<int64_t>(y) * stride;
        for (int32_t x = x0; x < x1; ++x) {
            uint32_t p = row[x];
            uint32_t a = CPixel::A(p);
            alpha += a;
            red += a * CPixel::R(p);
            green += a * CPixel::G(p);
            blue += a * CPixel::B(p);
        }
    }
    if (alpha == 0)
        return 0;
    uint64_t pixels = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
    return CPixel::Pack(static_cast<uint32_t>(alpha / pixels), static_cast<uint32_t>(red / alpha),
        static_cast<uint32_t>(green / alpha), static_cast<uint32_t>(blue / alpha));
}

// Applies copyRow (WriteColourRow or ReadColourRow) to each row of the area the cells and the image
// share, from their top-left corners, then releases the navigator.
template<typename CopyRow> int32_t CopyOverlapRows(CPaintCellNav* nav, CImNav* image, CopyRow copyRow)
{
    int32_t rows = std::min(nav->Height(), ImageHeight(image));
    int32_t columns = std::min(nav->Width(), ImageWidth(image));
    for (int32_t r = 0; r < rows && columns > 0; ++r)
        copyRow(nav, r, image->PixelRow(r), columns);
    // Releasing cannot fail.
    (void)nav->Release();
    return kResultOK;
}

// A 16.16 position split into the cell whose neighbourhood it samples (the integer part of x taken as
// a signed 16-bit value) and the 8-bit fractions of the bilinear mix.
struct SCellPosition {
    SCellPosition(int32_t x, int32_t y)
        : ix(static_cast<int16_t>(static_cast<uint32_t>(x) >> 16))
        , iy(y >> 16)
        , fx(static_cast<uint32_t>(x >> 8) & 255u)
        , fy(static_cast<uint32_t>(y >> 8) & 255u)
    {
    }
    // Whether any cell of the neighbourhood lies on the navigator's area.
    bool Reaches(int32_t width, int32_t height) const { return ix >= -1 && ix < width && iy >= -1 && iy < height; }
    int32_t ix, iy;
    uint32_t fx, fy;
};

// The four cells around a position on the navigator's area; false, with nothing read, off its reach.
bool FetchFourAt(CPaintCellNav* nav, const SCellPosition& at, PaintCell cells[4])
{
    if (!at.Reaches(nav->Width(), nav->Height()))
        return false;
    FetchFour(nav, at.ix, at.iy, cells);
    return true;
}

} // namespace

void ScaleColours(const uint32_t* src, int32_t srcStride, int32_t sw, int32_t sh, uint32_t* dst, int32_t dstStride,
    int32_t dw, int32_t dh)
{
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    // 16.16 steps.
    int64_t sx = (static_cast<int64_t>(sw) << 16) / dw;
    int64_t sy = (static_cast<int64_t>(sh) << 16) / dh;
    if (sx >= 0x20000 || sy >= 0x20000) {
        for (int32_t r = 0; r < dh; ++r) {
            int32_t y0 = static_cast<int32_t>((r * sy) >> 16);
            int32_t y1 = std::min<int32_t>(sh, std::max<int32_t>(y0 + 1, static_cast<int32_t>(((r + 1) * sy) >> 16)));
            uint32_t* out = dst + static_cast<int64_t>(r) * dstStride;
            for (int32_t c = 0; c < dw; ++c) {
                int32_t x0 = static_cast<int32_t>((c * sx) >> 16);
                int32_t x1
                    = std::min<int32_t>(sw, std::max<int32_t>(x0 + 1, static_cast<int32_t>(((c + 1) * sx) >> 16)));
                out[c] = BoxAverage(src, srcStride, x0, x1, y0, y1);
            }
        }
        return;
    }
    // Bilinear: position = origin + index x step; the origin is step - 1.0 from a step of 0.5 on,
    // else -0.5; ix = x >> 16, fx = (x >> 8) & 255; positions below 0 take column (row) 0.
    int64_t ox = sx >= 0x8000 ? sx - 0x10000 : -0x8000;
    int64_t oy = sy >= 0x8000 ? sy - 0x10000 : -0x8000;
    for (int32_t r = 0; r < dh; ++r) {
        int64_t y = std::max<int64_t>(0, oy + r * sy);
        int32_t iy = std::min<int32_t>(sh - 1, static_cast<int32_t>(y >> 16));
        uint32_t fy = static_cast<uint32_t>(y >> 8) & 255u;
        const uint32_t* row0 = src + static_cast<int64_t>(iy) * srcStride;
        const uint32_t* row1 = iy < sh - 1 ? row0 + srcStride : row0;
        uint32_t* out = dst + static_cast<int64_t>(r) * dstStride;
        for (int32_t c = 0; c < dw; ++c) {
            int64_t x = std::max<int64_t>(0, ox + c * sx);
            int32_t ix = std::min<int32_t>(sw - 1, static_cast<int32_t>(x >> 16));
            uint32_t fx = static_cast<uint32_t>(x >> 8) & 255u;
            if (ix < sw - 1) {
                out[c] = CPixel::Bilinear(row0[ix], row0[ix + 1], row1[ix], row1[ix + 1], fx, fy);
                continue;
            }
            // Last column: the two vertical neighbours only; a transparent one takes the other's colour.
            uint32_t top = row0[ix];
            uint32_t bottom = row1[ix];
            if (CPixel::A(top) == 0 && CPixel::A(bottom) != 0)
                top = bottom & CPixel::kColourMask;
            else if (CPixel::A(bottom) == 0 && CPixel::A(top) != 0)
                bottom = top & CPixel::kColourMask;
            CPixel::Lerp(out[c], top, bottom, (fy * 0x810101u) >> 23);
        }
    }
}

void SampleCellColour(uint32_t* out, CPaintCellNav* nav, int32_t x, int32_t y)
{
    *out = 0;
    const SCellPosition at(x, y);
    PaintCell cells[4];
    if (!FetchFourAt(nav, at, cells))
        return;
    *out = CPixel::Bilinear(cells[0].colour, cells[1].colour, cells[2].colour, cells[3].colour, at.fx, at.fy);
}

void SampleCell(PaintCell* out, CPaintCellNav* nav, int32_t x, int32_t y)
{
    *out = PaintCell {};
    const SCellPosition at(x, y);
    PaintCell cells[4];
    if (!FetchFourAt(nav, at, cells))
        return;
    if (cells[0].IsEmpty() && cells[1].IsEmpty() && cells[2].IsEmpty() && cells[3].IsEmpty())
        return;
    PaintCellBilinear(out, &cells[0], &cells[1], &cells[2], &cells[3], at.fx, at.fy);
}

void SampleCellRow(
    SimdForms forms, CPaintCellNav* nav, const int32_t* xs, const int32_t* ys, int32_t count, PaintCell* out)
{
    // Runs of up to 64 neighbourhoods gathered, then mixed in one call. A position outside the area's
    // reach takes four empty cells, which mix to the empty cell SampleCell gives there.
    constexpr int32_t kRun = 64;
    PaintCell c00[kRun], c10[kRun], c01[kRun], c11[kRun];
    uint32_t fx[kRun], fy[kRun];
    FourFetcher fetcher(nav);
    const int32_t width = nav->Width(), height = nav->Height();
    for (int32_t first = 0; first < count; first += kRun) {
        const int32_t n = std::min(kRun, count - first);
        for (int32_t i = 0; i < n; ++i) {
            const SCellPosition at(xs[first + i], ys[first + i]);
            fx[i] = at.fx;
            fy[i] = at.fy;
            if (!at.Reaches(width, height))
                c00[i] = c10[i] = c01[i] = c11[i] = PaintCell {};
            else
                fetcher.Fetch(at.ix, at.iy, &c00[i], &c10[i], &c01[i], &c11[i]);
        }
        MixCellRow(forms, out + first, CellNeighbourhoods { c00, c10, c01, c11, fx, fy }, n);
    }
}

int32_t ImportImageIntoCells(CPaintCellNav* nav, CImNav* image)
{
    return CopyOverlapRows(nav, image, WriteColourRow);
}

int32_t ExportCellsToImage(CPaintCellNav* nav, CImNav* image)
{
    return CopyOverlapRows(nav, image, ReadColourRow);
}

int32_t CopyNavCells(CPaintCellNav* dst, CPaintCellNav* src)
{
    int32_t rows = std::min(dst->Height(), src->Height());
    int32_t columns = std::min(dst->Width(), src->Width());
    for (int32_t r = 0; r < rows && columns > 0; ++r) {
        src->Position(0, r);
        dst->Position(0, r);
        for (int32_t c = 0; c < columns; ++c) {
            const PaintCell* cell = src->NextCell(1);
            dst->WriteCell(cell);
        }
    }
    // Releasing cannot fail.
    (void)src->Release();
    (void)dst->Release();
    return kResultOK;
}

int32_t ImportImageIntoCellsScaled(CPaintCellNav* nav, CImNav* image)
{
    int32_t sw = ImageWidth(image);
    int32_t sh = ImageHeight(image);
    int32_t dw = nav->Width();
    int32_t dh = nav->Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return kResultOK;
    uint32_t* scaled = AllocColours(static_cast<int64_t>(dw) * dh);
    if (!scaled)
        return kResultOutOfMemory;
    ScaleColours(image->PixelRow(0), image->RowPixels(), sw, sh, scaled, dw, dw, dh);
    for (int32_t r = 0; r < dh; ++r)
        WriteColourRow(nav, r, scaled + static_cast<int64_t>(r) * dw, dw);
    // Releasing cannot fail.
    (void)nav->Release();
    PXFree(scaled);
    return kResultOK;
}

int32_t ExportCellsToImageScaled(CPaintCellNav* nav, CImNav* image)
{
    int32_t sw = nav->Width();
    int32_t sh = nav->Height();
    int32_t dw = ImageWidth(image);
    int32_t dh = ImageHeight(image);
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return kResultOK;
    uint32_t* colours = AllocColours(static_cast<int64_t>(sw) * sh);
    if (!colours)
        return kResultOutOfMemory;
    for (int32_t r = 0; r < sh; ++r)
        ReadColourRow(nav, r, colours + static_cast<int64_t>(r) * sw, sw);
    // Releasing cannot fail.
    (void)nav->Release();
    ScaleColours(colours, sw, sw, sh, image->PixelRow(0), image->RowPixels(), dw, dh);
    PXFree(colours);
    return kResultOK;
}

int32_t TileImageIntoCells(CPaintCellNav* nav, CImNav* image, int32_t alignment)
{
    int32_t iw = ImageWidth(image);
    int32_t ih = ImageHeight(image);
    int32_t aw = nav->Width();
    int32_t ah = nav->Height();
    if (iw <= 0 || ih <= 0 || aw <= 0 || ah <= 0)
        return kResultOK;
    // Start offsets; every alignment but 0 subtracts 1 (iw - 1 - (aw mod iw), not iw - (aw mod iw)).
    int32_t x0 = 0;
    int32_t y0 = 0;
    if (alignment == 1 || alignment == 3)
        x0 = iw - 1 - (aw % iw);
    if (alignment == 2 || alignment == 3)
        y0 = ih - 1 - (ah % ih);
    if (alignment == 4) {
        x0 = iw - 1 - (((aw - iw) / 2) % iw);
        y0 = ih - 1 - (((ah - ih) / 2) % ih);
    }
    x0 = ((x0 % iw) + iw) % iw;
    y0 = ((y0 % ih) + ih) % ih;
    for (int32_t r = 0; r < ah; ++r) {
        const uint32_t* row = image->PixelRow((y0 + r) % ih);
        nav->Position(0, r);
        int32_t sx = x0;
        for (int32_t c = 0; c < aw; ++c) {
            const PaintCell cell { row[sx], 0, 0, 0 };
            nav->WriteCell(&cell);
            if (++sx == iw)
                sx = 0;
        }
    }
    // Releasing cannot fail.
    (void)nav->Release();
    return kResultOK;
}
