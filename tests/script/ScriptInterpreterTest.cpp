// Whole scripts run in the idle-slice loop: statements, blocks, loops, functions, nested files,
// limits, reports and the faults the run loop must survive.

#include <script/ScriptSource.h>
#include <tests/script/ScriptInterpreterSupport.h>

namespace {

using namespace interptest;

std::string Join(const std::vector<std::string>& lines, const char* end)
{
    std::string out;
    for (const auto& line : lines)
        out += line + end;
    return out;
}

// UTF-16 little endian with its mark, from ASCII.
std::string Utf16(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

const std::vector<std::string> kProgram = {
    "// A program with every control statement.",
    "int global_sum = 0",
    "int global_odd = 0",
    "string global_text = \"\"",
    "intarray global_a",
    "/* a comment",
    "   over lines */ int global_loops = 0",
    "for (int i = 0; i < 10; i++) {",
    "    if (i == 7) break;",
    "    if (i % 2 == 1) {",
    "        global_odd++",
    "        continue",
    "    } else {",
    "        global_sum += i",
    "    }",
    "    global_a.Add(i)",
    "}",
    "int k = 3",
    "while (k > 0) { k--; global_loops += 1 }",
    "if (global_sum > 100) global_text = \"big\"",
    "else if (global_sum == 12) global_text = \"twelve\"",
    "else global_text = \"other\"",
    "global_text += \"!\" + global_a.GetSize()",
};

TEST(ScriptRun, ControlStatementsInEveryEncoding)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "utf8 lf", Join(kProgram, "\n") },
        { "utf8 crlf", Join(kProgram, "\r\n") },
        { "utf8 bom, no last line end",
            "\xEF\xBB\xBF" + Join(kProgram, "\n").substr(0, Join(kProgram, "\n").size() - 1) },
        { "utf16 crlf", Utf16(Join(kProgram, "\r\n")) },
        { "utf16 lf", Utf16(Join(kProgram, "\n")) },
    };
    for (const Case& c : cases) {
        ScriptRunner run(c.bytes);
        EXPECT_EQ(run.host.boxes, std::vector<std::string> {}) << c.name;
        EXPECT_TRUE(run.Ended()) << c.name;
        EXPECT_EQ(run.Global("global_sum"), "12") << c.name; // 0 + 2 + 4 + 6
        EXPECT_EQ(run.Global("global_odd"), "3") << c.name;
        EXPECT_EQ(run.Global("global_loops"), "3") << c.name;
        EXPECT_EQ(run.Global("global_text"), "twelve!4") << c.name;
    }
}

TEST(ScriptRun, SourceNormalisation)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        { "a\nb", u"a\r\nb\r\n" },
        { "a\r\nb\r\n", u"a\r\nb\r\n" },
        { "a\rb", u"a\r\nb\r\n" },
        { "x", u"x\r\n" },
        { "\xC3\xA9", u"\u00e9\r\n" },
        { std::string("\xFE\xFF\0a\0\n", 6), u"a\r\n" },
    };
    for (const Case& c : cases) {
        std::u16string out;
        ASSERT_EQ(ScriptSource::Normalise(c.bytes, out), 0);
        EXPECT_EQ(out, c.text);
    }
    // A last line of one character without a line end is read: here the brace that closes the loop.
    ScriptRunner lastLine("int global_n = 0\nwhile (global_n < 3) {\nglobal_n++\n}");
    EXPECT_EQ(lastLine.Global("global_n"), "3");
    std::u16string out;
    EXPECT_EQ(ScriptSource::Normalise("\xC3", out), 6);
    EXPECT_EQ(ScriptSource::Normalise(std::string("a\0b", 3), out), 6);
    EXPECT_EQ(ScriptSource::Normalise("\xFF\xFE"
                                      "a",
                  out),
        6);
}

