/*
 * Moves the interface's option words between memory, option messages and settings records. For a
 * message, WordOfMessage finds the member it is about and Exchange copies the word in or out
 * through the address the message carries. For settings, ReadRecord takes one record by its tag
 * and brings picker modes and flags into their valid values before storing them. WriteRecords goes
 * the other way for two of those records. The members are the sole state, so a value read from
 * settings is what the next message query answers.
 */
#include <ui/managers/CPX3InterfaceOptions.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3PersistencyManager.h>

namespace {

// A picker mode of 7 or more is one this program does not have: the default mode 2 instead.
uint32_t PickerModeFrom(uint32_t value)
{
    return value >= 7 ? 2u : value;
}

} // namespace

int32_t* CPX3InterfaceOptions::WordOfMessage(uint32_t id)
{
    switch (id) {
    case ResourceIds::kMsgPenSwitchFirst:
        return &m_inkServices;
    case ResourceIds::kMsgPenSwitchSecond:
        return &m_penOption;
    case ResourceIds::kMsgOptionA:
        return &m_flagA;
    case ResourceIds::kMsgOptionB:
        return &m_flagB;
    case ResourceIds::kMsgOptionSwatchNames:
        return &m_swatchNamesShown;
    default:
        return nullptr;
    }
}

void CPX3InterfaceOptions::Exchange(int32_t& word, PXMsgWord data, int32_t set)
{
    if (!data)
        return;
    if (set)
        word = *reinterpret_cast<const int32_t*>(data);
    else
        *reinterpret_cast<int32_t*>(data) = word;
}

void CPX3InterfaceOptions::SetInterfaceTint(const uint32_t* tint)
{
    // The top byte is forced on: 0x00123456 is stored as 0xFF123456.
    if (tint)
        m_interfaceTint = *tint | 0xFF000000u;
}

std::optional<int32_t> CPX3InterfaceOptions::ReadRecord(vCStream* stream, uint32_t tag, int64_t size)
{
    uint32_t word = 0;
    switch (tag) {
    case SettingsTag::kInterfaceTint:
        return SettingsRecordWalker::ReadPayload(stream, size, &m_interfaceTint, 4);
    case SettingsTag::kPickerMode:
    case SettingsTag::kSecondPickerMode:
        // The word goes into a local first, so the member changes only after a full read and the
        // mode check: 6 is kept, 9 becomes 2.
        if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, &word, 4))
            return r;
        (tag == SettingsTag::kPickerMode ? m_pickerMode : m_secondPickerMode) = PickerModeFrom(word);
        return kResultOK;
    case SettingsTag::kInitialPainting:
        return SettingsRecordWalker::ReadPayload(stream, size, &m_initialPaintingSetting, 4);
    case SettingsTag::kAnimatePanes:
        // Only 1 turns the animation on: a damaged word leaves the panes still.
        if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, &word, 4))
            return r;
        m_animatePanes = word == 1 ? 1 : 0;
        return kResultOK;
    case SettingsTag::kOptionFlagA:
    case SettingsTag::kOptionFlagB:
    case SettingsTag::kSwatchNamesShown:
    case SettingsTag::kInkServices:
    case SettingsTag::kPenOption: {
        if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, &word, 4))
            return r;
        // The last arm takes kPenOption by elimination: a tag added to the case labels without an
        // arm here would overwrite m_penOption.
        int32_t& field = tag == SettingsTag::kOptionFlagA ? m_flagA
            : tag == SettingsTag::kOptionFlagB            ? m_flagB
            : tag == SettingsTag::kSwatchNamesShown       ? m_swatchNamesShown
            : tag == SettingsTag::kInkServices            ? m_inkServices
                                                          : m_penOption;
        field = word ? 1 : 0;
        return kResultOK;
    }
    default:
        // No value means "not an option's tag", which differs from kResultOK, a record that was
        // read.
        return std::nullopt;
    }
}

int32_t CPX3InterfaceOptions::WriteRecords(vCStream* stream) const
{
    if (int32_t r = WriteULongChunk(stream, SettingsTag::kPickerMode, m_pickerMode))
        return r;
    return WriteULongChunk(stream, SettingsTag::kAnimatePanes, static_cast<uint32_t>(m_animatePanes));
}
