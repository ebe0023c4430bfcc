// The flood fill's span form against the cell-by-cell scanline fill it replaced, written here over a
// plain grid of colours: on pictures across the 128-cell tile borders (random patches of a few colours,
// partly covered and bare cells, one-cell walls with diagonal gaps, a seed on bare paper, seeds on the
// layer's edges and corners and on tile borders), at every tolerance and soft-edge setting of a table,
// on 1 and 8 workers. The transit coverage, the rows the undo blocks were saved for (each row's saved
// columns) and the redrawn rectangle must be the replaced form's, and the committed cells the same on
// both worker counts.

#include "../FillTestSupport.h"

#include <canvas/CLayerManager.h>
#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using filltest::FillPainting;
using filltest::MakeFillTool;

namespace {

using FillSpans = stroketest::ThreadSettingsTest;

constexpr int32_t kW = 290, kH = 270;

// What the replaced form left: the coverage of every cell, and per row the columns its runs saved
// (each run [L, R], the cells that stopped it included).
struct FillOutcome {
    std::vector<uint16_t> coverage;
    std::vector<std::vector<bool>> saved;
    int32_t top { INT32_MAX }, bottom { -1 }, left { INT32_MAX }, right { -1 };
};

// The replaced form: a seed stack; each popped seed's cell written, its row run left and right until
// a covered cell or a cell of coverage 0, then one seed per stretch of coverable uncovered cells in
// the rows below and above between the run's stopping cells.
FillOutcome ReplacedFill(const std::vector<uint32_t>& colours, int32_t sx, int32_t sy, float tolerance, int32_t soft)
{
    FillOutcome out;
    out.coverage.assign(colours.size(), 0);
    out.saved.assign(kH, std::vector<bool>(kW, false));
    const uint32_t seedColour = colours[static_cast<size_t>(sy * kW + sx)];
    auto cov = [&](int32_t x, int32_t y) {
        return CFillTool::MatchCoverage(seedColour, colours[static_cast<size_t>(y * kW + x)], tolerance, soft);
    };
    auto at = [&](int32_t x, int32_t y) -> uint16_t& { return out.coverage[static_cast<size_t>(y * kW + x)]; };
    std::vector<std::pair<int32_t, int32_t>> stack { { sx, sy } };
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        at(x, y) = static_cast<uint16_t>(cov(x, y));
        int32_t left = 0;
        for (int32_t xl = x - 1; xl >= 0; --xl) {
            if (at(xl, y) != 0 || cov(xl, y) == 0) {
                left = xl;
                break;
            }
            at(xl, y) = static_cast<uint16_t>(cov(xl, y));
        }
        int32_t right = x;
        if (x < kW - 1) {
            right = kW - 1;
            for (int32_t xr = x + 1; xr < kW; ++xr) {
                if (at(xr, y) != 0 || cov(xr, y) == 0) {
                    right = xr;
                    break;
                }
                at(xr, y) = static_cast<uint16_t>(cov(xr, y));
            }
        }
        for (const int32_t row : { y + 1, y - 1 }) {
            if (row < 0 || row >= kH)
                continue;
            bool inSpan = false;
            for (int32_t xs = left; xs <= right; ++xs) {
                if (at(xs, row) != 0)
                    continue;
                if (cov(xs, row) == 0) {
                    inSpan = false;
                } else if (!inSpan) {
                    stack.push_back({ xs, row });
                    inSpan = true;
                }
            }
        }
        for (int32_t c = left; c <= right; ++c)
            out.saved[static_cast<size_t>(y)][static_cast<size_t>(c)] = true;
        out.top = std::min(out.top, y);
        out.bottom = std::max(out.bottom, y);
        out.left = std::min(out.left, left);
        out.right = std::max(out.right, right);
    }
    return out;
}

