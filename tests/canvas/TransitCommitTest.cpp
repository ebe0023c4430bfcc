// The stroke-end commit: transit coverage folded into the cells with opacity, the commit curve, the
// blend and keep-alpha; the transit tiles gone afterwards, also when the commit fails.

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTransitTile.h>

#include <foundation/FileSystemOps.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>
#include <host/HostFolders.h>
#include <imaging/CImNav16.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A 64 x 64 map with cell (x, 0) set to cells[x] and transit value (x, 0) to values[x].
struct Fixture {
    CPaintCellMap map;

    Fixture() { EXPECT_EQ(map.SetSize(64, 64), 0); }
    void Set(int32_t x, const PaintCell& cell, uint16_t transit)
    {
        {
            CPaintCellNav nav(&map, nullptr);
            nav.WriteCellAt(x, 0, &cell);
        }
        CTransitTile* tile = map.GetTransitTile(0, 0);
        ASSERT_NE(tile, nullptr);
        CImNav16 values(tile);
        values.PixelRow(0)[x] = transit;
    }
    PaintCell Get(int32_t x)
    {
        CPaintCellNav nav(&map, nullptr);
        PaintCell* cell = nav.SeekCell(x, 0);
        return cell ? *cell : PaintCell {};
    }
};

TEST(TransitCommit, WeightsWithoutCurve)
{
    CPaintCellMap map;
    struct Case {
        uint32_t t;
        float opacity;
        int32_t w;
    };
    const Case cases[] = {
        { 65535, 1.0f, 256 },
        { 127, 1.0f, 0 },
        { 128, 1.0f, 1 },
        { 32768, 1.0f, 128 },
        { 65535, 0.5f, 128 },
        { 0, 1.0f, 0 },
    };
    for (const Case& c : cases) {
        map.SetCommitOpacity(c.opacity);
        EXPECT_EQ(map.CommitWeight(c.t), c.w) << c.t << " at " << c.opacity;
    }
}

