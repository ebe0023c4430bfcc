// The tool base object: defaults, the size clamp, the falloff table, the message handler, the
// current colour, dab and sample angles and the dirty-rectangle bookkeeping.

#include "ToolTestSupport.h"

#include <canvas/CCanvas.h>

#include <foundation/MathConstants.h>
#include <gtest/gtest.h>

#include <cmath>
#include <foundation/ResultCode.h>
#include <limits>

namespace {

// A canvas of a given size with its dirty spans and a view rotation the test sets.
class FakeCanvas : public CCanvas {
public:
    // The two setup calls use EXPECT and not ASSERT because a fatal assertion returns from its
    // function with a value, which a constructor cannot do. A failed setup is therefore reported,
    // but construction carries on. The span pointers are read last, once the canvas has its size.
    FakeCanvas(int32_t width, int32_t height)
    {
        EXPECT_EQ(kResultOK, Init());
        EXPECT_EQ(kResultOK, SetCanvasSize(width, height));
        rowMin = GetRowSpanStarts();
        rowMax = GetRowSpanEnds();
    }
    CCanvas* Handle() { return this; }

    // A reference to the canvas's own field and not a copy, so a test that assigns to it turns the
    // canvas itself.
    float& rotation { m_fRotation };
    // Borrowed from the canvas and indexed by row. Both ends are inclusive columns, so a fully
    // dirty row of a 1000 wide canvas holds 0 and 999.
    int32_t* rowMin { nullptr };
    int32_t* rowMax { nullptr };
};

} // namespace

TEST(ToolBase, FreshToolHasTheDefaults)
{
    CTestTool tool;
    EXPECT_EQ(tool.GetSize(), 0.2f);
    EXPECT_EQ(tool.GetSecondSetting(), 0.5f);
    EXPECT_EQ(tool.GetAutoClean(), 1);
    EXPECT_EQ(tool.GetStrokeCounter(), 0);
    EXPECT_EQ(tool.IsPaintingTool(), 1);
    EXPECT_EQ(tool.GetHeadReversed(), 0);
    EXPECT_EQ(tool.GetUsageAmount(), 0);
    EXPECT_EQ(tool.IsStrokeActive(), 0);
    EXPECT_EQ(tool.GetTransitOpacity(), 1.0f);
    EXPECT_EQ(tool.GetTransitBlendMode(), 0);
    EXPECT_EQ(tool.m_PrevHead.grainMin, -1);
    EXPECT_EQ(tool.m_PrevHead.grainMax, -1);
    EXPECT_EQ(tool.m_CurHead.sample, (CStrokePoint { 0, 0, 1, 1, 0, 0, 0, 1, 0 }));
    EXPECT_EQ(tool.GetDirectionInertia(), 3.0f);
    EXPECT_EQ(tool.GetRotationOffset(), 0.0f);
    EXPECT_EQ(tool.GetMediumFlag(), 0);
    for (int32_t input = 0; input < CToolBase::kInputCount; ++input)
        EXPECT_EQ(tool.GetInputEffectSet(input).GetCount(), 0);
    // The size in canvas pixels: min + (max - min) x size, for any point.
    EXPECT_FLOAT_EQ(tool.GetEffectiveSize(CStrokePoint {}), 2.0f + 48.0f * 0.2f);
    // The sample differs from the default one in its first three fields, yet the size must be
    // exactly equal: it depends on the tool's size setting alone, 2 + 48 x 0.2 = 11.6 here.
    EXPECT_EQ(tool.GetDisplaySize(CStrokePoint { 5, 5, 0.1f }), tool.GetEffectiveSize(CStrokePoint {}));
    EXPECT_EQ(tool.GetTapSize(CStrokePoint {}), tool.GetEffectiveSize(CStrokePoint {}));
}

TEST(ToolBase, SetSizeClampsAndMarksTheSettingsChanged)
{
    struct Case {
        float value;
        float stored;
    };
    // The range is 0.01 to 10, both ends included. NaN must land on the lower bound; since it
    // compares false with everything, a clamp written as plain "below minimum" and "above maximum"
    // checks would let it through.
    const Case cases[] = { { 0, 0.01f }, { 0.001f, 0.01f }, { 50, 10.0f }, { 25, 10.0f }, { 0.7f, 0.7f }, { -3, 0.01f },
        { std::numeric_limits<float>::quiet_NaN(), 0.01f }, { std::numeric_limits<float>::infinity(), 10.0f } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new tool for each value keeps the counter below at exactly one recompute per SetSize
        // call, also when the value was clamped.
        CTestTool tool;
        tool.SetSize(c.value);
        EXPECT_EQ(tool.GetSize(), c.stored);
        EXPECT_EQ(tool.m_fReloadHead, 1);
        EXPECT_EQ(tool.recomputeCount, 1);
    }
    // Unclamped, as the canvas limits it where it installs it.
    CTestTool tool;
    tool.SetSecondSetting(1.7f);
    EXPECT_EQ(tool.GetSecondSetting(), 1.7f);
}

