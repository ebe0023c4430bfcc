// The fill tool's flood fill: the colour match against an independent double-precision version of its
// formula, golden coverage maps on small pictures (rings, diagonal and staircase walls, tolerance 0 and
// 1, a transparent seed, the soft edge), what the stroke end commits (the current colour, a locked
// layer), the comparison against all layers merged, and the stroke road's bookkeeping (undo blocks,
// dirty rows, playback).

#include "FillTestSupport.h"

#include <canvas/CLayerManager.h>
#include <canvas/PaintCell.h>
#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using filltest::FillPainting;
using filltest::MakeFillTool;

namespace {

// The colour match written from its definition in double precision: a transparent seed covers
// transparent cells fully and cells below the tolerance's alpha linearly less; an opaque seed covers
// cells within the colour distance sqrt(3) t x 255, linearly less toward that limit with the soft edge,
// and in proportion to the cell's alpha where it is thinner than the seed.
uint32_t ReferenceCoverage(uint32_t seed, uint32_t cell, double t, bool soft)
{
    auto ch = [](uint32_t c, int shift) { return static_cast<double>((c >> shift) & 0xFF); };
    auto roundAway = [](double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); };
    const double aS = ch(seed, 24), aC = ch(cell, 24);
    const double b = roundAway(t * 65535.0);
    if (aS == 0) {
        if (aC == 0)
            return 65535;
        if (aC * 257.0 >= b)
            return 0;
        return soft ? static_cast<uint32_t>(65535.0 - std::floor(aC * 65535.0 * 257.0 / b)) : 65535;
    }
    if (aC == 0)
        return 0;
    const double d2 = std::pow(ch(cell, 16) - ch(seed, 16), 2) + std::pow(ch(cell, 8) - ch(seed, 8), 2)
        + std::pow(ch(cell, 0) - ch(seed, 0), 2);
    if (d2 > roundAway(3.0 * t * t * 65535.0))
        return 0;
    if (!soft)
        return 65535;
    double coverage = 0;
    if (b == 0)
        coverage = d2 == 0 ? 65535 : 0;
    else
        coverage = 65535.0 - std::min(65535.0, std::floor(roundAway(std::sqrt(d2 * 21845.0)) * 65535.0 / b));
    if (aC < aS)
        coverage = std::floor(coverage * aC / aS);
    return static_cast<uint32_t>(coverage);
}

} // namespace

TEST(FillMatch, AgreesWithTheReferenceAndItsNamedValues)
{
    // Named values: a transparent seed at tolerance 0.1 (b = 6554) stops at alpha 26 (26 x 257 = 6682);
    // the seed's colour at half its alpha covers 65535 x 127 / 255 with the soft edge, fully without;
    // tolerance 1 accepts even black under a white seed, tolerance 0 only the seed's colour.
    struct Case {
        uint32_t seed, cell;
        float t;
        int32_t soft;
        uint32_t expected;
    };
    const Case cases[] = {
        { 0x00000000u, 0x00123456u, 0.1f, 1, 65535 },
        { 0x00000000u, 0x19FFFFFFu, 0.1f, 1, 65535 - 25 * 16842495 / 6554 },
        { 0x00000000u, 0x1AFFFFFFu, 0.1f, 1, 0 },
        { 0x00000000u, 0x19FFFFFFu, 0.1f, 0, 65535 },
        { 0x00000000u, 0x01000000u, 0.0f, 1, 0 },
        { 0xFFFFFFFFu, 0x7FFFFFFFu, 0.1f, 1, 32639 },
        { 0xFFFFFFFFu, 0x7FFFFFFFu, 0.1f, 0, 65535 },
        { 0xFFFFFFFFu, 0xFF000000u, 1.0f, 0, 65535 },
        { 0xFFFFFFFFu, 0xFF000000u, 1.0f, 1, 65535 - 65280 },
        { 0xFFFFFFFFu, 0x00FFFFFFu, 1.0f, 1, 0 },
        { 0xFFFFFFFFu, 0xFFFFFFFEu, 0.0f, 1, 0 },
        { 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f, 1, 65535 },
        { 0x80FF0000u, 0xFFFF0000u, 0.0f, 1, 65535 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFillTool::MatchCoverage(c.seed, c.cell, c.t, c.soft), c.expected)
            << std::hex << c.seed << " " << c.cell << " t " << c.t << " soft " << c.soft;
        EXPECT_EQ(ReferenceCoverage(c.seed, c.cell, c.t, c.soft != 0), c.expected) << std::hex << c.cell;
    }
    // A sweep of random pairs near and far, at tolerances away from a rounding tie, both edges.
    std::mt19937 random(49);
    const float tolerances[] = { 0.0f, 0.05f, 0.1f, 0.3f, 0.5f, 0.75f, 1.0f };
    for (int32_t i = 0; i < 20000; ++i) {
        const uint32_t seed = random();
        uint32_t cell = random();
        if (i % 2)
            cell = (seed & 0xFF000000u) | ((seed + (random() & 0x070707u)) & 0x00FFFFFFu); // close colours
        if (i % 7 == 0)
            cell &= 0x00FFFFFFu;
        const float t = tolerances[i % 7];
        const int32_t soft = (i / 7) % 2;
        ASSERT_EQ(CFillTool::MatchCoverage(seed, cell, t, soft), ReferenceCoverage(seed, cell, t, soft != 0))
            << std::hex << seed << " " << cell << " t " << t << " soft " << soft;
    }
}

