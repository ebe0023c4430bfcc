#pragma once

#include <string>

// Turns the bytes of a script file into the text the interpreter reads: UTF-16 code units with CR LF
// line ends and no byte-order mark. The file may be UTF-8 (with or without its mark) or UTF-16 (little
// or big endian, by its mark; without one, little endian when every second byte of the first line is
// zero), with LF, CR LF or lone CR line ends. A last line without a line end gets one, so it is read.
// Threads: any; stateless.
namespace ScriptSource {

// 0, or 6 when the bytes are no valid text (broken UTF-8, an odd UTF-16 length, a NUL unit).
[[nodiscard]] int Normalise(const std::string& bytes, std::u16string& out);

} // namespace ScriptSource