TEST(ToolBase, ResetAndReinitialise)
{
    // The counters run on through the whole test, so each expected value includes the calls before
    // it. Resetting registers and recomputes once but leaves the reload flag at 0, while
    // reinitialising does the same work and also raises the flag.
    CTestTool tool;
    tool.SetSecondSetting(0.9f);
    tool.m_rBlendOpacity = 0.3f;
    tool.ResetToDefaults();
    EXPECT_EQ(tool.GetSecondSetting(), 0.5f);
    EXPECT_EQ(tool.GetTransitOpacity(), 1.0f);
    EXPECT_EQ(tool.registerCount, 1);
    EXPECT_EQ(tool.recomputeCount, 1);
    EXPECT_EQ(tool.m_fReloadHead, 0);
    tool.ReinitialiseProperties();
    EXPECT_EQ(tool.registerCount, 2);
    EXPECT_EQ(tool.m_fReloadHead, 1);
    EXPECT_EQ(tool.recomputeCount, 2);
    EXPECT_EQ(kResultOK, tool.SetStrokeCounter(9));
    tool.ResetStrokeCounter();
    EXPECT_EQ(tool.GetStrokeCounter(), 0);
    // The dab counter says whether a step of the stroke has been rendered.
    tool.m_nStepCount = 1;
    EXPECT_NE(tool.IsStrokeActive(), 0);
}

TEST(ToolBase, FalloffTableMatchesItsFormula)
{
    const float* table = CToolBase::GetBrushFalloffTable();
    EXPECT_EQ(table[0], 1.0f);
    EXPECT_NEAR(table[9999], 0.0, 0.0001);
    EXPECT_EQ(table, CToolBase::GetBrushFalloffTable()) << "one table for the process";
    // Starts above the largest entry, 1, so that the first comparison of the falling order passes.
    double previous = 2;
    for (int32_t i = 0; i < CToolBase::kFalloffEntries; ++i) {
        // The index grows with the square of the distance: entry 100 is at d = 0.35 and entry
        // 2500, 25 times further along, at only 5 times that distance, 1.75.
        const double d = std::sqrt(static_cast<double>(i)) * 0.035;
        // The subtracted constant is the Gaussian at entry 9999 (d about 3.49983), which brings
        // the table down to 0 there instead of ending in a step. Dividing by one minus that
        // constant restores entry 0 to 1.
        const double ideal = (std::exp(-0.5 * d * d) - 0.0021888309) / 0.9978112;
        ASSERT_NEAR(table[i], ideal, 2e-7) << i;
        ASSERT_LE(table[i], previous) << i;
        previous = table[i];
    }
    // A few golden entries.
    EXPECT_NEAR(table[100], 0.940458, 1e-5); // d = 0.35
    EXPECT_NEAR(table[2500], 0.214546, 1e-5); // d = 1.75
}

TEST(ToolBase, MessagesForSizeAndSettings)
{
    // For the size message the last argument selects the direction: 1 stores the value behind the
    // data pointer, 0 writes the current one into it. The 77 is the answer of the test tool's own
    // handler, which shows that the base passed the message on.
    CTestTool tool;
    float value = 0;
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgToolMinSize, 0, reinterpret_cast<PXMsgWord>(&value), 0, 0), 77);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgToolMaxSize, 0, reinterpret_cast<PXMsgWord>(&value), 0, 0), 77);
    EXPECT_EQ(value, 50.0f);
    value = 20.0f;
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgToolSize, 0, reinterpret_cast<PXMsgWord>(&value), 0, 1), 77);
    EXPECT_EQ(tool.GetSize(), 10.0f);
    // Cleared first, so that the 10 read back can only have been written by the handler. It is the
    // clamped form of the 20 sent before.
    value = 0;
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgToolSize, 0, reinterpret_cast<PXMsgWord>(&value), 0, 0), 77);
    EXPECT_EQ(value, 10.0f);
    // Messages without a data block do nothing but go on to the tool.
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgToolSize, 0, 0, 0, 1), 77);
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgToolMinSize, 0, 0, 0, 0), 77);

    for (uint32_t id : { ResourceIds::kMsgColourToTool, ResourceIds::kMsgForegroundChanged }) {
        CTestTool fresh;
        EXPECT_EQ(fresh.OnMessage(id, 0, 0, 0, 1), 77);
        EXPECT_EQ(fresh.m_fReloadHead, 1);
        EXPECT_EQ(fresh.handledIds, std::vector<uint32_t> { id });
    }
    // Every message goes on to the tool's own handler, whose result is the answer.
    EXPECT_EQ(tool.OnMessage(0xFF00ABCDu, 0, 0, 0, 1), 77);
    EXPECT_EQ(tool.handledIds.back(), 0xFF00ABCDu);
}

