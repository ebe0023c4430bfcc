/*
 * Carries out the functions and procedures built into the script language. CallBuiltin serves
 * names used inside expressions and CallBuiltinProcedure serves statements; both look the name up
 * in a table and pass its index to a helper, so table order and the numbers in the switches must
 * agree. Helpers read their arguments from the front of text. From the two entry points 0 means
 * the name is not theirs and 2 that the call is done; a malformed call gives 6. Drawing values are
 * kept in m_Draw and pointer values in m_Mouse, while the painting, tool, layers and dialogs are
 * reached through m_pHost.
 */
#include <script/CScriptInterpreter.h>

#include <foundation/FileSystemOps.h>
#include <foundation/vCString.h>
#include <imaging/ColourModels.h>
#include <imaging/NoisePatterns.h>
#include <resources/ResourceIds.h>
#include <script/ScriptPaths.h>
#include <script/ScriptTextOps.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

using namespace ScriptTextOps;
using namespace CScriptVarDef;

namespace {

// The position of a name is its case number in ApplyMath, from sin at 0 to log10 at 11. A name
// added here would shift the second table, whose numbers start at 12.
constexpr std::u16string_view kMath1[]
    = { u"sin", u"cos", u"tan", u"asin", u"acos", u"atan", u"sqrt", u"abs", u"fabs", u"exp", u"log", u"log10" };
// CallBuiltin adds 12 to these positions, so pow is 12, atan2 13, mod 14 and fmod 15, which
// ApplyMath takes as its default case.
constexpr std::u16string_view kMath2[] = { u"pow", u"atan2", u"mod", u"fmod" };
// CallFileFunction switches on these positions: 0 exists, 1 delete, 2 rename, 3 move, 4 copy. The
// names work both in expressions and as statements.
constexpr std::u16string_view kFileFunctions[]
    = { u"FileExists", u"FileDelete", u"FileRename", u"FileMove", u"FileCopy" };
// Order has no meaning here: CallBuiltin only tests that the name is present, then sends the name
// itself to the host.
constexpr std::u16string_view kLayerFunctions[]
    = { u"LayerName", u"LayerOpacity", u"LayerVisible", u"LayerBlendMode", u"LayerBumpBlendMode", u"LayerType",
          u"LayerPreserveTrans", u"LayerPropPreservePixels", u"LayerPropPreservePosition", u"LayerPropLockAll" };

// Value functions that read the playback state; the rest of the value table asks the host.
enum class Value {
    TransScaleX,
    TransScaleY,
    TransCentreX,
    TransCentreY,
    TransOffsetX,
    TransOffsetY,
    TransRotation,
    ColourH,
    ColourL,
    ColourS,
    ColourR,
    ColourG,
    ColourB,
    ColourMetal
};
// Must stay in the same order as the values array in CallBuiltin, which is read with the position
// found here.
constexpr std::u16string_view kStateValues[]
    = { u"TransScaleX", u"TransScaleY", u"TransCentreX", u"TransCentreY", u"TransOffsetX", u"TransOffsetY",
          u"TransRotation", u"ColourH", u"ColourL", u"ColourS", u"ColourR", u"ColourG", u"ColourB", u"ColourMetal" };

// Value functions the layer stack answers, with the query message each sends.
struct HostValue {
    std::u16string_view name;
    uint32_t message;
};
constexpr HostValue kHostValues[]
    = { { u"CurrentLayerIndex", ResourceIds::kMsgLayerCurrent }, { u"LayerCount", ResourceIds::kMsgLayerCount } };
// Value functions the program answers: the painting, the current tool, the pointer, the keyboard and
// the question box (CScriptInterpreter::CallHostValue).
constexpr std::u16string_view kProgramValues[]
    = { u"PaintingWidth", u"PaintingHeight", u"PaintingDPI", u"CurrentToolID", u"CurrentToolSetting", u"MouseX",
          u"MouseY", u"MousePressure", u"MouseTilt", u"MouseOrientation", u"MouseInverted", u"MouseEventType",
          u"MouseButtonIsDown", u"KeyShiftIsDown", u"KeyCtrlIsDown", u"KeyAltIsDown", u"YesNoBox" };

// A linear search that gives the position of the first match, or -1. The array bound is deduced,
// so a table can grow without a separate count.
template<size_t N> int IndexOf(const std::u16string_view (&table)[N], const std::u16string_view& name)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == name)
            return static_cast<int>(i);
    return -1;
}

// Takes the closing bracket of a call and turns a missing one into status 6, so callers can return
// the result directly.
int32_t Close(std::u16string& text)
{
    return Eat(text, u")") ? 0 : 6;
}

// Limits a value to 0 to 1. NaN fails the first comparison and so comes out as 0.
float Clamp01(float v)
{
    return v > 0 ? (v > 1 ? 1 : v) : 0;
}

} // namespace