TEST(ScriptRun, FunctionsRecursionAndScopes)
{
    ScriptRunner run(Join(
        {
            "int fact(int n) {",
            "    if (n <= 1) return 1",
            "    return n * fact(n - 1)",
            "}",
            "void count(int n) {",
            "    global_calls++",
            "    if (n > 0) count(n - 1)",
            "}",
            "int global_calls = 0",
            "int global_f = fact(6)",
            "int global_after = fact(3) + 1",
            "count(4)",
            "real half(real x, int unused) { return x / 2 }",
            "real global_h = half(3 5 7)",
            "string global_seen = \"caller\"",
            "int local = 9",
            "int peek() { return local }",
        },
        "\n"));
    EXPECT_EQ(run.host.boxes, std::vector<std::string> {});
    EXPECT_EQ(run.Global("global_f"), "720");
    EXPECT_EQ(run.Global("global_after"), "7");
    EXPECT_EQ(run.Global("global_calls"), "5");
    EXPECT_EQ(run.Global("global_h"), "1.5");
}

TEST(ScriptRun, ErrorsReportTheirLineAndStop)
{
    struct Case {
        const char* name;
        std::string script;
        const char* box; // the first message box
    };
    const Case cases[] = {
        { "division", "int a = 1\nint b = a / 0\nint c = 3\n",
            "ScriptError|/scripts/main.txt\n\rLine: 2  String: int b = a / 0" },
        { "unknown statement", "\n\nfoo bar\n", "ScriptError|/scripts/main.txt\n\rLine: 3  String: foo bar" },
        { "no value", "int f() {\n  int x = 1\n}\nint y = f() + 1\n",
            "ScriptError|/scripts/main.txt\n\rLine: 3  String: }" },
        { "duplicate local", "int a\nint a\n", "ScriptError|/scripts/main.txt\n\rLine: 2  String: int a" },
        { "else without if", "else x = 1\n", "ScriptError|/scripts/main.txt\n\rLine: 1  String: else x = 1" },
        { "unclosed tag", "<Events>\n<StrokeEvent>\n",
            "Script Error|/scripts/main.txt\n\rat file end:  <StrokeEvent> block not closed.  Was opened on line: 2" },
        { "wrong close", "<Events>\n</Header>\n</Events>\n",
            "ScriptError|/scripts/main.txt\n\rLine: 2  String: </Header>\n\rWrong close block. Expected: </Events> but "
            "found: </Header>" },
        { "nesting", "<StrokeEvent>\n",
            "ScriptError|/scripts/main.txt\n\rLine: 1  String: <StrokeEvent>\n\rBlock cant be nested here." },
        { "no tag end", "<what\nint global_x = 1\n",
            "ScriptError|/scripts/main.txt\n\rLine: 1  String: <what\n\rI have no idea what to do with this, sorry." },
        { "block end", "}\n", "ScriptError|/scripts/main.txt\n\rLine: 1  String: }\n\rUnexpected block end. " },
        { "comment", "int a\n/* never closed\n",
            "Script Error|/scripts/main.txt\n\rLine: 2  String: /* never closed\n\rComment block '/*' not closed with "
            "'*/'" },
        { "file function type", "file f(int a) { }\n",
            "ScriptError|/scripts/main.txt\n\rLine: 1  String: file f(int a) { }" },
        { "bad subscript", "intarray a = {1}\na[-1] = 2\n",
            "ScriptError|/scripts/main.txt\n\rLine: 2  String: a[-1] = 2" },
    };
    for (const Case& c : cases) {
        ScriptRunner run(c.script);
        ASSERT_FALSE(run.host.boxes.empty()) << c.name;
        EXPECT_EQ(run.host.boxes[0], c.box) << c.name;
        EXPECT_NE(run.ip.GetState(), CScriptInterpreter::kStatePlaying) << c.name;
    }
    // A "<" line without ">" is consumed: the script goes on with the next line.
    ScriptRunner tag("<what\nint global_x = 1\n");
    EXPECT_EQ(tag.Global("global_x"), "1");
    ScriptRunner subscript("intarray a = {1}\na[-1] = 2\n");
    EXPECT_EQ(subscript.log.logs, std::vector<std::string> { "a: Bad array subscript: 4294967295" });
}

