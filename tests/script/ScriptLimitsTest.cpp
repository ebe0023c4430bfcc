// The interpreter's bounds on what a script may ask of it: how deep expressions and statements nest,
// how much text and how many elements a value holds, how long a list literal takes to read, and how
// many statements loops and calls may run.

#include <tests/script/ScriptInterpreterSupport.h>

#include <script/ScriptValues.h>

#include <string>
#include <vector>

namespace {

using namespace interptest;

std::string Repeat(const std::string& piece, int count)
{
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Nesting: every way a script puts one expression or statement inside another, just under the bound
// (the right value, no report) and far over it (a script error naming the nested line, no crash).
TEST(ScriptLimits, NestingIsBoundedWithAScriptErrorAtItsLine)
{
    struct Family {
        const char* name;
        std::string before; // whole lines before the nested one
        std::string lineStart;
        std::string open; // repeated depth times
        std::string core;
        std::string close; // repeated depth times
        std::string lineEnd;
    };
    const Family families[] = {
        { "parentheses", "", "global_x = ", "(", "7", ")", "" },
        { "built-in calls", "", "global_x = ", "abs(", "-7", ")", "" },
        { "two-argument calls", "", "global_x = ", "pow(", "7", ", 1)", "" },
        { "user calls", "int f(int a) { return a }\n", "global_x = ", "f(", "7", ")", "" },
        { "negated parentheses", "", "global_x = -", "-(", "-7", ")", "" },
        { "array subscripts", "intarray a = {0, 7}\n", "global_x = a[1 + ", "a[", "0", "]", "]" },
        { "if bodies", "", "", "if (1) ", "global_x = 7", "", "" },
    };
    const int under = CScriptInterpreter::kMaxNesting - 8;
    for (const Family& f : families) {
        for (int depth : { under, 50000 }) {
            const std::string script = "real global_x = 0\n" + f.before + f.lineStart + Repeat(f.open, depth) + f.core
                + Repeat(f.close, depth) + f.lineEnd + "\nint global_after = 1\n";
            ScriptRunner run(script, u"/scripts/main.txt", 100000);
            const std::string what = std::string(f.name) + " " + std::to_string(depth);
            if (depth == under) {
                EXPECT_EQ(run.host.boxes, std::vector<std::string> {}) << what;
                EXPECT_EQ(run.Global("global_x"), "7") << what;
                EXPECT_EQ(run.Global("global_after"), "1") << what;
                continue;
            }
            ASSERT_EQ(run.host.boxes.size(), 1u) << what;
            const std::string line = std::to_string(2 + (f.before.empty() ? 0 : 1));
            EXPECT_EQ(run.host.boxes[0].rfind("ScriptError|/scripts/main.txt\n\rLine: " + line + "  String: ", 0), 0u)
                << what << ": " << run.host.boxes[0].substr(0, 80);
            EXPECT_NE(run.host.boxes[0].find(
                          "nested more than " + std::to_string(CScriptInterpreter::kMaxNesting) + " deep here"),
                std::string::npos)
                << what;
            EXPECT_TRUE(run.ip.HasFailed()) << what;
            EXPECT_EQ(run.Global("global_after"), "<none>") << what;
        }
    }
    // Prefix operators in a row and blocks in a row nest nothing on the stack: long runs of them work.
    ScriptRunner prefixes("int global_x = " + Repeat("- ", 50000) + "7\n");
    EXPECT_EQ(prefixes.Global("global_x"), "7");
    // A comment that opens a comment on each of many lines is passed over without nesting the stack;
    // never closed, it stops the script at the line that opened it.
    ScriptRunner comments(
        "int global_x = 1\n/*\n" + Repeat("/* inner\n", 100000) + Repeat("*/\n", 100000) + "*/\nglobal_x = 2\n");
    EXPECT_EQ(comments.host.boxes, std::vector<std::string> {});
    EXPECT_EQ(comments.Global("global_x"), "2");
    ScriptRunner unclosed("int a\n/* open\n" + Repeat("/* inner\n", 100000));
    ASSERT_EQ(unclosed.host.boxes.size(), 1u);
    EXPECT_EQ(unclosed.host.boxes[0],
        "Script Error|/scripts/main.txt\n\rLine: 2  String: /* open\n\rComment block '/*' not closed with '*/'");
    EXPECT_TRUE(unclosed.ip.HasFailed());
}

// A string or an array that would pass its limit stops the statement with a report, instead of filling
// memory.
TEST(ScriptLimits, StringsAndArraysHaveAMemoryLimit)
{
    struct Case {
        const char* name;
        std::string script;
        std::string log;
    };
    const std::string limit = std::to_string(CScriptVarDef::kMaxTextUnits);
    const std::string elements = std::to_string(CScriptVarDef::CArrayVariable::kMaxElements);
    // 2^23 characters: half the text a value may hold.
    const std::string half = "string s = \"ab\"\nint n = 1\nwhile (n < 23) { s += s; n++ }\n";
    const Case cases[] = {
        { "a string doubled for ever", "string s = \"ab\"\nwhile (1) { s += s }\n",
            "s: A string may hold at most " + limit + " characters" },
        { "a string joined for ever", "string s = \"ab\"\nwhile (1) { s = s + s }\n",
            "A string may hold at most " + limit + " characters" },
        { "a string array's texts together", half + "stringarray a = {s, s, s}\n",
            "a: A string array may hold at most " + limit + " characters in all" },
        { "a string array added to itself", half + "stringarray a = {s}\nwhile (1) { a += a }\n",
            "a: A string array may hold at most " + limit + " characters in all" },
        { "an element that grows", half + "stringarray a = {s}\nwhile (1) { a[0] += s }\n",
            "A string may hold at most " + limit + " characters" },
        { "an array's size", "intarray a\na.SetSize(" + elements + " + 1)\n",
            "a: An array may hold at most " + elements + " elements" },
        { "an array added to itself", "intarray a\na.SetSize(4096)\nwhile (1) { a += a }\n",
            "a: An array may hold at most " + elements + " elements" },
        { "an array added to", "realarray a\na.SetSize(" + elements + ")\na.Add(1)\n",
            "a: An array may hold at most " + elements + " elements" },
    };
    for (const Case& c : cases) {
        ScriptRunner run(c.script + "int global_after = 1\n", u"/scripts/main.txt", 100000);
        ASSERT_EQ(run.log.logs.size(), 1u) << c.name;
        EXPECT_NE(run.log.logs[0].find(c.log), std::string::npos) << c.name << ": " << run.log.logs[0];
        ASSERT_EQ(run.host.boxes.size(), 1u) << c.name;
        EXPECT_NE(run.host.boxes[0].find("ScriptError|/scripts/main.txt\n\rLine: "), std::string::npos) << c.name;
        EXPECT_TRUE(run.ip.HasFailed()) << c.name;
        EXPECT_EQ(run.Global("global_after"), "<none>") << c.name;
    }
    // Up to the limits, values grow as asked.
    ScriptRunner fits(half + "string global_s = s + s\nint global_n = global_s.Length()\n");
    EXPECT_EQ(fits.Global("global_n"), std::to_string(CScriptVarDef::kMaxTextUnits));
    EXPECT_EQ(fits.host.boxes, std::vector<std::string> {});
}

// A list literal is read in one pass: a list of 200,000 values on one line (which read by cutting each
// value off the front of the line would copy the rest of that line 200,000 times, hundreds of gigabytes)
// reads its values in order.
TEST(ScriptLimits, ListLiteralsAreReadInOnePass)
{
    const int count = 200000;
    std::string list;
    list.reserve(static_cast<size_t>(count) * 8);
    for (int i = 0; i < count; ++i)
        list += std::to_string(i % 1000) + (i % 3 ? ", " : ",");
    ScriptRunner run("intarray a = {" + list + "}\nint global_n = a.GetSize()\nint global_last = a["
        + std::to_string(count - 1) + "]\nint global_mid = a[1234]\n");
    EXPECT_EQ(run.host.boxes, std::vector<std::string> {});
    EXPECT_EQ(run.Global("global_n"), std::to_string(count));
    EXPECT_EQ(run.Global("global_last"), std::to_string((count - 1) % 1000));
    EXPECT_EQ(run.Global("global_mid"), "234");
}

// A list in braces runs over lines, with comments of both kinds between and after its values; items
// keep their own commas, parentheses and quotes.
TEST(ScriptLimits, ListsRunOverLinesWithComments)
{
    struct Case {
        const char* name;
        std::string script;
        std::string values;
    };
    const Case cases[] = {
        { "one line", "intarray a = {1, 2, 3}", "1 2 3" },
        { "three lines", "intarray a = {\n1,\n2,\n3\n}", "1 2 3" },
        { "line comments", "intarray a = { // first\n1, // one\n// a whole line\n2, 3 // last\n}", "1 2 3" },
        { "block comments", "intarray a = {1, /* two */ 2, /* over\nlines */ 3 /* end */ }", "1 2 3" },
        { "a comment block line", "intarray a = {1,\n/* a block\n that ends here */\n2, 3}", "1 2 3" },
        { "calls and texts", "int f(int a, int b) { return a + b }\nstringarray a = {f(1, 2), \"x, }\", \"y\"}",
            "3 x, } y" },
        { "assigned", "intarray a\na = {\n4, // c\n5\n}", "4 5" },
        { "empty", "intarray a = {\n// nothing\n}", "" },
    };
    for (const Case& c : cases) {
        ScriptRunner run(c.script
            + "\nstring global_v = \"\"\nint i = 0\nwhile (i < a.GetSize()) { if (i) global_v += \" \"; global_v += "
              "a[i]; i++ }\n");
        EXPECT_EQ(run.host.boxes, std::vector<std::string> {}) << c.name;
        EXPECT_EQ(run.Global("global_v"), c.values) << c.name;
    }
    // A list that the script's end leaves open is an error.
    ScriptRunner open("intarray a = {1,\n2\n");
    EXPECT_TRUE(open.ip.HasFailed());
    ASSERT_FALSE(open.host.boxes.empty());
}

// Loops and function calls, which read their lines again, count against the statement limit; lines
// read for the first time do not, so a long script is never cut short. The limit stops a script with
// a report that names the line.
TEST(ScriptLimits, StatementLimitCountsWhatRunsAgain)
{
    struct Case {
        const char* name;
        std::string script;
        bool stops;
    };
    std::string straight = "int global_n = 0\n" + Repeat("global_n++\n", 3000);
    const Case cases[] = {
        { "3,000 lines read once", straight, false },
        { "a loop of 750 statements", "int global_n = 0\nwhile (global_n < 250) { global_n++ }\n", false },
        { "an endless loop", "int global_n = 0\nwhile (true) { global_n++ }\n", true },
        { "an endless one-line loop", "int global_n = 0\nwhile (true) global_n++\n", true },
        { "an endless call", "int f() { while (1) { } }\nint global_n = f()\n", true },
        { "calls in a loop", "void f() { global_n++ }\nint global_n = 0\nwhile (1) { f() }\n", true },
    };
    for (const Case& c : cases) {
        RecordingHost host;
        CScriptInterpreter ip(&host);
        ip.SetTotalStatementLimit(1000);
        ASSERT_EQ(ip.Start(c.script, u"/s.txt"), 0);
        EXPECT_EQ(ip.RunToEnd(100000), 4) << c.name;
        EXPECT_EQ(ip.HasFailed(), c.stops) << c.name;
        if (!c.stops) {
            EXPECT_EQ(host.boxes, std::vector<std::string> {}) << c.name;
            continue;
        }
        ASSERT_EQ(host.boxes.size(), 1u) << c.name;
        EXPECT_EQ(host.boxes[0].rfind("ScriptError|/s.txt\n\rLine: ", 0), 0u) << host.boxes[0];
        EXPECT_NE(host.boxes[0].find("ran 1000 statements in loops and function calls"), std::string::npos)
            << host.boxes[0];
    }
}

} // namespace
