// The cell map's geometric operations: the painting resize (stretch or shift), the quarter turn and the
// layer transform, each built into a scratch map whose tiles the map then takes.

#include <canvas/CPaintCellMap.h>

#include <canvas/CPaintCellNav.h>
#include <canvas/CellImageTransfer.h>
#include <canvas/CellTransformRows.h>
#include <canvas/LayerGeometry.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCCmdTarget.h>
#include <imaging/CDistortion.h>
#include <imaging/SimdForms.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

// Integer sums of a box of cells: alpha, the colour channels weighted by alpha, thickness, sheen, flag
// count and metal over n cells (cells of missing tiles count as empty).
struct CellSums {
    int64_t alpha { 0 }, red { 0 }, green { 0 }, blue { 0 }, thickness { 0 }, sheen { 0 }, flags { 0 }, metal { 0 };
    int64_t n { 0 };

    void Add(const PaintCell* cell)
    {
        ++n;
        if (!cell)
            return;
        const int64_t a = cell->Alpha();
        alpha += a;
        red += a * ((cell->colour >> 16) & 255);
        green += a * ((cell->colour >> 8) & 255);
        blue += a * (cell->colour & 255);
        thickness += cell->thickness;
        sheen += cell->Sheen();
        flags += cell->Flag();
        metal += cell->metal;
    }
    // alpha = sum / n, channels = weighted sum / alpha sum (0 without alpha), thickness and metal the
    // means, sheen the mean & 0xFE, the flag by majority.
    PaintCell Average() const
    {
        PaintCell out {};
        if (n <= 0)
            return out;
        if (alpha > 0) {
            out.colour = static_cast<uint32_t>(alpha / n) << 24 | static_cast<uint32_t>(red / alpha) << 16
                | static_cast<uint32_t>(green / alpha) << 8 | static_cast<uint32_t>(blue / alpha);
        }
        out.thickness = static_cast<uint16_t>(thickness / n);
        out.sheen = static_cast<uint8_t>(((sheen / n) & PaintCell::kSheenMask) | (flags > (n >> 1) ? 1 : 0));
        out.metal = static_cast<uint8_t>(metal / n);
        return out;
    }
};

// The source row r of a navigator copied out (empty cells where tiles are missing).
void ReadRow(CPaintCellNav* nav, int32_t r, std::vector<PaintCell>& row)
{
    nav->Position(0, r);
    for (int32_t x = 0; x < nav->Width(); ++x) {
        const PaintCell* cell = nav->NextCell(1);
        row[static_cast<size_t>(x)] = cell ? *cell : PaintCell {};
    }
}

// The fraction of a 16.16 position: the 8-bit linear one, or the smoothstep of the 16-bit one,
// ((t t >> 16) (0x30000 - 2t)) >> 24, which follows 3u^2 - 2u^3 on 0..255.
uint32_t Fraction(int64_t position, int32_t linear)
{
    if (linear)
        return static_cast<uint32_t>((position >> 8) & 255);
    const uint64_t t = static_cast<uint64_t>(position & 0xFFFF);
    return static_cast<uint32_t>((((t * t) >> 16) * (0x30000u - 2 * t)) >> 24);
}

// The two neighbouring source indices of a 16.16 position over n cells: a negative position uses 0, and
// from the last one on both are the last.
void Neighbours(int64_t position, int32_t n, int32_t* i0, int32_t* i1)
{
    const int64_t i = position >> 16;
    if (position < 0) {
        *i0 = *i1 = 0;
    } else if (i >= n - 1) {
        *i0 = *i1 = n - 1;
    } else {
        *i0 = static_cast<int32_t>(i);
        *i1 = *i0 + 1;
    }
}

