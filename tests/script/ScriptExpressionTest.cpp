// The expression evaluator and the value classes, as tables of expressions and their text forms.

#include <tests/script/ScriptInterpreterSupport.h>

namespace {

using namespace interptest;

// Evaluates one expression: its text form and type, or the failure code.
struct Evaluated {
    int32_t status;
    // Stays 0 when no value came back, so a refused expression has no type to compare.
    int32_t type;
    std::string text;
    // What the evaluator did not consume: it takes its text by reference and shortens it as it
    // reads, so the remainder is read back afterwards.
    std::string rest;
};

// With asInt the typed integer evaluator is called instead of the general one. The two stop at
// different places, which is why both can be reached: for (1+2)*3 the general one gives 9, while
// the integer one gives 3 and leaves *3.
Evaluated Evaluate(CScriptInterpreter& ip, const char* expression, bool asInt = false)
{
    std::u16string text;
    for (const char* p = expression; *p; ++p)
        text.push_back(static_cast<char16_t>(*p));
    Evaluated result { 0, 0, {}, {} };
    if (asInt) {
        int32_t n = 0;
        result.status = ip.EvaluateInt(n, text);
        result.type = CScriptVarDef::kInt;
        result.text = std::to_string(n);
    } else {
        CScriptVarDef::VarPtr value;
        result.status = ip.EvaluateExpression(value, text);
        if (value) {
            result.type = value->Type();
            std::u16string form;
            if (value->TextForm(form))
                result.text = Narrow(form);
        }
    }
    result.rest = Narrow(text);
    return result;
}

// The rows hold the language's arithmetic by value and by type. Addition binds tighter than a
// shift, so 1<<2+1 is 1<<3 = 8; operators of equal rank go left to right, so 10 - 4 - 3 is 3.
// Integer overflow wraps: 2147483647 + 1 gives -2147483648. A remainder takes the sign of its left
// operand, as in -7%3 = -1.
TEST(ScriptExpression, ValuesAndPrecedence)
{
    using namespace CScriptVarDef;
    struct Case {
        const char* expression;
        int32_t type;
        const char* text;
    };
    // The shift rows fit a count cut to its low eight bits: 256 becomes 0 and leaves 1 as it is,
    // while 32 and 40 push every bit out and give 0. A right shift of a negative number fills with
    // the sign, so -8 >> 40 is -1. Reals print with six significant digits, 1234567.0 as
    // 1.23457e+06. The row abs(-1e30) shows the conversion through a 32-bit integer, held at its
    // limit, before the result becomes real again.
    const Case cases[] = {
        { "2+3*4", kInt, "14" },
        { "10 - 4 - 3", kInt, "3" },
        { "8 / 2 / 2", kInt, "2" },
        { "1<<2+1", kInt, "8" },
        { "5 - -3", kInt, "8" },
        { "(1+2)*3", kInt, "9" },
        { "0x1F", kInt, "31" },
        { "0X1f + 1", kInt, "32" },
        { "7/2", kInt, "3" },
        { "7 / 2.0", kReal, "3.5" },
        { "-7%3", kInt, "-1" },
        { "7.5 % 2", kReal, "1.5" },
        { "1<<31", kInt, "-2147483648" },
        { "1<<32", kInt, "0" },
        { "1 << 40", kInt, "0" },
        { "1 << 256", kInt, "1" },
        { "-8 >> 40", kInt, "-1" },
        { "-2147483647 - 1", kInt, "-2147483648" },
        { "(-2147483647 - 1) / -1", kInt, "-2147483648" },
        { "(-2147483647 - 1) % -1", kInt, "0" },
        { "2147483647 + 1", kInt, "-2147483648" },
        { "1.5e-05 * 2", kReal, "3e-05" },
        { "2.5E+3", kReal, "2500" },
        { "!0", kFlag, "true" },
        { "!!5", kFlag, "true" },
        { "!5", kFlag, "false" },
        { "~0", kInt, "-1" },
        { "-~5", kInt, "4" },
        { "~-5", kInt, "4" },
        { "--2.5", kReal, "2.5" },
        { "TRUE", kFlag, "true" },
        { "Yes == no", kFlag, "false" },
        { "!no", kFlag, "true" },
        { "5 && 0.5", kFlag, "true" },
        { "0 || 0.0", kFlag, "false" },
        { "3 > 2.5", kFlag, "true" },
        { "\"a\" + 1", kString, "a1" },
        { "\"a\" + 1.5", kString, "a1.5" },
        { "\"a\" + 1234567.0", kString, "a1.23457e+06" },
        { "\"a\" + true", kString, "atrue" },
        { "\"\" == \"\"", kFlag, "true" },
        { "\"A\" != \"a\"", kFlag, "true" },
        { "\"x\\\"y\\ty\\\\\\%\"", kString, "x\"y\ty\\%" },
        { "\"n=%%missing\"", kString, "n=%%missing" },
        { "abs(-2.7)", kReal, "2" },
        { "fabs(-2.7)", kReal, "2" }, // truncated toward zero first, as abs is
        { "fabs(2.7)", kReal, "2" },
        { "abs(-1e30)", kReal, "2.14748e+09" },
        { "mod(7.9, 2)", kReal, "1" },
        { "mod(-7, 2)", kReal, "-1" },
        { "fmod(7.5, 2)", kReal, "1.5" },
        { "pow(2, 10)", kReal, "1024" },
        { "Noise(3)", kReal, "0" },
        { "TransScaleX()", kReal, "1" },
        { "LayerCount() + 1", kInt, "4" },
    };
    for (const Case& c : cases) {
        // A new host and interpreter per row keep state left by one expression out of the next.
        RecordingHost host;
        CScriptInterpreter ip(&host);
        Evaluated e = Evaluate(ip, c.expression);
        EXPECT_EQ(e.status, 0) << c.expression;
        EXPECT_EQ(e.type, c.type) << c.expression;
        EXPECT_EQ(e.text, c.text) << c.expression;
    }
}

TEST(ScriptExpression, RefusalsAndWhatIsLeft)
{
    struct Case {
        const char* expression;
        int32_t status;
        // An empty string skips the log check; it does not claim that the log stayed empty.
        const char* log; // the error-log text, or ""
    };
    // Operand order matters: "a" + 1 joins to a1, but 1 + "a" is refused. A number and a flag do
    // not compare, whichever is on the left.
    const Case cases[] = {
        { "12abc", 6, "" },
        { "1 +", 6, "" },
        { "!2.5", 6, "" },
        { "~2.5", 6, "" },
        { "7 / 0", 6, "Division by Zero" },
        { "7.0 % 0", 6, "Division by Zero" },
        { "mod(7, 0)", 6, "Division by Zero" },
        { "1 == true", 6, "" },
        { "true == 1", 6, "" },
        { "1 + \"a\"", 6, "" },
        { "\"a\" < \"b\"", 6, "" },
        { "nothing + 1", 6, "nothing : No such variable or function name." },
        { "Sin(1)", 6, "Sin : No such variable or function name." },
        { "TransScaleX", 6, "" },
        { "\"open", 6, "" },
        { "sqrt(4,", 6, "" },
    };
    for (const Case& c : cases) {
        RecordingHost host;
        // Has to exist before the evaluation to receive its messages; one per row keeps the count
        // of 1 below exact.
        LogCatcher log;
        CScriptInterpreter ip(&host);
        Evaluated e = Evaluate(ip, c.expression);
        EXPECT_EQ(e.status, c.status) << c.expression;
        if (*c.log) {
            ASSERT_EQ(log.logs.size(), 1u) << c.expression;
            EXPECT_EQ(log.logs[0], c.log) << c.expression;
        }
    }
}

TEST(ScriptExpression, EvaluatorsStopWhereTheirValueEnds)
{
    RecordingHost host;
    CScriptInterpreter ip(&host);
    // The typed evaluators read a parenthesized part alone.
    Evaluated e = Evaluate(ip, "(1+2)*3", true);
    EXPECT_EQ(e.text, "3");
    EXPECT_EQ(e.rest, "*3");
    // A number followed by a word leaves the word; an expression stops at its terminators.
    e = Evaluate(ip, "4 word");
    EXPECT_EQ(e.text, "4");
    // The space before the word is consumed, the word is not. Without that space, as in 12abc, the
    // number itself is refused.
    EXPECT_EQ(e.rest, "word");
    e = Evaluate(ip, "1 + 2; x");
    EXPECT_EQ(e.text, "3");
    // The semicolon is left for the caller to read, whereas the trailing comment below is consumed
    // with the expression.
    EXPECT_EQ(e.rest, "; x");
    e = Evaluate(ip, "1 + 2 // note");
    EXPECT_EQ(e.text, "3");
    EXPECT_EQ(e.rest, "");
}

TEST(ScriptExpression, RandomStaysInItsRange)
{
    RecordingHost host;
    CScriptInterpreter ip(&host);
    ip.SeedRandom(1, 2);
    for (int i = 0; i < 200; ++i) {
        float r = std::stof(Evaluate(ip, "Random()").text);
        float ten = std::stof(Evaluate(ip, "Random(10)").text);
        float five = std::stof(Evaluate(ip, "Random(5, 6)").text);
        // A single bound is exclusive, a pair is inclusive: Random(10) stays below 10, Random(5,
        // 6) may reach 6.
        ASSERT_TRUE(r >= 0 && r < 1);
        ASSERT_TRUE(ten >= 0 && ten < 10);
        ASSERT_TRUE(five >= 5 && five <= 6);
    }
}

} // namespace