// Evaluates one argument as a float. Reals and ints are accepted; another type, such as a string,
// gives 6. On failure out keeps the value it had.
int32_t CScriptInterpreter::ReadRealArgument(Text& text, float& out)
{
    VarPtr value;
    int32_t status = EvaluateExpression(value, text);
    if (status)
        return status;
    if (value->Type() == kReal)
        out = static_cast<CRealVariable&>(*value).m_fValue;
    else if (value->Type() == kInt)
        out = static_cast<float>(static_cast<CIntVariable&>(*value).m_nValue);
    else
        return 6;
    return 0;
}

// Draws the next number from two 32-bit states that advance together, using unsigned arithmetic
// that wraps by definition. The results depend only on the two seeds, so a script that seeds the
// same way gets the same sequence.
float CScriptInterpreter::NextRandom()
{
    // Raised by every random draw, file function, answered question and built-in procedure, but
    // not by functions that merely read a value.
    ++m_nEffects;
    // The low 16 bits are multiplied and the high 16 bits are added back as the carry; the next
    // line does the same with its own multiplier.
    m_RandomZ = 36969u * (m_RandomZ & 0xFFFFu) + (m_RandomZ >> 16) + 214013u;
    m_RandomW = 18000u * (m_RandomW & 0xFFFFu) + (m_RandomW >> 16) + 0x9E3779B9u;
    uint32_t v = m_RandomZ ^ m_RandomW;
    // Folds the low half into the high half before the top four bits are masked off below.
    v ^= v << 16;
    // 28 bits are divided by 2 to the 28th, giving 0 up to just under 1 as a double. Rounding to
    // float can turn the highest values into exactly 1, so callers must not count on a result
    // below 1.
    return static_cast<float>(static_cast<double>(v & 0x0FFFFFFFu) * (1.0 / 268435456.0));
}

namespace {

// Whether a name is a built-in function's: every name of the function tables in one set, built once,
// so that the common case (a variable's name) costs one lookup.
bool IsBuiltinFunction(const std::u16string& name)
{
    // The views point at string literals, which live as long as the program, so the set may hold
    // them without copies. A function missing from the tables and from the list at the end is not
    // recognised by CallBuiltin at all.
    static const std::unordered_set<std::u16string_view> names = [] {
        std::unordered_set<std::u16string_view> all;
        all.insert(std::begin(kMath1), std::end(kMath1));
        all.insert(std::begin(kMath2), std::end(kMath2));
        all.insert(std::begin(kStateValues), std::end(kStateValues));
        all.insert(std::begin(kFileFunctions), std::end(kFileFunctions));
        all.insert(std::begin(kLayerFunctions), std::end(kLayerFunctions));
        all.insert(std::begin(kProgramValues), std::end(kProgramValues));
        for (const HostValue& value : kHostValues)
            all.insert(value.name);
        all.insert({ u"Random", u"Noise", u"Cloud" });
        return all;
    }();
    return names.count(name) != 0;
}

} // namespace

// Evaluates a built-in function whose name has already been taken off text, which must now start
// at the opening bracket. Returns 2 with the value in out, 0 when the name is no built-in, or the
// status of whatever failed.
int32_t CScriptInterpreter::CallBuiltin(VarPtr& out, const Text& name, Text& text)
{
    if (!IsBuiltinFunction(name))
        return 0;
    int math = IndexOf(kMath1, name);
    int math2 = IndexOf(kMath2, name);
    int state = IndexOf(kStateValues, name);
    int file = IndexOf(kFileFunctions, name);
    int layer = IndexOf(kLayerFunctions, name);
    int host = -1;
    for (size_t i = 0; i < std::size(kHostValues); ++i)
        if (kHostValues[i].name == name)
            host = static_cast<int>(i);
    const bool random = name == u"Random";
    const bool noise = name == u"Noise" || name == u"Cloud";
    // From here on the name is known to be a function, so leaving out the bracket is an error even
    // for functions without arguments, such as LayerCount.
    if (!Eat(text, u"("))
        return 6;
    int32_t status = 0;
    // Both tables share one numbering: mod is at 2 in the second table and is passed on as 14.
    if (math >= 0 || math2 >= 0)
        return CallMathFunction(math >= 0 ? math : 12 + math2, text, out);
    if (state >= 0) {
        const State& d = m_Draw;
        const float values[] = { d.scaleX, d.scaleY, d.centreX, d.centreY, d.offsetX, d.offsetY, d.rotation, d.h, d.l,
            d.s, d.r, d.g, d.b, d.metal };
        if ((status = Close(text)))
            return status;
        out = std::make_unique<CRealVariable>(values[state]);
        return 2;
    }
    if (random || noise)
        return CallRandomFunction(name, text, out);
    if (file >= 0) {
        bool result = false;
        if ((status = CallFileFunction(file, text, result)))
            return status;
        out = std::make_unique<CFlagVariable>(result);
        return 2;
    }
    if (layer >= 0) {
        int32_t index = 0;
        if ((status = EvaluateInt(index, text)))
            return status;
        if ((status = Close(text)))
            return status;
        if ((status = m_pHost->QueryLayer(name, index, out)))
            return status;
        // The host may report success and still leave no value; that is turned into 6 so that 2
        // always comes with a value in out.
        return out ? 2 : 6;
    }
    if (host >= 0) {
        if ((status = Close(text)))
            return status;
        int32_t value = 0;
        if ((status = m_pHost->QueryInt(kHostValues[host].message, value)))
            return status;
        out = std::make_unique<CIntVariable>(value);
        return 2;
    }
    bool handled = false;
    if ((status = CallHostValue(out, name, text, handled)))
        return status;
    // CallHostValue reports success as 0, so handled is what separates a computed value from a
    // name it does not know.
    return handled ? 2 : 0;
}

