#pragma once

#include <foundation/vCString.h>

#include <cstdint>

// The value texts of recorded command events and of the script recorder's own events. Numbers are
// written as the C library's "%u", "%d" and "%g" write them in the "C" locale, whatever the process
// locale is: a script recorded on one machine must read back on every other. Lists of numbers are
// separated by a comma and one space.
// Threads: any. The results are new strings; a string that cannot be allocated stays empty.
namespace CommandText {

// "0x0" and the colour's eight hexadecimal digits in upper case, most significant first (11 units).
vCString FormatColourHexText(uint32_t colour);
vCString ConcatUInt(const vCString& text, uint32_t value);
vCString ConcatInt(const vCString& text, int32_t value);
// The float widened to double, at most six significant digits, exponent form for very small or large
// values ("%g").
vCString ConcatFloat(const vCString& text, float value);
vCString FormatPointText(float x, float y);
vCString FormatIntPointText(int32_t x, int32_t y);
vCString FormatFloatTripleText(float a, float b, float c);
// The two corners of a rectangle: "x1, y1, x2, y2".
vCString FormatRectText(float x1, float y1, float x2, float y2);

} // namespace CommandText
