// The oil brush and the roller paint a swept strip's cells a stretch at a time, the short rows of a band
// packed into one stretch: the same cells as painting each row's stretches on their own and as painting
// the cells one by one through RenderDab, over strokes that reach every branch of their paint (the thinned
// tint, a dry and a fully loaded head, the grain's two signs, a flipped head, the streaks of a stroke's
// first, turning and last dabs, a tap's jittered and streaked dab, a transparency-locked layer,
// translucent paint over paint, rows that cross a tile's edge and rows long enough for the wide form's
// groups of eight).

#include "OilBrushTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brushtest;

namespace {

// The tool painting every cell through RenderDab, as tools without stretches do.
template<typename Tool> class CellByCell : public Tool {
public:
    bool PaintsDabStretches() const override { return false; }
};

// The tool painting each row's stretches on their own, no rows packed together.
template<typename Tool> class RowByRow : public Tool {
public:
    bool PaintsPackedStretches() const override { return false; }
};

struct StretchCase {
    const char* name;
    float size;
    float thinning;
    float loading;
    int32_t grainStrength;
    bool flipped;
    bool locked;
};

// A wavy stroke with a changing pressure from (x0, y) to (x1, y), a sample every step pixels.
std::vector<TimedSample> Wave(float x0, float x1, float y, float amplitude, float step)
{
    std::vector<TimedSample> samples;
    int32_t i = 0;
    for (float x = x0; x <= x1; x += step, ++i) {
        const float pressure = 0.55f + 0.45f * std::sin(0.3f * static_cast<float>(i));
        samples.push_back({ stroketest::Sample(x, y + amplitude * std::sin(0.05f * x), pressure), 20 });
    }
    return samples;
}

// A wave, a translucent steep stroke across it and a tap, painted by the tool with the case's
// settings on a 300 x 90 layer (three tiles across) over a striped grain. The cells, row by row.
std::vector<PaintCell> PaintCase(CToolBase& tool, const StretchCase& c)
{
    constexpr int32_t kWidth = 300, kHeight = 90;
    ManualClock clock(1000);
    ClockScope clockScope(&clock);
    StrokeCanvas canvas(kWidth, kHeight);
    StrokeLayer layer(kWidth, kHeight, 0, c.grainStrength);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            layer.grain->PixelRow(y)[x] = static_cast<uint8_t>(40 * x + 17 * y);
    layer.target.grainStep = 27000;
    ColourBackbone backbone(0xFFD02818u, 0.25f);
    TargetsScope targets(nullptr, &backbone);
    Prepare(tool);
    tool.SetSize(c.size);
    EXPECT_EQ(kResultOK, tool.SetProperty(kThinning, c.thinning));
    // The wave is laid by a loaded head; the case's loading drags the later strokes through it.
    EXPECT_EQ(kResultOK, tool.SetProperty(kLoading, 0.7f));
    tool.SetHeadReversed(c.flipped ? 1 : 0);
    EXPECT_EQ(0, DriveStroke(tool, canvas, &layer.target, clock, Wave(10, 290, 40, 12, 3)));
    EXPECT_EQ(kResultOK, tool.SetProperty(kLoading, c.loading));
    layer.layer.SetLocked(c.locked ? 1 : 0);
    backbone.colour = 0x901830C0u;
    EXPECT_EQ(
        kResultOK, tool.OnMessage(ResourceIds::kMsgColourToTool, 0, static_cast<PXMsgWord>(backbone.colour), 0, 1));
    std::vector<TimedSample> steep;
    for (float y = 5; y <= 85; y += 2.5f)
        steep.push_back({ stroketest::Sample(100 + 0.6f * y, y, 0.7f), 20 });
    EXPECT_EQ(0, DriveStroke(tool, canvas, &layer.target, clock, steep));
    EXPECT_EQ(0, DriveStroke(tool, canvas, &layer.target, clock, { { stroketest::Sample(250, 70, 0.9f), 20 } }));
    return layer.Cells();
}

const StretchCase kStretchCases[] = {
    { "plain", 0.1f, 0.25f, 0.5f, 200, false, false },
    { "thinned tint", 0.12f, 0.9f, 0.5f, 200, false, false },
    { "dry head", 0.1f, 0.4f, 0.0f, -150, true, false },
    { "full load", 0.2f, 0.1f, 1.0f, 256, false, true },
    { "no grain", 0.05f, 0.6f, 0.8f, 0, true, false },
    { "broad", 0.45f, 0.3f, 0.6f, 180, false, false },
    { "broad thinned, locked", 0.35f, 0.8f, 0.9f, -90, true, true },
    { "broadest", 1.0f, 0.3f, 0.7f, 230, false, false },
};

template<typename Tool> void ExpectStretchesPaintTheCellsOneByOne()
{
    for (const StretchCase& c : kStretchCases) {
        SCOPED_TRACE(c.name);
        Tool packed;
        RowByRow<Tool> rows;
        CellByCell<Tool> cells;
        ASSERT_TRUE(packed.PaintsPackedStretches());
        const std::vector<PaintCell> byCells = PaintCase(cells, c);
        int32_t painted = 0;
        for (const PaintCell& cell : byCells)
            painted += cell.IsEmpty() ? 0 : 1;
        EXPECT_GT(painted, 500);
        for (CToolBase* tool : { static_cast<CToolBase*>(&packed), static_cast<CToolBase*>(&rows) }) {
            SCOPED_TRACE(tool == &packed ? "rows packed" : "row by row");
            const std::vector<PaintCell> byStretches = PaintCase(*tool, c);
            ASSERT_EQ(byStretches.size(), byCells.size());
            for (size_t i = 0; i < byStretches.size(); ++i)
                ASSERT_EQ(byStretches[i], byCells[i]) << "cell " << i % 300 << ", " << i / 300;
        }
    }
}

using DabStretches = OneThreadTest;

} // namespace

TEST_F(DabStretches, TheOilBrushsStretchesPaintTheCellsOneByOne)
{
    ExpectStretchesPaintTheCellsOneByOne<COilPaintNew>();
}

TEST_F(DabStretches, TheRollersStretchesPaintTheCellsOneByOne)
{
    ExpectStretchesPaintTheCellsOneByOne<CPaintRoller>();
}
