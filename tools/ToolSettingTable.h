#pragma once

#include <cstdint>
#include <span>

class CToolBase;

// A tool's settings as one table: each entry names a field of the tool, the property id that sets and
// reads it (if any), how a property value is held on its way in, and where the field stands in the
// tool's settings block with how a stored value is held on reading. CToolBase's SetProperty,
// GetProperty, WriteToolSettings and ReadToolSettings work from the table, so a tool class declares
// its settings once instead of writing a property switch and a block reader and writer by hand.
//
// The block holds the entries that have a group, in table order: a float field as a 4-byte float, an
// int field held by a flag rule as a 4-byte boolean, any other int field as a 4-byte integer. Group 0
// is always read; each later group (numbered upward, its entries side by side) is read only while the
// block has bytes left, as older versions wrote shorter blocks. A value reaching past the block is
// damage: 16, and the tool keeps every setting (the values are read first and stored at the end).
// Threads: main thread, as the tool. The tables are compile-time constants of the tool classes.

// How a value is held: as a property sets it (a property rule), or as the block reads it (a block
// rule). A property reads its field back by the same rule.
struct ToolValueRule {
    enum Kind : uint8_t {
        kAsGiven, // the value as it comes
        kFinite, // NaN gives 0
        kUnit, // held to 0..1; not above 0 (NaN included) gives 0
        kUnitInverse, // property: the field keeps 1 - unit(v) and reads back as 1 - field
        kUnitByLoadScale, // block: unit(v) times the load scale of the record being read
        kFlag, // 0 or 1: non-zero gives 1
        kOnFromHalf, // property: 1 from 0.5 up, else 0
        kOffWhenOne, // property: the field is an "off" switch; 1.0 clears it, any other value sets it
        kBlendChoice, // property: the blend-mode list entry nearest(v) as the mode it names
        kBlendChoiceValue, // property: the same, the entry as v + 0.5 truncated (BlendModeFromChoiceValue)
        kWhole, // property: nearest(v) held to lo..hi
        kClamp, // block: held to lo..hi, except that below lo gives other
        kInRange, // block: a value outside lo..hi gives other
        kInRangeOrKeep, // block: a value outside lo..hi leaves the field as it was
    };
    Kind kind { kAsGiven };
    int16_t lo { 0 };
    int16_t hi { 0 };
    int16_t other { 0 };

    static constexpr ToolValueRule Whole(int16_t lo, int16_t hi) { return { kWhole, lo, hi, lo }; }
    static constexpr ToolValueRule Clamp(int16_t lo, int16_t hi) { return { kClamp, lo, hi, lo }; }
    static constexpr ToolValueRule ClampBelowTo(int16_t lo, int16_t hi, int16_t below)
    {
        return { kClamp, lo, hi, below };
    }
    static constexpr ToolValueRule InRange(int16_t lo, int16_t hi, int16_t other)
    {
        return { kInRange, lo, hi, other };
    }
    static constexpr ToolValueRule InRangeOrKeep(int16_t lo, int16_t hi) { return { kInRangeOrKeep, lo, hi, 0 }; }
};

struct ToolSetting {
    static constexpr int8_t kNotStored = -1;

    uint32_t propertyId { 0 }; // 0: the field has no property
    float CToolBase::*real { nullptr }; // the field: a float member,
    int32_t CToolBase::*word { nullptr }; // an int member,
    int8_t curvePoint { -1 }; // or an element of the commit curve
    ToolValueRule set {};
    // Called with the held value instead of storing it, where setting the field does more.
    void (CToolBase::*setReal)(float) { nullptr };
    void (CToolBase::*setWord)(int32_t) { nullptr };
    int8_t group { kNotStored };
    ToolValueRule read {};

    // The field, a member of the tool class or of the base.
    template<typename Tool> static constexpr ToolSetting Real(float Tool::*field)
    {
        ToolSetting s;
        s.real = static_cast<float CToolBase::*>(field);
        return s;
    }
    template<typename Tool> static constexpr ToolSetting Word(int32_t Tool::*field)
    {
        ToolSetting s;
        s.word = static_cast<int32_t CToolBase::*>(field);
        return s;
    }
    static constexpr ToolSetting CurvePoint(int8_t index)
    {
        ToolSetting s;
        s.curvePoint = index;
        return s;
    }

    // The property that sets and reads the field, and how it holds a value.
    constexpr ToolSetting Property(uint32_t id, ToolValueRule rule) const
    {
        ToolSetting s = *this;
        s.propertyId = id;
        s.set = rule;
        return s;
    }
    constexpr ToolSetting Property(uint32_t id, ToolValueRule::Kind rule) const
    {
        return Property(id, ToolValueRule { rule, 0, 0, 0 });
    }
    template<typename Tool> constexpr ToolSetting SetBy(void (Tool::*setter)(float)) const
    {
        ToolSetting s = *this;
        s.setReal = static_cast<void (CToolBase::*)(float)>(setter);
        return s;
    }
    template<typename Tool> constexpr ToolSetting SetBy(void (Tool::*setter)(int32_t)) const
    {
        ToolSetting s = *this;
        s.setWord = static_cast<void (CToolBase::*)(int32_t)>(setter);
        return s;
    }
    // The field's place in the block: its group and how a stored value is held.
    constexpr ToolSetting Stored(int8_t inGroup, ToolValueRule rule) const
    {
        ToolSetting s = *this;
        s.group = inGroup;
        s.read = rule;
        return s;
    }
    constexpr ToolSetting Stored(int8_t inGroup, ToolValueRule::Kind rule) const
    {
        return Stored(inGroup, ToolValueRule { rule, 0, 0, 0 });
    }

    constexpr bool InBlock() const { return group != kNotStored; }
    constexpr bool IsFloat() const { return word == nullptr; }
    // Stored as a 4-byte boolean.
    constexpr bool IsFlag() const { return word != nullptr && read.kind == ToolValueRule::kFlag; }
};

struct ToolSettingTable {
    std::span<const ToolSetting> settings;
    // RecomputeDerived after every property set (of any id) and after a block is read.
    bool recompute { false };
    // A block that ends early holds the fields it leaves as they were to their block rules too (flags
    // excepted), as it holds the values it reads.
    bool holdKept { false };
};
