// The layer transform's cells pinned bit for bit: a painted map with every kind of cell (opaque, partly
// covered, alpha 0 with thickness, wet flags, missing tiles, tile seams) transformed by a table of
// transforms, every destination cell hashed; and the row pieces' AVX2 forms against their baseline forms
// over every pair of fractions and over positions out to the saturating range.

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTransformRows.h>
#include <canvas/LayerGeometry.h>
#include <canvas/PaintCell.h>
#include <foundation/ResultCode.h>
#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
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
        { "turn and shrink", Turned(0.05f, 0.8f, 0.8f, 0.0f, 0.0f, 0, 0), 300, 270, 0x1d716f0a8d6ce0d1ull },
        { "turn and grow, shifted", Turned(-0.13f, 1.7f, 1.3f, 11.25f, -7.5f, 0, 0), 331, 257, 0xb44428070d218f29ull },
        { "flipped both ways", Turned(0.3f, 1.0f, 0.9f, -3.0f, 4.0f, 1, 1), 300, 270, 0x7c8aec9bb0c7de5eull },
        { "flipped across, no turn", Turned(0.0f, 1.25f, 1.0f, 0.5f, 0.0f, 1, 0), 290, 280, 0xf3f43e4f0c6147f9ull },
        { "a quarter turn", Turned(0.25f, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0), 270, 300, 0x6b7668679ab0fd58ull },
        { "far shrink: averaged samples", Turned(0.07f, 0.3f, 0.45f, 2.0f, 1.0f, 0, 0), 140, 150,
            0xafaff4cbb07f0e4eull },
        { "mostly off the source", Turned(0.5f, 2.0f, 2.0f, 400.0f, 300.0f, 0, 0), 300, 270, 0x3acecba6ed38d9ecull },
        { "perspective", Quad(kP, { 20, 10 }, { 280, 4 }, { 270, 260 }, { 10, 240 }), 300, 270, 0x8601f2aa27ec7dbaull },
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

// Cells drawn to hit the mix's cases: equal alphas (0, 255 or other), unequal ones, alpha 0 with a
// colour, flags, thickness far apart.
PaintCell RandomCell(std::mt19937& random)
{
    const uint32_t bits = random();
    static constexpr uint32_t kAlphas[4] = { 0, 255, 128, 0 };
    const uint32_t alpha = (bits & 3) == 3 ? (bits >> 2) & 255 : kAlphas[bits & 3];
    PaintCell cell {};
    cell.colour = alpha << 24 | (random() & 0xFFFFFFu);
    cell.thickness = static_cast<uint16_t>(bits & 16 ? random() : random() & 15);
    cell.sheen = static_cast<uint8_t>(random());
    cell.metal = static_cast<uint8_t>(random());
    return cell;
}

TEST(CellTransformRows, TheAVX2MixGivesTheBaselineCellsForEveryPairOfFractions)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "this processor does not run AVX2";
    std::mt19937 random(5);
    // Every (fx, fy) pair once per pass; the second pass shares the alpha of all four cells more often.
    constexpr int32_t kCount = 256 * 256;
    std::vector<PaintCell> corners[4];
    std::vector<uint32_t> fx(kCount), fy(kCount);
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (auto& row : corners)
            row.resize(kCount);
        for (int32_t i = 0; i < kCount; ++i) {
            fx[static_cast<size_t>(i)] = static_cast<uint32_t>(i & 255);
            fy[static_cast<size_t>(i)] = static_cast<uint32_t>(i >> 8);
            for (auto& row : corners)
                row[static_cast<size_t>(i)] = RandomCell(random);
            if (pass == 1 && (i & 1)) {
                for (auto& row : corners)
                    row[static_cast<size_t>(i)].colour = (row[static_cast<size_t>(i)].colour & 0xFFFFFFu)
                        | (corners[0][static_cast<size_t>(i)].colour & 0xFF000000u);
            }
        }
        const CellNeighbourhoods cells { corners[0].data(), corners[1].data(), corners[2].data(), corners[3].data(),
            fx.data(), fy.data() };
        // An odd count leaves a tail for the baseline form.
        std::vector<PaintCell> wide(kCount - 3), baseline(kCount - 3);
        MixCellRow(SimdForms::AVX2, wide.data(), cells, kCount - 3);
        MixCellRow(SimdForms::Baseline, baseline.data(), cells, kCount - 3);
        for (int32_t i = 0; i < kCount - 3; ++i) {
            const auto k = static_cast<size_t>(i);
            PaintCell one {};
            PaintCellBilinear(&one, &corners[0][k], &corners[1][k], &corners[2][k], &corners[3][k], fx[k], fy[k]);
            ASSERT_EQ(baseline[k], one) << "cell " << i;
            ASSERT_EQ(wide[k], one) << "pass " << pass << " cell " << i << " fx " << fx[k] << " fy " << fy[k];
        }
    }
}