int32_t BoxResample(CPaintCellNav* dst, CPaintCellNav* src, int64_t sx, int64_t sy)
{
    const int32_t sw = src->Width(), sh = src->Height(), dw = dst->Width(), dh = dst->Height();
    // Destination column c covers source columns x0 = (c sx) >> 16 up to max(x0 + 1, ((c + 1) sx) >> 16).
    std::vector<int32_t> first(static_cast<size_t>(dw) + 1);
    std::vector<int32_t> last(static_cast<size_t>(dw));
    for (int32_t c = 0; c < dw; ++c) {
        first[static_cast<size_t>(c)] = static_cast<int32_t>((c * sx) >> 16);
        last[static_cast<size_t>(c)]
            = std::min<int32_t>(sw, std::max<int32_t>(first[static_cast<size_t>(c)] + 1, ((c + 1) * sx) >> 16));
    }
    std::vector<PaintCell> row(static_cast<size_t>(sw));
    std::vector<CellSums> sums(static_cast<size_t>(dw));
    for (int32_t r = 0; r < dh; ++r) {
        const int32_t y0 = static_cast<int32_t>((r * sy) >> 16);
        const int32_t y1 = std::min<int32_t>(sh, std::max<int32_t>(y0 + 1, ((r + 1) * sy) >> 16));
        std::fill(sums.begin(), sums.end(), CellSums {});
        for (int32_t y = y0; y < y1; ++y) {
            ReadRow(src, y, row);
            for (int32_t c = 0; c < dw; ++c) {
                for (int32_t x = first[static_cast<size_t>(c)]; x < last[static_cast<size_t>(c)]; ++x) {
                    const PaintCell& cell = row[static_cast<size_t>(x)];
                    sums[static_cast<size_t>(c)].Add(cell.IsEmpty() ? nullptr : &cell);
                }
            }
        }
        dst->Position(0, r);
        for (int32_t c = 0; c < dw; ++c) {
            const PaintCell cell = sums[static_cast<size_t>(c)].Average();
            dst->WriteCell(&cell);
        }
    }
    return kResultOK;
}

int32_t BilinearResample(CPaintCellNav* dst, CPaintCellNav* src, int64_t sx, int64_t sy, int32_t linear)
{
    const int32_t sw = src->Width(), sh = src->Height(), dw = dst->Width(), dh = dst->Height();
    // Position of destination index r: o + r s in 16.16, o = s - 1.0 from a step of 0.5 on, else -0.5.
    const int64_t ox = sx >= 0x8000 ? sx - 0x10000 : -0x8000;
    const int64_t oy = sy >= 0x8000 ? sy - 0x10000 : -0x8000;
    std::vector<PaintCell> top(static_cast<size_t>(sw)), bottom(static_cast<size_t>(sw));
    int32_t loaded0 = -1, loaded1 = -1;
    for (int32_t r = 0; r < dh; ++r) {
        const int64_t y = oy + r * sy;
        int32_t iy0, iy1;
        Neighbours(y, sh, &iy0, &iy1);
        if (iy0 != loaded0) {
            ReadRow(src, iy0, top);
            loaded0 = iy0;
        }
        if (iy1 != loaded1) {
            ReadRow(src, iy1, bottom);
            loaded1 = iy1;
        }
        const uint32_t fy = Fraction(y, linear);
        dst->Position(0, r);
        for (int32_t c = 0; c < dw; ++c) {
            const int64_t x = ox + c * sx;
            int32_t ix0, ix1;
            Neighbours(x, sw, &ix0, &ix1);
            const PaintCell& c00 = top[static_cast<size_t>(ix0)];
            const PaintCell& c10 = top[static_cast<size_t>(ix1)];
            const PaintCell& c01 = bottom[static_cast<size_t>(ix0)];
            const PaintCell& c11 = bottom[static_cast<size_t>(ix1)];
            PaintCell out {};
            if (!(c00.IsEmpty() && c10.IsEmpty() && c01.IsEmpty() && c11.IsEmpty()))
                PaintCellBilinear(&out, &c00, &c10, &c01, &c11, Fraction(x, linear), fy);
            dst->WriteCell(&out);
        }
    }
    return kResultOK;
}

// The quad modes: each destination cell's corners mapped into the source give a footprint whose cells
// (or samples) are averaged with area weights.
// Destination corner (x, y) mapped into the source and centred.
vCRPoint MapCorner(const CDistortion::CDistortionBase& map, double shiftX, double shiftY, int32_t x, int32_t y)
{
    const vCRPoint m = map.MapToSource(vCRPoint { static_cast<float>(x), static_cast<float>(y) });
    return vCRPoint { static_cast<float>(static_cast<double>(m.x) - shiftX),
        static_cast<float>(static_cast<double>(m.y) - shiftY) };
}

