// The paint tube and the watercolour through the whole application on a headless screen: the
// backbone's factory makes both, the tool picker's message selects each by its id, a finger dragged on
// the screen paints with it through the touch pipeline (the watercolour taking one sample per 2 ms),
// and undo takes the stroke back.

#include <backbone/CHCRBackbone.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

TEST(WetMediaWhole, EachToolSelectedByIdPaintsAndUndoTakesItBack)
{
    TempDir home;
    wholeapp::WholeSession session(home.Path());
    ASSERT_EQ(session.result, 0);
    session.Wait(0.2); // past the first 99 ms, when presses on the canvas are dropped
    CHCRBackbone* backbone = session.Backbone();
    ASSERT_NE(backbone, nullptr);
    float y = 250;
    for (int32_t id : { 4908, 4916 }) {
        SCOPED_TRACE(id);
        ASSERT_EQ(kResultOK, backbone->OnMessage(ResourceIds::kMsgSelectTool, 0, id, 0, 1));
        ASSERT_NE(backbone->GetCurrentTool(), nullptr);
        EXPECT_EQ(backbone->GetCurrentTool()->GetToolID(), id);
        const std::vector<uint8_t> before = session.Composite();
        ASSERT_FALSE(before.empty());
        session.Stroke({ 300, y }, { 700, y + 60 });
        EXPECT_TRUE(session.Composite() != before) << "the stroke painted nothing";
        ASSERT_EQ(kResultOK, backbone->OnMessage(ResourceIds::kMsgUndo, 0, 0, 0, 1));
        session.Wait(0.2);
        EXPECT_TRUE(session.Composite() == before) << "undo did not take the stroke back";
        y += 100;
    }
}
