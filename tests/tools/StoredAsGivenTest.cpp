// The eraser's softness and the fill's tolerance and opacity are kept as they were given: an
// out-of-range value reads back unchanged through the setting and goes unchanged into the tool's settings
// block (which presets and recordings carry), while a stroke uses it limited to 0..1 and paints the
// cells the limit itself paints. Reading the block back limits it.
#include "FillTestSupport.h"
#include "KnifeTestSupport.h"

#include <tools/CEraserNew.h>
#include <tools/CFillTool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using brushtest::Block;
using brushtest::ToolBlockOf;

// The float at a byte offset of a settings block.
float FloatAt(const std::vector<uint8_t>& block, size_t offset)
{
    float value = 0;
    if (block.size() >= offset + 4)
        std::memcpy(&value, block.data() + offset, 4);
    return value;
}

// The eraser's golden strokes over the striped painting with the softness set as given.
std::vector<PaintCell> EraseWithSoftness(float softness)
{
    CEraserNew eraser;
    brushtest::Prepare(eraser);
    eraser.SetSize(0.1f);
    EXPECT_EQ(eraser.SetProperty(ResourceIds::kPropSoftness, softness), kResultOK);
    return knifetest::PaintGolden(knifetest::GoldenCases().back(), &eraser);
}

// Varied cells over the whole painting: colours, alphas and thicknesses from a hash of the place.
void DrawVaried(filltest::FillPainting& painting)
{
    filltest::DrawHashedCells(painting, [](uint32_t h, PaintCell* cell) {
        const uint32_t alpha = 1 + (h >> 8) % 255;
        *cell = { (alpha << 24) | (h & 0x0F0F0Fu) | 0x404040u, static_cast<uint16_t>(h % 700), 0x40, 0 };
        return true;
    });
}

// A fill with the tolerance and opacity as given, flood or gradient, tapped or dragged over varied cells.
struct FillResult {
    std::vector<PaintCell> cells;
    std::vector<uint8_t> block;
    float tolerance, opacity;
};

FillResult FillWith(float tolerance, float opacity, bool gradient)
{
    filltest::FillPainting painting(24, 16);
    DrawVaried(painting);
    filltest::RampGradient ramp;
    painting.host.gradient = &ramp;
    auto tool = filltest::MakeFillTool(tolerance);
    EXPECT_EQ(tool->SetProperty(ResourceIds::kPropBlendOpacity, opacity), kResultOK);
    if (gradient)
        tool->SetFillType(CFillTool::kGradientFill);
    const int32_t result
        = gradient ? painting.Drag(*tool, { 2.2f, 3.0f }, { 21.0f, 12.6f }) : painting.Tap(*tool, 9, 7);
    EXPECT_EQ(result, kResultOK);
    return { painting.Cells(), ToolBlockOf(*tool), tool->GetProperty(ResourceIds::kPropFillTolerance),
        tool->GetProperty(ResourceIds::kPropBlendOpacity) };
}

} // namespace

TEST(StoredAsGiven, TheEraserKeepsItsSoftnessAndErasesWithItLimited)
{
    struct Case {
        float given, limited;
    };
    const std::vector<PaintCell> soft = EraseWithSoftness(1.0f);
    const std::vector<PaintCell> hard = EraseWithSoftness(0.0f);
    ASSERT_FALSE(soft.empty());
    ASSERT_NE(soft, hard) << "the softness changes the erasing, so equal cells below say something";
    for (const Case& c : { Case { 3.0f, 1.0f }, Case { 1.5f, 1.0f }, Case { -2.0f, 0.0f }, Case { -0.25f, 0.0f } }) {
        SCOPED_TRACE(c.given);
        CEraserNew eraser;
        ASSERT_EQ(eraser.SetProperty(ResourceIds::kPropSoftness, c.given), kResultOK);
        EXPECT_EQ(eraser.GetProperty(ResourceIds::kPropSoftness), c.given);
        EXPECT_EQ(FloatAt(ToolBlockOf(eraser), 0), c.given) << "the block carries the value as given";
        EXPECT_EQ(EraseWithSoftness(c.given), c.limited > 0 ? soft : hard);
        CEraserNew read;
        brushtest::Prepare(read);
        ASSERT_EQ(brushtest::ReadToolBlock(read, Block { ToolBlockOf(eraser) }), kResultOK);
        EXPECT_EQ(read.GetProperty(ResourceIds::kPropSoftness), c.limited) << "the reader limits it";
    }
}

TEST(StoredAsGiven, TheFillKeepsItsToleranceAndOpacityAndFillsWithThemLimited)
{
    struct Case {
        const char* what;
        float tolerance, opacity; // as given
        float limitedTolerance, limitedOpacity;
    };
    const Case cases[] = {
        { "tolerance above 1", 2.5f, 0.6f, 1.0f, 0.6f },
        { "tolerance below 0", -0.5f, 0.6f, 0.0f, 0.6f },
        { "opacity above 1", 0.3f, 1.75f, 0.3f, 1.0f },
        { "opacity below 0", 0.3f, -1.0f, 0.3f, 0.0f },
    };
    for (const bool gradient : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (gradient ? ", gradient" : ", flood"));
            const FillResult given = FillWith(c.tolerance, c.opacity, gradient);
            const FillResult limited = FillWith(c.limitedTolerance, c.limitedOpacity, gradient);
            EXPECT_EQ(given.tolerance, c.tolerance);
            EXPECT_EQ(given.opacity, c.opacity);
            EXPECT_EQ(FloatAt(given.block, 0), c.tolerance) << "the block's first value";
            EXPECT_EQ(FloatAt(given.block, 16), c.opacity) << "the block's fifth value";
            ASSERT_FALSE(given.cells.empty());
            EXPECT_EQ(given.cells, limited.cells);
            auto read = filltest::MakeFillTool();
            ASSERT_EQ(brushtest::ReadToolBlock(*read, Block { given.block }), kResultOK);
            EXPECT_EQ(read->GetProperty(ResourceIds::kPropFillTolerance), c.limitedTolerance);
            EXPECT_EQ(read->GetProperty(ResourceIds::kPropBlendOpacity), c.limitedOpacity);
        }
    }
    // The limits matter: the extremes fill differently from a value inside the range.
    EXPECT_NE(FillWith(1.0f, 1.0f, false).cells, FillWith(0.3f, 1.0f, false).cells);
    EXPECT_NE(FillWith(0.3f, 1.0f, true).cells, FillWith(0.3f, 0.6f, true).cells);
}