namespace {

// The one- and two-argument maths functions by index (the second table from 12): 0 and the result, or
// 6 for a division by zero, reported.
int32_t ApplyMath(int index, float a, float b, double& r)
{
    double x = a;
    switch (index) {
    case 0:
        r = std::sin(x);
        break;
    case 1:
        r = std::cos(x);
        break;
    case 2:
        r = std::tan(x);
        break;
    case 3:
        r = std::asin(x);
        break;
    case 4:
        r = std::acos(x);
        break;
    case 5:
        r = std::atan(x);
        break;
    case 6:
        // Takes the float overload and so works in single precision, unlike its neighbours.
        // Arguments outside a function's domain, such as sqrt(-1) or log(0), are not errors here:
        // NaN or an infinity goes back to the script.
        r = std::sqrt(a);
        break;
    case 7: // abs and fabs alike truncate toward zero first; a value beyond the int range saturates
    case 8:
        // abs(-2.7) becomes -2 and then 2. Converting to double before taking the absolute value
        // matters for the lowest int, whose positive counterpart does not fit in an int.
        r = std::fabs(static_cast<double>(TruncateToInt(x)));
        break;
    case 9:
        r = std::exp(x);
        break;
    case 10:
        r = std::log(x);
        break;
    case 11:
        r = std::log10(x);
        break;
    case 12:
        r = std::pow(x, static_cast<double>(b));
        break;
    case 13:
        r = std::atan2(x, static_cast<double>(b));
        break;
    case 14: {
        // mod works on whole numbers and keeps the sign of the first: mod(-7.9, 3) is -7 % 3,
        // which is -1, where fmod gives about -1.9. A divisor such as 0.5 truncates to 0 and
        // counts as a division by zero.
        int32_t n = TruncateToInt(x);
        int32_t m = TruncateToInt(b);
        if (m == 0) {
            ReportScriptLog(6, u"Division by Zero");
            return 6;
        }
        // The remainder by -1 is 0 for every int, but computing it for the lowest int would
        // overflow, which C++ leaves undefined.
        r = m == -1 ? 0 : n % m;
        break;
    }
    default:
        r = std::fmod(x, static_cast<double>(b));
        break;
    }
    return 0;
}

} // namespace

// Reads one argument, or two from index 12 on, and computes before looking for the closing
// bracket. A division by zero is therefore reported even when the bracket is missing too.
int32_t CScriptInterpreter::CallMathFunction(int index, Text& text, VarPtr& out)
{
    float a = 0;
    float b = 0;
    int32_t status = 0;
    if ((status = ReadRealArgument(text, a)))
        return status;
    // A missing comma leaves status at 0, hence the fallback to 6; a failed second argument keeps
    // its own status.
    if (index >= 12 && (!Eat(text, u",") || (status = ReadRealArgument(text, b))))
        return status ? status : 6;
    double r = 0;
    if ((status = ApplyMath(index, a, b, r)))
        return status;
    if ((status = Close(text)))
        return status;
    out = std::make_unique<CRealVariable>(static_cast<float>(r));
    return 2;
}

int32_t CScriptInterpreter::CallRandomFunction(const Text& name, Text& text, VarPtr& out)
{
    // Random, Random(top), Random(low, high); Noise and Cloud at a point (without one, 0).
    float args[2] = { 0, 0 };
    int count = 0;
    int32_t status = 0;
    // Stops at the bracket or after two arguments, so a third argument is rejected by Close, which
    // finds a comma instead of the bracket.
    while (count < 2 && !StartsWith(text, u")")) {
        if (count && !Eat(text, u","))
            return 6;
        if ((status = ReadRealArgument(text, args[count])))
            return status;
        ++count;
    }
    if ((status = Close(text)))
        return status;
    float v = 0;
    if (name == u"Random") {
        float r = NextRandom();
        // With r at 0.25, Random() gives 0.25, Random(8) gives 2 and Random(10, 20) gives 12.5.
        // The limits may be negative or in falling order, as the formula only interpolates between
        // them.
        v = count == 0 ? r : count == 1 ? args[0] * r : args[0] + (args[1] - args[0]) * r;
    } else if (count == 2) {
        // Dividing by 65535 maps a 16-bit noise value to 0 to 1. A single argument is accepted but
        // is not a point, so v stays 0.
        uint32_t n = name == u"Noise" ? GradientNoise2D(args[0], args[1]) : FractalNoise2D(args[0], args[1]);
        v = static_cast<float>(n / 65535.0);
    }
    out = std::make_unique<CRealVariable>(v);
    return 2;
}

