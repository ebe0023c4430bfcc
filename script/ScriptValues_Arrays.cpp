/*
 * Carries out the operators, assignments, element access and named methods of string and array
 * values, and creates an empty variable from a type code. Work arrives as script text: the
 * functions cut off what they have read and ask the interpreter to evaluate arguments and
 * right-hand sides, so the text left over is where the caller goes on. The array logic is written
 * once against virtual storage functions, which one template supplies for the four element types.
 * A change to one element goes through a temporary scalar, so the scalar classes decide the
 * conversions, and the result is then stored back. Array growth is checked against the element and
 * text limits before the storage changes.
 */
#include <script/ScriptValues.h>

#include <foundation/ErrorHooks.h>
#include <foundation/vCString.h>
#include <script/CScriptInterpreter.h>
#include <script/ScriptFileVariable.h>
#include <script/ScriptTextOps.h>

#include <algorithm>
#include <span>

namespace CScriptVarDef {

using namespace ScriptTextOps;

void ReportScriptLog(int32_t code, const Text& message)
{
    vCString text;
    (void)text.AssignUnits(message.data(), static_cast<int32_t>(message.size())); // a report too big to copy is dropped
    LogError(code, text);
}

int32_t RefuseTooLarge(const Text& name, const char16_t* what, size_t limit, const char16_t* unit)
{
    // The name and its colon are left out for a value without a name, such as a temporary result,
    // so the report then begins with the kind of value.
    ReportScriptLog(6,
        (name.empty() ? Text() : name + u": ") + what + u" may hold at most " + FromAscii(std::to_string(limit)) + u" "
            + unit + u"; the script asked for more, and the statement was stopped before memory ran out.");
    // The fixed 6 lets a caller report and fail in one return statement. It equals kRefused, so it
    // also fits where an operator's answer is expected.
    return 6;
}

namespace {

    int32_t TooManyElements(const CVariable& array)
    {
        return RefuseTooLarge(array.m_sName, u"An array", CArrayVariable::kMaxElements, u"elements");
    }

    int32_t TooMuchText(const CVariable& value)
    {
        return RefuseTooLarge(value.m_sName, value.IsArray() ? u"A string array" : u"A string", kMaxTextUnits,
            value.IsArray() ? u"characters in all" : u"characters");
    }

} // namespace

Text HexText(int32_t value)
{
    // Taken as unsigned so that a negative number shows its 32-bit pattern and the shifts below
    // bring in zeros.
    uint32_t v = static_cast<uint32_t>(value);
    // The width is the smallest of 2, 4 or 8 digits that holds the value: 255 gives "0x0FF", 256
    // gives "0x00100" and -1 gives "0x0FFFFFFFF".
    int digits = v <= 0xFFu ? 2 : v <= 0xFFFFu ? 4 : 8;
    Text out = u"0x0";
    // Runs from the highest digit to the lowest; digit i sits in bits 4*i to 4*i+3, so the largest
    // shift is 28.
    for (int i = digits - 1; i >= 0; --i)
        out.push_back(u"0123456789ABCDEF"[(v >> (4 * i)) & 0xFu]);
    return out;
}

// --- String. ---

int32_t CStringVariable::ApplyOperator(int32_t op, const CVariable& right, VarPtr& out)
{
    // Equality is settled before the text form is taken, so it never converts: comparing the
    // string "5" with the int 5 is refused, while adding that int is allowed.
    if (op == kOpEq || op == kOpNe) {
        if (right.Type() != kString)
            return kRefused;
        bool equal = m_sValue == static_cast<const CStringVariable&>(right).m_sValue;
        out = std::make_unique<CFlagVariable>(op == kOpEq ? equal : !equal);
        return kNewValue;
    }
    // The right side is copied into form first, which keeps "s += s" correct when both operands
    // are the same object.
    Text form;
    if (!right.TextForm(form))
        return kRefused;
    // Checked before either addition builds its text, so a refusal leaves the string unchanged.
    // Both operators share the check because both produce the combined length.
    if ((op == kOpAdd || op == kOpAddAssign) && m_sValue.size() + form.size() > kMaxTextUnits) {
        (void)TooMuchText(*this);
        return kRefused;
    }
    switch (op) {
    case kOpAdd:
        out = std::make_unique<CStringVariable>(m_sValue + form);
        return kNewValue;
    case kOpAssign:
        m_sValue = std::move(form);
        return kAssigned;
    case kOpAddAssign:
        m_sValue += form;
        return kAssigned;
    default:
        return kRefused;
    }
}

int32_t CStringVariable::AssignExpression(Text& text, CScriptInterpreter& ctx)
{
    int32_t status = CScriptInterpreter::StripAssignment(text);
    if (status)
        return status;
    // The new text is built completely before the variable is touched, so a failed evaluation, a
    // missing value or one without a text form (a file or an array) keeps the old string.
    VarPtr result;
    status = ctx.EvaluateExpression(result, text);
    if (status)
        return status;
    Text form;
    if (!result || !result->TextForm(form))
        return 6;
    m_sValue = std::move(form);
    return 0;
}

namespace {