TEST(ScriptRun, BlankLinesAddUpFromTheFilesStart)
{
    // 64 blank lines since the file's start pass, wherever they stand; the 65th stops the script, also
    // when the blank lines lie far apart or a loop reads the same ones again. A line of spaces is not
    // blank.
    struct Case {
        const char* name;
        std::string script;
        bool stops;
    };
    std::string apart;
    for (int i = 0; i < 65; ++i)
        apart += "int global_v" + std::to_string(i) + " = 1\n\n";
    const Case cases[] = {
        { "64 in a row", "int global_n = 1\n" + std::string(64, '\n') + "global_n = 2\n", false },
        { "65 in a row", "int global_n = 1\n" + std::string(65, '\n') + "global_n = 2\n", true },
        { "65 far apart", apart, true },
        { "a loop reads 2 blank lines 40 times", "int global_n = 0\nwhile (global_n < 40) {\n\n\nglobal_n++\n}\n",
            true },
        { "a loop reads 1 blank line 60 times", "int global_n = 0\nwhile (global_n < 60) {\n\nglobal_n++\n}\n", false },
        { "lines of spaces",
            "int global_n = 1\n" + std::string(70, ' ') + "\n" +
                [] {
                    std::string s;
                    for (int i = 0; i < 70; ++i)
                        s += " \n";
                    return s;
                }()
                + "global_n = 2\n",
            false },
    };
    for (const Case& c : cases) {
        ScriptRunner run(c.script, u"/scripts/main.txt", 100000);
        if (!c.stops) {
            EXPECT_EQ(run.host.boxes, std::vector<std::string> {}) << c.name;
            EXPECT_FALSE(run.ip.HasFailed()) << c.name;
            continue;
        }
        ASSERT_EQ(run.host.boxes.size(), 1u) << c.name;
        EXPECT_NE(run.host.boxes[0].find("Too many blank lines. Probably a bad script file."), std::string::npos)
            << c.name;
        EXPECT_TRUE(run.ip.HasFailed()) << c.name;
    }
    // A nested script file counts from its own start.
    RecordingHost host;
    host.files = { { "/scripts/inner.txt", std::string(40, '\n') + "global_n++\n" } };
    CScriptInterpreter ip(&host);
    ASSERT_EQ(
        ip.Start("int global_n = 0\n" + std::string(40, '\n') + "ScriptFile(\"inner.txt\")\n", u"/scripts/main.txt"),
        0);
    EXPECT_EQ(ip.RunToEnd(100), 4);
    EXPECT_EQ(host.boxes, std::vector<std::string> {});
}

TEST(ScriptRun, LimitsGiveStackOverflow)
{
    struct Case {
        const char* name;
        std::string script;
        const char* box;
    };
    std::string blocks
        = "int global_x = 1\n" + std::string(201, '{') + "\n" + std::string(201, '}') + "\nglobal_x = 2\n";
    std::string tooDeep = std::string(202, '{') + "\n";
    const Case cases[] = {
        { "201 blocks", blocks, "" },
        { "202 blocks", tooDeep, "Message|Stack overflow" },
        { "recursion", "void f(int n) { f(n + 1) }\nf(0)\n", "Message|Stack overflow" },
        // A function called from an expression nests on the interpreter's stack: the nesting bound
        // stops it before its call frames run out.
        { "expression recursion", "int g(int n) { return g(n + 1) }\nint x = g(0)\n",
            "ScriptError|/scripts/main.txt\n\rLine: 1  String: (int n) { return g(n + 1) }\n\rExpressions or "
            "statements are nested more than 256 deep here (parentheses, calls, subscripts or statements inside "
            "one another)." },
    };
    for (const Case& c : cases) {
        ScriptRunner run(c.script, u"/scripts/main.txt", 100000);
        if (*c.box) {
            ASSERT_FALSE(run.host.boxes.empty()) << c.name;
            EXPECT_EQ(run.host.boxes[0], c.box) << c.name;
        } else {
            EXPECT_EQ(run.host.boxes, std::vector<std::string> {}) << c.name;
            EXPECT_EQ(run.Global("global_x"), "2") << c.name;
        }
    }
}