TEST(CellTransformRows, TheAVX2PositionsGiveTheBaselineBitsOutToTheSaturatingRange)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "this processor does not run AVX2";
    struct Case {
        const char* name;
        TurnedMap map;
    };
    // Turns whose sums land on halves, tiny and huge scales, and shifts that push some cells' positions
    // past the 32-bit 16.16 range (where the baseline saturates).
    const Case cases[] = {
        { "quarter turn", { 150.0, 135.0, 150.0, 135.0, 1.0, 1.0, 6.123233995736766e-17, 1.0 } },
        { "shrink by 0.8", { 150.0, 135.0, 150.0, 135.0, 1.25, 1.25, 0.9510565162951535, 0.3090169943749474 } },
        { "flipped growth",
            { 165.5, 128.5, 150.0, 135.0, -0.5882352941, 0.76923, 0.6845471059286887, -0.7289686274214116 } },
        { "exact halves", { 0.25, 0.75, 0.0, 0.0, 0.5, 0.5, 1.0, 0.0 } },
        { "fractions of exactly one half", { 0.0, 0.0, 1.0, 1.0, 1.0 / 65536.0, 1.0 / 65536.0, 1.0, 0.0 } },
        { "far away", { -20000.0, 100.0, 150.0, 135.0, 1.0, 1.0, 1.0, 0.0 } },
        { "beyond the range", { 0.0, 0.0, 32000.0, 0.0, 3.0, 1.0, 1.0, 0.0 } },
        { "enormous steps", { 0.0, 0.0, 0.0, 0.0, 65536.0, 65536.0, 0.8, 0.6 } },
    };
    constexpr int32_t kCount = 301;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t y : { 0, 1, 77, 268 }) {
            std::vector<int32_t> xs(kCount), ys(kCount), bx(kCount), by(kCount);
            TurnedRowPositions(SimdForms::AVX2, c.map, -3, y, kCount, xs.data(), ys.data());
            TurnedRowPositions(SimdForms::Baseline, c.map, -3, y, kCount, bx.data(), by.data());
            EXPECT_EQ(xs, bx);
            EXPECT_EQ(ys, by);
        }
    }
}

TEST(CellTransformRows, TheAVX2FootprintSumsAndCellsGiveTheBaselineBits)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "this processor does not run AVX2";
    // Rows of cells (empty ones among them) added with the column and row shares of a footprint.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    for (int32_t trial = 0; trial < 2000; ++trial) {
        FootprintSums wide, baseline;
        PaintCell cells[3][5];
        double columns[5], shares[3];
        for (double& column : columns)
            column = share(random);
        for (int32_t row = 0; row < 3; ++row) {
            for (PaintCell& cell : cells[row])
                cell = (random() & 3) == 0 ? PaintCell {} : RandomCell(random);
            shares[row] = share(random);
            AddFootprintRow(SimdForms::AVX2, &wide, cells[row], columns, shares[row], 5);
            AddFootprintRow(SimdForms::Baseline, &baseline, cells[row], columns, shares[row], 5);
        }
        // The whole box at once, a row of a missing tile among them now and then.
        const PaintCell* rows[3] = { cells[0], trial % 3 ? cells[1] : nullptr, cells[2] };
        ASSERT_EQ(FootprintBoxCell(SimdForms::AVX2, rows, columns, shares, 5, 3),
            FootprintBoxCell(SimdForms::Baseline, rows, columns, shares, 5, 3))
            << "trial " << trial;
        ASSERT_EQ(wide.w, baseline.w);
        for (int32_t k = 0; k < 4; ++k) {
            ASSERT_EQ(wide.colour[k], baseline.colour[k]) << "trial " << trial;
            ASSERT_EQ(wide.rest[k], baseline.rest[k]) << "trial " << trial;
        }
        ASSERT_EQ(FootprintCell(SimdForms::AVX2, baseline), FootprintCell(SimdForms::Baseline, baseline));
    }
    // Sums whose means land on halves, just below them, past the fields' ranges, below 0, far beyond
    // 2^31 and on NaN; a flag weight of exactly half; no alpha; no weight.
    const double nan = std::nan("");
    const FootprintSums edges[] = {
        { 2.0, { 2 * 0.5 * 3, 2 * 0.5 * 254.5, 1.0, 1.0 }, { 2 * 1000.5, 2 * 12.5, 1.0, 2 * 7.999 } },
        { 2.0, { 0.9999999, 509.0, 255.0, 1.0 }, { 131071.0, 511.0, 1.0000001, 600.0 } },
        { 1.0, { -3.0, 1e12, 0.49999999999, 0.6 }, { -0.4, -2.0, 0.5, 5e9 } },
        { 1.0, { nan, 1.0, 1.0, 1.0 }, { nan, nan, nan, nan } },
        { 3.0, { 1.0, 2.0, 3.0, 0.0 }, { 4.5, 1.5, 1.5, 7.5 } },
        { 0.0, { 1.0, 1.0, 1.0, 1.0 }, { 1.0, 1.0, 1.0, 1.0 } },
        { -1.0, { 1.0, 1.0, 1.0, 1.0 }, { 1.0, 1.0, 1.0, 1.0 } },
    };
    for (const FootprintSums& sums : edges)
        EXPECT_EQ(FootprintCell(SimdForms::AVX2, sums), FootprintCell(SimdForms::Baseline, sums))
            << "w " << sums.w << " alpha " << sums.colour[3];
}