    // Where the list item that begins at pos ends: at the first ",", "}", "{" or ";" outside
    // parentheses, brackets and string literals, at a ")" or "]" that closes nothing, at a comment, or
    // at the text's end.
    size_t ListItemEnd(const Text& text, size_t pos)
    {
        // Counts open parentheses and brackets together, without matching their kinds. In "f(1,2),
        // 3}" the comma at index 3 lies at depth 1 and is passed over; the one at index 6 lies at
        // depth 0 and ends the item "f(1,2)".
        int64_t depth = 0;
        size_t i = pos;
        while (i < text.size()) {
            const char16_t c = text[i];
            if (c == u'"') {
                // As the evaluator reads a literal: up to the next quote without a backslash before it.
                size_t close = i + 1;
                while (close < text.size() && !(text[close] == u'"' && (close == i + 1 || text[close - 1] != u'\\')))
                    ++close;
                // Goes on behind the closing quote, so commas and braces inside a literal do not
                // split the item. For a literal that is never closed, i becomes one more than the
                // text's size, which the final min brings back.
                i = close + 1;
                continue;
            }
            // A comment ends the item at any depth, even inside an open parenthesis.
            if (c == u'/' && i + 1 < text.size() && (text[i + 1] == u'/' || text[i + 1] == u'*'))
                break;
            if (c == u'(' || c == u'[') {
                ++depth;
            } else if (c == u')' || c == u']') {
                // At depth 0 this bracket belongs to something outside the item, so it is left
                // unread; this also keeps depth from going negative.
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && (c == u',' || c == u'}' || c == u'{' || c == u';')) {
                break;
            }
            ++i;
        }
        return std::min(i, text.size());
    }

    // An int or a real (truncated) argument; the evaluator's failure or 6 for another type.
    int32_t ReadCount(Text& text, CScriptInterpreter& ctx, int32_t& out)
    {
        VarPtr value;
        int32_t status = ctx.EvaluateExpression(value, text);
        if (status)
            return status;
        // IntegerOf accepts only ints and reals, so a count of 2.9 is read as 2, while a flag or a
        // string gives 6.
        return (value && IntegerOf(*value, out)) ? 0 : 6;
    }

    // The method's name up to the first delimiter and its "(": 0, or 6 without "(".
    int32_t ReadMethodName(Text& text, Text& name)
    {
        // For "Left(3)" the name becomes "Left" and text is left at "3)", ready for the first
        // argument. Without a delimiter there can be no argument list, and the rest of the text is
        // dropped.
        size_t end = FindNameDelimiter(text);
        if (end == Text::npos) {
            name.clear();
            text.clear();
            return 6;
        }
        name = text.substr(0, end);
        Consume(text, end);
        return Eat(text, u"(") ? 0 : 6;
    }

