// The palette knife and the eraser in the whole application on a headless screen: each is selected
// by its tool id through the backbone (its factory made it), a finger drags it across an oil stroke
// through the touch pipeline and the painting changes; three fingers swiped left take it back.

#include <app/CHCRApp.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Session = wholeapp::WholeSession;

} // namespace

TEST(KnifeEraserWhole, EachSelectedByIdChangesThePaintingAndUndoTakesItBack)
{
    for (int32_t id : { 4905, 4906 }) {
        SCOPED_TRACE(id);
        TempDir home;
        Session session(home.Path());
        ASSERT_EQ(session.result, 0);
        session.Wait(0.2); // past the first 99 ms, when presses on the canvas are dropped
        // Oil paint to work on, with the tool the application starts with.
        session.Stroke({ 300, 300 }, { 700, 300 });
        const std::vector<uint8_t> oil = session.Composite();
        ASSERT_FALSE(oil.empty());

        ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgSelectTool, 0, id, 0), kResultOK);
        ASSERT_NE(session.Backbone()->GetCurrentTool(), nullptr);
        ASSERT_EQ(session.Backbone()->GetCurrentTool()->GetToolID(), id);
        session.Stroke({ 350, 260 }, { 650, 340 });
        EXPECT_NE(session.Composite(), oil) << "the stroke did not change the painting";
        session.SwipeUndo();
        EXPECT_TRUE(session.Composite() == oil) << "undo did not take the stroke back";
    }
}