// The cells of columns [i0, i1) and rows [j0, j1) averaged with the product of their column and row
// shares, row by row. Each column's share is worked out once; a box inside one tile is read through one
// seek and summed at once, other boxes row by row (one seek per row inside a tile, else one per cell).
PaintCell BoxCell(CPaintCellNav* src, const double* box, int32_t i0, int32_t i1, int32_t j0, int32_t j1)
{
    constexpr int32_t kSide = 32;
    constexpr int32_t kEdge = CPaintCellMap::kTileSize - 1;
    const int32_t n = i1 - i0, m = j1 - j0;
    const SimdForms forms = ChosenSimdForms();
    double columns[kSide];
    const bool few = n <= kSide;
    for (int32_t k = 0; few && k < n; ++k)
        columns[k] = AreaWeight(box[0], box[1], i0 + k);
    const bool oneTile = ((src->Left() + i0) & kEdge) + n <= CPaintCellMap::kTileSize;
    if (few && oneTile && m <= kSide && ((src->Top() + j0) & kEdge) + m <= CPaintCellMap::kTileSize) {
        const PaintCell* rows[kSide];
        double shares[kSide];
        const PaintCell* first = src->SeekCell(i0, j0);
        for (int32_t j = 0; j < m; ++j) {
            rows[j] = first ? first + j * CPaintCellMap::kTileSize : nullptr;
            shares[j] = AreaWeight(box[2], box[3], j0 + j);
        }
        return FootprintBoxCell(forms, rows, columns, shares, n, m);
    }
    FootprintSums sums;
    for (int32_t j = j0; j < j1; ++j) {
        const double share = AreaWeight(box[2], box[3], j);
        if (few && oneTile) {
            AddFootprintRow(forms, &sums, src->SeekCell(i0, j), columns, share, n);
            continue;
        }
        for (int32_t k = 0; k < n; ++k) {
            const PaintCell* cell = src->SeekCell(i0 + k, j);
            sums.Add(cell ? *cell : PaintCell {}, (few ? columns[k] : AreaWeight(box[0], box[1], i0 + k)) * share);
        }
    }
    return FootprintCell(forms, sums);
}

// The columns [first, end) a footprint side [lo, hi] covers over n cells.
void CoveredRange(double lo, double hi, int32_t n, int32_t* first, int32_t* end)
{
    *first = std::clamp(static_cast<int32_t>(lo), 0, n - 1);
    *end = std::clamp(static_cast<int32_t>(hi + 1.0), *first + 1, n);
}

// A footprint of half a cell or more on some axis: the cells (or samples along the short axis) it
// covers, averaged with area weights.
PaintCell AreaCell(CPaintCellNav* src, const Footprint& f)
{
    const int32_t sw = src->Width(), sh = src->Height();
    const double left = f.centreX - f.ex, right = f.centreX + f.ex, top = f.centreY - f.ey, bottom = f.centreY + f.ey;
    int32_t i0, i1, j0, j1;
    CoveredRange(left, right, sw, &i0, &i1);
    CoveredRange(top, bottom, sh, &j0, &j1);
    if (f.ex >= 0.5 && f.ey >= 0.5) {
        const double box[4] = { left, right, top, bottom };
        return BoxCell(src, box, i0, i1, j0, j1);
    }
    FootprintSums sums;
    if (f.ey >= 0.5) {
        for (int32_t j = j0; j < j1; ++j) {
            PaintCell cell;
            SampleCell(&cell, src, CellFixed16(f.centreX - 0.5), j << 16);
            sums.Add(cell, AreaWeight(top, bottom, j));
        }
    } else {
        for (int32_t i = i0; i < i1; ++i) {
            PaintCell cell;
            SampleCell(&cell, src, i << 16, CellFixed16(f.centreY - 0.5));
            sums.Add(cell, AreaWeight(left, right, i));
        }
    }
    return FootprintCell(ChosenSimdForms(), sums);
}

// One row of quad cells from the mapped corners of its upper and lower edges: the cells off the source
// are empty, the small footprints are sampled together (positions gathered, then one row sample), the
// boxes of a few cells inside one painted tile averaged together while the navigator holds that tile,
// the other large ones averaged one by one.
struct QuadRow {
    std::vector<int32_t> xs, ys, where, boxWhere;
    std::vector<PaintCell> sampled, cells, boxCells;
    std::vector<FootprintBox> boxes;
    std::vector<Footprint> footprints;
    // The tile the gathered boxes lie in (the navigator holds it) and its first cell.
    int64_t boxTile { -1 };
    const PaintCell* tileCells { nullptr };

