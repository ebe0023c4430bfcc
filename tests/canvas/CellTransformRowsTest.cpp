// The layer transform's cells pinned bit for bit: a painted map with every kind of cell (opaque, partly
// covered, alpha 0 with thickness, wet flags, missing tiles, tile seams) transformed by a table of
// transforms, every destination cell hashed.

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerGeometry.h>
#include <canvas/PaintCell.h>
#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A source of 300 x 270 cells: opaque paint with varied fields, a band of partly covered cells, cells
// of alpha 0 that still carry thickness, wet flags in stripes, and the tile at (128..255, 128..255)
// left without paint (no tile is made for it).
PaintCell SourceCell(int32_t x, int32_t y)
{
    if (x >= 128 && x < 256 && y >= 128 && y < 256)
        return PaintCell {};
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x9E3779B1u;
    uint32_t alpha = 255;
    if (y % 37 < 6)
        alpha = (h >> 8) & 255; // partly covered, now and then 0
    if ((x + y) % 53 == 0)
        alpha = 0;
    PaintCell cell {};
    cell.colour = alpha << 24 | (h & 0xFFFFFFu);
    cell.thickness = static_cast<uint16_t>(h >> 16);
    cell.sheen = static_cast<uint8_t>(((h >> 3) & 0xFE) | ((x / 5 + y / 7) % 3 == 0 ? 1 : 0));
    cell.metal = static_cast<uint8_t>(h >> 24);
    if ((x * 3 + y) % 41 == 0)
        cell = PaintCell {}; // holes of empty cells
    return cell;
}

void PaintSource(CPaintCellMap* map)
{
    ASSERT_EQ(map->SetSize(300, 270), kResultOK);
    CPaintCellNav nav(map, nullptr);
    for (int32_t y = 0; y < 270; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            const PaintCell cell = SourceCell(x, y);
            nav.WriteCellAt(x, y, &cell);
        }
}

// FNV-1a over the 8 bytes of every cell, row by row (missing tiles as empty cells).
uint64_t HashCells(CPaintCellMap* map)
{
    CPaintCellNav nav(map, nullptr);
    uint64_t hash = 1469598103934665603ull;
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const PaintCell* cell = nav.NextCell(1);
            const PaintCell value = cell ? *cell : PaintCell {};
            const uint64_t words = static_cast<uint64_t>(value.SecondWord()) << 32 | value.colour;
            for (int32_t b = 0; b < 8; ++b) {
                hash ^= (words >> (8 * b)) & 0xFF;
                hash *= 1099511628211ull;
            }
        }
    }
    return hash;
}

LayerTransformRecord Turned(float turn, float sx, float sy, float ox, float oy, int32_t flipX, int32_t flipY)
{
    LayerTransformRecord r;
    r.fRotation = turn;
    r.fScaleX = sx;
    r.fScaleY = sy;
    r.fOffsetX = ox;
    r.fOffsetY = oy;
    r.nFlipX = flipX;
    r.nFlipY = flipY;
    return r;
}

LayerTransformRecord Quad(int32_t mode, vCRPoint a, vCRPoint b, vCRPoint c, vCRPoint d)
{
    LayerTransformRecord r;
    r.nMode = mode;
    r.aQuad[0] = a;
    r.aQuad[1] = b;
    r.aQuad[2] = c;
    r.aQuad[3] = d;
    r.aSource[2] = 300.0f;
    r.aSource[3] = 270.0f;
    return r;
}

struct TransformCase {
    const char* name;
    LayerTransformRecord record;
    int32_t width, height; // the destination's size
    uint64_t hash;
};

// The hashes are those of the one-cell-at-a-time transform the row forms replaced.
std::vector<TransformCase> Cases()
{
    constexpr int32_t kP = LayerTransformRecord::kModePerspectiveQuad;
    constexpr int32_t kB = LayerTransformRecord::kModeBilinearQuad;
    return {
        { "turn and shrink", Turned(0.05f, 0.8f, 0.8f, 0.0f, 0.0f, 0, 0), 300, 270,
            0x1d716f0a8d6ce0d1ull },
        { "turn and grow, shifted", Turned(-0.13f, 1.7f, 1.3f, 11.25f, -7.5f, 0, 0), 331, 257,
            0xb44428070d218f29ull },
        { "flipped both ways", Turned(0.3f, 1.0f, 0.9f, -3.0f, 4.0f, 1, 1), 300, 270,
            0x7c8aec9bb0c7de5eull },
        { "flipped across, no turn", Turned(0.0f, 1.25f, 1.0f, 0.5f, 0.0f, 1, 0), 290, 280,
            0xf3f43e4f0c6147f9ull },
        { "a quarter turn", Turned(0.25f, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0), 270, 300,
            0x6b7668679ab0fd58ull },
        { "far shrink: averaged samples", Turned(0.07f, 0.3f, 0.45f, 2.0f, 1.0f, 0, 0), 140, 150,
            0xafaff4cbb07f0e4eull },
        { "mostly off the source", Turned(0.5f, 2.0f, 2.0f, 400.0f, 300.0f, 0, 0), 300, 270,
            0x3acecba6ed38d9ecull },
        { "perspective", Quad(kP, { 20, 10 }, { 280, 4 }, { 270, 260 }, { 10, 240 }), 300, 270,
            0x8601f2aa27ec7dbaull },
        { "perspective, a far side", Quad(kP, { 0, 0 }, { 300, 60 }, { 300, 210 }, { 0, 270 }), 300, 270,
            0x53b449429eddb05cull },
        { "perspective shrinking", Quad(kP, { 40, 30 }, { 140, 35 }, { 150, 120 }, { 35, 110 }), 200, 180,
            0x9d2ef70dcee55932ull },
        { "bilinear quad", Quad(kB, { 5, 20 }, { 290, 0 }, { 250, 265 }, { 30, 250 }), 300, 270,
            0xf1dfda483e290733ull },
    };
}

TEST(CellTransformRows, EveryCellOfATableOfTransformsKeepsItsBits)
{
    CPaintCellMap source;
    PaintSource(&source);
    for (const TransformCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        CPaintCellMap destination;
        ASSERT_EQ(destination.SetSize(c.width, c.height), kResultOK);
        {
            CPaintCellNav dst(&destination, nullptr);
            CPaintCellNav src(&source, nullptr);
            ASSERT_EQ(TransformCells(&dst, &src, c.record, nullptr), kResultOK);
        }
        EXPECT_EQ(HashCells(&destination), c.hash);
    }
}

} // namespace
