// The script recorder in the whole application on a headless screen, attached as the program attaches
// it: the "Record Script" command starts a recording, a finger paints a stroke through the touch
// pipeline, a few commands follow, the painting is saved with its recording and opened again, and
// recording goes on where it stopped.

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/script/ScriptTestSupport.h>
#include <tests/support/TempDir.h>

#include <foundation/vCCmdTarget.h>
#include <script/CScriptManager.h>
#include <ui/managers/CPX3UIManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

size_t CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

size_t CountContaining(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

TEST(ScriptWhole, AStrokeAndCommandsRecordSaveReopenAndKeepRecording)
{
    TempDir home;
    CScriptManager scripts;
    wholeapp::WholeSession session(home.Path());
    ASSERT_EQ(session.result, 0);
    CHCRBackbone* backbone = session.Backbone();
    auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
    ASSERT_NE(backbone, nullptr);
    ASSERT_NE(ui, nullptr);
    scripts.Attach(backbone, ui);
    session.Wait(0.2); // past the first 99 ms, when presses on the canvas are dropped

    ASSERT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdRecordScript, nullptr), kResultOK);
    ASSERT_EQ(scripts.GetStateValue(), CScriptManager::kStateRecording);
    session.Stroke({ 300, 300 }, { 520, 380 });
    // Commands: a colour from the colour record, the tool's weight, an undo.
    SColourRecord colour = backbone->GetColourRecord();
    colour.Foreground.R = 1;
    colour.Foreground.G = 0;
    colour.Foreground.B = 0;
    colour.Foreground.A = 1;
    EXPECT_EQ(backbone->OnMessage(ResourceIds::kMsgColourRecord, 0, reinterpret_cast<PXMsgWord>(&colour), 0, 1), 0);
    float weight = 0.25f;
    (void)backbone->OnMessage(ResourceIds::kMsgToolWeight, 0, reinterpret_cast<PXMsgWord>(&weight), 0, 1);
    (void)ui->ExecuteMenuCommand(CPX3UIManager::kCmdUndo, nullptr); // its own result is not the point here

    const std::vector<std::string> before = scripttest::RecordingLines(scripts.GetRecordingPath());
    EXPECT_EQ(CountStarting(before, "<StrokeEvent>"), 1u);
    EXPECT_GE(CountStarting(before, "\tWait: "), 2u) << "the stroke's samples";
    EXPECT_EQ(CountStarting(before, "</StrokeEvent>"), 1u);
    EXPECT_EQ(CountContaining(before, "CommandID: ToolPreset\tToolID: 4900"), 1u) << "the oil brush described";
    EXPECT_EQ(CountContaining(before, "CommandID: SetForeColour\tParamType: Pixel\tValue: { 0x0FFFF0000 }"), 1u);
    EXPECT_EQ(CountContaining(before, "CommandID: SetToolWeight\tParamType: real\tValue: { 0.25 }"), 1u);
    EXPECT_EQ(CountContaining(before, "CommandID: Undo"), 1u);

    // Saved with the painting, then opened again: the recording comes back in a new file and resumes.
    const std::string path = home.File("Recorded.ptg");
    CProjectInfo target;
    target.sName = vCString(u"Recorded");
    ASSERT_EQ(kResultOK, target.sPath.SetFromUTF8(path));
    ASSERT_EQ(backbone->OnMessage(ResourceIds::kMsgSave, 0, reinterpret_cast<PXMsgWord>(&target), 0, 1), kResultOK);
    const std::string firstFile = scripts.GetRecordingPath().ToUTF8();
    CProjectInfo source;
    source.sPath = target.sPath;
    ASSERT_EQ(backbone->OnMessage(ResourceIds::kMsgOpen, 0, reinterpret_cast<PXMsgWord>(&source), 0, 1), kResultOK);
    EXPECT_EQ(scripts.GetStateValue(), CScriptManager::kStateRecording);
    EXPECT_FALSE(std::filesystem::exists(firstFile)) << "the previous recording file is gone";
    EXPECT_TRUE(scripts.IsToolRecorded(4900));
    const std::vector<std::string> reopened = scripttest::RecordingLines(scripts.GetRecordingPath());
    ASSERT_GE(reopened.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), reopened.begin()));

    session.Wait(0.2);
    session.Stroke({ 300, 500 }, { 480, 560 });
    const std::vector<std::string> after = scripttest::RecordingLines(scripts.GetRecordingPath());
    EXPECT_EQ(CountStarting(after, "<StrokeEvent>"), 2u);
    EXPECT_EQ(CountContaining(after, "CommandID: ToolPreset"), 1u) << "the tool set came back with the painting";

    // Stopping ends the recording; a save then carries none.
    EXPECT_EQ(scripts.StopRecordingAndPlayback(), kResultOK);
    EXPECT_EQ(scripts.GetStateValue(), CScriptManager::kStateIdle);
    CScriptManager::Detach(backbone, ui);
}

} // namespace