    explicit QuadRow(int32_t width)
        : xs(static_cast<size_t>(width))
        , ys(static_cast<size_t>(width))
        , where(static_cast<size_t>(width))
        , boxWhere(static_cast<size_t>(width))
        , sampled(static_cast<size_t>(width))
        , cells(static_cast<size_t>(width))
        , boxCells(static_cast<size_t>(width))
        , boxes(static_cast<size_t>(width))
        , footprints(static_cast<size_t>(width))
    {
    }

    // The boxes gathered so far averaged into their cells.
    void FlushBoxes(SimdForms forms, int32_t* count)
    {
        FootprintBoxCells(forms, boxes.data(), *count, CPaintCellMap::kTileSize, boxCells.data());
        for (int32_t k = 0; k < *count; ++k)
            cells[static_cast<size_t>(boxWhere[static_cast<size_t>(k)])] = boxCells[static_cast<size_t>(k)];
        *count = 0;
        boxTile = -1;
    }

    // Gathers the box of footprint f for cell i when it lies inside one painted tile and is at most
    // kLaneBoxSide cells each way (the boxes gathered before are averaged first when their tile is
    // another one); false when the box is not of that kind.
    bool GatherBox(CPaintCellNav* src, const Footprint& f, int32_t i, SimdForms forms, int32_t* count)
    {
        constexpr int32_t kEdge = CPaintCellMap::kTileSize - 1;
        FootprintBox box { nullptr, f.centreX - f.ex, f.centreX + f.ex, f.centreY - f.ey, f.centreY + f.ey, 0, 0, 0,
            0 };
        int32_t i1, j1;
        CoveredRange(box.left, box.right, src->Width(), &box.i0, &i1);
        CoveredRange(box.top, box.bottom, src->Height(), &box.j0, &j1);
        box.n = i1 - box.i0;
        box.m = j1 - box.j0;
        const int32_t x = src->Left() + box.i0, y = src->Top() + box.j0;
        if (box.n > kLaneBoxSide || box.m > kLaneBoxSide || (x & kEdge) + box.n > CPaintCellMap::kTileSize
            || (y & kEdge) + box.m > CPaintCellMap::kTileSize)
            return false;
        const int64_t tile = (int64_t { y >> CPaintCellMap::kTileShift } << 32) | (x >> CPaintCellMap::kTileShift);
        const int32_t offset = (y & kEdge) * CPaintCellMap::kTileSize + (x & kEdge);
        if (tile != boxTile) {
            if (*count > 0)
                FlushBoxes(forms, count);
            const PaintCell* first = src->SeekCell(box.i0, box.j0);
            if (!first)
                return false;
            boxTile = tile;
            tileCells = first - offset;
        }
        box.first = tileCells + offset;
        boxes[static_cast<size_t>(*count)] = box;
        boxWhere[static_cast<size_t>((*count)++)] = i;
        return true;
    }

    void Build(CPaintCellNav* src, const vCRPoint* upper, const vCRPoint* lower, SimdForms forms)
    {
        int32_t n = 0, gathered = 0;
        FootprintRow(
            forms, upper, lower, static_cast<int32_t>(cells.size()), src->Width(), src->Height(), footprints.data());
        for (size_t i = 0; i < cells.size(); ++i) {
            const Footprint& f = footprints[i];
            cells[i] = PaintCell {};
            if (f.inside && f.IsSample()) {
                xs[static_cast<size_t>(n)] = CellFixed16(f.centreX - 0.5);
                ys[static_cast<size_t>(n)] = CellFixed16(f.centreY - 0.5);
                where[static_cast<size_t>(n++)] = static_cast<int32_t>(i);
            } else if (f.inside
                && !(f.ex >= 0.5 && f.ey >= 0.5 && GatherBox(src, f, static_cast<int32_t>(i), forms, &gathered))) {
                if (gathered > 0)
                    FlushBoxes(forms, &gathered);
                cells[i] = AreaCell(src, f);
            }
        }
        if (gathered > 0)
            FlushBoxes(forms, &gathered);
        SampleCellRow(forms, src, xs.data(), ys.data(), n, sampled.data());
        for (int32_t k = 0; k < n; ++k)
            cells[static_cast<size_t>(where[static_cast<size_t>(k)])] = sampled[static_cast<size_t>(k)];
    }
};