TEST(ScriptRun, NestedScriptFiles)
{
    RecordingHost host;
    host.files = {
        { "/scripts/inner.txt", "global_depth += 1\nint hidden() { return 1 }\n" },
        { "/scripts/self.txt", "global_depth += 1\nScriptFile(\"self.txt\")\n" },
    };
    CScriptInterpreter ip(&host);
    ASSERT_EQ(ip.Start("int global_depth = 0\nScriptFile(\"inner.txt\") global_depth += 10\nint global_after = 5\n",
                  u"/scripts/main.txt"),
        0);
    EXPECT_EQ(ip.RunToEnd(100), 4);
    EXPECT_EQ(host.boxes, std::vector<std::string> {});
    std::u16string text;
    ASSERT_TRUE(ip.GlobalVariable(u"global_depth")->TextForm(text));
    EXPECT_EQ(text, u"11");

    // Twelve files deep is the most: the twelfth ScriptFile is refused.
    RecordingHost deep;
    deep.files = host.files;
    CScriptInterpreter ip2(&deep);
    ASSERT_EQ(ip2.Start("int global_depth = 0\nScriptFile(\"self.txt\")\n", u"/scripts/main.txt"), 0);
    EXPECT_EQ(ip2.RunToEnd(1000), 4);
    ASSERT_FALSE(deep.boxes.empty());
    EXPECT_EQ(deep.boxes[0], "Message|File Stack overflow");
    ASSERT_TRUE(ip2.GlobalVariable(u"global_depth") == nullptr); // unwound after the error

    // A function of the caller is not seen inside the nested file, and a missing file stops the script.
    RecordingHost missing;
    CScriptInterpreter ip3(&missing);
    ASSERT_EQ(ip3.Start("ScriptFile(\"nowhere.txt\")\n", u"/scripts/main.txt"), 0);
    EXPECT_EQ(ip3.RunToEnd(10), 4);
    ASSERT_FALSE(missing.boxes.empty());
}

TEST(ScriptRun, WaitsEndSlicesAndAreClamped)
{
    struct Case {
        const char* line;
        uint32_t ms;
    };
    const Case cases[] = {
        { "Wait: 1:2.5s", 62500 },
        { "Wait: 0.007s", 7 },
        { "Wait: (0.5)", 500 },
        { "Wait: 0.0004s", 0 },
        { "Wait: (-5)", 0 },
        { "Wait: (1e9)", CScriptInterpreter::kMaxWaitMs },
    };
    for (const Case& c : cases) {
        RecordingHost host;
        CScriptInterpreter ip(&host);
        ASSERT_EQ(ip.Start(std::string(c.line) + "\nint global_after = 1\n", u"/s.txt"), 0);
        EXPECT_EQ(ip.RunSlice(), 0) << c.line;
        EXPECT_EQ(ip.GetWaitMs(), c.ms) << c.line;
        EXPECT_EQ(ip.GlobalVariable(u"global_after"), nullptr) << c.line; // the slice ended at the Wait
    }
    // The idle tick holds the next slice until the wait has passed.
    RecordingHost host;
    CScriptInterpreter ip(&host);
    ASSERT_EQ(ip.Start("Wait: (2)\nint global_after = 1\nWait: (1)\n", u"/s.txt"), 0);
    EXPECT_EQ(ip.RunIdleSlice(), 0);
    host.now += 1999;
    EXPECT_EQ(ip.RunIdleSlice(), 0);
    EXPECT_EQ(ip.GlobalVariable(u"global_after"), nullptr);
    host.now += 1;
    EXPECT_EQ(ip.RunIdleSlice(), 0);
    EXPECT_NE(ip.GlobalVariable(u"global_after"), nullptr);
}

TEST(ScriptRun, EndlessLoopsEndTheirSliceAndStop)
{
    RecordingHost host;
    CScriptInterpreter ip(&host);
    ip.SetSliceBudget(500, 1000000);
    ASSERT_EQ(ip.Start("int global_n = 0\nwhile (true) { global_n++ }\n", u"/s.txt"), 0);
    EXPECT_EQ(ip.RunSlice(), 0); // the slice ended by its budget
    EXPECT_EQ(ip.GetState(), CScriptInterpreter::kStatePlaying);
    EXPECT_EQ(ip.RunSlice(), 0);
    ip.RequestStop();
    EXPECT_EQ(ip.RunSlice(), 4);
    EXPECT_EQ(ip.GetState(), CScriptInterpreter::kStateStopped);

    // An endless function called from an expression stops at the statement limit.
    RecordingHost limited;
    CScriptInterpreter ip2(&limited);
    ip2.SetTotalStatementLimit(5000);
    ASSERT_EQ(ip2.Start("int f() { while (1) { } }\nint x = f()\n", u"/s.txt"), 0);
    EXPECT_EQ(ip2.RunToEnd(100000), 4);
    EXPECT_EQ(ip2.GetState(), CScriptInterpreter::kStateStopped);
}

