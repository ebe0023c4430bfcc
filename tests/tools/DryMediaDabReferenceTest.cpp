// The dry media's dab rules against the double-precision reference (DryMediaDabReference): the golden
// strokes are painted again with tools whose every dab cell is also computed by the reference from the
// same cell and the inputs the tool logged there (its samplers' head sample and profile value, the paper
// ranges, pressures and the step's settings), and the clean-line pencil's transit coverage is checked
// disc by disc. What the review does not cover: the base's head samplers and head pick-up (the pen's and
// pastel's head tables are taken as logged), the interpolation of the stroke into dabs, and the replay's
// smoothing, which its own tests check against hand-worked values.
//
// Tolerance: the tools compute in single precision and fixed point, the reference in double, so a value
// that lands within a float's rounding of a half (nearest()) can come out one step apart. Allowed per
// cell: each colour channel, sheen, metal and thickness within 1 and the flag equal; at most 1 cell in
// 200 beyond that, none by more than 24. (Measured when this was written: every dab cell equal; one clean-line disc
// cell in about 40000 took the neighbouring falloff entry.)

#include "DryMediaDabReference.h"
#include "DryMediaTestSupport.h"

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <tools/DryMediaDab.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <sstream>

using namespace drytest;

namespace {

struct Tally {
    std::mutex mutex;
    int64_t cells { 0 };
    int64_t outside { 0 };
    int32_t worst { 0 };
    int64_t painted { 0 };
    std::string first;

    void Add(const PaintCell& before, const PaintCell& tool, const PaintCell& reference)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++cells;
        painted += before == tool ? 0 : 1;
        auto diff = [](int32_t a, int32_t b) { return std::abs(a - b); };
        const int32_t channel = std::max({ diff(CPixel::A(tool.colour), CPixel::A(reference.colour)),
            diff(CPixel::R(tool.colour), CPixel::R(reference.colour)),
            diff(CPixel::G(tool.colour), CPixel::G(reference.colour)),
            diff(CPixel::B(tool.colour), CPixel::B(reference.colour)), diff(tool.metal, reference.metal),
            diff(tool.sheen, reference.sheen), std::min(diff(tool.thickness, reference.thickness), 255) });
        worst = std::max(worst, channel);
        if (channel <= 1 && tool.Flag() == reference.Flag())
            return;
        ++outside;
        if (first.empty()) {
            std::ostringstream text;
            text << std::hex << "before " << before.colour << "/" << before.thickness << ", tool " << tool.colour << "/"
                 << tool.thickness << "/" << int(tool.sheen) << "/" << int(tool.metal) << ", reference "
                 << reference.colour << "/" << reference.thickness << "/" << int(reference.sheen) << "/"
                 << int(reference.metal);
            first = text.str();
        }
    }
};

::testing::AssertionResult WithinTolerance(const Tally& t)
{
    if (t.painted == 0)
        return ::testing::AssertionFailure() << "no dab cell was painted";
    if (t.outside * 200 > t.cells || t.worst > 24)
        return ::testing::AssertionFailure() << t.outside << " of " << t.cells << " cells beyond the allowance, worst "
                                             << t.worst << "; first: " << t.first;
    return ::testing::AssertionSuccess();
}

// The inputs every tool logs the same way.
template<typename Tool> dryref::DabInput Common(const Tool& tool, int32_t grain, vCRPoint at, int32_t strength)
{
    dryref::DabInput in;
    in.grain = grain;
    in.u = at.x;
    in.v = at.y;
    in.strength = strength;
    in.phase = tool.m_nDabPhase;
    in.prevMin = tool.m_PrevHead.grainMin;
    in.prevMax = tool.m_PrevHead.grainMax;
    in.curMin = tool.m_CurHead.grainMin;
    in.curMax = tool.m_CurHead.grainMax;
    in.prevPressure = tool.m_PrevHead.sample.pressure;
    in.curPressure = tool.m_CurHead.sample.pressure;
    in.size = tool.m_rSize;
    return in;
}

