#include <canvas/PaintCell.h>

#include <canvas/CPaintCellMap.h>

void PaintCellBilinear(PaintCell* out, const PaintCell* c00, const PaintCell* c10, const PaintCell* c01,
    const PaintCell* c11, uint32_t fx, uint32_t fy)
{
    PaintCell result {};
    result.colour = CPixel::Bilinear(c00->colour, c10->colour, c01->colour, c11->colour, fx, fy);
    // Thickness with floored 8-bit steps (arithmetic shifts): t0 along the top row, t1 along the
    // bottom row, then from t0 toward t1.
    int32_t ifx = static_cast<int32_t>(fx);
    int32_t ify = static_cast<int32_t>(fy);
    int32_t t0 = c00->thickness + ((ifx * (c10->thickness - c00->thickness)) >> 8);
    int32_t t1 = c01->thickness + ((ifx * (c11->thickness - c01->thickness)) >> 8);
    result.thickness = static_cast<uint16_t>(t0 + ((ify * (t1 - t0)) >> 8));
    // Sheen (masked) and metal with the rounded 8-bit step, along x and then y.
    uint32_t s0 = CellMove8(c00->Sheen(), c10->Sheen(), fx);
    uint32_t s1 = CellMove8(c01->Sheen(), c11->Sheen(), fx);
    uint32_t sheen = CellMove8(s0, s1, fy) & PaintCell::kSheenMask;
    uint32_t m0 = CellMove8(c00->metal, c10->metal, fx);
    uint32_t m1 = CellMove8(c01->metal, c11->metal, fx);
    result.metal = static_cast<uint8_t>(CellMove8(m0, m1, fy));
    // Flag by vote: the bilinear weights of the flagged cells, (255 - fx)(255 - fy) for c00, fx (255 -
    // fy) for c10, (255 - fx) fy for c01, fx fy for c11, summed; set above 32768 (of 65025).
    uint32_t vote = (c00->Flag() ? (255u - fx) * (255u - fy) : 0u) + (c10->Flag() ? fx * (255u - fy) : 0u)
        + (c01->Flag() ? (255u - fx) * fy : 0u) + (c11->Flag() ? fx * fy : 0u);
    result.sheen = static_cast<uint8_t>(sheen | (vote > 32768u ? PaintCell::kFlagBit : 0u));
    *out = result;
}

void FillPaintCellImage(CPaintCellMap::CPaintCellTileNav* nav, const PaintCell* cell)
{
    if (!nav->IsLocked() || nav->BytesPerPixel() != static_cast<int32_t>(sizeof(PaintCell)))
        return;
    for (int32_t y = 0; y < nav->Height(); ++y) {
        PaintCell* row = nav->CellRow(y);
        for (int32_t x = 0; x < nav->Width(); ++x)
            row[x] = *cell;
    }
}

void SamplePaintCellImage(uint32_t* out, CPaintCellMap::CPaintCellTileNav* nav, int32_t x, int32_t y)
{
    *out = 0;
    if (!nav->IsLocked() || nav->BytesPerPixel() != static_cast<int32_t>(sizeof(PaintCell)))
        return;
    // 16.16 position: ix, iy the cell, fx, fy the 8-bit fractions; cells outside the rectangle count
    // as transparent black.
    int32_t ix = x >> 16;
    int32_t iy = y >> 16;
    int32_t width = nav->Width();
    int32_t height = nav->Height();
    if (ix < -1 || ix >= width || iy < -1 || iy >= height)
        return;
    auto colourAt = [&](int32_t cx, int32_t cy) -> uint32_t {
        if (cx < 0 || cy < 0 || cx >= width || cy >= height)
            return 0;
        return nav->CellRow(cy)[cx].colour;
    };
    uint32_t fx = static_cast<uint32_t>(x >> 8) & 255u;
    uint32_t fy = static_cast<uint32_t>(y >> 8) & 255u;
    *out = CPixel::Bilinear(
        colourAt(ix, iy), colourAt(ix + 1, iy), colourAt(ix, iy + 1), colourAt(ix + 1, iy + 1), fx, fy);
}
