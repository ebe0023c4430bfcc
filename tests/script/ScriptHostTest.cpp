// The built-ins that ask the program (the painting's size, the current tool, the pointer, the keyboard,
// colour samples, sounds, the question box and the file dialogs), played headless on a running
// application: the backbone answers, and what needs a window is refused with its reason.

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/script/ScriptInterpreterSupport.h>
#include <tests/support/TempDir.h>

#include <app/AppKeyInput.h>
#include <app/CPenInput.h>
#include <canvas/CCanvasPresetInfo.h>
#include <foundation/vCCmdTarget.h>
#include <script/CScriptBackboneHost.h>
#include <script/CScriptHeadlessRun.h>
#include <script/ScriptPaths.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace interptest;

// The backbone's host with its reports kept.
struct Host : CScriptBackboneHost {
    void ShowMessage(const Text& text, const Text& title) override
    {
        boxes.push_back(Narrow(title) + "|" + Narrow(text));
    }
    std::vector<std::string> boxes;
};

class ScriptHostTest : public testing::Test {
protected:
    ScriptHostTest()
        : session(home.Path())
    {
    }
    void SetUp() override
    {
        ASSERT_EQ(session.result, 0);
        ASSERT_NE(session.Backbone(), nullptr);
        ASSERT_NE(session.Canvas(), nullptr);
    }

    // Runs a script on the application: the global named global_v as a text ("<none>" when the script
    // stopped before it).
    std::string Run(const std::string& script)
    {
        host.boxes.clear();
        CScriptInterpreter ip(&host);
        EXPECT_EQ(ip.Start(script, u"/s.txt"), 0);
        (void)ip.RunToEnd(100); // the reports say how it ended
        CScriptVarDef::CVariable* v = ip.GlobalVariable(u"global_v");
        std::u16string form;
        return v && v->TextForm(form) ? Narrow(form) : "<none>";
    }
    std::string Value(const std::string& expression) { return Run("string global_v = \"\" + " + expression + "\n"); }

    TempDir home;
    wholeapp::WholeSession session;
    Host host;
};

TEST_F(ScriptHostTest, PaintingAndToolValuesComeFromTheBackbone)
{
    CProjectInfo* info = nullptr;
    vCCmdTarget sender;
    (void)sender.QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0);
    ASSERT_NE(info, nullptr);
    info->fResolution = 150.9f; // read truncated
    (void)sender.NotifyBackbone(ResourceIds::kMsgSelectTool, 0, 4900, 0);
    CToolBase* tool = session.Backbone()->GetCurrentTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->GetToolID(), 4900);
    ASSERT_EQ(tool->SetProperty(ResourceIds::kPropSize, 0.25f), 0);
    struct Case {
        std::string expression;
        std::string value;
    };
    const Case cases[] = {
        { "PaintingWidth()", std::to_string(info->nWidth) },
        { "PaintingHeight()", std::to_string(info->nHeight) },
        { "PaintingDPI()", "150" },
        { "CurrentToolID()", "4900" },
        { "CurrentToolSetting(" + std::to_string(ResourceIds::kPropSize) + ")", "0.25" },
        { "LayerCount()", std::to_string(session.Canvas()->GetLayerManager()->GetCount()) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Value(c.expression), c.value) << c.expression;
        EXPECT_EQ(host.boxes, std::vector<std::string> {}) << c.expression;
    }
    // The tool follows the backbone's choice at every call.
    (void)sender.NotifyBackbone(ResourceIds::kMsgSelectTool, 0, 4901, 0);
    ASSERT_NE(session.Backbone()->GetCurrentTool(), nullptr);
    EXPECT_EQ(Value("CurrentToolID()"), std::to_string(session.Backbone()->GetCurrentTool()->GetToolID()));
}

