// The default operations every tool inherits, and what the tool base does for the brushes: the value
// noise against an independent evaluation of its formulas, the pick-up of head cells that lie off the
// canvas, the generator reseeded from the stroke count, the settings notice at a stroke's end, and
// the hooks the backbone and the canvas call.

#include "OilBrushTestSupport.h"

#include <canvas/CPaintCellMap.h>
#include <tools/BrushMath.h>
#include <tools/ToolNoiseRun.h>

#include <gtest/gtest.h>

#include <cstring>
#include <foundation/ResultCode.h>
#include <limits>
#include <utility>

using namespace brushtest;

namespace {

// The noise straight from its description, in 64-bit integers: lattice column i = X >> 16, row
// j = Y >> 16 (floor), products modulo 2^32, differences shifted toward minus infinity.
int64_t FloorShift16(int64_t v)
{
    return v >= 0 ? v / 65536 : -((-v + 65535) / 65536);
}

uint32_t ReferenceNoise(uint32_t seed, int32_t x, int32_t y)
{
    const int64_t i = FloorShift16(x), j = FloorShift16(y);
    const int64_t fx = x - i * 65536, fy = y - j * 65536;
    auto column = [&](int64_t c) {
        const uint64_t ci = static_cast<uint64_t>(c) & 0xFFFFFFFFu;
        return (((ci * 214013u + seed) & 0xFFFFFFFFu) * 0xD5B132B9u + 0x41C618B1u) % 4294967296u
            * ((ci + 0x9E3779B9u) & 0xFFFFFFFFu) % 4294967296u;
    };
    auto row = [&](int64_t r) {
        const uint64_t rj = static_cast<uint64_t>(r) & 0xFFFFFFFFu;
        return ((rj * 214013u + 0x9E3779B9u) & 0xFFFFFFFFu) * ((rj + 0x9E3779B9u) & 0xFFFFFFFFu) % 4294967296u;
    };
    auto h = [&](int64_t c, int64_t r) {
        const uint64_t cc = column(c);
        const uint64_t v = ((cc * row(r)) % 4294967296u) ^ cc;
        return static_cast<int64_t>((v & 0xFFFF) ^ (v >> 16));
    };
    auto s = [](int64_t f) { return (((f * f) / 65536) * (0x30000 - 2 * f)) / 65536; };
    auto v = [&](int64_t c) { return h(c, j) + FloorShift16((h(c, j + 1) - h(c, j)) * s(fy)); };
    const int64_t result = v(i) + FloorShift16((v(i + 1) - v(i)) * s(fx));
    return static_cast<uint32_t>(result & 0xFFFF);
}

// A tool that picks up paint and logs the base's calls for each head cell.
class LoggingPickUp : public CTestTool {
public:
    int32_t PicksUpPaint() override { return 1; }
    void PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index) override
    {
        calls.push_back({ index, cell != nullptr, static_cast<int32_t>(head - m_CurHead.m_aHeadCells) });
        CToolBase::PickUpIntoHeadCell(cell, head, index);
    }
    void AbsorbCell(CHeadRecord*, const PaintCell*) override { ++absorbed; }
    struct Call {
        int32_t index;
        bool hasCell;
        int32_t record;
    };
    std::vector<Call> calls;
    int32_t absorbed { 0 };
};

// A tool whose stroke-end notice flag the test sets.
class NoticeTool : public stroketest::PaintTool {
public:
    void AskForTheNotice() { m_fPostSettingsAtEnd = 1; }
};

} // namespace

TEST(ToolDefaults, ValueNoiseFollowsItsFormula)
{
    // Lattice corners, fractions, negative coordinates and the far ends of the 32-bit range, then
    // a sweep of generator draws.
    const int32_t points[][2] = { { 0, 0 }, { 65536, 0 }, { 0, 65536 }, { 32768, 32768 }, { -1, -1 }, { -65537, 98304 },
        { 2147483647, -2147483647 - 1 }, { 40, 3000000 }, { 123456789, -987654 } };
    const uint32_t seeds[] = { 0, 1, 7, 0xFFFFFFFFu };
    for (uint32_t seed : seeds)
        for (const auto& p : points)
            ASSERT_EQ(CToolBase::ToolValueNoise(seed, p[0], p[1]), ReferenceNoise(seed, p[0], p[1]))
                << seed << " " << p[0] << "," << p[1];
    RandomState draws { 12345, 678 };
    uint32_t least = 65535, most = 0;
    for (int32_t k = 0; k < 20000; ++k) {
        const uint32_t seed = draws.Next();
        const int32_t x = static_cast<int32_t>(draws.Next());
        const int32_t y = static_cast<int32_t>(draws.Next()) >> (k % 12);
        const uint32_t value = CToolBase::ToolValueNoise(seed, x, y);
        ASSERT_EQ(value, ReferenceNoise(seed, x, y)) << seed << " " << x << "," << y;
        least = std::min(least, value);
        most = std::max(most, value);
    }
    EXPECT_LT(least, 2000u);
    EXPECT_GT(most, 63000u);
}

