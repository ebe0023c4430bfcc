// The airbrush: its spray tables against their formulas, the flow, tilt and spacing rules, the fade,
// hardness and spatter on the stroke's coverage, the guards of a flat pen and a failed allocation, its
// properties and its settings block.

#include "DryMediaTestSupport.h"
#include "SprayTestSupport.h"

#include <app/CPenInput.h>
#include <canvas/CPaintCellMap.h>
#include <imaging/CImNav16.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace spraytest;
using brushtest::PropertyRecord;
using brushtest::PropertyRecords;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The airbrush with its protected rules opened for the tests.
class ProbeAirbrush : public CAirBrushNew {
public:
    using CAirBrushNew::StepFlow;
    using CAirBrushNew::TiltFactor;
};

// An airbrush whose band records cannot grow.
class StarvedAirbrush : public CAirBrushNew {
protected:
    int32_t SizeJobs(int32_t) override { return kResultOutOfMemory; }
};

// The tables for a hardness and a spatter, as a step with them builds them.
void BuildTables(CAirBrushNew& airbrush, float hardness, float spatter)
{
    ASSERT_EQ(SetHardnessAndSpatter(airbrush, hardness, spatter), kResultOK);
    airbrush.PrepareForStroke();
    airbrush.UpdateSprayTables();
}

// A stroke left uncommitted (as script playback leaves it): the stroke's coverage, row by row.
std::vector<uint16_t> SprayCoverage(CToolBase& tool, Painting& painting, const std::vector<TimedSample>& stroke)
{
    tool.SetPlayback(1);
    EXPECT_EQ(painting.Stroke(tool, stroke), kResultOK);
    tool.SetPlayback(0);
    return drytest::TransitCoverage(painting.layer.layer.GetCellMap());
}

} // namespace

TEST(AirbrushTables, ProfileAndAcceptanceFollowTheirCurves)
{
    CAirBrushNew airbrush;
    brushtest::Prepare(airbrush);
    // Spatter 0: the plain Gaussian, 1 at the centre and exp(-6.125) at the edge.
    BuildTables(airbrush, 0, 0);
    EXPECT_EQ(airbrush.SprayProfile()[0], 1.0f);
    EXPECT_NEAR(airbrush.SprayProfileEdge(), std::exp(-6.125), 1e-7);
    EXPECT_NEAR(airbrush.SprayProfile()[10000], std::exp(-0.5 * 0.0175002 * 0.0175002 * 10000.0), 1e-7);
    // Spatter 0.5: (1 - 0.4) bias(g, 0.25); at the centre g = 1 gives 0.6. Spatter 1 lays nothing.
    BuildTables(airbrush, 0, 0.5f);
    EXPECT_NEAR(airbrush.SprayProfile()[0], 0.6f, 1e-7);
    const double g = std::exp(-0.5 * 0.0175002 * 0.0175002 * 20000.0);
    EXPECT_NEAR(airbrush.SprayProfile()[20000], 0.6 * g / (2.0 * (1.0 - g) + 1.0), 1e-7);
    BuildTables(airbrush, 0, 1.0f);
    for (int32_t i : { 0, 1, 20000, 39999 })
        EXPECT_EQ(airbrush.SprayProfile()[i], 0.0f) << i;
    EXPECT_EQ(airbrush.SprayProfileEdge(), 0.0f);

    // Hardness 0: 1 at index 0 only, a Gaussian reaching 3.5 deviations at 199.9975. Hardness 1: 1 up to
    // 159, falling over the last 40 entries.
    BuildTables(airbrush, 0, 0);
    EXPECT_EQ(airbrush.DropletAcceptance()[0], 1.0f);
    EXPECT_LT(airbrush.DropletAcceptance()[1], 1.0f);
    EXPECT_NEAR(airbrush.DropletAcceptance()[199], std::exp(-0.5 * std::pow(199.0 * 3.5 / 199.9975, 2.0)), 1e-7);
    BuildTables(airbrush, 1.0f, 0);
    EXPECT_EQ(airbrush.DropletAcceptance()[159], 1.0f);
    EXPECT_LT(airbrush.DropletAcceptance()[161], 1.0f);
    EXPECT_LT(airbrush.DropletAcceptance()[199], 0.01f);
}