TEST(FillFlood, GoldenCoverageMaps)
{
    struct Case {
        const char* what;
        std::vector<std::string> picture;
        int32_t x, y;
        float tolerance;
        int32_t soft;
        std::string expected;
    };
    const std::vector<std::string> ring
        = { ".........", "..#####..", "..#...#..", "..#...#..", "..#...#..", "..#####..", "........." };
    const std::vector<Case> cases = {
        { "inside a ring", ring, 4, 3, 0.1f, 1,
            ".........\n.........\n...###...\n...###...\n...###...\n.........\n.........\n" },
        { "outside a ring", ring, 0, 0, 0.1f, 1,
            "#########\n##.....##\n##.....##\n##.....##\n##.....##\n##.....##\n#########\n" },
        // Cells touching at a corner belong to one region: a wall of single diagonal cells leaks.
        { "through a diagonal wall", { ".....#", "....#.", "...#..", "..#...", ".#....", "#....." }, 0, 0, 0.1f, 1,
            "#####.\n####.#\n###.##\n##.###\n#.####\n.#####\n" },
        // A wall whose cells share sides holds.
        { "behind a staircase wall", { "....##", "...##.", "..##..", ".##...", "##....", "#....." }, 0, 0, 0.1f, 1,
            "####..\n###...\n##....\n#.....\n......\n......\n" },
        // The seed's colour at alpha 127 ('h') is partial with the soft edge, full without it; red stops
        // tolerance 0 and is partial at tolerance 1, where only an empty cell stops the run.
        { "tolerance 0, soft", { "wwhrg#.w" }, 0, 0, 0.0f, 1, "##+.....\n" },
        { "tolerance 0, hard", { "wwhrg#.w" }, 0, 0, 0.0f, 0, "###.....\n" },
        { "tolerance 1, soft", { "wwhrg#.w" }, 0, 0, 1.0f, 1, "##++++..\n" },
        { "tolerance 1, hard", { "wwhrg#.w" }, 0, 0, 1.0f, 0, "######..\n" },
        // A transparent seed takes thin paint below the tolerance's alpha ('a' is alpha 1, 'c' alpha 21)
        // and stops at alpha 31 ('d') and at opaque paint; the region flows round them below.
        { "transparent seed", { "..ac.d..", ".....#..", "........" }, 0, 0, 0.1f, 1, "##++#.##\n#####.##\n########\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t run = 0; run < 2; ++run) { // twice in a row: nothing of the first stays behind
            FillPainting painting(static_cast<int32_t>(c.picture[0].size()), static_cast<int32_t>(c.picture.size()));
            painting.Draw(c.picture);
            auto tool = MakeFillTool(c.tolerance, c.soft);
            ASSERT_EQ(painting.Tap(*tool, static_cast<float>(c.x), static_cast<float>(c.y), false), kResultOK);
            EXPECT_EQ(painting.Coverage(), c.expected);
        }
    }
}