TEST_F(ScriptHostTest, PointerAndKeys)
{
    // Before any sample the pointer values are the resting sample's.
    EXPECT_EQ(Value("MouseX() + \",\" + MouseY() + \",\" + MousePressure() + \",\" + MouseTilt() + \",\" + "
                    "MouseOrientation() + \",\" + MouseInverted() + \",\" + MouseEventType()"),
        "0,0,1,1,0,false,-1");
    // A finger on the window: SampleMouse finds it on the canvas, where the canvas's own mapping puts it.
    session.display.Down(1, { 300, 200 });
    session.Wait(0.2);
    CPenInput* pen = GetPenInput();
    ASSERT_NE(pen, nullptr);
    const vCRPoint window { pen->GetSample().x, pen->GetSample().y };
    ASSERT_GT(window.x, 0.0f); // the finger's place, not the resting sample's
    const vCRPoint expected = session.Canvas()->ViewToCanvasPoint(&window);
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g", static_cast<double>(expected.x), static_cast<double>(expected.y));
    EXPECT_EQ(Run("SampleMouse()\nstring global_v = \"\" + MouseX() + \",\" + MouseY()\n"), text);
    session.display.Up(1, { 300, 200 });
    session.Wait(0.2);
    // The modifier keys as the application's keyboard holds them; the button is never down here.
    GetAppKeyInput()->ModifiersChanged(host::KeyModifiers::Shift | host::KeyModifiers::Alt);
    EXPECT_EQ(Value("KeyShiftIsDown() + \",\" + KeyAltIsDown() + \",\" + MouseButtonIsDown()"), "true,true,false");
    GetAppKeyInput()->ReleaseModifiers();
    EXPECT_EQ(Value("KeyShiftIsDown() + \",\" + KeyAltIsDown()"), "false,false");
}

TEST_F(ScriptHostTest, SampleColourTakesThePaintingsColour)
{
    CCanvas* canvas = session.Canvas();
    const uint32_t before = canvas->GetSampledColour();
    EXPECT_EQ(Run("SampleColour(10, 10)\nint global_v = 1\n"), "1");
    EXPECT_EQ(host.boxes, std::vector<std::string> {});
    EXPECT_NE(canvas->GetSampledColour(), before);
    // Outside the painting nothing is sampled and the script goes on.
    const uint32_t sampled = canvas->GetSampledColour();
    EXPECT_EQ(Run("SampleColour(-5, 1e9)\nint global_v = 1\n"), "1");
    EXPECT_EQ(canvas->GetSampledColour(), sampled);
}

// What needs a window or a sound the program cannot play stops the script with its reason, and
// changes nothing: no file is made, the statements after it never run.
TEST_F(ScriptHostTest, RefusalsSayWhyAndChangeNothing)
{
    const std::string folder = home.File("allowed");
    std::filesystem::create_directories(folder);
    {
        std::ofstream(folder + "/noise.wav") << "not a sound";
    }
    ScriptPaths::AllowFolder(std::u16string(folder.begin(), folder.end()));
    struct Case {
        std::string statement;
        std::string reason;
    };
    const Case cases[] = {
        { "flag global_v = YesNoBox(\"Go on?\")", "YesNoBox needs a window" },
        { "file f\nflag global_v = f.LoadDialog()", "file dialogs need a window" },
        { "file f\nflag global_v = f.SaveDialog(\"" + folder + "/made.txt\")", "file dialogs need a window" },
        { "PlaySoundFile(\"" + folder + "/noise.wav\")", "cannot be played" },
        { "PlaySoundFile(\"" + folder + "/missing.wav\")", "cannot be played" },
        { "PlaySoundFile(\"/etc/passwd\")", "may not use this path" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.statement + "\nint global_after = 1\n"), "<none>") << c.statement;
        ASSERT_EQ(host.boxes.size(), 1u) << c.statement;
        EXPECT_NE(host.boxes[0].find("ScriptError|/s.txt"), std::string::npos) << host.boxes[0];
        EXPECT_NE(host.boxes[0].find(c.reason), std::string::npos) << host.boxes[0];
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/made.txt"));
    // A file variable that names its file already opens it without a dialog.
    {
        std::ofstream(folder + "/named.txt") << "x";
    }
    EXPECT_EQ(Run("file f\nflag opened = f.Open(\"" + folder
                  + "/named.txt\", true)\nf.Close()\nflag global_v = f.LoadDialog()\n"),
        "true");
    EXPECT_EQ(host.boxes, std::vector<std::string> {});
    ScriptPaths::ClearAllowedFolders();
}

// The headless player answers through the backbone too: a script that asks for the painting's size
// runs to its end.
TEST_F(ScriptHostTest, HeadlessRunAnswersThePaintingsSize)
{
    CScriptHeadlessRun run(session.Backbone());
    run.SetQuiet(true);
    EXPECT_EQ(
        run.Play("if (PaintingWidth() < 1) MessageBox(\"no size\")\nMessageBox(\"w \" + PaintingWidth())\n", u"/s.txt"),
        CScriptHeadlessRun::Outcome::Done);
    EXPECT_NE(run.GetReports().find("w " + std::to_string(session.Canvas()->GetWidth())), std::string::npos)
        << run.GetReports();
}