// Answers the names in kProgramValues, with the switch following their order. It returns 0 both on
// success and for a foreign name; the caller tells them apart by handled. When the host turns a
// query down, its reason goes through Refused.
int32_t CScriptInterpreter::CallHostValue(VarPtr& out, const Text& name, Text& text, bool& handled)
{
    const int index = IndexOf(kProgramValues, name);
    handled = index >= 0;
    if (!handled)
        return 0;
    Text why;
    int32_t status = 0;
    switch (index) {
    case 0:
    case 1:
    case 2: {
        if ((status = Close(text)))
            return status;
        int32_t width = 0;
        int32_t height = 0;
        float dpi = 0;
        if ((status = m_pHost->QueryPainting(width, height, dpi, why)))
            return Refused(status, std::move(why));
        // One query supplies all three values. The resolution is cut to a whole number, so 299.9
        // reads as 299.
        out = std::make_unique<CIntVariable>(index == 0 ? width : index == 1 ? height : TruncateToInt(dpi));
        return 0;
    }
    case 3:
    case 4:
        return QueryToolValue(index == 4, out, text);
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        if ((status = Close(text)))
            return status;
        // MouseX to MouseOrientation are 5 to 9 and become 0 to 4 in the sample. They show the
        // pointer as last stored in m_Mouse; the host is not asked here.
        out = std::make_unique<CRealVariable>(m_Mouse.values[index - 5]);
        return 0;
    case 10:
        if ((status = Close(text)))
            return status;
        out = std::make_unique<CFlagVariable>(m_Mouse.inverted);
        return 0;
    case 11:
        if ((status = Close(text)))
            return status;
        out = std::make_unique<CIntVariable>(m_Mouse.eventType);
        return 0;
    case 12:
    case 13:
    case 14:
    case 15: {
        if ((status = Close(text)))
            return status;
        using Held = CScriptInterpreterHost::Held;
        // In the order of cases 12 to 15: the button, Shift, Ctrl, Alt. Unlike the pointer
        // position, these are asked of the host at each call.
        constexpr Held kHeld[] = { Held::PointerButton, Held::Shift, Held::Control, Held::Alt };
        bool down = false;
        if ((status = m_pHost->QueryHeld(kHeld[index - 12], down, why)))
            return Refused(status, std::move(why));
        out = std::make_unique<CFlagVariable>(down);
        return 0;
    }
    default:
        return AskYesNo(out, text);
    }
}

int32_t CScriptInterpreter::QueryToolValue(bool setting, VarPtr& out, Text& text)
{
    // CurrentToolID, or CurrentToolSetting(property).
    Text why;
    int32_t status = 0;
    int32_t tool = 0;
    // The tool is queried before any argument is read, because its answer decides whether there is
    // an argument to read. With no tool, CurrentToolSetting() gives 0.
    if ((status = m_pHost->QueryTool(tool, why)))
        return Refused(status, std::move(why));
    float value = 0;
    // Without a tool the setting's argument is not read: a call that gives one fails at its ")".
    if (setting && tool != 0) {
        uint32_t property = 0;
        if ((status = EvaluateUnsigned(property, text)))
            return status;
        if ((status = m_pHost->QueryToolSetting(property, value, why)))
            return Refused(status, std::move(why));
    }
    if ((status = Close(text)))
        return status;
    if (!setting)
        out = std::make_unique<CIntVariable>(tool);
    else
        out = std::make_unique<CRealVariable>(value);
    return 0;
}

int32_t CScriptInterpreter::AskYesNo(VarPtr& out, Text& text)
{
    // YesNoBox(question): asked once; the statement runs again with the answer the dialog gave.
    Text why;
    int32_t status = 0;
    VarPtr question;
    if ((status = EvaluateExpression(question, text)))
        return status;
    if (question->Type() != kString)
        return 6;
    if ((status = Close(text)))
        return status;
    bool yes = false;
    // A negative m_nAnswer means no answer is waiting; 1 is yes and other values are no. The
    // question is still evaluated and checked on the second run, since its text has to be consumed
    // either way.
    if (m_nAnswer >= 0) {
        yes = m_nAnswer == 1;
        // An answer serves one question only; without this reset a later YesNoBox would take it
        // without asking.
        m_nAnswer = -1;
    } else if ((status = m_pHost->AskQuestion(static_cast<CStringVariable&>(*question).m_sValue, yes, why))) {
        if (status != CScriptInterpreterHost::kAnswerLater)
            return Refused(status, std::move(why));
        // kAnswerLater is not a failure: it is handed back without going through Refused. The flag
        // records that what is pending is a question and not a file.
        m_bAskedForFile = false;
        return status;
    }
    ++m_nEffects;
    out = std::make_unique<CFlagVariable>(yes);
    return 0;
}

