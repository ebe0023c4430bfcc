// The smear's and the eraser's golden strokes against the double-precision reference
// (SmudgeReference): the golden strokes are painted again by tools that log each step's inputs (the
// smear: the two positions, the size, the smear length and the pressure factors; the eraser: the
// effective softness, the strength, the pressures and every dab cell's place) and the reference
// computes the same step from the layer as it was before it; the tools' cells are the golden maps.
//
// Tolerance: the tools compute in single precision, the reference in double, so a box edge, a step
// position or a weight that lands within a float's rounding of a half can come out one step apart.
// Allowed per cell: each channel, the sheen, the metal and the thickness within 1 and the wet flag
// equal; at most 1 cell in 200 beyond that. (Measured when this was written: every cell equal.)
//
// Not covered by the review: the blades (types 0 and 1: their pick-up into the head and their cell
// rule), the blur (its planes and the framework's blur) and the blobs (the stamp and the moves); their
// golden maps rest on the code alone, and on the behaviour tests of KnifeTest.

#include "SmudgeReference.h"
#include "KnifeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace knifetest;

namespace {

using SmudgeReference = brushtest::OneThreadTest;

// How far the tool's cells are from the reference's.
struct Comparison {
    int64_t cells { 0 };
    int64_t outside { 0 };
    int32_t worst { 0 };
    int64_t changed { 0 };

    void Add(const PaintCell& before, const PaintCell& tool, const PaintCell& reference)
    {
        ++cells;
        changed += before == tool ? 0 : 1;
        auto channel = [](uint32_t a, uint32_t b, int32_t shift) {
            return std::abs(static_cast<int32_t>((a >> shift) & 255) - static_cast<int32_t>((b >> shift) & 255));
        };
        const int32_t d
            = std::max({ channel(tool.colour, reference.colour, 24), channel(tool.colour, reference.colour, 16),
                channel(tool.colour, reference.colour, 8), channel(tool.colour, reference.colour, 0),
                std::abs(static_cast<int32_t>(tool.Sheen()) - static_cast<int32_t>(reference.Sheen())),
                std::abs(tool.metal - reference.metal), std::abs(tool.thickness - reference.thickness) });
        worst = std::max(worst, d);
        if (d > 1 || tool.Flag() != reference.Flag())
            ++outside;
    }
};

// The knife's smear with every step checked against the reference's.
class CheckedSmear : public CPaletteKnifeNew {
public:
    StripedPainting* painting { nullptr };
    smudgeref::Patch patch;
    Comparison comparison;

    int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override
    {
        // The tool starts every stroke with its patch refilled (and shrunk after the last stroke).
        patch = smudgeref::Patch {};
        return CPaletteKnifeNew::BeginToolStroke(target, changed);
    }
    int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override
    {
        if (m_nStepCount == 0)
            return CPaletteKnifeNew::StrokeStep(target, changed);
        smudgeref::Grid grid { kWidth, kHeight, painting->layer.Cells() };
        const std::vector<PaintCell> before = grid.cells;
        (void)GetEffectiveSize(m_CurHead.sample); // sets the size before its limit, as the step does
        const smudgeref::SmearStep step { m_PrevDabPos.x, m_PrevDabPos.y, m_CurHead.sample.x, m_CurHead.sample.y,
            m_rEffectiveSize, m_rEffSmearLength, m_rPressureFactor, m_rPrevPressureFactor };
        const int32_t result = CPaletteKnifeNew::StrokeStep(target, changed);
        smudgeref::Smear(grid, patch, step);
        const std::vector<PaintCell> after = painting->layer.Cells();
        for (size_t i = 0; i < after.size(); ++i)
            comparison.Add(before[i], after[i], grid.cells[i]);
        return result;
    }
};

// The eraser with every dab cell checked against the reference's.
class CheckedEraser : public CEraserNew {
public:
    CProfilePair profile[kHeadCells] {};
    Comparison comparison;
    Comparison roundEnd; // the cells of the stroke's last, round dab alone

    void PrepareForStroke() override
    {
        CEraserNew::PrepareForStroke();
        smudgeref::EraserProfile(m_rEffSoftness, profile);
    }
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt cellAt) override
    {
        const PaintCell before = *cell;
        CEraserNew::RenderDab(cell, grain, position, width, coverage, cellAt);
        const smudgeref::EraserState state { profile, m_fHeadFlipped != 0, m_nDabPhase, m_PrevHead.sample.pressure,
            m_CurHead.sample.pressure, m_rEraseStrength };
        const PaintCell reference = smudgeref::EraserDab(state, position.x, position.y, width, coverage, before);
        comparison.Add(before, *cell, reference);
        if (m_nDabPhase == 4)
            roundEnd.Add(before, *cell, reference);
    }
};

::testing::AssertionResult WithinTolerance(const Comparison& c)
{
    if (c.changed < 50)
        return ::testing::AssertionFailure() << "only " << c.changed << " cells changed";
    if (c.outside * 200 > c.cells)
        return ::testing::AssertionFailure()
            << c.outside << " of " << c.cells << " cells beyond 1 (worst " << c.worst << ")";
    return ::testing::AssertionSuccess() << c.outside << " of " << c.cells << " beyond 1, worst " << c.worst;
}

} // namespace

TEST_F(SmudgeReference, TheSmearsGoldenStrokesFollowTheReference)
{
    const GoldenCase& smear = GoldenCases()[2];
    ASSERT_EQ(smear.type, 2);
    CheckedSmear tool;
    SetUpKnife(tool, smear.type, smear.size, smear.blobSize);
    // PaintGolden's own painting, made here so that the check reads the layer the tool paints.
    const std::vector<TimedSample> curve = LoadTimedStroke("brush_golden");
    const std::vector<TimedSample> cross = LoadTimedStroke("brush_golden_cross");
    StripedPainting painting;
    tool.painting = &painting;
    ASSERT_EQ(painting.Stroke(tool, curve), 0);
    ASSERT_EQ(painting.Stroke(tool, cross), 0);
    EXPECT_TRUE(WithinTolerance(tool.comparison));
    EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(painting.layer.Cells(), kWidth), smear.map));
}

TEST_F(SmudgeReference, TheErasersGoldenStrokesFollowTheReference)
{
    const GoldenCase& erase = GoldenCases().back();
    ASSERT_EQ(erase.type, -1);
    CheckedEraser tool;
    brushtest::Prepare(tool);
    tool.SetSize(erase.size);
    const std::vector<PaintCell> cells = PaintGolden(erase, &tool);
    EXPECT_TRUE(WithinTolerance(tool.comparison));
    EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(cells, kWidth), erase.map));
}

// A narrow eraser samples its head through the averaging window, where the sampler adds to what its
// outputs hold: a tap's round dab must start its rim's sample afresh, not on top of the first one.
TEST_F(SmudgeReference, ANarrowErasersTapFollowsTheReference)
{
    const GoldenCase& erase = GoldenCases().back();
    ASSERT_EQ(erase.type, -1);
    const std::vector<TimedSample> curve = LoadTimedStroke("brush_golden");
    ASSERT_FALSE(curve.empty());
    for (float size : { erase.size / 4, erase.size }) {
        SCOPED_TRACE(size);
        CheckedEraser tool;
        brushtest::Prepare(tool);
        tool.SetSize(size);
        StripedPainting painting;
        ASSERT_EQ(painting.Stroke(tool, { curve[curve.size() / 2] }), 0);
        ASSERT_GT(tool.roundEnd.changed, 0);
        EXPECT_EQ(tool.roundEnd.outside, 0) << "worst " << tool.roundEnd.worst << " over " << tool.roundEnd.cells;
    }
}
