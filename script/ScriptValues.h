#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CScriptInterpreter;

// The values a script computes with: real, int, flag and string scalars and the four array kinds.
// Every operand, result and declared variable is one of these objects. An operation that makes a new
// value hands it over as a std::unique_ptr, so a value has exactly one owner: a variable list, an
// evaluator's stack or a caller. Assignment operators change the variable itself and answer
// kAssigned. Text forms are the "C" locale's "%g" and "%d" whatever the process's locale is.
// Threads: the interpreter's thread only. Owned as described above.
namespace CScriptVarDef {

enum : int32_t {
    kVoid = 0,
    kReal = 1,
    kInt = 2,
    kString = 3,
    kFlag = 4,
    kFile = 6,
    kRealArray = 7,
    kIntArray = 8,
    kStringArray = 9,
    kFlagArray = 10,
};

// Operator codes, in the order the operator reader tries their tokens (see ScriptOperators).
enum : int32_t {
    kOpAdd = 0,
    kOpSub = 1,
    kOpMul = 2,
    kOpDiv = 3,
    kOpMod = 4,
    kOpAnd = 5,
    kOpOr = 6,
    kOpXor = 7,
    kOpShl = 8,
    kOpShr = 9,
    kOpEq = 10,
    kOpNe = 11,
    kOpGt = 12,
    kOpLt = 13,
    kOpGe = 14,
    kOpLe = 15,
    kOpLogAnd = 16,
    kOpLogOr = 17,
    kOpAssign = 18,
    kOpAddAssign = 19,
    kOpSubAssign = 20,
    kOpMulAssign = 21,
    kOpDivAssign = 22,
    kOpModAssign = 23,
    kOpAndAssign = 24,
    kOpOrAssign = 25,
    kOpXorAssign = 26,
    kOpShlAssign = 27,
    kOpShrAssign = 28,
    kOpIncrement = 29,
    kOpDecrement = 30,
};

// The answer of ApplyOperator besides a new value in its out-pointer.
enum : int32_t {
    kNewValue = 0,
    kAssigned = 1,
    kRefused = 6,
};

// The prefix operators read in front of an operand.
struct UnaryFlags {
    bool sawNot { false };
    bool sawComplement { false };
    bool negate { false };
    bool logicalNot { false };
    bool complement { false };
    bool Any() const { return sawNot || sawComplement || negate || logicalNot || complement; }
};

using Text = std::u16string;

// The most text one value may hold, in UTF-16 units (32 MB): a string, and a string array's elements
// together. An operation that would pass it fails with a report instead of filling memory.
constexpr size_t kMaxTextUnits = size_t { 1 } << 24;
// Reports that a value would pass its limit (the variable's name, when it has one, the kind of value,
// the limit and its unit) through the error-log hook; answers 6.
int32_t RefuseTooLarge(const Text& name, const char16_t* what, size_t limit, const char16_t* unit);

// "%g" of a float and "%d" of an int, in the "C" locale.
Text FormatReal(float value);
Text FormatInt(int32_t value);
// Reports a value error (division by zero, a bad subscript) through the error-log hook.
void ReportScriptLog(int32_t code, const Text& message);
// A real truncated toward zero to the 32-bit range (NaN gives 0).
int32_t TruncateToInt(double value);
// A real toward zero as an unsigned 32-bit number: negative and NaN give 0, beyond the range the largest.
uint32_t TruncateToUnsigned(double value);

class CVariable;
// The whole number an int holds, or a real truncated toward zero; false for other kinds.
bool IntegerOf(const CVariable& value, int32_t& out);
// An int taken as unsigned, or a real by TruncateToUnsigned; false for other kinds.
bool UnsignedOf(const CVariable& value, uint32_t& out);

class CVariable;
using VarPtr = std::unique_ptr<CVariable>;

class CVariable {
public:
    explicit CVariable(int32_t type)
        : m_nType(type)
    {
    }
    virtual ~CVariable() = default;
    CVariable(const CVariable&) = default;
    CVariable& operator=(const CVariable&) = delete;

    int32_t Type() const { return m_nType; }
    bool IsArray() const { return m_nType >= kRealArray && m_nType <= kFlagArray; }

    virtual VarPtr Clone() const = 0;
    // kNewValue with the result in out, kAssigned after an assignment operator changed this variable,
    // kRefused when the operator is not defined for these operands or failed.
    virtual int32_t ApplyOperator(int32_t op, const CVariable& right, VarPtr& out);
    // "= expression" (or the expression alone) converted into this variable's type: 0 or a failure.
    virtual int32_t AssignExpression(Text& text, CScriptInterpreter& ctx);
    virtual int32_t Increment() { return 6; }
    virtual int32_t Decrement() { return 6; }
    virtual int32_t ApplyUnary(const UnaryFlags& flags);
    // text begins at the method name; on return it holds what follows the method's ")".
    virtual int32_t CallMethod(VarPtr& out, Text& text, CScriptInterpreter& ctx);
    virtual int32_t AssignElement(uint32_t index, Text& text, CScriptInterpreter& ctx);
    virtual int32_t GetElement(VarPtr& out, int32_t index);
    // The text form a string takes from this value ("%g", "%d", "true"/"false", the text); false for
    // the values that have none (files, arrays).
    virtual bool TextForm(Text&) const { return false; }