namespace {

// FileDelete: a file or link a script names inside the allowed folders; never an allowed folder
// itself, never a folder and what it holds. True when nothing is at the place afterwards.
bool DeletePlace(const host::ConfinedPlace& place, const Text& path)
{
    switch (place.Kind()) {
    case host::EntryKind::None:
        // Deleting something already absent counts as success, so a script can clear a file
        // without testing for it first.
        return true;
    case host::EntryKind::Folder:
        ReportScriptLog(6,
            path
                + (place.IsAllowedFolder() ? u" : A folder the script may use is never deleted."
                                           : u" : A script deletes files, never a folder."));
        return false;
    default:
        return place.RemoveFile() == host::HostError::None;
    }
}

// FileCopy: the file source names (a link followed inside the allowed folders) into a new file at
// target, which is never replaced; a copy cut short is removed again.
bool CopyPlace(const host::ConfinedPlace& source, const host::ConfinedPlace& target)
{
    host::HostFile from;
    // The source is opened first, and a failure there skips the second open, so a missing source
    // creates no empty target. CreateNew fails on an existing target, which is then left untouched
    // because the function returns before the clean-up below.
    host::HostFile to;
    if (source.OpenFile(host::HostFileAccess::Read, host::HostFileCreation::OpenExisting, from) != host::HostError::None
        || target.OpenFile(host::HostFileAccess::Write, host::HostFileCreation::CreateNew, to) != host::HostError::None)
        return false;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        // A read of 0 bytes marks the end. A file of 100000 bytes may arrive as 65536 and 34464
        // bytes, each written at once, and then 0, which leads to the sync and close.
        size_t read = 0;
        host::HostError error = from.Read(buffer.data(), buffer.size(), read);
        if (error == host::HostError::None && read > 0)
            error = to.Write(buffer.data(), read);
        if (error == host::HostError::None && read == 0)
            error = to.Sync();
        // Success needs the close to succeed as well. If it fails, read is still 0, so the next
        // test catches it and removes the copy.
        if (error == host::HostError::None && read == 0 && to.Close() == host::HostError::None)
            return true;
        if (error != host::HostError::None || read == 0) {
            (void)to.Close(); // the partial copy goes next
            (void)target.RemoveFile(); // it was made here: nothing else is removed
            return false;
        }
    }
}

} // namespace

// Runs a file function and puts its outcome in result. The status tells only whether the call was
// well formed and its paths permitted; a file action that fails gives status 0 and a false result.
int32_t CScriptInterpreter::CallFileFunction(int index, Text& text, bool& result)
{
    ++m_nEffects;
    host::ConfinedPlace places[2];
    Text named;
    const int count = index == 0 || index == 1 ? 1 : 2;
    for (int i = 0; i < count; ++i) {
        if (i && !Eat(text, u","))
            return 6;
        Text path;
        int32_t status = EvaluateString(path, text);
        if (status)
            return status;
        // Kept as the script wrote it, for the message DeletePlace logs when the path turns out to
        // be a folder.
        if (i == 0)
            named = path;
        // Existence and copying look at what a link names; deleting and moving act on the link.
        const bool follow = index == 0 || (index == 4 && i == 0);
        status = ScriptPaths::Place(ResolvePath(path), follow, places[i]);
        // Only 6 is a refusal that stops the script. Other failures leave the place not valid,
        // which the switch below turns into an ordinary result.
        if (status == 6) {
            ReportScriptLog(6, ScriptPaths::Refusal(path, status));
            return 6;
        }
    }
    // Checked before the switch, so a call with a missing bracket does not touch the file.
    if (Close(text))
        return 6;
    // A folder on the way that is missing leaves its place empty: nothing is there.
    switch (index) {
    case 0:
        result = places[0].IsValid() && places[0].Kind() != host::EntryKind::None;
        break;
    case 1:
        // An unreachable place already holds nothing, so deleting there succeeds, in line with
        // what DeletePlace answers for an empty place.
        result = !places[0].IsValid() || DeletePlace(places[0], named);
        break;
    case 2:
    case 3: // an existing target is never replaced: the move itself refuses one
        result = places[0].IsValid() && places[1].IsValid() && places[0].MoveTo(places[1]) == host::HostError::None;
        break;
    default:
        result = places[0].IsValid() && places[1].IsValid() && CopyPlace(places[0], places[1]);
        break;
    }
    return 0;
}