// The mapped corners (x, y) of x = 0 .. count - 1 of one row into out, centred. The perspective map
// maps the whole row at once.
void MapCornerRow(const CDistortion::CDistortionBase& map, const CDistortion::CPerspective* perspective, double shiftX,
    double shiftY, int32_t y, int32_t count, vCRPoint* out)
{
    if (!perspective) {
        for (int32_t x = 0; x < count; ++x)
            out[x] = MapCorner(map, shiftX, shiftY, x, y);
        return;
    }
    perspective->MapRowToSource(ChosenSimdForms(), 0, static_cast<float>(y), count, out);
    for (int32_t x = 0; x < count; ++x) {
        out[x] = vCRPoint { static_cast<float>(static_cast<double>(out[x].x) - shiftX),
            static_cast<float>(static_cast<double>(out[x].y) - shiftY) };
    }
}

int32_t TransformQuad(CPaintCellNav* dst, CPaintCellNav* src, const LayerTransformRecord& record)
{
    vCRRect source { record.aSource[0], record.aSource[1], record.aSource[2], record.aSource[3] };
    if (record.nFlipX)
        std::swap(source.left, source.right);
    if (record.nFlipY)
        std::swap(source.top, source.bottom);
    std::unique_ptr<CDistortion::CDistortionBase> map;
    CDistortion::CPerspective* perspective = nullptr;
    if (record.nMode == LayerTransformRecord::kModeBilinearQuad) {
        map.reset(new (std::nothrow) CDistortion::CBilinear(record.aQuad, source));
    } else {
        perspective = new (std::nothrow) CDistortion::CPerspective(record.aQuad, source);
        map.reset(perspective);
    }
    if (!map)
        return kResultOutOfMemory;
    const double shiftX = (dst->Width() - src->Width()) / 2.0;
    const double shiftY = (dst->Height() - src->Height()) / 2.0;
    // Neighbouring cells share corners: the corners of rows y and y + 1 are mapped once each (the
    // lower row becomes the next row's upper one), the same values a per-cell mapping gives.
    const int32_t dw = dst->Width();
    std::vector<vCRPoint> upper(static_cast<size_t>(dw) + 1), lower(static_cast<size_t>(dw) + 1);
    QuadRow row(dw);
    const SimdForms forms = ChosenSimdForms();
    MapCornerRow(*map, perspective, shiftX, shiftY, 0, dw + 1, upper.data());
    for (int32_t y = 0; y < dst->Height(); ++y) {
        MapCornerRow(*map, perspective, shiftX, shiftY, y + 1, dw + 1, lower.data());
        row.Build(src, upper.data(), lower.data(), forms);
        dst->Position(0, y);
        for (const PaintCell& cell : row.cells)
            dst->WriteCell(&cell);
        std::swap(upper, lower);
    }
    return kResultOK;
}

// A pure translation: one constant pair of fractions for every cell.
int32_t TransformTranslate(CPaintCellNav* dst, CPaintCellNav* src, const LayerTransformRecord& record)
{
    const double shiftX = (dst->Width() - src->Width()) / 2.0;
    const double shiftY = (dst->Height() - src->Height()) / 2.0;
    // The source position of destination (0, 0) in 1/256 cell.
    int64_t vx = RoundHalfAway((-static_cast<double>(record.fOffsetX) - shiftX) * 256.0);
    int64_t vy = RoundHalfAway((-static_cast<double>(record.fOffsetY) - shiftY) * 256.0);
    int32_t snap = 1;
    if (vCCmdTarget* backbone = GetBackboneTarget())
        backbone->OnMessage(ResourceIds::kMsgSnapTranslation, 0, reinterpret_cast<PXMsgWord>(&snap), 0, 0);
    if (snap) {
        vx = (vx + 0x80) & ~int64_t { 0xFF };
        vy = (vy + 0x80) & ~int64_t { 0xFF };
    }
    const int64_t ix = vx >> 8, iy = vy >> 8;
    const uint32_t fx = static_cast<uint32_t>(vx & 255), fy = static_cast<uint32_t>(vy & 255);
    const int32_t sw = src->Width(), sh = src->Height();
    std::vector<PaintCell> top(static_cast<size_t>(sw)), bottom(static_cast<size_t>(sw));
    auto rowOf = [&](int64_t r, std::vector<PaintCell>& row) {
        if (r < 0 || r >= sh)
            std::fill(row.begin(), row.end(), PaintCell {});
        else
            ReadRow(src, static_cast<int32_t>(r), row);
    };
    auto at = [&](const std::vector<PaintCell>& row, int64_t c) {
        return c < 0 || c >= sw ? PaintCell {} : row[static_cast<size_t>(c)];
    };
    for (int32_t y = 0; y < dst->Height(); ++y) {
        rowOf(iy + y, top);
        rowOf(iy + y + 1, bottom);
        dst->Position(0, y);
        for (int32_t x = 0; x < dst->Width(); ++x) {
            const PaintCell c00 = at(top, ix + x), c10 = at(top, ix + x + 1);
            const PaintCell c01 = at(bottom, ix + x), c11 = at(bottom, ix + x + 1);
            PaintCell out {};
            if (!(c00.IsEmpty() && c10.IsEmpty() && c01.IsEmpty() && c11.IsEmpty()))
                PaintCellBilinear(&out, &c00, &c10, &c01, &c11, fx, fy);
            dst->WriteCell(&out);
        }
    }
    return kResultOK;
}