TEST(ScriptRun, DeclarationsAndGlobals)
{
    ScriptRunner run(Join(
        {
            "int global_g = 1",
            "real global_g = 5.5",
            "{ int inner = 2; int global_seen = inner }",
            "int global_inner_gone = 1",
            "string global_s = 2.5",
            "flag global_f = 0.5",
            "flag global_t",
            "global_t = 0.5",
            "intarray global_ia = {1.9, -1.9,",
            "   // a comment inside the list",
            "   3}",
            "stringarray global_sa = {1, 2.5}",
            "global_ia[0] += 5",
            "global_ia[1] *= 3",
            "global_ia.Move(0, 2)",
            "global_ia.InsertAt(1, 9)",
            "int global_shadow = 1",
            "int x = 1",
            "{ int x = 2; global_shadow = x }",
            "global_shadow = global_shadow * 10 + x",
        },
        "\n"));
    EXPECT_EQ(run.host.boxes, std::vector<std::string> {});
    EXPECT_EQ(run.Global("global_g"), "5"); // the first int kept, assigned again
    EXPECT_EQ(run.Global("global_seen"), "2"); // a global declared inside a block outlives it
    EXPECT_EQ(run.Global("global_s"), "2.5");
    EXPECT_EQ(run.Global("global_f"), "true"); // a declaration compares 0.5 with 0
    EXPECT_EQ(run.Global("global_t"), "false"); // "=" truncates first
    EXPECT_EQ(run.Global("global_shadow"), "21");
    auto* ia = dynamic_cast<CScriptVarDef::CArrayVariable*>(run.ip.GlobalVariable(u"global_ia"));
    ASSERT_NE(ia, nullptr);
    std::string elements;
    for (int32_t i = 0; i < ia->Count(); ++i) {
        std::u16string form;
        ASSERT_TRUE(ia->CreateElementVariable(i)->TextForm(form));
        elements += Narrow(form) + " ";
    }
    // {1, -1, 3}, then [0] += 5, [1] *= 3, Move(0, 2), InsertAt(1, 9).
    EXPECT_EQ(elements, "-3 9 3 6 ");
    auto* sa = dynamic_cast<CScriptVarDef::CArrayVariable*>(run.ip.GlobalVariable(u"global_sa"));
    ASSERT_NE(sa, nullptr);
    std::u16string form;
    ASSERT_TRUE(sa->CreateElementVariable(1)->TextForm(form));
    EXPECT_EQ(form, u"2.5");

    // Negative and huge sizes are refused before anything is allocated.
    for (const char* line :
        { "a.SetSize(-1)", "a.SetSize(2000000000)", "a.InsertAt(-1, 1)", "a.InsertAt(2000000000, 1)" }) {
        ScriptRunner bad(std::string("intarray a = {1, 2}\n") + line + "\n");
        ASSERT_FALSE(bad.host.boxes.empty()) << line;
        EXPECT_NE(bad.host.boxes[0].find(line), std::string::npos) << line;
    }
}

TEST(ScriptRun, EndOfPlaybackAnnouncesNine)
{
    ScriptRunner run("int a = 1\n");
    EXPECT_EQ(run.host.states, (std::vector<int32_t> { 3, 5, 9 }));
    ScriptRunner exit("int global_x = 1\nexit\nglobal_x = 2\n");
    EXPECT_EQ(exit.host.states, (std::vector<int32_t> { 3, 5, 9 }));
}

} // namespace

