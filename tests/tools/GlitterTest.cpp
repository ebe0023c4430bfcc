// The glitter: its size and flake rules on cells (density 0 still sprays, a locked layer keeps clear cells
// clear, a footprint off the canvas paints nothing, a flat pen stays finite, a replay scatters the same
// flakes, a cell tile that cannot be made ends the step with 5), its properties and its settings block.

#include "SprayTestSupport.h"
#include "TracingPictureSupport.h"

#include <canvas/CTracingManager.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace spraytest;
using brushtest::PropertyRecord;
using brushtest::PropertyRecords;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A glitter whose cell tiles run out after a number of visited cells.
class StarvedGlitter : public CGlitterGun {
public:
    int32_t cellsLeft { 30 };

protected:
    PaintCell* VisitCell(CPaintCellNav& nav) override
    {
        if (cellsLeft-- <= 0)
            return nullptr;
        return CGlitterGun::VisitCell(nav);
    }
};

std::unique_ptr<CGlitterGun> Glitter(float density = 0.8f)
{
    auto glitter = std::make_unique<CGlitterGun>();
    brushtest::Prepare(*glitter);
    glitter->SetSize(0.2f);
    EXPECT_EQ(glitter->SetProperty(ResourceIds::kPropSecondSetting, density), kResultOK);
    return glitter;
}

} // namespace

TEST(GlitterRules, SizeFollowsPressureBetweenSixtyAndAHundredPercent)
{
    CGlitterGun glitter;
    brushtest::Prepare(glitter);
    glitter.SetSize(0.5f);
    struct Case {
        float pressure, size;
    };
    // 5 + f 135 with f = s (30 + 20 (1 - sqrt(1 - p^2))) / 50; pressure held to 0..1.
    const Case cases[] = { { 0, 5.0f + 0.3f * 135.0f }, { 1.0f, 5.0f + 0.5f * 135.0f }, { 2.0f, 5.0f + 0.5f * 135.0f },
        { -1.0f, 5.0f + 0.3f * 135.0f }, { kNaN, 5.0f + 0.3f * 135.0f } };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(glitter.GetEffectiveSize(stroketest::Sample(0, 0, c.pressure)), c.size) << c.pressure;
    EXPECT_FLOAT_EQ(glitter.GetDabSpacing(32.0f), 3.0f);
}

TEST(GlitterStroke, DensityZeroStillSprays)
{
    // 0.02 / 50 attempts per pixel of the footprint's box: a wide footprint still gets flakes.
    Painting painting(160, 120);
    std::unique_ptr<CGlitterGun> glitter = Glitter(0.0f);
    glitter->SetSize(0.8f);
    EXPECT_EQ(painting.Stroke(*glitter, SprayLine(40, 120, 60, 1.0f, 1.0f, 6.0f)), kResultOK);
    EXPECT_GT(brushtest::Sum(painting.Cells()).painted, 0);
}

TEST(GlitterStroke, AReplayScattersTheSameFlakesAndTheNextStrokeOthers)
{
    // Runs 0 and 1 are a fresh tool's first stroke; run 2 is its second (the next stroke seed).
    const std::vector<TimedSample> line = SprayLine(10, 38, 16);
    std::vector<PaintCell> cells[3];
    for (int32_t run = 0; run < 3; ++run) {
        std::unique_ptr<CGlitterGun> glitter = Glitter();
        if (run == 2) {
            Painting scratch(48, 32);
            EXPECT_EQ(scratch.Stroke(*glitter, line), kResultOK);
        }
        Painting painting(48, 32);
        EXPECT_EQ(painting.Stroke(*glitter, line), kResultOK);
        cells[run] = painting.Cells();
        EXPECT_GT(brushtest::Sum(cells[run]).painted, 0) << "run " << run;
    }
    EXPECT_TRUE(cells[0] == cells[1]);
    EXPECT_FALSE(cells[0] == cells[2]);
}