    // Clears out, then reads the method's name and its "(" and looks the name up in names: its index,
    // or -1 with status set when the name cannot be read (6), or 0 for a name no value has, whose
    // argument list is then passed over unread.
    int ReadMethod(VarPtr& out, Text& text, std::span<const std::u16string_view> names, int32_t& status)
    {
        // Emptied first so that methods which only change the variable, and calls that fail early,
        // leave no older result behind.
        out.reset();
        Text name;
        if ((status = ReadMethodName(text, name)))
            return -1;
        // The position in names is the method number the callers switch on, so reordering a name
        // table means renumbering the cases that go with it. The match is exact, including upper
        // and lower case.
        for (size_t i = 0; i < names.size(); ++i)
            if (name == names[i])
                return static_cast<int>(i);
        SkipArgumentList(text);
        return -1;
    }

    // Called last in both CallMethod functions, so that after a successful call the text begins
    // right behind the closing parenthesis.
    int32_t CloseMethod(Text& text)
    {
        return Eat(text, u")") ? 0 : 6;
    }

} // namespace

namespace {

    // The string methods' arguments: a count for Left, Right, Mid, ClipLeft, ClipRight and SetHex, a
    // second count for Mid, a comma and the text to look for for Find.
    int32_t ReadStringMethodArguments(
        int method, Text& text, CScriptInterpreter& ctx, int32_t& a, int32_t& b, Text& found)
    {
        int32_t status = 0;
        // The numbers are positions in the name table of CStringVariable::CallMethod: Left, Right,
        // Mid, ClipLeft, ClipRight and SetHex. The arguments must be read in the order they are
        // written, since each evaluation cuts its part off the text.
        if (method <= 2 || method == 6 || method == 7 || method == 10) {
            if ((status = ReadCount(text, ctx, a)))
                return status;
        }
        if (method == 2) {
            if (!Eat(text, u","))
                return 6;
            if ((status = ReadCount(text, ctx, b)))
                return status;
        }
        if (method == 8) {
            if (!Eat(text, u","))
                return 6;
            VarPtr value;
            if ((status = ctx.EvaluateExpression(value, text)))
                return status;
            // The text to look for must already be a string; unlike with "+", a number is not
            // converted here.
            if (!value || value->Type() != kString)
                return 6;
            found = static_cast<CStringVariable&>(*value).m_sValue;
        }
        return 0;
    }