class CheckedPencil : public CPencilNew {
public:
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint at, float width, int32_t strength, DabCellAt cellAt) override
    {
        const PaintCell before = *cell;
        CPencilNew::RenderDab(cell, grain, at, width, strength, cellAt);
        dryref::DabInput in = Common(*this, grain, at, strength);
        float a = 0, b = 0;
        SampleHeadProfile(&a, &b, m_fHeadFlipped ? 1.0f - at.y : at.y, width);
        in.amount = a;
        in.profileAt = [&](double position) {
            float pa = 0, pb = 0;
            SampleHeadProfile(&pa, &pb, static_cast<float>(position), width);
            return static_cast<double>(pa);
        };
        in.softness = m_rEffSoftness;
        in.colour = m_nDabColour;
        in.metallic = m_rDabMetal;
        tally.Add(before, *cell, dryref::PencilDab(in, before));
    }
    // The clean line's discs, each against the reference's values (the coverage only rises).
    int32_t RenderTiles(SStrokeTarget* target, vCRect* rect, int32_t markOnly, int32_t saveUndo) override
    {
        CPaintCellMap* map = target->cells->Map();
        const CStrokePoint a = m_PrevHead.sample, b = m_CurHead.sample;
        std::vector<uint16_t> before = TransitCoverage(map);
        const int32_t result = CPencilNew::RenderTiles(target, rect, markOnly, saveUndo);
        if (result != 2 || markOnly)
            return result;
        const std::vector<uint16_t> after = TransitCoverage(map);
        CStrokePoint mean = b;
        mean.pressure = drymedia::StepPressure(a.pressure, b.pressure);
        const double rho = static_cast<double>(GetEffectiveSize(mean)) / 2.0;
        double scale = 65536.0 * ((static_cast<double>(a.pressure) + static_cast<double>(b.pressure)) / 2.0);
        if (m_rCleanWidth < 3.0f)
            scale *= static_cast<double>(m_rCleanWidth) / 3.0;
        const double bx = b.x, by = b.y;
        for (int32_t y = 0; y < map->Height(); ++y) {
            for (int32_t x = 0; x < map->Width(); ++x) {
                const size_t i = static_cast<size_t>(y * map->Width() + x);
                const double d2 = (x - bx) * (x - bx) + (y - by) * (y - by);
                const int32_t value = dryref::CleanDiscValue(
                    d2, rho, scale, static_cast<double>(m_rEffSoftness), GetBrushFalloffTable());
                const int32_t expected = std::max<int32_t>(before[i], value);
                ++discCells;
                if (std::abs(expected - after[i]) > 1)
                    ++discOutside;
            }
        }
        return result;
    }
    Tally tally;
    int64_t discCells { 0 };
    int64_t discOutside { 0 };
    template<typename Tool> friend dryref::DabInput Common(const Tool&, int32_t, vCRPoint, int32_t);
};

class CheckedPen : public CPenNew {
public:
    // Every cell through RenderDab, so that each one is checked (the pen's own rows give the same cells).
    bool PaintsDabStretches() const override { return false; }
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint at, float width, int32_t strength, DabCellAt cellAt) override
    {
        const PaintCell before = *cell;
        CPenNew::RenderDab(cell, grain, at, width, strength, cellAt);
        dryref::DabInput in = Common(*this, grain, at, strength);
        CHeadRecord nib;
        float a = 0;
        SampleHeadRecord(&nib, &a, at.x, m_fHeadFlipped ? 1.0f - at.y : at.y, width);
        in.amount = a;
        in.colour = nib.colour;
        in.softness = m_rEffSoftness;
        in.wetness = m_rEffWetness;
        in.penWidth = m_rPenWidth;
        in.opaque = m_fOpaqueInk != 0;
        in.metallic = m_rDabMetal;
        tally.Add(before, *cell, dryref::PenDab(in, before));
    }
    Tally tally;
    template<typename Tool> friend dryref::DabInput Common(const Tool&, int32_t, vCRPoint, int32_t);
};

class CheckedPastel : public CCrayonNew {
public:
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint at, float width, int32_t strength, DabCellAt cellAt) override
    {
        const PaintCell before = *cell;
        CCrayonNew::RenderDab(cell, grain, at, width, strength, cellAt);
        dryref::DabInput in = Common(*this, grain, at, strength);
        CHeadRecord head;
        float a = 0;
        SampleHeadRecord(&head, &a, at.x, m_fHeadFlipped ? 1.0f - at.y : at.y, width);
        in.amount = a;
        in.colour = head.colour;
        in.headSheen = head.sheen;
        in.headMetal = head.metal;
        in.softness = m_rEffSoftness;
        in.scattered = m_fNoPickUp != 0;
        in.scatter = drymedia::CellHash(m_Random.z, m_nStepCount, cellAt.x, cellAt.y) & 0xFFFF;
        tally.Add(before, *cell, dryref::PastelDab(in, before));
    }
    Tally tally;
    template<typename Tool> friend dryref::DabInput Common(const Tool&, int32_t, vCRPoint, int32_t);
};

class CheckedChalk : public CChalkNew {
public:
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint at, float width, int32_t strength, DabCellAt cellAt) override
    {
        const PaintCell before = *cell;
        CChalkNew::RenderDab(cell, grain, at, width, strength, cellAt);
        dryref::DabInput in = Common(*this, grain, at, strength);
        float a = 0, b = 0;
        SampleHeadProfile(&a, &b, m_fHeadFlipped ? 1.0f - at.y : at.y, width);
        in.amount = a;
        in.colour = m_nDabColour;
        in.metallic = m_rDabMetal;
        in.scatter = drymedia::CellHash(m_Random.z, m_nStepCount, cellAt.x, cellAt.y) & 0xFFFF;
        tally.Add(before, *cell, dryref::ChalkDab(in, before));
    }
    Tally tally;
    template<typename Tool> friend dryref::DabInput Common(const Tool&, int32_t, vCRPoint, int32_t);
};

