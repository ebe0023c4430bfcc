// Scripts in the painting window, on a running application over the headless display: "Load Script"
// plays the chosen file in slices of the window's run loop; messages become alerts, failures reach
// the painter, YesNoBox waits for the dialog's answer and a mouse wait for the next pointer event.

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/script/ScriptInterpreterSupport.h>
#include <tests/support/TempDir.h>

#include <foundation/FileSystemOps.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <imaging/ColourModels.h>
#include <script/CScriptWindowPlayer.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CModalView.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace interptest;

// A file list that chooses the file it is given at once (an empty path: the painter cancels).
class GivenChooser : public CContentFileChooser {
public:
    int32_t ChooseFile(uint32_t, int32_t, vCFRef& file, const vCFTypeList&, int32_t*) override
    {
        ++asked;
        if (path.empty())
            return 2;
        vCString text;
        (void)text.SetFromUTF8(path);
        return file.SetFullPath(text);
    }
    std::string path;
    int asked { 0 };
};

// A file list that stays up and answers later, as the program's does: the test gives the answer.
class LaterChooser : public CContentFileChooser {
public:
    explicit LaterChooser(CPX3FileLocationManager& locations)
        : m_locations(locations)
    {
    }
    int32_t ChooseFile(uint32_t, int32_t open, vCFRef& file, const vCFTypeList&, int32_t*) override
    {
        if (!m_locations.CanAnswerLater())
            return kResultBadFormat;
        vCString name;
        file.GetFileName(name);
        asked.push_back(open ? "open" : "save " + name.ToUTF8()); // an open names its folder only
        return kAnswerLater;
    }
    // The painter chooses path; an empty path cancels.
    void Answer(const std::string& path)
    {
        vCFRef file;
        vCString text;
        (void)text.SetFromUTF8(path);
        if (!path.empty())
            ASSERT_EQ(file.SetFullPath(text), 0);
        m_locations.AnswerChoice(path.empty() ? kResultNotFound : kResultOK, file, 0);
    }
    std::vector<std::string> asked;

private:
    CPX3FileLocationManager& m_locations;
};

class ScriptWindowPlayerTest : public testing::Test {
protected:
    ScriptWindowPlayerTest()
        : session(home.Path())
    {
    }
    void SetUp() override
    {
        ASSERT_EQ(session.result, 0);
        ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
        ASSERT_NE(ui, nullptr);
        ASSERT_NE(ui->GetFileLocations(), nullptr);
        window.SetFrame(MakeRect(0, 0, 1024, 768));
        session.Wait(0.2);
    }
    void TearDown() override
    {
        if (ui) {
            ui->SetScriptPlayer(nullptr);
            ui->GetFileLocations()->SetChooser(nullptr);
        }
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = home.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    CColourFloats Colour()
    {
        CColourFloats colour {};
        vCCmdTarget sender;
        (void)sender.QueryBackbone(ResourceIds::kMsgForegroundColour, 0, reinterpret_cast<PXMsgWord>(&colour), 0);
        return colour;
    }

    TempDir home;
    wholeapp::WholeSession session;
    CPX3UIManager* ui { nullptr };
    LogCatcher log;
    CViewRuntime runtime { session.display.Loop() };
    CViewWindow window { runtime };
};

TEST_F(ScriptWindowPlayerTest, LoadScriptPlaysTheChosenFileInSlices)
{
    // Without a player the command refuses.
    EXPECT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdLoadScript, nullptr), kResultBadFormat);
    CScriptWindowPlayer player(session.display, session.app);
    ui->SetScriptPlayer(&player);
    GivenChooser chooser;
    ui->GetFileLocations()->SetChooser(&chooser);
    // A cancelled choice plays nothing.
    EXPECT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdLoadScript, nullptr), kResultOK);
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_FALSE(player.IsPlaying());
    chooser.path = Write("s.txt", "MessageBox(\"width \" + PaintingWidth())\nWait: 0:1\nSetColourRGB(0.25, 0, 0)\n");
    EXPECT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdLoadScript, nullptr), kResultOK);
    ASSERT_TRUE(player.IsPlaying());
    // A second script waits for the first to end.
    EXPECT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdLoadScript, nullptr), kResultBadArgument);
    session.Wait(0.3);
    ASSERT_FALSE(session.display.Alerts().empty());
    EXPECT_EQ(session.display.Alerts().back(), "Message: width " + std::to_string(session.Canvas()->GetWidth()));
    EXPECT_TRUE(player.IsPlaying()); // the Wait still runs
    EXPECT_NE(Colour().R, 0.25f);
    session.Wait(1.2);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(Colour().R, 0.25f);
}