namespace {

using namespace interptest;

// Runs the statements, then reads global_v's text form.
std::string After(const std::string& statements)
{
    ScriptRunner run(statements + "\n");
    // A message box means the script reported a problem; its text is returned as the value so that
    // the mismatch shows the reason.
    if (!run.host.boxes.empty())
        return "error: " + run.host.boxes[0];
    return run.Global("global_v");
}

TEST(ScriptExpression, StringMethods)
{
    struct Case {
        const char* statements;
        const char* value;
    };
    // Ranges are clamped, not refused: Mid(-5, 2) starts at 0 and still takes two characters, and
    // ClipRight(-3) cuts nothing. SetHex writes 0x0 and then two, four or eight digits, whichever
    // first holds the value: 255 gives 0x0FF, 256 gives 0x00100, 65536 gives 0x000010000. In a
    // string, %%n is replaced by the variable's value.
    const Case cases[] = {
        { "string s = \"abc\"\nstring global_v = s.Left(0)", "" },
        { "string s = \"abc\"\nstring global_v = s.Left(10)", "abc" },
        { "string s = \"abc\"\nstring global_v = s.Right(2)", "bc" },
        { "string s = \"abc\"\nstring global_v = s.Right(0)", "" },
        { "string s = \"abc\"\nstring global_v = s.Mid(1, 10)", "bc" },
        { "string s = \"abc\"\nstring global_v = s.Mid(3, 1)", "" },
        { "string s = \"abc\"\nstring global_v = s.Mid(-5, 2)", "ab" },
        { "string global_v = \"aBc\"\nglobal_v.ToUpper()", "ABC" },
        { "string global_v = \"aBc\"\nglobal_v.ToLower()", "abc" },
        { "string global_v = \" \\t x \\n\"\nglobal_v.Trim()", "x" },
        { "string global_v = \"abcdef\"\nglobal_v.ClipLeft(2)", "cdef" },
        { "string global_v = \"abcdef\"\nglobal_v.ClipLeft(99)", "" },
        { "string global_v = \"abcdef\"\nglobal_v.ClipRight(2)", "abcd" },
        { "string global_v = \"abcdef\"\nglobal_v.ClipRight(-3)", "abcdef" },
        { "string s = \"abcabc\"\nint global_v = s.Find(, \"ca\")", "2" },
        { "string s = \"abc\"\nint global_v = s.Find(, \"x\")", "-1" },
        { "string s = \"\"\nint global_v = s.Find(, \"\")", "-1" },
        { "string s = \"abc\"\nint global_v = s.Length()", "3" },
        { "string global_v\nglobal_v.SetHex(0)", "0x000" },
        { "string global_v\nglobal_v.SetHex(255)", "0x0FF" },
        { "string global_v\nglobal_v.SetHex(256)", "0x00100" },
        { "string global_v\nglobal_v.SetHex(65536)", "0x000010000" },
        { "string global_v\nglobal_v.SetHex(-1)", "0x0FFFFFFFF" },
        { "string global_v = 0.0001", "0.0001" },
        { "string global_v = 0.00001", "1e-05" },
        { "string global_v = \"a\"\nglobal_v.Unknown()", "a" },
        { "int n = 5\nstring global_v = \"n=%%n\"", "n=5" },
        { "intarray a = {4, 5}\nstring global_v = \"a1=%%a[1].\"", "a1=5." },
        // A function in an argument that changes the string itself: the cut is made on what it became.
        { "string global_s = \"abcdef\"\nint cut() { global_s = \"\" return 2 }\n"
          "string global_v = global_s.Right(cut())",
            "" },
        { "string global_s = \"abcdef\"\nint cut() { global_s = \"ab\" return 1 }\n"
          "string global_v = global_s.Mid(cut(), 4)",
            "b" },
        { "string global_v = \"abcdef\"\nint cut() { global_v = \"ab\" return 1 }\nglobal_v.ClipRight(cut())", "a" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(After(c.statements), c.value) << c.statements;
}

TEST(ScriptExpression, ArrayMethodsAndOperators)
{
    struct Case {
        const char* statements; // on intarray global_a = {1, 2, 3}
        const char* value; // global_a's elements, or global_v
    };
    // Counts and targets past the end are cut to it: RemoveAt(1, 10) keeps the first element,
    // Move(0, 99) acts as Move(0, 2). A start outside the array, as in RemoveAt(5), removes
    // nothing. InsertAt grows the array instead, so index 5 on three elements adds zeros at 3 and
    // 4 before the 9. A real stored in an int array is truncated, 4.9 to 4. A flag element made
    // from 0.5 is false, although && takes 0.5 as true.
    const Case cases[] = {
        { "int global_v = global_a.GetSize()", "3" },
        { "global_a.RemoveAt(1)", "1 3" },
        { "global_a.RemoveAt(1, 10)", "1" },
        { "global_a.RemoveAt(5)", "1 2 3" },
        { "global_a.RemoveAt(-1)", "1 2 3" },
        { "global_a.Move(0, 2)", "2 3 1" },
        { "global_a.Move(2, 0)", "3 1 2" },
        { "global_a.Move(0, 99)", "2 3 1" },
        { "global_a.InsertAt(1, 9)", "1 9 2 3" },
        { "intarray b = {7, 8}\nglobal_a.InsertAt(1, b)", "1 7 8 2 3" },
        { "global_a.InsertAt(5, 9)", "1 2 3 0 0 9" },
        { "global_a.SetSize(2)", "1 2" },
        { "global_a.Add(4.9)", "1 2 3 4" },
        { "intarray b = {4, 5}\nglobal_a = global_a + b", "1 2 3 4 5" },
        { "intarray b = {4, 5}\nglobal_a += b", "1 2 3 4 5" },
        { "global_a[0] += 5", "6 2 3" },
        { "global_a[1]++", "1 3 3" },
        { "intarray b = {1, 2, 3}\nflag global_v = global_a == b", "true" },
        { "realarray r = {0.0}\nrealarray z = {-0.0}\nflag global_v = r == z", "true" },
        { "int global_v = global_a[2] * 10", "30" },
        { "flagarray f = {0.5}\nflag global_v = f[0]", "false" },
    };
    for (const Case& c : cases) {
        ScriptRunner run(std::string("intarray global_a = {1, 2, 3}\n") + c.statements + "\n");
        EXPECT_EQ(run.host.boxes, std::vector<std::string> {}) << c.statements;
        std::string value = run.Global("global_v");
        // The row declared no global_v, so it is judged by what it did to the array.
        if (value == "<none>") {
            auto* a = dynamic_cast<CScriptVarDef::CArrayVariable*>(run.ip.GlobalVariable(u"global_a"));
            ASSERT_NE(a, nullptr) << c.statements;
            value.clear();
            for (int32_t i = 0; i < a->Count(); ++i) {
                std::u16string form;
                ASSERT_TRUE(a->CreateElementVariable(i)->TextForm(form));
                value += (i ? " " : "") + Narrow(form);
            }
        }
        EXPECT_EQ(value, c.value) << c.statements;
    }
    // Refusals: another kind of array, ++ on a flag element, comparing an int and a flag array, an
    // element out of bounds (logged with its index).
    const char* refused[] = {
        "realarray r = {1.5}\nglobal_a.Copy(r)",
        "realarray r = {1.5}\nglobal_a.Add(r)",
        "flagarray f = {1}\nf[0]++",
        "flagarray f = {1, 2, 3}\nflag x = global_a == f",
        "int x = global_a[3]",
        "global_a[0] == 1",
    };
    for (const char* statements : refused) {
        ScriptRunner run(std::string("intarray global_a = {1, 2, 3}\n") + statements + "\n");
        EXPECT_FALSE(run.host.boxes.empty()) << statements;
    }
    // Index 3 is the first one past a three-element array. Comparing whole vectors also requires
    // that nothing else was logged.
    ScriptRunner bounds("intarray a = {1, 2, 3}\nint x = a[3]\n");
    EXPECT_EQ(bounds.log.logs, std::vector<std::string> { "a: Array out of bounds. Index = 3" });
    // Both arrays are empty, so the refusal rests on the element types and not on any value being
    // copied.
    ScriptRunner copy("intarray a\nrealarray r\na.Copy(r)\n");
    EXPECT_EQ(copy.log.logs, std::vector<std::string> { "Arrays of different types" });
}

} // namespace
