// The tool base's property calls and settings block, worked from the tool class's settings table.

#include <tools/CToolBase.h>

#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCStream.h>
#include <tools/BlendModeChoice.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

namespace {

using brushmath::Between;
using brushmath::Nearest;
using brushmath::Unit;

// The longest table a tool may have (the stored-entries mask has a bit for each).
constexpr size_t kMostSettings = 64;

// NaN is the one value unequal to itself, so this test turns it into 0; infinities pass through
// unchanged.
float Finite(float value)
{
    return value == value ? value : 0.0f;
}

// A curvePoint of 0 or more selects an element of the caller's curve array, a negative one the
// member that s.real points to. Returning a reference lets the same lookup serve reading and
// writing.
float& RealField(CToolBase& tool, const ToolSetting& s, float* curve)
{
    return s.curvePoint >= 0 ? curve[s.curvePoint] : tool.*s.real;
}

// A property value held by a float rule.
float HeldReal(ToolValueRule rule, float value)
{
    switch (rule.kind) {
    case ToolValueRule::kFinite:
        return Finite(value);
    case ToolValueRule::kUnit:
        return Unit(value);
    case ToolValueRule::kUnitInverse:
        // Stored upside down: a property of 0.25 is held as 0.75, and GetProperty subtracts from 1
        // again to report 0.25.
        return 1.0f - Unit(value);
    default:
        return value;
    }
}

// A property value held by a whole-number rule; current is the field's value.
int32_t HeldWord(ToolValueRule rule, float value, int32_t current)
{
    switch (rule.kind) {
    case ToolValueRule::kFlag:
        // NaN compares unequal to 0 and so counts as on here, while the half threshold below fails
        // for NaN and gives off.
        return value != 0.0f ? 1 : 0;
    case ToolValueRule::kOnFromHalf:
        return value >= 0.5f ? 1 : 0;
    case ToolValueRule::kOffWhenOne:
        // Exactly 1 switches the field off; 0, 0.99 and NaN all switch it on.
        return value == 1.0f ? 0 : 1;
    case ToolValueRule::kBlendChoice:
        return BlendModeFromChoice(Nearest(value), current);
    case ToolValueRule::kBlendChoiceValue:
        return BlendModeFromChoiceValue(value, current);
    case ToolValueRule::kWhole:
        return Between(Nearest(value), rule.lo, rule.hi);
    default:
        VERIFY(false && "a whole-number property needs a rule that makes a whole number of its value");
        // Handing back the field's own value makes the caller's plain assignment change nothing.
        return current;
    }
}

// A stored float held by its block rule.
float StoredReal(ToolValueRule rule, float value, float loadScale)
{
    switch (rule.kind) {
    case ToolValueRule::kFinite:
        return Finite(value);
    case ToolValueRule::kUnit:
        return Unit(value);
    case ToolValueRule::kUnitByLoadScale:
        // The scale is applied after the hold, so the result may exceed 1: a stored 1.5 is held to
        // 1 and with a load scale of 2 becomes 2.
        return Unit(value) * loadScale;
    default:
        return value;
    }
}

// A stored whole number held by its block rule; current is the field's value.
int32_t StoredWord(ToolValueRule rule, int32_t value, int32_t current)
{
    switch (rule.kind) {
    case ToolValueRule::kClamp:
        // The two ends differ: below lo gives other, above hi gives hi. With lo 1, hi 5 and other
        // 3, a stored 0 becomes 3 and a stored 9 becomes 5.
        return value < rule.lo ? rule.other : (value > rule.hi ? rule.hi : value);
    case ToolValueRule::kInRange:
        // Both sides fall back to other here, so with the same numbers a stored 9 becomes 3.
        return value < rule.lo || value > rule.hi ? rule.other : value;
    case ToolValueRule::kInRangeOrKeep:
        return value < rule.lo || value > rule.hi ? current : value;
    default:
        return value;
    }
}

// One value of the block as read: a float or a whole number (flags read as 0 or 1).
struct ReadValue {
    float real { 0 };
    int32_t word { 0 };
    // Tells a stored 0 from a value the block did not hold, since both leave the numbers above at
    // 0.
    bool read { false };
};

int32_t ReadOne(drymedia::BlockReader& block, const ToolSetting& s, ReadValue* value)
{
    int32_t result = kResultOK;
    if (s.IsFloat())
        result = block.Float(&value->real);
    else if (s.IsFlag())
        result = block.Flag(&value->word);
    else
        result = block.Int(&value->word);
    value->read = result == kResultOK;
    return result;
}

} // namespace

// The value is held by the entry's rule before it reaches a setter or the field. An id without an
// entry is not an error: nothing is stored and the result is still OK.
int32_t CToolBase::SetProperty(uint32_t propertyId, float value)
{
    const ToolSettingTable table = SettingTable();
    for (const ToolSetting& s : table.settings) {
        if (s.propertyId == 0 || s.propertyId != propertyId)
            continue;
        if (!s.IsFloat()) {
            const int32_t held = HeldWord(s.set, value, this->*s.word);
            if (s.setWord)
                (this->*s.setWord)(held);
            else
                this->*s.word = held;
        } else {
            const float held = HeldReal(s.set, value);
            if (s.setReal)
                (this->*s.setReal)(held);
            else
                RealField(*this, s, m_aCommitCurve) = held;
        }
        // The first matching entry wins; a later one with the same property id is not reached.
        break;
    }
    if (table.recompute)
        RecomputeDerived();
    return kResultOK;
}