TEST(ToolBase, CurrentColourAndMetallicComeFromTheBackbone)
{
    struct Case {
        float r, g, b, a;
        uint32_t packed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Packed as alpha, red, green, blue from the high byte down, each channel limited to 0..1 and
    // rounded to the nearest of 255 steps. So 0.5 gives 127.5 and then 0x80, 0.998 gives 254.49
    // and then 0xFE, and NaN becomes 0.
    const Case cases[] = {
        { 1.0f, 0.5f, 0.0f, 1.0f, 0xFFFF8000u },
        { 0.2f, 0.4f, 0.6f, 0.5f, 0x80336699u },
        { 1.5f, -0.5f, nan, 2.0f, 0xFFFF0000u }, // the backbone stores colours without limits
        { 0.001f, 0.998f, 0.5f, 0.0f, 0x0000FE80u },
    };
    RecordingTarget backbone;
    Case current = cases[0];
    float metallic = 0.625f;
    // The lambda captures by reference, so assigning to current changes the next reply without
    // installing a new handler.
    backbone.onMessage = [&](uint32_t id, PXMsgWord data, int32_t set) {
        if (id == ResourceIds::kMsgForegroundColour && !set) {
            float* out = reinterpret_cast<float*>(data);
            // Alpha is the seventh float, not the fourth. The three values between have their own
            // numbers, so taking alpha from the wrong place would give a wrong packed colour.
            const float colour[7] = { current.r, current.g, current.b, 0.1f, 0.2f, 0.3f, current.a };
            std::copy(colour, colour + 7, out);
        }
        if (id == ResourceIds::kMsgMetallicValue && !set)
            *reinterpret_cast<float*>(data) = metallic;
    };
    // Declared after the backbone and before the tool, so it is destroyed after the tool but while
    // the backbone still exists.
    TargetsScope targets(nullptr, &backbone);
    CTestTool tool;
    for (const Case& c : cases) {
        current = c;
        EXPECT_EQ(tool.GetCurrentColour(), c.packed) << std::hex << c.packed;
    }
    EXPECT_EQ(tool.GetColourParameter(), 0.625f);

    // Loading the head: every record of the current head gets the colour and thickness 5.
    current = cases[1];
    tool.UpdateHeadColour();
    for (const CHeadRecord& record : tool.m_CurHead.m_aHeadCells)
        ASSERT_EQ(record, (CHeadRecord { 0x80336699u, 5, 0, 0 }));
    // Only the current head is filled; the previous one must keep its default records.
    for (const CHeadRecord& record : tool.m_PrevHead.m_aHeadCells)
        ASSERT_EQ(record, CHeadRecord {});
}

TEST(ToolBase, WithoutABackboneTheColourIsEmpty)
{
    CTestTool tool;
    EXPECT_EQ(tool.GetCurrentColour(), 0u);
    EXPECT_EQ(tool.GetColourParameter(), 0.0f);
}

TEST(ToolBase, DabAndSampleAngles)
{
    struct Case {
        float nx, ny, rotation;
        double expected;
    };
    // a = atan2(-nx, ny) / 2 pi + 0.75 (less 1 above 1); angle = (1.5 - a - rotation) x 2 pi mod 2 pi.
    const Case cases[] = {
        { 0, 1, 0, 0.75 * 2 * kPi }, // a = 0.75
        { -1, 0, 0, 0.5 * 2 * kPi }, // a = 1.0
        { 1, 0, 0, 0.0 }, // a = 0.5: 1.0 turn wraps to 0
        { 0, -1, 0, 0.25 * 2 * kPi }, // a = 1.25 - 1
        { 0, 1, 0.25, 0.5 * 2 * kPi }, { 0, 1, 0.9f, 0.85 * 2 * kPi }, // negative before the wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << ", " << c.ny << " rotation " << c.rotation);
        FakeCanvas canvas(10, 10);
        canvas.rotation = c.rotation;
        CTestTool tool;
        tool.SetCanvas(canvas.Handle());
        tool.m_CurHead.normal[0] = c.nx;
        tool.m_CurHead.normal[1] = c.ny;
        const float angle = tool.GetDabAngle();
        EXPECT_NEAR(angle, c.expected, 1e-5);
        // Checked apart from the tolerance above: a result a hair below zero would pass as near 0
        // but lies outside the range from 0 up to, not including, a full turn.
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, static_cast<float>(2 * kPi));
    }

    // Tilt above 0.95 follows the stroke direction, at 0.95 the pen's rotation.
    CTestTool tool;
    tool.m_CurHead.direction[0] = 0;
    tool.m_CurHead.direction[1] = 1; // atan2 = pi/2: 0.25 turns
    CStrokePoint sample;
    sample.rotation = 0.3f;
    sample.tilt = 0.96f;
    // For this direction 0.5 turns are subtracted, a quarter more than atan2 gives. Unlike the dab
    // angle, the result is not wrapped: one whole turn stays 2 pi, and the pen rotation case below
    // gives 1.2 turns.
    EXPECT_NEAR(tool.GetSampleAngle(sample), (1.5 - 0.5) * 2 * kPi, 1e-5);
    sample.tilt = 0.95f;
    EXPECT_NEAR(tool.GetSampleAngle(sample), (1.5 - 0.3) * 2 * kPi, 1e-5);
    EXPECT_EQ(tool.GetSampleTilt(sample), 0.95f);
}