TEST(CellTransformRows, FourBoxesAtOnceGiveEachBoxsBaselineCell)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "this processor does not run AVX2";
    // A tile-shaped block of cells (rows 128 apart) with empty cells among them, and boxes of every
    // size up to the widest one taken four at a time: extents with fractions, sides shorter than the
    // cells they cover, a side of no length (a box of no weight), boxes sharing their first cell.
    constexpr int32_t kStride = 128;
    std::mt19937 random(23);
    std::vector<PaintCell> block(static_cast<size_t>(kStride) * 16);
    for (PaintCell& cell : block)
        cell = (random() & 3) == 0 ? PaintCell {} : RandomCell(random);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    std::vector<FootprintBox> boxes;
    for (int32_t n = 1; n <= kLaneBoxSide; ++n) {
        for (int32_t m = 1; m <= kLaneBoxSide; ++m) {
            for (int32_t trial = 0; trial < 6; ++trial) {
                FootprintBox box {};
                box.i0 = static_cast<int32_t>(random() % (kStride - kLaneBoxSide));
                box.j0 = static_cast<int32_t>(random() % 8);
                box.n = n;
                box.m = m;
                box.first = block.data() + box.j0 * kStride + box.i0;
                box.left = trial == 5 ? box.i0 : box.i0 + fraction(random);
                box.right = trial == 5 ? box.left : box.i0 + n - 1 + fraction(random);
                box.top = box.j0 + (trial == 4 ? 0.0 : fraction(random));
                box.bottom = box.j0 + m - 1 + (trial == 3 ? 1.0 : fraction(random));
                boxes.push_back(box);
            }
        }
    }
    std::shuffle(boxes.begin(), boxes.end(), random);
    // An odd count leaves a tail of boxes one at a time.
    const auto count = static_cast<int32_t>(boxes.size()) - 3;
    std::vector<PaintCell> wide(static_cast<size_t>(count)), baseline(static_cast<size_t>(count));
    FootprintBoxCells(SimdForms::AVX2, boxes.data(), count, kStride, wide.data());
    FootprintBoxCells(SimdForms::Baseline, boxes.data(), count, kStride, baseline.data());
    for (int32_t b = 0; b < count; ++b)
        ASSERT_EQ(wide[static_cast<size_t>(b)], baseline[static_cast<size_t>(b)])
            << "box " << b << " of " << boxes[static_cast<size_t>(b)].n << " x " << boxes[static_cast<size_t>(b)].m;
}

TEST(CellTransformRows, TheAVX2FootprintsGiveTheBaselineFootprints)
{
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "this processor does not run AVX2";
    // Corners spread over a 40 x 30 source and a margin around it: on its edges, just outside, far away
    // (the marker of points off the map), not a number, and rows whose cells flip over.
    std::mt19937 random(31);
    std::uniform_real_distribution<float> across(-2.0f, 42.0f);
    const float specials[] = { 0.0f, 40.0f, 30.0f, -0.0f, 39.999996f, 1e20f, std::nanf("") };
    constexpr int32_t kCount = 203;
    for (int32_t trial = 0; trial < 200; ++trial) {
        std::vector<vCRPoint> upper(kCount + 1), lower(kCount + 1);
        for (auto* row : { &upper, &lower })
            for (vCRPoint& p : *row) {
                p = { across(random), across(random) * 0.75f };
                if (random() % 8 == 0)
                    p.x = specials[random() % 7];
                if (random() % 8 == 0)
                    p.y = specials[random() % 7];
            }
        std::vector<Footprint> wide(kCount), baseline(kCount);
        FootprintRow(SimdForms::AVX2, upper.data(), lower.data(), kCount, 40, 30, wide.data());
        FootprintRow(SimdForms::Baseline, upper.data(), lower.data(), kCount, 40, 30, baseline.data());
        for (size_t i = 0; i < wide.size(); ++i) {
            const Footprint& a = wide[i];
            const Footprint& b = baseline[i];
            ASSERT_EQ(a.inside, b.inside) << "trial " << trial << " cell " << i;
            ASSERT_EQ(std::memcmp(&a.centreX, &b.centreX, 4 * sizeof(double)), 0) << "trial " << trial << " cell " << i;
        }
    }
}

} // namespace