// The pictures: 0 random patches of four colours (two of them close to each other) with bare and half
// covered cells; 1 one-cell walls every 7 rows and columns with gaps that only a diagonal step passes;
// 2 the first picture with a bare rectangle across the tile corner at (128, 128); 3 bare paper (no
// tiles at all) but for walls of the first picture's colours in the tiles of the first tile row and
// the last tile column, so the fill crosses tiles that are missing from the layer.
std::vector<uint32_t> Picture(int32_t kind, uint32_t seed)
{
    std::mt19937 random(seed);
    const uint32_t palette[6] = { 0xFF2050C0u, 0xFF2252C4u, 0xFFC03010u, 0x80C03010u, 0, 0xFF000000u };
    std::vector<uint32_t> colours(static_cast<size_t>(kW * kH), palette[0]);
    if (kind == 3) {
        std::fill(colours.begin(), colours.end(), 0u);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if ((y < 128 && x % 9 == 4 && y % 50 != 7) || (x >= 256 && y % 11 == 5 && x % 13 != 0))
                    colours[static_cast<size_t>(y * kW + x)] = palette[2 + (x + y) % 2];
        return colours;
    }
    if (kind == 1) {
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const bool wall = (y % 7 == 3 && x % 31 != 5) || (x % 7 == 3 && y % 29 != 11);
                const bool gap = (y % 7 == 3 && x % 7 == 3 && (x + y) % 5 == 0);
                colours[static_cast<size_t>(y * kW + x)] = wall && !gap ? palette[5] : palette[0];
            }
        return colours;
    }
    for (int32_t patch = 0; patch < 400; ++patch) {
        const int32_t x0 = static_cast<int32_t>(random() % kW), y0 = static_cast<int32_t>(random() % kH);
        const int32_t w = 1 + static_cast<int32_t>(random() % 40), h = 1 + static_cast<int32_t>(random() % 40);
        const uint32_t colour = palette[random() % 5];
        for (int32_t y = y0; y < std::min(kH, y0 + h); ++y)
            for (int32_t x = x0; x < std::min(kW, x0 + w); ++x)
                colours[static_cast<size_t>(y * kW + x)] = colour;
    }
    if (kind == 2)
        for (int32_t y = 100; y < 160; ++y)
            for (int32_t x = 90; x < 170; ++x)
                colours[static_cast<size_t>(y * kW + x)] = 0;
    return colours;
}

// Bare cells of picture 3 are left unwritten, so its tiles without walls are never made.
void DrawColours(FillPainting& painting, const std::vector<uint32_t>& colours, int32_t kind)
{
    CPaintCellNav nav(painting.layer.layer.GetCellMap(), nullptr);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            if (kind == 3 && colours[static_cast<size_t>(y * kW + x)] == 0)
                continue;
            const PaintCell cell { colours[static_cast<size_t>(y * kW + x)], 120, 0x51, 7 };
            nav.WriteCellAt(x, y, &cell);
        }
}

} // namespace

TEST_F(FillSpans, TheSpanFillCoversAndSavesWhatTheCellByCellFillDid)
{
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    const int32_t seeds[][2] = { { 0, 0 }, { kW - 1, kH - 1 }, { 128, 128 }, { 127, 200 }, { 140, 130 }, { 60, 269 } };
    const float tolerances[] = { 0.0f, 0.02f, 0.1f, 0.5f, 1.0f };
    int32_t compared = 0;
    for (int32_t kind = 0; kind < 4; ++kind) {
        const std::vector<uint32_t> colours = Picture(kind, 75u + static_cast<uint32_t>(kind));
        for (const auto& seed : seeds) {
            for (const float tolerance : tolerances) {
                for (const int32_t soft : { 0, 1 }) {
                    SCOPED_TRACE(::testing::Message() << "picture " << kind << " seed " << seed[0] << "," << seed[1]
                                                      << " tolerance " << tolerance << " soft " << soft);
                    const FillOutcome expected = ReplacedFill(colours, seed[0], seed[1], tolerance, soft);
                    std::vector<PaintCell> committed[2];
                    for (int32_t pass = 0; pass < 2; ++pass) {
                        g_nWorkerCount = pass == 0 ? 1 : 8;
                        FillPainting painting(kW, kH, 0xFF10A040u);
                        DrawColours(painting, colours, kind);
                        auto tool = MakeFillTool(tolerance, soft);
                        ASSERT_EQ(painting.Tap(*tool, static_cast<float>(seed[0]), static_cast<float>(seed[1]), false),
                            kResultOK);
                        std::vector<uint16_t> coverage(expected.coverage.size());
                        {
                            CPaintCellNav nav(painting.layer.layer.GetCellMap(), nullptr);
                            for (int32_t y = 0; y < kH; ++y)
                                for (int32_t x = 0; x < kW; ++x)
                                    coverage[static_cast<size_t>(y * kW + x)] = nav.SeekTransit(x, y);
                        }
                        ASSERT_TRUE(coverage == expected.coverage);
                        std::vector<std::vector<bool>> saved(kH, std::vector<bool>(kW, false));
                        for (const vCRect& r : painting.host.undoRects)
                            for (int32_t y = r.top; y < r.bottom; ++y)
                                for (int32_t x = r.left; x < r.right; ++x)
                                    saved[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
                        ASSERT_TRUE(saved == expected.saved);
                        ASSERT_FALSE(painting.canvas.recomposites.empty());
                        const vCRect redrawn = painting.canvas.recomposites.back();
                        EXPECT_EQ(redrawn.top, expected.top);
                        EXPECT_EQ(redrawn.bottom, expected.bottom + 1);
                        EXPECT_EQ(redrawn.left, expected.left);
                        EXPECT_EQ(redrawn.right, expected.right + 1);
                        ASSERT_EQ(tool->FinishStroke(painting.canvas.Handle(), &painting.layer.target), kResultOK);
                        committed[pass] = painting.Cells();
                    }
                    EXPECT_TRUE(committed[0] == committed[1]);
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 4 * 6 * 5 * 2);
}