    // A string method on its arguments: a new value in out, or the string changed in place. 0, or 5
    // when memory ran out.
    // length: the value's length once the arguments were read.
    int32_t ApplyStringMethod(
        Text& value, int32_t length, int method, int32_t a, int32_t b, const Text& found, VarPtr& out)
    {
        // Counts and positions are cut to the value; a negative one counts as 0.
        auto clamp = [length](int32_t v) { return std::clamp(v, 0, length); };
        // Left, Right, Mid, Find and Length put a new value in out and leave the string alone.
        // ToUpper, ToLower, Trim, ClipLeft, ClipRight and SetHex change the string itself and
        // leave out empty.
        switch (method) {
        case 0:
            out = std::make_unique<CStringVariable>(value.substr(0, static_cast<size_t>(clamp(a))));
            break;
        case 1:
            // Counts back from the end: with length 5, a count of 2 starts at 3, a count of 9 is
            // cut to 5 and gives the whole string, and a count of -1 starts at 5 and gives an
            // empty one.
            out = std::make_unique<CStringVariable>(value.substr(static_cast<size_t>(length - clamp(a))));
            break;
        case 2: {
            // The start is cut first, then the count to what remains behind it. With length 5,
            // Mid(3, 9) starts at 3 and takes 2; a start of 8 becomes 5 and takes nothing.
            int32_t start = clamp(a);
            int32_t count = std::clamp(b, 0, length - start);
            out = std::make_unique<CStringVariable>(
                value.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
            break;
        }
        case 3:
        case 4: {
            // The case change is made on a vCString copy, so when that copy cannot be made the
            // string still has its old text.
            vCString v;
            if (v.AssignUnits(value.data(), length))
                return 5;
            if (method == 3)
                v.MakeUpper();
            else
                v.MakeLower();
            value.assign(v.Text(), static_cast<size_t>(v.Length()));
            break;
        }
        case 5:
            TrimBoth(value);
            break;
        case 6:
            value.erase(0, static_cast<size_t>(clamp(a)));
            break;
        case 7:
            value.erase(static_cast<size_t>(length - clamp(a)));
            break;
        case 8: {
            // An empty search text answers -1, although std::u16string's own find would report a
            // match at 0.
            size_t at = (value.empty() || found.empty()) ? Text::npos : value.find(found);
            out = std::make_unique<CIntVariable>(at == Text::npos ? -1 : static_cast<int32_t>(at));
            break;
        }
        case 9:
            out = std::make_unique<CIntVariable>(length);
            break;
        default:
            // SetHex replaces whatever the string held with the hex form of its argument:
            // SetHex(10) leaves "0x00A".
            value = HexText(a);
            break;
        }
        return 0;
    }

} // namespace

int32_t CStringVariable::CallMethod(VarPtr& out, Text& text, CScriptInterpreter& ctx)
{
    int32_t status = 0;
    // The order must agree with the method numbers used in ReadStringMethodArguments and
    // ApplyStringMethod; SetHex, the last one, is handled by the default case there.
    static constexpr std::u16string_view kNames[] = { u"Left", u"Right", u"Mid", u"ToUpper", u"ToLower", u"Trim",
        u"ClipLeft", u"ClipRight", u"Find", u"Length", u"SetHex" };
    const int method = ReadMethod(out, text, kNames, status);
    if (method < 0)
        return status;
    int32_t a = 0;
    int32_t b = 0;
    Text found;
    if ((status = ReadStringMethodArguments(method, text, ctx, a, b, found)))
        return status;
    // Measured after the arguments: a function called in one may have changed this very string.
    const int32_t length = static_cast<int32_t>(m_sValue.size());
    if ((status = ApplyStringMethod(m_sValue, length, method, a, b, found, out)))
        return status;
    return CloseMethod(text);
}

bool CStringVariable::TextForm(Text& out) const
{
    out = m_sValue;
    return true;
}

// --- Arrays. ---

namespace {

