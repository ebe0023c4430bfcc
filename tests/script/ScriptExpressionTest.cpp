// The expression evaluator and the value classes, as tables of expressions and their text forms.

#include <tests/script/ScriptInterpreterSupport.h>

namespace {

using namespace interptest;

// Evaluates one expression: its text form and type, or the failure code.
struct Evaluated {
    int32_t status;
    int32_t type;
    std::string text;
    std::string rest;
};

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

TEST(ScriptExpression, ValuesAndPrecedence)
{
    using namespace CScriptVarDef;
    struct Case {
        const char* expression;
        int32_t type;
        const char* text;
    };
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
        { "fabs(-2.7)", kReal, "2.7" },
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
        const char* log; // the error-log text, or ""
    };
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
    EXPECT_EQ(e.rest, "word");
    e = Evaluate(ip, "1 + 2; x");
    EXPECT_EQ(e.text, "3");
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
        ASSERT_TRUE(r >= 0 && r < 1);
        ASSERT_TRUE(ten >= 0 && ten < 10);
        ASSERT_TRUE(five >= 5 && five <= 6);
    }
}

} // namespace
