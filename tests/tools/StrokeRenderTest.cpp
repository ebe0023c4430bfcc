// Parallel dab rendering on one thread: the rows and columns of a swept strip, the coverage ramps at
// side edges, the crossing of the two dab edges, the grain range, the undo rectangle, the alpha lock
// and the dirty spans.

#include "StrokeTestSupport.h"

#include <foundation/CPixel.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

using namespace stroketest;

namespace {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fThreading = 0;
        tool.SetCanvas(canvas.Handle());
    }
    void TearDown() override { g_fThreading = 1; }

    int32_t Render(const float prevEdge[4], const float curEdge[4], vCRPoint centre, vCRPoint normal)
    {
        tool.PlaceDab(prevEdge, curEdge, centre, normal, { normal.y, -normal.x });
        vCRect changed;
        return tool.RenderStrokeParallel(&rig.target, &changed);
    }

    PaintCell CellAt(int32_t x, int32_t y) { return rig.Cells()[static_cast<size_t>(y * 32 + x)]; }

    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    StrokeCanvas canvas { 32, 32 };
    StrokeLayer rig { 32, 32 };
    PaintTool tool;
};

// A head across x = 5..15 moving down from y = 5 to y = 15: the side edges are the vertical lines
// x = 5 and x = 15, the dab edges horizontal.
const float kTopEdge[4] = { 5, 5, 15, 5 };
const float kBottomEdge[4] = { 5, 15, 15, 15 };

// A random grain of odd size for strokes that must each find their own: its pixels change every
// stroke, its step and strength every other stroke (a zero strength drawn becomes the one given).
struct ChangingGrain {
    ChangingGrain(int32_t width, int32_t height, uint32_t seed)
        : image(width, height)
        , nav(&image, nullptr)
        , random(seed)
    {
    }

    uint32_t Next()
    {
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    }

    void NewStroke(int32_t stroke, SStrokeTarget* target, int32_t strengthForZero)
    {
        for (int32_t y = 0; y < nav.Height(); ++y)
            for (int32_t x = 0; x < nav.Width(); ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>(Next());
        if (stroke % 2 == 0) {
            target->grainStep = 9000 + static_cast<int32_t>(Next() % 60000);
            target->grainStrength = static_cast<int32_t>(Next() % 513) - 256;
            if (target->grainStrength == 0)
                target->grainStrength = strengthForZero;
        }
    }

    CImage8 image;
    CImNav8 nav;
    uint32_t random;
};

} // namespace

TEST_F(RenderTest, RowsBetweenTwoSideEdgesPaintHalfAColumnFurtherWithARampAtEachEnd)
{
    tool.recordCells = true;
    ASSERT_EQ(Render(kTopEdge, kBottomEdge, { 10, 15 }, { 1, 0 }), 0);
    // Rows nearest(5 + 0.5) = 6 to nearest(15 + 0.5) - 1 = 15; columns nearest(5 - 0.5) = 5 to
    // nearest(15 + 0.5) - 1 = 15; full coverage from nearest(5 + 0 + 1.5) = 7 (ramp f = 1 from 5) up
    // to nearest(15 - 0 - 1) = 14 (ramp from 15).
    ASSERT_EQ(tool.cellLog.size(), 10u * 11u);
    const int32_t expectedCoverage[11] = { 0, 256, 256, 256, 256, 256, 256, 256, 256, 256, 0 };
    for (int32_t row = 0; row < 10; ++row) {
        const float y = static_cast<float>(6 + row);
        for (int32_t col = 0; col < 11; ++col) {
            const PaintTool::CellCall& call = tool.cellLog[static_cast<size_t>(row * 11 + col)];
            SCOPED_TRACE(::testing::Message() << "row " << 6 + row << " column " << 5 + col);
            EXPECT_EQ(call.coverage, expectedCoverage[col]);
            // along runs down the side edges, across from the x = 5 edge (0) to the x = 15 edge (1).
            EXPECT_FLOAT_EQ(call.position.x, (y - 5.0f) / 10.0f);
            EXPECT_FLOAT_EQ(call.position.y, static_cast<float>(col) / 10.0f);
            EXPECT_FLOAT_EQ(call.width, 10.0f);
        }
    }
    // The dab's rectangle widened by 2 went to the undo store first.
    ASSERT_EQ(canvas.undoRects.size(), 1u);
    EXPECT_EQ(canvas.undoRects[0], (vCRect { 3, 3, 17, 17 }));
    // The current edge becomes the previous one.
    EXPECT_EQ(tool.m_PrevHead.edge[1], 15.0f);
}