TEST(AirbrushTables, StampsAreNormalisedAndRedrawnOnlyWhenTheHardnessChanges)
{
    CAirBrushNew airbrush;
    brushtest::Prepare(airbrush);
    BuildTables(airbrush, 0.5f, 0);
    std::vector<uint16_t> first;
    for (int32_t k = 0; k < CAirBrushNew::kStampCount; ++k) {
        CImNav16 nav(const_cast<CImage16*>(&airbrush.DropletStamp(k)));
        ASSERT_TRUE(nav.IsLocked());
        uint16_t peak = 0;
        for (int32_t y = 0; y < CAirBrushNew::kStampSide; ++y)
            for (int32_t x = 0; x < CAirBrushNew::kStampSide; ++x) {
                peak = std::max(peak, nav.PixelRow(y)[x]);
                first.push_back(nav.PixelRow(y)[x]);
            }
        EXPECT_EQ(peak, 65535) << "stamp " << k << " is not normalised to its largest value";
    }
    // A new spatter alone leaves the stamps; the generator moves on only when they are redrawn.
    const RandomState before = airbrush.GetRandomState();
    BuildTables(airbrush, 0.5f, 0.3f);
    EXPECT_EQ(airbrush.GetRandomState().z, before.z);
    BuildTables(airbrush, 0.7f, 0.3f);
    EXPECT_NE(airbrush.GetRandomState().z, before.z);
}

TEST(AirbrushRules, FlowTiltSpacingAndSize)
{
    ProbeAirbrush airbrush;
    brushtest::Prepare(airbrush);
    // The default pressure effect: F = min(65535, p^2 66000).
    EXPECT_FLOAT_EQ(airbrush.StepFlow(0.5f), 16500.0f);
    EXPECT_EQ(airbrush.StepFlow(1.0f), 65535.0f);
    // An effect of exactly 0 with both curve parameters at 0.5: flow 0.65 whatever the pressure.
    SetPressureCurveA(0.5f);
    SetPressureCurveB(0.5f);
    airbrush.SetInputEffect(CToolBase::kInputPressure, ResourceIds::kPropSecondSetting, 0);
    EXPECT_NEAR(airbrush.StepFlow(0.1f), 27885.0f, 0.5f);
    EXPECT_NEAR(airbrush.StepFlow(1.0f), 27885.0f, 0.5f);

    // Tilt: an upright pen is 1; tilt amount 1 caps t at 0.375; a flat pen (or NaN) is held at the
    // smallest factor, so the footprint stays finite.
    struct TiltCase {
        float amount, tilt, factor;
    };
    const TiltCase tilts[] = { { 0, 1.0f, 1.0f }, { 0, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.375f }, { 0, 0.0f, 0.01f },
        { 0, -0.4f, 0.01f }, { 0, kNaN, 1.0f } };
    for (const TiltCase& c : tilts) {
        EXPECT_EQ(airbrush.SetProperty(ResourceIds::kPropTilt, c.amount), kResultOK);
        EXPECT_FLOAT_EQ(airbrush.TiltFactor(c.tilt), c.factor) << c.amount << " " << c.tilt;
    }

    // Spacing: size / 16 + 1 by default, 1 for a fully hard spray without spatter.
    airbrush.PrepareForStroke();
    EXPECT_FLOAT_EQ(airbrush.GetDabSpacing(32.0f), 3.0f);
    ASSERT_EQ(SetHardnessAndSpatter(airbrush, 1.0f, 0), kResultOK);
    airbrush.PrepareForStroke();
    EXPECT_FLOAT_EQ(airbrush.GetDabSpacing(32.0f), 1.0f);

    // Size: 1 + 99 size, at least 3.
    CStrokePoint sample = stroketest::Sample(0, 0, 1.0f);
    airbrush.SetSize(0.2f);
    EXPECT_FLOAT_EQ(airbrush.GetEffectiveSize(sample), 20.8f);
    airbrush.SetSize(0.01f);
    EXPECT_FLOAT_EQ(airbrush.GetEffectiveSize(sample), 3.0f);
}

