/*
 * Keeps raw 32-bit words and object pointers in fixed slots, and fills a word from chunk text.
 * Parsing splits off the index, then the type, converts the number and stores it through
 * SetUserValue, so a text that fails on the way changes no slot. Deletion clears a slot whether or
 * not its object was pooled.
 */
#include <widgets/CWidgetUserData.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCResourceObject.h>
#include <foundation/vCString.h>
#include <widgets/WidgetChunks.h>

#include <cstring>

namespace {

void LogUserData(const char16_t* message)
{
    // Logged as a read failure whatever code the caller returns.
    LogError(kResultReadFailure, vCString(message));
}

// The "int" form: the number's whole part, 0 below 1 (and for not a number), the largest word above.
uint32_t FloatToUnsigned(float value)
{
    // Comparisons with not a number are false, so the negated test catches it too.
    if (!(value > 0.0f))
        return 0;
    // Converting a float of 2^32 or more to uint32_t is undefined, so it must not reach the cast.
    if (value >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

} // namespace

void CWidgetUserData::DeleteUserObjects()
{
    for (vCResourceObject*& object : m_objects) {
        // A pooled object belongs to its pool, which deletes it; deleting it here would free it twice.
        if (object && !object->IsPooled())
            PXDelete(object);
        object = nullptr;
    }
}

int32_t CWidgetUserData::DeleteUserObject(uint32_t index)
{
    if (index >= kSlots)
        return kResultBadArgument;
    if (!m_objects[index])
        return kResultNotFound;
    if (!m_objects[index]->IsPooled())
        PXDelete(m_objects[index]);
    m_objects[index] = nullptr;
    return 0;
}

int32_t CWidgetUserData::SetUserValue(uint32_t index, uint32_t value)
{
    if (index >= kSlots)
        return 0;
    m_values[index] = value;
    return 1;
}

uint32_t CWidgetUserData::GetUserValue(uint32_t index) const
{
    return index >= kSlots ? 0 : m_values[index];
}

int32_t CWidgetUserData::SetUserObject(uint32_t index, vCResourceObject* object)
{
    if (index >= kSlots)
        return 0;
    // An unpooled object must sit in one slot only, as each slot deletes its own pointer.
    m_objects[index] = object;
    return 1;
}

vCResourceObject* CWidgetUserData::GetUserObject(uint32_t index) const
{
    return index >= kSlots ? nullptr : m_objects[index];
}

int32_t CWidgetUserData::ParseUserData(vCMemFile* data)
{
    vCString text;
    if (int32_t result = WidgetChunks::ReadString(data, text)) {
        LogUserData(u"Widget usrd.");
        return result;
    }
    const vCString bar(u"|");
    vCString indexText;
    vCString rest;
    if (int32_t result = text.SplitAt(indexText, rest, bar)) {
        LogUserData(u"Widget usrd.");
        return result;
    }
    const int32_t index = indexText.ToInteger();
    // The signed comparison lets -1 through; the cast below turns it into 4294967295.
    if (index >= static_cast<int32_t>(kSlots)) {
        LogUserData(u"Widget usrd index too high.");
        return kResultBadArgument;
    }
    vCString type;
    vCString valueText;
    if (int32_t result = rest.SplitAt(type, valueText, bar)) {
        LogUserData(u"Widget usrd.");
        return result;
    }
    // Both types pass through float, so an "int" of 16777217 is stored as 16777216.
    const float number = static_cast<float>(WidgetChunks::ParseLeadingDecimal(valueText));
    uint32_t stored = 0;
    if (type == vCString(u"real")) {
        // Keeps the float's bits, not its value: 1.0 is stored as 0x3F800000, and readers must
        // copy the word back into a float.
        std::memcpy(&stored, &number, sizeof stored);
    } else if (type == vCString(u"int")) {
        stored = FloatToUnsigned(number);
    } else {
        LogUserData(u"Widget usrd.");
        return kResultBadArgument;
    }
    // A negative index is refused by SetUserValue (it counts as above 7); the chunk still succeeds.
    SetUserValue(static_cast<uint32_t>(index), stored);
    return kResultOK;
}