TEST(TransitCommit, GloopCurveShapesTheCoverage)
{
    CPaintCellMap map;
    const float curve[5] = { 0.5f, 0.08f, 0.265f, 0.249f, 0.84f };
    map.SetCommitCurve(1, curve);
    struct Case {
        double u;
        int32_t w;
    };
    const Case cases[] = {
        { 0.25, 0 },
        { 0.5, 0 },
        { 0.52, 128 }, // half way up the rise from 0.5 to 0.54
        { 0.55, 256 },
        { 0.66, 256 },
        { 0.75, 215 },
        { 1.0, 215 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.CommitWeight(static_cast<uint32_t>(c.u * 65535.0 + 0.5)), c.w) << c.u;
}

TEST(TransitCommit, CellsUnderTheRules)
{
    const GammaTables& tables = GetGammaTables();
    Fixture f;
    const uint32_t blue = Pack(255, 0, 0, 200);
    f.Set(0, PaintCell { Pack(255, 10, 20, 30), 1000, 0x41, 0 }, 65535); // w = 256
    f.Set(1, PaintCell { Pack(255, 10, 20, 30), 1000, 0x41, 0 }, 25000); // w = 98
    f.Set(2, PaintCell { Pack(90, 10, 20, 30), 7, 0x41, 0 }, 127); // w = 0: untouched
    f.Set(3, PaintCell {}, 65535); // empty cell, full coverage
    f.Set(4, PaintCell { Pack(255, 1, 1, 1), 1000, 0x41, 0 }, 32768); // w = 128: the flag stays
    ASSERT_TRUE(f.map.HasTransit());
    ASSERT_EQ(f.map.CommitTransitColour(blue, 200, 100, 0), kResultOK);
    EXPECT_FALSE(f.map.HasTransit());
    EXPECT_EQ(f.map.LoadTransitTile(0), nullptr);

    // w = 256: an opaque deposit, thickness 1000 x 255 / 256 = 996, flag cleared, sheen and metal at
    // their targets.
    EXPECT_EQ(f.Get(0), (PaintCell { blue, 996, 200, 100 }));
    // w = 98: thickness kept (1000 x 255 / 98 > 1000); colour = normal over in linear light by
    // alpha (98 x 255) >> 8 = 97; flag kept; metal, sheen moved by 98.
    uint32_t expectedColour = Pack(255, 10, 20, 30);
    uint32_t deposit = Pack(97, 0, 0, 200);
    LayerOverGammaOpaque(&expectedColour, &expectedColour, &deposit, &tables);
    PaintCell one = f.Get(1);
    EXPECT_EQ(one.colour, expectedColour);
    EXPECT_EQ(one.thickness, 1000);
    EXPECT_EQ(one.Flag(), 1u);
    EXPECT_EQ(one.metal, (98 * 100 + 127) >> 8);
    EXPECT_EQ(one.Sheen(), ((64u + ((98u * (200u - 64u) + 127u) >> 8)) & 0xFEu));
    EXPECT_EQ(f.Get(2), (PaintCell { Pack(90, 10, 20, 30), 7, 0x41, 0 }));
    EXPECT_EQ(f.Get(3), (PaintCell { blue, 0, 200, 100 }));
    EXPECT_EQ(f.Get(4).Flag(), 1u);
}

TEST(TransitCommit, PartialColourOverAnEmptyCellAndKeepAlpha)
{
    const GammaTables& tables = GetGammaTables();
    Fixture f;
    f.Set(0, PaintCell {}, 65535);
    f.Set(1, PaintCell {}, 65535);
    const uint32_t halfRed = Pack(128, 255, 0, 0);
    ASSERT_EQ(f.map.CommitTransitColour(halfRed, 0, 0, 0), kResultOK);
    // Opaque, mixed over black by 128 in linear light; thickness stays 0.
    uint32_t black = 0;
    uint32_t expected = 0;
    LayerOverGammaOpaque(&expected, &black, &halfRed, &tables);
    EXPECT_EQ(f.Get(0).colour, expected);
    EXPECT_EQ(CPixel::A(expected), 255u);
    EXPECT_EQ(CPixel::R(expected), tables.to8[(tables.to12[255] * 32896u + 32767u) >> 16]);
    EXPECT_EQ(f.Get(0).thickness, 0);

    // keepAlpha: a transparent cell stays transparent whatever the coverage.
    Fixture g;
    g.Set(5, PaintCell { Pack(0, 0, 0, 0), 0, 0, 0 }, 65535);
    g.Set(6, PaintCell { Pack(100, 0, 0, 0), 0, 0, 0 }, 65535);
    ASSERT_EQ(g.map.CommitTransitColour(Pack(255, 0, 255, 0), 0, 0, 1), kResultOK);
    EXPECT_EQ(CPixel::A(g.Get(5).colour), 0u);
    EXPECT_EQ(g.Get(6).colour, Pack(100, 0, 255, 0));
}

// A dissolving stroke decides cell by cell from each cell's position: a half-covered colour lands in
// some cells of a row and not in others, never in all or none of them.
TEST(TransitCommit, DissolveDecidesPerCell)
{
    Fixture f;
    for (int32_t x = 0; x < 64; ++x)
        f.Set(x, PaintCell {}, 65535);
    SelectLayerBlendProc(&f.map.Blend(), 9, 1);
    ASSERT_EQ(f.map.CommitTransitColour(Pack(128, 255, 0, 0), 0, 0, 0), kResultOK);
    int32_t painted = 0;
    for (int32_t x = 0; x < 64; ++x)
        painted += f.Get(x).IsEmpty() ? 0 : 1;
    EXPECT_GT(painted, 8);
    EXPECT_LT(painted, 56);
}

TEST(TransitCommit, ZeroOpacityPaintsNothingAndFreesTheTransit)
{
    Fixture f;
    f.Set(0, PaintCell {}, 65535);
    f.map.SetCommitOpacity(0.0f);
    ASSERT_EQ(f.map.CommitTransitColour(Pack(255, 1, 2, 3), 0, 0, 0), kResultOK);
    EXPECT_TRUE(f.Get(0).IsEmpty());
    EXPECT_FALSE(f.map.HasTransit());
    f.Set(0, PaintCell {}, 1);
    f.map.FreeTransitTiles();
    EXPECT_FALSE(f.map.HasTransit());
    EXPECT_EQ(f.map.LoadTransitTile(0), nullptr);
}

TEST(TransitCommit, AFailedCommitReportsAndDropsTheTransit)
{
    TempDir home;
    host::SetHomeOverride(home.Path());
    Fixture f;
    f.Set(0, PaintCell { Pack(255, 1, 1, 1), 0, 0, 0 }, 65535);
    ASSERT_EQ(f.map.PageOut(), kResultOK);
    // The page file is gone: the page-in fails.
    vCString path;
    f.map.GetPageFilePath(path);
    std::string file;
    ASSERT_TRUE(ToHostPath(path, file));
    std::filesystem::remove(file);
    EXPECT_NE(f.map.CommitTransitColour(Pack(255, 9, 9, 9), 0, 0, 0), kResultOK);
    EXPECT_FALSE(f.map.HasTransit());
    EXPECT_EQ(f.map.LoadTransitTile(0), nullptr);
    EXPECT_TRUE(f.map.IsPagedOut());
    host::SetHomeOverride("");
}

} // namespace