namespace {

// Faults that freed or re-used memory in the design; AddressSanitizer watches each of them.
TEST(ScriptRun, FailuresInsideCallsLeaveNothingDangling)
{
    const char* scripts[] = {
        // The caller's statement holds its variable, its element or its text while the call fails.
        "int f() { int y = 1 / 0\n return 1 }\nint x = 1\nx += f()\n",
        "int f() { int y = 1 / 0\n return 1 }\nintarray a = {1, 2}\na[0] = f() + 1\n",
        "int f() { int y = 1 / 0\n return 1 }\nstring s = \"a\"\ns = s + f() + \"b\"\n",
        "int f() { int y = 1 / 0\n return 1 }\nint h(int v) { return v + f() }\nint x = h(h(1))\n",
        // A call that ends without a value, from a return or from its closing brace.
        "int f() { return }\nint x = f() + 1\n",
        "int f() {\n}\nint x = 2 * f()\n",
        // A nested file that fails while the caller's call frames are saved.
        "void g() { ScriptFile(\"nowhere.txt\") }\ng()\n",
    };
    for (const char* script : scripts) {
        ScriptRunner run(script);
        EXPECT_FALSE(run.host.boxes.empty()) << script;
        EXPECT_EQ(run.ip.GetState(), CScriptInterpreter::kStateStopped) << script;
        EXPECT_EQ(run.ip.GlobalVariable(u"global_x"), nullptr) << script;
    }
    // The script ends inside a call from an expression: by exit, and by the end of the file inside
    // a function body (reported as an unclosed block).
    ScriptRunner exit("int f() { exit }\nint x = f() + 1\n");
    EXPECT_EQ(exit.host.boxes, std::vector<std::string> {});
    EXPECT_TRUE(exit.Ended());
    ScriptRunner open("int f() {\nint x = f() + 1\n");
    ASSERT_FALSE(open.host.boxes.empty());
    EXPECT_NE(open.host.boxes[0].find("Block '{' not closed with '}'"), std::string::npos);
    EXPECT_NE(open.ip.GetState(), CScriptInterpreter::kStatePlaying);
}

TEST(ScriptRun, GlobalParametersAndBracelessLoopBodies)
{
    ScriptRunner run("void keep(int global_p) { global_sum += global_p }\n"
                     "int global_sum = 0\n"
                     "keep(1)\n"
                     "keep(2)\n"
                     "int global_n = 0\n"
                     "for (int i = 0; i < 5; i++) break\n"
                     "while (true) break\n"
                     "for (int j = 0; j < 4; j++) global_n += j\n"
                     "for (int k = 0; k < 6; k++) { if (k % 2 == 0) continue\n global_n += 100 }\n");
    EXPECT_EQ(run.host.boxes, std::vector<std::string> {});
    EXPECT_EQ(run.Global("global_p"), "2"); // declared once, then assigned
    EXPECT_EQ(run.Global("global_sum"), "3");
    EXPECT_EQ(run.Global("global_n"), "306");
    EXPECT_TRUE(run.Ended());
}

// A brace-less loop body that calls a function runs the call's body first and finishes the loop's
// pass when the call returns: many more passes than the block limit must not pile up frames.
TEST(ScriptRun, BracelessLoopBodiesThatCallFunctions)
{
    const struct {
        const char* script;
        const char* count;
    } cases[] = {
        { "int global_n = 0\nvoid f() { global_n++ }\nwhile (global_n < 500) f()\n", "500" },
        { "int global_n = 0\nvoid f() { global_n++ }\nfor (int i = 0; i < 500; i++) f()\n", "500" },
        { "int global_n = 0\nint f() { global_n++\n return global_n }\n"
          "for (int i = 0; i < 300; i++) int v = f()\nglobal_n += 1000\n",
            "1300" },
        { "int global_n = 0\nvoid f() { global_n++\n if (global_n == 5) return\n }\n"
          "while (global_n < 400) f()\n",
            "400" },
        { "int global_n = 0\nvoid f() { global_n++ }\nwhile (global_n < 300) if (global_n >= 0) f()\n", "300" },
        { "int global_n = 0\nvoid f() { global_n++ }\nvoid g() { for (int i = 0; i < 300; i++) f() }\ng()\n", "300" },
        // The branch that called a function still ends its if for the else after it.
        { "int global_n = 0\nvoid f() { global_n++ }\nif (1) f()\nelse global_n = 99\n", "1" },
        { "int global_n = 0\nvoid f() { global_n++ }\nif (0) global_n = 99\nelse f()\nglobal_n += 10\n", "11" },
        // A declaration or a Wait as the body ends its slice, not its loop or its if.
        { "int global_n = 0\nif (1) int v = 1\nelse global_n = 99\nglobal_n += 2\n", "2" },
        { "int global_n = 0\nfor (int i = 0; i < 3; i++) Wait: 1\nglobal_n = 3\n", "3" },
    };
    for (const auto& c : cases) {
        ScriptRunner run(c.script);
        EXPECT_EQ(run.host.boxes, std::vector<std::string> {}) << c.script;
        EXPECT_EQ(run.Global("global_n"), c.count) << c.script;
        EXPECT_TRUE(run.Ended()) << c.script;
    }
}

} // namespace
