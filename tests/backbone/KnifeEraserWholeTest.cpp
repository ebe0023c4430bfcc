// The palette knife and the eraser in the whole application on a headless screen: each is selected
// by its tool id through the backbone (its factory made it), a finger drags it across an oil stroke
// through the touch pipeline and the painting changes; three fingers swiped left take it back.

#include <app/CHCRApp.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using wholeapp::kTick;

class Session : public wholeapp::WholeSession {
public:
    using WholeSession::WholeSession;

    // A finger drawn from a to b in steps (points).
    void Stroke(host::Point a, host::Point b)
    {
        display.Down(1, a);
        for (int i = 1; i <= 10; ++i) {
            Wait(kTick);
            display.Move(1, { a.x + (b.x - a.x) * i / 10, a.y + (b.y - a.y) * i / 10 });
        }
        display.Up(1, b);
        Wait(0.2);
    }
    // Three fingers swiped 60 points to the left: undo.
    void SwipeUndo()
    {
        display.Down({ { 1, { 500, 300 } }, { 2, { 560, 300 } }, { 3, { 620, 300 } } });
        for (int i = 1; i <= 4; ++i) {
            Wait(kTick);
            display.Move(
                { { 1, { 500.0f - 15 * i, 300 } }, { 2, { 560.0f - 15 * i, 300 } }, { 3, { 620.0f - 15 * i, 300 } } });
        }
        display.Up({ { 1, { 440, 300 } }, { 2, { 500, 300 } }, { 3, { 560, 300 } } });
        Wait(0.2);
    }
};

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

        ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(CHCRBackbone::kMsgSelectTool, 0, id, 0), kResultOK);
        ASSERT_NE(session.Backbone()->GetCurrentTool(), nullptr);
        ASSERT_EQ(session.Backbone()->GetCurrentTool()->GetToolID(), id);
        session.Stroke({ 350, 260 }, { 650, 340 });
        EXPECT_NE(session.Composite(), oil) << "the stroke did not change the painting";
        session.SwipeUndo();
        EXPECT_TRUE(session.Composite() == oil) << "undo did not take the stroke back";
    }
}