// One bilinear sample per destination cell: each row's positions, then the row sampled at once.
int32_t SampleTurnedRows(CPaintCellNav* dst, CPaintCellNav* src, const TurnedMap& map)
{
    const SimdForms forms = ChosenSimdForms();
    const int32_t dw = dst->Width();
    std::vector<int32_t> xs(static_cast<size_t>(dw)), ys(static_cast<size_t>(dw));
    std::vector<PaintCell> row(static_cast<size_t>(dw));
    for (int32_t y = 0; y < dst->Height(); ++y) {
        TurnedRowPositions(forms, map, 0, y, dw, xs.data(), ys.data());
        SampleCellRow(forms, src, xs.data(), ys.data(), dw, row.data());
        dst->Position(0, y);
        for (const PaintCell& cell : row)
            dst->WriteCell(&cell);
    }
    return kResultOK;
}

// Steps of nx x ny source cells per destination cell: the average of as many samples one cell apart,
// (ux, uy) apart along a row and (vx, vy) down a column.
int32_t AverageTurnedRows(CPaintCellNav* dst, CPaintCellNav* src, const TurnedMap& map, int32_t nx, int32_t ny)
{
    const double ux = map.kx * map.cosA, uy = -map.ky * map.sinA; // per column
    const double vx = map.kx * map.sinA, vy = map.ky * map.cosA; // per row
    for (int32_t y = 0; y < dst->Height(); ++y) {
        dst->Position(0, y);
        for (int32_t x = 0; x < dst->Width(); ++x) {
            double sx, sy;
            map.At(x + 0.5, y + 0.5, &sx, &sy);
            CellSums sums;
            for (int32_t j = 0; j < ny; ++j) {
                for (int32_t i = 0; i < nx; ++i) {
                    const double fi = (i + 0.5) / nx - 0.5, fj = (j + 0.5) / ny - 0.5;
                    PaintCell cell;
                    SampleCell(&cell, src, CellFixed16(sx + fi * ux + fj * vx - 0.5),
                        CellFixed16(sy + fi * uy + fj * vy - 0.5));
                    sums.Add(cell.IsEmpty() ? nullptr : &cell);
                }
            }
            const PaintCell out = sums.Average();
            dst->WriteCell(&out);
        }
    }
    return kResultOK;
}

// Rotation, scale and flips: the inverse map about the two centres gives each destination cell's
// position in the source; steps of two cells or more average samples one cell apart.
// Forward: d = Cd + offset + R(2 pi rotation) S F (s - Cs); inverse: s = Cs + F S^-1 R(-angle)(d - Cd - offset).
int32_t TransformGeneral(CPaintCellNav* dst, CPaintCellNav* src, const LayerTransformRecord& record)
{
    const double angle = 2.0 * 3.14159265358979323846 * static_cast<double>(record.fRotation);
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const double kx
        = (record.nFlipX ? -1.0 : 1.0) / static_cast<double>(record.fScaleX != 0.0f ? record.fScaleX : 1.0f);
    const double ky
        = (record.nFlipY ? -1.0 : 1.0) / static_cast<double>(record.fScaleY != 0.0f ? record.fScaleY : 1.0f);
    const TurnedMap map { dst->Width() / 2.0 + static_cast<double>(record.fOffsetX),
        dst->Height() / 2.0 + static_cast<double>(record.fOffsetY), src->Width() / 2.0, src->Height() / 2.0, kx, ky,
        cosA, sinA };
    // Steps in the source per destination column and row.
    const double stepX = std::hypot(kx * cosA, -ky * sinA), stepY = std::hypot(kx * sinA, ky * cosA);
    const int32_t nx = stepX >= 2.0 ? static_cast<int32_t>(stepX) : 1;
    const int32_t ny = stepY >= 2.0 ? static_cast<int32_t>(stepY) : 1;
    if (nx == 1 && ny == 1)
        return SampleTurnedRows(dst, src, map);
    return AverageTurnedRows(dst, src, map, nx, ny);
}

} // namespace

