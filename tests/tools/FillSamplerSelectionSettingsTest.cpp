// The fill tool's, the colour sampler's and the selection tool's settings: property lists and answers
// with their clamps (NaN included), settings blocks that round-trip byte for byte, older shorter blocks,
// clamps on read, and damaged blocks that give 16 and leave the tool as it was. Then the sampler's view
// transform of recorded points and the selection tool's width, empty selection and erase guard.

#include "OilBrushTestSupport.h"

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <tests/support/FileInMemory.h>
#include <tools/CFillTool.h>
#include <tools/CSampleTool.h>
#include <tools/CSelectionTool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using brushtest::Block;
using brushtest::PropertyRecords;

namespace {

using R = brushtest::PropertyRecord;
constexpr int32_t kValue = CToolProperty::kValue;
constexpr int32_t kOnOff = CToolProperty::kOnOff;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

Block Cut(Block block, size_t bytes)
{
    block.bytes.resize(bytes);
    return block;
}

} // namespace

TEST(FillSamplerSelectionSettings, PropertyListsAndAnswers)
{
    // The fill lists the flood fill's three settings only while it flood fills.
    CFillTool fill;
    std::vector<R> records = PropertyRecords(fill);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0], R(ResourceIds::kPropBlendMode, CToolProperty::kChoice));
    EXPECT_EQ(records[2], R(ResourceIds::kPropFillTolerance, kValue));
    EXPECT_EQ(records[3], R(ResourceIds::kPropFillSoftEdge, kOnOff));
    EXPECT_EQ(records[4], R(ResourceIds::kPropSampleCurrentLayer, kOnOff));
    {
        CToolPropertyList list;
        ASSERT_EQ(fill.BuildPropertyList(&list), kResultOK);
        EXPECT_EQ(list[0]->m_aValues[1], ResourceIds::kListBlendModes);
        DeleteToolProperties(&list);
    }
    fill.SetFillType(CFillTool::kGradientFill);
    EXPECT_EQ(PropertyRecords(fill),
        (std::vector<R> {
            { ResourceIds::kPropBlendMode, CToolProperty::kChoice }, { ResourceIds::kPropBlendOpacity, kValue } }));
    CSampleTool sampler;
    EXPECT_EQ(PropertyRecords(sampler),
        (std::vector<R> { { ResourceIds::kPropSampleCurrentLayer, kOnOff }, { ResourceIds::kPropSampleLit, kOnOff } }));
    CSelectionTool selection;
    EXPECT_TRUE(PropertyRecords(selection).empty());

    // Switches store 1 for any non-zero value; the fill's tolerance and opacity are stored as given,
    // NaN as 0 (the stroke limits them where it uses them); ids a tool does not have read 0.
    brushtest::ExpectPropertyAnswers<CFillTool>({ { ResourceIds::kPropFillSoftEdge, 0.5f, 1.0f },
        { ResourceIds::kPropFillSoftEdge, 0, 0 }, { ResourceIds::kPropSampleCurrentLayer, -3.0f, 1.0f },
        { ResourceIds::kPropFillTolerance, 0.3f, 0.3f }, { ResourceIds::kPropFillTolerance, 3.5f, 3.5f },
        { ResourceIds::kPropFillTolerance, kNaN, 0 }, { ResourceIds::kPropBlendOpacity, kNaN, 0 },
        { ResourceIds::kPropBlendOpacity, -1.0f, -1.0f }, { ResourceIds::kPropSampleLit, 1.0f, 0 } });
    brushtest::ExpectPropertyAnswers<CSampleTool>(
        { { ResourceIds::kPropSampleCurrentLayer, 0.5f, 1.0f }, { ResourceIds::kPropSampleLit, 0, 0 },
            { ResourceIds::kPropSampleLit, kNaN, 1.0f }, { ResourceIds::kPropFillTolerance, 0.5f, 0 } });
    brushtest::ExpectPropertyAnswers<CSelectionTool>({ { ResourceIds::kPropSize, 0.5f, 0 } });
}

