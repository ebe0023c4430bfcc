// The ink pen and the gloop pen through the whole application on a headless screen: the backbone's
// factory makes each, the tool picker's message selects it by its id, a finger dragged on the screen
// paints with it through the touch pipeline, the ink stroke is drawn again smoothed and tapered after
// the lift (the line then differs from the unsmoothed one), and one undo takes the stroke back.

#include <backbone/CHCRBackbone.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <tools/CInkPen.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

TEST(InkGloopWhole, EachPenSelectedByIdPaintsTheInkIsRedrawnAndOneUndoTakesItBack)
{
    TempDir home;
    wholeapp::WholeSession session(home.Path());
    CHCRBackbone* backbone = session.ReadyForFingers();
    ASSERT_NE(backbone, nullptr);
    struct Case {
        int32_t id;
        float smoothing;
    };
    const Case cases[] = { { 4917, 0.0f }, { 4917, 0.8f }, { 4918, 0.0f } };
    std::vector<uint8_t> plainInk;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " smoothing " << c.smoothing);
        ASSERT_EQ(kResultOK, backbone->OnMessage(ResourceIds::kMsgSelectTool, 0, c.id, 0, 1));
        CToolBase* tool = backbone->GetCurrentTool();
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetToolID(), c.id);
        if (c.id == 4917) {
            ASSERT_EQ(tool->SetProperty(ResourceIds::kPropLineSmoothing, c.smoothing), kResultOK);
            ASSERT_EQ(tool->SetProperty(ResourceIds::kPropTaper, c.smoothing), kResultOK);
        }
        const std::vector<uint8_t> before = session.Composite();
        ASSERT_FALSE(before.empty());
        // The same stroke each time, so the tapered ink line can be told from the plain one.
        session.Stroke({ 300, 300 }, { 700, 360 });
        session.Wait(0.2);
        const std::vector<uint8_t> painted = session.Composite();
        EXPECT_TRUE(painted != before) << "the stroke painted nothing";
        if (c.id == 4917) {
            EXPECT_EQ(static_cast<CInkPen*>(tool)->GetSamples().GetCount(), 0);
            if (c.smoothing == 0)
                plainInk = painted;
            else
                EXPECT_TRUE(painted != plainInk) << "the tapered line was not drawn again";
        }
        ASSERT_EQ(kResultOK, backbone->OnMessage(ResourceIds::kMsgUndo, 0, 0, 0, 1));
        session.Wait(0.2);
        EXPECT_TRUE(session.Composite() == before) << "undo did not take the stroke back";
    }
}
