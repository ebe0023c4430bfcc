// The tool pod and the tool picker in the whole application with the program's view layer: the pod
// shows the tool chosen by every route at once (a menu command, the select-tool command a script runs,
// the engine's own message, the picker), and a tool without a place in the picker (the sticker spray)
// leaves the pod without an icon and the picker without a highlight.
#include <tests/screens/ViewLayerSession.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_ToolPicker.h>
#include <screens/PXiPhone_ToolPod.h>

#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CImageView.h>

#include <functional>
#include <string>

using namespace viewlayertest;

namespace {

class ToolPodWhole : public ViewLayerSession {
protected:
    void SetUp() override
    {
        ViewLayerSession::SetUp();
        painting = Top<PXiPhone_CanvasView>();
        ASSERT_NE(painting, nullptr);
        ASSERT_NE(painting->podTools, nullptr);
        ui = dynamic_cast<CPX3UIManager*>(session.app.GetUIManager());
        ASSERT_NE(ui, nullptr);
        Pass(0.2);
    }
    int32_t CurrentTool()
    {
        int32_t tool = -1;
        (void)session.Backbone()->OnMessage(
            ResourceIds::kMsgCurrentToolId, 0, reinterpret_cast<PXMsgWord>(&tool), 0, 0);
        return tool;
    }
    // The picker shown from the pod (made on its first tap); null when it did not come up.
    PXiPhone_ToolPicker* ShowPicker()
    {
        auto* picker = dynamic_cast<PXiPhone_ToolPicker*>(painting->toolPicker());
        if (!picker || picker->Alpha() == 0.0f)
            Tap(painting->podTools);
        Pass(0.5);
        picker = dynamic_cast<PXiPhone_ToolPicker*>(painting->toolPicker());
        return picker && picker->Alpha() != 0.0f ? picker : nullptr;
    }
    void HidePicker()
    {
        auto* picker = painting->toolPicker();
        if (picker && picker->Alpha() != 0.0f)
            Tap(painting->podTools);
        Pass(0.5);
    }

    PXiPhone_CanvasView* painting { nullptr };
    CPX3UIManager* ui { nullptr };
};

} // namespace

TEST_F(ToolPodWhole, ThePodShowsTheToolChosenByEveryRouteAtOnce)
{
    struct Case {
        const char* route;
        std::function<void()> choose;
        int32_t tool;
    };
    const Case cases[] = {
        { "menu command", [this] { EXPECT_EQ(ui->ExecuteCommand(0xB2DFA06Fu, 0, 0, nullptr, 0), kResultOK); },
            ResourceIds::kToolPencil },
        { "script's select-tool command",
            [this] {
                EXPECT_EQ(ui->ExecuteCommand(ResourceIds::kParamToolSelect, ResourceIds::kToolFill, 0, nullptr, 0),
                    kResultOK);
            },
            ResourceIds::kToolFill },
        { "engine message",
            [this] {
                (void)session.Backbone()->OnMessage(
                    ResourceIds::kMsgSelectTool, 0, ResourceIds::kToolPaletteKnife, 0, 1);
            },
            ResourceIds::kToolPaletteKnife },
        { "picker",
            [this] {
                PXiPhone_ToolPicker* picker = ShowPicker();
                ASSERT_NE(picker, nullptr);
                Tap(picker->ViewWithTag(106)); // the eraser's button
                HidePicker();
            },
            ResourceIds::kToolEraser },
        { "menu command again", [this] { EXPECT_EQ(ui->ExecuteCommand(0xB2DFA06Eu, 0, 0, nullptr, 0), kResultOK); },
            ResourceIds::kToolOilBrush },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        c.choose();
        Pass(0.2);
        ASSERT_EQ(CurrentTool(), c.tool);
        EXPECT_EQ(painting->podTools->IconTool(), c.tool);
        EXPECT_TRUE(painting->podTools->IconView()->Image() != nullptr);
        EXPECT_TRUE(ShownAsDrawn(painting->podTools)) << "the pod on the screen still shows the tool before";
        // The picker opened now highlights the same tool.
        PXiPhone_ToolPicker* picker = ShowPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(painting->podTools->IconTool(), c.tool) << "opening the picker changed the pod";
        HidePicker();
    }
}

TEST_F(ToolPodWhole, AToolOutsideThePickerLeavesThePodWithoutAnIconAndThePickerWithoutAHighlight)
{
    PXiPhone_ToolPicker* picker = ShowPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->toolSelected1, nullptr);
    ASSERT_NE(picker->toolSelected2, nullptr);
    EXPECT_NE(picker->toolSelected1->Alpha() + picker->toolSelected2->Alpha(), 0.0f) << "the oil brush shows";
    HidePicker();

    // The sticker spray, as a script chooses it.
    ASSERT_EQ(
        ui->ExecuteCommand(ResourceIds::kParamToolSelect, ResourceIds::kToolStickerSpray, 0, nullptr, 0), kResultOK);
    Pass(0.2);
    ASSERT_EQ(CurrentTool(), static_cast<int32_t>(ResourceIds::kToolStickerSpray));
    EXPECT_EQ(painting->podTools->IconTool(), -1);
    EXPECT_TRUE(painting->podTools->IconView()->Image() == nullptr);
    EXPECT_TRUE(ShownAsDrawn(painting->podTools)) << "the pod on the screen still shows the oil brush";
    picker = ShowPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->toolSelected1->Alpha(), 0.0f) << "the picker highlights a tool that is not current";
    EXPECT_EQ(picker->toolSelected2->Alpha(), 0.0f) << "the picker highlights a tool that is not current";
    HidePicker();
    EXPECT_EQ(CurrentTool(), static_cast<int32_t>(ResourceIds::kToolStickerSpray)) << "showing the picker chose a tool";
}