    // One array kind: Element the stored type, Scalar the class of one element.
    template<typename Element, typename Scalar, int32_t kType> class CArrayOf final : public CArrayVariable {
    public:
        CArrayOf()
            : CArrayVariable(kType)
        {
        }
        VarPtr Clone() const override { return std::make_unique<CArrayOf>(*this); }
        int32_t Count() const override { return static_cast<int32_t>(m_Elements.size()); }
        VarPtr CreateElementVariable(int32_t index) const override
        {
            // The null answer is what protects the element access below. Callers in this class
            // that use the result directly run CheckIndex first.
            if (index < 0 || index >= Count())
                return nullptr;
            return std::make_unique<Scalar>(Load(m_Elements[static_cast<size_t>(index)]));
        }
        int32_t StoreElement(int32_t index, const CVariable& scalar) override
        {
            if (scalar.Type() != kType - 6) // the scalar kind of each array kind is its code minus 6
                return 6;
            // The index is not checked here; the callers have passed it through CheckIndex.
            Element& element = m_Elements[static_cast<size_t>(index)];
            Element value = Store(static_cast<const Scalar&>(scalar));
            // The old element's units are taken off before the new ones are added, so replacing a
            // long text by a shorter one works even in an array at its limit. The subtraction
            // cannot wrap, since m_nUnits already includes the old element.
            if (m_nUnits - Units(element) + Units(value) > kMaxTextUnits)
                return TooMuchText(*this);
            m_nUnits = m_nUnits - Units(element) + Units(value);
            element = std::move(value);
            return 0;
        }
        int32_t Resize(int32_t count) override
        {
            if (count < 0 || count > kMaxElements)
                return count < 0 ? 6 : TooManyElements(*this);
            // Gives back the units of the elements about to be cut off, which must happen while
            // they still exist. When the array grows the loop does not run, because new elements
            // are empty and add no units.
            for (size_t i = static_cast<size_t>(count); i < m_Elements.size(); ++i)
                m_nUnits -= Units(m_Elements[i]);
            m_Elements.resize(static_cast<size_t>(count));
            return 0;
        }
        int32_t InsertEmpty(int32_t index, int32_t count) override
        {
            // Written as a subtraction because Count() + count could overflow for a huge count;
            // kMaxElements - Count() stays within range.
            if (count < 0 || count > kMaxElements - Count())
                return count < 0 ? 6 : TooManyElements(*this);
            m_Elements.insert(m_Elements.begin() + index, static_cast<size_t>(count), Element {});
            return 0;
        }
        void RemoveRange(int32_t index, int32_t count) override
        {
            // Both bounds must already lie inside the array, as RemoveAt ensures by cutting the
            // count before it calls this.
            for (int32_t i = index; i < index + count; ++i)
                m_nUnits -= Units(m_Elements[static_cast<size_t>(i)]);
            m_Elements.erase(m_Elements.begin() + index, m_Elements.begin() + index + count);
        }
        void MoveElement(int32_t from, int32_t to) override
        {
            // The target is the position after the element has been taken out: moving 0 to 2 in A,
            // B, C, D gives B, C, A, D. A target of Count() - 1 becomes an insertion at the end.
            // The text total does not change.
            Element e = std::move(m_Elements[static_cast<size_t>(from)]);
            m_Elements.erase(m_Elements.begin() + from);
            m_Elements.insert(m_Elements.begin() + to, std::move(e));
        }
        int32_t InsertArray(int32_t index, const CArrayVariable& other) override
        {
            if (other.Count() > kMaxElements - Count())
                return TooManyElements(*this);
            // The cast relies on the caller having compared the type codes, as the callers in this
            // file do.
            const auto& from = static_cast<const CArrayOf&>(other);
            if (m_nUnits + from.m_nUnits > kMaxTextUnits)
                return TooMuchText(*this);
            // A copy first: the other array may be this one.
            std::vector<Element> copy = from.m_Elements;
            // Right for self-insertion as well: an array with 10 units added to itself ends with
            // 20, matching its doubled elements.
            m_nUnits += from.m_nUnits;
            m_Elements.insert(m_Elements.begin() + index, copy.begin(), copy.end());
            return 0;
        }
        bool ElementsEqual(const CArrayVariable& other) const override
        {
            // Compares sizes and then elements in order. Reals follow float comparison, so an
            // array that holds a NaN does not equal even itself.
            return m_Elements == static_cast<const CArrayOf&>(other).m_Elements;
        }

        std::vector<Element> m_Elements;

    private:
        // The text units an element holds (none but a string's), summed over the array in m_nUnits.
        static size_t Units(const Element& e)
        {
            if constexpr (kType == kStringArray)
                return e.size();
            else
                return 0;
        }
        // Must equal the sum of Units over m_Elements at all times, so any function that adds,
        // replaces or removes text has to adjust it. It stays 0 for the other three kinds.
        size_t m_nUnits { 0 };

        static auto Load(const Element& e)
        {
            if constexpr (kType == kFlagArray)
                return e != 0;
            else
                return e;
        }
        static Element Store(const Scalar& s)
        {
            if constexpr (kType == kStringArray)
                return s.m_sValue;
            else if constexpr (kType == kRealArray)
                return s.m_fValue;
            else
                return s.m_nValue;
        }
    };

