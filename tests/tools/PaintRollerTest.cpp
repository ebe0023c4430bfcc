// The paint roller: defaults, property list, clamps and the shared size scale; its settings block;
// the sleeve profile and loading against their formulas; and what a painter sees on the cells: no new
// thickness at full pressure, a dry sleeve that lifts wet paint, a sleeve that turns opaque.

#include "OilBrushTestSupport.h"

#include <tests/support/FileInMemory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <foundation/ResultCode.h>
#include <limits>

using namespace brushtest;

namespace {

class RollerProbe : public CPaintRoller {
public:
    RollerProbe() { Prepare(*this); }
    using CPaintRoller::m_CurHead;
    using CPaintRoller::m_PrevHead;
    using CPaintRoller::m_rStepSize;
    using CPaintRoller::UpdateHeadColour;
    const CProfilePair* Profile() const { return m_aHeadProfile; }
    RandomState& Random() { return m_Random; }
};

} // namespace

TEST(PaintRoller, DefaultsPropertyListAndTheSharedSizeScale)
{
    RollerProbe roller;
    EXPECT_EQ(roller.GetToolID(), 4915);
    EXPECT_EQ(roller.GetLoading(), 0.5f);
    EXPECT_EQ(roller.GetThinning(), 0.5f);
    EXPECT_EQ(roller.GetSecondSetting(), 0.25f);
    EXPECT_EQ(roller.GetAutoClean(), 1);
    EXPECT_EQ(roller.SupportsAutoClean(), 1);
    EXPECT_EQ(roller.GetTapLengthFactor(), 0.2f);
    EXPECT_EQ(roller.GetReversalFactor(), 0.4f);
    EXPECT_EQ(roller.GetStartOffsetFactor(), 0.4f);
    EXPECT_EQ(roller.GetDabSpacing(16.0f), 3.0f);
    EXPECT_EQ(roller.GetInputEffect(CToolBase::kInputPressure, 3000000100u), 0.0f);
    EXPECT_EQ(roller.GetInputEffect(CToolBase::kInputFingerWheel, 3000000053u), 1.0f);

    const std::vector<PropertyRecord> expected
        = { { 3000000052u, 5 }, { 3000000053u, 5 }, { 3000000054u, 5 }, { 3000000063u, 2 }, { 3000000100u, 6 } };
    EXPECT_EQ(PropertyRecords(roller), expected);

    // The reset puts the pressure curve back to the roller's 0.25, after the base's 0.5.
    roller.SetSecondSetting(0.9f);
    EXPECT_EQ(kResultOK, roller.SetProperty(kLoading, 0.1f));
    roller.ResetToDefaults();
    EXPECT_EQ(roller.GetSecondSetting(), 0.25f);
    EXPECT_EQ(roller.GetLoading(), 0.5f);

    // Sizes 3..160 on the shared scale whose top is 400.
    EXPECT_FLOAT_EQ(roller.MapSizeOut(397.0f), 157.0f);
    EXPECT_FLOAT_EQ(roller.MapSizeIn(157.0f), 397.0f);
    EXPECT_FLOAT_EQ(roller.MapSizeIn(roller.MapSizeOut(120.0f)), 120.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    ExpectPropertyAnswers<RollerProbe>({ { kThinning, 0.3f, 0.3f }, { kThinning, 4.0f, 1.0f }, { kLoading, nan, 0.0f },
        { ResourceIds::kPropAutoClean, 0.5f, 1.0f }, { ResourceIds::kPropSize, 0.001f, 0.01f },
        { ResourceIds::kPropNoTaper, 1.0f, 0.0f } });
}

TEST(PaintRoller, SettingsBlockHoldsThinningAndLoading)
{
    RollerProbe written;
    EXPECT_EQ(kResultOK, written.SetProperty(kThinning, 0.125f));
    EXPECT_EQ(kResultOK, written.SetProperty(kLoading, 0.875f));
    const std::vector<uint8_t> record = RecordOf(written);
    RollerProbe read;
    FileInMemory memory(record);
    ASSERT_EQ(read.ReadSettings(memory.Stream()), kResultOK);
    EXPECT_EQ(RecordOf(read), record);
    EXPECT_EQ(read.GetLoading(), 0.875f);

    struct Case {
        const char* name;
        Block bytes;
        int32_t result;
        float thinning, loading;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "clamped", Block().F(1.5f).F(-3.0f), 0, 1.0f, 0.0f },
        { "NaN as 0", Block().F(nan).F(0.25f), 0, 0.0f, 0.25f },
        // One float only: damage; the roller keeps both settings.
        { "one float", Block().F(0.75f), 16, 0.5f, 0.5f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RollerProbe roller;
        FileInMemory block(c.bytes.bytes);
        EXPECT_EQ(roller.ReadToolSettings(block.Stream(), static_cast<int32_t>(c.bytes.bytes.size())), c.result);
        EXPECT_EQ(roller.GetThinning(), c.thinning);
        EXPECT_EQ(roller.GetLoading(), c.loading);
    }
}

TEST(PaintRoller, SleeveProfileAndLoadingFollowTheirFormulas)
{
    RollerProbe roller;
    double maxError = 0;
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const double v = i < 5 ? i / 5.0 : (i > 115 ? (119 - i) / 5.0 : 1.0);
        const double x = 0.97 * v;
        const double coverage = 0.96 * x / (1.0 - 0.979592 * (1.0 - x));
        const double outflow = 1.0 - 0.94 * x / (1.0 - 0.989899 * (1.0 - x));
        maxError = std::max({ maxError, std::fabs(static_cast<double>(roller.Profile()[i].a) - coverage),
            std::fabs(static_cast<double>(roller.Profile()[i].b) - outflow) });
    }
    EXPECT_LT(maxError, 2e-6);
    EXPECT_FLOAT_EQ(roller.GetPickupScale(), 710.0f * 0.2f + 2840.0f);

    // Loading: the colour at (51 (C >> 8)) >> 24 alpha over the sleeve; each deposit a draw 0..3 of the
    // generator, the load nearest(L^2 (9550 - 6685 min(1, step size))).
    ColourBackbone backbone(0xFF806040u);
    TargetsScope targets(nullptr, &backbone);
    RollerProbe a, b;
    for (RollerProbe* r : { &a, &b }) {
        r->Random() = { 11, 0 };
        r->m_rStepSize = 0.4f;
        r->UpdateHeadColour();
    }
    RandomState expect { 11, 0 };
    const uint32_t load = static_cast<uint32_t>(std::lround(0.25 * (9550.0 - 6685.0 * 0.4)));
    std::vector<uint32_t> deposits;
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const CHeadRecord& h = a.m_CurHead.m_aHeadCells[i];
        EXPECT_EQ(h.thickness & 0xFFFF, expect.Next() & 3u) << i;
        EXPECT_EQ(h.thickness >> 16, load) << i;
        EXPECT_EQ(h.sheen, 250u);
        EXPECT_EQ(h.colour, 0x32806040u); // (51 x 0xFF8060) >> 24 = 50 over an empty sleeve
        deposits.push_back(h.thickness & 0xFFFF);
    }
    EXPECT_NE(*std::min_element(deposits.begin(), deposits.end()),
        *std::max_element(deposits.begin(), deposits.end())); // a grain, not one value
    for (int32_t i = 0; i < kHeadCells; ++i)
        EXPECT_EQ(a.m_CurHead.m_aHeadCells[i], b.m_CurHead.m_aHeadCells[i]); // same state, same sleeve
}

