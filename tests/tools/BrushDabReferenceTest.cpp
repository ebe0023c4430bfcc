// The brushes' dab rule against the double-precision reference (BrushDabReference): the golden
// strokes are painted again with tools whose every dab cell is also computed by the reference from
// the same cell, head tables and settings, and a table of single dabs covers the settings and phases
// the golden strokes do not reach (tap dabs, thinned paint, ignored wet paint, streak ridges, pressure).
//
// Tolerance: the tools compute in single precision and fixed point, the reference in double, so a
// value that lands within a float's rounding of a half (nearest()) or of a threshold (the streak bounds
// lo and hi, D' >= 11, D' <= 32) can come out one step apart, and one step in the coverage fp moves the
// thickness by T / 256 and the colour by one step of the linear-light mix. Allowed per cell: each
// colour channel, the metal, the sheen and the thickness within 1; the wet flag equal. At most 1 cell
// in 200 may pass that (a threshold crossed the other way), and none by more than 24. (Measured when
// this was written: every cell within 1, nearly all equal.)

#include "BrushDabReference.h"
#include "OilBrushTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

using namespace brushtest;

namespace {

// How far the painted cells are from the reference's.
struct Tally {
    int64_t cells { 0 };
    int64_t outside { 0 }; // beyond the per-cell allowance
    int32_t worst { 0 }; // the largest channel difference
    int64_t painted { 0 }; // cells the tool changed
    std::string first; // the first cell outside, described

    void Add(const PaintCell& before, const PaintCell& tool, const PaintCell& reference)
    {
        ++cells;
        painted += before == tool ? 0 : 1;
        auto diff = [](int32_t a, int32_t b) { return std::abs(a - b); };
        const int32_t channels[] = {
            diff(static_cast<int32_t>(tool.Alpha()), static_cast<int32_t>(reference.Alpha())),
            diff(static_cast<int32_t>(CPixel::R(tool.colour)), static_cast<int32_t>(CPixel::R(reference.colour))),
            diff(static_cast<int32_t>(CPixel::G(tool.colour)), static_cast<int32_t>(CPixel::G(reference.colour))),
            diff(static_cast<int32_t>(CPixel::B(tool.colour)), static_cast<int32_t>(CPixel::B(reference.colour))),
            diff(tool.metal, reference.metal),
            diff(static_cast<int32_t>(tool.Sheen()), static_cast<int32_t>(reference.Sheen())),
        };
        const int32_t channel = *std::max_element(std::begin(channels), std::end(channels));
        const int32_t thickness = diff(tool.thickness, reference.thickness);
        worst = std::max({ worst, channel, std::min(thickness, 255) });
        const bool within = channel <= 1 && thickness <= 1 && tool.Flag() == reference.Flag();
        if (within)
            return;
        ++outside;
        if (first.empty()) {
            std::ostringstream text;
            text << std::hex << "before " << before.colour << "/" << before.thickness << ", tool " << tool.colour << "/"
                 << tool.thickness << "/" << int(tool.sheen) << ", reference " << reference.colour << "/"
                 << reference.thickness << "/" << int(reference.sheen);
            first = text.str();
        }
    }
};

// The reference's view of a tool's state at a dab.
template<typename Tool> dabref::DabState StateOf(const Tool& tool)
{
    dabref::DabState s;
    s.profile = tool.m_aHeadProfile;
    s.prevHead = tool.m_PrevHead.m_aHeadCells;
    s.curHead = tool.m_CurHead.m_aHeadCells;
    s.prevGrainMin = tool.m_PrevHead.grainMin;
    s.prevGrainMax = tool.m_PrevHead.grainMax;
    s.curGrainMin = tool.m_CurHead.grainMin;
    s.curGrainMax = tool.m_CurHead.grainMax;
    s.prevPressure = tool.m_PrevHead.sample.pressure;
    s.curPressure = tool.m_CurHead.sample.pressure;
    s.thinning = tool.m_rStepThinning;
    s.loading = tool.m_rLoading;
    s.pickupScale = tool.m_rPickupScale;
    s.flipped = tool.m_fHeadFlipped != 0;
    s.phase = tool.m_nDabPhase;
    s.patternOffset = tool.m_nPatternOffset;
    s.random = tool.m_Random;
    return s;
}

// A brush whose every dab cell is also painted by the reference and tallied.
class CheckedOil : public COilPaintNew {
public:
    // Each cell goes through RenderDab to be checked (the stretches paint the same cells, DabStretches).
    bool PaintsDabStretches() const override { return false; }
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt cellAt) override
    {
        const PaintCell before = *cell;
        COilPaintNew::RenderDab(cell, grain, position, width, coverage, cellAt);
        tally.Add(before, *cell, dabref::OilDab(State(), { grain, position.x, position.y, width, coverage }, before));
    }
    dabref::DabState State() const
    {
        dabref::DabState s = StateOf(*this);
        s.streakMix = m_rStreakMix;
        s.ignoreWet = m_fIgnoreWet != 0;
        s.noTaper = m_fNoTaper != 0;
        return s;
    }
    // The settings the golden strokes keep at their defaults.
    void Set(float streakMix, int32_t ignoreWet, int32_t noTaper)
    {
        m_rStreakMix = streakMix;
        m_fIgnoreWet = ignoreWet;
        m_fNoTaper = noTaper;
    }
    Tally tally;
    template<typename Tool> friend dabref::DabState StateOf(const Tool& tool);
};