template<typename Checked> void ExpectGoldenAndReference(DryTool kind, const char* map)
{
    SCOPED_TRACE(map);
    Checked tool;
    SetUpDryTool(kind, tool);
    const std::vector<PaintCell> cells = PaintDryGolden(kind, &tool);
    EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(cells, 40), map));
    EXPECT_TRUE(WithinTolerance(tool.tally));
}

using DryMediaDabReference = brushtest::OneThreadTest;

} // namespace

TEST_F(DryMediaDabReference, GoldenStrokesPaintTheReferenceCells)
{
    ExpectGoldenAndReference<CheckedPencil>(DryTool::TexturedPencil, "pencil_golden");
    ExpectGoldenAndReference<CheckedPen>(DryTool::Pen, "pen_golden");
    ExpectGoldenAndReference<CheckedPen>(DryTool::OpaquePen, "pen_opaque_golden");
    ExpectGoldenAndReference<CheckedPastel>(DryTool::Pastel, "pastel_golden");
    ExpectGoldenAndReference<CheckedChalk>(DryTool::Chalk, "chalk_golden");
}

TEST_F(DryMediaDabReference, CleanLineDiscsHoldTheReferenceCoverage)
{
    for (DryTool kind : { DryTool::CleanPencil, DryTool::SmoothPencil }) {
        CheckedPencil pencil;
        SetUpDryTool(kind, pencil);
        const std::vector<PaintCell> cells = PaintDryGolden(kind, &pencil);
        EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(cells, 40),
            kind == DryTool::CleanPencil ? "pencil_clean_golden" : "pencil_smooth_golden"));
        // A falloff index whose 9999 d^2 / rho^2 lies within a float's rounding of a half picks the
        // neighbouring entry: 1 cell in 200 may differ by more than 1.
        EXPECT_GT(pencil.discCells, 0);
        EXPECT_LE(pencil.discOutside * 200, pencil.discCells);
    }
}

TEST_F(DryMediaDabReference, SettingsTheGoldenStrokesLeaveAtDefaultsPaintTheReferenceCells)
{
    // Each case paints a tap (phase 4) and a stroke over red paint with thickness laid by the oil brush;
    // on flat paper every paper range is empty (hi = lo: g = 0 for the pencil, -0.05 for the pastel and
    // the chalk, a divisor of 1 for the pen).
    struct Case {
        const char* name;
        float softness;
        float tiltOrWetness;
        float size;
        float pressure;
        bool flat;
    };
    const Case cases[]
        = { { "soft, light", 1.0f, 0.9f, 0.05f, 0.2f, false }, { "hard, heavy", 0.0f, 0.0f, 0.4f, 1.0f, false },
              { "middle", 0.5f, 0.5f, 0.2f, 0.6f, false }, { "flat paper", 0.3f, 0.7f, 0.2f, 0.8f, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brushtest::Painting painting(48, 32, 0xFFC03010u, 128, 0);
        StripePaper(painting.layer);
        if (c.flat)
            painting.layer.target.grainStrength = 0;
        COilPaintNew under;
        Prepare(under);
        under.SetSize(0.1f);
        ASSERT_EQ(painting.Stroke(under, brushtest::Line(4, 44, 16, 0.8f)), 0);
        painting.backbone.colour = 0xFF2060D0u;
        painting.backbone.metallic = 0.6f;

        CheckedPencil pencil;
        Prepare(pencil);
        pencil.SetSize(c.size);
        ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropSoftness, c.softness), 0);
        ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropTilt, c.tiltOrWetness), 0);
        CheckedPen pen;
        Prepare(pen);
        pen.SetSize(c.size);
        ASSERT_EQ(pen.SetProperty(ResourceIds::kPropSoftness, c.softness), 0);
        ASSERT_EQ(pen.SetProperty(ResourceIds::kPropWetness, c.tiltOrWetness), 0);
        CheckedPastel pastel;
        Prepare(pastel);
        pastel.SetSize(c.size);
        pastel.SetNoPickUp(c.softness > 0.7f ? 1 : 0);
        ASSERT_EQ(pastel.SetProperty(ResourceIds::kPropSoftness, c.softness), 0);
        CheckedChalk chalk;
        Prepare(chalk);
        chalk.SetSize(c.size);
        CToolBase* tools[] = { &pencil, &pen, &pastel, &chalk };
        for (CToolBase* tool : tools) {
            ASSERT_EQ(painting.Stroke(*tool, { { stroketest::Sample(24, 16, c.pressure), 20 } }), 0);
            ASSERT_EQ(painting.Stroke(*tool, brushtest::Line(6, 42, 18, c.pressure, 3.0f)), 0);
        }
        EXPECT_TRUE(WithinTolerance(pencil.tally));
        EXPECT_TRUE(WithinTolerance(pen.tally));
        EXPECT_TRUE(WithinTolerance(pastel.tally));
        EXPECT_TRUE(WithinTolerance(chalk.tally));
    }
}
