// The payload readers of widget data chunks.

#include <widgets/WidgetChunks.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace WidgetChunks {

int32_t ReadValue(vCMemFile* data, uint32_t& value)
{
    // Starting from zero matters when ReadBytes fills fewer than four bytes and still reports
    // success: with only 2C 01 filled in, the value becomes 0x0000012C, or 300.
    unsigned char bytes[4] {};
    int32_t result = data->ReadBytes(bytes, 4);
    if (result)
        return result;
    // Shifting assembles the number the same way on any host byte order, and the casts keep a top
    // byte of 0x80 or more out of a signed shift.
    value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return kResultOK;
}

int32_t ReadReal(vCMemFile* data, float& value)
{
    uint32_t bits = 0;
    int32_t result = ReadValue(data, bits);
    // The bits are copied rather than converted, and only after a good read, so a failure leaves
    // value alone.
    if (!result)
        std::memcpy(&value, &bits, sizeof value);
    return result;
}

int32_t ReadString(vCMemFile* data, vCString& text)
{
    int32_t result = data->ReadString(text);
    if (result)
        return result;
    // An empty text is skipped because Length() - 1 would be an index of -1.
    if (text.Length() > 0)
        text.Delete(text.Length() - 1, 1);
    return kResultOK;
}

// For example, " -2.5px" skips the space, notes the minus, parses 2.5, stops at the p and returns
// -2.5.
double ParseLeadingDecimal(const vCString& text)
{
    const std::string utf8 = text.ToUTF8();
    size_t i = 0;
    while (i < utf8.size() && (utf8[i] == ' ' || (utf8[i] >= '\t' && utf8[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-')) {
        // The sign is consumed here because from_chars does not accept a plus. A second sign, as
        // in "--5", then fails the digit test and gives 0.
        negative = utf8[i] == '-';
        ++i;
    }
    // Only a digit or a point may start the number: from_chars would also take "inf" and "nan".
    if (i >= utf8.size() || !(utf8[i] == '.' || (utf8[i] >= '0' && utf8[i] <= '9')))
        return 0.0;
    double value = 0.0;
    auto parsed = std::from_chars(utf8.data() + i, utf8.data() + utf8.size(), value);
    // from_chars leaves value unset here but still moves ptr past the number, so its text can be
    // searched: "1e400" gives HUGE_VAL, "1e-400" gives 0.
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too large, or too small: a negative exponent makes it 0.
        const std::string_view number(utf8.data() + i, static_cast<size_t>(parsed.ptr - (utf8.data() + i)));
        value = number.find("e-") != std::string_view::npos || number.find("E-") != std::string_view::npos ? 0.0
                                                                                                           : HUGE_VAL;
    } else if (parsed.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::optional<FlagChunkValue> ReadFlagChunk(
    vCMemFile* data, uint32_t tag, std::span<const FlagChunk> chunks, int32_t& result)
{
    result = kResultOK;
    for (const FlagChunk& chunk : chunks) {
        if (chunk.tag != tag)
            continue;
        uint32_t value = 0;
        result = ReadValue(data, value);
        if (result)
            LogError(kResultReadFailure, vCString(chunk.message));
        // A failed read still returns a found chunk, with set false because value stayed 0, so the
        // caller must check result first. The pointer refers into chunks, which must outlive it.
        return FlagChunkValue { &chunk, static_cast<int32_t>(value) == 1 };
    }
    return std::nullopt;
}

} // namespace WidgetChunks