TEST(PaintRoller, FullPressureLaysColourButNoThickness)
{
    struct Case {
        float pressure;
        bool thickens;
    };
    for (const Case& c : { Case { 1.0f, false }, Case { 0.3f, true } }) {
        Painting painting(160, 40);
        g_fThreading = 0;
        RollerProbe roller;
        roller.SetSize(0.1f);
        ASSERT_EQ(painting.Stroke(roller, Line(10, 150, 20, c.pressure)), 0);
        const Totals t = Sum(painting.Cells());
        EXPECT_GT(t.alpha, 10000) << c.pressure;
        EXPECT_EQ(t.thickness > 0, c.thickens) << c.pressure;
    }
}

TEST(PaintRoller, ADrySleeveLiftsWetPaintAndCarriesIt)
{
    // A wet red patch 200 thick; the roller at loading 0 rolls through it to the right.
    const PaintCell wetRed { 0xFFE02010u, 200, static_cast<uint8_t>(100 | PaintCell::kFlagBit), 0 };
    Painting painting(200, 40, 0xFF2040E0u);
    g_fThreading = 0;
    FillCells(painting.layer, 40, 5, 80, 35, wetRed);
    RollerProbe roller;
    roller.SetSize(0.1f);
    EXPECT_EQ(kResultOK, roller.SetProperty(kLoading, 0));
    ASSERT_EQ(painting.Stroke(roller, Line(20, 180, 20, 0.5f)), 0);
    // Under the sleeve the patch lost paint to the squeeze; the sleeve carries red beyond the patch.
    EXPECT_LT(painting.At(60, 20).thickness, wetRed.thickness);
    const PaintCell beyond = painting.At(100, 20);
    EXPECT_GT(beyond.Alpha(), 0u);
    EXPECT_GT(CPixel::R(beyond.colour), CPixel::B(beyond.colour));
    // Every sleeve cell that gave paint off at the last dab is opaque.
    int32_t giving = 0;
    for (const CHeadRecord& h : roller.m_CurHead.m_aHeadCells) {
        if ((h.thickness & 0xFFFF) >= 1) {
            ++giving;
            EXPECT_EQ(CPixel::A(h.colour), 255u);
        }
    }
    EXPECT_GT(giving, 60);
}
