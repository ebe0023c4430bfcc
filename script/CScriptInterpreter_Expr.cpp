/*
 * Evaluates script expressions straight from their text, computing values while reading, with no
 * syntax tree in between. The methods take the remaining text by reference and cut off what they
 * used, so each one goes on where the last one stopped. EvaluateExpression collects operands and
 * operators and then reduces them by precedence; its operands come from ReadParenthesized or
 * ReadOperand, which come back to EvaluateExpression for nested parts. Results are owned values
 * handed out through a pointer. Status 0 is success and 6 a refusal, but ReadParenthesized and
 * CallBuiltin answer 2 when they produced a value.
 */
#include <script/CScriptInterpreter.h>

#include <script/ScriptTextOps.h>

#include <charconv>
#include <cmath>

using namespace ScriptTextOps;
using namespace CScriptVarDef;

namespace {

// The code doubles as the index into kPrecedence, so it must lie within 0 to 30, and a new
// operator needs an entry in both tables.
struct OperatorToken {
    std::u16string_view token;
    int32_t code;
};
// Tried in this order: longer tokens before their prefixes.
constexpr OperatorToken kOperators[] = { { u"+=", kOpAddAssign }, { u"-=", kOpSubAssign }, { u"*=", kOpMulAssign },
    { u"/=", kOpDivAssign }, { u"%=", kOpModAssign }, { u"&=", kOpAndAssign }, { u"|=", kOpOrAssign },
    { u"^=", kOpXorAssign }, { u"<<=", kOpShlAssign }, { u">>=", kOpShrAssign }, { u"++", kOpIncrement },
    { u"--", kOpDecrement }, { u"+", kOpAdd }, { u"-", kOpSub }, { u"*", kOpMul }, { u"/", kOpDiv }, { u"%", kOpMod },
    { u"<<", kOpShl }, { u">>", kOpShr }, { u"==", kOpEq }, { u"!=", kOpNe }, { u">=", kOpGe }, { u"<=", kOpLe },
    { u"&&", kOpLogAnd }, { u"||", kOpLogOr }, { u">", kOpGt }, { u"<", kOpLt }, { u"&", kOpAnd }, { u"|", kOpOr },
    { u"^", kOpXor }, { u"=", kOpAssign } };

// Precedence by operator code: a lower value binds tighter.
constexpr int32_t kPrecedence[31]
    = { 6, 6, 5, 5, 5, 10, 12, 11, 7, 7, 9, 9, 8, 8, 8, 8, 13, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 2, 2 };

bool IsNumberDelimiter(char16_t c)
{
    // "%", "&", "|", "^", "!" and braces end a number too, so that "-7%3", "6&3" and "{1}" read as
    // separate tokens.
    constexpr std::u16string_view kSet = u" \t\n\r()[]+=-*/<>,;%&|^!{}";
    // The dot is left out on purpose of the set's use: "1.5" has to stay one token.
    return kSet.find(c) != std::u16string_view::npos;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// An integer token: decimal digits, or "0x" and hex digits; the value wraps to 32 bits.
bool ParseInteger(const Text& token, int32_t& out)
{
    uint64_t value = 0;
    size_t i = 0;
    int base = 10;
    // A bare "0x" is too short for this branch; it is then read as decimal and refused at the "x".
    if (token.size() > 2 && token[0] == u'0' && (token[1] == u'x' || token[1] == u'X')) {
        base = 16;
        i = 2;
    }
    if (i >= token.size())
        return false;
    for (; i < token.size(); ++i) {
        char16_t c = token[i];
        int digit = IsDigit(c)                       ? c - u'0'
            : (base == 16 && c >= u'a' && c <= u'f') ? c - u'a' + 10
            : (base == 16 && c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                     : -1;
        if (digit < 0)
            return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Checked after each digit, so value is at most 32 bits wide before the next
        // multiplication and the 64-bit arithmetic cannot overflow. "4294967295" passes and
        // becomes -1; "4294967296" is refused here, and ReadNumber then reads it as a real.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

// A decimal token ("1.5", ".5", "2.", "1.5e-05"), read in the "C" locale.
bool ParseDecimal(const Text& token, float& out)
{
    std::string ascii = ToAscii(token);
    double value = 0;
    auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // from_chars stops quietly at the first character it cannot use, so the end pointer is
    // compared too: "1.5abc" would otherwise pass as 1.5.
    if (result.ec != std::errc {} || result.ptr != ascii.data() + ascii.size())
        return false;
    out = static_cast<float>(value);
    return true;
}

// Folds only the ASCII capitals of a; b must already be in lower case or it cannot match.
bool NoCaseEquals(const Text& a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<char16_t>(a[i] + 32) : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

} // namespace

// Returns -1 and leaves the text untouched when no operator stands at its start, which
// EvaluateExpression takes as the end of the expression.
int32_t CScriptInterpreter::ReadOperator(Text& text)
{
    for (const auto& op : kOperators) {
        if (StartsWith(text, op.token)) {
            Consume(text, op.token.size());
            return op.code;
        }
    }
    return -1;
}

// The "=" is optional and at most one is removed. Nothing left to assign, before or after removing
// it, gives 6.
int32_t CScriptInterpreter::StripAssignment(Text& text)
{
    TrimBoth(text);
    if (text.empty())
        return 6;
    if (text[0] == u'=')
        Consume(text, 1);
    return text.empty() ? 6 : 0;
}

int32_t CScriptInterpreter::EvaluateExpression(VarPtr& out, Text& text)
{
    out.reset();
    // Parentheses, arguments and subscripts each evaluate an expression inside this one.
    const Nesting level(*this);
    if (level.deep)
        return TooDeep();
    std::vector<VarPtr> operands;
    std::vector<int32_t> operators;
    // Reads one operand and maps the 2 of ReadParenthesized to 0. A missing or void value is
    // refused here, so the reduction below can dereference its operands without testing them.
    auto readOne = [&](VarPtr& operand) -> int32_t {
        int32_t status = ReadParenthesized(operand, text);
        if (status == 0)
            status = ReadOperand(operand, text);
        else if (status == 2)
            status = 0;
        if (status)
            return status;
        return (operand && operand->Type() != kVoid) ? 0 : 6;
    };
    VarPtr first;
    int32_t status = readOne(first);
    if (status)
        return status;
    operands.push_back(std::move(first));
    // Every operand is read, calls included, before the first operator is applied. Both sides of
    // "&&" and "||" are therefore evaluated, whatever the left one yields.
    for (;;) {
        // A closing character stays in the text, because the caller that opened the bracket or
        // argument list has to consume it.
        if (text.empty() || Text(u")],{};").find(text[0]) != Text::npos)
            break;
        // Must come before ReadOperator, which would take the first slash of a comment as a
        // division.
        if (StartsWith(text, u"//")) {
            text.clear();
            break;
        }
        int32_t op = ReadOperator(text);
        if (op < 0)
            break;
        VarPtr next;
        if (text.empty())
            return 6;
        status = readOne(next);
        if (status)
            return status;
        // Pushed only once its right operand was read, which keeps operands exactly one longer
        // than operators; the reduction relies on that for operands[i + 1].
        operators.push_back(op);
        operands.push_back(std::move(next));
    }
    // Reduce: the first operator that binds at least as tight as the one after it, or the last.
    while (!operators.empty()) {
        size_t i = 0;
        // With precedence values 6, 5, 7 the scan passes the 6, stops at the 5 and applies that
        // one; 6, 7 remain and the 6 goes next. Equal values stop the scan at once, so they group
        // from the left.
        while (i + 1 < operators.size() && kPrecedence[operators[i]] > kPrecedence[operators[i + 1]])
            ++i;
        VarPtr result;
        int32_t answer = operands[i]->ApplyOperator(operators[i], *operands[i + 1], result);
        if (answer == kRefused)
            return 6;
        // An assignment inside an expression changed the left temporary itself, which stays the result.
        if (answer == kAssigned)
            result = std::move(operands[i]);
        // The result takes the left operand's place, and the right operand and the operator are
        // removed, so the lists shrink together until one value is left.
        operands[i] = std::move(result);
        operands.erase(operands.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        operators.erase(operators.begin() + static_cast<std::ptrdiff_t>(i));
    }
    out = std::move(operands[0]);
    return 0;
}

// Answers 0 when the text does not start with "(", having only trimmed it, so the caller can try
// another form. Answers 2 when a value was read; any other status is an error to pass on.
int32_t CScriptInterpreter::ReadParenthesized(VarPtr& out, Text& text)
{
    TrimLeft(text);
    if (text.empty())
        return 6;
    if (text[0] != u'(')
        return 0;
    Consume(text, 1);
    int32_t status = EvaluateExpression(out, text);
    if (status)
        return status;
    if (!Eat(text, u")"))
        return 6;
    // One subscript and then one method call may follow the closing parenthesis, in that order.
    // Each replaces the value before it.
    if (Eat(text, u"[")) {
        int32_t index = 0;
        if ((status = ReadIndex(text, index)))
            return status;
        VarPtr element;
        if ((status = out->GetElement(element, index)))
            return status;
        out = std::move(element);
    }
    if (Eat(text, u".")) {
        VarPtr result;
        if ((status = CallCountedMethod(*out, result, text)))
            return status;
        out = std::move(result);
    }
    return 2;
}

// The index after "[" and its "]": an int, or a real truncated toward zero.
int32_t CScriptInterpreter::ReadIndex(Text& text, int32_t& index)
{
    VarPtr value;
    int32_t status = ReadValue(value, text);
    if (status)
        return status;
    if (!IntegerOf(*value, index))
        return 6;
    return Eat(text, u"]") ? 0 : 6;
}

// Hides the 2 of ReadParenthesized from callers, who need to test only for nonzero; on 0 the value
// is never null.
int32_t CScriptInterpreter::ReadValue(VarPtr& out, Text& text)
{
    int32_t status = ReadParenthesized(out, text);
    if (status == 0)
        status = EvaluateExpression(out, text);
    else if (status == 2)
        status = 0;
    if (status)
        return status;
    return out ? 0 : 6;
}

int32_t CScriptInterpreter::ReadOperand(VarPtr& out, Text& text)
{
    out.reset();
    if (!text.empty() && text[0] == u'"') {
        size_t end = 1;
        // A quote right after a backslash does not end the literal. Running off the end of the
        // text means the literal was never closed.
        while (end < text.size() && !(text[end] == u'"' && (end == 1 || text[end - 1] != u'\\')))
            ++end;
        if (end >= text.size())
            return 6;
        Text value = text.substr(1, end - 1);
        Consume(text, end + 1);
        int32_t status = ExpandStringLiteral(value);
        if (status)
            return status;
        // Measured after the expansion, since inserted variable values can make the text longer
        // than the literal in the script.
        if (value.size() > kMaxTextUnits)
            return RefuseTooLarge({}, u"A string", kMaxTextUnits, u"characters");
        out = std::make_unique<CStringVariable>(std::move(value));
        return 0;
    }
    // Repeated prefixes cancel in pairs, so "--5" is 5. The saw flags stay set even then: "!!5"
    // still has to become a flag rather than the int 5, and "~~1.5" is still refused.
    UnaryFlags flags;
    for (;;) {
        if (text.empty())
            break;
        if (text[0] == u'!') {
            flags.sawNot = true;
            flags.logicalNot = !flags.logicalNot;
        } else if (text[0] == u'-') {
            flags.negate = !flags.negate;
        } else if (text[0] == u'~') {
            flags.sawComplement = true;
            flags.complement = !flags.complement;
        } else {
            break;
        }
        Consume(text, 1);
    }
    // Tried again because the prefixes hid the parenthesis from the caller's own attempt: in
    // "-(1+2)" the first try saw only the "-".
    int32_t status = ReadParenthesized(out, text);
    if (status == 2)
        return out->ApplyUnary(flags);
    if (status)
        return status;
    if (!text.empty() && (text[0] == u'.' || IsDigit(text[0])))
        return ReadNumber(out, text, flags);
    return ReadName(out, text, flags);
}

int32_t CScriptInterpreter::ReadNumber(VarPtr& out, Text& text, const UnaryFlags& flags)
{
    size_t end = 0;
    while (end < text.size() && !IsNumberDelimiter(text[end]))
        ++end;
    // An exponent's sign belongs to the number: "1.5e-05" is one real, as the recorder writes it.
    bool hex = end > 1 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
    // For "1.5e-05" the first scan stops at the "-" with end at 4; the sign and a digit follow, so
    // end moves to 6 and the scan finishes at 7. Hex is excluded because its "e" is a digit:
    // "0x1e-5" is a subtraction.
    if (!hex && end > 1 && (text[end - 1] == u'e' || text[end - 1] == u'E') && end + 1 < text.size()
        && (text[end] == u'-' || text[end] == u'+') && IsDigit(text[end + 1])) {
        end += 2;
        while (end < text.size() && !IsNumberDelimiter(text[end]))
            ++end;
    }
    Text token = text.substr(0, end);
    Consume(text, end);
    int32_t n = 0;
    // Integers go first, so a token becomes a real only if it does not fit one: "3000000000" is
    // still an int, wrapped to -1294967296.
    if (ParseInteger(token, n)) {
        auto value = std::make_unique<CIntVariable>(n);
        (void)value->ApplyUnary(flags); // an int takes every prefix
        if (flags.sawNot)
            out = std::make_unique<CFlagVariable>(value->m_nValue != 0);
        else
            out = std::move(value);
        return 0;
    }
    float real = 0;
    if (!ParseDecimal(token, real) || flags.sawNot || flags.sawComplement)
        return 6;
    out = std::make_unique<CRealVariable>(flags.negate ? -real : real);
    return 0;
}

// Resolves a name in a fixed order: the flag words, then builtins, then variables, then the
// script's own functions. An earlier kind hides a later one of the same name.
int32_t CScriptInterpreter::ReadName(VarPtr& out, Text& text, const UnaryFlags& flags)
{
    size_t end = FindNameDelimiter(text);
    if (end == Text::npos)
        end = text.size();
    if (end == 0)
        return 6;
    Text name = text.substr(0, end);
    Consume(text, end);
    if (NoCaseEquals(name, u"true") || NoCaseEquals(name, u"yes") || NoCaseEquals(name, u"false")
        || NoCaseEquals(name, u"no")) {
        bool value = NoCaseEquals(name, u"true") || NoCaseEquals(name, u"yes");
        // Comparing with logicalNot inverts the value when one "!" is in force: "!true" gives true
        // != true, which is false.
        out = std::make_unique<CFlagVariable>(value != flags.logicalNot);
        return 0;
    }
    // Status 0 means the name was not handled as a builtin, and the lookup goes on with the text
    // behind the name.
    int32_t status = CallBuiltin(out, name, text);
    if (status == 2)
        return out->ApplyUnary(flags);
    if (status)
        return status;
    if (CVariable* variable = FindVariable(name)) {
        VarPtr element;
        const CVariable* source = variable;
        if (Eat(text, u"[")) {
            int32_t index = 0;
            if ((status = ReadIndex(text, index)))
                return status;
            if ((status = variable->GetElement(element, index)))
                return status;
            if (!element)
                return 6;
            source = element.get();
        }
        if (Eat(text, u".")) {
            VarPtr result;
            // Without a subscript the method runs on the stored variable itself, not on a copy, so
            // changes it makes to its target persist.
            if ((status = CallCountedMethod(element ? *element : *variable, result, text)))
                return status;
            element = std::move(result);
            source = element.get();
        }
        // A plain variable is cloned so that prefixes and operators work on a temporary and leave
        // the stored value alone. An element or method result is already owned here and is just
        // moved.
        out = element ? std::move(element) : source->Clone();
        return out->ApplyUnary(flags) ? 6 : 0;
    }
    if (m_File.functions.find(name) == m_File.functions.end()) {
        ReportScriptLog(6, name + u" : No such variable or function name.");
        return 6;
    }
    if ((status = CallUserFunction(out, name, text)))
        return status;
    // A function that returned nothing cannot serve as a value in an expression.
    if (!out)
        return 6;
    return out->ApplyUnary(flags);
}

// Resolves backslash escapes, then replaces "%%name" and "%%name[index]" by the variable's text:
// with x holding 5, "a%%x" becomes "a5". Changes value in place, and may have changed it partly
// when it returns an error.
int32_t CScriptInterpreter::ExpandStringLiteral(Text& value)
{
    // One pass over the text per replacement: replacing in place would move the rest of a long
    // literal once for every escape in it.
    auto replaceAll = [&value](std::u16string_view from, std::u16string_view to) {
        size_t at = value.find(from);
        if (at == Text::npos)
            return;
        Text out;
        out.reserve(value.size());
        size_t done = 0;
        for (; at != Text::npos; at = value.find(from, done)) {
            out.append(value, done, at - done);
            out.append(to);
            done = at + from.size();
        }
        out.append(value, done, Text::npos);
        value = std::move(out);
    };
    replaceAll(u"\\\"", u"\"");
    replaceAll(u"\\t", u"\t");
    replaceAll(u"\\n", u"\n");
    replaceAll(u"\\r", u"\r");
    replaceAll(u"\\\\", u"\\");
    constexpr size_t kLongest = 9999;
    // The size is tested again before each replacement; once the text exceeds kLongest, the
    // remaining references stay as written.
    for (size_t at = value.find(u"%%"); at != Text::npos && value.size() <= kLongest; at = value.find(u"%%", at)) {
        if (at + 2 >= value.size())
            return 6;
        size_t nameEnd = at + 2;
        while (nameEnd < value.size() && !IsNameDelimiter(value[nameEnd]))
            ++nameEnd;
        Text name = value.substr(at + 2, nameEnd - at - 2);
        CVariable* variable = name.empty() ? nullptr : FindVariable(name);
        Text form;
        size_t replaceEnd = nameEnd;
        if (variable && variable->IsArray() && nameEnd < value.size() && value[nameEnd] == u'[') {
            // ReadIndex works on a copy of the rest, and the amount it consumed tells where the
            // reference ends. In "%%a[2]!" nameEnd is 3 and the copy shrinks from 3 to 1, so
            // replaceEnd is 3 + 1 + 2 = 6, just before the "!".
            Text rest = value.substr(nameEnd + 1);
            size_t before = rest.size();
            int32_t index = 0;
            int32_t status = ReadIndex(rest, index);
            if (status)
                return status;
            VarPtr element;
            if ((status = variable->GetElement(element, index)))
                return status;
            (void)element->TextForm(form); // a scalar element always has one
            replaceEnd = nameEnd + 1 + (before - rest.size());
        } else if (!variable || !variable->TextForm(form)) {
            // An unknown name, or a variable without a text form, is no error: the "%%" stays and
            // the search resumes behind it.
            at += 2;
            continue;
        }
        value.replace(at, replaceEnd - at, form);
        // Skips the inserted text, so a "%%" inside a variable's value is not expanded in turn and
        // a value naming itself cannot loop.
        at += form.size();
    }
    // Comes after the loop so that "\%\%x" is not taken for a reference and ends up as the literal
    // text "%%x".
    replaceAll(u"\\%", u"%");
    return 0;
}

// Returns a pointer to the stored variable, not a copy, or null. A "global_" name is looked up
// among the globals alone, prefix included; for others the current frame hides the saved ones,
// whose first match wins.
CVariable* CScriptInterpreter::FindVariable(const Text& name)
{
    if (StartsWith(name, u"global_"))
        return m_Globals.Find(name);
    if (CVariable* v = Current().vars.Find(name))
        return v;
    for (auto& frame : m_File.current.saved)
        if (CVariable* v = frame.vars.Find(name))
            return v;
    return nullptr;
}

int32_t CScriptInterpreter::CallCountedMethod(CVariable& target, VarPtr& result, Text& text)
{
    // Counted once the method took effect: a file dialog before that may still wait.
    int32_t status = target.CallMethod(result, text, *this);
    // A call that failed with another status is counted as well.
    if (status != CScriptInterpreterHost::kAnswerLater)
        ++m_nEffects;
    if (status)
        return status;
    return result ? 0 : 6;
}

int32_t CScriptInterpreter::EvaluateInt(int32_t& out, Text& text)
{
    VarPtr value;
    int32_t status = ReadValue(value, text);
    if (status)
        return status;
    return IntegerOf(*value, out) ? 0 : 6;
}

int32_t CScriptInterpreter::EvaluateUnsigned(uint32_t& out, Text& text)
{
    VarPtr value;
    int32_t status = ReadValue(value, text);
    if (status)
        return status;
    return UnsignedOf(*value, out) ? 0 : 6;
}

int32_t CScriptInterpreter::EvaluateReal(float& out, Text& text)
{
    VarPtr value;
    int32_t status = ReadValue(value, text);
    if (status)
        return status;
    int32_t whole = 0;
    // Tested before IntegerOf, which would accept a real but cut off its fraction.
    if (value->Type() == kReal)
        out = static_cast<CRealVariable&>(*value).m_fValue;
    else if (IntegerOf(*value, whole))
        out = static_cast<float>(whole);
    else
        return 6;
    return 0;
}

int32_t CScriptInterpreter::EvaluateFlag(int32_t& out, Text& text)
{
    // Assigning to a temporary flag applies the same conversion as an assignment in a script. The
    // out value is written even on failure, so callers must check the status first.
    CFlagVariable flag;
    int32_t status = flag.AssignExpression(text, *this);
    out = flag.m_nValue;
    return status;
}

int32_t CScriptInterpreter::EvaluateString(Text& out, Text& text)
{
    VarPtr value;
    // Text that opens with a quote is read as that one literal, and whatever follows it stays in
    // the text for the caller.
    int32_t status = (!text.empty() && text[0] == u'"') ? ReadOperand(value, text) : ReadValue(value, text);
    if (status)
        return status;
    if (!value || !value->TextForm(out))
        return 6;
    return 0;
}
