// The script recorder in the whole application on a headless screen, attached as the program attaches
// it: the "Record Script" command starts a recording, a finger paints a stroke through the touch
// pipeline, a few commands follow, the painting is saved with its recording and opened again, and
// recording goes on where it stopped.

#include <resources/ResourceIds.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/script/ScriptTestSupport.h>
#include <tests/support/TempDir.h>

#include <foundation/vCCmdTarget.h>
#include <script/CScriptManager.h>
#include <ui/managers/CPX3UIManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
    (void)ui->ExecuteMenuCommand(ResourceIds::kCmdUndo, nullptr); // its own result is not the point here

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

// A short session recorded on a small painting and saved with its recording: three tools (oil,
// pencil, knife), each selected as a painter picks it and drawn once, and a colour between them. The
// program's play test plays that recording back and compares the cells: when PX_RECORDED_PAINTING
// names a file, the painting is saved there for it.
TEST(ScriptWhole, ASmallRecordedSessionIsSavedForPlayback)
{
    TempDir home;
    CScriptManager scripts;
    wholeapp::WholeSession session(home.Path());
    ASSERT_EQ(session.result, 0);
    CHCRBackbone* backbone = session.Backbone();
    auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
    ASSERT_NE(backbone, nullptr);
    ASSERT_NE(ui, nullptr);
    CProjectInfo request;
    request.nWidth = 160;
    request.nHeight = 120;
    request.fResolution = 72.0f;
    request.sName = vCString(u"Recorded");
    ASSERT_EQ(
        backbone->OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&request), 0, 1), kResultOK);
    scripts.Attach(backbone, ui);
    session.Wait(0.2); // past the first 99 ms, when presses on the canvas are dropped

    ASSERT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdRecordScript, nullptr), kResultOK);
    ASSERT_EQ(scripts.GetStateValue(), CScriptManager::kStateRecording);
    struct Step {
        int32_t tool;
        host::Point from, to;
    };
    // The small painting lies in the middle of the 1024 x 768 point screen.
    const Step steps[] = {
        { 4900, { 470, 350 }, { 550, 410 } },
        { 4901, { 470, 410 }, { 550, 360 } },
        { 4905, { 480, 340 }, { 540, 420 } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tool);
        const std::vector<uint8_t> before = session.Composite();
        ASSERT_EQ(ui->ExecuteCommand(ResourceIds::kParamToolSelect, step.tool, 0, nullptr, 0), kResultOK);
        ASSERT_EQ(backbone->GetCurrentTool()->GetToolID(), step.tool);
        session.Stroke(step.from, step.to);
        EXPECT_TRUE(session.Composite() != before) << "the stroke painted nothing";
        if (step.tool == 4900) {
            // A recording keeps a colour in 8 bits a channel, so a colour on that grid plays back as it
            // was painted.
            SColourRecord colour = backbone->GetColourRecord();
            colour.Foreground.R = 51.0f / 255.0f;
            colour.Foreground.G = 77.0f / 255.0f;
            colour.Foreground.B = 229.0f / 255.0f;
            colour.Foreground.A = 1;
            ASSERT_EQ(
                backbone->OnMessage(ResourceIds::kMsgColourRecord, 0, reinterpret_cast<PXMsgWord>(&colour), 0, 1), 0);
        }
    }
    const std::vector<std::string> lines = scripttest::RecordingLines(scripts.GetRecordingPath());
    EXPECT_EQ(CountStarting(lines, "<StrokeEvent>"), 3u);
    EXPECT_EQ(CountContaining(lines, "CommandID: CID_ToolSelect"), 3u);
    EXPECT_EQ(CountContaining(lines, "Painting Width: 160"), 1u);

    const char* wanted = std::getenv("PX_RECORDED_PAINTING");
    const std::string path = wanted && *wanted ? std::string(wanted) : home.File("Recorded.ptg");
    std::filesystem::remove(path);
    CProjectInfo target;
    target.sName = vCString(u"Recorded");
    ASSERT_EQ(kResultOK, target.sPath.SetFromUTF8(path));
    ASSERT_EQ(backbone->OnMessage(ResourceIds::kMsgSave, 0, reinterpret_cast<PXMsgWord>(&target), 0, 1), kResultOK);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(scripts.StopRecordingAndPlayback(), kResultOK);
    CScriptManager::Detach(backbone, ui);
}

} // namespace