// A run at one x gives every value the single call gives: runs that stay in a lattice row, step to the
// next, jump back or ahead, cross zero and wrap past the 32-bit ends, over drawn seeds and columns.
TEST(ToolDefaults, AValueNoiseRunGivesTheSingleValues)
{
    struct Run {
        const char* what;
        int32_t start;
        int32_t step;
    };
    const Run runs[] = { { "within a row", 100, 7 }, { "a row a step or less", 0, 40000 },
        { "the pick-up's scales", 0, 44721 }, { "rows skipped", -3000000, 150001 }, { "descending", 900000, -30011 },
        { "across the 32-bit end", 2147483647 - 60 * 65536, 65536 }, { "huge steps", -2147483647, 35791394 } };
    RandomState draws { 4242, 77 };
    for (const Run& run : runs) {
        for (int32_t trial = 0; trial < 40; ++trial) {
            const uint32_t seed = draws.Next();
            const int32_t x = static_cast<int32_t>(draws.Next()) >> (trial % 17);
            int32_t ys[kHeadCells + 3];
            for (int32_t k = 0; k < kHeadCells; ++k)
                ys[k] = static_cast<int32_t>(
                    static_cast<uint32_t>(run.start) + static_cast<uint32_t>(k) * static_cast<uint32_t>(run.step));
            // A jump back to the run's start and to the row just before the last one.
            ys[kHeadCells] = run.start;
            ys[kHeadCells + 1] = ys[kHeadCells - 1];
            ys[kHeadCells + 2] = static_cast<int32_t>(static_cast<uint32_t>(ys[kHeadCells - 1]) - 65536u);
            uint32_t values[kHeadCells + 3];
            ToolValueNoiseRun(seed, x, ys, kHeadCells + 3, values);
            for (int32_t k = 0; k < kHeadCells + 3; ++k)
                ASSERT_EQ(values[k], CToolBase::ToolValueNoise(seed, x, ys[k])) << run.what << " " << k;
        }
    }
}

// A lattice column pair taken once gives, at any x of that lattice column, the single call's values:
// the column's first and last x, its middle and drawn ones, columns either side of zero and at the
// 32-bit ends.
TEST(ToolDefaults, AValueNoiseColumnPairServesEveryXOfItsColumn)
{
    RandomState draws { 975, 31 };
    const int32_t columns[] = { 0, -1, 1, 12345, -32768, 32767 };
    int32_t ys[kHeadCells];
    for (int32_t k = 0; k < kHeadCells; ++k)
        ys[k] = static_cast<int32_t>(static_cast<uint32_t>(k) * 44721u);
    for (const int32_t column : columns) {
        const uint32_t seed = draws.Next();
        int64_t left[kHeadCells], right[kHeadCells];
        ToolValueNoiseColumns(seed, static_cast<uint32_t>(column), ys, kHeadCells, left, right);
        const int32_t base = static_cast<int32_t>(static_cast<uint32_t>(column) << 16);
        const int32_t offsets[] = { 0, 1, 0x7FFF, 0x8000, 0xFFFF, static_cast<int32_t>(draws.Next() & 0xFFFF),
            static_cast<int32_t>(draws.Next() & 0xFFFF) };
        for (const int32_t offset : offsets) {
            const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(offset));
            uint32_t values[kHeadCells];
            ToolValueNoiseAcross(x, left, right, kHeadCells, values);
            for (int32_t k = 0; k < kHeadCells; ++k)
                ASSERT_EQ(values[k], CToolBase::ToolValueNoise(seed, x, ys[k])) << column << " " << offset << " " << k;
        }
    }
}