int32_t ResampleCells(CPaintCellNav* dst, CPaintCellNav* src, int32_t linear)
{
    const int32_t sw = src->Width(), sh = src->Height(), dw = dst->Width(), dh = dst->Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return kResultOK;
    const int64_t sx = (int64_t { sw } << 16) / dw;
    const int64_t sy = (int64_t { sh } << 16) / dh;
    if (sx >= 0x20000 || sy >= 0x20000)
        return BoxResample(dst, src, sx, sy);
    return BilinearResample(dst, src, sx, sy, linear);
}

bool IsSoundTransform(const LayerTransformRecord& record)
{
    // Far beyond any painting (sides up to 32000 cells), small enough that positions in 1/256 and 16.16
    // cells stay exact in a double.
    constexpr double kFar = 1048576.0;
    // A scale below this shrinks a whole painting under one cell.
    constexpr double kSmallestScale = 1.0 / 65536.0;
    auto sane = [](float v) { return std::isfinite(v) && std::fabs(static_cast<double>(v)) <= kFar; };
    if (!sane(record.fRotation) || !sane(record.fScaleX) || !sane(record.fScaleY) || !sane(record.fOffsetX)
        || !sane(record.fOffsetY))
        return false;
    for (const vCRPoint& p : record.aQuad) {
        if (!sane(p.x) || !sane(p.y))
            return false;
    }
    for (float v : record.aSource) {
        if (!sane(v))
            return false;
    }
    switch (record.nMode) {
    case LayerTransformRecord::kModeNormal:
        return std::fabs(static_cast<double>(record.fScaleX)) >= kSmallestScale
            && std::fabs(static_cast<double>(record.fScaleY)) >= kSmallestScale;
    case LayerTransformRecord::kModeBilinearQuad:
    case LayerTransformRecord::kModePerspectiveQuad: {
        // Twice the quadrilateral's signed area (shoelace); a quad folded onto a line has none.
        double area2 = 0.0;
        for (int32_t k = 0; k < 4; ++k) {
            const vCRPoint& a = record.aQuad[k];
            const vCRPoint& b = record.aQuad[(k + 1) & 3];
            area2 += static_cast<double>(a.x) * static_cast<double>(b.y)
                - static_cast<double>(b.x) * static_cast<double>(a.y);
        }
        const double sourceW = static_cast<double>(record.aSource[2]) - static_cast<double>(record.aSource[0]);
        const double sourceH = static_cast<double>(record.aSource[3]) - static_cast<double>(record.aSource[1]);
        return std::fabs(area2) >= 1e-6 && std::fabs(sourceW) >= 1e-3 && std::fabs(sourceH) >= 1e-3;
    }
    default:
        return false;
    }
}

int32_t TransformCells(CPaintCellNav* dst, CPaintCellNav* src, const LayerTransformRecord& record, CImage16*)
{
    if (!IsSoundTransform(record))
        return kResultEndOfData;
    if (dst->Width() <= 0 || dst->Height() <= 0 || src->Width() <= 0 || src->Height() <= 0)
        return kResultOK;
    if (record.nMode == LayerTransformRecord::kModeBilinearQuad
        || record.nMode == LayerTransformRecord::kModePerspectiveQuad)
        return TransformQuad(dst, src, record);
    if (record.fRotation == 0.0f && record.fScaleX == 1.0f && record.fScaleY == 1.0f && !record.nFlipX
        && !record.nFlipY)
        return TransformTranslate(dst, src, record);
    return TransformGeneral(dst, src, record);
}

namespace {

// The common frame: page in when paged out, build the new cells in a scratch map of the new size, take
// its tiles, page out again. The map keeps its old cells when the scratch map cannot be made.
template<typename Fill> int32_t Rebuild(CPaintCellMap* map, int32_t width, int32_t height, Fill&& fill)
{
    // A map that was never sized has no cells to carry over.
    if (!map->IsAllocated())
        return map->SetSize(width, height);
    const bool pagedOut = map->IsPagedOut();
    if (pagedOut) {
        if (int32_t result = map->PageIn())
            return result;
    }
    int32_t result = kResultOK;
    {
        std::unique_ptr<CPaintCellMap> scratch(new (std::nothrow) CPaintCellMap);
        if (!scratch)
            result = kResultOutOfMemory;
        else
            result = scratch->SetSize(width, height);
        if (result == kResultOK)
            result = fill(scratch.get());
        if (result == kResultOK)
            result = scratch->MoveTo(map);
    }
    if (pagedOut) {
        int32_t paged = map->PageOut();
        if (result == kResultOK)
            result = paged;
    }
    return result;
}

} // namespace