TEST(AirbrushSpray, HardnessAndSpatterShapeTheCoverage)
{
    // Soft: many levels of coverage, no droplets. Hard: every pixel all or nothing. Spatter: droplets,
    // the same ones from the same stroke counter, others from the next.
    const std::vector<TimedSample> line = SprayLine(8, 36, 16);
    auto levels = [](const std::vector<uint16_t>& coverage) {
        std::set<uint16_t> seen(coverage.begin(), coverage.end());
        return seen.size();
    };
    {
        Painting painting(48, 32);
        CAirBrushNew soft;
        brushtest::Prepare(soft);
        soft.SetSize(0.1f);
        const std::vector<uint16_t> coverage = SprayCoverage(soft, painting, line);
        EXPECT_GT(levels(coverage), 50u);
        EXPECT_EQ(soft.DropletsLaid(), 0);
    }
    {
        Painting painting(48, 32);
        CAirBrushNew hard;
        brushtest::Prepare(hard);
        hard.SetSize(0.1f);
        ASSERT_EQ(SetHardnessAndSpatter(hard, 1.0f, 0), kResultOK);
        const std::vector<uint16_t> coverage = SprayCoverage(hard, painting, line);
        size_t full = 0;
        for (uint16_t v : coverage) {
            EXPECT_TRUE(v == 0 || v >= 65534) << v;
            full += v != 0 ? 1 : 0;
        }
        EXPECT_GT(full, 100u);
    }
    // Runs 0 and 1 are a fresh tool's first stroke; run 2 is its second (the next stroke seed).
    std::vector<uint16_t> spattered[3];
    for (int32_t run = 0; run < 3; ++run) {
        CAirBrushNew airbrush;
        brushtest::Prepare(airbrush);
        airbrush.SetSize(0.1f);
        ASSERT_EQ(SetHardnessAndSpatter(airbrush, 0.3f, 1.0f), kResultOK);
        if (run == 2) {
            Painting scratch(48, 32);
            EXPECT_EQ(scratch.Stroke(airbrush, line), kResultOK);
        }
        Painting painting(48, 32);
        spattered[run] = SprayCoverage(airbrush, painting, line);
        EXPECT_GT(airbrush.DropletsLaid(), 0);
    }
    EXPECT_TRUE(spattered[0] == spattered[1]);
    EXPECT_FALSE(spattered[0] == spattered[2]);
}

TEST(AirbrushSpray, AFadeLengthStopsTheSpray)
{
    // Fade 0.01 at size 0.1: the spray ends (0.01 + 0.015) x 0.1 x 4000 = 10 pixels along the stroke.
    Painting painting(80, 24);
    CAirBrushNew airbrush;
    brushtest::Prepare(airbrush);
    airbrush.SetSize(0.1f);
    EXPECT_EQ(airbrush.SetProperty(ResourceIds::kPropFadeLength, 0.01f), kResultOK);
    const std::vector<uint16_t> coverage = SprayCoverage(airbrush, painting, SprayLine(6, 74, 12));
    int32_t lastColumn = -1;
    for (size_t i = 0; i < coverage.size(); ++i)
        if (coverage[i])
            lastColumn = std::max(lastColumn, static_cast<int32_t>(i % 80));
    EXPECT_GT(lastColumn, 6);
    // Its last step lies within 10 pixels (plus a spacing of up to 2.3) of the start, its radius below 6.
    EXPECT_LT(lastColumn, 6 + 13 + 6);
}

TEST(AirbrushSpray, FlatPenPaintsAFiniteFootprint)
{
    // Tilt 0 makes the footprint's reach r / sqrt(t) infinite without the tilt factor's floor; with it
    // the stroke paints (UBSan checks every conversion) and stays near the line.
    Painting painting(64, 64);
    CAirBrushNew airbrush;
    brushtest::Prepare(airbrush);
    airbrush.SetSize(0.05f);
    EXPECT_EQ(painting.Stroke(airbrush, SprayLine(20, 40, 32, 1.0f, 0.0f)), kResultOK);
    EXPECT_GT(brushtest::Sum(painting.Cells()).painted, 0);
}

TEST(AirbrushSpray, BandRecordsThatCannotGrowEndTheStrokeWithNothingCommitted)
{
    stroketest::ThreadSettingsScope threads;
    g_fThreading = 0;
    Painting painting(48, 32);
    StarvedAirbrush airbrush;
    brushtest::Prepare(airbrush);
    airbrush.SetSize(0.1f);
    EXPECT_EQ(painting.Stroke(airbrush, SprayLine(8, 36, 16)), kResultOutOfMemory);
    EXPECT_FALSE(painting.layer.layer.GetCellMap()->HasTransit());
    EXPECT_EQ(brushtest::Sum(painting.Cells()).painted, 0);
}

TEST(AirbrushSettings, PropertiesListAndClamp)
{
    using namespace ResourceIds;
    CAirBrushNew airbrush;
    brushtest::Prepare(airbrush);
    const std::vector<PropertyRecord> expected = { { kPropBlendMode, CToolProperty::kChoice },
        { kPropSecondSetting, CToolProperty::kValue }, { kPropTilt, CToolProperty::kValue },
        { kPropFadeLength, CToolProperty::kValue }, { kPropBlendOpacity, CToolProperty::kValue },
        { kPropBuildUp, CToolProperty::kOnOff }, { kPropSize, CToolProperty::kToolSize } };
    EXPECT_EQ(PropertyRecords(airbrush), expected);
    brushtest::ExpectPropertyAnswers<CAirBrushNew>(
        { { kPropTilt, 0.4f, 0.4f }, { kPropTilt, 3.0f, 1.0f }, { kPropTilt, kNaN, 0 }, { kPropFadeLength, -1.0f, 0 },
            { kPropFadeLength, 0.25f, 0.25f }, { kPropBlendOpacity, kNaN, 0 }, { kPropBlendOpacity, 0.5f, 0.5f },
            { kPropBuildUp, 1.0f, 1.0f }, { kPropBuildUp, 0.5f, 0 }, { kPropBuildUp, 0, 0 }, { kPropSize, 0.3f, 0.3f },
            { kPropSecondSetting, 0.7f, 0.7f },
            // The hardness and the spatter have no property: ignored, answered 0.
            { kPropHardness, 0.8f, 0 }, { kPropSpatter, 0.8f, 0 } });
    // Build-up on: resting dabs are laid.
    EXPECT_EQ(airbrush.SkipsRestingDabs(), 1);
    EXPECT_EQ(airbrush.SetProperty(kPropBuildUp, 1.0f), kResultOK);
    EXPECT_EQ(airbrush.SkipsRestingDabs(), 0);
}