TEST_F(RenderTest, DabsOffTheCanvasStoreNoUndoBlocksAndPaintNothing)
{
    struct Case {
        const char* name;
        float prev[4];
        float cur[4];
        size_t undoRects;
        vCRect undo;
        int32_t painted;
    };
    const Case cases[] = {
        { "left of the canvas", { -40, 5, -30, 5 }, { -40, 15, -30, 15 }, 0, {}, 0 },
        { "below the canvas", { 5, 40, 15, 40 }, { 5, 50, 15, 50 }, 0, {}, 0 },
        { "straddling the left side", { -5, 5, 5, 5 }, { -5, 15, 5, 15 }, 1, { 0, 3, 7, 17 }, 10 * 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeLayer layer(32, 32);
        canvas.undoRects.clear();
        tool.PlaceDab(c.prev, c.cur, { c.cur[0], c.cur[1] }, { 1, 0 }, { 0, 1 });
        vCRect changed;
        EXPECT_EQ(tool.RenderStrokeParallel(&layer.target, &changed), kResultOK);
        ASSERT_EQ(canvas.undoRects.size(), c.undoRects);
        if (c.undoRects) {
            EXPECT_EQ(canvas.undoRects[0], c.undo);
        }
        int32_t painted = 0;
        for (const PaintCell& cell : layer.Cells())
            painted += cell.IsEmpty() ? 0 : 1;
        EXPECT_EQ(painted, c.painted);
    }
}

TEST_F(RenderTest, ADabOfRadiusZeroPaintsNothingAndSucceeds)
{
    tool.minSize = 0;
    tool.maxSize = 0;
    EXPECT_EQ(Render(kTopEdge, kBottomEdge, { 10, 15 }, { 1, 0 }), 0);
    EXPECT_TRUE(canvas.undoRects.empty());
    EXPECT_EQ(rig.Map().find_first_not_of(".\n"), std::string::npos);
}

TEST_F(RenderTest, ATargetWithoutCellsOrGrainFailsWithOutOfMemory)
{
    SStrokeTarget noCells = rig.target;
    noCells.cells = nullptr;
    SStrokeTarget noGrain = rig.target;
    noGrain.grain = nullptr;
    for (SStrokeTarget* target : { &noCells, &noGrain }) {
        tool.PlaceDab(kTopEdge, kBottomEdge, { 10, 15 }, { 1, 0 }, { 0, 1 });
        vCRect changed;
        EXPECT_EQ(tool.RenderStrokeParallel(target, &changed), kResultOutOfMemory);
        EXPECT_EQ(tool.RenderSweptSegment(target, -1, {}), kResultOutOfMemory);
    }
    EXPECT_EQ(rig.Map().find_first_not_of(".\n"), std::string::npos);
}

TEST_F(RenderTest, CrossedDabEdgesPaintOnlyTheSideThatSweptForward)
{
    // The head turns about its middle: the across-0 end (top) moves forward by 4, the across-1 end
    // (bottom) back by 4; the edges cross at (10, 10), across 0.5.
    struct Case {
        const char* name;
        float prev[4];
        float cur[4];
        bool acrossZeroSide;
    };
    const Case cases[] = {
        { "top end forward", { 10, 0, 10, 20 }, { 14, 0, 6, 20 }, true },
        { "bottom end forward", { 10, 0, 10, 20 }, { 6, 0, 14, 20 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeLayer layer(32, 32);
        tool.cellLog.clear();
        tool.recordCells = true;
        tool.PlaceDab(c.prev, c.cur, { 10, 10 }, { 0, 1 }, { 1, 0 });
        vCRect changed;
        ASSERT_EQ(tool.RenderStrokeParallel(&layer.target, &changed), kResultOK);
        ASSERT_FALSE(tool.cellLog.empty());
        for (const PaintTool::CellCall& call : tool.cellLog) {
            if (c.acrossZeroSide) {
                EXPECT_LE(call.position.y, 0.5f + 1e-6f);
            } else {
                EXPECT_GE(call.position.y, 0.5f - 1e-6f);
            }
        }
        // Only rows on that side of the crossing hold paint.
        const std::string map = layer.Map();
        const size_t firstPainted = map.find_first_not_of(".\n") / 33;
        const size_t lastPainted = map.find_last_not_of(".\n") / 33;
        if (c.acrossZeroSide) {
            EXPECT_LE(lastPainted, 10u);
        } else {
            EXPECT_GE(firstPainted, 10u);
        }
    }
}

TEST_F(RenderTest, TheGrainRangeUnderTheDab)
{
    struct Case {
        const char* name;
        uint8_t grain;
        int32_t strength;
        int32_t expected;
    };
    const Case cases[] = {
        { "no grain", 200, 0, 0 },
        { "full strength", 200, 256, 200 },
        { "half strength", 200, 128, 100 },
        { "inverted", 200, -256, 55 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeLayer layer(32, 32, c.grain, c.strength);
        PaintTool fresh;
        fresh.SetCanvas(canvas.Handle());
        fresh.recordCells = true;
        fresh.PlaceDab(kTopEdge, kBottomEdge, { 10, 15 }, { 1, 0 }, { 0, 1 });
        vCRect changed;
        ASSERT_EQ(fresh.RenderStrokeParallel(&layer.target, &changed), kResultOK);
        EXPECT_EQ(fresh.m_CurHead.grainMin, c.expected);
        EXPECT_EQ(fresh.m_CurHead.grainMax, c.expected);
        // The first dab's previous range takes the new one.
        EXPECT_EQ(fresh.m_PrevHead.grainMin, c.expected);
        EXPECT_EQ(fresh.m_PrevHead.grainMax, c.expected);
        // Cells get the grain value scaled the same way.
        ASSERT_FALSE(fresh.cellLog.empty());
        EXPECT_EQ(fresh.cellLog.front().grain, c.expected);
    }
}

TEST_F(RenderTest, TheGrainRangeIsTheSoftRangeOfEveryCellInTheDisc)
{
    // The range written plainly: every canvas cell with d2 = nearest(dx^2 + dy^2) < 10000 (dx, dy in
    // hundredths of the radius, single precision), row by row, left to right; a row's first sample sets
    // its range, a later one beyond it moves the bound by the falloff weight; rows merge by min and max.
    // Over a random grain of odd size, random centres and radii, every grain strength form. One tool
    // lays strokes of dabs that move a little (most of a disc's rows again, reaching past their ends)
    // or jump (rows far apart that share a place among the rows a stroke keeps), and the grain's pixels
    // (and every other time its step) change between strokes: every dab's range must be its own.
    constexpr int32_t kWide = 96;
    constexpr int32_t kTall = 300;
    ChangingGrain changing(37, 23, 12345);
    CImNav8& grain = changing.nav;
    auto next = [&changing]() { return changing.Next(); };
    const float* falloff = CToolBase::GetBrushFalloffTable();
    auto nearest = [](float v) { return RoundHalfAwayByAdding(v); };
    StrokeLayer layer(kWide, kTall);
    layer.target.grain = &grain;
    PaintTool painter;
    painter.mode = PaintTool::Mode::Nothing;
    for (int32_t stroke = 0; stroke < 6; ++stroke) {
        // Every other stroke keeps the step and strength: only the pixels tell it from the last.
        changing.NewStroke(stroke, &layer.target, 100);
        painter.m_PrevHead.grainMin = -1;
        vCRPoint centre { static_cast<float>(next() % 9600) / 100.0f, static_cast<float>(next() % 30000) / 100.0f };
        for (int32_t dab = 0; dab < 12; ++dab) {
            const float radius = 1.0f + static_cast<float>(next() % 4000) / 100.0f;
            if (dab % 5 == 4) {
                centre = { static_cast<float>(next() % 9600) / 100.0f, static_cast<float>(next() % 30000) / 100.0f };
            } else if (dab > 0) {
                centre.x = std::clamp(centre.x + static_cast<float>(next() % 2001) / 100.0f - 10.0f, 0.0f, 95.0f);
                centre.y = std::clamp(centre.y + static_cast<float>(next() % 2001) / 100.0f - 10.0f, 0.0f, 299.0f);
            }
            painter.minSize = painter.maxSize = 2 * radius;
            const float prev[4] = { centre.x - 1, centre.y - radius, centre.x - 1, centre.y + radius };
            const float cur[4] = { centre.x, centre.y - radius, centre.x, centre.y + radius };
            painter.PlaceDab(prev, cur, centre, { 0, 1 }, { 1, 0 });
            vCRect changed;
            ASSERT_EQ(painter.RenderStrokeParallel(&layer.target, &changed), kResultOK);

            const int32_t strength = layer.target.grainStrength;
            const int32_t offsetX = nearest(static_cast<float>(grain.Width() - kWide) * 0.5f);
            const int32_t offsetY = nearest(static_cast<float>(grain.Height() - kTall) * 0.5f);
            const float k = 100.0f / std::max(1.0f, radius);
            int32_t least = 999999999, most = 0;
            bool any = false;
            for (int32_t y = 0; y < kTall; ++y) {
                bool rowAny = false;
                int32_t rowLeast = 0, rowMost = 0;
                const float dy = (static_cast<float>(y) - centre.y) * k;
                for (int32_t x = 0; x < kWide; ++x) {
                    const float dx = (static_cast<float>(x) - centre.x) * k;
                    const int32_t d2 = nearest(dx * dx + dy * dy);
                    if (d2 >= CToolBase::kFalloffEntries)
                        continue;
                    int32_t value = PaintTool::SampleGrain(&grain, layer.target.grainStep, x, y, offsetX, offsetY);
                    value = ((strength < 0 ? value - 255 : value) * strength) >> 8;
                    const int32_t w = nearest(falloff[d2] * 256.0f);
                    if (!rowAny)
                        rowLeast = rowMost = value;
                    else if (value > rowMost)
                        rowMost += ((value - rowMost) * w + 127) / 256;
                    else if (value < rowLeast)
                        rowLeast -= ((rowLeast - value) * w + 127) / 256;
                    rowAny = true;
                }
                if (rowAny) {
                    any = true;
                    least = std::min(least, rowLeast);
                    most = std::max(most, rowMost);
                }
            }
            if (!any)
                least = most = 0;
            ASSERT_EQ(painter.m_CurHead.grainMin, least) << stroke << " " << dab;
            ASSERT_EQ(painter.m_CurHead.grainMax, most) << stroke << " " << dab;
        }
    }
}

namespace {

// A tool painting by stretches that notes the grain each cell is given, by its canvas position.
class GrainNotingTool : public PaintTool {
public:
    bool PaintsDabStretches() const override { return true; }
    void RenderDab(PaintCell*, int32_t grain, vCRPoint, float, int32_t, DabCellAt at) override
    {
        noted.push_back({ at.x, at.y, grain });
    }
    struct Noted {
        int32_t x, y, grain;
    };
    std::vector<Noted> noted;
};

} // namespace

TEST_F(RenderTest, StretchesTakeTheGrainOfTheirOwnCells)
{
    // A stretch's cells read the grain the dab's range sampled where those rows hold their columns, and
    // sample it themselves where not. Over a random grain of odd size, strips of 1 to 24 columns behind
    // discs of random radii (their end rows reaching past the disc's chord, and rows outside the disc
    // where the last edge lies higher or lower), dabs that move a little (rows held from the last dab,
    // widened) or jump (other rows held in the ring's places), and grain pixels, step and strength that
    // change between strokes: every cell is given its own grain.
    constexpr int32_t kWide = 96;
    constexpr int32_t kTall = 300;
    ChangingGrain changing(41, 29, 4906);
    CImNav8& grain = changing.nav;
    auto next = [&changing]() { return changing.Next(); };
    auto nearest = [](float v) { return RoundHalfAwayByAdding(v); };
    StrokeLayer layer(kWide, kTall);
    layer.target.grain = &grain;
    GrainNotingTool painter;
    int64_t cells = 0;
    for (int32_t stroke = 0; stroke < 6; ++stroke) {
        changing.NewStroke(stroke, &layer.target, -70);
        const int32_t strength = layer.target.grainStrength;
        const int32_t offsetX = nearest(static_cast<float>(grain.Width() - kWide) * 0.5f);
        const int32_t offsetY = nearest(static_cast<float>(grain.Height() - kTall) * 0.5f);
        painter.m_PrevHead.grainMin = -1;
        vCRPoint centre { static_cast<float>(next() % 9600) / 100.0f, static_cast<float>(next() % 30000) / 100.0f };
        for (int32_t dab = 0; dab < 12; ++dab) {
            const float radius = 1.0f + static_cast<float>(next() % 3000) / 100.0f;
            const float behind = 1.0f + static_cast<float>(next() % 2300) / 100.0f;
            if (dab % 5 == 4) {
                centre = { static_cast<float>(next() % 9600) / 100.0f, static_cast<float>(next() % 30000) / 100.0f };
            } else if (dab > 0) {
                centre.x = std::clamp(centre.x + static_cast<float>(next() % 1001) / 100.0f, 0.0f, 95.0f);
                centre.y = std::clamp(centre.y + static_cast<float>(next() % 401) / 100.0f - 2.0f, 0.0f, 299.0f);
            }
            painter.minSize = painter.maxSize = 2 * radius;
            // Every third dab's last edge lies higher or lower: rows of the strip outside the disc.
            const float shift = dab % 3 == 2 ? static_cast<float>(next() % 8001) / 100.0f - 40.0f : 0.0f;
            const float prev[4]
                = { centre.x - behind, centre.y - radius + shift, centre.x - behind, centre.y + radius + shift };
            const float cur[4] = { centre.x, centre.y - radius, centre.x, centre.y + radius };
            painter.PlaceDab(prev, cur, centre, { 0, 1 }, { 1, 0 });
            painter.noted.clear();
            vCRect changed;
            ASSERT_EQ(painter.RenderStrokeParallel(&layer.target, &changed), kResultOK);
            for (const GrainNotingTool::Noted& cell : painter.noted) {
                const int32_t value
                    = PaintTool::SampleGrain(&grain, layer.target.grainStep, cell.x, cell.y, offsetX, offsetY);
                ASSERT_EQ(cell.grain, ((strength < 0 ? value - 255 : value) * strength) >> 8)
                    << stroke << " " << dab << " at " << cell.x << ", " << cell.y;
            }
            cells += static_cast<int64_t>(painter.noted.size());
        }
    }
    EXPECT_GT(cells, 5000);
}

TEST_F(RenderTest, TheAlphaLockKeepsEveryCellsAlpha)
{
    // Opaque red with thickness 100 at (8, 10); (10, 10) transparent.
    const PaintCell red { 0xFFFF0000u, 100, 0, 0 };
    {
        CPaintCellNav nav(rig.layer.GetCellMap(), nullptr);
        nav.WriteCellAt(8, 10, &red);
    }
    rig.layer.SetLocked(1);
    ASSERT_EQ(Render(kTopEdge, kBottomEdge, { 10, 15 }, { 1, 0 }), 0);
    // The opaque cell keeps alpha 255 and moves its thickness by 256 / 256 of the change.
    EXPECT_EQ(CellAt(8, 10).Alpha(), 255u);
    EXPECT_EQ(CellAt(8, 10).thickness, 101);
    // The transparent cell stays transparent and keeps its thickness 0.
    EXPECT_EQ(CellAt(10, 10).Alpha(), 0u);
    EXPECT_EQ(CellAt(10, 10).thickness, 0);
    EXPECT_TRUE(CellAt(10, 10).IsEmpty());

    // A tool that removes alpha from a locked opaque cell leaves the paper colour showing through.
    tool.mode = PaintTool::Mode::Erase;
    const float next[4] = { 5, 25, 15, 25 };
    ASSERT_EQ(Render(kBottomEdge, next, { 10, 25 }, { 1, 0 }), 0);
    PaintCell before { 0xFF0000FFu, 7, 0, 0 };
    {
        CPaintCellNav nav(rig.layer.GetCellMap(), nullptr);
        nav.WriteCellAt(9, 20, &before);
    }
    ASSERT_EQ(Render(kBottomEdge, next, { 10, 25 }, { 1, 0 }), 0);
    // The canvas's paper at alpha (255 - 0) x 255 / 255, then the paint at 0.
    uint32_t expected = canvas.GetLayerManager()->GetPaperColour() | 0xFF000000u;
    CPixel::BlendOver(expected, 0, 0x000000FFu);
    EXPECT_EQ(CellAt(9, 20).colour, (expected & 0x00FFFFFFu) | 0xFF000000u);
    EXPECT_EQ(CellAt(9, 20).thickness, 7);
}

TEST_F(RenderTest, OnlyChangedCellsWidenTheDirtySpansByOnePixelAround)
{
    tool.mode = PaintTool::Mode::Nothing;
    ASSERT_EQ(Render(kTopEdge, kBottomEdge, { 10, 15 }, { 1, 0 }), 0);
    EXPECT_EQ(canvas.GetDirtyLastRow(), -1);
    EXPECT_EQ(canvas.GetDirtyLastColumn(), -1);

    tool.mode = PaintTool::Mode::Paint;
    ASSERT_EQ(Render(kTopEdge, kBottomEdge, { 10, 15 }, { 1, 0 }), 0);
    // Cells 5..15 of rows 6..15 changed: spans 4..16 on rows 5..16, bounds likewise.
    for (int32_t y = 0; y < 32; ++y) {
        SCOPED_TRACE(::testing::Message() << "row " << y);
        if (y >= 5 && y <= 16) {
            EXPECT_EQ(canvas.rowMin[static_cast<size_t>(y)], 4);
            EXPECT_EQ(canvas.rowMax[static_cast<size_t>(y)], 16);
        } else {
            EXPECT_EQ(canvas.rowMax[static_cast<size_t>(y)], -1);
        }
    }
    EXPECT_EQ(canvas.GetDirtyFirstRow(), 5);
    EXPECT_EQ(canvas.GetDirtyLastRow(), 16);
    EXPECT_EQ(canvas.GetDirtyFirstColumn(), 4);
    EXPECT_EQ(canvas.GetDirtyLastColumn(), 16);
}

namespace {

// A painting tool that changes only the cells of columns least..most, cell by cell or a stretch at a time.
class ColumnsTool : public PaintTool {
public:
    bool PaintsDabStretches() const override { return stretches; }
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt at) override
    {
        if (at.x >= least && at.x <= most)
            PaintTool::RenderDab(cell, grain, position, width, coverage, at);
    }
    bool stretches { false };
    int32_t least { 0 };
    int32_t most { 0 };
};

} // namespace

TEST_F(RenderTest, StretchesWidenTheDirtySpansOnlyAroundTheirChangedCells)
{
    // The strip covers columns 5..15 of rows 6..15; the tool changes only some of them. Painted a stretch
    // at a time as cell by cell, the spans reach one column past the first and the last changed cell,
    // whether they lie at a stretch's ends, inside it or nowhere.
    struct Case {
        int32_t least, most;
    };
    const Case cases[] = { { 5, 15 }, { 7, 12 }, { 5, 5 }, { 15, 15 }, { 9, 9 }, { 20, 30 } };
    for (const Case& c : cases) {
        for (bool stretches : { false, true }) {
            SCOPED_TRACE(::testing::Message() << c.least << ".." << c.most << (stretches ? " stretches" : " cells"));
            StrokeCanvas spans { 32, 32 };
            StrokeLayer layer { 32, 32 };
            ColumnsTool columns;
            columns.SetCanvas(spans.Handle());
            columns.stretches = stretches;
            columns.least = c.least;
            columns.most = c.most;
            columns.PlaceDab(kTopEdge, kBottomEdge, { 10, 15 }, { 1, 0 }, { 0, -1 });
            vCRect changed;
            ASSERT_EQ(columns.RenderStrokeParallel(&layer.target, &changed), 0);
            const bool any = c.least <= 15;
            for (int32_t y = 0; y < 32; ++y) {
                const size_t row = static_cast<size_t>(y);
                if (any && y >= 5 && y <= 16) {
                    EXPECT_EQ(spans.rowMin[row], c.least - 1) << "row " << y;
                    EXPECT_EQ(spans.rowMax[row], c.most + 1) << "row " << y;
                } else {
                    EXPECT_EQ(spans.rowMax[row], -1) << "row " << y;
                }
            }
        }
    }
}

namespace {

// A tool painting by stretches, handed them row by row or several rows packed together: each cell takes
// a mark mixed from every input it is given and from what it held (one cell in five keeps what it held,
// and the marks' alphas vary, so that the changed columns and the alpha lock have work to do). It notes
// the most cells a stretch handed it held.
class MarkingTool : public PaintTool {
public:
    bool PaintsDabStretches() const override { return true; }
    bool PaintsPackedStretches() const override { return packed; }
    void RenderDabStretch(const SDabStretch& stretch) override
    {
        mostCells = std::max(mostCells, stretch.count);
        CToolBase::RenderDabStretch(stretch);
    }
    void RenderDab(PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override
    {
        uint32_t h = salt;
        for (uint32_t word : { static_cast<uint32_t>(grain), std::bit_cast<uint32_t>(position.x),
                 std::bit_cast<uint32_t>(position.y), std::bit_cast<uint32_t>(width), static_cast<uint32_t>(coverage),
                 cell->colour, static_cast<uint32_t>(cell->thickness) })
            h = (h ^ word) * 0x9E3779B1u + 0x7F4A7C15u;
        if (h % 5 == 0)
            return;
        cell->colour = h;
        cell->thickness = static_cast<uint16_t>(h >> 7);
    }
    bool packed { false };
    uint32_t salt { 0 };
    int32_t mostCells { 0 };
};

} // namespace

TEST_F(RenderTest, PackedStretchesPaintAndWidenAsRowByRow)
{
    // The same dabs painted with every row's stretches handed over on their own and with the rows'
    // stretches packed together: the same cells, the same dirty spans and bounds. The strips cross a
    // tile's edge, hold rows longer than a tile (whose stretches fill a packed stretch at once) and more
    // rows of one cell than a packed stretch holds; a second pass paints over the first on a locked layer.
    struct Case {
        const char* name;
        int32_t width, height;
        float prev[4], cur[4];
        vCRPoint centre;
        int32_t longestRow;
    };
    const Case cases[] = {
        { "across a tile's edge", 300, 48, { 100, 4, 100, 44 }, { 160, 6, 160, 42 }, { 160, 24 }, 61 },
        { "rows longer than a tile", 400, 24, { 10, 2, 10, 21 }, { 390, 3, 390, 20 }, { 390, 12 }, 381 },
        { "rows of one cell", 24, 300, { 10, 4, 10, 296 }, { 11, 4, 11, 296 }, { 11, 150 }, 1 },
        { "a slanted strip", 300, 200, { 20, 30, 90, 170 }, { 200, 10, 270, 150 }, { 230, 80 }, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Painted {
            std::vector<PaintCell> cells;
            std::vector<int32_t> rowMin, rowMax;
            int32_t bounds[4];
            int32_t mostCells;
        };
        auto paint = [&](bool packed) {
            StrokeCanvas spans(c.width, c.height);
            StrokeLayer layer(c.width, c.height, 0, 150);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    layer.grain->PixelRow(y)[x] = static_cast<uint8_t>(60 * x + 13 * y);
            layer.target.grainStep = 23000;
            MarkingTool marker;
            marker.SetCanvas(spans.Handle());
            marker.packed = packed;
            marker.minSize = marker.maxSize = 80;
            const float dx = c.cur[2] - c.cur[0], dy = c.cur[3] - c.cur[1];
            const float length = std::sqrt(dx * dx + dy * dy);
            const vCRPoint normal { dx / length, dy / length };
            for (int32_t pass = 0; pass < 2; ++pass) {
                layer.layer.SetLocked(pass);
                marker.salt = static_cast<uint32_t>(pass) * 0x51ED27u;
                marker.m_PrevHead.grainMin = -1;
                marker.PlaceDab(c.prev, c.cur, c.centre, normal, { normal.y, -normal.x });
                vCRect changed;
                EXPECT_EQ(marker.RenderStrokeParallel(&layer.target, &changed), 0);
            }
            Painted out { layer.Cells(), {}, {}, {}, marker.mostCells };
            for (int32_t y = 0; y < c.height; ++y) {
                out.rowMin.push_back(spans.rowMin[static_cast<size_t>(y)]);
                out.rowMax.push_back(spans.rowMax[static_cast<size_t>(y)]);
            }
            out.bounds[0] = spans.GetDirtyFirstRow();
            out.bounds[1] = spans.GetDirtyLastRow();
            out.bounds[2] = spans.GetDirtyFirstColumn();
            out.bounds[3] = spans.GetDirtyLastColumn();
            return out;
        };
        const Painted rows = paint(false);
        const Painted packed = paint(true);
        // Row by row a stretch holds at most a tile's row of one painted row; packed, more.
        EXPECT_LE(rows.mostCells, std::min(c.longestRow, 128));
        EXPECT_GT(packed.mostCells, std::min(c.longestRow, 64));
        int64_t marked = 0;
        for (size_t i = 0; i < rows.cells.size(); ++i) {
            ASSERT_EQ(packed.cells[i], rows.cells[i])
                << "cell " << i % static_cast<size_t>(c.width) << ", " << i / static_cast<size_t>(c.width);
            marked += rows.cells[i].IsEmpty() ? 0 : 1;
        }
        EXPECT_GT(marked, 200);
        EXPECT_EQ(packed.rowMin, rows.rowMin);
        EXPECT_EQ(packed.rowMax, rows.rowMax);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(packed.bounds[i], rows.bounds[i]) << "bound " << i;
    }
}

namespace {

// The split of a dab's rows into jobs for the pool: every row in exactly one job of at least 4 rows,
// and no job for a worker unless it holds enough cells to pay for the hand-over.
struct SplitProbe : CToolBase {
    using CToolBase::SplitRows;
};

TEST_F(RenderTest, EveryRowOfATallStripPaintsTheColumnsBetweenItsSideEdges)
{
    // Strips of 20 and 120 rows whose side edges lean right, lean left or stand upright, the tall ones
    // running off the canvas's side; each row, wherever it lies among the rows found together, paints
    // the columns from nearest(x0 - 0.5) up to nearest(x1 + 0.5), x0 and x1 where the side edges meet it.
    struct Case {
        float prev[4];
        float cur[4];
    };
    const Case cases[] = {
        { { 8, 2, 28, 2 }, { 40, 122, 60, 122 } },
        { { 60, 3, 74, 3 }, { 4, 123, 18, 123 } },
        { { 20, 1, 33, 1 }, { 20, 121, 33, 121 } },
        { { -6, 5, 9, 5 }, { 70, 125, 88, 125 } },
        { { 10, 7, 25, 7 }, { 13, 27, 28, 27 } },
    };
    constexpr int32_t kWidth = 80, kHeight = 130;
    for (const Case& c : cases) {
        // A tool of its own, without the fixture's 32 x 32 canvas.
        PaintTool tool;
        StrokeLayer layer(kWidth, kHeight);
        tool.PlaceDab(c.prev, c.cur, { 40, 60 }, { 1, 0 }, { 0, 1 });
        ASSERT_EQ(tool.RenderSweptSegment(&layer.target, -1, {}), kResultOK);
        const std::vector<PaintCell> cells = layer.Cells();
        const vCRPoint p0 { c.prev[0], c.prev[1] }, p1 { c.prev[2], c.prev[3] };
        const vCRPoint c0 { c.cur[0], c.cur[1] }, c1 { c.cur[2], c.cur[3] };
        for (int32_t y = 0; y < kHeight; ++y) {
            const float fy = static_cast<float>(y);
            const bool inStrip = fy + 0.5f > p0.y + 0.5f && fy < c0.y + 0.5f;
            int32_t from = 0, to = 0;
            if (inStrip) {
                from = std::max(RoundHalfAwayByAdding(SegmentXAtY(p0, c0, fy) - 0.5f), 0);
                to = std::min(RoundHalfAwayByAdding(SegmentXAtY(p1, c1, fy) + 0.5f), kWidth);
            }
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool painted = cells[static_cast<size_t>(y * kWidth + x)].thickness > 0;
                ASSERT_EQ(painted, x >= from && x < to)
                    << "strip from " << p0.x << "," << p0.y << " row " << y << " column " << x;
            }
        }
    }
}

TEST(StrokeBandSplit, DabsAreSplitOnlyWhenEveryJobHoldsEnoughCells)
{
    ThreadSettingsScope settings;
    CToolBase::SetCellsPerJob(CToolBase::kPaintCellsPerJob, CToolBase::kGrainCellsPerJob);
    const int64_t paint = CToolBase::kPaintCellsPerJob;
    struct Case {
        const char* name;
        int32_t threading, workers, rows, inlineRows, columns;
        int64_t cellsPerJob;
        int32_t jobs;
    };
    const Case cases[] = {
        { "a playback-sized dab stays on the caller", 1, 8, 40, 11, 40, paint, 1 },
        { "just under two jobs' cells", 1, 8, 40, 11, static_cast<int32_t>(2 * paint / 40) - 1, paint, 1 },
        { "two jobs' cells", 1, 8, 64, 11, static_cast<int32_t>(2 * paint / 64), paint, 2 },
        { "a large dab on every job", 1, 8, 256, 11, 256, paint, 8 },
        { "fewer workers fewer jobs", 1, 2, 256, 11, 256, paint, 5 },
        { "no row width: by rows alone", 1, 8, 40, 11, 0, paint, 8 },
        { "rows within the inline count", 1, 8, 11, 11, 4000, paint, 1 },
        { "one worker", 1, 1, 256, 11, 256, paint, 1 },
        { "threading off", 0, 8, 256, 11, 256, paint, 1 },
        { "jobs of at least 4 rows", 1, 8, 12, 0, 100000, paint, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fThreading = c.threading;
        g_nWorkerCount = c.workers;
        const auto split = SplitProbe::SplitRows(c.rows, c.inlineRows, c.columns, c.cellsPerJob);
        EXPECT_EQ(split.jobs, c.jobs);
        // The jobs cover the rows, the last one not empty; each shared job holds its cells.
        EXPECT_GE(split.jobs * split.rowsPerJob, c.rows);
        EXPECT_LT((split.jobs - 1) * split.rowsPerJob, c.rows);
        if (split.jobs > 1) {
            EXPECT_GE(split.rowsPerJob, 4);
            if (c.columns > 0) {
                const int32_t lastRows = c.rows - (split.jobs - 1) * split.rowsPerJob;
                EXPECT_GE(static_cast<int64_t>(split.rowsPerJob) * c.columns, c.cellsPerJob);
                EXPECT_GT(lastRows, 0);
            }
        }
    }
    EXPECT_EQ(SplitProbe::SplitRows(0, 0, 10, paint).jobs, 0);
}

} // namespace
