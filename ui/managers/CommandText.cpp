/*
 * Prints each number into a stack buffer with std::to_chars, widens the characters to UTF-16 and
 * appends them to a vCString. The list formats are built from the same helpers, so a rectangle is
 * two point texts with a separator between. A number that fails to print adds nothing, and the
 * helpers report no error to their callers.
 */
#include <ui/managers/CommandText.h>

#include <charconv>

namespace {

constexpr const char16_t* kSeparator = u", ";

// Appends the printed number's bytes widened to one UTF-16 unit each; a failed allocation leaves the
// text as it was.
void AppendAscii(vCString& text, const char* begin, const char* end)
{
    char16_t units[64];
    int32_t count = 0;
    // The bound keeps a longer range inside units by cutting it; the number buffers here hold 64
    // characters too, so their output fits whole.
    for (const char* p = begin; p != end && count < 64; ++p)
        units[count++] = static_cast<char16_t>(static_cast<unsigned char>(*p));
    (void)text.AppendUnits(units, count);
}

// std::to_chars is locale-independent: its results are those of printf in the "C" locale.
template<typename T> void AppendInteger(vCString& text, T value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error == std::errc())
        AppendAscii(text, buffer, end);
}

// "%g": the general form with six significant digits.
void AppendReal(vCString& text, float value)
{
    char buffer[64];
    // Six significant digits hide the widening to double: 0.1f prints as 0.1, and 1234567.0f
    // prints as 1.23457e+06.
    auto [end, error]
        = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
    if (error == std::errc())
        AppendAscii(text, buffer, end);
}

} // namespace

namespace CommandText {

vCString FormatColourHexText(uint32_t colour)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Exactly 11 characters with no terminating NUL, so the length must come from sizeof and not
    // from a string search.
    char text[11] = { '0', 'x', '0' };
    // The shift runs from 28 down to 0, one hexadecimal digit at a time: 0xFF0080C0 gives
    // 0x0FF0080C0.
    for (int32_t i = 0; i < 8; ++i)
        text[3 + i] = kDigits[(colour >> (28 - 4 * i)) & 0xFu];
    vCString out;
    AppendAscii(out, text, text + sizeof text);
    return out;
}

vCString ConcatUInt(const vCString& text, uint32_t value)
{
    vCString out(text);
    AppendInteger(out, value);
    return out;
}

vCString ConcatInt(const vCString& text, int32_t value)
{
    vCString out(text);
    AppendInteger(out, value);
    return out;
}

vCString ConcatFloat(const vCString& text, float value)
{
    vCString out(text);
    AppendReal(out, value);
    return out;
}

vCString FormatPointText(float x, float y)
{
    vCString out;
    AppendReal(out, x);
    (void)out.AppendChars(kSeparator);
    AppendReal(out, y);
    return out;
}

vCString FormatIntPointText(int32_t x, int32_t y)
{
    vCString out;
    AppendInteger(out, x);
    (void)out.AppendChars(kSeparator);
    AppendInteger(out, y);
    return out;
}

vCString FormatFloatTripleText(float a, float b, float c)
{
    vCString out = FormatPointText(a, b);
    (void)out.AppendChars(kSeparator);
    AppendReal(out, c);
    return out;
}

vCString FormatRectText(float x1, float y1, float x2, float y2)
{
    vCString out = FormatPointText(x1, y1);
    (void)out.AppendChars(kSeparator);
    out += FormatPointText(x2, y2);
    return out;
}

} // namespace CommandText
