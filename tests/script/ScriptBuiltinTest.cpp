// The built-in procedures: the playback transform and colour they keep, the state stack, Assert, the
// mouse waits and the argument lists they refuse.

#include <tests/script/ScriptInterpreterSupport.h>

namespace {

using namespace interptest;

// Each case runs its statement and then reads the state back on the next script line. The values
// are compared as the script's own text form, so the table also fixes how numbers are written,
// such as 0.001 and 1000.
TEST(ScriptBuiltin, TransformAndColourState)
{
    struct Case {
        const char* statement;
        const char* expression; // read after the statement, as a text
        const char* value;
    };
    // Scale factors are held to 0.001 and 1000, and colour parts to 0 and 1, so (2, -1, 0.5) reads
    // back as 1,0,0.5. Hue wraps instead: 1.25 becomes 0.25 and -0.25 becomes 0.75. A grey has no
    // hue of its own, so the RGB case keeps the 0.3 set just before it while its saturation drops
    // to 0.
    const Case cases[] = {
        { "SetTransScale(0, 5000)", "TransScaleX() + \",\" + TransScaleY()", "0.001,1000" },
        { "SetTransCentre(3, -4)", "TransCentreX() + \",\" + TransCentreY()", "3,-4" },
        { "SetTransRotation(1.5)", "TransRotation()", "1.5" },
        { "SetColourHLS(1.25, 0.5, 0.5)", "ColourH()", "0.25" },
        { "SetColourHLS(-0.25, 0.5, 0.5)", "ColourH()", "0.75" },
        { "SetColourHLS(0.3, 1, 0.5)", "ColourR() + \",\" + ColourG() + \",\" + ColourB()", "1,1,1" },
        { "SetColourHLS(0.3, 0.5, 0.5) SetColourRGB(0.5, 0.5, 0.5)",
            "ColourH() + \",\" + ColourL() + \",\" + ColourS()", "0.3,0.5,0" },
        { "SetColourRGB(2, -1, 0.5)", "ColourR() + \",\" + ColourG() + \",\" + ColourB()", "1,0,0.5" },
        { "SetColourMetal(-3)", "ColourMetal()", "0" },
        { "SetTransScale(2, 2) PushState() SetTransScale(3, 3) PopState()", "TransScaleX()", "2" },
    };
    for (const Case& c : cases) {
        // The leading empty string turns a lone number such as TransRotation() into text, so one
        // declaration of global_v serves all the cases.
        ScriptRunner run(std::string(c.statement) + "\nstring global_v = \"\" + " + c.expression + "\n");
        // No box may appear: values out of range are limited silently, not reported as errors.
        EXPECT_EQ(run.host.boxes, std::vector<std::string> {}) << c.statement;
        EXPECT_EQ(run.Global("global_v"), c.value) << c.statement;
    }
}

// The limit is exact. The 101st push is accepted and the 102nd stops the script with a box that
// names the procedure.
TEST(ScriptBuiltin, StateStackHolds101)
{
    // global_done is declared after the loop, so reading it as 1 proves that the script got past
    // all the pushes.
    ScriptRunner ok("for (int i = 0; i < 101; i++) PushState()\nint global_done = 1\n");
    EXPECT_EQ(ok.Global("global_done"), "1");
    ScriptRunner over("for (int i = 0; i < 102; i++) PushState()\nint global_done = 1\n");
    // This has to be an ASSERT, because the next check indexes the first box.
    ASSERT_FALSE(over.host.boxes.empty());
    EXPECT_NE(over.host.boxes[0].find("PushState()"), std::string::npos);
    // Nothing was pushed, so there is no state to restore; that is an error, not a call without
    // effect.
    ScriptRunner empty("PopState()\n");
    EXPECT_FALSE(empty.host.boxes.empty());
}

TEST(ScriptBuiltin, MalformedArgumentListsAreRefused)
{
    // Among these are too few arguments, too many, a number where the accepted form has a string,
    // a missing closing bracket, text left over after the call, and a function named without its
    // argument list.
    const char* lines[] = {
        "MessageTip(1)",
        "NoteBox(\"t\", 1, 2, 3)",
        "DismissNoteBox(\"x\")",
        "CanvasHighlight(1, 2)",
        "InputBox(3)",
        "SetTransScale(1)",
        "SetColourRGB(1, 2, 3",
        "ScriptFile(\"a.txt\" + 1)",
        "ScriptFile(\"a.txt\") + 1",
        "TransScaleX",
        "SampleColour(1, 2)",
    };
    for (const char* line : lines) {
        ScriptRunner run(std::string(line) + "\nint global_after = 1\n");
        EXPECT_FALSE(run.host.boxes.empty()) << line;
        EXPECT_EQ(run.Global("global_after"), "<none>") << line;
    }
    // The accepted forms change nothing visible and go on.
    ScriptRunner run("MessageTip(\"t\")\nNoteBox(\"t\", 1, 2, 3, 4, 9, 0.5, 7)\nDismissNoteBox()\n"
                     "CanvasHighlight(1, 2, 3)\nDismissCanvasHighlight()\nInputBox(\"q\")\nint global_after = 1\n");
    EXPECT_EQ(run.host.boxes, std::vector<std::string> {});
    EXPECT_EQ(run.Global("global_after"), "1");
}

// A true condition passes without effect. A false one puts a question to the host, and the
// recording host's answer ends the script before the next line.
TEST(ScriptBuiltin, AssertAsksAndNoStops)
{
    ScriptRunner holds("Assert(1 < 2)\nint global_after = 1\n");
    EXPECT_EQ(holds.Global("global_after"), "1");
    ScriptRunner fails("Assert(0)\nint global_after = 1\n");
    ASSERT_EQ(fails.host.boxes.size(), 1u);
    // The part before the bar is the box's title and the rest its message, which gives the
    // script's path, the line counted from 1 and the statement as written.
    EXPECT_EQ(fails.host.boxes[0],
        "Debug 'Assert' failed|/scripts/main.txt\n\rLine: 1  String: Assert(0)\n\r\n\rWould you like to keep running "
        "the script?");
    EXPECT_EQ(fails.Global("global_after"), "<none>");
}

// Reports a pointer so that the mouse waits really hold the script; with the plain recording host
// they end at once.
class PointerHost : public RecordingHost {
public:
    bool HasPointer() override { return true; }
};

TEST(ScriptBuiltin, MouseWaitsEndAtThePointer)
{
    for (const char* wait : { "WaitResumeAtMouse()", "WaitSampleMouse()" }) {
        PointerHost host;
        CScriptInterpreter ip(&host);
        ASSERT_EQ(ip.Start(std::string(wait) + "\nint global_after = 1\n", u"/s.txt"), 0);
        EXPECT_EQ(ip.RunSlice(), 0);
        // The wait takes the interpreter out of the playing state, and an idle slice does not
        // bring it back.
        EXPECT_NE(ip.GetState(), CScriptInterpreter::kStatePlaying) << wait;
        EXPECT_EQ(ip.RunIdleSlice(), 0); // still waiting
        EXPECT_EQ(ip.GlobalVariable(u"global_after"), nullptr);
        // The pointer event alone restores the playing state; the statements after the wait run in
        // the slices that follow.
        ip.OnPointerEvent();
        EXPECT_EQ(ip.GetState(), CScriptInterpreter::kStatePlaying) << wait;
        // A result of 4 means the script is over, where 0 means there is more to come.
        EXPECT_EQ(ip.RunToEnd(10), 4);
        EXPECT_NE(ip.GlobalVariable(u"global_after"), nullptr) << wait;
    }
    // Without a pointer (headless) the waits end at once.
    ScriptRunner headless("WaitResumeAtMouse()\nWaitSampleMouse()\nint global_after = 1\n");
    EXPECT_EQ(headless.Global("global_after"), "1");
}

// A host whose question box answers later, as a dialog does.
class QuestionHost : public RecordingHost {
public:
    // Leaves both output arguments untouched. The interpreter gets the answer later through
    // AnswerQuestion.
    int32_t AskQuestion(const Text& question, bool&, Text&) override
    {
        asked.push_back(Narrow(question));
        return kAnswerLater;
    }
    // Grows by one for each question that reaches the host, so a statement run again with its
    // answer must not add to it.
    std::vector<std::string> asked;
};

// A question shown in a dialog holds the script; the statement that asked runs again with the answer,
// and the question is asked once per evaluation.
TEST(ScriptBuiltin, QuestionsWaitForTheirAnswer)
{
    struct Case {
        const char* script;
        // One answer per asking, in order; the size is also the number of questions expected in
        // total.
        std::vector<bool> answers;
        const char* value; // global_v afterwards
    };
    // The loop case asks three times and counts two passes: true, true, then false. The if case
    // ends at 0 + 1 + 10 = 11, which would come out differently if a line ran twice.
    const Case cases[] = {
        { "flag global_v = YesNoBox(\"Go?\")\n", { true }, "true" },
        { "flag global_v = YesNoBox(\"Go?\")\n", { false }, "false" },
        { "int global_v = 0\nif (YesNoBox(\"Go?\")) global_v = 1\nglobal_v += 10\n", { true }, "11" },
        { "int global_v = 0\nwhile (YesNoBox(\"Again?\")) {\nglobal_v += 1\n}\n", { true, true, false }, "2" },
        { "string global_v = \"a\"\nglobal_v = global_v + YesNoBox(\"Go?\")\n", { true }, "atrue" },
    };
    for (const Case& c : cases) {
        QuestionHost host;
        CScriptInterpreter ip(&host);
        ASSERT_EQ(ip.Start(c.script, u"/s.txt"), 0);
        for (size_t i = 0; i < c.answers.size(); ++i) {
            // Some statements end their slice: slices run until the question is up.
            for (int slice = 0; slice < 10 && !ip.IsAwaitingAnswer(); ++slice)
                EXPECT_EQ(ip.RunSlice(), 0) << c.script;
            ASSERT_TRUE(ip.IsAwaitingAnswer()) << c.script << " answer " << i;
            EXPECT_EQ(ip.RunIdleSlice(), 0); // nothing runs while the dialog is up
            // After answer i the statement runs again without asking, so the count is i + 1 when
            // the next question comes up.
            EXPECT_EQ(host.asked.size(), i + 1) << c.script;
            ip.AnswerQuestion(c.answers[i]);
        }
        EXPECT_EQ(ip.RunToEnd(10), 4) << c.script;
        EXPECT_EQ(host.asked.size(), c.answers.size()) << c.script;
        EXPECT_EQ(host.boxes, std::vector<std::string> {}) << c.script;
        CScriptVarDef::CVariable* v = ip.GlobalVariable(u"global_v");
        std::u16string form;
        ASSERT_TRUE(v && v->TextForm(form)) << c.script;
        EXPECT_EQ(Narrow(form), c.value) << c.script;
    }
}

// Where running the statement again would repeat what it already did, the question is refused with
// its reason; a stop while a question waits ends the script without asking again.
TEST(ScriptBuiltin, QuestionsThatCannotWaitAreRefused)
{
    // Running these again would draw a second random number, repeat a function call under way, or
    // start the loop from its initialiser.
    const char* scripts[] = {
        "string global_v = \"\" + Random() + YesNoBox(\"Go?\")\n",
        "flag ask() { return YesNoBox(\"Go?\") }\nflag global_v = ask()\n",
        "int global_v = 0\nfor (int i = 0; YesNoBox(\"Go?\"); i++) global_v += 1\n",
    };
    for (const char* script : scripts) {
        QuestionHost host;
        CScriptInterpreter ip(&host);
        ASSERT_EQ(ip.Start(script, u"/s.txt"), 0);
        EXPECT_EQ(ip.RunToEnd(10), 4) << script;
        EXPECT_FALSE(ip.IsAwaitingAnswer());
        // The result 4 is the same for a normal end and for an error, so the failure flag has to
        // be checked as well.
        EXPECT_TRUE(ip.HasFailed()) << script;
        ASSERT_EQ(host.boxes.size(), 1u) << script;
        EXPECT_NE(host.boxes[0].find("can wait for its answer only"), std::string::npos) << host.boxes[0];
    }
    QuestionHost host;
    CScriptInterpreter ip(&host);
    ASSERT_EQ(ip.Start("flag global_v = YesNoBox(\"Go?\")\nint global_after = 1\n", u"/s.txt"), 0);
    EXPECT_EQ(ip.RunSlice(), 0);
    ASSERT_TRUE(ip.IsAwaitingAnswer());
    // The stop takes effect in the next slice, which ends the script although the question was
    // never answered.
    ip.RequestStop();
    EXPECT_EQ(ip.RunSlice(), 4);
    EXPECT_EQ(ip.GetState(), CScriptInterpreter::kStateStopped);
    EXPECT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(ip.GlobalVariable(u"global_after"), nullptr);
}

} // namespace