    Text m_sName;

protected:
    int32_t m_nType;
};

class CRealVariable final : public CVariable {
public:
    explicit CRealVariable(float value = 0)
        : CVariable(kReal)
        , m_fValue(value)
    {
    }
    VarPtr Clone() const override { return std::make_unique<CRealVariable>(*this); }
    int32_t ApplyOperator(int32_t op, const CVariable& right, VarPtr& out) override;
    int32_t AssignExpression(Text& text, CScriptInterpreter& ctx) override;
    int32_t Increment() override;
    int32_t Decrement() override;
    int32_t ApplyUnary(const UnaryFlags& flags) override;
    bool TextForm(Text& out) const override;
    float m_fValue;
};

class CIntVariable final : public CVariable {
public:
    explicit CIntVariable(int32_t value = 0)
        : CVariable(kInt)
        , m_nValue(value)
    {
    }
    VarPtr Clone() const override { return std::make_unique<CIntVariable>(*this); }
    int32_t ApplyOperator(int32_t op, const CVariable& right, VarPtr& out) override;
    int32_t AssignExpression(Text& text, CScriptInterpreter& ctx) override;
    int32_t Increment() override;
    int32_t Decrement() override;
    int32_t ApplyUnary(const UnaryFlags& flags) override;
    bool TextForm(Text& out) const override;
    int32_t m_nValue;
};

class CFlagVariable final : public CVariable {
public:
    explicit CFlagVariable(bool value = false)
        : CVariable(kFlag)
        , m_nValue(value ? 1 : 0)
    {
    }
    VarPtr Clone() const override { return std::make_unique<CFlagVariable>(*this); }
    int32_t ApplyOperator(int32_t op, const CVariable& right, VarPtr& out) override;
    int32_t AssignExpression(Text& text, CScriptInterpreter& ctx) override;
    int32_t ApplyUnary(const UnaryFlags& flags) override;
    bool TextForm(Text& out) const override;
    int32_t m_nValue;
};

class CStringVariable final : public CVariable {
public:
    explicit CStringVariable(Text value = {})
        : CVariable(kString)
        , m_sValue(std::move(value))
    {
    }
    VarPtr Clone() const override { return std::make_unique<CStringVariable>(*this); }
    int32_t ApplyOperator(int32_t op, const CVariable& right, VarPtr& out) override;
    int32_t AssignExpression(Text& text, CScriptInterpreter& ctx) override;
    int32_t CallMethod(VarPtr& out, Text& text, CScriptInterpreter& ctx) override;
    bool TextForm(Text& out) const override;
    Text m_sValue;
};

// "0x0" and two, four or eight upper-case hex digits of the value taken as unsigned.
Text HexText(int32_t value);

// The four array kinds: elements of one scalar kind, subscripts, whole-array operators and methods.
// Element kinds: int and flag arrays hold int32_t (flags 0 or 1), real arrays float, string arrays
// text. Sizes and positions are checked before any allocation: a negative or huge count is refused.
class CArrayVariable : public CVariable {
public:
    // Elements are limited so that a script cannot ask for gigabytes (see also kMaxTextUnits).
    static constexpr int32_t kMaxElements = 1 << 22;

    explicit CArrayVariable(int32_t type)
        : CVariable(type)
    {
    }
    virtual int32_t Count() const = 0;
    // A new scalar holding element index (null outside the array).
    virtual VarPtr CreateElementVariable(int32_t index) const = 0;
    // Stores a scalar into element index with the "=" conversions of the element's class: 0 or 6.
    virtual int32_t StoreElement(int32_t index, const CVariable& scalar) = 0;
    // Resizes to count elements (new ones zero or empty): 0, or 6 for a count out of range.
    virtual int32_t Resize(int32_t count) = 0;
    // Inserts count zero elements at index (0 <= index <= Count()).
    virtual int32_t InsertEmpty(int32_t index, int32_t count) = 0;
    virtual void RemoveRange(int32_t index, int32_t count) = 0;
    virtual void MoveElement(int32_t from, int32_t to) = 0;
    // Appends (or inserts at index) the elements of an array of the same kind.
    virtual int32_t InsertArray(int32_t index, const CArrayVariable& other) = 0;
    virtual bool ElementsEqual(const CArrayVariable& other) const = 0;

    int32_t CheckIndex(int32_t index) const;
    int32_t IncrementElement(int32_t index);
    int32_t DecrementElement(int32_t index);
    int32_t ApplyOperatorToElement(int32_t index, int32_t op, const CVariable& right);
    int32_t SetElement(int32_t index, const CVariable& value)
    {
        return ApplyOperatorToElement(index, kOpAssign, value);
    }

    int32_t ApplyOperator(int32_t op, const CVariable& right, VarPtr& out) override;
    int32_t AssignExpression(Text& text, CScriptInterpreter& ctx) override;
    int32_t CallMethod(VarPtr& out, Text& text, CScriptInterpreter& ctx) override;
    int32_t AssignElement(uint32_t index, Text& text, CScriptInterpreter& ctx) override;
    int32_t GetElement(VarPtr& out, int32_t index) override;
};

// Creates the empty variable of a declared type (1-4, 6-10); null for any other code.
VarPtr MakeVariable(int32_t type);

} // namespace CScriptVarDef