TEST(GlitterStroke, ALockedLayerKeepsClearCellsClear)
{
    Painting painting(48, 32);
    const PaintCell grey { 0xFF808080u, 100, 0, 0 };
    brushtest::FillCells(painting.layer, 0, 0, 24, 32, grey);
    painting.layer.layer.SetLocked(1);
    std::unique_ptr<CGlitterGun> glitter = Glitter();
    EXPECT_EQ(painting.Stroke(*glitter, SprayLine(10, 38, 16)), kResultOK);
    const std::vector<PaintCell> cells = painting.Cells();
    int32_t changed = 0;
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 48; ++x) {
            const PaintCell& c = cells[static_cast<size_t>(y * 48 + x)];
            if (x < 24) {
                EXPECT_EQ(c.Alpha(), 0xFFu) << x << "," << y;
                changed += c.colour != grey.colour ? 1 : 0;
            } else {
                EXPECT_EQ(c.Alpha(), 0u) << x << "," << y;
                EXPECT_EQ(c.thickness, 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(changed, 0) << "no flake landed on the painted half";
}

TEST(GlitterStroke, OffTheCanvasAndFlatPensPaintSafely)
{
    {
        // Every footprint off the canvas: nothing painted, nothing stored.
        Painting painting(48, 32);
        std::unique_ptr<CGlitterGun> glitter = Glitter();
        EXPECT_EQ(painting.Stroke(*glitter, SprayLine(-400, -300, -200)), kResultOK);
        EXPECT_EQ(brushtest::Sum(painting.Cells()).painted, 0);
    }
    {
        // A flat pen (tilt 0 on one sample, a tiny tilt on the others): the footprint stays finite.
        Painting painting(48, 32);
        std::unique_ptr<CGlitterGun> glitter = Glitter();
        std::vector<TimedSample> line = SprayLine(10, 38, 16, 1.0f, 0.001f);
        line[1].point.tilt = 0;
        EXPECT_EQ(painting.Stroke(*glitter, line), kResultOK);
        EXPECT_GT(brushtest::Sum(painting.Cells()).painted, 0);
    }
}

TEST(GlitterStroke, ACellTileThatCannotBeMadeEndsTheStroke)
{
    Painting painting(48, 32);
    StarvedGlitter glitter;
    brushtest::Prepare(glitter);
    glitter.SetSize(0.2f);
    EXPECT_EQ(painting.Stroke(glitter, SprayLine(10, 38, 16)), kResultOutOfMemory);
    // The next stroke with tiles to spare paints.
    glitter.cellsLeft = 1 << 30;
    EXPECT_EQ(painting.Stroke(glitter, SprayLine(10, 38, 16)), kResultOK);
    EXPECT_GT(brushtest::Sum(painting.Cells()).painted, 0);
}

// The glitter with its tracing question open to the test.
class TracingGlitter : public CGlitterGun {
public:
    using CGlitterGun::TracingColourAt;
};

// The traced colour of a flake comes from the canvas's tracing picture under the point: none without a
// canvas, a picture or auto trace; transparent off the picture.
TEST(GlitterTracing, TheTracingPictureGivesTheColourUnderThePoint)
{
    brushtest::StrokeCanvas canvas(40, 30);
    TracingGlitter glitter;
    uint32_t colour = 1;
    EXPECT_FALSE(glitter.TracingColourAt(5.0f, 5.0f, &colour)) << "no canvas";
    glitter.SetCanvas(&canvas);
    EXPECT_FALSE(glitter.TracingColourAt(5.0f, 5.0f, &colour)) << "no picture";
    // A picture of the canvas's size (placed cell for cell): red on the left half, blue on the right.
    CTracingManager* tracing = canvas.GetTracingManager();
    ASSERT_EQ(tracingtest::GiveSplitPicture(tracing, 40, 30), 1);
    struct Case {
        float x, y;
        uint32_t colour;
    };
    for (const Case& c : { Case { 5.2f, 5.4f, 0xFFE01010u }, Case { 30.0f, 12.0f, 0xFF1010E0u },
             Case { 39.5f, 29.5f, 0u }, Case { -8.0f, 3.0f, 0u } }) {
        colour = 1;
        EXPECT_TRUE(glitter.TracingColourAt(c.x, c.y, &colour)) << c.x << "," << c.y;
        EXPECT_EQ(colour, c.colour) << c.x << "," << c.y;
    }
    uint32_t off = 0;
    ASSERT_EQ(tracing->OnMessage(ResourceIds::kMsgTracingAuto, 0, reinterpret_cast<PXMsgWord>(&off), 0, 1), 0);
    EXPECT_FALSE(glitter.TracingColourAt(5.0f, 5.0f, &colour)) << "auto trace off";
    tracing->Reset();
}

TEST(GlitterSettings, PropertiesListRoundAndClamp)
{
    using namespace ResourceIds;
    CGlitterGun glitter;
    brushtest::Prepare(glitter);
    const std::vector<PropertyRecord> expected = { { kPropFlakeShape, CToolProperty::kWholeMode },
        { kPropSecondSetting, CToolProperty::kValue }, { kPropFlakeSize, CToolProperty::kValue },
        { kPropColourVariation, CToolProperty::kValue }, { kPropSize, CToolProperty::kToolSize } };
    EXPECT_EQ(PropertyRecords(glitter), expected);
    CToolPropertyList list;
    ASSERT_EQ(glitter.BuildPropertyList(&list), kResultOK);
    EXPECT_EQ(list[0]->m_aValues[0], 5u);
    EXPECT_EQ(list[0]->m_aValues[1], 3000000104u);
    EXPECT_EQ(list[0]->m_aValues[2], 3000000105u);
    DeleteToolProperties(&list);
    brushtest::ExpectPropertyAnswers<CGlitterGun>({ { kPropFlakeShape, 2.5f, 3.0f }, { kPropFlakeShape, 1.4f, 1.0f },
        { kPropFlakeShape, 9.0f, 4.0f }, { kPropFlakeShape, -1.0f, 0 }, { kPropFlakeShape, kNaN, 0 },
        { kPropFlakeSize, 0.6f, 0.6f }, { kPropFlakeSize, kNaN, 0 }, { kPropFlakeSize, 4.0f, 1.0f },
        { kPropColourVariation, 0.3f, 0.3f }, { kPropColourVariation, -0.3f, 0 }, { kPropSecondSetting, 0.1f, 0.1f },
        { kPropSize, 0.4f, 0.4f }, { kPropTilt, 0.5f, 0 } });
}

TEST(GlitterSettings, BlocksRoundTripAndOlderOrDamagedBlocksReadAsTheyShould)
{
    CGlitterGun custom;
    brushtest::Prepare(custom);
    EXPECT_EQ(custom.SetProperty(ResourceIds::kPropFlakeSize, 0.6f), kResultOK);
    EXPECT_EQ(custom.SetProperty(ResourceIds::kPropColourVariation, 0.3f), kResultOK);
    EXPECT_EQ(custom.SetProperty(ResourceIds::kPropFlakeShape, 3.0f), kResultOK);
    const std::vector<uint8_t> block = brushtest::ToolBlockOf(custom);
    ASSERT_EQ(block.size(), 16u);
    CGlitterGun copy;
    ASSERT_EQ(brushtest::ReadToolBlock(copy, block), kResultOK);
    EXPECT_EQ(brushtest::ToolBlockOf(copy), block);

    struct Case {
        const char* what;
        Block block;
        int32_t result;
        float reserved, size, variation;
        int32_t shape;
    };
    const Case cases[] = {
        { "12 bytes keep the shape", Block().F(0.5f).F(0.75f).F(0.25f), 0, 0.5f, 0.75f, 0.25f, 2 },
        { "shape 9 reads as 4", Block().F(0).F(0.5f).F(0).L(9), 0, 0, 0.5f, 0, 4 },
        { "negative shape reads as 0", Block().F(0).F(0.5f).F(0).L(-3), 0, 0, 0.5f, 0, 0 },
        { "NaN and out of range", Block().F(kNaN).F(3.0f).F(-1.0f).L(1), 0, 0, 1.0f, 0, 1 },
        { "8 bytes", Block().F(0.5f).F(0.5f), 16, 0.1f, 0.2f, 0.3f, 2 },
        { "ends inside the shape", Block().F(0.5f).F(0.5f).F(0.5f).L(1), 16, 0.1f, 0.2f, 0.3f, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGlitterGun glitter;
        brushtest::Prepare(glitter);
        ASSERT_EQ(brushtest::ReadToolBlock(glitter, Block().F(0.1f).F(0.2f).F(0.3f).L(2).bytes), kResultOK);
        std::vector<uint8_t> bytes = c.block.bytes;
        if (std::string(c.what) == "ends inside the shape")
            bytes.resize(14);
        EXPECT_EQ(brushtest::ReadToolBlock(glitter, bytes), c.result);
        EXPECT_EQ(glitter.GetReserved(), c.reserved);
        EXPECT_EQ(glitter.GetFlakeSize(), c.size);
        EXPECT_EQ(glitter.GetColourVariation(), c.variation);
        EXPECT_EQ(glitter.GetFlakeShape(), c.shape);
    }
}