class CheckedRoller : public CPaintRoller {
public:
    // Each cell goes through RenderDab to be checked (the stretches paint the same cells, DabStretches).
    bool PaintsDabStretches() const override { return false; }
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt cellAt) override
    {
        const PaintCell before = *cell;
        CPaintRoller::RenderDab(cell, grain, position, width, coverage, cellAt);
        tally.Add(before, *cell,
            dabref::RollerDab(StateOf(*this), { grain, position.x, position.y, width, coverage }, before));
    }
    Tally tally;
    template<typename Tool> friend dabref::DabState StateOf(const Tool& tool);
};

::testing::AssertionResult WithinTolerance(const Tally& t)
{
    if (t.cells == 0)
        return ::testing::AssertionFailure() << "no dab cell was painted";
    if (t.outside * 200 > t.cells || t.worst > 24)
        return ::testing::AssertionFailure() << t.outside << " of " << t.cells << " cells beyond the allowance, worst "
                                             << t.worst << "; first: " << t.first;
    return ::testing::AssertionSuccess();
}

using BrushDabReference = OneThreadTest;

} // namespace

TEST_F(BrushDabReference, GoldenStrokesPaintTheReferenceCells)
{
    CheckedOil oil;
    const std::vector<PaintCell> oilCells = PaintGoldenStrokes(GoldenTool::Oil, &oil);
    EXPECT_TRUE(MatchesGoldenMap(CellMap(oilCells, 40), "oil_golden"));
    EXPECT_TRUE(WithinTolerance(oil.tally));
    EXPECT_GE(oil.tally.painted, 300);

    CheckedRoller roller;
    const std::vector<PaintCell> rollerCells = PaintGoldenStrokes(GoldenTool::Roller, &roller);
    EXPECT_TRUE(MatchesGoldenMap(CellMap(rollerCells, 40), "roller_golden"));
    EXPECT_TRUE(WithinTolerance(roller.tally));
    EXPECT_GE(roller.tally.painted, 300);
}

TEST_F(BrushDabReference, SettingsTheGoldenStrokesLeaveAtDefaultsPaintTheReferenceCells)
{
    // Each case paints a tap (phase 4 dabs) and a stroke (phases 0 to 3 and ordinary steps) over
    // wet red paint laid first by a default brush.
    struct Case {
        const char* name;
        float thinning;
        float loading;
        float streakMix;
        int32_t ignoreWet;
        int32_t noTaper;
        float pressure;
    };
    const Case cases[] = {
        { "defaults", 0.25f, 0.5f, 0.5f, 0, 0, 0.7f },
        { "thinned", 0.9f, 0.5f, 0.5f, 0, 0, 0.6f },
        { "dry head", 0.3f, 0.0f, 0.5f, 0, 0, 0.8f },
        { "full load, ridges", 0.2f, 1.0f, 0.95f, 0, 1, 1.0f },
        { "ignores wet paint", 0.7f, 0.8f, 0.2f, 1, 0, 0.4f },
        { "light touch", 0.5f, 0.3f, 0.7f, 0, 1, 0.15f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Painting painting(48, 32, 0xFFC03010u, 128, 0);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                painting.layer.grain->PixelRow(y)[x] = static_cast<uint8_t>(40 * x + 17 * y);
        painting.layer.target.grainStrength = 200;
        painting.layer.target.grainStep = 20000;
        COilPaintNew under;
        Prepare(under);
        under.SetSize(0.1f);
        ASSERT_EQ(painting.Stroke(under, Line(4, 44, 16, 0.8f)), 0);
        painting.backbone.colour = 0xFF2060D0u;

        CheckedOil oil;
        Prepare(oil);
        oil.SetSize(0.14f);
        ASSERT_EQ(oil.SetProperty(kThinning, c.thinning), 0);
        ASSERT_EQ(oil.SetProperty(kLoading, c.loading), 0);
        oil.Set(c.streakMix, c.ignoreWet, c.noTaper);
        ASSERT_EQ(painting.Stroke(oil, { { stroketest::Sample(24, 16, c.pressure), 20 } }), 0);
        ASSERT_EQ(painting.Stroke(oil, Line(6, 42, 18, c.pressure, 3.0f)), 0);
        EXPECT_TRUE(WithinTolerance(oil.tally));

        CheckedRoller roller;
        Prepare(roller);
        roller.SetSize(0.1f);
        ASSERT_EQ(roller.SetProperty(kThinning, c.thinning), 0);
        ASSERT_EQ(roller.SetProperty(kLoading, c.loading), 0);
        ASSERT_EQ(painting.Stroke(roller, { { stroketest::Sample(20, 12, c.pressure), 20 } }), 0);
        ASSERT_EQ(painting.Stroke(roller, Line(40, 8, 14, c.pressure, 3.0f)), 0);
        EXPECT_TRUE(WithinTolerance(roller.tally));
    }
}
