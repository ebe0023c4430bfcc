#pragma once

#include <foundation/vCCmdTarget.h>

#include <cstdint>
#include <optional>

class vCStream;

// The interface's options, kept in the settings file: the option words other objects exchange by
// message (the two pen switches, the two option flags, whether swatch names show), the interface tint,
// whether panes show and hide with animation, the two colour pickers' modes and the initial-painting
// word. It reads and writes its own settings records and answers the option messages' words.
// Threads: main thread only. Owned by the interface manager.
class CPX3InterfaceOptions {
public:
    static constexpr uint32_t kDefaultTint = 0xFFD3FF4Cu;

    uint32_t InterfaceTint() const { return m_interfaceTint; }
    uint32_t PickerMode() const { return m_pickerMode; }
    uint32_t SecondPickerMode() const { return m_secondPickerMode; }
    // On unless turned off.
    int32_t AnimatePanes() const { return m_animatePanes; }
    void SetAnimatePanes(int32_t on) { m_animatePanes = on ? 1 : 0; }
    void SetPickerMode(uint32_t mode) { m_pickerMode = mode; }
    // The stored picker mode, for the objects that hear the picker-mode command's message.
    const uint32_t* PickerModeWord() const { return &m_pickerMode; }
    void SetSwatchNamesShown(int32_t value) { m_swatchNamesShown = value; }

    // The word an option message exchanges (the pen switches, the option flags, the swatch names), or
    // null for another message.
    int32_t* WordOfMessage(uint32_t id);
    // An option word message: a notice stores the word at data, a query writes it there; nothing for a
    // null data.
    static void Exchange(int32_t& word, PXMsgWord data, int32_t set);
    // Stores a tint the tint message asks for, made opaque (nothing for null).
    void SetInterfaceTint(const uint32_t* tint);
    // The stored tint, for the objects that hear the message after it is stored.
    const uint32_t* InterfaceTintWord() const { return &m_interfaceTint; }

    // Reads an option's settings record: nothing when the tag is none of the options'; else 0, 16 when
    // the payload is shorter than its word (the option keeps its value), or the read's failure. A
    // picker mode this program does not have reads as mode 2; only 1 turns the panes' animation on; the
    // flags read as 0 or 1.
    std::optional<int32_t> ReadRecord(vCStream* stream, uint32_t tag, int64_t size);
    // The options the full settings file carries: the picker mode and the panes' animation. 0 or the
    // first failure.
    [[nodiscard]] int32_t WriteRecords(vCStream* stream) const;

private:
    int32_t m_inkServices { 0 };
    int32_t m_penOption { 0 };
    int32_t m_flagA { 0 };
    uint32_t m_interfaceTint { kDefaultTint };
    int32_t m_flagB { 1 };
    int32_t m_swatchNamesShown { 0 };
    int32_t m_animatePanes { 1 };
    uint32_t m_pickerMode { 2 };
    uint32_t m_secondPickerMode { 2 };
    uint32_t m_initialPaintingSetting { 0 };
};