TEST(FillFlood, SoftEdgeCoverageFollowsTheDistanceFromTheSeed)
{
    // A row of reds drifting from the seed's colour toward blue: each cell's coverage is the match of
    // its colour, falling to nothing at the tolerance; the fill stops at the first cell it cannot cover.
    FillPainting painting(12, 1);
    std::vector<uint32_t> colours;
    {
        CPaintCellNav nav(painting.layer.layer.GetCellMap(), nullptr);
        for (int32_t x = 0; x < 12; ++x) {
            const uint32_t colour = 0xFFC00000u | static_cast<uint32_t>(x * 6);
            colours.push_back(colour);
            const PaintCell cell { colour, 0, 0, 0 };
            nav.WriteCellAt(x, 0, &cell);
        }
    }
    auto tool = MakeFillTool(0.25f, 1);
    ASSERT_EQ(painting.Tap(*tool, 0, 0, false), kResultOK);
    bool stopped = false;
    for (int32_t x = 0; x < 12; ++x) {
        const uint32_t expected = stopped ? 0 : ReferenceCoverage(colours[0], colours[x], 0.25, true);
        stopped = stopped || expected == 0;
        EXPECT_EQ(painting.CoverageAt(x, 0), expected) << x;
    }
    // Spot value: 6 units of blue, q = nearest(sqrt(36 x 21845)) x 65535 / 16384 = 887 x 65535 / 16384.
    EXPECT_EQ(painting.CoverageAt(1, 0), 65535 - 3547);
}

TEST(FillFlood, TheStrokeEndCommitsTheCurrentColourAndALockedLayerKeepsItsAlpha)
{
    // A white ring on an empty layer, filled from inside and from the ring itself.
    const std::vector<std::string> ring = { "wwwww", "w...w", "w...w", "wwwww" };
    struct Case {
        const char* what;
        int32_t locked;
        int32_t x, y;
        std::string painted; // cells that take the current colour
    };
    const Case cases[] = {
        { "inside, unlocked", 0, 2, 1, ".....\n.###.\n.###.\n.....\n" },
        // Under the transparency lock the transparent inside stays transparent...
        { "inside, locked", 1, 2, 1, ".....\n.....\n.....\n.....\n" },
        // ...and painted cells take the colour with their own alpha.
        { "the ring, locked", 1, 0, 0, "#####\n#...#\n#...#\n#####\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillPainting painting(5, 4, 0xFF2050C0u);
        painting.Draw(ring);
        painting.layer.layer.SetLocked(c.locked);
        auto tool = MakeFillTool(0.1f, 0);
        ASSERT_EQ(painting.Tap(*tool, static_cast<float>(c.x), static_cast<float>(c.y)), kResultOK);
        std::string painted;
        const std::vector<PaintCell> cells = painting.Cells();
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                const PaintCell& cell = cells[static_cast<size_t>(y * 5 + x)];
                EXPECT_EQ(cell.Alpha(), c.locked ? FillPainting::ColourOf(ring[y][x]) >> 24 : cell.Alpha());
                painted += cell.Alpha() != 0 && (cell.colour & 0x00FFFFFFu) == 0x2050C0u ? '#' : '.';
            }
            painted += '\n';
        }
        EXPECT_EQ(painted, c.painted);
        EXPECT_EQ(painting.CoverageAt(2, 1), 0) << "the commit leaves no coverage behind";
    }
}

TEST(FillFlood, ASecondSeedInsideTheFilledRegionAddsNothing)
{
    FillPainting painting(9, 7);
    painting.Draw({ ".........", "..#####..", "..#...#..", "..#...#..", "..#...#..", "..#####..", "........." });
    auto tool = MakeFillTool(0.1f, 1);
    ASSERT_EQ(painting.Tap(*tool, 4, 3, false), kResultOK);
    const std::string first = painting.Coverage();
    // The same stroke reaches another point of the region: every run stops at covered cells at once.
    ASSERT_EQ(tool->FloodFill(3, 2, &painting.layer.target, painting.layer.layer.GetCellMap()), kResultOK);
    EXPECT_EQ(painting.Coverage(), first);
}