    using CIntArrayVariable = CArrayOf<int32_t, CIntVariable, kIntArray>;
    using CFlagArrayVariable = CArrayOf<int32_t, CFlagVariable, kFlagArray>;
    using CRealArrayVariable = CArrayOf<float, CRealVariable, kRealArray>;
    using CStringArrayVariable = CArrayOf<Text, CStringVariable, kStringArray>;

} // namespace

VarPtr MakeVariable(int32_t type)
{
    // A new variable has no name yet; setting m_sName is left to the caller.
    switch (type) {
    case kReal:
        return std::make_unique<CRealVariable>();
    case kInt:
        return std::make_unique<CIntVariable>();
    case kString:
        return std::make_unique<CStringVariable>();
    case kFlag:
        return std::make_unique<CFlagVariable>();
    case kRealArray:
        return std::make_unique<CRealArrayVariable>();
    case kIntArray:
        return std::make_unique<CIntArrayVariable>();
    case kStringArray:
        return std::make_unique<CStringArrayVariable>();
    case kFlagArray:
        return std::make_unique<CFlagArrayVariable>();
    case kFile:
        return std::make_unique<CFileVariable>();
    default:
        return nullptr;
    }
}

int32_t CArrayVariable::CheckIndex(int32_t index) const
{
    // Answers 0 for a usable index, so callers treat a nonzero answer as the failure.
    if (index >= 0 && index < Count())
        return 0;
    ReportScriptLog(6, m_sName + u": Array out of bounds. Index = " + FormatInt(index));
    return 6;
}

int32_t CArrayVariable::IncrementElement(int32_t index)
{
    if (CheckIndex(index))
        return 6;
    // Works on a copy of the element and writes it back only if the step succeeded. Flags and
    // strings keep the base class's Increment, which answers 6, so their arrays refuse this.
    VarPtr element = CreateElementVariable(index);
    if (element->Increment())
        return 6;
    return StoreElement(index, *element);
}

int32_t CArrayVariable::DecrementElement(int32_t index)
{
    if (CheckIndex(index))
        return 6;
    VarPtr element = CreateElementVariable(index);
    if (element->Decrement())
        return 6;
    return StoreElement(index, *element);
}

int32_t CArrayVariable::ApplyOperatorToElement(int32_t index, int32_t op, const CVariable& right)
{
    if (CheckIndex(index))
        return 6;
    VarPtr element = CreateElementVariable(index);
    VarPtr fresh;
    // Only assignment operators are accepted; a plain "+" would answer kNewValue and fails here.
    // For a string element "a", "+=" with the int 5 makes the copy "a5", which StoreElement then
    // checks against the whole array's text limit.
    if (element->ApplyOperator(op, right, fresh) != kAssigned)
        return 6;
    return StoreElement(index, *element);
}

int32_t CArrayVariable::ApplyOperator(int32_t op, const CVariable& right, VarPtr& out)
{
    // Lets the casts here and in the storage functions assume the same element type, so an int
    // array and a real array can be neither added nor compared.
    if (right.Type() != m_nType)
        return kRefused;
    const auto& other = static_cast<const CArrayVariable&>(right);
    switch (op) {
    case kOpAdd: {
        // The sum is built in a copy, so neither operand changes and out stays untouched if a
        // limit is passed.
        VarPtr sum = Clone();
        if (static_cast<CArrayVariable&>(*sum).InsertArray(Count(), other))
            return kRefused;
        out = std::move(sum);
        return kNewValue;
    }
    case kOpEq:
    case kOpNe: {
        bool equal = ElementsEqual(other);
        out = std::make_unique<CFlagVariable>(op == kOpEq ? equal : !equal);
        return kNewValue;
    }
    case kOpAssign: {
        // Without this, "a = a" would empty the array through Resize(0) before its elements were
        // copied.
        if (&other == this)
            return kAssigned;
        if (Resize(0) || InsertArray(0, other))
            return kRefused;
        return kAssigned;
    }
    case kOpAddAssign:
        return InsertArray(Count(), other) ? kRefused : kAssigned;
    default:
        return kRefused;
    }
}

int32_t CArrayVariable::AssignExpression(Text& text, CScriptInterpreter& ctx)
{
    int32_t status = CScriptInterpreter::StripAssignment(text);
    if (status)
        return status;
    // Without a brace the right side must be an array of the same kind, and the old elements stay
    // until it has been evaluated. With a brace the array is emptied at once and filled item by
    // item.
    if (!Eat(text, u"{")) {
        VarPtr result;
        if ((status = ctx.EvaluateExpression(result, text)))
            return status;
        VarPtr unused;
        if (!result || ApplyOperator(kOpAssign, *result, unused) != kAssigned)
            return 6;
        return 0;
    }
    (void)Resize(0); // emptying never fails
    // The list is read with a position instead of cutting each item off the front of the text, which
    // would copy the rest of a long list once per item. Each item is evaluated on its own copy: the
    // evaluator stops where the item ends, and whatever it leaves is read again from the list.
    size_t pos = 0;
    for (;;) {
        if ((status = ctx.NextListItem(text, pos))) {
            // The text is cut only on leaving the loop, so a failing list leaves the caller at the
            // point where reading stopped.
            text.erase(0, std::min(pos, text.size()));
            return status;
        }
        if (pos < text.size() && text[pos] == u'}') {
            Consume(text, pos + 1);
            return 0;
        }
        const size_t end = ListItemEnd(text, pos);
        Text item = text.substr(pos, end - pos);
        VarPtr value;
        status = ctx.EvaluateExpression(value, item);
        // What the evaluator left in item is the tail of the stretch that ends at end, so its
        // length gives the new position. If an item "1 2" at 10 to 13 comes back as " 2", pos
        // becomes 11 and the 2 is read as the next value.
        pos = end - item.size();
        if (!status && (!value || Count() >= kMaxElements))
            status = Count() >= kMaxElements ? TooManyElements(*this) : 6;
        if (!status) {
            (void)Resize(Count() + 1); // below the limit, so it cannot be refused
            // The value is converted to the element type by the scalar's "="; when that fails the
            // slot just added is removed again, while earlier items stay.
            if ((status = SetElement(Count() - 1, *value)))
                (void)Resize(Count() - 1);
        }
        if (status) {
            text.erase(0, pos);
            return status;
        }
        while (pos < text.size() && IsWhite(text[pos]))
            ++pos;
        if (pos < text.size() && text[pos] == u',')
            ++pos; // the comma between values is optional
    }
}

int32_t CArrayVariable::AssignElement(uint32_t index, Text& text, CScriptInterpreter& ctx)
{
    if (index >= static_cast<uint32_t>(Count())) {
        ReportScriptLog(6, m_sName + u": Bad array subscript: " + FromAscii(std::to_string(index)));
        return 6;
    }
    const auto at = static_cast<int32_t>(index);
    TrimLeft(text);
    // The operator is read before any expression because "++" and "--" have no right side; they
    // finish without evaluating anything.
    int32_t op = CScriptInterpreter::ReadOperator(text);
    if (op == kOpDecrement)
        return DecrementElement(at);
    if (op == kOpIncrement)
        return IncrementElement(at);
    VarPtr value;
    int32_t status = ctx.EvaluateExpression(value, text);
    if (status)
        return status;
    if (!value || value->Type() == kVoid)
        return 6;
    // The index is checked again in there, after the right side has been evaluated, which matters
    // if that evaluation shortened the array.
    return ApplyOperatorToElement(at, op, *value);
}

int32_t CArrayVariable::GetElement(VarPtr& out, int32_t index)
{
    out.reset();
    if (CheckIndex(index))
        return 6;
    // The caller gets a copy of the element; changing it does not change the array.
    out = CreateElementVariable(index);
    return 0;
}

namespace {