TEST(AirbrushSettings, BlocksRoundTripAndOlderOrDamagedBlocksReadAsTheyShould)
{
    CAirBrushNew custom;
    brushtest::Prepare(custom);
    EXPECT_EQ(custom.SetProperty(ResourceIds::kPropTilt, 0.25f), kResultOK);
    EXPECT_EQ(custom.SetProperty(ResourceIds::kPropFadeLength, 0.5f), kResultOK);
    EXPECT_EQ(custom.SetProperty(ResourceIds::kPropBuildUp, 1.0f), kResultOK);
    EXPECT_EQ(custom.SetProperty(ResourceIds::kPropBlendOpacity, 0.75f), kResultOK);
    ASSERT_EQ(SetHardnessAndSpatter(custom, 0.6f, 0.3f), kResultOK);
    const std::vector<uint8_t> block = brushtest::ToolBlockOf(custom);
    ASSERT_EQ(block.size(), 28u);
    CAirBrushNew copy;
    ASSERT_EQ(brushtest::ReadToolBlock(copy, block), kResultOK);
    EXPECT_EQ(brushtest::ToolBlockOf(copy), block);

    struct Case {
        const char* what;
        Block block;
        int32_t result;
        float tilt, fade;
        int32_t noBuildUp, mode;
        float opacity, hardness, spatter;
    };
    const Case cases[] = {
        { "12 bytes: the first three only", Block().F(0.5f).F(0.25f).L(0), 0, 0.5f, 0.25f, 0, 3, 0.4f, 0.2f, 0.1f },
        { "20 bytes: up to the opacity", Block().F(0.5f).F(0.25f).L(0).L(7).F(0.9f), 0, 0.5f, 0.25f, 0, 7, 0.9f, 0.2f,
            0.1f },
        { "blend mode 28", Block().F(0).F(0).L(1).L(28).F(1), 0, 0, 0, 1, 0, 1, 0.2f, 0.1f },
        { "blend mode -1", Block().F(0).F(0).L(1).L(-1).F(1), 0, 0, 0, 1, 0, 1, 0.2f, 0.1f },
        { "NaN and out of range", Block().F(kNaN).F(7.0f).L(5).L(27).F(-2.0f).F(kNaN).F(2.0f), 0, 0, 1.0f, 1, 27, 0, 0,
            1.0f },
        { "8 bytes", Block().F(0.5f).F(0.5f), 16, 0, 0, 1, 3, 0.4f, 0.2f, 0.1f },
        { "ends inside the opacity", Block().F(0.5f).F(0.5f).L(0).L(5), 16, 0, 0, 1, 3, 0.4f, 0.2f, 0.1f },
        { "ends inside the spatter", Block().F(0.5f).F(0.5f).L(0).L(5).F(0.5f).F(0.5f), 16, 0, 0, 1, 3, 0.4f, 0.2f,
            0.1f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAirBrushNew airbrush;
        brushtest::Prepare(airbrush);
        ASSERT_EQ(
            brushtest::ReadToolBlock(airbrush, Block().F(0).F(0).L(1).L(3).F(0.4f).F(0.2f).F(0.1f).bytes), kResultOK);
        EXPECT_EQ(brushtest::ReadToolBlock(airbrush, c.block.bytes), c.result);
        EXPECT_EQ(airbrush.GetTiltAmount(), c.tilt);
        EXPECT_EQ(airbrush.GetFadeLength(), c.fade);
        EXPECT_EQ(airbrush.GetNoBuildUp(), c.noBuildUp);
        EXPECT_EQ(airbrush.GetBlendMode(), c.mode);
        EXPECT_EQ(airbrush.GetTransitOpacity(), c.opacity);
        EXPECT_EQ(airbrush.GetHardness(), c.hardness);
        EXPECT_EQ(airbrush.GetSpatter(), c.spatter);
    }
}