// Undoes the set rule where that rule changed the meaning of the value, so callers see the
// property's scale and not the field's. An unknown id gives 0.
float CToolBase::GetProperty(uint32_t propertyId)
{
    for (const ToolSetting& s : SettingTable().settings) {
        if (s.propertyId == 0 || s.propertyId != propertyId)
            continue;
        if (s.IsFloat()) {
            const float field = RealField(*this, s, m_aCommitCurve);
            return s.set.kind == ToolValueRule::kUnitInverse ? 1.0f - field : field;
        }
        const int32_t field = this->*s.word;
        switch (s.set.kind) {
        case ToolValueRule::kFlag:
        case ToolValueRule::kOnFromHalf:
            return field ? 1.0f : 0.0f;
        case ToolValueRule::kOffWhenOne:
            return field ? 0.0f : 1.0f;
        case ToolValueRule::kBlendChoice:
        case ToolValueRule::kBlendChoiceValue:
            return static_cast<float>(ChoiceOfBlendMode(field));
        default:
            return static_cast<float>(field);
        }
    }
    return 0;
}

// Writes bare values in table order, with no ids or count, so reordering block entries changes the
// stored layout. WriteSettings puts the length in front afterwards.
int32_t CToolBase::WriteToolSettings(vCStream* stream)
{
    const ToolSettingTable table = SettingTable();
    // Checked before the stream, so a tool without settings succeeds even when stream is null.
    if (table.settings.empty())
        return kResultOK;
    if (!stream)
        return kResultBadArgument;
    for (const ToolSetting& s : table.settings) {
        if (!s.InBlock())
            continue;
        if (s.IsFloat())
            PX_TRY(stream->WriteFloat(RealField(*this, s, m_aCommitCurve)));
        else if (s.IsFlag())
            PX_TRY(stream->WriteBool(this->*s.word != 0));
        else
            PX_TRY(stream->WriteLong(this->*s.word));
    }
    return kResultOK;
}

int32_t CToolBase::ReadToolSettings(vCStream* stream, int32_t length)
{
    uint64_t stored = 0;
    return ReadSettingsBlock(stream, length, &stored);
}

// Works in two passes, reading and then storing. Bit i of stored stands for table index i,
// counting entries that are not in the block.
int32_t CToolBase::ReadSettingsBlock(vCStream* stream, int32_t length, uint64_t* stored)
{
    *stored = 0;
    const ToolSettingTable table = SettingTable();
    if (table.settings.empty())
        return kResultOK;
    if (!stream)
        return kResultBadArgument;
    // Both the values array and the 64-bit mask depend on this bound.
    VERIFY(table.settings.size() <= kMostSettings && "a tool's settings table has at most 64 entries");

    // Every value first, into locals: a block that ends inside a value changes nothing.
    ReadValue values[kMostSettings];
    drymedia::BlockReader block(stream, length);
    int8_t group = 0;
    for (size_t i = 0; i < table.settings.size(); ++i) {
        const ToolSetting& s = table.settings[i];
        if (!s.InBlock())
            continue;
        // The block may end cleanly where the group number changes; entries from there on stay
        // unread. Group 0 is read without asking, so an entry there must be present.
        if (s.group != group) {
            group = s.group;
            if (!block.More())
                break;
        }
        PX_TRY(ReadOne(block, s, &values[i]));
    }

    for (size_t i = 0; i < table.settings.size(); ++i) {
        const ToolSetting& s = table.settings[i];
        const ReadValue& value = values[i];
        // With holdKept, a number missing from the block is still passed through its rule using
        // the field's present value. Missing flags are left alone.
        if (!s.InBlock() || (!value.read && (!table.holdKept || s.IsFlag())))
            continue;
        if (s.IsFloat()) {
            float& field = RealField(*this, s, m_aCommitCurve);
            field = StoredReal(s.read, value.read ? value.real : field, m_fReadLoadScale);
        } else {
            int32_t& field = this->*s.word;
            field = StoredWord(s.read, value.read ? value.word : field, field);
        }
        // Marked when the block's value was taken (a keeping rule does not take one outside its range).
        const bool kept
            = s.read.kind == ToolValueRule::kInRangeOrKeep && (value.word < s.read.lo || value.word > s.read.hi);
        // The 1 must be 64 bits wide, because shifting a plain int by 32 or more is undefined.
        if (value.read && !kept)
            *stored |= uint64_t { 1 } << i;
    }
    // Runs after the last field is stored, so derived values see the complete set.
    if (table.recompute)
        RecomputeDerived();
    return kResultOK;
}
