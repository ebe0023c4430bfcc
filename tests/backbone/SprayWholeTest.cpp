// The glitter and the airbrush in the whole application on a headless screen: the backbone's factory
// made both and each is selected by its id through the backbone's select message. A finger drags each
// across the empty painting through the touch pipeline and the painting changes; three fingers swiped
// left take it back.

#include <app/CHCRApp.h>

#include <backbone/CHCRBackbone.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <vector>

TEST(SprayWhole, GlitterAndAirbrushSelectedByIdPaintAndUndoTakesItBack)
{
    for (int32_t id : { ResourceIds::kToolGlitter, ResourceIds::kToolAirbrush }) {
        SCOPED_TRACE(id);
        TempDir home;
        wholeapp::WholeSession session(home.Path());
        ASSERT_EQ(session.result, 0);
        session.Wait(0.2); // past the first 99 ms, when presses on the canvas are dropped
        ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgSelectTool, 0, id, 0), kResultOK);
        ASSERT_NE(session.Backbone()->GetCurrentTool(), nullptr);
        EXPECT_EQ(session.Backbone()->GetCurrentTool()->GetToolID(), id);
        ASSERT_EQ(session.Canvas()->GetCurrentTool()->GetToolID(), id);
        const std::vector<uint8_t> before = session.Composite();
        ASSERT_FALSE(before.empty());
        session.Stroke({ 300, 320 }, { 700, 300 });
        EXPECT_NE(session.Composite(), before) << "the stroke did not change the painting";
        session.SwipeUndo();
        EXPECT_TRUE(session.Composite() == before) << "undo did not take the stroke back";
    }
}
