#pragma once

#include <foundation/CMemBlock.h>
#include <foundation/vCString.h>
#include <tools/CStrokePoint.h>

#include <cstdint>

// The texts a script recording is made of: the Wait text's elapsed time, a stroke point, quoted
// texts, and binary data lines. Numbers are written as "%g", "%u" and "%d" write them in the "C"
// locale, whatever the process's locale is, so a recording reads back on every machine.
// Threads: any; stateless. A piece whose buffer cannot be allocated is left out of its text.
namespace ScriptText {

// A binary data line holds this many bytes at most; each byte is the unit kBinaryBase + byte.
constexpr int32_t kBinaryLineBytes = 200;
constexpr char16_t kBinaryBase = 0x2500;

// The elapsed time of a Wait text: "[minutes:]seconds.mmms" ("1:5.030s", "0.007s"); minutes only from
// 60000 ms on, the milliseconds always three digits.
vCString FormatElapsedTime(uint64_t ms);
// "\tLoc: (x, y)\tPr: p\tTi: t\tRo: r\tFw: f\tBt: b", every number as AppendReal writes it.
void AppendPointText(vCString& line, const CStrokePoint& point);
// Escapes a text for a double-quoted field: backslash first (so later escapes are not doubled), then
// the double quote, tab, LF, CR and "%", each as a backslash and a letter or itself.
void QuoteText(vCString& text);
// The text between double quotes, escaped.
vCString Quoted(const vCString& text);
// A real as "%g" when that reads back as the same float, else with nine significant digits (which
// always do), so that what a recording carries plays back exactly.
// A real as "%g" writes it (the text format's number form).
void AppendReal(vCString& line, float value);
// A real that reads back as the same float: "%g" when its six digits do, else nine digits. For the values
// a tool takes (stroke points, head directions, tool properties), whose exactness decides the cells a
// played recording paints.
void AppendExactReal(vCString& line, float value);
void AppendUInt(vCString& line, uint32_t value);
void AppendInt(vCString& line, int32_t value);
void AppendAscii(vCString& line, const char* text);
// "YES" or "NO".
const char* YesNo(int32_t flag);

// One data line of count bytes (1 .. kBinaryLineBytes): four tabs, then one unit per byte.
vCString BinaryLine(const uint8_t* bytes, int32_t count);
// Decodes a data line (its indentation trimmed first) into bytes, appending, and leaves in line what
// followed the run of data units, trimmed. 2 when the rest is empty or begins with "}" (the block's
// end); 6 for anything else after the run; 5 when the bytes cannot grow.
[[nodiscard]] int32_t DecodeBinaryLine(vCString& line, CMemBlock* bytes);

} // namespace ScriptText
