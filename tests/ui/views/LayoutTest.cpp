/*
 * Compiles a small screen from resource source into bytes in memory, loads it as a view tree, and
 * checks how that tree is tied to C++ code by name. Both tests build the scene, load the root from
 * its stream, register outlets and actions on a binding and then call Bind, which fills the
 * pointers and collects problems as text. One test covers a complete match and sends taps through
 * the bound handlers, the other a mix of mismatches.
 */
#include <tests/buildtools/PxrcTestHelpers.h>
#include <tests/ui/views/ViewScene.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CSegmentedControl.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewLayout.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>

namespace {

// The layout of a small screen, as a screen's resource source would write it.
const char* const kScreen = R"(resources {
    widget 'view' 1 "TestScreen" {
        frame 0 0 320 480
        value 'bgcl' 0xFFFFFFFF
        children {
            widget 'butn' 2 "Undo" {
                frame 10 10 80 30
                value 'vtag' 100
                string 'outl' "bUndo"
                string 'titl' "Undo"
                string 'actn' "touchUpInside|doUndo"
            }
            widget 'labl' 3 "Name" { frame 100 10 200 30; string 'outl' "saveTitle"; string 'titl' "Sky" }
            widget 'segc' 4 "Aspect" {
                frame 10 60 300 30
                string 'outl' "scAspect"
                string 'titl' "Fit|Fill|Stretch"
                string 'actn' "valueChanged|doAspect"
            }
            widget 'tabl' 5 "Rows" { frame 0 100 320 380; string 'outl' "tableRows"; visible 0 }
        }
    }
})";

struct LayoutScene : ViewScene {
    LayoutScene()
    {
        EXPECT_EQ(RegisterViewClasses(), kResultOK);
        CompileOutcome compiled = CompileText(kScreen, CResourceCompiler::OutputKind::ResourceFile);
        EXPECT_TRUE(compiled.ok) << compiled.error;
        EXPECT_EQ(stream.WriteBytes(compiled.bytes.data(), static_cast<int32_t>(compiled.bytes.size())), kResultOK);
        // Writing leaves the stream's position behind the last byte, so it goes back to the start
        // for LoadLayout to read from.
        EXPECT_EQ(stream.Rewind(), kResultOK);
    }
    vCMemFile stream;
};

} // namespace

TEST(Layouts, AScreenBindsTheCompiledLayoutByName)
{
    LayoutScene scene;
    CView* root = LoadLayout(u"TestScreen", &scene.stream);
    ASSERT_NE(root, nullptr);
    // The taps below are sent through the window, so the root has to be in it before they can
    // reach the layout's controls.
    scene.window.AddSubview(root);
    CButton* undo = nullptr;
    CLabel* title = nullptr;
    CSegmentedControl* aspect = nullptr;
    CTableView* rows = nullptr;
    CLayoutBinding binding;
    binding.Outlet("bUndo", &undo);
    binding.Outlet("saveTitle", &title);
    binding.Outlet("scAspect", &aspect);
    binding.Outlet("tableRows", &rows);
    binding.Action("doUndo", [&scene](CControl&, uint32_t) { scene.log.push_back("undo"); });
    binding.Action("doAspect", [&scene](CControl& c, uint32_t) {
        scene.log.push_back("aspect " + std::to_string(static_cast<CSegmentedControl&>(c).SelectedSegment()));
    });
    std::string problems;
    EXPECT_EQ(binding.Bind(root, &problems), kResultOK) << problems;
    ASSERT_TRUE(undo && title && aspect && rows);
    EXPECT_EQ(undo->Tag(), 100);
    EXPECT_EQ(root->ViewWithTag(100), undo);
    EXPECT_EQ(undo->Frame(), MakeRect(10, 10, 80, 30));
    EXPECT_EQ(undo->CurrentTitle(), vCString(u"Undo"));
    EXPECT_EQ(title->Text(), vCString(u"Sky"));
    EXPECT_EQ(aspect->SegmentCount(), 3);
    EXPECT_EQ(root->BackgroundColour(), 0xFFFFFFFFu);
    EXPECT_TRUE(rows->IsHidden());
    scene.Tap({ 20, 20 });
    // The control starts at x 10 and is 300 wide, three segments of 100, so a tap at 250 lies 240
    // in, which is segment 2.
    scene.Tap({ 250, 70 });
    EXPECT_EQ(scene.log, (std::vector<std::string> { "undo", "aspect 2" }));
}

TEST(Layouts, MissingOutletsAndUnansweredActionsAreReported)
{
    LayoutScene scene;
    CView* root = LoadLayout(u"TestScreen", &scene.stream);
    ASSERT_NE(root, nullptr);
    CLabel* wrongClass = nullptr;
    CButton* missing = nullptr;
    CLayoutBinding binding;
    binding.Outlet("bUndo", &wrongClass); // a button, not a label
    binding.Outlet("bRedo", &missing);
    binding.Action("doUndo", [](CControl&, uint32_t) {});
    std::string problems;
    // Bind does not stop at the first problem: one call reports both bad outlets and also
    // doAspect, which the layout names but this binding leaves out.
    EXPECT_EQ(binding.Bind(root, &problems), kResultNotFound);
    EXPECT_NE(problems.find("outlet bUndo is of another class"), std::string::npos) << problems;
    EXPECT_NE(problems.find("outlet bRedo is not in the layout"), std::string::npos) << problems;
    EXPECT_NE(problems.find("action doAspect has no handler"), std::string::npos) << problems;
    EXPECT_EQ(wrongClass, nullptr);
    EXPECT_EQ(LoadLayout(u"NoSuchScreen", &scene.stream), nullptr);
    // This root never went into a window, so the test has to delete it itself.
    PXDelete(root);
}