TEST(FillSamplerSelectionSettings, BlocksRoundTripByteExactly)
{
    auto fill = std::make_unique<CFillTool>();
    fill->ReinitialiseProperties();
    ASSERT_EQ(fill->SetProperty(ResourceIds::kPropFillTolerance, 0.4f), kResultOK);
    ASSERT_EQ(fill->SetProperty(ResourceIds::kPropBlendOpacity, 0.6f), kResultOK);
    fill->SetFillType(CFillTool::kTextureFill);
    fill->SetGradientShape(CFillTool::kDiamond);
    fill->SetGradientReverse(1);
    fill->SetTextureScale(0, 0.75f);
    fill->SetTextureFlips(1, 0);
    auto sampler = std::make_unique<CSampleTool>();
    ASSERT_EQ(sampler->SetProperty(ResourceIds::kPropSampleCurrentLayer, 1.0f), kResultOK);
    ASSERT_EQ(sampler->SetProperty(ResourceIds::kPropSampleLit, 0.0f), kResultOK);
    auto selection = std::make_unique<CSelectionTool>();
    selection->ReinitialiseProperties();
    selection->SetSelectMode(5);
    selection->SetSelectOp(3);
    struct Case {
        CToolBase* written;
        std::unique_ptr<CToolBase> read;
        size_t blockBytes;
    };
    Case cases[]
        = { { fill.get(), std::make_unique<CFillTool>(), 48 }, { sampler.get(), std::make_unique<CSampleTool>(), 8 },
              { selection.get(), std::make_unique<CSelectionTool>(), 36 } };
    for (Case& c : cases) {
        SCOPED_TRACE(c.written->GetToolID());
        EXPECT_EQ(brushtest::ToolBlockOf(*c.written).size(), c.blockBytes);
        brushtest::ExpectRecordReadsBack(*c.written, *c.read);
    }
    // The gradient and texture settings come back with the block.
    auto* read = static_cast<CFillTool*>(cases[0].read.get());
    EXPECT_EQ(read->GetFillType(), CFillTool::kTextureFill);
    EXPECT_EQ(read->GetGradientShape(), CFillTool::kDiamond);
}

TEST(FillSamplerSelectionSettings, OlderBlocksAndClampsOnRead)
{
    // The fill's five-value block of older versions leaves the gradient and texture settings as they
    // were; its clamps: tolerance and opacity 0..1, a blend mode outside 0..27 becomes 0, the fill type
    // and shape are held to their ranges.
    struct FillCase {
        Block block;
        float tolerance, opacity;
        int32_t mode, type, shape;
    };
    const FillCase fills[] = {
        { Block().F(-1.0f).L(1).L(0).L(40).F(0.5f), 0, 0.5f, 0, CFillTool::kGradientFill, CFillTool::kAngle },
        { Block().F(3.5f).L(0).L(1).L(-3).F(kNaN), 1.0f, 0, 0, CFillTool::kGradientFill, CFillTool::kAngle },
        { Block().F(kNaN).L(1).L(1).L(27).F(2.0f), 0, 1.0f, 27, CFillTool::kGradientFill, CFillTool::kAngle },
        { Block().F(0.2f).L(1).L(1).L(3).F(1.0f).L(9), 0.2f, 1.0f, 3, CFillTool::kTextureFill, CFillTool::kAngle },
        { Block().F(0.2f).L(1).L(1).L(3).F(1.0f).L(-1).L(7), 0.2f, 1.0f, 3, CFillTool::kFloodFill,
            CFillTool::kDiamond },
    };
    for (const FillCase& c : fills) {
        SCOPED_TRACE(c.block.bytes.size());
        CFillTool fill;
        fill.SetFillType(CFillTool::kGradientFill);
        fill.SetGradientShape(CFillTool::kAngle);
        ASSERT_EQ(brushtest::ReadToolBlock(fill, c.block), kResultOK);
        EXPECT_EQ(fill.GetTolerance(), c.tolerance);
        EXPECT_EQ(fill.GetBlendOpacity(), c.opacity);
        EXPECT_EQ(fill.GetBlendMode(), c.mode);
        EXPECT_EQ(fill.GetFillType(), c.type);
        EXPECT_EQ(fill.GetGradientShape(), c.shape);
    }
    // The selection tool: mode 9 becomes 5 and operation -3 becomes 0.
    CSelectionTool selection;
    ASSERT_EQ(brushtest::ReadToolBlock(selection, Block().L(9).L(-3).F(2.0f).F(kNaN).L(7).L(0).L(1).F(0.5f).F(-1.0f)),
        kResultOK);
    EXPECT_EQ(selection.GetSelectMode(), 5);
    EXPECT_EQ(selection.GetSelectOp(), 0);
    EXPECT_EQ(selection.GetSelectBrushValue(), 0.0f);
    EXPECT_EQ(selection.SkipsRestingDabs(), 1);
    // The sampler: an empty block leaves both options as they were.
    CSampleTool sampler;
    ASSERT_EQ(sampler.SetProperty(ResourceIds::kPropSampleCurrentLayer, 1.0f), kResultOK);
    ASSERT_EQ(brushtest::ReadToolBlock(sampler, Block()), kResultOK);
    EXPECT_EQ(sampler.GetProperty(ResourceIds::kPropSampleCurrentLayer), 1.0f);
    EXPECT_EQ(sampler.GetProperty(ResourceIds::kPropSampleLit), 1.0f);
}