TEST(ToolBase, DirtyRectanglesAreClampedToTheCanvas)
{
    FakeCanvas canvas(1000, 800);
    CTestTool tool;
    tool.AddDirtyRect(1, 1, 2, 2); // no canvas yet: nothing happens
    // A last row of -1 means that nothing is dirty.
    EXPECT_EQ(canvas.GetDirtyLastRow(), -1);
    tool.SetCanvas(canvas.Handle());
    tool.AddDirtyRect(-10, -10, 5000, 5000);
    for (int32_t y = 0; y < 800; ++y) {
        ASSERT_EQ(canvas.rowMin[static_cast<size_t>(y)], 0) << y;
        ASSERT_EQ(canvas.rowMax[static_cast<size_t>(y)], 999) << y;
    }
    EXPECT_EQ(canvas.GetDirtyFirstColumn(), 0);
    EXPECT_EQ(canvas.GetDirtyLastColumn(), 999);
    EXPECT_EQ(canvas.GetDirtyFirstRow(), 0);
    EXPECT_EQ(canvas.GetDirtyLastRow(), 799);

    // A rectangle only widens spans.
    FakeCanvas small(20, 10);
    tool.SetCanvas(small.Handle());
    tool.AddDirtyRect(5, 2, 8, 3);
    // Overlaps the first rectangle in row 3 only, where the span becomes min(5, 7) to max(8, 12),
    // so 5 to 12. Row 2 keeps 5 to 8, and row 4 starts at 7.
    tool.AddDirtyRect(7, 3, 12, 4);
    EXPECT_EQ(small.rowMin[2], 5);
    EXPECT_EQ(small.rowMax[2], 8);
    EXPECT_EQ(small.rowMin[3], 5);
    EXPECT_EQ(small.rowMax[3], 12);
    EXPECT_EQ(small.rowMin[4], 7);
    // An untouched row starts at the largest integer, so taking the minimum with the first
    // rectangle's left edge yields that edge.
    EXPECT_EQ(small.rowMin[5], INT32_MAX);
    // The overall bounds enclose both rectangles, rows 2 to 4 and columns 5 to 12, although no
    // single rectangle covers that area.
    EXPECT_EQ(small.GetDirtyFirstRow(), 2);
    EXPECT_EQ(small.GetDirtyLastRow(), 4);
    EXPECT_EQ(small.GetDirtyFirstColumn(), 5);
    EXPECT_EQ(small.GetDirtyLastColumn(), 12);
}