// Runs of equal cells under equal coverage (what a fill commits) and changes inside them, in several
// modes with every over variant and keep-alpha: each cell must be what the per-cell rule gives it, the
// blend of its own bottom and deposit at its own position.
TEST(TransitCommit, RunsOfEqualCellsCommitAsEachCellAlone)
{
    const GammaTables& tables = GetGammaTables();
    const PaintCell kinds[] = { PaintCell {}, PaintCell { Pack(255, 10, 20, 30), 1000, 0x41, 9 },
        PaintCell { Pack(90, 200, 20, 30), 7, 0x40, 0 }, PaintCell { Pack(255, 10, 20, 31), 0, 0x81, 200 } };
    const uint16_t values[] = { 65535, 65535, 40000, 0, 127, 25000 };
    for (const int32_t mode : { 0, 1, 2, 9, 13 }) {
        for (uint32_t variant = 0; variant < kLayerOverVariantCount; ++variant) {
            for (const int32_t keepAlpha : { 0, 1 }) {
                SCOPED_TRACE(
                    ::testing::Message() << "mode " << mode << " variant " << variant << " keep " << keepAlpha);
                Fixture f;
                SelectLayerBlendProc(&f.map.Blend(), mode, variant);
                PaintCell before[64];
                uint16_t transit[64];
                for (int32_t x = 0; x < 64; ++x) {
                    before[x] = kinds[(x / 5) % 4];
                    transit[x] = values[(x / 7) % 6];
                    f.Set(x, before[x], transit[x]);
                }
                const uint32_t colour = Pack(200, 30, 160, 90);
                ASSERT_EQ(f.map.CommitTransitColour(colour, 120, 60, keepAlpha), kResultOK);
                for (int32_t x = 0; x < 64; ++x) {
                    PaintCell cell = before[x];
                    const int32_t w = transit[x] ? f.map.CommitWeight(transit[x]) : 0;
                    if (w > 0) {
                        const uint32_t uw = static_cast<uint32_t>(w);
                        const uint32_t thinned = cell.thickness * cell.Alpha() / uw;
                        if (thinned < cell.thickness)
                            cell.thickness = static_cast<uint16_t>(thinned);
                        uint32_t deposit = (colour & 0xFFFFFFu) | ((((uw * 200u) >> 8) & 0xFFu) << 24);
                        uint32_t bottom = cell.colour, blended = cell.colour;
                        LayerBlendPixel(&f.map.Blend(), &blended, &bottom, &deposit, &tables, static_cast<uint32_t>(x));
                        cell.colour = keepAlpha ? (blended & 0xFFFFFFu) | (bottom & 0xFF000000u) : blended;
                        cell.metal = static_cast<uint8_t>(CellMove8(cell.metal, 60, uw));
                        const uint32_t flag = uw > 128 ? 0u : cell.Flag();
                        cell.sheen = static_cast<uint8_t>((CellMove8(cell.Sheen(), 120, uw) & 0xFEu) | flag);
                    }
                    EXPECT_EQ(f.Get(x), cell) << "cell " << x;
                }
            }
        }
    }
}

// A stroke's transit tiles are kept for the next strokes: however the stroke ended, the tiles the next
// map takes must read 0 everywhere, or old coverage would be committed again in another stroke's colour.
TEST(TransitCommit, TilesKeptForTheNextStrokeComeBackZeroed)
{
    struct Case {
        const char* name;
        float opacity; // 0: the commit paints nothing and only drops the tiles
        bool commit; // false: the stroke fails and its tiles are freed uncommitted
    };
    const Case cases[] = { { "committed", 1.0f, true }, { "committed at opacity 0", 0.0f, true },
        { "freed uncommitted", 1.0f, false } };
    constexpr int32_t kW = 300, kH = 200, kTiles = 3 * 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CPaintCellMap map;
            ASSERT_EQ(map.SetSize(kW, kH), 0);
            map.SetCommitOpacity(c.opacity);
            for (int32_t n = 0; n < kTiles; ++n) {
                CTransitTile* tile = map.GetTransitTile(n, 0);
                ASSERT_NE(tile, nullptr);
                for (int32_t i = 0; i < CTransitTile::kSide * CTransitTile::kSide; ++i)
                    tile->Values()[i] = static_cast<uint16_t>(1 + (i * 7919 + n) % 65535);
            }
            if (c.commit)
                ASSERT_EQ(map.CommitTransitColour(Pack(255, 40, 50, 60), 0, 0, 0), kResultOK);
            else
                map.FreeTransitTiles();
            EXPECT_GE(CTransitTile::KeptCount(), kTiles);
        }
        CPaintCellMap next;
        ASSERT_EQ(next.SetSize(kW, kH), 0);
        for (int32_t n = 0; n < kTiles; ++n) {
            CTransitTile* tile = next.GetTransitTile(n, 0);
            ASSERT_NE(tile, nullptr);
            int32_t nonZero = 0;
            for (int32_t i = 0; i < CTransitTile::kSide * CTransitTile::kSide; ++i)
                nonZero += tile->Values()[i] != 0 ? 1 : 0;
            EXPECT_EQ(nonZero, 0) << "tile " << n;
        }
    }
}