TEST(FillSamplerSelectionSettings, DamagedBlocksGive16AndChangeNothing)
{
    const Block fillBlock = Block().F(0.5f).L(0).L(1).L(3).F(0.5f).L(1).L(2);
    const Block selectionBlock = Block().L(5).L(1).F(0.5f).F(0.5f).L(1).L(1).L(1).F(0.5f).F(0.5f);
    struct Case {
        std::unique_ptr<CToolBase> tool;
        Block block;
    };
    Case cases[] = { { std::make_unique<CFillTool>(), Cut(fillBlock, 3) },
        { std::make_unique<CFillTool>(), Cut(fillBlock, 18) }, { std::make_unique<CFillTool>(), Cut(fillBlock, 22) },
        { std::make_unique<CFillTool>(), Cut(fillBlock, 27) },
        { std::make_unique<CSelectionTool>(), Cut(selectionBlock, 20) },
        { std::make_unique<CSelectionTool>(), Cut(selectionBlock, 35) },
        { std::make_unique<CSampleTool>(), Block().L(0) },
        { std::make_unique<CSampleTool>(), Cut(Block().L(0).L(0), 6) } };
    for (Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tool->GetToolID() << " " << c.block.bytes.size() << " bytes");
        const std::vector<uint8_t> before = RecordOf(*c.tool);
        EXPECT_EQ(brushtest::ReadToolBlock(*c.tool, c.block), kResultEndOfData);
        EXPECT_EQ(RecordOf(*c.tool), before);
    }
}

TEST(ColourSampler, TheViewTransformClampsItsScales)
{
    // Pivot (10, 20), offset (1, 2): a point 4 right of the pivot, scaled, turned a quarter, moved.
    struct Case {
        float scaleX, scaleY, angle;
        vCRPoint playback;
        vCRPoint expected;
    };
    const float quarter = static_cast<float>(std::acos(-1.0) / 2);
    const Case cases[] = {
        { 1.0f, 1.0f, 0, { 1, 1 }, { 15, 22 } }, { 2.0f, 1.0f, 0, { 1, 1 }, { 19, 22 } },
        { 0.0f, 1.0f, 0, { 1, 1 }, { 11.04f, 22 } }, // a scale of 0 acts as 0.01
        { -5.0f, 1.0f, 0, { 1, 1 }, { 11.04f, 22 } }, { 500.0f, 1.0f, 0, { 1, 1 }, { 411, 22 } }, // 500 acts as 100
        { kNaN, 1.0f, 0, { 1, 1 }, { 11.04f, 22 } }, { 1.0f, 1.0f, quarter, { 1, 1 }, { 11, 26 } },
        { 1.0f, 1.0f, 0, { 2, 0 }, { 30, 0.22f } }, // the playback scale, 0 acting as 0.01
    };
    for (const Case& c : cases) {
        SViewTransform transform { 10, 20, c.scaleX, c.scaleY, 1, 2, c.angle };
        vCRPoint point { 14, 20 };
        TransformPointByView(transform, &point, c.playback);
        EXPECT_NEAR(point.x, c.expected.x, 1e-4) << c.scaleX << " " << c.angle;
        EXPECT_NEAR(point.y, c.expected.y, 1e-4) << c.scaleX << " " << c.angle;
    }
    // The sampler lays no dabs: its sizes and spacing are 1.
    CSampleTool sampler;
    EXPECT_EQ(sampler.GetMinSize(), 1.0f);
    EXPECT_EQ(sampler.GetMaxSize(), 1.0f);
    EXPECT_EQ(sampler.GetDabSpacing(5.0f), 1.0f);
}

TEST(SelectionTool, WidthEmptySelectionAndTheEraseGuard)
{
    CSelectionTool tool;
    tool.ReinitialiseProperties();
    tool.SetSize(0.5f);
    // Outside the brush selection the width is 0.1 whatever the size and pressure; in it, it follows
    // the pressure: 2.5 + size x pressure x 72.5, at least 3.
    CStrokePoint sample = stroketest::Sample(0, 0, 0.8f);
    for (int32_t mode = 0; mode < 5; ++mode) {
        tool.SetSelectMode(mode);
        EXPECT_EQ(tool.GetEffectiveSize(sample), 0.1f) << mode;
    }
    tool.SetSelectMode(5);
    EXPECT_FLOAT_EQ(tool.GetEffectiveSize(sample), 2.5f + 0.5f * 0.8f * 72.5f);
    sample.pressure = 0;
    EXPECT_EQ(tool.GetEffectiveSize(sample), 3.0f);
    EXPECT_EQ(tool.GetSelectWidth(), 2.5f);

    // Nothing is ever selected.
    vCRect rect { 1, 2, 3, 4 };
    CSelectionTool::GetSelectionRect(&rect);
    EXPECT_EQ(rect.left, -1);
    EXPECT_EQ(rect.top, -1);
    EXPECT_EQ(rect.right, -1);
    EXPECT_EQ(rect.bottom, -1);

    // The guard sets the erase operation for its lifetime and puts the old one back.
    tool.SetSelectOp(1);
    {
        CTmpErase guard(&tool);
        EXPECT_EQ(tool.GetSelectOp(), 2);
    }
    EXPECT_EQ(tool.GetSelectOp(), 1);
}
