// The fill tool, the colour sampler and the selection tool in the whole application on a headless
// screen: the tool picker selects each by its id (the factory made it); a tap with the fill tool fills
// the painting and three fingers swiped left take the fill back; a press with the sampler on paint
// makes that paint's colour the current colour.

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Session = wholeapp::WholeSession;

std::array<float, 7> CurrentColour()
{
    std::array<float, 7> colour {};
    (void)GetBackboneTarget()->QueryBackbone(
        ResourceIds::kMsgForegroundColour, 0, reinterpret_cast<PXMsgWord>(colour.data()), 0); // answers 0
    return colour;
}

void Select(Session& session, int32_t id)
{
    ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgSelectTool, 0, id, 0), kResultOK);
    ASSERT_NE(session.Backbone()->GetCurrentTool(), nullptr);
    ASSERT_EQ(session.Backbone()->GetCurrentTool()->GetToolID(), id);
}

} // namespace

TEST(FillSamplerWhole, TheFillFillsAndUndoTakesItBack)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    session.Wait(0.2); // past the first 99 ms, when presses on the canvas are dropped
    const std::vector<uint8_t> blank = session.Composite();
    ASSERT_FALSE(blank.empty());
    // The selection tool exists (the picker hands its id to the oil brush, as the selection has no
    // stroke of its own yet); the sampler and the fill are selected by their ids.
    CHCRBackbone::SFindTool find { 4922, 0, nullptr };
    (void)GetBackboneTarget()->QueryBackbone(ResourceIds::kMsgFindTool, 0, reinterpret_cast<PXMsgWord>(&find), 0);
    ASSERT_NE(find.pTool, nullptr);
    EXPECT_EQ(find.pTool->GetToolID(), 4922);
    for (const int32_t id : { 4909, 4921 })
        Select(session, id);
    session.Stroke({ 500, 380 }, { 500, 380 });
    const std::vector<uint8_t> filled = session.Composite();
    EXPECT_NE(filled, blank) << "the tap filled nothing";
    session.SwipeUndo();
    EXPECT_TRUE(session.Composite() == blank) << "undo did not take the fill back";
}

TEST(FillSamplerWhole, ThePressOfTheSamplerTakesThePaintsColour)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    session.Wait(0.2);
    // Paint in the current colour, then make another colour current and sample the paint.
    const std::array<float, 7> painted = CurrentColour();
    session.Stroke({ 300, 300 }, { 700, 300 });
    std::array<float, 7> other { 0.1f, 0.9f, 0.3f, 0, 0, 0, 1.0f };
    ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(
                  ResourceIds::kMsgForegroundColour, 0, reinterpret_cast<PXMsgWord>(other.data()), 0),
        kResultOK);
    ASSERT_NE(CurrentColour()[1], painted[1]);
    Select(session, 4909);
    // The paint's own colour, without the canvas lighting's shading.
    ASSERT_EQ(session.Backbone()->GetCurrentTool()->SetProperty(ResourceIds::kPropSampleLit, 0), kResultOK);
    session.Stroke({ 500, 300 }, { 500, 300 });
    const std::array<float, 7> sampled = CurrentColour();
    EXPECT_NE(sampled[1], other[1]) << "the press sampled nothing";
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(sampled[i], painted[i], 0.1f) << "channel " << i;
}