// Runs a built-in statement. Here text still begins with the procedure's name, unlike in
// CallBuiltin, and it is consumed only once the name is known; with a result of 0 text is
// unchanged and the caller can try other meanings.
int32_t CScriptInterpreter::CallBuiltinProcedure(const Text& name, Text& text)
{
    static constexpr std::u16string_view kProcedures[] = { u"SetTransScale", u"SetTransCentre", u"SetTransOffset",
        u"SetTransRotation", u"SetColourHLS", u"SetColourRGB", u"SetColourMetal", u"SampleColour", u"MessageBox",
        u"MessageTip", u"NoteBox", u"DismissNoteBox", u"CanvasHighlight", u"DismissCanvasHighlight", u"Randomize",
        u"ScriptFile", u"PlaySoundFile", u"InputBox", u"PushState", u"PopState", u"Assert", u"WaitResumeAtMouse",
        u"WaitSampleMouse", u"SampleMouse" };
    int procedure = IndexOf(kProcedures, name);
    int file = IndexOf(kFileFunctions, name);
    if (procedure < 0 && file < 0)
        return 0;
    ++m_nEffects;
    Consume(text, name.size());
    if (file >= 0) {
        if (!Eat(text, u"("))
            return 6;
        // As a statement, a file function drops its result: a FileDelete that fails does not stop
        // the script, while a refused path still does.
        bool unused = false;
        int32_t status = CallFileFunction(file, text, unused);
        return status ? status : 2;
    }
    if (!Eat(text, u"("))
        return 6;
    int32_t status = 0;
    // The numbers are positions in kProcedures: 0 to 7 draw, 8 to 13 and 17 (InputBox) are notes,
    // and the rest are handled below. Inserting a name in the middle shifts all of them.
    if (procedure <= 7) {
        status = CallDrawProcedure(procedure, text);
    } else if (procedure <= 13 || procedure == 17) {
        status = CallNoteProcedure(procedure, text);
    } else {
        switch (procedure) {
        case 14:
            // Setting the lowest bit keeps the first seed from being 0 whatever the clock says.
            SeedRandom(m_pHost->MilliClock() | 1u, ~m_pHost->MilliClock());
            break;
        case 15:
        case 21:
        case 22:
            // Returned directly because CallFlowProcedure takes the closing bracket itself; the
            // Close at the end would look for a second one.
            return CallFlowProcedure(procedure, text);
        case 16:
            status = PlaySoundProcedure(text);
            break;
        case 18:
        case 19:
            status = CallStateStackProcedure(procedure == 18);
            break;
        case 20:
            status = AssertProcedure(text);
            break;
        default: {
            // SampleMouse: the pointer where it is now.
            Text why;
            CScriptInterpreterHost::PointerSample sample;
            if ((status = m_pHost->SamplePointer(sample, why)))
                return Refused(status, std::move(why));
            // Stored only after the host has succeeded, so a refused sample leaves the previous
            // pointer values for MouseX and the others.
            m_Mouse = sample;
            break;
        }
        }
    }
    // A failed Assert also leaves here with 2 or 4, before a closing bracket is looked for.
    if (status)
        return status;
    return Close(text) ? 6 : 2;
}

int32_t CScriptInterpreter::CallFlowProcedure(int procedure, Text& text)
{
    // ScriptFile runs another file from here; the waits hold the script until the pointer is pressed
    // (without a pointer to wait for, the wait ends at once). 2 when the statement is done.
    if (procedure == 15) {
        Text path;
        if (int32_t status = EvaluateString(path, text))
            return status;
        // The bracket is taken before the frame is pushed, so a malformed call does not start the
        // other file.
        if (!Eat(text, u")"))
            return 6;
        int32_t status = PushFileFrame(path);
        return status ? status : 2;
    }
    if (!Eat(text, u")"))
        return 6;
    if (m_pHost->HasPointer()) {
        // Remembers the state from before the wait, and so has to come before SetState puts the
        // waiting state in its place.
        m_nStateBeforeWait = m_nState;
        SetState(procedure == 21 ? kStateWaitResume : kStateWaitSample);
    }
    return 2;
}

int32_t CScriptInterpreter::CallStateStackProcedure(bool push)
{
    // PushState keeps the drawing state (refused once 101 are kept); PopState takes it back.
    if (push) {
        if (m_StateStack.size() > 100)
            return 6;
        m_StateStack.push_back(m_Draw);
        return 0;
    }
    if (m_StateStack.empty())
        return 6;
    // The state comes back, transform included, before the colour is sent. If the host refuses the
    // colour, the entry is already off the stack and m_Draw already holds it.
    m_Draw = m_StateStack.back();
    m_StateStack.pop_back();
    return ApplyScriptColour();
}