    // Add (an array of the same kind appended, or one value) and Copy (the whole of an array of the
    // same kind); a value that does not fit leaves the array as it was.
    int32_t AddOrCopy(CArrayVariable& array, bool copy, Text& text, CScriptInterpreter& ctx)
    {
        VarPtr value;
        int32_t status = 0;
        if ((status = ctx.EvaluateExpression(value, text)))
            return status;
        if (!value)
            return 6;
        // The type codes are compared before the cast. The value is owned here, so it is a
        // different object from the array and survives the Resize(0) that Copy begins with.
        if (value->Type() == array.Type()) {
            const auto& other = static_cast<const CArrayVariable&>(*value);
            if (copy ? (array.Resize(0) || array.InsertArray(0, other)) : array.InsertArray(array.Count(), other) != 0)
                return 6;
        } else if (copy) {
            ReportScriptLog(6, u"Arrays of different types");
            return 6;
        } else {
            if (array.Count() >= CArrayVariable::kMaxElements)
                return TooManyElements(array);
            (void)array.Resize(array.Count() + 1); // below the limit
            if ((status = array.SetElement(array.Count() - 1, *value))) {
                (void)array.Resize(array.Count() - 1); // the value did not fit: the array stays as it was
                return status;
            }
        }
        return 0;
    }