TEST_F(ScriptWindowPlayerTest, FailuresReachThePainter)
{
    CScriptWindowPlayer player(session.display, session.app);
    EXPECT_EQ(player.Play(home.File("missing.txt")), kResultCannotOpen);
    ASSERT_EQ(player.Play(Write("bad.txt", "int x = 1\nnonsense here\n")), kResultOK);
    session.Wait(0.3);
    EXPECT_FALSE(player.IsPlaying());
    bool told = false;
    for (const std::string& line : log.logs)
        told = told || (line.find("bad.txt") != std::string::npos && line.find("Line: 2") != std::string::npos);
    EXPECT_TRUE(told);
}

TEST_F(ScriptWindowPlayerTest, QuestionsShowADialogAndTheScriptWaits)
{
    CScriptWindowPlayer player(session.display, session.app);
    player.SetDialogWindow(&window);
    CModalTestDriver driver(window);
    struct Case {
        int32_t button; // 0 yes, 1 no
        float blue;
    };
    for (const Case& c : { Case { 0, 1.0f }, Case { 1, 0.0f } }) {
        ASSERT_EQ(
            player.Play(Write("q.txt", "SetColourRGB(1, 0, 0)\nif (YesNoBox(\"Blue?\")) SetColourRGB(0, 0, 1)\n")),
            kResultOK);
        session.Wait(0.5);
        ASSERT_NE(driver.Top(), nullptr);
        EXPECT_TRUE(player.IsPlaying()); // waiting for the answer
        EXPECT_EQ(Colour().R, 1.0f);
        ASSERT_TRUE(driver.PressButton(c.button));
        session.Wait(0.5);
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_EQ(Colour().B, c.blue) << c.button;
    }
}

TEST_F(ScriptWindowPlayerTest, MouseWaitEndsAtTheNextPointerEvent)
{
    CScriptWindowPlayer player(session.display, session.app);
    ASSERT_EQ(player.Play(Write("m.txt", "WaitSampleMouse()\nSetColourRGB(0.25, 0, 0)\n")), kResultOK);
    session.Wait(0.5);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_NE(Colour().R, 0.25f);
    session.display.Down(1, { 400, 300 });
    session.Wait(0.3);
    session.display.Up(1, { 400, 300 });
    session.Wait(0.3);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(Colour().R, 0.25f);
}

