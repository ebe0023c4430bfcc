#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCString.h>

#include <charconv>
#include <cstdint>
#include <string>

// A gradient's points as a script carries them: a colour point's place, midpoint, colour type (0 its
// own colour, 1 the foreground, 2 the second colour) and colour; an alpha point's place, midpoint and
// opacity. Every value 0..1.
struct SScriptColourPoint {
    float position { 0 };
    float midpoint { 0.5f };
    uint32_t type { 1 };
    float red { 0 };
    float green { 0 };
    float blue { 0 };
};
struct SScriptAlphaPoint {
    float position { 0 };
    float midpoint { 0.5f };
    float alpha { 1 };
};

// The text of a CurrentGradient event read back: its counts, name and smoothing from the event line,
// and its points from the lines of the list that follows. Numbers are read as the "C" locale writes
// them, whatever the process's locale.
namespace ScriptGradientPoints {

// The event line's fields.
struct Header {
    int32_t colourCount { -1 };
    int32_t alphaCount { -1 };
    float smooth { 1.0f };
    vCString name;
};
// Reads the counts (both required, neither negative), the smoothing (1 when missing) and the quoted
// name (empty when missing): 0, or 6 without a valid count.
[[nodiscard]] int32_t ReadHeader(const vCString& eventLine, Header& out);
// One point whose opening "(" (and the white space after it) is already removed: "Type: ..." a colour
// point, "Alpha: ..." an alpha point, each with its position and midpoint; every value limited to 0..1,
// inserted in order of position after its equals. What was read, up to the point's closing ")", is
// removed from the line. 0; 6 for a malformed point or one past its list's count; 5 out of memory.
[[nodiscard]] int32_t ReadPoint(vCString& line, vCArray<SScriptColourPoint>& colours,
    vCArray<SScriptAlphaPoint>& alphas, int32_t colourCount, int32_t alphaCount);

} // namespace ScriptGradientPoints

// The small readers of point lists that the gradient reader and the recorder's point-list reader share:
// each works at the start of the line (after blanks) and removes what it read. Numbers are read as the
// "C" locale writes them.
namespace ScriptPointText {

void TrimSpace(vCString& line);
// Removes everything up to and including the first occurrence of text; false when there is none.
bool RemoveThrough(vCString& line, const char16_t* text);
// Removes the character when the line starts with it; false otherwise.
bool TakeChar(vCString& line, char16_t ch);

// Reads a number at the start of the line (after blanks) and removes it; false when none is there.
template<typename T> bool TakeNumber(vCString& line, T* value)
{
    TrimSpace(line);
    char text[64];
    int32_t count = 0;
    while (count < line.Length() && count < 63 && line[count] < 0x80
        && std::char_traits<char>::find("0123456789+-.eE", 15, static_cast<char>(line[count])))
        ++count;
    for (int32_t i = 0; i < count; ++i)
        text[i] = static_cast<char>(line[i]);
    const char* begin = count > 0 && text[0] == '+' ? text + 1 : text;
    auto [end, error] = std::from_chars(begin, text + count, *value);
    if (error != std::errc() || end == begin)
        return false;
    line.Delete(0, static_cast<int32_t>(end - text));
    return true;
}

} // namespace ScriptPointText