TEST(FillFlood, RunsSaveTheirUndoBlocksAndTheRunsAreRedrawn)
{
    FillPainting painting(9, 7);
    painting.Draw({ ".........", "..#####..", "..#...#..", "..#...#..", "..#...#..", "..#####..", "........." });
    auto tool = MakeFillTool(0.1f, 1);
    ASSERT_EQ(painting.Tap(*tool, 4, 3, false), kResultOK);
    // One run per inside row, each with the wall cells that stopped it: columns 2 .. 6.
    ASSERT_FALSE(painting.host.undoRects.empty());
    for (const vCRect& rect : painting.host.undoRects) {
        EXPECT_EQ(rect.left, 2);
        EXPECT_EQ(rect.right, 7);
        EXPECT_EQ(rect.bottom - rect.top, 1);
        EXPECT_TRUE(rect.top >= 2 && rect.top <= 4) << rect.top;
    }
    // The redrawn rectangle spans the runs, wall cells included (right and bottom exclusive).
    ASSERT_FALSE(painting.canvas.recomposites.empty());
    const vCRect redrawn = painting.canvas.recomposites.back();
    EXPECT_EQ(redrawn.left, 2);
    EXPECT_EQ(redrawn.top, 2);
    EXPECT_EQ(redrawn.right, 7);
    EXPECT_EQ(redrawn.bottom, 5);
}

TEST(FillFlood, PlaybackNeitherKeepsSamplesNorFills)
{
    FillPainting painting(6, 4);
    auto tool = MakeFillTool();
    tool->SetPlayback(1);
    ASSERT_EQ(painting.Tap(*tool, 2, 2, false), kResultOK);
    EXPECT_EQ(painting.Coverage(), "......\n......\n......\n......\n");
    EXPECT_TRUE(painting.host.undoRects.empty());
}

TEST(FillFlood, ASeedOutsideTheLayerFillsNothing)
{
    FillPainting painting(6, 4);
    auto tool = MakeFillTool();
    for (const vCRPoint at : { vCRPoint { -1, 1 }, vCRPoint { 6, 1 }, vCRPoint { 2, -0.6f }, vCRPoint { 2, 3.5f } }) {
        ASSERT_EQ(painting.Tap(*tool, at.x, at.y, false), kResultOK);
        EXPECT_EQ(painting.Coverage(), "......\n......\n......\n......\n") << at.x << " " << at.y;
    }
}

TEST(FillFlood, AllLayersMergedBoundTheFillWhereTheCurrentLayerAloneDoesNot)
{
    // A line on the bottom layer; the fill lands on the empty top layer. Compared against the merged
    // layers the line bounds the fill; against the top layer alone there is nothing to stop it.
    for (const int32_t currentOnly : { 0, 1 }) {
        SCOPED_TRACE(currentOnly);
        FillPainting painting(6, 3);
        CLayerManager* layers = painting.canvas.GetLayerManager();
        ASSERT_EQ(layers->CreateLayer(0, 0), kResultOK);
        ASSERT_EQ(layers->CreateLayer(1, 0), kResultOK);
        auto* bottom = static_cast<CLayer*>(layers->GetLayerAt(0));
        auto* top = static_cast<CLayer*>(layers->GetLayerAt(1));
        {
            CPaintCellNav nav(bottom->GetCellMap(), nullptr);
            const PaintCell line { 0xFF000000u, 100, 0, 0 };
            for (int32_t y = 0; y < 3; ++y)
                nav.WriteCellAt(3, y, &line);
        }
        CPaintCellNav cells(top->GetCellMap(), nullptr);
        SStrokeTarget target;
        target.layer = top;
        target.cells = &cells;
        auto tool = MakeFillTool(0.1f, 1);
        ASSERT_EQ(tool->SetProperty(ResourceIds::kPropSampleCurrentLayer, static_cast<float>(currentOnly)), kResultOK);
        CStrokePoint at = stroketest::Sample(1, 1);
        ASSERT_EQ(tool->BeginStroke(painting.canvas.Handle(), &target, &at), kResultOK);
        ASSERT_EQ(tool->EndStroke(painting.canvas.Handle(), &target, &at), kResultOK);
        ASSERT_EQ(tool->ProcessFinalSample(painting.canvas.Handle(), &target, at), kResultOK);
        std::string coverage;
        {
            CPaintCellNav read(top->GetCellMap(), nullptr);
            for (int32_t x = 0; x < 6; ++x)
                coverage += read.SeekTransit(x, 1) ? '#' : '.';
        }
        EXPECT_EQ(coverage, currentOnly ? "######" : "###...");
        ASSERT_EQ(tool->FinishStroke(painting.canvas.Handle(), &target), kResultOK);
    }
}