    // InsertAt(index, value): an array of the same kind or one value, the array grown to the index first.
    int32_t InsertAt(CArrayVariable& array, Text& text, CScriptInterpreter& ctx)
    {
        int32_t a = 0;
        VarPtr value;
        int32_t status = 0;
        if ((status = ReadCount(text, ctx, a)))
            return status;
        if (!Eat(text, u","))
            return 6;
        if ((status = ctx.EvaluateExpression(value, text)))
            return status;
        if (!value || a < 0 || a >= CArrayVariable::kMaxElements)
            return 6;
        // Makes sure that a <= Count() before anything is inserted. With 2 elements, InsertAt(5,
        // x) first grows the array to 5, with zero or empty elements at 2 to 4, and then puts x at
        // 5.
        if (a > array.Count() && array.Resize(a))
            return 6;
        if (value->Type() == array.Type()) {
            if (array.InsertArray(a, static_cast<const CArrayVariable&>(*value)))
                return 6;
        } else {
            // Opens a gap of one element, which SetElement then fills with the usual conversions.
            if (array.InsertEmpty(a, 1))
                return 6;
            if ((status = array.SetElement(a, *value)))
                return status;
        }
        return 0;
    }

} // namespace

int32_t CArrayVariable::CallMethod(VarPtr& out, Text& text, CScriptInterpreter& ctx)
{
    int32_t status = 0;
    static constexpr std::u16string_view kNames[]
        = { u"SetSize", u"GetSize", u"Add", u"Copy", u"InsertAt", u"RemoveAt", u"Move" };
    const int method = ReadMethod(out, text, kNames, status);
    if (method < 0)
        return status;
    int32_t a = 0;
    int32_t b = 0;
    // The cases follow the order of kNames. GetSize is the only method that returns a value; the
    // others leave out empty.
    switch (method) {
    case 0:
        if ((status = ReadCount(text, ctx, a)))
            return status;
        if (a < 0)
            return 6;
        if ((status = Resize(a)))
            return status;
        break;
    case 1:
        out = std::make_unique<CIntVariable>(Count());
        break;
    case 2:
    case 3:
        if ((status = AddOrCopy(*this, method == 3, text, ctx)))
            return status;
        break;
    case 4:
        if ((status = InsertAt(*this, text, ctx)))
            return status;
        break;
    case 5: {
        if ((status = ReadCount(text, ctx, a)))
            return status;
        // The count is optional: a ")" right after the position means one element.
        b = 1;
        if (!StartsWith(text, u")")) {
            (void)Eat(text, u",");
            if ((status = ReadCount(text, ctx, b)))
                return status;
        }
        // A position outside the array or a count below 1 removes nothing and is not an error.
        // With 5 elements, RemoveAt(3, 10) is cut to the 2 that remain.
        if (a >= 0 && a < Count() && b > 0)
            RemoveRange(a, std::min(b, Count() - a));
        break;
    }
    default: {
        if ((status = ReadCount(text, ctx, a)))
            return status;
        if (!Eat(text, u","))
            return 6;
        if ((status = ReadCount(text, ctx, b)))
            return status;
        // An empty array is skipped because the upper bound would be -1, and std::clamp needs a
        // lower bound no greater than the upper. Otherwise positions outside the array are moved
        // to its nearest end.
        if (Count() > 0)
            MoveElement(std::clamp(a, 0, Count() - 1), std::clamp(b, 0, Count() - 1));
        break;
    }
    }
    return CloseMethod(text);
}

} // namespace CScriptVarDef