int32_t CScriptInterpreter::CallDrawProcedure(int procedure, Text& text)
{
    // The transform's scale, centre, offset and rotation, the colour (HLS, RGB, metal) and a colour
    // sampled from the painting: real arguments separated by commas. 0 when the closing bracket is next.
    float v[3] = { 0, 0, 0 };
    // Number of arguments for each procedure, in the order of the switch below. No entry may
    // exceed 3, the size of v.
    static constexpr int kCounts[] = { 2, 2, 2, 1, 3, 3, 1, 2 };
    for (int i = 0; i < kCounts[procedure]; ++i) {
        if (i && !Eat(text, u","))
            return 6;
        if (int32_t s = EvaluateReal(v[i], text))
            return s;
    }
    State& d = m_Draw;
    switch (procedure) {
    case 0:
        // Keeps the scale positive: 0 or a negative number becomes 0.001, and 5000 becomes 1000.
        // The other transform values are stored as given.
        d.scaleX = std::clamp(v[0], 0.001f, 1000.0f);
        d.scaleY = std::clamp(v[1], 0.001f, 1000.0f);
        return 0;
    case 1:
        d.centreX = v[0];
        d.centreY = v[1];
        return 0;
    case 2:
        d.offsetX = v[0];
        d.offsetY = v[1];
        return 0;
    case 3:
        d.rotation = v[0];
        return 0;
    case 4:
        return SetColourHLS(v);
    case 5:
        return SetColourRGB(v);
    case 6:
        d.metal = Clamp01(v[0]);
        return 0;
    default: {
        Text why;
        if (int32_t status = m_pHost->SampleColour(v[0], v[1], why))
            return Refused(status, std::move(why));
        return 0;
    }
    }
}

// Sets the colour from hue, lightness and saturation. The host gets it first, and m_Draw changes
// only if the host accepts, so a refusal leaves the script's colour as it was.
int32_t CScriptInterpreter::SetColourHLS(const float v[3])
{
    State& d = m_Draw;
    // Hue is a circle, so it wraps instead of being clamped: 1.25 becomes 0.25, and -0.25 stays
    // negative after fmod and becomes 0.75 by adding 1.
    float h = static_cast<float>(std::fmod(static_cast<double>(v[0]), 1.0));
    if (h < 0)
        h += 1;
    float l = Clamp01(v[1]);
    float s = Clamp01(v[2]);
    if (int32_t status = m_pHost->SendColour(CScriptInterpreterHost::Colour::HLS, h, l, s))
        return status;
    d.h = h > 0 ? std::min(h, 1.0f) : 0;
    d.l = l;
    d.s = s;
    // Without saturation, or at full black or white, hue has no effect and all three channels
    // equal the lightness. The hue and saturation the script gave are kept in d all the same.
    if (s == 0 || l == 0 || l == 1)
        d.r = d.g = d.b = l;
    else
        HLSToRGB(h, l, s, &d.r, &d.g, &d.b);
    return 0;
}

int32_t CScriptInterpreter::SetColourRGB(const float v[3])
{
    State& d = m_Draw;
    float r = Clamp01(v[0]);
    float g = Clamp01(v[1]);
    float b = Clamp01(v[2]);
    // As in SetColourHLS, the host must accept the colour before m_Draw is changed.
    if (int32_t status = m_pHost->SendColour(CScriptInterpreterHost::Colour::RGB, r, g, b))
        return status;
    d.r = r;
    d.g = g;
    d.b = b;
    // A grey has no hue of its own, so the previous one is kept. For 0.5, 0.5, 0.5 lightness
    // becomes 0.5 and saturation 0; for pure black or white the previous saturation is kept as
    // well.
    if (r == g && g == b) {
        d.l = r;
        if (r > 0 && r < 1)
            d.s = 0;
    } else {
        RGBToHLS(r, g, b, &d.h, &d.l, &d.s);
    }
    return 0;
}

int32_t CScriptInterpreter::CallNoteProcedure(int procedure, Text& text)
{
    // The messages, notes and highlights: their arguments are read (and checked); only MessageBox shows
    // anything here. 0 when the closing bracket is next.
    int32_t status = 0;
    switch (procedure) {
    case 8:
    case 9:
    case 17: {
        VarPtr value;
        if ((status = EvaluateExpression(value, text)))
            return status;
        if (value->Type() != kString)
            return 6;
        if (procedure == 8)
            m_pHost->ShowMessage(static_cast<CStringVariable&>(*value).m_sValue, u"Message");
        return 0;
    }
    case 10: {
        VarPtr value;
        if ((status = EvaluateExpression(value, text)))
            return status;
        if (value->Type() != kString)
            return 6;
        // NoteBox takes eight arguments: the text, four reals, an int, a real and an int. They are
        // evaluated though not used, so errors in them still stop the script, and function calls
        // inside them still take effect.
        for (int i = 0; i < 4; ++i) {
            if (!Eat(text, u","))
                return 6;
            float unused = 0;
            if ((status = EvaluateReal(unused, text)))
                return status;
        }
        int32_t n = 0;
        if (!Eat(text, u",") || (status = EvaluateInt(n, text)))
            return status ? status : 6;
        float opacity = 0;
        if (!Eat(text, u",") || (status = EvaluateReal(opacity, text)))
            return status ? status : 6;
        if (!Eat(text, u",") || (status = EvaluateInt(n, text)))
            return status ? status : 6;
        return 0;
    }
    case 11:
        // The number is optional, so DismissNoteBox() is accepted too.
        if (!StartsWith(text, u")")) {
            int32_t id = 0;
            if ((status = EvaluateInt(id, text)))
                return status;
        }
        return 0;
    case 12:
        for (int i = 0; i < 3; ++i) {
            if (i && !Eat(text, u","))
                return 6;
            float unused = 0;
            if ((status = EvaluateReal(unused, text)))
                return status;
        }
        // The colour is an optional fourth argument after three required reals.
        if (Eat(text, u",")) {
            uint32_t colour = 0;
            if ((status = EvaluateUnsigned(colour, text)))
                return status;
        }
        return 0;
    default:
        return 0;
    }
}