TEST(ToolDefaults, HeadCellsOffTheCanvasArePassedOnWithoutACell)
{
    // The edge from (-5, 30) to (7, 30): head positions i < 50 lie left of the canvas.
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(100, 60), 0);
    for (int32_t reversed : { 0, 1 }) {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        LoggingPickUp tool;
        tool.SetHeadReversed(reversed);
        tool.m_CurHead.edge[0] = -5.0f;
        tool.m_CurHead.edge[1] = 30.0f;
        tool.m_CurHead.edge[2] = 7.0f;
        tool.m_CurHead.edge[3] = 30.0f;
        CPaintCellNav nav(&map, nullptr);
        tool.UpdateHeadFromCanvas(&nav);
        ASSERT_EQ(tool.calls.size(), 120u);
        for (int32_t i = 0; i < 120; ++i) {
            const LoggingPickUp::Call& call = tool.calls[static_cast<size_t>(i)];
            const int32_t record = reversed ? 119 - i : i;
            EXPECT_EQ(call.index, record) << i; // the head cell's own index
            EXPECT_EQ(call.record, record) << i;
            EXPECT_EQ(call.hasCell, i >= 50) << i;
        }
        EXPECT_EQ(tool.absorbed, 70); // the base's rule sees only cells
    }
}

TEST(ToolDefaults, TheStrokeEndReseedsTheGeneratorAndSendsTheSettingsNoticeOnce)
{
    ManualClock clock(1000);
    ClockScope clockScope(&clock);
    StrokeCanvas canvas(64, 32);
    RecordingTarget backbone;
    TargetsScope targets(nullptr, &backbone);
    struct Case {
        int32_t counter;
        int32_t playback;
        bool notice;
    };
    const Case cases[] = { { 0, 0, false }, { 41, 0, true }, { 41, 1, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counter << " playback " << c.playback);
        StrokeLayer layer(64, 32);
        NoticeTool tool;
        EXPECT_EQ(kResultOK, tool.SetStrokeCounter(c.counter));
        tool.SetRandomState({ 999, 999 });
        tool.SetPlayback(c.playback);
        if (c.notice)
            tool.AskForTheNotice();
        CStrokePoint down = stroketest::Sample(10, 10);
        ASSERT_EQ(tool.BeginStroke(canvas.Handle(), &layer.target, &down), kResultOK);
        ASSERT_NE(layer.layer.GetCellMap()->GetTransitTile(0, 0), nullptr); // coverage waiting
        backbone.messages.clear();
        ASSERT_EQ(tool.FinishStroke(canvas.Handle(), &layer.target), kResultOK);
        EXPECT_EQ(tool.GetRandomState().z, static_cast<uint32_t>(c.counter + 1));
        EXPECT_EQ(tool.GetRandomState().w, 0u);
        // Script playback commits the coverage itself; otherwise the stroke end does.
        EXPECT_EQ(layer.layer.GetCellMap()->HasTransit(), c.playback != 0);
        int32_t notices = 0;
        for (uint32_t id : backbone.Ids())
            notices += id == ResourceIds::kMsgStrokeSettingsAtEnd ? 1 : 0;
        EXPECT_EQ(notices, c.notice ? 1 : 0);
        backbone.messages.clear();
        ASSERT_EQ(tool.FinishStroke(canvas.Handle(), &layer.target), kResultOK);
        for (uint32_t id : backbone.Ids())
            EXPECT_NE(id, ResourceIds::kMsgStrokeSettingsAtEnd); // cleared after it went
        layer.layer.GetCellMap()->FreeTransitTiles();
    }
}

TEST(ToolDefaults, TheInheritedOperationsAndHooks)
{
    CTestTool tool;
    tool.SetSize(0.5f);
    const CStrokePoint samples[]
        = { stroketest::Sample(0, 0, 0.0f), stroketest::Sample(5, 5, 1.0f), stroketest::Sample(1, 2, -1000.0f) };
    for (const CStrokePoint& s : samples) {
        EXPECT_EQ(tool.GetDisplaySize(s), tool.GetEffectiveSize(s));
        EXPECT_EQ(tool.GetTapSize(s), tool.GetEffectiveSize(s));
    }
    EXPECT_EQ(tool.GetEffectiveSize(samples[0]), 2.0f + 48.0f * 0.5f);
    tool.SetSecondSetting(1.7f);
    EXPECT_EQ(tool.GetSecondSetting(), 1.7f);
    EXPECT_EQ(tool.MapSizeOut(3.25f), 3.25f);
    EXPECT_EQ(tool.MapSizeIn(3.25f), 3.25f);
    EXPECT_EQ(tool.GetDirectionInertia(), 3.0f);
    EXPECT_EQ(tool.GetMediumFlag(), 0);
    tool.SetUsageAmount(77);
    EXPECT_EQ(tool.GetUsageAmount(), 77);

    // Hooks of the backbone and the canvas: 0 in the base, auto-clean offered by the two brushes.
    COilPaintNew oil;
    CPaintRoller roller;
    struct Case {
        CToolBase* tool;
        int32_t autoClean;
    };
    for (const Case& c : { Case { &tool, 0 }, Case { &oil, 1 }, Case { &roller, 1 } }) {
        EXPECT_EQ(c.tool->IdleTick(), kResultOK);
        EXPECT_EQ(c.tool->OnDeselect(), kResultOK);
        EXPECT_EQ(c.tool->WantsRepeatWhileHeld(), 0);
        EXPECT_EQ(c.tool->IsRepeatSuspended(), 0);
        EXPECT_EQ(c.tool->SupportsAutoClean(), c.autoClean);
    }
    CStrokePoint pen = stroketest::Sample(12, 34, 0.5f);
    pen.cornerFlag = 1;
    roller.SetLatestSample(pen);
    EXPECT_EQ(roller.GetLatestSample(), pen);
}