// The playback transform's centre starts at the painting's middle and the script colour at the current
// colour and metal value; a PushState and PopState that change nothing leave the current colour alone
// (a stroke after them paints as before), and one that restores another colour sends it whole.
TEST_F(ScriptHostTest, TransformAndColourStartFromThePainting)
{
    vCCmdTarget sender;
    const auto word = [](auto* p) { return reinterpret_cast<PXMsgWord>(p); };
    float red[3] = { 0.75f, 0.25f, 0.125f };
    ASSERT_EQ(sender.NotifyBackbone(ResourceIds::kMsgForegroundColour + 1, word(&sender), word(red), 0), 0);
    float metal = 0.5f;
    (void)sender.NotifyBackbone(ResourceIds::kMsgMetallicValue, word(&sender), word(&metal), 0);
    const auto current = [&] {
        float colour[7] {};
        (void)sender.QueryBackbone(ResourceIds::kMsgForegroundColour, 0, word(colour), 0);
        float m = 0;
        (void)sender.QueryBackbone(ResourceIds::kMsgMetallicValue, 0, word(&m), 0);
        return std::vector<float> { colour[0], colour[1], colour[2], colour[3], colour[4], colour[5], m };
    };
    const std::vector<float> before = current();
    ASSERT_EQ(before[0], 0.75f);
    EXPECT_EQ(Value("TransCentreX() + \",\" + TransCentreY()"),
        Value("(PaintingWidth() / 2.0) + \",\" + (PaintingHeight() / 2.0)"));
    EXPECT_EQ(
        Value("ColourR() + \",\" + ColourG() + \",\" + ColourB() + \",\" + ColourMetal()"), "0.75,0.25,0.125,0.5");
    EXPECT_EQ(Run("PushState()\nPopState()\nstring global_v = \"ok\"\n"), "ok");
    EXPECT_EQ(current(), before);
    // A colour set by another way than the script's is put back whole by PopState.
    EXPECT_EQ(
        Run("PushState()\nSetColourRGB(0, 0, 1)\nSetColourMetal(0)\nPopState()\nstring global_v = \"ok\"\n"), "ok");
    EXPECT_EQ(current(), before);
    EXPECT_EQ(host.boxes, std::vector<std::string> {});
}

// The headless player that the play command runs: every stop with an error is a script error (the
// command then exits 1), a script that runs to its end is done.
TEST_F(ScriptHostTest, HeadlessRunReportsEveryErrorStop)
{
    struct Case {
        const char* name;
        std::string script;
        CScriptHeadlessRun::Outcome outcome;
        const char* report;
    };
    using Outcome = CScriptHeadlessRun::Outcome;
    const Case cases[] = {
        { "a clean end", "int a = 1\n", Outcome::Done, "" },
        { "exit", "exit\nint a = (\n", Outcome::Done, "" },
        { "an Events block left open", "<Events>\nint a = 1\n", Outcome::Done, "" },
        { "a statement error", "int a = 1\nint b = (\n", Outcome::ScriptError, "Line: 2" },
        { "the statement limit", "int a = 0\nwhile (1) { a++ }\n", Outcome::ScriptError, "its limit" },
        { "an unclosed stroke block", "<Events>\n<StrokeEvent>\n", Outcome::ScriptError,
            "> block not closed.  Was opened on line: 2" },
        { "an unclosed comment", "int a = 1\n/* never closed\nint b = 2\n", Outcome::ScriptError,
            "Line: 2  String: /* never closed" },
        { "a skipped block left open", "if (0) {\nint b = 2\n", Outcome::ScriptError, "Block '{' not closed with '}'" },
        { "a failed Assert", "Assert(1 == 2)\nint b = 2\n", Outcome::ScriptError, "Debug 'Assert' failed" },
        { "too many blank lines", std::string(65, '\n'), Outcome::ScriptError, "Too many blank lines" },
        { "nesting too deep", "int a = " + std::string(2000, '(') + "1" + std::string(2000, ')') + "\n",
            Outcome::ScriptError, "nested more than" },
    };
    for (const Case& c : cases) {
        CScriptHeadlessRun run(session.Backbone());
        run.SetQuiet(true);
        run.SetStatementLimit(5000);
        EXPECT_EQ(run.Play(c.script, u"/s.txt"), c.outcome) << c.name << ": " << run.GetReports();
        if (*c.report)
            EXPECT_NE(run.GetReports().find(c.report), std::string::npos) << c.name << ": " << run.GetReports();
        else
            EXPECT_EQ(run.GetReports(), "") << c.name;
    }
}

} // namespace
