/*
 * Writes and reads UTF-16 lines and tagged text records, and turns names into file names. The
 * writers put the byte size ahead of the payload, so each size formula must match the units
 * written after it. The readers collect units under a fixed limit before they assign and trim the
 * result, and report a failed read as kResultEndOfData.
 */
#include <ui/managers/PresetText.h>

#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCStream.h>
#include <foundation/vCStringTable.h>

#include <vector>

namespace {

const vCString& TrimSet()
{
    static const vCString set(u"\t \n\r");
    return set;
}

} // namespace

int32_t WriteTextLine(vCStream* stream, const vCString& text)
{
    if (text.Length() > 0) {
        if (int32_t r = stream->WriteBytes(text.Text(), text.Length() * 2))
            return r;
    }
    const char16_t end[2] = { u'\r', u'\n' };
    return stream->WriteBytes(end, sizeof(end));
}

int32_t WriteTextRecord(vCStream* stream, uint32_t tag, const vCString& text)
{
    if (int32_t r = stream->WriteULong(tag))
        return r;
    // The 2 counts CR and LF: a three-unit text gives 2 x (3 + 2) = 10 bytes.
    if (int32_t r = stream->WriteInt64(2 * (static_cast<int64_t>(text.Length()) + 2)))
        return r;
    return WriteTextLine(stream, text);
}

int32_t ReadHeaderLine(vCStream* stream, vCString& line)
{
    std::vector<char16_t> units;
    for (;;) {
        // An end between two units closes the line normally, so a stream already at its end gives
        // an empty line and kResultOK.
        if (stream->IsEOF())
            break;
        char16_t unit = 0;
        if (stream->ReadExact(&unit, 2))
            return kResultEndOfData;
        if (unit == u'\n')
            break;
        // Tested after the LF check, so kMaxLineUnits units followed by LF still pass; a CR counts
        // towards the limit.
        if (static_cast<int32_t>(units.size()) >= kMaxLineUnits)
            return kResultEndOfData;
        units.push_back(unit);
    }
    if (int32_t r = line.AssignUnits(units.data(), static_cast<int32_t>(units.size())))
        return r;
    line.Trim(TrimSet());
    return kResultOK;
}

int32_t ReadTextPayload(vCStream* stream, int64_t size, vCString& text)
{
    // The size is checked before it decides the allocation below.
    if (size < 0 || size > kMaxTextBytes)
        return kResultEndOfData;
    std::vector<char16_t> units(static_cast<size_t>(size / 2));
    if (!units.empty() && stream->ReadExact(units.data(), static_cast<int32_t>(units.size() * 2)))
        return kResultEndOfData;
    size_t length = 0;
    // Stopping at CR, LF or NUL also fits the tail that WriteNameChunk adds.
    while (length < units.size() && units[length] != u'\r' && units[length] != u'\n' && units[length] != 0)
        ++length;
    if (int32_t r = text.AssignUnits(units.data(), static_cast<int32_t>(length)))
        return r;
    text.Trim(TrimSet());
    return kResultOK;
}

vCString SanitiseFileName(const vCString& name)
{
    static const std::u16string_view kRemoved = u"/\\:*?<>\"|";
    vCString trimmed(name);
    trimmed.Trim(TrimSet());
    std::vector<char16_t> units;
    for (char16_t unit : trimmed.View()) {
        if (unit < 0x20 || unit == 0x7F || kRemoved.find(unit) != std::u16string_view::npos)
            continue;
        // Looks at the units kept so far, so dots behind a removed character go too: "/..a"
        // becomes "a".
        if (units.empty() && (unit == u'.' || unit == u' '))
            continue;
        if (static_cast<int32_t>(units.size()) >= kMaxFileNameUnits)
            break;
        units.push_back(unit);
    }
    // Removing characters or cutting at the limit can leave a new space at the end: "a *" becomes
    // "a " and then "a".
    while (!units.empty() && units.back() == u' ')
        units.pop_back();
    vCString out;
    if (out.AssignUnits(units.data(), static_cast<int32_t>(units.size())))
        out.Clear();
    return out;
}

int32_t WriteNameChunk(vCStream* stream, uint32_t tag, const vCString& name)
{
    // The 3 counts CR, LF and the NUL unit: a three-unit name gives 12 bytes.
    int64_t size = name.IsEmpty() ? 0 : 2 * (static_cast<int64_t>(name.Length()) + 3);
    if (int32_t r = stream->WriteULong(tag))
        return r;
    if (int32_t r = stream->WriteInt64(size))
        return r;
    if (size == 0)
        return kResultOK;
    if (int32_t r = stream->WriteBytes(name.Text(), name.Length() * 2))
        return r;
    const char16_t tail[3] = { u'\r', u'\n', 0 };
    return stream->WriteBytes(tail, sizeof(tail));
}