TEST(ToolDefaults, TheBrushesRoundingIsRoundHalfAway)
{
    // The brushes' own rounding against the library's, at halves, next to them, at the ends of the
    // int32 range and for NaN and infinities.
    const float inf = std::numeric_limits<float>::infinity();
    const float values[]
        = { 0.0f, -0.0f, 0.5f, -0.5f, 0.49999997f, -0.49999997f, 1.5f, 2.5f, -2.5f, 8388607.5f, 8388608.5f, 16777215.0f,
              3e9f, -3e9f, 2147483520.0f, -2147483648.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN() };
    for (float v : values)
        EXPECT_EQ(brushmath::Nearest(v), RoundHalfAway(v)) << v;
    RandomState draws { 4, 2 };
    for (int32_t k = 0; k < 100000; ++k) {
        const float v = (draws.NextUnitFloat() - 0.5f) * static_cast<float>(1 << (k % 31));
        ASSERT_EQ(brushmath::Nearest(v), RoundHalfAway(v)) << v;
    }
    // A sweep over the bit patterns of every sign, exponent and spread of fractions.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 997) {
        float v = 0;
        const uint32_t word = static_cast<uint32_t>(bits);
        std::memcpy(&v, &word, sizeof v);
        ASSERT_EQ(brushmath::Nearest(v), RoundHalfAway(v)) << v;
    }
}

TEST(ToolDefaults, DegenerateStrokesOfTheBrushesPaintDefinedCells)
{
    // Every division of the brushes' formulas is bounded away from 0, every float reaches an integer
    // through the saturating rounding and the pattern offset wraps, so strokes that stand still, carry
    // no paint, or bring no pressure (-1000), a NaN or an infinite pressure paint defined cells: the
    // same cells every time (the sanitizers see the arithmetic on the way).
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PaintCell wet { 0xFF2040E0u, 300, static_cast<uint8_t>(100 | PaintCell::kFlagBit), 9 };
    auto paint = [&](bool roller, float loading, const std::vector<TimedSample>& samples) {
        Painting painting(64, 32);
        g_fThreading = 0;
        CPaintCellNav nav(painting.layer.layer.GetCellMap(), nullptr);
        for (int32_t y = 8; y < 24; ++y)
            for (int32_t x = 24; x < 40; ++x)
                nav.WriteCellAt(x, y, &wet);
        COilPaintNew oil;
        CPaintRoller sleeve;
        CToolBase& tool = roller ? static_cast<CToolBase&>(sleeve) : static_cast<CToolBase&>(oil);
        Prepare(tool);
        tool.SetSize(0.1f);
        EXPECT_EQ(kResultOK, tool.SetProperty(ResourceIds::kPropPigmentLoad, loading));
        EXPECT_EQ(painting.Stroke(tool, samples), 0);
        return painting.Cells();
    };
    auto line = [](float pressure) { return Line(8, 56, 16, pressure); };
    std::vector<TimedSample> still;
    for (int32_t i = 0; i < 8; ++i)
        still.push_back({ stroketest::Sample(30, 16, 0.7f), 20 });
    for (bool roller : { false, true }) {
        SCOPED_TRACE(roller ? "roller" : "oil brush");
        EXPECT_TRUE(paint(roller, 0.5f, still) == paint(roller, 0.5f, still));
        EXPECT_TRUE(paint(roller, 0.0f, line(0.6f)) == paint(roller, 0.0f, line(0.6f)));
        for (float pressure : { -1000.0f, nan, inf })
            EXPECT_TRUE(paint(roller, 0.5f, line(pressure)) == paint(roller, 0.5f, line(pressure))) << pressure;
    }
}
