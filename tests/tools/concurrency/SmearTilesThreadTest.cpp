// The smear over tile borders: strokes of small and large knives across the 128-cell tile borders of a
// 300 x 280 layer whose paint has a hole of missing tiles (read as empty, made where the disc reaches
// them), on a plain and on a locked layer, painted on 1 and 8 workers. The cells must be the ones the
// per-cell form (a seek per cell, the scalar mix) painted, pinned as a 64-bit hash of the cells, and
// equal on both worker counts.

#include "../KnifeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace knifetest;

namespace {

using SmearTiles = stroketest::ThreadSettingsTest;

constexpr int32_t kLayerW = 300, kLayerH = 280;

struct SmearCase {
    float size;
    bool locked;
    float x0, y0, x1, y1;
    uint64_t hash; // of the per-cell form's cells
};

// FNV-1a over the cells' bytes, field by field.
uint64_t CellsHash(const std::vector<PaintCell>& cells)
{
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint64_t v, int32_t bytes) {
        for (int32_t i = 0; i < bytes; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    };
    for (const PaintCell& c : cells) {
        mix(c.colour, 4);
        mix(c.thickness, 2);
        mix(c.sheen, 1);
        mix(c.metal, 1);
    }
    return h;
}

// A straight stroke in samples 3 cells apart, 8 ms apart, pressure rising then falling.
std::vector<TimedSample> Line(float x0, float y0, float x1, float y1)
{
    std::vector<TimedSample> samples;
    const float length = std::hypot(x1 - x0, y1 - y0);
    const int32_t n = std::max(2, static_cast<int32_t>(length / 3.0f));
    for (int32_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        TimedSample s {};
        s.point.x = x0 + (x1 - x0) * t;
        s.point.y = y0 + (y1 - y0) * t;
        s.point.pressure = 0.4f + 0.6f * std::sin(3.14159f * t);
        s.ms = static_cast<uint64_t>(8 * i);
        samples.push_back(s);
    }
    return samples;
}

std::vector<PaintCell> PaintSmear(const SmearCase& c)
{
    brushtest::Painting painting(kLayerW, kLayerH, 0xFFD02818u, 0, 200);
    // Stripes everywhere but the tile at column 1, row 1 (cells 128..255 both ways) and the right
    // part of the bottom tile row, which stay missing.
    PaintStripes(painting.layer, 0, 128);
    PaintStripes(painting.layer, 256, kLayerH);
    CPaintCellNav nav(painting.layer.layer.GetCellMap(), nullptr);
    for (int32_t y = 128; y < 256; ++y)
        for (int32_t x = 0; x < kLayerW; ++x)
            if (x < 128 || x >= 256) {
                const PaintCell cell = StripeCell(x);
                nav.WriteCellAt(x, y, &cell);
            }
    if (c.locked)
        painting.layer.layer.SetLocked(1);
    CPaletteKnifeNew knife;
    SetUpKnife(knife, 2, c.size);
    EXPECT_EQ(painting.Stroke(knife, Line(c.x0, c.y0, c.x1, c.y1)), 0);
    return painting.Cells();
}

} // namespace

TEST_F(SmearTiles, StrokesOverTileBordersPaintThePerCellFormsCellsOnOneAndEightWorkers)
{
    const SmearCase cases[] = {
        { 0.08f, false, 20.0f, 120.0f, 280.0f, 140.0f, 0x91E13BFAC43EE17Bull },
        { 0.45f, false, 60.0f, 30.0f, 250.0f, 250.0f, 0xB87D0CC21D1E9A28ull },
        { 0.95f, false, 200.0f, 200.0f, 90.0f, 100.0f, 0x80B98F75A3908AF9ull },
        { 0.3f, true, 100.0f, 260.0f, 200.0f, 20.0f, 0x3BAA8233B203C353ull },
        { 0.2f, false, -30.0f, 127.5f, 330.0f, 128.5f, 0xEF36C0C324DEC710ull },
    };
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    for (const SmearCase& c : cases) {
        std::vector<PaintCell> first;
        for (int32_t workers : { 1, 8 }) {
            SCOPED_TRACE(::testing::Message() << "size " << c.size << " locked " << c.locked << " on " << workers);
            g_nWorkerCount = workers;
            const std::vector<PaintCell> cells = PaintSmear(c);
            ASSERT_EQ(cells.size(), static_cast<size_t>(kLayerW * kLayerH));
            if (std::getenv("PX_PRINT_SMEAR_HASHES"))
                std::printf("0x%016llXull\n", static_cast<unsigned long long>(CellsHash(cells)));
            EXPECT_EQ(CellsHash(cells), c.hash);
            if (first.empty())
                first = cells;
            else
                EXPECT_TRUE(cells == first);
        }
    }
}