// The file dialogs of file variables show the file list and the script waits for the painter's choice;
// a cancelled list chooses nothing and the script goes on.
TEST_F(ScriptWindowPlayerTest, FileDialogsWaitForTheFileList)
{
    CScriptWindowPlayer player(session.display, session.app);
    player.SetDialogWindow(&window);
    LaterChooser chooser(*ui->GetFileLocations());
    ui->GetFileLocations()->SetChooser(&chooser);
    vCFolderRef exports;
    ASSERT_EQ(GetExportsFolderPath(exports), 0);
    vCString folder;
    exports.GetPath(folder);
    const std::string dir = folder.ToUTF8() + (folder.ToUTF8().back() == '/' ? "" : "/");
    ASSERT_TRUE(std::filesystem::create_directories(dir) || std::filesystem::is_directory(dir));
    ASSERT_TRUE(WriteWholeFile(dir + "in.bin", "\x07"));
    const std::string script = "SetColourRGB(0.5, 0, 0)\nfile src\nfile dst\nint v = 0\n"
                               "if (src.LoadDialog()) v = src.ReadUint8()\n"
                               "if (dst.SaveDialog(\"copy.bin\")) dst.WriteUint8(v + 1)\n"
                               "dst.Close()\nSetColourRGB(0.25, 0, 0)\n";
    struct Case {
        std::string open, save; // the painter's choices; empty: cancelled
        std::string written; // what out.bin holds afterwards
    };
    const Case cases[] = { { "", "", "" }, { dir + "in.bin", dir + "out.bin", "\x08" } };
    for (const Case& c : cases) {
        chooser.asked.clear();
        ASSERT_EQ(player.Play(Write("f.txt", script)), kResultOK);
        session.Wait(0.3);
        ASSERT_EQ(chooser.asked, std::vector<std::string> { "open" });
        EXPECT_TRUE(player.IsPlaying()); // waiting for the list
        chooser.Answer(c.open);
        session.Wait(0.3);
        ASSERT_EQ(chooser.asked.size(), 2u);
        EXPECT_EQ(chooser.asked[1], "save copy.bin");
        EXPECT_TRUE(player.IsPlaying());
        EXPECT_NE(Colour().R, 0.25f);
        chooser.Answer(c.save);
        session.Wait(0.3);
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_EQ(Colour().R, 0.25f);
        EXPECT_EQ(ReadWholeFile(dir + "out.bin"), c.written);
    }
    EXPECT_TRUE(session.display.Alerts().empty());
}

// A recorded stroke that rests between two samples: a tool that walks the curve and lays dabs at rest
// takes the resting sample again at every tick of the rest, as the finger's heartbeat gave it; a tool
// that does not (the oil brush), or one that times its rest itself (the ink pen), takes only the lines;
// and a stroke whose header says that its resting samples are among its lines takes only those.
TEST_F(ScriptWindowPlayerTest, AStrokeThatRestsFeedsTheRestingSampleToToolsThatPaintAtRest)
{
    struct Case {
        int32_t tool;
        bool repeats;
        bool restsRecorded;
    };
    const Case cases[] = { { 4918, true, false }, { 4913, true, false }, { 4900, false, false }, { 4917, false, false },
        { 4918, false, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << (c.restsRecorded ? " with its rests recorded" : ""));
        int32_t samples[2] = { 0, 0 };
        for (int32_t rest = 0; rest < 2; ++rest) {
            const std::string wait = rest ? "0.600" : "0.000";
            const std::string script
                = "<Events>\nEvType: Command\tCommandID: ToolPreset\tToolID: " + std::to_string(c.tool)
                + "\n<StrokeEvent>\n<StrokeHeader>\n<EventPt>\tLoc: (300, 300)\tPr: 0.5\t</EventPt>\n"
                + (c.restsRecorded ? "RestingSamples: YES\n" : "")
                + "</StrokeHeader>\n"
                  "\tLoc: (320, 305)\tPr: 0.5\n\tLoc: (340, 310)\tPr: 0.5\n"
                  "\tWait: "
                + wait
                + "s\tLoc: (360, 315)\tPr: 0.5\n"
                  "\tLoc: (380, 320)\tPr: 0.5\n</StrokeEvent>\n</Events>\n";
            CScriptWindowPlayer player(session.display, session.app);
            ASSERT_EQ(player.Play(Write("rest.txt", script)), kResultOK);
            session.Wait(1.2);
            ASSERT_FALSE(player.IsPlaying());
            CToolBase* tool = session.Backbone()->GetCurrentTool();
            ASSERT_NE(tool, nullptr);
            ASSERT_EQ(tool->GetToolID(), c.tool);
            samples[rest] = tool->GetSampleCount();
        }
        EXPECT_GT(samples[0], 0);
        if (c.repeats)
            EXPECT_GE(samples[1], samples[0] + 10) << "a rest of 0.6 s gives about thirty ticks";
        else
            EXPECT_EQ(samples[1], samples[0]);
    }
}

} // namespace
