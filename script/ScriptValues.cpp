/*
 * Carries out the arithmetic, comparisons, assignments and text forms of a script's real, int and
 * flag values. ApplyOperator treats the object as the left operand and answers in one of three
 * ways: a new value in out, a change made to the object itself, or a refusal. AssignExpression
 * instead takes the text of an assignment, has the interpreter evaluate it and converts the result
 * to the variable's own kind. The operator code depends on the numeric order of the kOp constants,
 * so renumbering them changes which branch runs.
 */
#include <script/ScriptValues.h>

#include <script/CScriptInterpreter.h>
#include <script/ScriptTextOps.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace CScriptVarDef {

using namespace ScriptTextOps;

// Six significant digits as "%g" writes them, whatever the locale: 1234567 becomes "1.23457e+06".
// The buffer holds any such number, so the result's error code needs no check.
Text FormatReal(float value)
{
    char buffer[48];
    auto result
        = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
    return FromAscii(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

Text FormatInt(int32_t value)
{
    // The longest int, "-2147483648", takes 11 characters.
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return FromAscii(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

// Drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3. Converting a double outside the
// int range is undefined in C++, so such values are limited to the nearest end first, and NaN
// gives 0.
int32_t TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

uint32_t TruncateToUnsigned(double value)
{
    // Written as !(value > 0) so that NaN also gives 0, along with negative values.
    return !(value > 0) ? 0u : value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

bool IntegerOf(const CVariable& value, int32_t& out)
{
    if (value.Type() == kInt)
        out = static_cast<const CIntVariable&>(value).m_nValue;
    else if (value.Type() == kReal)
        out = TruncateToInt(static_cast<const CRealVariable&>(value).m_fValue);
    else
        return false;
    return true;
}

// An int keeps its bits while a real is limited: int -1 gives 4294967295, real -1.0 gives 0. For
// other kinds out is left unchanged.
bool UnsignedOf(const CVariable& value, uint32_t& out)
{
    if (value.Type() == kInt)
        out = static_cast<uint32_t>(static_cast<const CIntVariable&>(value).m_nValue);
    else if (value.Type() == kReal)
        out = TruncateToUnsigned(static_cast<const CRealVariable&>(value).m_fValue);
    else
        return false;
    return true;
}

namespace {

    // The number a real, int or flag operand holds; false for other kinds.
    bool NumberOf(const CVariable& v, double& out)
    {
        switch (v.Type()) {
        case kReal:
            out = static_cast<const CRealVariable&>(v).m_fValue;
            return true;
        case kInt:
            // An int goes through float like every real here, so 16777217 becomes 16777216.
            out = static_cast<float>(static_cast<const CIntVariable&>(v).m_nValue);
            return true;
        default:
            return false;
        }
    }

    VarPtr NewFlag(bool value)
    {
        return std::make_unique<CFlagVariable>(value);
    }

    // Division and remainder by zero are reported and refused; the variable keeps its value.
    bool RefuseZeroDivisor(double divisor)
    {
        if (divisor != 0.0)
            return false;
        ReportScriptLog(6, u"Division by Zero");
        return true;
    }

    bool IsDivision(int32_t op)
    {
        return op == kOpDiv || op == kOpMod || op == kOpDivAssign || op == kOpModAssign;
    }

    // A comparison of two numbers as floats: a flag, or -1 when op is no comparison.
    int32_t Compare(int32_t op, float a, float b)
    {
        // With a NaN operand each comparison gives 0 except kOpNe, which gives 1. That 0 is still
        // an answer; only -1 sends the caller on to the other operators.
        switch (op) {
        case kOpEq:
            return a == b;
        case kOpNe:
            return a != b;
        case kOpGt:
            return a > b;
        case kOpLt:
            return a < b;
        case kOpGe:
            return a >= b;
        case kOpLe:
            return a <= b;
        default:
            return -1;
        }
    }

    // r op s for the real arithmetic operators (division by zero already refused).
    float RealArithmetic(int32_t op, float r, float s)
    {
        switch (op) {
        case kOpAdd:
        case kOpAddAssign:
            return r + s;
        case kOpSub:
        case kOpSubAssign:
            return r - s;
        case kOpMul:
        case kOpMulAssign:
            return r * s;
        case kOpDiv:
        case kOpDivAssign:
            return r / s;
        default: // remainder in double precision, sign of r
            // -7.5 and 2 give -1.5.
            return static_cast<float>(std::fmod(static_cast<double>(r), static_cast<double>(s)));
        }
    }

    // Needs kOpAdd to kOpMod, and kOpAddAssign to kOpModAssign, to be unbroken runs of the five
    // arithmetic operators.
    bool IsRealArithmetic(int32_t op)
    {
        return (op >= kOpAdd && op <= kOpMod) || (op >= kOpAddAssign && op <= kOpModAssign);
    }

    // Shifts take the low 8 bits of the count; 32 and more give 0 (left) or the sign (right).
    int32_t Shift(int32_t n, int32_t count, bool left)
    {
        // A count of 257 shifts by 1; a count of -1 becomes 255 and so falls under the rule for 32
        // and more. Without that rule the C++ shift would be undefined.
        uint32_t c = static_cast<uint32_t>(count) & 0xFFu;
        if (left)
            return c >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(n) << c);
        // Shifted as unsigned, so bits may move into or past the sign bit.
        if (c >= 32)
            return n < 0 ? -1 : 0;
        return n >> c;
    }

    // U and S let int arithmetic run as unsigned, where overflow wraps: 2147483647 + 1 gives
    // -2147483648. The same sum on signed ints is undefined.
    uint32_t U(int32_t v)
    {
        return static_cast<uint32_t>(v);
    }
    int32_t S(uint32_t v)
    {
        return static_cast<int32_t>(v);
    }

    // The int operators on two ints; false when op is not one of them or the divisor is 0.
    bool IntArithmetic(int32_t op, int32_t n, int32_t m, int32_t& out)
    {
        switch (op) {
        case kOpAdd:
        case kOpAddAssign:
            out = S(U(n) + U(m));
            return true;
        case kOpSub:
        case kOpSubAssign:
            out = S(U(n) - U(m));
            return true;
        case kOpMul:
        case kOpMulAssign:
            out = S(U(n) * U(m));
            return true;
        case kOpDiv:
        case kOpDivAssign:
        case kOpMod:
        case kOpModAssign: {
            // Checked before dividing, since an int division by zero is undefined. The false
            // returned here becomes a refusal in the caller, so the variable isn't touched.
            if (RefuseZeroDivisor(m))
                return false;
            bool quotient = op == kOpDiv || op == kOpDivAssign;
            // INT_MIN / -1 wraps (to INT_MIN, remainder 0) instead of trapping.
            if (m == -1)
                out = quotient ? S(0u - U(n)) : 0;
            else
                out = quotient ? n / m : n % m;
            return true;
        }
        case kOpAnd:
        case kOpAndAssign:
            out = n & m;
            return true;
        case kOpOr:
        case kOpOrAssign:
            out = n | m;
            return true;
        case kOpXor:
        case kOpXorAssign:
            out = n ^ m;
            return true;
        case kOpShl:
        case kOpShlAssign:
            out = Shift(n, m, true);
            return true;
        case kOpShr:
        case kOpShrAssign:
            out = Shift(n, m, false);
            return true;
        default:
            return false;
        }
    }

    // The truth of an int, real or flag operand. A flag assigned with "=" truncates a real first
    // (0.5 is false); && and || and the conditions compare it with 0 (0.5 is true).
    enum class RealTruth { Truncated, NonZero };
    bool Truth(const CVariable& v, bool& out, RealTruth real = RealTruth::NonZero)
    {
        switch (v.Type()) {
        case kFlag:
            out = static_cast<const CFlagVariable&>(v).m_nValue != 0;
            return true;
        case kInt:
            out = static_cast<const CIntVariable&>(v).m_nValue != 0;
            return true;
        case kReal: {
            float r = static_cast<const CRealVariable&>(v).m_fValue;
            // For 0.5 Truncated gives false and NonZero gives true.
            out = real == RealTruth::Truncated ? TruncateToInt(r) != 0 : r != 0.0f;
            return true;
        }
        default:
            return false;
        }
    }

    // Evaluates the assigned text of AssignExpression into a temporary: 0 or the failure.
    int32_t EvaluateAssigned(Text& text, CScriptInterpreter& ctx, VarPtr& result)
    {
        // Takes the assignment operator off the text first, so that only the expression is
        // evaluated. The result is a separate value, so the variable keeps its old one if anything
        // fails.
        int32_t status = CScriptInterpreter::StripAssignment(text);
        if (status)
            return status;
        status = ctx.EvaluateExpression(result, text);
        if (status)
            return status;
        // An evaluation can report success and yet give no value; the callers dereference the
        // result, so that case becomes a 6 here.
        return result ? 0 : 6;
    }

} // namespace

// --- The base class's defaults. ---

int32_t CVariable::ApplyOperator(int32_t, const CVariable&, VarPtr&)
{
    // These defaults refuse, so a kind of value supports only the operations it overrides.
    return kRefused;
}
int32_t CVariable::AssignExpression(Text&, CScriptInterpreter&)
{
    return 6;
}

int32_t CVariable::ApplyUnary(const UnaryFlags& flags)
{
    // Passes when no operator is left to apply, so a plain value of any kind is accepted.
    return (flags.negate || flags.logicalNot || flags.complement) ? 6 : 0;
}

int32_t CVariable::CallMethod(VarPtr& out, Text&, CScriptInterpreter&)
{
    // Cleared so that the caller can't take an earlier value for the result.
    out.reset();
    return 6;
}

int32_t CVariable::AssignElement(uint32_t, Text&, CScriptInterpreter&)
{
    return 6;
}

int32_t CVariable::GetElement(VarPtr& out, int32_t)
{
    out.reset();
    return 6;
}

// --- Real. ---

int32_t CRealVariable::ApplyOperator(int32_t op, const CVariable& right, VarPtr& out)
{
    double s = 0;
    // A flag is not a number here, so a real combined with a flag is refused, assignment included.
    if (!NumberOf(right, s))
        return kRefused;
    float sf = static_cast<float>(s);
    // Comparisons are tried first, because Compare also tells whether op is one of them.
    int32_t cmp = Compare(op, m_fValue, sf);
    if (cmp >= 0) {
        out = NewFlag(cmp != 0);
        return kNewValue;
    }
    if (op == kOpAssign) {
        m_fValue = sf;
        return kAssigned;
    }
    if (!IsRealArithmetic(op))
        return kRefused;
    // The operator is tested first, so a zero operand is reported only when it would divide.
    if (IsDivision(op) && RefuseZeroDivisor(sf))
        return kRefused;
    float value = RealArithmetic(op, m_fValue, sf);
    // Compound assignments are numbered from kOpAddAssign up: they change this object, while the
    // plain operators leave it alone and return a new real.
    if (op >= kOpAddAssign) {
        m_fValue = value;
        return kAssigned;
    }
    out = std::make_unique<CRealVariable>(value);
    return kNewValue;
}

int32_t CRealVariable::AssignExpression(Text& text, CScriptInterpreter& ctx)
{
    VarPtr result;
    int32_t status = EvaluateAssigned(text, ctx, result);
    if (status)
        return status;
    double value = 0;
    // A flag or any other non-number result gives 6, and the old value stays.
    if (!NumberOf(*result, value))
        return 6;
    m_fValue = static_cast<float>(value);
    return 0;
}

int32_t CRealVariable::Increment()
{
    m_fValue += 1.0f;
    return 0;
}

int32_t CRealVariable::Decrement()
{
    m_fValue -= 1.0f;
    return 0;
}

int32_t CRealVariable::ApplyUnary(const UnaryFlags& flags)
{
    // The saw flags are tested as well, so a real refuses "!" and "~" even when logicalNot and
    // complement are unset.
    if (flags.sawNot || flags.sawComplement || flags.logicalNot || flags.complement)
        return 6;
    if (flags.negate)
        m_fValue = -m_fValue;
    return 0;
}

bool CRealVariable::TextForm(Text& out) const
{
    out = FormatReal(m_fValue);
    return true;
}

// --- Int. ---

int32_t CIntVariable::ApplyOperator(int32_t op, const CVariable& right, VarPtr& out)
{
    const int32_t n = m_nValue;
    // Handled before the kinds are told apart, so an int can be joined with a flag, int or real,
    // though the other operators except assignment refuse a flag.
    if (op == kOpLogAnd || op == kOpLogOr) {
        bool r = false;
        if (!Truth(right, r))
            return kRefused;
        out = NewFlag(op == kOpLogAnd ? (n != 0 && r) : (n != 0 || r));
        return kNewValue;
    }
    if (right.Type() == kFlag) {
        if (op != kOpAssign)
            return kRefused;
        m_nValue = static_cast<const CFlagVariable&>(right).m_nValue != 0;
        return kAssigned;
    }
    // Two ints never pass through float, so 16777217 and 16777216 compare as different. Against
    // the real 16777216.0 the first would compare as equal.
    if (right.Type() == kInt) {
        int32_t m = static_cast<const CIntVariable&>(right).m_nValue;
        if (op == kOpAssign) {
            m_nValue = m;
            return kAssigned;
        }
        // Needs the six comparison operators to be numbered in one run from kOpEq to kOpLe.
        if (op >= kOpEq && op <= kOpLe) {
            int32_t c = op == kOpEq ? n == m
                : op == kOpNe       ? n != m
                : op == kOpGt       ? n > m
                : op == kOpLt       ? n < m
                : op == kOpGe       ? n >= m
                                    : n <= m;
            out = NewFlag(c != 0);
            return kNewValue;
        }
        int32_t value = 0;
        if (!IntArithmetic(op, n, m, value))
            return kRefused;
        // As with reals, numbers from kOpAddAssign up store into this variable, and that covers
        // the bit and shift assignments too.
        if (op >= kOpAddAssign) {
            m_nValue = value;
            return kAssigned;
        }
        out = std::make_unique<CIntVariable>(value);
        return kNewValue;
    }
    if (right.Type() != kReal)
        return kRefused;
    float s = static_cast<const CRealVariable&>(right).m_fValue;
    // From here on the int is used as a float, and a plain operator gives a real: 3 * 1.5 is 4.5.
    float nf = static_cast<float>(n);
    int32_t cmp = Compare(op, nf, s);
    if (cmp >= 0) {
        out = NewFlag(cmp != 0);
        return kNewValue;
    }
    switch (op) {
    case kOpAssign:
        m_nValue = TruncateToInt(s);
        return kAssigned;
    case kOpAddAssign: // the real is truncated first, then added as an int
        // 5 += 1.7 adds 1 and gives 6.
        m_nValue = S(U(n) + U(TruncateToInt(s)));
        return kAssigned;
    case kOpAdd:
    case kOpSub:
    case kOpMul:
    case kOpDiv:
    case kOpMod:
    case kOpSubAssign:
    case kOpMulAssign:
    case kOpDivAssign:
    case kOpModAssign: {
        if (IsDivision(op) && RefuseZeroDivisor(s))
            return kRefused;
        float value = RealArithmetic(op, nf, s);
        if (op >= kOpAddAssign) {
            // Here the real result is truncated, not the operand: 5 -= 1.7 works out 3.3 and
            // stores 3.
            m_nValue = TruncateToInt(value);
            return kAssigned;
        }
        out = std::make_unique<CRealVariable>(value);
        return kNewValue;
    }
    // The bit operators and shifts have no meaning for a real operand, so they are refused.
    default:
        return kRefused;
    }
}

int32_t CIntVariable::AssignExpression(Text& text, CScriptInterpreter& ctx)
{
    VarPtr result;
    int32_t status = EvaluateAssigned(text, ctx, result);
    if (status)
        return status;
    // Each kind is converted just as the "=" operator does it: a real is truncated and limited to
    // the int range, and a flag becomes 0 or 1.
    switch (result->Type()) {
    case kReal:
        m_nValue = TruncateToInt(static_cast<CRealVariable&>(*result).m_fValue);
        return 0;
    case kInt:
        m_nValue = static_cast<CIntVariable&>(*result).m_nValue;
        return 0;
    case kFlag:
        m_nValue = static_cast<CFlagVariable&>(*result).m_nValue != 0;
        return 0;
    default:
        return 6;
    }
}

int32_t CIntVariable::Increment()
{
    // Wraps like the other int arithmetic, so the largest int goes to the smallest.
    m_nValue = S(U(m_nValue) + 1u);
    return 0;
}

int32_t CIntVariable::Decrement()
{
    m_nValue = S(U(m_nValue) - 1u);
    return 0;
}

int32_t CIntVariable::ApplyUnary(const UnaryFlags& flags)
{
    // Applied in a fixed order, minus, then complement, then not: 5 with negate and complement
    // becomes -5, then 4.
    if (flags.negate)
        m_nValue = S(0u - U(m_nValue));
    if (flags.complement)
        m_nValue = ~m_nValue;
    // sawNot turns the value into 0 or 1 even when logicalNot is unset: 5 becomes 1 then, and 0
    // when logicalNot is set.
    if (flags.sawNot)
        m_nValue = (m_nValue != 0) != flags.logicalNot ? 1 : 0;
    return 0;
}

bool CIntVariable::TextForm(Text& out) const
{
    out = FormatInt(m_nValue);
    return true;
}

// --- Flag. ---

int32_t CFlagVariable::ApplyOperator(int32_t op, const CVariable& right, VarPtr& out)
{
    if (op == kOpEq || op == kOpNe) {
        // A flag compares only with another flag; an int or a real is refused.
        if (right.Type() != kFlag)
            return kRefused;
        bool equal = m_nValue == static_cast<const CFlagVariable&>(right).m_nValue;
        out = NewFlag(op == kOpEq ? equal : !equal);
        return kNewValue;
    }
    if (op == kOpLogAnd || op == kOpLogOr) {
        bool r = false;
        if (!Truth(right, r))
            return kRefused;
        out = NewFlag(op == kOpLogAnd ? (m_nValue != 0 && r) : (m_nValue != 0 || r));
        return kNewValue;
    }
    if (op != kOpAssign)
        return kRefused;
    bool value = false;
    // Truncated, so assigning 0.5 gives false and 1.5 gives true; NaN truncates to 0 and gives
    // false.
    if (!Truth(right, value, RealTruth::Truncated))
        return kRefused;
    // Stored as 0 or 1, because kOpEq compares the stored numbers and not their truth.
    m_nValue = value ? 1 : 0;
    return kAssigned;
}

int32_t CFlagVariable::AssignExpression(Text& text, CScriptInterpreter& ctx)
{
    VarPtr result;
    int32_t status = EvaluateAssigned(text, ctx, result);
    if (status)
        return status;
    bool value = false;
    if (!Truth(*result, value))
        return 6;
    m_nValue = value ? 1 : 0;
    return 0;
}

int32_t CFlagVariable::ApplyUnary(const UnaryFlags& flags)
{
    // sawComplement refuses the operand even when complement is unset. sawNot needs no test, since
    // a flag without logicalNot just keeps its value.
    if (flags.complement || flags.negate || flags.sawComplement)
        return 6;
    if (flags.logicalNot)
        m_nValue = m_nValue ? 0 : 1;
    return 0;
}

bool CFlagVariable::TextForm(Text& out) const
{
    out = m_nValue ? u"true" : u"false";
    return true;
}

} // namespace CScriptVarDef