int32_t CPaintCellMap::Resize(const PaintingResizeRecord& record)
{
    if (record.nWidth < 0 || record.nHeight < 0)
        return kResultBadArgument;
    if (m_bAllocated && record.nWidth == Width() && record.nHeight == Height())
        return kResultOK;
    const vCRect old = m_rBounds;
    return Rebuild(this, record.nWidth, record.nHeight, [&](CPaintCellMap* scratch) {
        if (record.nStretch) {
            CPaintCellNav src(this, nullptr);
            CPaintCellNav dst(scratch, nullptr);
            return ResampleCells(&dst, &src, record.nStretchType == 1 ? 1 : 0);
        }
        // The old cells keep their size and move by the offset, clipped to the new bounds.
        vCRect to { old.left + record.nOffsetX, old.top + record.nOffsetY, old.right + record.nOffsetX,
            old.bottom + record.nOffsetY };
        const vCRect clipped { std::max(to.left, 0), std::max(to.top, 0), std::min(to.right, record.nWidth),
            std::min(to.bottom, record.nHeight) };
        if (clipped.right <= clipped.left || clipped.bottom <= clipped.top)
            return int32_t { kResultOK };
        const vCRect from { old.left + (clipped.left - to.left), old.top + (clipped.top - to.top),
            old.left + (clipped.left - to.left) + (clipped.right - clipped.left),
            old.top + (clipped.top - to.top) + (clipped.bottom - clipped.top) };
        CPaintCellNav src(this, &from);
        CPaintCellNav dst(scratch, &clipped);
        return CopyNavCells(&dst, &src);
    });
}

int32_t CPaintCellMap::Rotate90(int32_t clockwise)
{
    const int32_t w = Width(), h = Height();
    return Rebuild(this, h, w, [&](CPaintCellMap* scratch) {
        CPaintCellNav dst(scratch, nullptr);
        const int32_t across = m_nTilesAcross;
        // Old cell (x, y) goes to (h - 1 - y, x) clockwise, else to (y, w - 1 - x). Each finished row of
        // old tiles is freed at once, so memory holds at most one tile row of both maps beyond the new
        // cells.
        for (int32_t y = 0; y < h; ++y) {
            const int32_t tileRow = y >> kTileShift;
            for (int32_t tx = 0; tx < across; ++tx) {
                CPaintCellTile* tile = LoadTile(tileRow * across + tx);
                if (!tile)
                    continue;
                const PaintCell* cells = tile->Cells() + ((y & (kTileSize - 1)) << kTileShift);
                const int32_t x0 = tx << kTileShift;
                const int32_t x1 = std::min(w, x0 + kTileSize);
                for (int32_t x = x0; x < x1; ++x) {
                    const PaintCell& cell = cells[x - x0];
                    if (cell.IsEmpty())
                        continue;
                    if (clockwise)
                        dst.WriteCellAt(h - 1 - y, x, &cell);
                    else
                        dst.WriteCellAt(y, w - 1 - x, &cell);
                }
            }
            if ((y & (kTileSize - 1)) == kTileSize - 1 || y == h - 1) {
                for (int32_t tx = 0; tx < across; ++tx)
                    ForgetTile(tileRow * across + tx);
            }
        }
        return int32_t { kResultOK };
    });
}

int32_t CPaintCellMap::Transform(const LayerTransformRecord& record, int32_t width, int32_t height, CImage16* mask)
{
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        return kResultBadArgument;
    // Refused before the cells are touched: nothing changes.
    if (!IsSoundTransform(record))
        return kResultEndOfData;
    return Rebuild(this, width, height, [&](CPaintCellMap* scratch) {
        int32_t result;
        {
            CPaintCellNav src(this, nullptr);
            CPaintCellNav dst(scratch, nullptr);
            result = ::TransformCells(&dst, &src, record, mask);
        }
        FreeTransitTiles();
        return result;
    });
}