int32_t CScriptInterpreter::PlaySoundProcedure(Text& text)
{
    Text path;
    if (int32_t status = EvaluateString(path, text))
        return status;
    // The sound is opened here, inside the allowed folders, and played from that very file.
    host::ConfinedPlace place;
    int32_t status = ScriptPaths::Place(ResolvePath(path), true, place);
    if (status == 6) {
        ReportScriptLog(6, ScriptPaths::Refusal(path, status));
        return Refused(6, ScriptPaths::Refusal(path, status));
    }
    host::HostFile sound;
    // A status other than 6 means the place could not be reached; the test short-circuits, so no
    // open is tried on it, and both cases are reported as a missing file with 14.
    if (status
        || place.OpenFile(host::HostFileAccess::Read, host::HostFileCreation::OpenExisting, sound)
            != host::HostError::None)
        return Refused(14, path + u" : The sound file cannot be played (it is missing).");
    // The host receives a path derived from the open descriptor, not the script's path. For that
    // reason sound must still be open when PlaySound is called below.
    vCString opened;
    (void)opened.SetFromUTF8(host::DescriptorPathOf(sound)); // ASCII always converts
    Text why;
    if ((status = m_pHost->PlaySound(Text(opened.View()), why)))
        return Refused(status, path + u" : The sound file cannot be played (result " + FormatInt(status) + u").");
    return 0;
}

int32_t CScriptInterpreter::AssertProcedure(Text& text)
{
    VarPtr value;
    if (int32_t status = EvaluateExpression(value, text))
        return status;
    if (!value)
        return 6;
    CFlagVariable flag;
    VarPtr unused;
    // Assigning to a flag variable applies the language's own conversion rules, so Assert accepts
    // exactly what a flag accepts; anything else gives 6.
    if (flag.ApplyOperator(kOpAssign, *value, unused) != kAssigned)
        return 6;
    if (!flag.m_nValue) {
        (void)ReportAssertFailure(); // always 0; the state says whether the script goes on
        // Drops the rest of the statement. The result is 2 if ReportAssertFailure left the script
        // playing, otherwise 4.
        m_sLine.clear();
        return m_nState == kStatePlaying ? 2 : 4;
    }
    return 0;
}

// Resets the drawing state and fills it from the host. A query that fails is not an error: the
// defaults of State stay in place for the part it would have supplied.
void CScriptInterpreter::StartDrawState()
{
    m_Draw = State {};
    int32_t width = 0;
    int32_t height = 0;
    float dpi = 0;
    Text why;
    if (m_pHost->QueryPainting(width, height, dpi, why) == 0) {
        // The transform starts centred on the painting: 800 by 600 gives 400, 300.
        m_Draw.centreX = static_cast<float>(width) * 0.5f;
        m_Draw.centreY = static_cast<float>(height) * 0.5f;
    }
    float colour[7] {};
    float metal = 0;
    if (m_pHost->QueryColour(colour, metal) == 0) {
        // The array holds red, green, blue, hue, lightness, saturation and alpha, in that order.
        // ApplyScriptColour relies on the same layout.
        m_Draw.r = colour[0];
        m_Draw.g = colour[1];
        m_Draw.b = colour[2];
        m_Draw.h = colour[3];
        m_Draw.l = colour[4];
        m_Draw.s = colour[5];
        m_Draw.a = colour[6];
        m_Draw.metal = metal;
    }
}

int32_t CScriptInterpreter::ApplyScriptColour()
{
    const State& d = m_Draw;
    float now[7] {};
    float metal = 0;
    // Skips the send when the host already has this colour. The comparison is exact and covers
    // hue, lightness, saturation and metal, not the RGB values or alpha. If the query fails, the
    // colour is sent anyway.
    if (m_pHost->QueryColour(now, metal) == 0 && now[3] == d.h && now[4] == d.l && now[5] == d.s && metal == d.metal)
        return 0;
    const float whole[7] = { d.r, d.g, d.b, d.h, d.l, d.s, d.a };
    return m_pHost->SendWholeColour(whole, d.metal);
}
