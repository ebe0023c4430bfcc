#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small operations on the interpreter's UTF-16 texts: trimming the script's white space (tab, space,
// line feed, carriage return) from the front, prefix tests against ASCII literals, and the character
// sets the reader and the evaluator cut names and numbers at.
// Threads: any; stateless.
namespace ScriptTextOps {

using Text = std::u16string;

inline bool IsWhite(char16_t c)
{
    return c == u'\t' || c == u' ' || c == u'\n' || c == u'\r';
}
void TrimLeft(Text& text);
void TrimBoth(Text& text);
// Removes count units from the front, then the white space after them.
void Consume(Text& text, size_t count);
bool StartsWith(const Text& text, std::u16string_view prefix);
// Removes prefix and the white space after it when the text begins with it.
bool Eat(Text& text, std::u16string_view prefix);
// The name delimiters: space, tab, LF, CR and ( < > = - / ? ~ @ # ^ & ! . , ; ' : " \ [ ] { } + ) * %.
bool IsNameDelimiter(char16_t c);
// Position of the first name delimiter, or npos.
size_t FindNameDelimiter(const Text& text);
// Position of the first of the white-space characters, or npos.
size_t FindWhite(const Text& text);
// Removes an argument list's rest up to and with its closing ")" (nested parentheses and string
// literals passed over), and the white space after it; everything when it has none.
void SkipArgumentList(Text& text);
Text FromAscii(std::string_view ascii);
// The text's 8-bit form for number conversion: units above 0x7F become '?', which no number holds.
std::string ToAscii(std::u16string_view text);

} // namespace ScriptTextOps
