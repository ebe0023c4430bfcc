#pragma once

#include <canvas/PaintCell.h>

#include <imaging/SimdForms.h>

#include <cstdint>

class CImNav;
class CPaintCellNav;

// Paint between cells and ordinary 32-bit images, and cells sampled at fractional positions. Cells
// walked through a CPaintCellNav (missing tiles read as empty), images through a CImNav; rows top to
// bottom, cells left to right. Cells made from an image carry only a colour (thickness, sheen, flag and
// metal 0), and are written through CPaintCellNav::WriteCell, so empty ones create no tiles. An empty
// image or area does nothing. Positions are 16.16 fixed point, fractions 8-bit.
// Threads: as the navigators: each call uses its navigators on the calling thread only.

// Bilinear colour of the navigator's cells at (x, y), relative to its area; transparent outside the
// area (fading over the last cell), 0 outside -1 <= ix < width, -1 <= iy < height.
void SampleCellColour(uint32_t* out, CPaintCellNav* nav, int32_t x, int32_t y);
// The whole cell there (PaintCellBilinear of the four; empty when all four are empty).
void SampleCell(PaintCell* out, CPaintCellNav* nav, int32_t x, int32_t y);
// SampleCell at each of count positions (xs[i], ys[i]) into out[i], the mix in the given forms.
void SampleCellRow(
    SimdForms forms, CPaintCellNav* nav, const int32_t* xs, const int32_t* ys, int32_t count, PaintCell* out);
// The image's pixels as cells, top-left aligned, over the common size.
[[nodiscard]] int32_t ImportImageIntoCells(CPaintCellNav* nav, CImNav* image);
// The image scaled to the navigator's area (box average from a step of 2 up, else bilinear).
[[nodiscard]] int32_t ImportImageIntoCellsScaled(CPaintCellNav* nav, CImNav* image);
// The image repeated over the area from a start given by the alignment: 0 top-left, 1 right, 2 bottom,
// 3 bottom-right, 4 centred.
[[nodiscard]] int32_t TileImageIntoCells(CPaintCellNav* nav, CImNav* image, int32_t alignment);
// The cells' colours into the image over the common size (0 where a tile is missing).
[[nodiscard]] int32_t ExportCellsToImage(CPaintCellNav* nav, CImNav* image);
// The cells' colours scaled to the image's size.
[[nodiscard]] int32_t ExportCellsToImageScaled(CPaintCellNav* nav, CImNav* image);
// Whole cells from src into dst over the common size (empty where src's tile is missing).
[[nodiscard]] int32_t CopyNavCells(CPaintCellNav* dst, CPaintCellNav* src);

// The shared scaler: src (sw x sh colours, srcStride apart) into dst (dw x dh, dstStride apart).
// Steps sx = (sw << 16) / dw, sy = (sh << 16) / dh; from a step of 2.0 on either axis each destination
// pixel is the alpha-weighted box average of the source pixels it covers, otherwise a bilinear sample
// at ox + c sx (ox = sx - 1.0 from a step of 0.5, else -0.5; positions below 0 clamp to 0), the last
// column mixing only its two vertical neighbours and the last row repeating itself.
void ScaleColours(const uint32_t* src, int32_t srcStride, int32_t sw, int32_t sh, uint32_t* dst, int32_t dstStride,
    int32_t dw, int32_t dh);
